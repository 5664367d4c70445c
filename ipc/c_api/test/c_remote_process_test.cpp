// Remote objects, death recipients, the IPC context and shared memory of
// the C interface, in one process.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <string>

#include "c_api_log_fixture.h"
#include "c_process.h"
#include "c_remote_object.h"
#include "ipc_test_env.h"
#include "ipc_types.h"
#include "iremote_object.h"

using ipc_test::AllocString;

namespace {

// Shared record between a stub and the test that owns it. OnRequest and OnDestroy receive its
// address as their user pointer and fill it in; the test reads it afterwards. Only the counters
// are atomic, so the plain fields are to be read once the request that writes them has returned.
struct StubContext {
    std::atomic<int> destroyed{0};
    std::atomic<int> requests{0};
    bool handling = false;
    uint64_t callerPid = 0;
    // Kept as a number for comparison only: OnRequest has closed the descriptor by the time a test
    // looks here.
    int receivedFd = -1;
    ino_t receivedInode = 0;
};

// Answers each request with code + 100, so code 2 gives 102 and a test can tell a real reply from
// an untouched variable. Only code 2 expects a descriptor in the data parcel.
int32_t OnRequest(const void* ctx, int code, const CParcel* data, CParcel* reply)
{
    auto* c = static_cast<StubContext*>(const_cast<void*>(ctx));
    c->requests++;
    // Both calls depend on the request being served, so they are sampled here, inside the
    // callback. After the call returns, IsHandlingTransaction is false again in the caller.
    c->handling = IsHandlingTransaction();
    c->callerPid = GetCallingPid();
    int32_t fd = -1;
    // The code is tested first, so other requests leave the parcel unread.
    if (code == 2 && CParcelReadFileDescriptor(data, &fd)) {
        struct stat st {};
        fstat(fd, &st);
        c->receivedFd = fd;
        // The inode has to be taken while the descriptor is open. It names the file whatever
        // number the descriptor has, which lets the test match it with its own.
        c->receivedInode = st.st_ino;
        close(fd);
    }
    CParcelWriteInt32(reply, code + 100);
    return 0;
}

// Counts instead of setting a flag, so a second run would show up as 2.
void OnDestroy(const void* ctx)
{
    static_cast<StubContext*>(const_cast<void*>(ctx))->destroyed++;
}

class CRemoteObjectTest : public CApiLogTest {
protected:
    void SetUp() override
    {
        stub_ = CreateRemoteStub("mivo.test.ILocal", OnRequest, OnDestroy, &context_, nullptr);
        ASSERT_NE(stub_, nullptr);
        // Takes away whatever creation logged, so that the log checks in a test body see only the
        // lines of that test.
        Lines();
    }
    void TearDown() override
    {
        // Null when creation failed or when the test has already dropped the last reference
        // itself.
        if (stub_ != nullptr) {
            RemoteObjectDecStrongRef(stub_);
        }
    }
    // Has to outlive the stub, because OnDestroy writes to it. TearDown drops the stub before the
    // fixture's members go away, which keeps that order.
    StubContext context_;
    CRemoteObject* stub_ = nullptr;
};

// The first three calls each leave out one required argument: the descriptor, the request
// callback, the destroy callback. The refusals are silent. The dump callback is optional, as SetUp
// passes null for it.
TEST_F(CRemoteObjectTest, StubCreationChecksArgumentsAndDestroysOnce)
{
    EXPECT_EQ(CreateRemoteStub(nullptr, OnRequest, OnDestroy, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateRemoteStub("d", nullptr, OnDestroy, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateRemoteStub("d", OnRequest, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(NothingLogged());

    // Creation gave one reference, so the count goes 1, 2, 1 and the destroy callback must not
    // have run yet; the next drop takes it to 0.
    RemoteObjectIncStrongRef(stub_);
    RemoteObjectDecStrongRef(stub_);
    EXPECT_EQ(context_.destroyed.load(), 0);
    RemoteObjectDecStrongRef(stub_);
    // Keeps TearDown from dropping the same reference a second time.
    stub_ = nullptr;
    EXPECT_EQ(context_.destroyed.load(), 1);
}

TEST_F(CRemoteObjectTest, LocalCallGoesThroughACopyWithDuplicatedDescriptors)
{
    CParcel* data = CParcelObtain();
    CParcel* reply = CParcelObtain();
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat mine {};
    fstat(fd, &mine);
    ASSERT_TRUE(CParcelWriteFileDescriptor(data, fd));
    EXPECT_EQ(RemoteObjectSendRequest(stub_, 2, data, reply, false), 0);
    int32_t answer = 0;
    EXPECT_TRUE(CParcelReadInt32(reply, &answer));
    EXPECT_EQ(answer, 102);
    EXPECT_TRUE(context_.handling);
    EXPECT_EQ(context_.callerPid, static_cast<uint64_t>(getpid()));
    // Both descriptors are open while the callback runs, so a duplicate must have another number.
    // The equal inode then shows that it still refers to the same file.
    EXPECT_NE(context_.receivedFd, fd);
    EXPECT_EQ(context_.receivedInode, mine.st_ino);
    EXPECT_FALSE(IsHandlingTransaction());
    close(fd);

    // A missing reply is refused even for a synchronous call; -22 is -EINVAL on Linux.
    EXPECT_EQ(RemoteObjectSendRequest(stub_, 1, data, nullptr, false), -22);
    // Still 1 from the code 2 call: the refused request never reached OnRequest.
    EXPECT_EQ(context_.requests.load(), 1);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("object and data must be not null"), std::string::npos);
    EXPECT_EQ(RemoteObjectSendRequest(nullptr, 1, data, reply, false), -22);
    CParcelDecStrongRef(data);
    CParcelDecStrongRef(reply);
}

TEST_F(CRemoteObjectTest, ProxyOnlyOperationsRefuseAStub)
{
    EXPECT_FALSE(IsProxyObject(stub_));
    EXPECT_FALSE(IsObjectDead(stub_));
    std::u16string descriptor;
    EXPECT_FALSE(GetInterfaceDescriptor(stub_, &descriptor, ipc_test::AllocU16));
    EXPECT_TRUE(NothingLogged());
    // The comparison is a strict order, so an object is not less than itself.
    EXPECT_FALSE(RemoteObjectLessThan(stub_, stub_));

    // Serves only as a non-null user pointer, since CreateDeathRecipient refuses null, as the end
    // of this test checks.
    int token = 0;
    CDeathRecipient* recipient = CreateDeathRecipient([](const void*) {}, [](const void*) {}, &token);
    ASSERT_NE(recipient, nullptr);
    EXPECT_FALSE(AddDeathRecipient(stub_, recipient));
    EXPECT_TRUE(LoggedOnce("CRemoteObject", "AddDeathRecipient: this is not a proxy object"));
    // Adding a null recipient fails without a log line, while removing one below does log. Callers
    // that match on the log depend on this difference.
    EXPECT_FALSE(AddDeathRecipient(stub_, nullptr));
    EXPECT_TRUE(NothingLogged());
    EXPECT_FALSE(RemoveDeathRecipient(stub_, recipient));
    EXPECT_TRUE(LoggedOnce("CRemoteObject", "RemoveDeathRecipient: this is not a proxy object\n"));
    EXPECT_FALSE(RemoveDeathRecipient(stub_, nullptr));
    EXPECT_TRUE(LoggedOnce("CRemoteObject", "recipient is null\n"));
    DeathRecipientDecStrongRef(recipient);

    EXPECT_EQ(CreateDeathRecipient([](const void*) {}, [](const void*) {}, nullptr), nullptr);
    EXPECT_TRUE(LoggedOnce("CRemoteObject", "CreateDeathRecipient: args must not be null\n"));
}

// A recipient is counted like a remote object: 1 at creation, then 2, 1 and 0. Reaching 0 runs the
// destroy callback only; the death callback stays untouched because nothing has died.
TEST_F(CRemoteObjectTest, DeathRecipientDestroyRunsOnLastReference)
{
    struct Counts {
        int died = 0;
        int destroyed = 0;
    } counts;
    CDeathRecipient* recipient = CreateDeathRecipient(
        [](const void* c) { static_cast<Counts*>(const_cast<void*>(c))->died++; },
        [](const void* c) { static_cast<Counts*>(const_cast<void*>(c))->destroyed++; }, &counts);
    DeathRecipientIncStrongRef(recipient);
    DeathRecipientDecStrongRef(recipient);
    EXPECT_EQ(counts.destroyed, 0);
    DeathRecipientDecStrongRef(recipient);
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(counts.died, 0);
}

TEST_F(CRemoteObjectTest, DumpChecksItsArguments)
{
    CParcel* args = CParcelObtain();
    // A null parcel fails quietly although the descriptor is valid; the bad descriptor in the next
    // call is logged.
    EXPECT_EQ(Dump(stub_, 1, nullptr), -1);
    EXPECT_TRUE(NothingLogged());
    EXPECT_EQ(Dump(stub_, -1, args), -1);
    EXPECT_TRUE(LoggedOnce("CRemoteObject", "Dump: fd is invalid"));
    CParcelDecStrongRef(args);

    // A dump request reaching a stub made without a dump callback.
    auto* object = static_cast<MIVO::IRemoteObject*>(GetCIRemoteObject(stub_));
    MIVO::MessageParcel data;
    MIVO::MessageParcel reply;
    MIVO::MessageOption option;
    // Standard output serves as a valid descriptor. Nothing is written to it, because the stub
    // gives up when it finds no dump callback.
    ASSERT_TRUE(data.WriteFileDescriptor(1));
    // Sending through the C++ object goes around the argument checks of Dump and reaches the
    // stub's own handling of the dump code.
    EXPECT_EQ(object->SendRequest(MIVO::DUMP_TRANSACTION, data, reply, option), -1);
    EXPECT_TRUE(LoggedOnce("CRemoteObject", "OnRemoteDump: dumpCallback_ is null for code: "));
}

TEST_F(CRemoteObjectTest, LocalDumpReachesTheDumpCallback)
{
    struct DumpSeen {
        int calls = 0;
        std::string text;
    } seen;
    // Succeeds only if all six bytes, five letters and the newline, were written. It closes the
    // descriptor it read, as OnRequest does.
    auto dump = [](const void* ctx, const CParcel* data) -> int32_t {
        auto* s = static_cast<DumpSeen*>(const_cast<void*>(ctx));
        s->calls++;
        int32_t fd = -1;
        if (!CParcelReadFileDescriptor(data, &fd)) {
            return -1;
        }
        ssize_t n = write(fd, "state\n", 6);
        close(fd);
        return n == 6 ? 0 : -1;
    };
    CRemoteObject* stub = CreateRemoteStub("mivo.test.IDump", OnRequest, [](const void*) {}, &seen, dump);
    ASSERT_NE(stub, nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CParcel* args = CParcelObtain();
    EXPECT_EQ(Dump(stub, fds[1], args), 0);
    // Closed before the read so that the test's own write end cannot keep the read waiting if the
    // callback wrote nothing.
    close(fds[1]);
    // Zero filled and longer than the six bytes expected, so the text is terminated for
    // EXPECT_STREQ.
    char text[16] = {};
    EXPECT_EQ(read(fds[0], text, sizeof(text)), 6);
    close(fds[0]);
    EXPECT_STREQ(text, "state\n");
    EXPECT_EQ(seen.calls, 1);
    // Without a dump callback the local dump answers -1 too.
    EXPECT_EQ(Dump(stub_, 1, args), -1);
    CParcelDecStrongRef(args);
    RemoteObjectDecStrongRef(stub);
}

TEST_F(CRemoteObjectTest, HandlesConvertAndTravelInParcels)
{
    EXPECT_EQ(CreateCRemoteObject(nullptr), nullptr);
    void* raw = GetCIRemoteObject(stub_);
    ASSERT_NE(raw, nullptr);
    // A second handle around the same native object. It carries its own reference and needs its
    // own drop, which must leave the stub alive.
    CRemoteObject* second = CreateCRemoteObject(raw);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetCIRemoteObject(second), raw);
    // Neither handle is less than the other, which is how the order expresses that both stand for
    // one object.
    EXPECT_FALSE(RemoteObjectLessThan(stub_, second));
    EXPECT_FALSE(RemoteObjectLessThan(second, stub_));
    RemoteObjectDecStrongRef(second);
    EXPECT_EQ(context_.destroyed.load(), 0);

    CParcel* parcel = CParcelObtain();
    ASSERT_TRUE(CParcelWriteRemoteObject(parcel, stub_));
    EXPECT_FALSE(CParcelWriteRemoteObject(parcel, nullptr));
    EXPECT_TRUE(LoggedOnce("CRemoteObject", "[CParcelWriteRemoteObject] RemoteObject is null\n"));
    CRemoteObject* read = CParcelReadRemoteObject(parcel);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(GetCIRemoteObject(read), raw);
    RemoteObjectDecStrongRef(read);
    // One object was written and has been read; the refused null write left nothing behind to
    // read.
    EXPECT_EQ(CParcelReadRemoteObject(parcel), nullptr);
    EXPECT_TRUE(LoggedOnce("CParcel", "read remote object is null\n"));
    CParcelDecStrongRef(parcel);
}

class CProcessTest : public CApiLogTest {};

TEST_F(CProcessTest, ContextWithoutRegistryIsNullAndQuiet)
{
    Lines();
    // Having no registry is an ordinary result here: a null context and no log line.
    EXPECT_EQ(GetContextManager(), nullptr);
    EXPECT_TRUE(NothingLogged());
}

TEST_F(CProcessTest, IdentityOutsideARequestIsTheProcessAndRoundTrips)
{
    EXPECT_FALSE(IsHandlingTransaction());
    EXPECT_EQ(GetCallingPid(), static_cast<uint64_t>(getpid()));
    EXPECT_EQ(GetCallingUid(), static_cast<uint64_t>(getuid()));
    EXPECT_EQ(GetCallingTokenId(), GetSelfToekenId());
    EXPECT_TRUE(IsLocalCalling());
    EXPECT_TRUE(SetMaxWorkThreadNum(4));
    EXPECT_FALSE(SetMaxWorkThreadNum(0));

    std::string device;
    ASSERT_TRUE(GetLocalDeviceID(&device, AllocString));
    std::string calling;
    ASSERT_TRUE(GetCallingDeviceID(&calling, AllocString));
    EXPECT_FALSE(device.empty());
    EXPECT_EQ(device, calling);
    Lines();
    // An allocator that reports failure and a missing allocator both make the call return false,
    // but with different log lines.
    EXPECT_FALSE(GetLocalDeviceID(&device, [](void*, char**, int32_t) { return false; }));
    EXPECT_TRUE(LoggedOnce("CProcess", "GetLocalDeviceID: allocate string buffer is null\n"));
    EXPECT_FALSE(GetCallingDeviceID(&device, nullptr));
    EXPECT_TRUE(LoggedOnce("CProcess", "allocator is null\n"));

    std::string saved;
    ASSERT_TRUE(ResetCallingIdentity(&saved, AllocString));
    // The string made by the reset must be accepted back unchanged.
    EXPECT_TRUE(SetCallingIdentity(saved.c_str()));
    EXPECT_EQ(GetCallingPid(), static_cast<uint64_t>(getpid()));
    EXPECT_FALSE(SetCallingIdentity(nullptr));
    // Covers an empty string, too few fields, fields that are not numbers, too many fields, and
    // 99999999999, which is above the 32-bit limit of 4294967295.
    for (const char* bad : {"", "1;2;3", "1;2;3;x", "a;b;c;d", "1;2;3;4;x", "1;2;3;4;5;6", "1;2;99999999999;4"}) {
        EXPECT_FALSE(SetCallingIdentity(bad)) << bad;
    }
    // Checked again because a refused string must not leave a changed pid behind.
    EXPECT_EQ(GetCallingPid(), static_cast<uint64_t>(getpid()));
}

TEST_F(CProcessTest, JoinedThreadServesUntilStopped)
{
    std::atomic<bool> returned{false};
    std::thread joined([&] {
        JoinWorkThread();
        returned = true;
    });
    // Gives JoinWorkThread time to return too early; it should block until StopWorkThread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    StopWorkThread();
    EXPECT_TRUE(ipc_test::WaitUntil([&] { return returned.load(); }, std::chrono::seconds(5)));
    joined.join();
}

TEST_F(CProcessTest, SharedMemoryFunctions)
{
    Lines();
    EXPECT_EQ(CreateCAshmem("zero", 0), nullptr);
    EXPECT_TRUE(LoggedOnce("CAshmem", "CreateCAshmem: create native ashmem failed\n"));

    CAshmem* region = CreateCAshmem("region", 4096);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(GetCAshmemSize(region), 4096);
    // Masked, so other protection bits do not disturb the comparison.
    EXPECT_EQ(GetCAshmemProtection(region) & (PROT_READ | PROT_WRITE), PROT_READ | PROT_WRITE);
    ASSERT_TRUE(MapReadAndWriteCAshmem(region));
    const uint8_t bytes[4] = {9, 8, 7, 6};
    ASSERT_TRUE(WriteToCAshmem(region, bytes, 4, 0));
    const uint8_t* back = ReadFromCAshmem(region, 4, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back, bytes, 4), 0);
    // Four bytes at offset 4094 would end at 4098, two past the region.
    EXPECT_FALSE(WriteToCAshmem(region, bytes, 4, 4094));
    UnmapCAshmem(region);
    ASSERT_TRUE(MapReadOnlyCAshmem(region));
    // The region itself still allows writing here; the refusal comes from the read-only mapping.
    EXPECT_FALSE(WriteToCAshmem(region, bytes, 4, 0));
    UnmapCAshmem(region);
    ASSERT_TRUE(SetCAshmemProtection(region, PROT_READ));
    EXPECT_EQ(GetCAshmemProtection(region), PROT_READ);
    // Now the region's own protection has been lowered, so a writable mapping can no longer be
    // made.
    EXPECT_FALSE(MapReadAndWriteCAshmem(region));
    // The number is remembered because the region reports -1 after closing; fcntl then shows that
    // the descriptor is really closed and not just forgotten.
    int fd = GetCAshmemFd(region);
    EXPECT_GE(fd, 0);
    CloseCAshmem(region);
    EXPECT_EQ(GetCAshmemFd(region), -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    // Closing gave up the descriptor, not the handle, so the reference still has to be dropped.
    CAshmemDecStrongRef(region);
}

}  // namespace

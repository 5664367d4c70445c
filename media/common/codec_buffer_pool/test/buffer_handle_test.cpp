/*
 * Checks handle allocation, cloning, freeing and parcel transfer, in one process and against the
 * stub process. Most tests build a handle with FullHandle, run one operation and compare values,
 * inodes and log messages. Counting open descriptors before and after shows whether an operation
 * leaks or closes too much. Inodes prove that two different descriptor numbers refer to the same
 * file. The last fixture starts a registry and the stub, sends a handle over IPC and reads back
 * what the stub saw.
 */
#include "buffer_handle_utils.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "handle_stub_protocol.h"
#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/open_descriptors.h"
#include "vulog/testing/log_capture.h"

using MIVO::MessageParcel;
using MIVO::testing::LogCapture;

namespace {

using MIVO::testing::OpenDescriptors;

// Each call creates a new anonymous file with its own inode, so mixed-up descriptors show up in
// comparisons. MFD_CLOEXEC keeps the descriptor out of programs this process executes.
int MemFd(const char* name)
{
    return memfd_create(name, MFD_CLOEXEC);
}

uint64_t Inode(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// Frees through FreeBufferHandle so that descriptors are closed as well, even when an ASSERT
// leaves the test early. unique_ptr skips the deleter for null, so an empty HandlePtr logs no
// warning.
struct HandleDeleter {
    void operator()(BufferHandle* h) const { FreeBufferHandle(h); }
};
using HandlePtr = std::unique_ptr<BufferHandle, HandleDeleter>;

// A handle with a memfd, `fds` extra memfds and `ints` integers 100, 101, ...
HandlePtr FullHandle(uint32_t fds, uint32_t ints)
{
    HandlePtr handle(AllocateBufferHandle(fds, ints));
    handle->fd = MemFd("buffer");
    handle->width = 640;
    handle->stride = 2560;
    handle->height = 480;
    handle->size = 2560 * 480;
    handle->format = 12;
    // The top bit is set on purpose: it shows that usage survives being written as a signed and
    // read as an unsigned number.
    handle->usage = 0x8000000000000003ull;
    handle->physicalAddress = 0x123456789ull;
    // A made-up address that is never dereferenced here. It must not be null, or the checks that
    // copies arrive with a null mappedAddress would prove nothing about clearing it.
    handle->mappedAddress = reinterpret_cast<void*>(0x1000);
    for (uint32_t i = 0; i < fds; ++i) {
        handle->reserve[i] = MemFd("extra");
    }
    for (uint32_t i = 0; i < ints; ++i) {
        handle->reserve[fds + i] = static_cast<int32_t>(100 + i);
    }
    return handle;
}

// Gives the parcel its first block, then refuses to grow it.
struct FixedAllocator : MIVO::DefaultAllocator {
    bool frozen = false;
    void* Realloc(void* data, size_t newSize) override { return frozen ? nullptr : DefaultAllocator::Realloc(data, newSize); }
    void* Alloc(size_t size) override { return frozen ? nullptr : DefaultAllocator::Alloc(size); }
};

// The length is compared first, because the unsigned subtraction would wrap if text were shorter
// than tail.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Only the end of the message is compared, so text in front of it does not matter. Tag and domain
// must match LABEL in buffer_handle_utils.cpp.
bool Logged(LogCapture& capture, const std::string& message)
{
    for (const auto& r : capture.Take()) {
        if (r.tag == "graphicutils" && r.domain == 0xD001400u && EndsWith(r.message, message)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(BufferHandleTest, AllocationLimitsAndInitialState)
{
    LogCapture capture;
    // 1024 is the largest accepted value for either count; the loop below shows that 1025 in just
    // one of them is refused.
    HandlePtr largest(AllocateBufferHandle(1024, 1024));
    ASSERT_NE(largest, nullptr);
    // 56 + 4 * 2048 = 8248 bytes. The allocator may round a block up, so the usable size can be
    // larger but not smaller.
    EXPECT_GE(malloc_usable_size(largest.get()), 8248u);
    largest->reserve[2047] = 7;  // the last slot of 56 + 4 * 2048 bytes
    EXPECT_EQ(largest->reserveFds, 1024u);
    EXPECT_EQ(largest->reserveInts, 1024u);

    for (auto counts : {std::make_pair(1025u, 0u), std::make_pair(0u, 1025u), std::make_pair(0xFFFFFFFFu, 0xFFFFFFFFu)}) {
        EXPECT_EQ(AllocateBufferHandle(counts.first, counts.second), nullptr);
        EXPECT_TRUE(Logged(capture, "AllocateBufferHandle reserveFds or reserveInts too lager"));
    }

    int before = OpenDescriptors();
    BufferHandle* fresh = AllocateBufferHandle(2, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->fd, -1);
    EXPECT_EQ(fresh->reserve[0], -1);
    EXPECT_EQ(fresh->reserve[1], -1);
    // With two descriptors, index 2 is the first integer slot, so it holds 0 and not -1.
    EXPECT_EQ(fresh->reserve[2], 0);
    EXPECT_EQ(fresh->mappedAddress, nullptr);
    EXPECT_EQ(fresh->width, 0);
    FreeBufferHandle(fresh);
    // Equal counts show that allocating opens nothing and that freeing a handle full of -1 closes
    // nothing.
    EXPECT_EQ(OpenDescriptors(), before);

    FreeBufferHandle(nullptr);
    auto records = capture.WaitFor(1);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().message, "FreeBufferHandle with nullptr handle");
    EXPECT_EQ(records.back().level, 5);
}

TEST(BufferHandleTest, FreeClosesEveryDescriptorItHolds)
{
    int before = OpenDescriptors();
    HandlePtr handle = FullHandle(3, 2);
    // One descriptor in fd plus three in reserve makes four.
    EXPECT_EQ(OpenDescriptors(), before + 4);
    handle.reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(BufferHandleTest, CloneDuplicatesDescriptorsAndCopiesValues)
{
    LogCapture capture;
    HandlePtr source = FullHandle(3, 2);
    // Counted after the source exists, so the difference below covers the clone alone.
    int before = OpenDescriptors();
    HandlePtr copy(CloneBufferHandle(source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(OpenDescriptors(), before + 4);
    EXPECT_NE(copy->fd, source->fd);
    EXPECT_EQ(Inode(copy->fd), Inode(source->fd));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy->reserve[i], source->reserve[i]);
        EXPECT_EQ(Inode(copy->reserve[i]), Inode(source->reserve[i]));
    }
    // The integers follow the three descriptors, so 100 and 101 sit at indexes 3 and 4.
    EXPECT_EQ(copy->reserve[3], 100);
    EXPECT_EQ(copy->reserve[4], 101);
    EXPECT_EQ(copy->mappedAddress, nullptr);
    EXPECT_EQ(copy->width, 640);
    EXPECT_EQ(copy->stride, 2560);
    EXPECT_EQ(copy->height, 480);
    EXPECT_EQ(copy->size, 2560 * 480);
    EXPECT_EQ(copy->format, 12);
    EXPECT_EQ(copy->usage, 0x8000000000000003ull);
    EXPECT_EQ(copy->physicalAddress, 0x123456789ull);
    copy.reset();

    // Refusals leave nothing open.
    struct Case {
        const char* what;
        std::function<void(BufferHandle&)> spoil;
        const char* message;
    };
    // In the first case fd and reserve[0] are already duplicated when reserve[1] fails, so the
    // clone has two descriptors to close again. The second fails at the first dup, as 1000000 is
    // taken to be a number that is not open.
    const Case refused[] = {
        {"extra descriptor still -1", [](BufferHandle& h) { h.reserve[1] = -1; }, "CloneBufferHandle dup reserveFds failed"},
        {"closed descriptor", [](BufferHandle& h) { h.fd = 1000000; }, "CloneBufferHandle dup failed"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        HandlePtr spoilt = FullHandle(3, 0);
        // Spoiling overwrites a descriptor number while the file stays open. The number is kept
        // here so it can be closed by hand below; the handle no longer knows it.
        int saved = spoilt->reserve[1];
        int savedFd = spoilt->fd;
        c.spoil(*spoilt);
        capture.Take();
        int open = OpenDescriptors();
        EXPECT_EQ(CloneBufferHandle(spoilt.get()), nullptr);
        EXPECT_EQ(OpenDescriptors(), open);
        EXPECT_TRUE(Logged(capture, c.message));
        if (spoilt->reserve[1] == -1) {
            close(saved);
        }
        if (spoilt->fd != savedFd) {
            close(savedFd);
            // Set back to -1 so that the deleter does not try to close the made-up number.
            spoilt->fd = -1;
        }
    }

    // Without reserved integers the clone skips the copy and logs a debug message instead, yet
    // still succeeds.
    HandlePtr noInts = FullHandle(0, 0);
    capture.Take();
    HandlePtr noIntsCopy(CloneBufferHandle(noInts.get()));
    ASSERT_NE(noIntsCopy, nullptr);
    EXPECT_TRUE(Logged(capture, "There is no reserved integer value in old handle, no need to copy"));
    EXPECT_EQ(CloneBufferHandle(nullptr), nullptr);
    EXPECT_TRUE(Logged(capture, "CloneBufferHandle handle is nullptr"));
}

TEST(BufferHandleTest, ParcelRoundTripInProcess)
{
    HandlePtr source = FullHandle(3, 2);
    MessageParcel parcel;
    ASSERT_TRUE(MIVO::WriteBufferHandle(parcel, *source));
    // Counted after the write, so descriptors the parcel may hold are in both counts and only
    // those of the new handle make the difference.
    int before = OpenDescriptors();
    HandlePtr read(MIVO::ReadBufferHandle(parcel));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(OpenDescriptors(), before + 4);
    EXPECT_EQ(Inode(read->fd), Inode(source->fd));
    EXPECT_EQ(Inode(read->reserve[2]), Inode(source->reserve[2]));
    EXPECT_EQ(read->reserve[4], 101);
    EXPECT_EQ(read->usage, source->usage);
    EXPECT_EQ(read->physicalAddress, source->physicalAddress);
    EXPECT_EQ(read->mappedAddress, nullptr);

    // fd -1 crosses as a false flag and consumes no descriptor.
    HandlePtr none(AllocateBufferHandle(0, 1));
    // With no reserved descriptors the integers start at index 0.
    none->reserve[0] = 42;
    MessageParcel second;
    ASSERT_TRUE(MIVO::WriteBufferHandle(second, *none));
    EXPECT_FALSE(second.ContainFileDescriptors());
    HandlePtr back(MIVO::ReadBufferHandle(second));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fd, -1);
    EXPECT_EQ(back->reserve[0], 42);
    // Nothing is left over, so the reader consumed exactly what the writer produced.
    EXPECT_EQ(second.GetReadableBytes(), 0u);
}

TEST(BufferHandleTest, WriteRefusesHandlesWithUnsendableDescriptors)
{
    LogCapture capture;
    HandlePtr handle(AllocateBufferHandle(2, 0));
    handle->reserve[0] = MemFd("extra");  // the second stays -1
    MessageParcel parcel;
    // fd is -1, which is allowed and sent as a false flag. The write gets past reserve[0] and is
    // refused at reserve[1].
    EXPECT_FALSE(MIVO::WriteBufferHandle(parcel, *handle));
    EXPECT_TRUE(Logged(capture, "WriteBufferHandle parcel.WriteFileDescriptor reserveFds failed"));
    // reserve[1] is still -1, but fd is written earlier, so the message names fd.
    handle->fd = 1000000;
    MessageParcel other;
    EXPECT_FALSE(MIVO::WriteBufferHandle(other, *handle));
    EXPECT_TRUE(Logged(capture, "WriteBufferHandle parcel.WriteFileDescriptor fd failed"));
    // Keeps the deleter from closing a number this test never opened.
    handle->fd = -1;
}

// A parcel that cannot grow stops the write at each item in turn; every
// refusal names its item.
TEST(BufferHandleTest, WriteReportsTheItemAParcelRefuses)
{
    HandlePtr handle = FullHandle(1, 1);
    std::set<std::string> seen;
    bool written = false;
    // Each round gives the parcel four more bytes, which moves the point where space runs out
    // further along the handle. The loop ends at the first limit that holds everything.
    for (size_t limit = 4; limit <= 256 && !written; limit += 4) {
        LogCapture capture;
        auto* allocator = new FixedAllocator();
        MessageParcel parcel(allocator);
        ASSERT_TRUE(parcel.SetDataCapacity(limit));
        // Frozen only after SetDataCapacity, which still needs the allocator for the first block.
        allocator->frozen = true;
        written = MIVO::WriteBufferHandle(parcel, *handle);
        if (!written) {
            // The parcel logs its own refusal too.
            std::vector<std::string> ours;
            for (const auto& r : capture.Take()) {  // sent before the write returned
                if (r.tag == "graphicutils") {
                    ours.push_back(r.message);
                }
            }
            // The write returns at the first refusal, so one failed call logs exactly one message
            // of its own.
            ASSERT_EQ(ours.size(), 1u) << limit;
            seen.insert(ours[0]);
        }
    }
    // Shows that the loop ended because a write succeeded, not because the limit reached 256.
    EXPECT_TRUE(written);
    for (const char* message : {"WriteBufferHandle a lot failed", "WriteBufferHandle parcel.WriteBool failed",
                                "WriteBufferHandle parcel.WriteFileDescriptor fd failed",
                                "WriteBufferHandle parcel.WriteFileDescriptor reserveFds failed",
                                "WriteBufferHandle parcel.WriteInt32 reserve failed"}) {
        EXPECT_EQ(seen.count(message), 1u) << message;
    }
}

// Truncated and malformed parcels: each refusal is logged and closes what it read.
TEST(BufferHandleTest, ReadRefusesMalformedParcels)
{
    HandlePtr source = FullHandle(2, 2);
    struct Case {
        const char* what;
        std::function<void(MessageParcel&)> build;
        const char* message;
    };
    // Writes the part in front of the descriptor flag in the order ReadBufferHandle expects: two
    // counts, then 0 to 4 for width, stride, height, size and format, then usage 1 and
    // physicalAddress 2.
    auto header = [](MessageParcel& p, uint32_t fds, uint32_t ints) {
        p.WriteUint32(fds);
        p.WriteUint32(ints);
        for (int i = 0; i < 5; ++i) {
            p.WriteInt32(i);
        }
        p.WriteInt64(1);
        p.WriteUint64(2);
    };
    // The cases follow the order of checks in ReadBufferHandle, each cut off or wrong one step
    // later. In the last two, some descriptors have been read before the failure, so they also
    // test the clean-up: one of two extra descriptors is missing, then one of two integers.
    const Case cases[] = {
        {"empty", [](MessageParcel&) {}, "ReadBufferHandle parcel.ReadUint32 reserveFds failed"},
        {"one count", [](MessageParcel& p) { p.WriteUint32(0); }, "ReadBufferHandle parcel.ReadUint32 reserveFds failed"},
        {"too many fds", [](MessageParcel& p) { p.WriteUint32(1025); p.WriteUint32(0); }, "ReadBufferHandle AllocateBufferHandle failed"},
        {"scalars cut", [](MessageParcel& p) { p.WriteUint32(0); p.WriteUint32(0); p.WriteInt32(1); }, "ReadBufferHandle a lot failed"},
        {"no flag", [&](MessageParcel& p) { header(p, 0, 0); }, "ReadBufferHandle ReadBool validFd failed"},
        {"flag without fd", [&](MessageParcel& p) { header(p, 0, 0); p.WriteBool(true); p.WriteInt32(3); }, "ReadBufferHandle ReadFileDescriptor fd failed"},
        {"missing extra fd", [&](MessageParcel& p) {
             header(p, 2, 0); p.WriteBool(true); p.WriteFileDescriptor(source->fd); p.WriteFileDescriptor(source->reserve[0]);
         }, "ReadBufferHandle ReadFileDescriptor reserve failed"},
        {"missing integer", [&](MessageParcel& p) {
             header(p, 1, 2); p.WriteBool(true); p.WriteFileDescriptor(source->fd); p.WriteFileDescriptor(source->reserve[0]);
             p.WriteInt32(5);
         }, "ReadBufferHandle ReadInt32 reserve failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        MessageParcel parcel;
        c.build(parcel);
        // Taken after the parcel is built, so only descriptors left behind by the failed read
        // would change the count.
        int before = OpenDescriptors();
        EXPECT_EQ(MIVO::ReadBufferHandle(parcel), nullptr);
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_TRUE(Logged(capture, c.message));
    }
}

// Runs a private registry and the stub as child processes in a temporary directory, so the handle
// really crosses a process boundary.
class BufferHandleCrossProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/buffer_handle_XXXXXX";
        dir_ = mkdtemp(pattern);
        // Set before the children are spawned, because a child gets its environment at start. The
        // test process uses the same values to find the registry.
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
        registry_ = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
        // The stub exits with 1 if it cannot register, so the registry has to be up before the
        // stub is started.
        ASSERT_TRUE(MIVO::testing::WaitUntil([this] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        stub_ = MIVO::testing::SpawnChild({BUFFER_HANDLE_STUB_PATH});
        // The assignment inside the condition is intended: it retries the lookup and leaves the
        // found object in remote_ for the test.
        ASSERT_TRUE(MIVO::testing::WaitUntil([this] { return (remote_ = Service()) != nullptr; }));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the remote object, the stub, the registry, then their
        // directory.
        remote_ = nullptr;
        MIVO::testing::StopChild(stub_, SIGKILL);
        MIVO::testing::StopChild(registry_, SIGTERM);
        std::error_code ignored;
        // The overload with an error code reports a failure there instead of throwing out of
        // TearDown.
        std::filesystem::remove_all(dir_, ignored);
    }
    static MIVO::sptr<MIVO::IRemoteObject> Service()
    {
        auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        return registry == nullptr ? nullptr : registry->GetSystemAbility(HANDLE_STUB_SERVICE_ID);
    }

    std::string dir_;
    pid_t registry_ = -1;
    pid_t stub_ = -1;
    MIVO::sptr<MIVO::IRemoteObject> remote_;
};

TEST_F(BufferHandleCrossProcessTest, HandleArrivesWithTheSameFiles)
{
    HandlePtr handle = FullHandle(3, 2);
    MessageParcel data;
    MessageParcel reply;
    MIVO::MessageOption option;
    ASSERT_TRUE(MIVO::WriteBufferHandle(data, *handle));
    // A 0 here only says that the request was handled. Whether the stub could read the handle is
    // in the status that follows.
    ASSERT_EQ(remote_->SendRequest(HANDLE_STUB_CHECK, data, reply, option), 0);
    // Starts at a value the stub does not send, as it answers 0 or -1.
    int32_t status = -2;
    ASSERT_TRUE(reply.ReadInt32(status));
    ASSERT_EQ(status, 0);
    bool mappedNull = false;
    ASSERT_TRUE(reply.ReadBool(mappedNull));
    EXPECT_TRUE(mappedNull);
    uint64_t inode = 0;
    ASSERT_TRUE(reply.ReadUint64(inode));
    // The descriptor numbers may differ between the processes, but the inode is the same if both
    // refer to one file.
    EXPECT_EQ(inode, Inode(handle->fd));
    // The reads must keep the order in which the stub wrote its reply, or values would be taken
    // for one another.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reply.ReadUint64(inode));
        EXPECT_EQ(inode, Inode(handle->reserve[i]));
    }
    int32_t value = 0;
    ASSERT_TRUE(reply.ReadInt32(value));
    EXPECT_EQ(value, 100);
    ASSERT_TRUE(reply.ReadInt32(value));
    EXPECT_EQ(value, 101);

    // Without fd the flag says so and nothing is sent.
    HandlePtr bare(AllocateBufferHandle(0, 0));
    MessageParcel bareData;
    MessageParcel bareReply;
    ASSERT_TRUE(MIVO::WriteBufferHandle(bareData, *bare));
    ASSERT_EQ(remote_->SendRequest(HANDLE_STUB_CHECK, bareData, bareReply, option), 0);
    ASSERT_TRUE(bareReply.ReadInt32(status));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(bareReply.ReadBool(mappedNull));
    ASSERT_TRUE(bareReply.ReadUint64(inode));
    // The stub reports inode 0 for a negative descriptor, so 0 means that no file arrived.
    EXPECT_EQ(inode, 0u);
}

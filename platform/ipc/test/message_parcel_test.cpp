// The IPC parcel's records, descriptor ownership and typed interfaces in
// one process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "iremote_broker.h"
#include "iremote_proxy.h"
#include "iremote_stub.h"
#include "ipc_skeleton.h"
#include "ipc_thread_skeleton.h"
#include "ipc_types.h"
#include "ipc_runtime.h"
#include "message_parcel.h"
#include "registry_service.h"
#include "iservice_registry.h"

using namespace MIVO;

namespace {

// Asks the kernel whether the number is in use. Tests call it right after the expected close,
// before another open can take the number again.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

TEST(MessageParcelTest, DescriptorsAreCopiesOwnedByTheParcel)
{
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int held = -1;
    {
        MessageParcel parcel;
        ASSERT_TRUE(parcel.WriteFileDescriptor(fd));
        EXPECT_FALSE(parcel.WriteFileDescriptor(-1));
        EXPECT_TRUE(parcel.ContainFileDescriptors());
        auto entries = parcel.GetEntries();
        ASSERT_EQ(entries.size(), 1u);
        // The record exposes the parcel's own descriptor number, which is noted so that it can be
        // checked once the parcel is gone.
        held = entries[0].record.handle;
        EXPECT_NE(held, fd);
        int read = parcel.ReadFileDescriptor();
        EXPECT_GE(read, 0);
        EXPECT_NE(read, held);
        close(read);
        // The parcel held one record and the cursor has passed it.
        EXPECT_EQ(parcel.ReadFileDescriptor(), -1);
    }
    // Leaving the scope closed the parcel's duplicate but not the descriptor that was passed in.
    EXPECT_FALSE(IsOpen(held));
    EXPECT_TRUE(IsOpen(fd));
    close(fd);
}

TEST(MessageParcelTest, RecordsAreReadOnlyWhereTheyWereWrittenAndByKind)
{
    MessageParcel parcel;
    EXPECT_EQ(parcel.ReadInterfaceToken(), u"");
    sptr<IPCObjectStub> stub(new IPCObjectStub(u"d"));
    ASSERT_TRUE(parcel.WriteInt32(1));
    ASSERT_TRUE(parcel.WriteRemoteObject(stub));
    EXPECT_FALSE(parcel.WriteRemoteObject(nullptr));
    // A plain 24-byte block that looks like a record is not one.
    FlatObject fake {FlatObject::OBJECT, getpid(), stub->GetObjectId(), 0};
    // WriteBuffer registers no offset, which is the one thing separating these bytes from a real
    // record.
    ASSERT_TRUE(parcel.WriteBuffer(&fake, sizeof(fake)));
    EXPECT_EQ(parcel.ReadRemoteObject(), nullptr);  // an int32 is first
    ASSERT_EQ(parcel.ReadInt32(), 1);
    // The cursor now stands on the object record. Both mismatched reads have to leave it there, or
    // the ReadRemoteObject after them would fail.
    EXPECT_EQ(parcel.ReadFileDescriptor(), -1);  // wrong kind, cursor kept
    EXPECT_EQ(parcel.ReadAshmem(), nullptr);
    EXPECT_EQ(parcel.ReadRemoteObject(), stub);
    // The cursor is at the fake block, whose content matches a real record for the stub, and it is
    // still refused.
    EXPECT_EQ(parcel.ReadRemoteObject(), nullptr);
}

TEST(MessageParcelTest, AppendShiftsRecordsAndDuplicates)
{
    MessageParcel source;
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    sptr<Ashmem> region = Ashmem::CreateAshmem("append", 128);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(source.WriteFileDescriptor(fd));
    ASSERT_TRUE(source.WriteAshmem(region));
    // The source holds its own duplicate, so Append can still copy the descriptor after this
    // close.
    close(fd);
    MessageParcel target;
    // These 8 bytes make the base offset non-zero: the source records at 0 and 24 must end up at 8
    // and 32, so copying offsets unchanged would fail the reads below.
    ASSERT_TRUE(target.WriteInt64(42));
    ASSERT_TRUE(target.Append(source));
    EXPECT_EQ(target.ReadInt64(), 42);
    int copy = target.ReadFileDescriptor();
    EXPECT_GE(copy, 0);
    close(copy);
    sptr<Ashmem> read = target.ReadAshmem();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetAshmemSize(), 128);
    EXPECT_NE(read->GetAshmemFd(), region->GetAshmemFd());
}

// A typed interface with its stub, proxy and delegator.
class IAdder : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.test.IAdder");
    virtual int32_t Add(int32_t a, int32_t b) = 0;
};

class AdderStub : public IRemoteStub<IAdder> {
public:
    int32_t Add(int32_t a, int32_t b) override { return a + b; }
    // Answers code 1 and leaves all others to the base class, which is where ping, dump and
    // unknown codes get their results.
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != 1) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        // Read in separate statements because C++ does not fix the order in which function
        // arguments are evaluated. The order has to match the writes in AdderProxy::Add.
        int32_t a = data.ReadInt32();
        int32_t b = data.ReadInt32();
        callerPid_ = GetCallingPid();
        handling_ = IPC_SINGLE::IPCThreadSkeleton::GetActiveInvoker() != nullptr;
        return reply.WriteInt32(Add(a, b)) ? ERR_NONE : ERR_INVALID_DATA;
    }
    // Recorded during a call so the test can see the caller's identity and whether an invoker was
    // active at that moment.
    int callerPid_ = 0;
    bool handling_ = false;
};

class AdderProxy : public IRemoteProxy<IAdder> {
public:
    explicit AdderProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IAdder>(object) {}
    int32_t Add(int32_t a, int32_t b) override
    {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInt32(a);
        data.WriteInt32(b);
        // A failed transaction returns -1, which looks the same as a sum of -1; the test uses
        // values where the two differ.
        return Remote()->SendRequest(1, data, reply, option) == ERR_NONE ? reply.ReadInt32() : -1;
    }
};

// Constructing this static object registers the AdderProxy creator for IAdder's descriptor before
// any test runs. NewInstance depends on it, and it is also why the later Register call is refused.
BrokerDelegator<AdderProxy> g_delegator;

TEST(BrokerTest, CastGivesTheStubItselfOrARegisteredProxy)
{
    sptr<AdderStub> stub(new AdderStub());
    sptr<IRemoteObject> object = stub->AsObject();
    sptr<IAdder> same = iface_cast<IAdder>(object);
    // Both sides are compared as IAdder pointers, since the interface base may sit at a different
    // address than the stub itself.
    EXPECT_EQ(same.GetRefPtr(), static_cast<IAdder*>(stub.GetRefPtr()));

    // An object that is not the interface's stub goes through the creator.
    sptr<IRemoteBroker> broker = BrokerRegistration::Get().NewInstance(IAdder::GetDescriptor(), object);
    ASSERT_NE(broker, nullptr);
    auto* proxy = dynamic_cast<AdderProxy*>(broker.GetRefPtr());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->AsObject(), object);
    EXPECT_EQ(proxy->Add(2, 40), 42);
    // The call stays inside this process, so the caller seen by the stub is the process itself.
    EXPECT_EQ(stub->callerPid_, getpid());
    EXPECT_TRUE(stub->handling_);
    // The invoker exists only while a request is being handled and is gone once the call returns.
    EXPECT_EQ(IPC_SINGLE::IPCThreadSkeleton::GetActiveInvoker(), nullptr);
    // No creator is registered for this descriptor, so the result is null and not a generic proxy.
    EXPECT_EQ(BrokerRegistration::Get().NewInstance(u"mivo.test.INone", object), nullptr);
    EXPECT_FALSE(BrokerRegistration::Get().Register(IAdder::GetDescriptor(),
                                                    [](const sptr<IRemoteObject>&) { return nullptr; }, nullptr));

    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    EXPECT_EQ(object->SendRequest(99, data, reply, option), ERR_UNKNOWN_TRANSACTION);
    EXPECT_EQ(object->SendRequest(PING_TRANSACTION, data, reply, option), ERR_NONE);
    // A stub overriding neither Dump nor OnRemoteDump answers a dump with 0.
    EXPECT_EQ(object->Dump(1, {u"-h"}), ERR_NONE);
    MessageParcel dump;
    // A dump request carries the output descriptor first and the argument list second; here that
    // is standard output and no arguments.
    ASSERT_TRUE(dump.WriteFileDescriptor(1));
    ASSERT_TRUE(dump.WriteString16Vector({}));
    EXPECT_EQ(object->SendRequest(DUMP_TRANSACTION, dump, reply, option), ERR_NONE);
}

// Calls OnRemoteRequest directly, so the results come from the registry's own checks. Each refusal
// must also leave the reply empty and register nothing.
TEST(RegistryServiceTest, RefusesMalformedRequests)
{
    sptr<RegistryService> registry(new RegistryService());
    struct Case {
        const char* name;
        uint32_t code;
        std::function<void(MessageParcel&)> fill;
        int32_t result;
    };
    // Captured by reference in one of the cases, so it has to outlive the loop that runs them.
    sptr<IPCObjectStub> local(new IPCObjectStub(u"local"));
    const Case cases[] = {
        {"no token", SAMGR_GET_SYSTEM_ABILITY, [](MessageParcel& p) { p.WriteInt32(1); }, ERR_INVALID_DATA},
        {"wrong token", SAMGR_ADD_SYSTEM_ABILITY, [](MessageParcel& p) { p.WriteInterfaceToken(u"other"); },
         ERR_INVALID_DATA},
        {"get without id", SAMGR_GET_SYSTEM_ABILITY,
         [](MessageParcel& p) { p.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN); }, ERR_INVALID_DATA},
        {"add without object", SAMGR_ADD_SYSTEM_ABILITY,
         [](MessageParcel& p) {
             p.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN);
             p.WriteInt32(7);
         },
         ERR_INVALID_DATA},
        {"add of a local object", SAMGR_ADD_SYSTEM_ABILITY,
         [&](MessageParcel& p) {
             // Every field of the layout is present here, unlike in the case before, so the
             // refusal comes from the object being local to this process.
             p.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN);
             p.WriteInt32(7);
             p.WriteRemoteObject(local);
             p.WriteBool(false);
             p.WriteInt32(0);
             p.WriteString16(u"");
             p.WriteString16(u"");
         },
         ERR_INVALID_DATA},
        {"unknown code", 5, [](MessageParcel&) {}, ERR_UNKNOWN_TRANSACTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        c.fill(data);
        EXPECT_EQ(registry->OnRemoteRequest(c.code, data, reply, option), c.result);
        EXPECT_EQ(reply.GetDataSize(), 0u);
    }
    EXPECT_EQ(registry->Size(), 0u);

    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    data.WriteInterfaceToken(SAMGR_INTERFACE_TOKEN);
    data.WriteInt32(4242);
    // An unknown id is not an error: the call succeeds with an empty reply, which a client's
    // ReadRemoteObject turns into null.
    EXPECT_EQ(registry->OnRemoteRequest(SAMGR_GET_SYSTEM_ABILITY, data, reply, option), ERR_NONE);
    EXPECT_EQ(reply.GetDataSize(), 0u);  // nothing registered: no object
}

TEST(SkeletonTest, IdentityTextRoundTripsAndRefusesGarbage)
{
    // The identity belongs to the running thread's state and not to this test, so it is saved here
    // and put back at the end.
    std::string saved = IPCSkeleton::ResetCallingIdentity();
    EXPECT_EQ(IPCSkeleton::GetCallingPid(), getpid());
    // The fields are the caller's token, the first caller's token, pid and uid, as the getters
    // below confirm one by one. Without a fifth field the full token is taken from the first, here
    // 5.
    EXPECT_TRUE(IPCSkeleton::SetCallingIdentity(std::string("5;6;1234;99")));
    EXPECT_EQ(IPCSkeleton::GetCallingPid(), 1234);
    EXPECT_EQ(IPCSkeleton::GetCallingUid(), 99);
    EXPECT_EQ(IPCSkeleton::GetCallingFullTokenID(), 5u);
    EXPECT_EQ(IPCSkeleton::GetFirstFullTokenID(), 6u);
    EXPECT_FALSE(IPCSkeleton::SetCallingIdentity(std::string("5;6;-1;99")));
    // The full token travels with the identity.
    EXPECT_TRUE(IPCSkeleton::SetCallingIdentity(std::string("5;6;1234;99;4294967301")));
    // 4294967301 is 2^32 + 5, so the 32-bit token is 5 while the full token keeps the upper bits.
    EXPECT_EQ(IPCSkeleton::GetCallingTokenID(), 5u);
    EXPECT_EQ(IPCSkeleton::GetCallingFullTokenID(), 4294967301u);
    // The text returned by a reset must include the full token, otherwise restoring it would bring
    // back 5 and not 4294967301.
    std::string again = IPCSkeleton::ResetCallingIdentity();
    EXPECT_TRUE(IPCSkeleton::SetCallingIdentity(again));
    EXPECT_EQ(IPCSkeleton::GetCallingFullTokenID(), 4294967301u);
    // A trailing separator with nothing after it is refused, even though the four fields before it
    // are valid.
    EXPECT_FALSE(IPCSkeleton::SetCallingIdentity(std::string("5;6;1234;99;")));
    EXPECT_TRUE(IPCSkeleton::SetCallingIdentity(saved));
    EXPECT_EQ(IPCSkeleton::GetCallingPid(), getpid());
}

}  // namespace

TEST(RuntimeTest, CallingTokenComesFromTheAccessTokenTable)
{
    // A writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/ipc-token-table-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // One usable row among a comment, two malformed lines and a token too large for 32 bits; the
    // bad lines must not stop the good one from being found.
    const char table[] =
        "# uid token full type perms\n"
        "fail\n"
        "10001 4711 281474976715367 0 mivo.permission.A\n"
        "10002 99999999999 1 0\n"  // a token that does not fit 32 bits is ignored
        "x 5 5 0\n";
    // The size drops the terminating null so that it does not end up in the file.
    ASSERT_EQ(static_cast<ssize_t>(sizeof(table) - 1), write(fd, table, sizeof(table) - 1));
    close(fd);

    auto& runtime = MIVO::ipc::Runtime::Get();
    unsetenv("MIVO_ACCESS_TOKEN_TABLE");
    // Without a table the uid itself serves as the token.
    EXPECT_EQ(10001u, runtime.TokenOfUid(10001));
    setenv("MIVO_ACCESS_TOKEN_TABLE", path, 1);
    // The lookup follows the variable as it is now, although an earlier call already ran without a
    // table.
    EXPECT_EQ(4711u, runtime.TokenOfUid(10001));
    uint64_t full = 0;
    EXPECT_EQ(4711u, runtime.TokenOfUid(10001, &full));
    // 281474976715367 is 2^48 + 4711, so its low 32 bits equal the short token.
    EXPECT_EQ(281474976715367u, full);
    // The row for 10002 is ignored, so both results fall back to the uid. The full value must be
    // overwritten too, as it still holds the one from the previous lookup.
    EXPECT_EQ(10002u, runtime.TokenOfUid(10002, &full));
    EXPECT_EQ(10002u, full);
    EXPECT_EQ(10003u, runtime.TokenOfUid(10003));
    // A table that cannot be opened acts like no table, and 4711 from the earlier file must not
    // linger.
    setenv("MIVO_ACCESS_TOKEN_TABLE", "/nonexistent/table", 1);
    EXPECT_EQ(10001u, runtime.TokenOfUid(10001));
    unsetenv("MIVO_ACCESS_TOKEN_TABLE");
    unlink(path);
}

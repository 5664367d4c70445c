// Remote objects and the registry across processes: a peer registers a
// stub through the binding, this process finds it, talks to it and sees it
// die.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "binding_log_fixture.h"
#include "ipc_binding/process.h"
#include "ipc_test_env.h"

namespace {

using namespace MIVO::ipc_binding;
using ipc::DeathRecipient;
using ipc::RemoteObj;
using parcel::MsgParcel;
using parcel::Parcelable;
using parcel::String16;

struct DeathFlag {
    std::atomic<bool> died{false};
    std::atomic<int64_t> at{0};
};

void OnDied(const void* data)
{
    auto* flag = static_cast<DeathFlag*>(const_cast<void*>(data));
    flag->at = std::chrono::steady_clock::now().time_since_epoch().count();
    flag->died = true;
}
void OnRecipientGone(const void*) {}

int32_t LocalRequest(const void*, int, const CParcel*, CParcel*)
{
    return 0;
}
void LocalGone(const void*) {}

class RemoteTest : public BindingLogTest {
protected:
    static void SetUpTestSuite()
    {
        ipc_test::Env::Get();
        BindingLogTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() { ipc_test::Env::Get().Shutdown(); }

    // Starts the peer under id; waits until the registry has it.
    pid_t StartPeer(int32_t id)
    {
        if (!ipc_test::Env::Get().EnsureRegistry()) {
            return -1;
        }
        pid_t pid = ipc_test::SpawnChild({BINDING_PEER_PATH, std::to_string(id)});
        bool up = ipc_test::WaitUntil([id] { return process::get_service(id).is_ok(); });
        return up ? pid : -1;
    }

    static RemoteObj LocalStub()
    {
        std::optional<RemoteObj> stub =
            RemoteObj::from_raw(CreateRemoteStub("mivo.test.Local", LocalRequest, LocalGone, nullptr, nullptr));
        EXPECT_TRUE(stub.has_value());
        return std::move(*stub);
    }
};

TEST_F(RemoteTest, EchoAcrossProcessesThenDeath)
{
    pid_t peer = StartPeer(4243);
    ASSERT_GT(peer, 0);
    Messages();
    IpcOutcome<RemoteObj> service = process::get_service(4243);
    ASSERT_TRUE(service.is_ok());
    EXPECT_EQ(Messages(), std::vector<std::string>{"4|ZelkProcess|get service success"});
    RemoteObj& remote = service.value();
    EXPECT_TRUE(remote.is_proxy());
    EXPECT_FALSE(remote.is_dead());
    EXPECT_EQ(remote.interface_descriptor().value(), "mivo.test.BindingEcho");

    const String16 text("Grüße, 世界 😀");
    std::optional<MsgParcel> data = MsgParcel::create();
    ASSERT_TRUE(data->write(text).is_ok());
    IpcOutcome<MsgParcel> reply = remote.send_request(1, *data, false);
    ASSERT_TRUE(reply.is_ok()) << errors::debug_text(reply.error());
    EXPECT_EQ(reply.value().read<String16>().value(), text);
    EXPECT_EQ(Parcelable<String16>::de_array(reply.value().borrowed()).value(), std::vector<String16>{text});

    DeathFlag flag;
    std::optional<DeathRecipient> recipient =
        DeathRecipient::from_raw(CreateDeathRecipient(OnDied, OnRecipientGone, &flag));
    ASSERT_TRUE(recipient.has_value());
    ASSERT_TRUE(remote.add_death_recipient(*recipient));

    auto killed = std::chrono::steady_clock::now();
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
    ASSERT_TRUE(ipc_test::WaitUntil([&flag] { return flag.died.load(); }));
    auto latency = std::chrono::steady_clock::duration(flag.at.load()) - killed.time_since_epoch();
    long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(latency).count());
    printf("death notice after %ld ms\n", ms);
    // Generous on a loaded machine; an idle one sees a few milliseconds.
    EXPECT_LT(ms, 2000);
    EXPECT_TRUE(remote.is_dead());
    IpcOutcome<MsgParcel> dead = remote.send_request(1, *data, false);
    ASSERT_FALSE(dead.is_ok());
    EXPECT_EQ(dead.error(), IpcStatusCode::ErrDeadObject);
}

TEST_F(RemoteTest, RegistryRefusalsAndMisses)
{
    pid_t peer = StartPeer(4244);
    ASSERT_GT(peer, 0);
    // The id is held by the live peer: the registry answers 17.
    RemoteObj stub = LocalStub();
    Messages();
    IpcOutcome<void> added = process::add_service(stub, 4244);
    ASSERT_FALSE(added.is_ok());
    EXPECT_EQ(added.error(), IpcStatusCode::Unknow);
    EXPECT_EQ(Messages(), std::vector<std::string>{"4|ZelkProcess|register service result: 17"});

    // An id nobody holds: Failed, nothing logged by the binding.
    IpcOutcome<RemoteObj> missing = process::get_service(4299);
    ASSERT_FALSE(missing.is_ok());
    EXPECT_EQ(missing.error(), IpcStatusCode::Failed);
    EXPECT_TRUE(Messages().empty());

    // Our own stub under a free id.
    ASSERT_TRUE(process::add_service(stub, 4245).is_ok());
    EXPECT_EQ(Messages(), std::vector<std::string>{"4|ZelkProcess|register service result: 0"});
    ipc_test::StopChild(peer, SIGKILL);
}

TEST_F(RemoteTest, HandlesEqualityAndOrder)
{
    RemoteObj stub = LocalStub();
    RemoteObj copy = stub;
    EXPECT_EQ(copy, stub);
    EXPECT_EQ(copy.compare(stub), 0);
    EXPECT_FALSE(stub.is_proxy());
    // A local stub has no descriptor here.
    EXPECT_EQ(stub.interface_descriptor().error(), IpcStatusCode::Failed);
    EXPECT_EQ(stub.dump(-1, {}), -1);

    // Read twice from parcels: two handles on one object.
    std::optional<MsgParcel> parcel = MsgParcel::create();
    ASSERT_TRUE(parcel->write(stub).is_ok());
    ASSERT_TRUE(parcel->write(stub).is_ok());
    IpcOutcome<RemoteObj> a = parcel->read<RemoteObj>();
    IpcOutcome<RemoteObj> b = parcel->read<RemoteObj>();
    ASSERT_TRUE(a.is_ok() && b.is_ok());
    EXPECT_NE(a.value(), b.value());
    EXPECT_EQ(a.value().compare(b.value()), 0);
    EXPECT_FALSE(a.value() < b.value());
    EXPECT_EQ(parcel->read<RemoteObj>().error(), IpcStatusCode::Failed);

    EXPECT_FALSE(RemoteObj::from_raw(nullptr).has_value());
    EXPECT_FALSE(RemoteObj::from_raw_ciremoteobj(nullptr).has_value());
    std::optional<RemoteObj> wrapped = RemoteObj::from_raw_ciremoteobj(stub.as_raw_ciremoteobj());
    ASSERT_TRUE(wrapped.has_value());
    EXPECT_EQ(wrapped->compare(stub), 0);
}

}  // namespace

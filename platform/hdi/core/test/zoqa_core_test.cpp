// Interfaces by name through a real ipc_registryd: registration, refusal of
// a name another live process holds, removal when the holder dies, the
// lookup-failure switch, and one stub per local object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ipc_object_stub.h"
#include "ipc_types.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "mivo_testing/wait_until.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace {

using namespace MIVO;
// Path of this test binary, set by main; the tests start it again with "--hold" to get a second
// process that owns a name.
const char* g_self = nullptr;
using namespace MIVO::ZOQA;

// The smallest interface that can cross processes: the descriptor names it, and the casts use
// NewStub and NewProxy to turn an implementation into a remote object and back.
class IEcho : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.test.IEcho");
    virtual int32_t Echo(int32_t value) = 0;
    static sptr<IRemoteObject> NewStub(const sptr<IEcho>& impl);
    static sptr<IEcho> NewProxy(const sptr<IRemoteObject>& remote);
};

class EchoStub : public ZoqaStubBase {
public:
    // The stub keeps its own typed reference, so the implementation lives at least as long as the
    // stub that calls it.
    explicit EchoStub(const sptr<IEcho>& impl) : ZoqaStubBase(IEcho::GetDescriptor(), impl), impl_(impl) {}
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        // Request code 1 is Echo and must match the number EchoProxy sends; other codes go to the
        // base class.
        if (code != 1) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        return reply.WriteInt32(impl_->Echo(data.ReadInt32())) ? ERR_NONE : ERR_INVALID_DATA;
    }

private:
    sptr<IEcho> impl_;
};

class EchoProxy : public IEcho, public ZoqaProxyBase {
public:
    explicit EchoProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }
    int32_t Echo(int32_t value) override
    {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInt32(value);
        // An IPC failure reads as -1, a value that none of the echoes expected in these tests has.
        return Remote()->SendRequest(1, data, reply, option) == ERR_NONE ? reply.ReadInt32() : -1;
    }
};

sptr<IRemoteObject> IEcho::NewStub(const sptr<IEcho>& impl) { return new EchoStub(impl); }
sptr<IEcho> IEcho::NewProxy(const sptr<IRemoteObject>& remote) { return new EchoProxy(remote); }

class Doubler : public IEcho {
public:
    // Doubling rather than echoing shows that the call reached the implementation: a reply of 42
    // to 21 cannot be the argument handed back.
    int32_t Echo(int32_t value) override { return value * 2; }
};

class ZoqaCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        temp_ = new MIVO::testing::TempDir("zoqa_core_test");
        dir_ = temp_->path();
        // Set before the registry is spawned and before the first lookup, so that both sides meet
        // in this test's own directory.
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        registry_ = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
        // Tests must not start earlier: until the registry has made this entry, registrations
        // could find nobody answering.
        ASSERT_TRUE(MIVO::testing::WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
    }
    static void TearDownTestSuite()
    {
        MIVO::testing::StopChild(registry_, SIGTERM);
        delete temp_;
        temp_ = nullptr;
    }

    static MIVO::testing::TempDir* temp_;
    static std::string dir_;
    static pid_t registry_;
};
MIVO::testing::TempDir* ZoqaCoreTest::temp_ = nullptr;
std::string ZoqaCoreTest::dir_;
pid_t ZoqaCoreTest::registry_ = -1;

TEST_F(ZoqaCoreTest, OneStubPerLocalObjectAndBackToTheObject)
{
    sptr<IEcho> echo = new Doubler();
    sptr<IRemoteObject> stub = ZoqaObjCast<IEcho>(echo);
    ASSERT_NE(stub, nullptr);
    // The collector finds the living stub for this implementation and returns it instead of making
    // a second one.
    EXPECT_EQ(ZoqaObjCast<IEcho>(echo), stub);
    EXPECT_EQ(stub->GetInterfaceDescriptor(), u"mivo.zoqa.test.IEcho");
    // Casting a stub of this process leads back to the implementation itself, not to a proxy
    // around it.
    EXPECT_EQ(ZoqaFaceCast<IEcho>(stub), echo);
    EXPECT_EQ(echo->GetDesc(), u"mivo.zoqa.test.IEcho");
    EXPECT_FALSE(echo->IsProxy());
    // The collector holds its stubs weakly as well, so clearing the variable below drops the last
    // strong reference.
    wptr<IRemoteObject> weak(stub);
    stub = nullptr;
    // Gone with its last holder; the next cast makes a fresh one.
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_NE(ZoqaObjCast<IEcho>(echo), nullptr);
    EXPECT_EQ(ZoqaObjCast<IEcho>(sptr<IEcho>()), nullptr);
    EXPECT_EQ(ZoqaFaceCast<IEcho>(nullptr), nullptr);
}

TEST_F(ZoqaCoreTest, NamesAreFoundUntilTheirProcessDies)
{
    // A child registers a name and waits; the name goes with it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The write end becomes the child's standard output, where main reports with one byte whether
    // the registration worked.
    pid_t holder = MIVO::testing::SpawnChild({g_self, "--hold", "mivo.zoqa.test.held"}, ready[1]);
    // With the parent's copy closed, a child that dies before reporting ends the read with 0 bytes
    // instead of leaving it blocked.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(byte, 'y');

    sptr<IEcho> remote = ZoqaFaceCast<IEcho>(ZoqaServiceManager::GetService("mivo.zoqa.test.held"));
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->IsProxy());
    // Travels through the proxy to the child's Doubler: 21 goes out, 42 comes back.
    EXPECT_EQ(remote->Echo(21), 42);
    // Another live process holds it.
    sptr<IEcho> mine = new Doubler();
    EXPECT_EQ(ZoqaServiceManager::AddService("mivo.zoqa.test.held", ZoqaObjCast<IEcho>(mine)),
              SAMGR_ERR_ID_IN_USE);
    EXPECT_EQ(ZoqaServiceManager::GetService("mivo.zoqa.test.absent"), nullptr);

    // The entry goes once the registry learns of the death; a lookup may
    // already fail before that, while the dying holder cannot answer.
    MIVO::testing::StopChild(holder, SIGKILL);
    // Retried because the registry may not have seen the death yet; until then the name still
    // counts as held.
    EXPECT_TRUE(MIVO::testing::WaitUntil(
        [&] { return ZoqaServiceManager::AddService("mivo.zoqa.test.held", ZoqaObjCast<IEcho>(mine)) == 0; }));
    // The name now belongs to this process, so the same lookup that gave a proxy before leads to
    // the local object.
    sptr<IEcho> local = ZoqaFaceCast<IEcho>(ZoqaServiceManager::GetService("mivo.zoqa.test.held"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->Echo(5), 10);
}

// A child process that registers name; -1 when it could not.
pid_t StartHolder(const std::string& name)
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    pid_t holder = MIVO::testing::SpawnChild({g_self, "--hold", name}, ready[1]);
    close(ready[1]);
    char byte = 0;
    bool registered = read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
    // Covers both a child that reported 'n' and one that ended without a byte; the child is
    // stopped here because the caller gets no pid to stop.
    if (!registered) {
        MIVO::testing::StopChild(holder, SIGKILL);
        return -1;
    }
    return holder;
}

TEST_F(ZoqaCoreTest, AWaitEndsAtTheRegistrationOfAnotherProcess)
{
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    const std::string name = "mivo.zoqa.test.restarted";
    pid_t first = StartHolder(name);
    ASSERT_GT(first, 0);
    // Keeps a proxy of the first holder: its owner's pid is what the later waits are told to
    // ignore.
    sptr<IRemoteObject> dead = ZoqaServiceManager::GetService(name);
    ASSERT_NE(dead, nullptr);

    // A live entry answers at once; the ignored process's entry never does.
    auto start = Clock::now();
    EXPECT_EQ(ZoqaServiceManager::WaitForService(name, std::chrono::seconds(5), nullptr), dead);
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    start = Clock::now();
    // The same entry that answered at once above is now skipped as the ignored process's own, so
    // the full 200 ms pass and the result is null.
    EXPECT_EQ(ZoqaServiceManager::WaitForService(name, milliseconds(200), dead), nullptr);
    EXPECT_GE(Clock::now() - start, milliseconds(200));

    // The holder dies and another one registers while the wait runs: the
    // wait ends with the new one, long before its limit. (Children are
    // started from this thread: they die with the thread that made them.)
    MIVO::testing::StopChild(first, SIGKILL);
    sptr<IRemoteObject> found;
    Clock::duration took {};
    // The thread writes found and took, which this thread reads only after the join.
    std::thread waiter([&] {
        auto begin = Clock::now();
        found = ZoqaServiceManager::WaitForService(name, std::chrono::seconds(20), dead);
        took = Clock::now() - begin;
    });
    // Gives the waiter time to enter its wait, so that the registration arrives while it is
    // running.
    std::this_thread::sleep_for(milliseconds(100));
    pid_t second = StartHolder(name);
    // Joined before second is checked: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    waiter.join();
    ASSERT_GT(second, 0);
    sptr<IEcho> back = ZoqaFaceCast<IEcho>(found);
    ASSERT_NE(back, nullptr);
    // The answer 8 shows that the object found belongs to a live process, which the killed first
    // holder could not give.
    EXPECT_EQ(back->Echo(4), 8);
    EXPECT_GE(took, milliseconds(100));
    EXPECT_LT(took, std::chrono::seconds(10));
    MIVO::testing::StopChild(second, SIGKILL);

    start = Clock::now();
    // Nobody registers this name, so the wait runs to its limit even with no process to ignore.
    EXPECT_EQ(ZoqaServiceManager::WaitForService("mivo.zoqa.test.never", milliseconds(200), nullptr), nullptr);
    EXPECT_GE(Clock::now() - start, milliseconds(200));
}

TEST_F(ZoqaCoreTest, BadNamesAreRefused)
{
    sptr<IEcho> echo = new Doubler();
    sptr<IRemoteObject> stub = ZoqaObjCast<IEcho>(echo);
    // The limits for a name are 1 to 256 characters: empty and 257 are refused, 256 is accepted.
    // The accepted name stays registered and serves the lookups below.
    EXPECT_EQ(ZoqaServiceManager::AddService("", stub), ERR_INVALID_DATA);
    EXPECT_EQ(ZoqaServiceManager::AddService(std::string(257, 'n'), stub), ERR_INVALID_DATA);
    EXPECT_EQ(ZoqaServiceManager::AddService(std::string(256, 'n'), stub), 0);
    EXPECT_EQ(ZoqaServiceManager::GetService(""), nullptr);
    EXPECT_EQ(ZoqaServiceManager::GetService(std::string(257, 'n')), nullptr);
    EXPECT_NE(ZoqaServiceManager::GetService(std::string(256, 'n')), nullptr);
    // Here null stands for a refused name as well as for a wait that ran out; the result does not
    // tell them apart.
    EXPECT_EQ(ZoqaServiceManager::WaitForService("", std::chrono::milliseconds(100), nullptr), nullptr);
    EXPECT_EQ(ZoqaServiceManager::WaitForService(std::string(257, 'n'), std::chrono::milliseconds(100), nullptr),
              nullptr);
    // A negative wait is no wait.
    EXPECT_NE(ZoqaServiceManager::WaitForService(std::string(256, 'n'), std::chrono::milliseconds(-5), nullptr),
              nullptr);
    // A name and an id are kept apart.
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->GetSystemAbility(4711), nullptr);
}

TEST_F(ZoqaCoreTest, TheSwitchFailsTheFirstLookups)
{
    sptr<IEcho> echo = new Doubler();
    // Registering is not a lookup, so it uses up none of the failures set next.
    ASSERT_EQ(ZoqaServiceManager::AddService("mivo.zoqa.test.switch", ZoqaObjCast<IEcho>(echo)), 0);
    // With 2, the counter reads 0 and 1 for the failing lookups, then 2 and 3 for the passing
    // ones. It is process-wide, so no earlier test may look up a name while the switch is set.
    setenv(ZOQA_LOOKUP_FAILURES_ENV, "2", 1);
    EXPECT_EQ(ZoqaServiceManager::GetService("mivo.zoqa.test.switch"), nullptr);
    EXPECT_EQ(ZoqaServiceManager::GetService("mivo.zoqa.test.switch"), nullptr);
    EXPECT_NE(ZoqaServiceManager::GetService("mivo.zoqa.test.switch"), nullptr);
    EXPECT_NE(ZoqaServiceManager::GetService("mivo.zoqa.test.switch"), nullptr);
    unsetenv(ZOQA_LOOKUP_FAILURES_ENV);
    // Not a number, so the switch is off and the lookup goes to the registry.
    setenv(ZOQA_LOOKUP_FAILURES_ENV, "junk", 1);
    EXPECT_NE(ZoqaServiceManager::GetService("mivo.zoqa.test.switch"), nullptr);
    unsetenv(ZOQA_LOOKUP_FAILURES_ENV);
}

}  // namespace

// With "--hold NAME" the binary registers NAME, writes 'y' (or 'n') to its
// standard output and waits to be killed.
int main(int argc, char** argv)
{
    // Handled before GoogleTest starts, so a holder child never runs the tests itself.
    if (argc == 3 && std::string(argv[1]) == "--hold") {
        sptr<IEcho> echo = new Doubler();
        char byte = ZoqaServiceManager::AddService(argv[2], ZoqaObjCast<IEcho>(echo)) == 0 ? 'y' : 'n';
        (void)!write(STDOUT_FILENO, &byte, 1);
        // Keeps the process, and with it the registered name, alive until a signal ends it.
        pause();
        return 0;
    }
    g_self = "/proc/self/exe";
    static std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The resolved path means this binary whichever process opens it, while /proc/self/exe means
    // the opener's own. g_self points into the string, which must stay unchanged while tests run.
    g_self = self.c_str();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

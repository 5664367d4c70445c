// add_service against a registry that answers with chosen integers.
#include <fstream>

#include "binding_log_fixture.h"
#include "ipc_binding/process.h"
#include "ipc_test_env.h"

namespace {

using namespace MIVO::ipc_binding;

int32_t Request(const void*, int, const CParcel*, CParcel*)
{
    return 0;
}
void Gone(const void*) {}

class RegistryAnswerTest : public BindingLogTest {
protected:
    static void SetUpTestSuite()
    {
        ipc_test::Env::Get();
        BindingLogTest::SetUpTestSuite();
    }
};

TEST_F(RegistryAnswerTest, AnswerBecomesTheOutcome)
{
    ipc_test::Env& env = ipc_test::Env::Get();
    std::string answerFile = env.dir() + "/answer";
    std::ofstream(answerFile) << 0;
    pid_t registry = ipc_test::SpawnChild({FAKE_REGISTRY_PATH, answerFile});
    ASSERT_TRUE(ipc_test::WaitUntil([&env] { return access((env.dir() + "/registry").c_str(), F_OK) == 0; }));

    std::optional<ipc::RemoteObj> stub =
        ipc::RemoteObj::from_raw(CreateRemoteStub("mivo.test.Answer", Request, Gone, nullptr, nullptr));
    ASSERT_TRUE(stub.has_value());
    struct Case {
        int32_t answer;
        bool ok;
        IpcStatusCode error;
    };
    const Case cases[] = {
        {0, true, IpcStatusCode::Ok},
        {1, false, IpcStatusCode::Ok},
        {5, false, IpcStatusCode::Unknow},
        {22, false, IpcStatusCode::Einval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::ofstream(answerFile, std::ios::trunc) << c.answer;
        Messages();
        IpcOutcome<void> added = process::add_service(*stub, 4250);
        EXPECT_EQ(added.is_ok(), c.ok);
        EXPECT_EQ(added.error(), c.error);
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{"4|ZelkProcess|register service result: " + std::to_string(c.answer)});
    }
    // A lookup whose reply holds no object.
    EXPECT_EQ(process::get_service(4250).error(), IpcStatusCode::Failed);
    EXPECT_TRUE(Messages().empty());
    ipc_test::StopChild(registry, SIGTERM);
    env.Shutdown();
}

}  // namespace

// The access-token adapter against the real access-token service (sa_host
// with the service library, over the IPC stand-in's registry).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "accesstoken_kit.h"
#include "mivo_adapter_helper.h"
#include "mivo_testing/child_process.h"

namespace MIVO {
namespace Pexa {
namespace {

// Starts the registry and then the service host as child processes, and checks one listed
// permission, one unlisted and an empty name through the adapter.
TEST(AccessTokenAdapterTest, ChecksThisProcessTokenWithTheService)
{
    char pattern[] = "/tmp/web_adapter_token_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    // The environment is set before the children are spawned and before the adapter is first used
    // here, so that both sides can work from the same directory.
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    setenv("MIVO_ACCESS_TOKEN_TABLE", (dir + "/tokens").c_str(), 1);
    // The row starts with this process's own uid and lists the camera permission only.
    std::ofstream(dir + "/tokens") << getuid() << " 70001 70001 0 name=web mivo.permission.CAMERA\n";
    pid_t registry = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
    // The host is started only once the registry's entry shows up in the directory.
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return access((dir + "/registry").c_str(), F_OK) == 0; }));
    pid_t host = MIVO::testing::SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
    ASSERT_TRUE(MIVO::testing::WaitUntil(
        [] { return Security::AccessToken::AccessTokenKit::GetRequestCount() >= 0; }));

    AccessTokenAdapter* token = MivoAdapterHelper::GetInstance()->GetAccessTokenAdapterInstance();
    ASSERT_NE(token, nullptr);
    // Polled until it is granted. Only then do the refusals below mean something: a false before
    // that could just be a service that is not ready.
    EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return token->VerifyAccessToken("mivo.permission.CAMERA"); }));
    EXPECT_FALSE(token->VerifyAccessToken("mivo.permission.LOCATION"));
    EXPECT_FALSE(token->VerifyAccessToken(""));

    MIVO::testing::StopChild(host, SIGKILL);
    MIVO::testing::StopChild(registry, SIGTERM);
    std::error_code ignored;
    // The error_code overload does not throw, so a failed cleanup does not fail the test.
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

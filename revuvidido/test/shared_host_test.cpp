// One sa_host with the access-token, sensor and vibrator and light
// services: each library keeps its classes to itself, so both answer.
#include <gtest/gtest.h>

#include "revuvidido_env.h"

namespace {
using revuvidido_test::Env;

TEST(SharedHostTest, BothServiceLibrariesAnswerTheirClients)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run clients under other uids";
    }
    ASSERT_TRUE(Env::Get().StartHost({ACCESS_TOKEN_SA_PATH, SENSOR_SA_PATH, REVUVIDIDO_SA_PATH}, {3503, 3601, 3602},
                                     std::chrono::seconds(15)));
    auto sensors = Env::Get().RunCli(Env::APP, SENSOR_CLI_PATH, {"list"});
    EXPECT_EQ(sensors.exitStatus, 0) << sensors.output;
    EXPECT_FALSE(sensors.output.empty());
    auto lights = Env::Get().RunCli(Env::APP, LIGHT_CLI_PATH, {"list"});
    EXPECT_EQ(lights.Result(), 0) << lights.output;
    EXPECT_NE(lights.output.find("count "), std::string::npos) << lights.output;
    EXPECT_EQ(Env::Get().RunCli(Env::APP, VIBRATOR_CLI_PATH, {"0", "i32:0", "i32:10", "i32:0"}).Result(), 201);
    Env::Get().StopHost();
}

}  // namespace

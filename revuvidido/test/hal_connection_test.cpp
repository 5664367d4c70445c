// The hardware connections in this process against the simulators, found
// through a private ipc_registryd.
#include <gtest/gtest.h>

#include <thread>

#include "light_zoqa_connection.h"
#include "revuvidido_env.h"
#include "vibrator_zoqa_connection.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"
#include "zoqa_connection.h"
#include "zoqa_light_connection.h"

namespace {
using namespace MIVO::Sensors;
using revuvidido_test::Env;
using revuvidido_test::Occurrences;
using revuvidido_test::ReadFile;
using MIVO::ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_ONCE;

// Runs the connection classes against simulator child processes. Start launches a simulator with
// its output in a log file and, unless told otherwise, waits for the line that reports its
// registration. The tests then call a connection directly or through a selector, and compare the
// returned codes with what the simulator wrote to its trace. sims_ holds the running children;
// TearDown kills them and waits for their interfaces to disappear, so that the next test does not
// connect to a dying one.
class HalConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Env::Get().EnsureRegistry()); }
    void TearDown() override
    {
        for (pid_t pid : sims_) {
            MIVO::testing::StopChild(pid, SIGKILL);
        }
        // The registry drops the names once it sees the simulators die.
        MIVO::testing::WaitUntil([] {
            return MIVO::ZOQA::Vibrator::V1_2::IVibratorInterface::Get(false) == nullptr &&
                   MIVO::ZOQA::Light::V1_0::ILightInterface::Get(false) == nullptr;
        });
    }
    // Returns false if the registration line does not show up in time. Without the wait it returns
    // true right after the launch, for tests that need the interface to appear late.
    bool Start(const char* path, const std::vector<std::string>& args, bool waitForRegistration = true)
    {
        std::string log = Env::Get().dir() + "/hal." + std::to_string(sims_.size()) + ".log";
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), args.begin(), args.end());
        // sims_ is empty at the start of each test, so log names repeat. Truncating removes the
        // "registered pid" line of an earlier simulator, which would end the wait below too early.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        sims_.push_back(MIVO::testing::SpawnChild(argv, fd));
        close(fd);
        return !waitForRegistration ||
               MIVO::testing::WaitUntil([&log] { return ReadFile(log).find("registered pid") != std::string::npos; });
    }
    // The number is that of the simulator started next, so take the path before calling Start;
    // afterwards it names another file.
    std::string TracePath() const { return Env::Get().dir() + "/trace." + std::to_string(sims_.size()); }

    std::vector<pid_t> sims_;
};

TEST_F(HalConnectionTest, CallsReachTheSimulatorAndOnlyNegativeResultsFail)
{
    std::string trace = TracePath();
    ASSERT_TRUE(Start(VIBRATOR_HAL_SIM_PATH,
                      {"--capacity", "hd", "--trace", trace, "--fail", "Start=3", "--fail", "Stop=-7"}));
    // Empties the event file, so that the wait further down can only be ended by an event from
    // this test.
    Env::Get().ClearEvents();
    ZoqaConnection connection;
    ASSERT_EQ(connection.ConnectZoqa(), 0);
    EXPECT_EQ(connection.StartOnce(500), 0);
    EXPECT_EQ(Occurrences(ReadFile(trace), ",StartOnce,500,running\n"), 1u) << ReadFile(trace);
    EXPECT_TRUE(connection.IsVibratorRunning());
    // Refused before any call.
    EXPECT_EQ(connection.Start(""), VIBRATOR_ON_ERR);
    EXPECT_EQ(connection.EnableCompositeEffect(YorxCompositeEffect{}), VIBRATOR_ON_ERR);
    // These counts must be taken before the valid Start below, which adds a ",Start," line of its
    // own.
    EXPECT_EQ(Occurrences(ReadFile(trace), ",Start,"), 0u);
    EXPECT_EQ(Occurrences(ReadFile(trace), "EnableCompositeEffect"), 0u);
    // A positive result is a success.
    EXPECT_EQ(connection.Start("haptic.fail"), 0);
    // The direct connection hands back the raw -7. The selector in the next test turns the same
    // failure into VIBRATOR_OFF_ERR.
    EXPECT_EQ(connection.Stop(YORX_VIBRATOR_MODE_ONCE), -7);
    ASSERT_TRUE(MIVO::testing::WaitUntil([] { return !ReadFile(Env::Get().eventFile()).empty(); }));
    EXPECT_NE(ReadFile(Env::Get().eventFile()).find("\"PKG_NAME\":\"Stop\""), std::string::npos);
    EXPECT_EQ(connection.PlayPattern(VibratePattern{}), 0);
    EXPECT_EQ(Occurrences(ReadFile(trace), ",PlayHapticPattern,0 0 0,"), 1u) << ReadFile(trace);
    VibratorCapacity capacity;
    EXPECT_EQ(connection.GetVibratorCapacity(capacity), 0);
    EXPECT_TRUE(capacity.isSupportHdHaptic);
    EXPECT_FALSE(capacity.isSupportPresetMapping);
    auto unknown = connection.GetEffectInfo("haptic.unknown");
    // An unknown effect still yields an answer, marked as unsupported; it is not an empty
    // optional.
    ASSERT_TRUE(unknown.has_value());
    EXPECT_FALSE(unknown->isSupported);
    auto known = connection.GetEffectInfo("haptic.clock.timer");
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->duration, 2000);
    EXPECT_EQ(connection.DestroyZoqaConnection(), 0);
}

TEST_F(HalConnectionTest, SelectorMapsFailuresAndWaitsForALateInterface)
{
    MIVO::testing::LogCapture logs;
    std::string trace = TracePath();
    // The interface registers only after 250 ms, and Start does not wait for it, so the first
    // connection attempt finds nothing and has to be retried.
    ASSERT_TRUE(Start(VIBRATOR_HAL_SIM_PATH,
                      {"--capacity", "none", "--trace", trace, "--register-delay-ms", "250", "--fail", "Stop=-7"},
                      false));
    VibratorZoqaConnection selector;
    ASSERT_EQ(selector.ConnectZoqa(), 0);
    bool retried = false;
    bool fellBack = false;
    for (const auto& record : logs.WaitFor(2, std::chrono::seconds(1))) {
        retried = retried || record.message == "in ConnectZoqa Connect zoqa service failed, retry:1";
        fellBack = fellBack || record.message == "in ConnectZoqa Zoqa direct failed";
    }
    EXPECT_TRUE(retried);
    EXPECT_FALSE(fellBack);
    EXPECT_EQ(selector.StartOnce(30), 0);
    EXPECT_EQ(selector.Stop(YORX_VIBRATOR_MODE_ONCE), VIBRATOR_OFF_ERR);
    EXPECT_EQ(selector.Start("haptic.unknown"), VIBRATOR_ON_ERR);
    // The call shows up in the simulator's trace, so the selector was really using the hardware
    // connection.
    EXPECT_NE(ReadFile(trace).find(",StartOnce,30,"), std::string::npos);
}

TEST_F(HalConnectionTest, LightListsAndSwitchesThroughTheHardware)
{
    std::string log = TracePath();
    ASSERT_TRUE(Start(LIGHT_HAL_SIM_PATH, {"--lights", "4:red:1:2,5:blue:2:2", "--log", log}));
    LightZoqaConnection selector;
    ASSERT_EQ(selector.ConnectZoqa(), 0);
    std::vector<LightInfoIPC> lights;
    ASSERT_EQ(selector.GetLightList(lights), 0);
    ASSERT_EQ(lights.size(), 2u);
    // The second entry of --lights, 5:blue:2:2, comes back field by field.
    EXPECT_EQ(lights[1].ToString(), "lightId:5, lightName:blue, lightNumber:2, lightType:2");
    EXPECT_EQ(selector.TurnOn(4, LightColor{0x00ff00}, LightAnimationIPC(1, 100, 200)), 0);
    // The trace prints the colour in decimal: 0x00ff00 is 65280. The animation follows as
    // 1/100/200, and light 5 stays off.
    EXPECT_NE(ReadFile(log).find("TurnOnLight 4: 4=on/65280/1/100/200 5=off"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(selector.TurnOn(9, LightColor{}, LightAnimationIPC{}), LIGHT_ON_ERR);
    EXPECT_EQ(selector.TurnOff(9), LIGHT_OFF_ERR);
    EXPECT_EQ(selector.TurnOff(4), 0);
    // Reconnected: the list is read afresh, not appended.
    ASSERT_EQ(selector.ConnectZoqa(), 0);
    ASSERT_EQ(selector.GetLightList(lights), 0);
    EXPECT_EQ(lights.size(), 2u);
}

TEST_F(HalConnectionTest, LightThatCannotListFallsBackAndLeavesNoRecipient)
{
    ASSERT_TRUE(Start(LIGHT_HAL_SIM_PATH, {"--list-fails", "-5"}));
    {
        LightZoqaConnection selector;
        EXPECT_EQ(selector.ConnectZoqa(), 0);
        std::vector<LightInfoIPC> lights;
        selector.GetLightList(lights);
        // Connecting succeeds although listing fails with -5; the list then holds the single light
        // of the fallback.
        ASSERT_EQ(lights.size(), 1u);
        EXPECT_EQ(lights[0].GetLightName(), "light_test");
    }
    // The replaced hardware connection is gone; its interface dying now
    // reaches nothing.
    MIVO::testing::StopChild(sims_.back(), SIGKILL);
    // The child is already stopped, so TearDown must not signal its pid again.
    sims_.pop_back();
    // Leaves time for a death notice to arrive, so a call into the destroyed connection would show
    // up within this test.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace

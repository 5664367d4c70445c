// The priority manager in process: a registry holds a stand-in for
// service 3602, the settings store is the environment's private file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_vibrator.h"
#include "ipc_object_stub.h"
#include "revuvidido_env.h"
#include "settings_store.h"
#include "vibration_priority_manager.h"
#include "vulog/testing/log_capture.h"

namespace {
using namespace MIVO::Sensors;
using MIVO::DataShare::DataShareFault;
using revuvidido_test::Env;
using revuvidido_test::FakeVibrator;

const std::string PROXY = "datashare:///com.mivo.settingsdata/entry/settingsdata/SETTINGSDATA?Proxy=true";
const std::string FEEDBACK = "physic_navi_haptic_feedback_enabled";
const std::string RINGER = "ringer_mode";

void Put(const std::string& key, const std::string& value)
{
    ASSERT_TRUE(MIVO::DataShare::PutSetting(key, value));
    ASSERT_TRUE(MIVO::DataShare::NotifyUriChange(PROXY + "&key=" + key));
}

// Waits for a manager's first three settings reads (the start-up thread
// and the two registration notices) that left the ringer mode at value.
// A change notice of the test's own write may still be on its way when
// the manager registers, and reads once more: callers take at least three.
size_t FirstReads(MIVO::testing::LogCapture& logs, const std::string& value)
{
    size_t reads = 0;
    MIVO::testing::WaitUntil([&] {
        for (const auto& record : logs.Take()) {
            reads += record.message == "in operator() ringerMode:" + value ? 1 : 0;
        }
        return reads >= 3;
    });
    return reads;
}

VibrateInfo Request(int32_t usage, const std::string& mode = VIBRATE_TIME, int32_t count = 0)
{
    VibrateInfo info;
    info.mode = mode;
    info.usage = usage;
    info.count = count;
    info.duration = 5000;
    return info;
}

class PriorityManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(Env::Get().EnsureRegistry());
        auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        ASSERT_NE(registry, nullptr);
        service_ = new MIVO::IPCObjectStub(u"IRevuvididoService");
        ASSERT_EQ(registry->AddSystemAbility(3602, service_), 0);
    }
    void SetUp() override
    {
        MIVO::DataShare::SetDataShareFaults(0);
        MIVO::DataShare::DeleteSetting(FEEDBACK);
        MIVO::DataShare::DeleteSetting(RINGER);
    }
    void TearDown() override
    {
        MIVO::DataShare::SetDataShareFaults(0);
        if (thread_.IsRunning()) {
            thread_.SetExitStatus(true);
            thread_.WakeUp();
            thread_.NotifyExitSync();
        }
    }
    // A manager whose first settings read has been made.
    std::unique_ptr<VibrationPriorityManager> Manager(int32_t feedback, int32_t ringer)
    {
        auto manager = std::make_unique<VibrationPriorityManager>();
        EXPECT_TRUE(MIVO::testing::WaitUntil([&] {
            return manager->CachedFeedback() == feedback && manager->CachedRingerMode() == ringer;
        })) << manager->CachedFeedback() << " " << manager->CachedRingerMode();
        return manager;
    }
    // The verdicts for usages -1 to 9 against an idle play thread.
    std::vector<int32_t> Verdicts(VibrationPriorityManager& manager)
    {
        std::vector<int32_t> verdicts;
        for (int32_t usage = -1; usage <= 9; ++usage) {
            verdicts.push_back(manager.ShouldIgnoreVibrate(Request(usage), idle_));
        }
        return verdicts;
    }
    void Play(const VibrateInfo& info)
    {
        thread_.UpdateVibratorEffect(info);
        ASSERT_EQ(thread_.Start("VibratorThread"), MIVO::ThreadStatus::Ok);
    }

    static MIVO::sptr<MIVO::IRemoteObject> service_;
    FakeVibrator vibrator_;
    std::shared_ptr<VibratorThread> idle_ = std::make_shared<VibratorThread>(vibrator_);
    VibratorThread& thread_ = *idle_;
};
MIVO::sptr<MIVO::IRemoteObject> PriorityManagerTest::service_;

TEST_F(PriorityManagerTest, SettingsDecideByUsageAndFollowChanges)
{
    Put(RINGER, "0");
    Put(FEEDBACK, "1");
    MIVO::testing::LogCapture logs;
    auto manager = Manager(1, 0);
    ASSERT_GE(FirstReads(logs, "0"), 3u);
    // Usages -1 .. 9: ringer mode 0 refuses 1 to 4 only.
    EXPECT_EQ(Verdicts(*manager), (std::vector<int32_t>{0, 0, 8, 8, 8, 8, 0, 0, 0, 0, 0}));
    // Without a play thread the settings are not consulted.
    EXPECT_EQ(manager->ShouldIgnoreVibrate(Request(2), nullptr), VERDICT_VIBRATE);

    // Each change notice reads both settings again.
    Put(FEEDBACK, "0");
    Put(RINGER, "2");
    size_t reads = 0;
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] {
        for (const auto& record : logs.Take()) {
            reads += record.tag == "VibrationPriorityManager" && record.message == "in operator() feedback:0" ? 1 : 0;
        }
        return reads >= 2 && manager->CachedRingerMode() == 2;
    }));
    EXPECT_EQ(Verdicts(*manager), (std::vector<int32_t>{0, 9, 0, 0, 0, 0, 9, 9, 9, 9, 0}));

    // Warm verdicts read the cache only. A change notice still on its way
    // reads the settings once more: the count is taken once it stands still.
    int64_t queries = MIVO::DataShare::QueryCount();
    for (int quiet = 0; quiet < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int64_t now = MIVO::DataShare::QueryCount();
        quiet = now == queries ? quiet + 1 : 0;
        queries = now;
    }
    for (int i = 0; i < 100; ++i) {
        manager->ShouldIgnoreVibrate(Request(i % 9), idle_);
    }
    EXPECT_EQ(MIVO::DataShare::QueryCount(), queries);
}

TEST_F(PriorityManagerTest, UnreadableSettingsAssumeFeedbackOnAndRingerNotSilent)
{
    struct Case {
        const char* name;
        uint32_t faults;
    };
    const Case cases[] = {
        {"missing rows", 0},
        {"no helper", static_cast<uint32_t>(DataShareFault::CREATOR_NULL)},
        {"no result set", static_cast<uint32_t>(DataShareFault::QUERY_NULL)},
        {"unreadable value", static_cast<uint32_t>(DataShareFault::GET_STRING_FAIL)},
    };
    for (const auto& c : cases) {
        MIVO::DataShare::SetDataShareFaults(c.faults);
        MIVO::testing::LogCapture logs;
        VibrationPriorityManager manager;
        // The first reads (start-up thread and two registration notices)
        // end before the verdict, or their failed reads would store the
        // -1 they loaded over the verdict's assumed values.
        if (c.faults != static_cast<uint32_t>(DataShareFault::CREATOR_NULL)) {
            EXPECT_GE(FirstReads(logs, "-1"), 3u) << c.name;
        }
        EXPECT_EQ(manager.ShouldIgnoreVibrate(Request(2), idle_), VERDICT_VIBRATE) << c.name;
        EXPECT_EQ(manager.CachedFeedback(), 1) << c.name;
        EXPECT_EQ(manager.CachedRingerMode(), 2) << c.name;
        EXPECT_EQ(Verdicts(manager), std::vector<int32_t>(11, 0)) << c.name;
    }
    // A release that reports failure does not stop the read. The missing
    // feedback row leaves the first read's -1, which the verdict replaces.
    Put(RINGER, "0");
    MIVO::DataShare::SetDataShareFaults(static_cast<uint32_t>(DataShareFault::RELEASE_FAIL));
    MIVO::testing::LogCapture logs;
    auto manager = Manager(-1, 0);
    // All three first reads end before the verdict (see above).
    ASSERT_GE(FirstReads(logs, "0"), 3u);
    EXPECT_EQ(manager->ShouldIgnoreVibrate(Request(1), idle_), VERDICT_RINGER_SILENT);
    EXPECT_EQ(manager->CachedFeedback(), 1);
}

TEST_F(PriorityManagerTest, StoredTextsReadLikeStrtol)
{
    auto manager = std::make_unique<VibrationPriorityManager>();
    const std::pair<const char*, int32_t> texts[] = {
        {"0", 0},     {"", 0},       {"  42abc", 42},       {"-7", -7},
        {"+3", 3},    {"abc", 0},    {"4294967297", 1},     {"99999999999999999999", -1},
        {"\t\n5", 5}, {"-", 0},      {"-2147483648", INT32_MIN},
    };
    for (const auto& [text, expected] : texts) {
        ASSERT_TRUE(MIVO::DataShare::PutSetting("probe", text));
        int32_t value = 12345;
        EXPECT_EQ(manager->GetIntValue("probe", value), 0) << text;
        EXPECT_EQ(value, expected) << "'" << text << "'";
    }
    int64_t longValue = 0;
    ASSERT_TRUE(MIVO::DataShare::PutSetting("probe", "4294967297"));
    EXPECT_EQ(manager->GetLongValue("probe", longValue), 0);
    EXPECT_EQ(longValue, 4294967297LL);
    int32_t untouched = 12345;
    EXPECT_EQ(manager->GetIntValue("absent", untouched), SETTINGS_ERR_NOT_FOUND);
    EXPECT_EQ(untouched, 12345);

    manager.reset();

    // A stored -1 looks unread: every verdict reads it again, and it lets
    // every usage vibrate.
    ASSERT_TRUE(MIVO::DataShare::PutSetting(FEEDBACK, "-1"));
    ASSERT_TRUE(MIVO::DataShare::PutSetting(RINGER, "-1"));
    MIVO::testing::LogCapture logs;
    auto warm = Manager(-1, -1);
    ASSERT_EQ(FirstReads(logs, "-1"), 3u);
    int64_t queries = MIVO::DataShare::QueryCount();
    EXPECT_EQ(Verdicts(*warm), std::vector<int32_t>(11, 0));
    EXPECT_EQ(MIVO::DataShare::QueryCount(), queries + 22);
}

TEST_F(PriorityManagerTest, ThePlayingRecordDecidesWhileItPlays)
{
    VibrationPriorityManager manager;
    struct Case {
        VibrateInfo current;
        VibrateInfo next;
        int32_t verdict;
    };
    const Case cases[] = {
        {Request(1), Request(1), VERDICT_ALARM_RUNNING},
        {Request(1), Request(5), VERDICT_ALARM_RUNNING},
        {Request(3, VIBRATE_PRESET, 2), Request(2), VERDICT_LOOP_RUNNING},
        {Request(3, VIBRATE_PRESET, 1), Request(2), VERDICT_VIBRATE},
        {Request(5), Request(0), VERDICT_UNKNOWN_USAGE},
        {Request(0), Request(0), VERDICT_VIBRATE},
        {Request(0), Request(6), VERDICT_VIBRATE},
        {Request(1, VIBRATE_PRESET, 5), Request(0), VERDICT_ALARM_RUNNING},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(manager.ShouldIgnoreVibrate(cases[i].next, cases[i].current), cases[i].verdict) << i;
    }
    // Through the play thread: compared only while it plays, and a loop
    // request goes past an alarm.
    Play(Request(1));
    ASSERT_TRUE(thread_.IsRunning());
    EXPECT_EQ(manager.ShouldIgnoreVibrate(Request(5), idle_), VERDICT_ALARM_RUNNING);
    EXPECT_EQ(manager.ShouldIgnoreVibrate(Request(5, VIBRATE_PRESET, 2), idle_), VERDICT_VIBRATE);
    EXPECT_TRUE(manager.IsCurrentVibrate(idle_));
    EXPECT_FALSE(manager.IsCurrentVibrate(nullptr));
    EXPECT_TRUE(manager.IsLoopVibrate(Request(0, VIBRATE_PRESET, 2)));
    EXPECT_FALSE(manager.IsLoopVibrate(Request(0, "presets", 2)));
}

}  // namespace

// The battery adapter on the directory battery_sim keeps: queries, watched
// changes (control commands and the drain timer), a stopped watch, and
// directories that hold no readable battery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "mivo_adapter_helper.h"
#include "sim_process.h"
#include "test_env.h"
#include "unix_socket.h"

namespace MIVO {
namespace Pexa {
namespace {

// One report, copied out of the BatteryInfo that the callback receives by reference. A time that
// is not known is infinity, not zero.
struct Seen {
    double level;
    bool charging;
    double chargingTime;
    double dischargingTime;
};

class BatteryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory_ = TestEnv::Root() + "/power_supply/battery";
        control_ = TestEnv::Root() + "/battery.ctl";
        setenv("MIVO_WEB_POWER_SUPPLY_DIR", directory_.c_str(), 1);
        TestEnv::WriteFile(TestEnv::Root() + "/power_supply/.keep", "");
        battery_ = MivoAdapterHelper::GetInstance()->CreateBatteryClientAdapter();
        ASSERT_NE(battery_, nullptr);
        // The callback captures the fixture and may come while a test is running, so seen_ is
        // changed only inside Notify, and tests that read it outside a wait take waiter_.mutex.
        battery_->SetBatteryCallback([this](BatteryInfo& info) {
            Seen seen {info.GetLevel(), info.IsCharging(), info.GetChargingTime(), info.GetDisChargingTime()};
            waiter_.Notify([&] { seen_.push_back(seen); });
        });
    }

    void TearDown() override
    {
        // The client goes first: its callback writes to members of this fixture, and the
        // simulator's end should not be reported to it.
        battery_.reset();
        sim_.Kill(SIGTERM);
    }

    bool StartSim(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args {"--dir", directory_, "--control", control_};
        args.insert(args.end(), extra.begin(), extra.end());
        // The simulator writes uevent last, and may listen before its first
        // write: ready once both are there (an earlier test's file removed).
        const std::string uevent = directory_ + "/uevent";
        unlink(uevent.c_str());
        // Polls only if the process could be started. Each attempt opens a connection and closes
        // it at once; after the close, fd serves only as a sign that the connection worked.
        return sim_.Start(BATTERY_SIM_PATH, args) && TestEnv::SimProcess::WaitUntil([&] {
                   int fd = UnixSocket::Connect(control_);
                   if (fd >= 0) {
                       close(fd);
                   }
                   return fd >= 0 && access(uevent.c_str(), F_OK) == 0;
               });
    }

    // The simulator's answer to the command.
    std::string Command(const std::string& command)
    {
        int fd = UnixSocket::Connect(control_);
        if (fd < 0 || !UnixSocket::Send(fd, command)) {
            return "unreachable";
        }
        char buffer[128];
        int passed = -1;
        ssize_t got = UnixSocket::Receive(fd, buffer, sizeof(buffer), &passed);
        close(fd);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "no answer";
    }

    bool WaitFor(double level, bool charging)
    {
        // Looks at the latest report only, as the two commands before it may arrive as one report
        // or two. Comparing doubles with == works for the values used, 0.5 and 1.0, which are
        // exact in binary.
        return waiter_.WaitFor([&] {
            return !seen_.empty() && seen_.back().level == level && seen_.back().charging == charging;
        });
    }

    std::string directory_;
    std::string control_;
    TestEnv::SimProcess sim_;
    std::unique_ptr<BatteryMgrClientAdapter> battery_;
    TestEnv::Waiter waiter_;
    std::vector<Seen> seen_;
};

TEST_F(BatteryTest, QueriesAndWatchedChanges)
{
    ASSERT_TRUE(StartSim({"--level", "80"}));
    // A query needs no watch: this one runs before StartBatteryWatch. The capacity of 80 percent
    // is reported as the fraction 0.8.
    auto info = battery_->QueryBatteryInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_DOUBLE_EQ(info->GetLevel(), 0.8);
    EXPECT_FALSE(info->IsCharging());
    // The simulator was given no times, so both are unknown and infinite.
    EXPECT_TRUE(std::isinf(info->GetChargingTime()));
    EXPECT_TRUE(std::isinf(info->GetDisChargingTime()));

    ASSERT_TRUE(battery_->StartBatteryWatch());
    // Starting a watch that already runs also counts as success.
    EXPECT_TRUE(battery_->StartBatteryWatch());
    EXPECT_EQ(Command("status Charging"), "ok");
    EXPECT_EQ(Command("level 50"), "ok");
    ASSERT_TRUE(WaitFor(0.5, true));
    EXPECT_EQ(Command("time_to_full 1200"), "ok");
    // seen_.back() needs at least one report, which the wait above has already established.
    ASSERT_TRUE(waiter_.WaitFor([&] { return seen_.back().chargingTime == 1200; }));
    EXPECT_EQ(Command("status Full"), "ok");
    EXPECT_EQ(Command("level 100"), "ok");
    // A full battery still counts as charging.
    ASSERT_TRUE(WaitFor(1.0, true));

    // A rewrite with nothing new is no change.
    size_t before;
    {
        std::lock_guard<std::mutex> lock(waiter_.mutex);
        before = seen_.size();
    }
    EXPECT_EQ(Command("level 100"), "ok");
    EXPECT_EQ(Command("status Discharging"), "ok");
    EXPECT_EQ(Command("time_to_full -"), "ok");
    EXPECT_EQ(Command("time_to_empty 3600"), "ok");
    ASSERT_TRUE(waiter_.WaitFor([&] { return seen_.back().dischargingTime == 3600; }));
    std::lock_guard<std::mutex> lock(waiter_.mutex);
    EXPECT_FALSE(seen_.back().charging);
    // The "-" command took the time to full away again, so the 1200 seconds reported earlier must
    // not linger.
    EXPECT_TRUE(std::isinf(seen_.back().chargingTime));
    for (size_t i = before + 1; i < seen_.size(); ++i) {
        const Seen& a = seen_[i - 1];
        const Seen& b = seen_[i];
        EXPECT_FALSE(a.level == b.level && a.charging == b.charging && a.chargingTime == b.chargingTime &&
                     a.dischargingTime == b.dischargingTime) << "report " << i << " repeats the one before";
    }
}

TEST_F(BatteryTest, TheDrainTimerChangesTheLevelUntilTheWatchStops)
{
    ASSERT_TRUE(StartSim({"--level", "30", "--drain-ms", "40"}));
    ASSERT_TRUE(battery_->StartBatteryWatch());
    // Three reports are needed because the check below compares the first with the third.
    ASSERT_TRUE(waiter_.WaitFor([&] { return seen_.size() >= 3; }));
    {
        std::lock_guard<std::mutex> lock(waiter_.mutex);
        EXPECT_LT(seen_[2].level, seen_[0].level);
    }
    battery_->StopBatteryWatch();
    size_t stopped;
    {
        // The lock covers only the reading of the count. Held through the sleep below, it could
        // keep a late report from being recorded and hide the very thing looked for.
        std::lock_guard<std::mutex> lock(waiter_.mutex);
        stopped = seen_.size();
    }
    // 200 ms is five drain periods of 40 ms, enough for a watch still running to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> lock(waiter_.mutex);
    EXPECT_EQ(seen_.size(), stopped);
}

TEST_F(BatteryTest, UnreadableBatteries)
{
    // The client already exists, yet the new directory takes effect: the variable is looked up
    // when the battery is read, not when the client is created.
    setenv("MIVO_WEB_POWER_SUPPLY_DIR", (TestEnv::Root() + "/no/such/battery").c_str(), 1);
    EXPECT_EQ(battery_->QueryBatteryInfo(), nullptr);
    EXPECT_FALSE(battery_->StartBatteryWatch());

    std::string bad = TestEnv::Root() + "/bad_battery";
    setenv("MIVO_WEB_POWER_SUPPLY_DIR", bad.c_str(), 1);
    struct Case {
        const char* capacity;
        const char* status;
    };
    // Not a number, above 100, below 0, empty, and a status outside the known ones. One bad value
    // is enough to lose the whole battery, even when the other file is fine.
    for (const Case& c : {Case {"abc", "Charging"}, Case {"150", "Charging"}, Case {"-1", "Full"},
                          Case {"", "Charging"}, Case {"50", "Exploding"}}) {
        TestEnv::WriteFile(bad + "/capacity", c.capacity);
        TestEnv::WriteFile(bad + "/status", c.status);
        EXPECT_EQ(battery_->QueryBatteryInfo(), nullptr) << c.capacity << " " << c.status;
    }
    // The newline at the end is accepted, as kernel attribute files have one, and 7 percent
    // becomes 0.07.
    TestEnv::WriteFile(bad + "/capacity", "7\n");
    TestEnv::WriteFile(bad + "/status", "Not charging\n");
    // Unlike a bad capacity or status, a time that cannot be parsed does not fail the query; it
    // only leaves that time unknown.
    TestEnv::WriteFile(bad + "/time_to_empty_now", "soon\n");
    auto info = battery_->QueryBatteryInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_DOUBLE_EQ(info->GetLevel(), 0.07);
    EXPECT_FALSE(info->IsCharging());
    EXPECT_TRUE(std::isinf(info->GetDisChargingTime()));
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

// The locator against location_sim run as a child process: the replayed
// fixes at their times, the request's filters, the location switch, and a
// simulator that dies while locating.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "location_adapter.h"
#include "sim_process.h"
#include "test_env.h"
#include "unix_socket.h"

namespace MIVO {
namespace Pexa {
namespace {

using Clock = std::chrono::steady_clock;

// Runs a locator against a simulator process over a Unix socket and checks which fixes, statuses
// and errors reach the callback, and when. The fixture writes the fixes file and names the socket;
// each test then starts the simulator, builds a request and passes it to the locator with a
// Recorder. The Recorder stores what it hears under its waiter's mutex, so tests wait on a
// condition and take that mutex before reading the vectors. Control connections change the
// location switch while a test is running.
struct Report {
    double latitude, longitude, altitude, accuracy, speed, heading;
    Clock::time_point at;
};

// Collects everything one request is told. Each test, or each request within a test, uses its own
// instance so that the results do not mix.
class Recorder : public LocationCallbackAdapter {
public:
    void OnNewLocationAvailable(const std::unique_ptr<LocationInfo>& location) override
    {
        // The values are copied out with their arrival time before the lock is taken, so waiting
        // for the mutex does not distort the time.
        Report report {location->GetLatitude(), location->GetLongitude(), location->GetAltitude(),
                       location->GetAccuracy(), location->GetSpeed(), location->GetDirection(), Clock::now()};
        EXPECT_GT(location->GetTimeStamp(), 0);
        waiter.Notify([&] { fixes.push_back(report); });
    }
    void OnStatusChanged(int32_t status) override { waiter.Notify([&] { statuses.push_back(status); }); }
    void OnNewErrorAvailable(int32_t errorCode) override { waiter.Notify([&] { errors.push_back(errorCode); }); }

    // Takes the lock itself, so it must not be called while the caller already holds the waiter's
    // mutex.
    size_t Fixes()
    {
        std::lock_guard<std::mutex> lock(waiter.mutex);
        return fixes.size();
    }

    TestEnv::Waiter waiter;
    std::vector<Report> fixes;
    std::vector<int32_t> statuses;
    std::vector<int32_t> errors;
};

// Two fixes a metre apart, a far one of poor accuracy, a far good one.
const char* const FIXES =
    "time_ms,latitude,longitude,altitude,accuracy,speed,heading\n"
    "# a walk\n"
    "0,31.2304,121.4737,12.5,10,1.5,90\n"
    "300,31.23041,121.4737,12.5,10,1.5,90\n"
    "600,31.2404,121.4737,13,50,2,180\n"
    "1100,31.2504,121.4737,14,10,2.5,270.5\n";

class LocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket_ = TestEnv::Root() + "/location.sock";
        fixes_ = TestEnv::Root() + "/fixes.csv";
        TestEnv::WriteFile(fixes_, FIXES);
        // Set before the locator is created, so that the locator and the simulator started later
        // agree on the socket.
        setenv("MIVO_WEB_LOCATION_SOCKET", socket_.c_str(), 1);
        locator_ = LocationInstance::GetInstance()->CreateLocationProxyAdapter();
        ASSERT_NE(locator_, nullptr);
    }

    // Returns true only once the simulator accepts a connection. A started process may not have
    // its socket ready yet, so connecting is retried, and each probe connection is closed at once.
    bool StartSim(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args {"--socket", socket_, "--fixes", fixes_};
        args.insert(args.end(), extra.begin(), extra.end());
        return sim_.Start(LOCATION_SIM_PATH, args) && TestEnv::SimProcess::WaitUntil([&] {
                   int fd = UnixSocket::Connect(socket_);
                   if (fd >= 0) {
                       close(fd);
                   }
                   return fd >= 0;
               });
    }

    // A configuration set in the order the geolocation provider uses.
    static std::unique_ptr<LocationRequestConfig> Config(const std::function<void(LocationRequestConfig&)>& extra = {})
    {
        auto config = LocationInstance::GetInstance()->CreateLocationRequestConfig();
        config->SetPriority(3);
        config->SetScenario(0);
        config->SetTimeInterval(0);
        config->SetDistanceInterval(0);
        config->SetFixNumber(0);
        // Applied last, so a test's own setting replaces the neutral default set above it.
        if (extra) {
            extra(*config);
        }
        return config;
    }

    // Sends one command on a connection of its own and reads no reply, so callers must wait for
    // the effect to show. It returns void because ASSERT_GE needs a function without a result.
    static void Control(const std::string& socket, const std::string& message)
    {
        int fd = UnixSocket::Connect(socket);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(UnixSocket::Send(fd, message));
        close(fd);
    }

    std::string socket_;
    std::string fixes_;
    // Declared before locator_, so the locator is destroyed first while this process object still
    // exists.
    TestEnv::SimProcess sim_;
    std::unique_ptr<LocationProxyAdapter> locator_;
};

TEST_F(LocationTest, ReplaysTheFixesAtTheirTimes)
{
    ASSERT_TRUE(StartSim());
    EXPECT_TRUE(locator_->IsLocationSwitchOn());
    auto recorder = std::make_shared<Recorder>();
    auto config = Config();
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(locator_->StartLocating(config, recorder));
    ASSERT_TRUE(recorder->waiter.WaitFor([&] { return recorder->fixes.size() == 4; }));
    std::lock_guard<std::mutex> lock(recorder->waiter.mutex);
    const Report& last = recorder->fixes[3];
    EXPECT_DOUBLE_EQ(last.latitude, 31.2504);
    EXPECT_DOUBLE_EQ(last.longitude, 121.4737);
    EXPECT_DOUBLE_EQ(last.altitude, 14);
    EXPECT_FLOAT_EQ(last.accuracy, 10);
    EXPECT_FLOAT_EQ(last.speed, 2.5);
    EXPECT_DOUBLE_EQ(last.heading, 270.5);
    // The last fix is due at 1100 ms; 50 ms of slack is left for timing differences. The check
    // below does the same for the 300 ms between the second and third fixes.
    EXPECT_GE(last.at - start, std::chrono::milliseconds(1050));
    EXPECT_GE(recorder->fixes[2].at - recorder->fixes[1].at, std::chrono::milliseconds(250));
    // One status for the whole run: 1 when locating starts, and no stop status, as this request
    // sets no limit on fixes.
    EXPECT_EQ(recorder->statuses, std::vector<int32_t> {1});
    EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(LocationTest, RequestSettingsFilterTheFixes)
{
    ASSERT_TRUE(StartSim());
    struct Case {
        const char* name;
        std::function<void(LocationRequestConfig&)> set;
        std::vector<double> latitudes;
    };
    // From the fixes at 0, 300, 600 and 1100 ms, a one second interval keeps the first and last.
    // Accuracy 20 drops the third, whose accuracy is 50. A distance of 100 m drops the second,
    // about one metre from the first, while steps of 0.01 degree, over a kilometre, pass.
    std::vector<Case> cases {
        {"one second apart", [](LocationRequestConfig& c) { c.SetTimeInterval(1); }, {31.2304, 31.2504}},
        {"accuracy 20 m", [](LocationRequestConfig& c) { c.SetMaxAccuracy(20); }, {31.2304, 31.23041, 31.2504}},
        {"100 m apart", [](LocationRequestConfig& c) { c.SetDistanceInterval(100); }, {31.2304, 31.2404, 31.2504}},
        {"two fixes", [](LocationRequestConfig& c) { c.SetFixNumber(2); }, {31.2304, 31.23041}},
    };
    std::vector<std::shared_ptr<Recorder>> recorders;
    // All four requests run at the same time on one locator, so this also shows that one request's
    // filter does not affect another's.
    for (Case& c : cases) {
        recorders.push_back(std::make_shared<Recorder>());
        auto config = Config(c.set);
        ASSERT_TRUE(locator_->StartLocating(config, recorders.back())) << c.name;
    }
    // A fixed sleep, because a filtered fix shows only by its absence. 1400 ms is past the last
    // fix at 1100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));
    for (size_t i = 0; i < cases.size(); ++i) {
        std::lock_guard<std::mutex> lock(recorders[i]->waiter.mutex);
        std::vector<double> got;
        for (const Report& report : recorders[i]->fixes) {
            got.push_back(report.latitude);
        }
        EXPECT_EQ(got, cases[i].latitudes) << cases[i].name;
    }
    std::lock_guard<std::mutex> lock(recorders[3]->waiter.mutex);
    // Reaching the limit of two fixes ends the request by itself, which adds status 0 after the
    // initial 1.
    EXPECT_EQ(recorders[3]->statuses, (std::vector<int32_t> {1, 0}));
}

TEST_F(LocationTest, TheSwitchGatesLocating)
{
    ASSERT_TRUE(StartSim({"--switch", "off"}));
    EXPECT_FALSE(locator_->IsLocationSwitchOn());
    auto recorder = std::make_shared<Recorder>();
    auto config = Config();
    EXPECT_FALSE(locator_->StartLocating(config, recorder));
    // The refused start left nothing registered, so there is nothing to stop and the answer is
    // false.
    EXPECT_FALSE(locator_->StopLocating(recorder));

    Control(socket_, "switch on");
    // The command travels on a different connection from the query, so its effect is polled for
    // and not assumed.
    ASSERT_TRUE(TestEnv::SimProcess::WaitUntil([&] { return locator_->IsLocationSwitchOn(); }));
    ASSERT_TRUE(locator_->StartLocating(config, recorder));
    ASSERT_TRUE(recorder->waiter.WaitFor([&] { return !recorder->fixes.empty(); }));
    Control(socket_, "switch off");
    ASSERT_TRUE(recorder->waiter.WaitFor([&] { return !recorder->errors.empty(); }));
    EXPECT_EQ(recorder->errors[0], LOCATION_ERROR_LOCATING_FAILED);
    // Losing the switch reports an error but leaves the request registered, so stopping it still
    // succeeds, unlike the stop after the refused start above.
    EXPECT_TRUE(locator_->StopLocating(recorder));
}

TEST_F(LocationTest, AStoppedRequestHearsNothingMore)
{
    ASSERT_TRUE(StartSim());
    auto recorder = std::make_shared<Recorder>();
    auto config = Config();
    ASSERT_TRUE(locator_->StartLocating(config, recorder));
    ASSERT_TRUE(recorder->waiter.WaitFor([&] { return !recorder->fixes.empty(); }));
    ASSERT_TRUE(locator_->StopLocating(recorder));
    // Counted after StopLocating returns, since another fix may arrive between the first one and
    // the stop. The 400 ms wait then spans the time when the fix at 300 ms would have come.
    size_t stopped = recorder->Fixes();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(recorder->Fixes(), stopped);
    std::lock_guard<std::mutex> lock(recorder->waiter.mutex);
    EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(LocationTest, KillingTheSimulatorStopsFixesWithAFailure)
{
    ASSERT_TRUE(StartSim());
    auto recorder = std::make_shared<Recorder>();
    auto config = Config();
    ASSERT_TRUE(locator_->StartLocating(config, recorder));
    ASSERT_TRUE(recorder->waiter.WaitFor([&] { return !recorder->fixes.empty(); }));
    // SIGKILL cannot be handled, so the simulator sends no farewell and the locator has to notice
    // the loss by itself.
    sim_.Kill(SIGKILL);
    ASSERT_TRUE(recorder->waiter.WaitFor([&] { return !recorder->errors.empty(); }));
    size_t after = recorder->Fixes();
    {
        std::lock_guard<std::mutex> lock(recorder->waiter.mutex);
        // Exactly one error: the lost connection must not be reported repeatedly.
        EXPECT_EQ(recorder->errors, std::vector<int32_t> {LOCATION_ERROR_LOCATING_FAILED});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder->Fixes(), after);
    // Gone: the switch reads off and nothing starts.
    EXPECT_FALSE(locator_->IsLocationSwitchOn());
    auto again = std::make_shared<Recorder>();
    EXPECT_FALSE(locator_->StartLocating(config, again));
    // The request outlives the simulator on the locator's side, so it can still be stopped with
    // success after the failure.
    EXPECT_TRUE(locator_->StopLocating(recorder));
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

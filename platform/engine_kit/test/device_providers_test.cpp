#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "base/task.h"
#include "services/device/device_providers.h"

namespace {

TEST(LocationProviderTest, KitDefaultReportsUnavailable)
{
    device::Geoposition unset;
    EXPECT_FALSE(unset.IsValid());
    EXPECT_EQ(unset.latitude, 200);
    EXPECT_EQ(unset.altitude, -10000);
    device::Geoposition fix;
    fix.latitude = 48.1;
    fix.longitude = 11.5;
    fix.accuracy = 3;
    fix.timestamp = base::Time::Now();
    EXPECT_TRUE(fix.IsValid());

    device::UnavailableLocationProvider provider;
    EXPECT_EQ(provider.GetPosition(), nullptr);
    int calls = 0;
    provider.SetUpdateCallback([&](const device::LocationProvider* from, const device::GeopositionResult& r) {
        EXPECT_EQ(from, &provider);
        EXPECT_TRUE(r.is_error);
        EXPECT_EQ(r.error.code, device::GeopositionError::kPositionUnavailable);
        ++calls;
    });
    provider.StartProvider(true);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(provider.GetPosition(), nullptr);
    EXPECT_EQ(provider.GetPosition()->error.message, "Failed to get location!");
    device::BatteryStatus battery;
    EXPECT_TRUE(battery.charging);
    EXPECT_TRUE(std::isinf(battery.discharging_time));
    EXPECT_EQ(battery.level, 1.0);
}

class TestTimeZoneMonitor : public device::TimeZoneMonitor {
public:
    using TimeZoneMonitor::NotifyClients;
};

TEST(TimeZoneMonitorTest, ClientsHearOnTheMonitorsSequence)
{
    base::SingleThreadTaskExecutor executor;
    std::vector<std::string> zones;
    std::thread::id heard_on;
    base::RunLoop loop;
    auto monitor = std::make_unique<TestTimeZoneMonitor>();
    int removed = monitor->AddClient([&](const std::string&) { zones.push_back("removed client called"); });
    monitor->AddClient([&](const std::string& zone) {
        zones.push_back(zone);
        heard_on = std::this_thread::get_id();
        loop.Quit();
    });
    monitor->RemoveClient(removed);
    std::thread platform([&] { monitor->NotifyClients("Europe/Berlin"); });
    platform.join();
    loop.Run();
    EXPECT_EQ(zones, (std::vector<std::string>{"Europe/Berlin"}));
    EXPECT_EQ(heard_on, std::this_thread::get_id());
    // A notice still queued when the monitor goes is dropped.
    monitor->NotifyClients("Asia/Tokyo");
    monitor.reset();
    base::RunLoop drain;
    drain.RunUntilIdle();
    EXPECT_EQ(zones.size(), 1u);
}

}  // namespace

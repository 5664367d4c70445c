// Adapters that watch files: the proxy settings and the time zone.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "mivo_adapter_helper.h"
#include "test_env.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

using Testing::AdapterTestFace;

TEST(ProxyFileTest, ParsesTheNetworkManagerFormat)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        const char* pac;
        const char* exclusion;
    };
    // Repeated exclusion lines are joined with commas, so an entry that contains a comma, such as
    // a,b, would look like two and is refused. The line ending in a carriage return shows that it
    // is stripped. 65536 is one more than a 16-bit port can hold.
    const Case cases[] = {
        {"host proxy.example\nport 8080\nexclusion localhost\nexclusion *.lan\n", true, "proxy.example", 8080, "",
         "localhost,*.lan"},
        {"# nothing set\n", true, "", 0, "", ""},
        {"pac http://wpad/proxy.pac\r\n", true, "", 0, "http://wpad/proxy.pac", ""},
        {"port 65536\n", false, "", 0, "", ""},
        {"port -1\n", false, "", 0, "", ""},
        {"port 80x\n", false, "", 0, "", ""},
        {"host a b\n", false, "", 0, "", ""},
        {"colour blue\n", false, "", 0, "", ""},
        {"exclusion a,b\n", false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        // Starting values that no accepted case produces, so that a result which was not written
        // shows up.
        std::string host = "keep";
        uint16_t port = 1;
        std::string pac = "keep";
        std::string exclusion = "keep";
        EXPECT_EQ(ParseProxyText(c.text, host, port, pac, exclusion), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(pac, c.pac);
            EXPECT_EQ(exclusion, c.exclusion);
        } else {
            EXPECT_EQ(host, "keep") << "a refused text changes nothing";
        }
    }
}

TEST(ProxyFileTest, AnEditOfTheProxyFileReachesTheCallback)
{
    AdapterTestFace::Reset();
    std::string path = TestEnv::Root() + "/net/proxy";
    // The file is in place before listening starts, so it is the starting state and not a change
    // to report.
    TestEnv::WriteFile(path, "host old.example\nport 3128\n");
    NetProxyAdapter* proxy = MivoAdapterHelper::GetInstance()->GetNetProxyInstance();
    ASSERT_NE(proxy, nullptr);
    TestEnv::Waiter waiter;
    std::vector<std::string> seen;
    // The callback holds references to waiter and seen, so listening has to stop before these go
    // out of scope.
    proxy->RegisterProxyChangeCallback(
        [&](const std::string& host, uint16_t port, const std::string& pac, const std::vector<std::string>& list) {
            std::string text = host + ":" + std::to_string(port) + " " + pac;
            for (const auto& item : list) {
                text += " " + item;
            }
            // The callback may come from another thread, so seen is changed under the waiter's
            // mutex. WaitFor tests its condition under the same mutex.
            waiter.Notify([&] { seen.push_back(text); });
        });
    ASSERT_TRUE(proxy->StartListen());
    std::string host;
    int32_t port = 0;
    std::string pac;
    std::string exclusion;
    proxy->GetCurrentProxySettings(host, port, pac, exclusion);
    EXPECT_EQ(host, "old.example");
    EXPECT_EQ(port, 3128);

    // Edited in place, then replaced by rename, then broken.
    TestEnv::WriteFile(path, "host new.example\nport 8080\nexclusion localhost\nexclusion 10.*\n");
    // Each change is awaited before the next edit; otherwise two quick edits could be reported as
    // one and the count would not be reached.
    ASSERT_TRUE(waiter.WaitFor([&] { return seen.size() == 1; }));
    TestEnv::WriteFile(path + ".next", "pac http://wpad/proxy.pac\n");
    // The rename puts a different inode at the path, so a watch tied to the old file alone would
    // miss this change.
    ASSERT_EQ(rename((path + ".next").c_str(), path.c_str()), 0);
    ASSERT_TRUE(waiter.WaitFor([&] { return seen.size() == 2; }));
    TestEnv::WriteFile(path, "port many\n");
    ASSERT_TRUE(waiter.WaitFor([&] { return seen.size() == 3; }));
    {
        std::lock_guard<std::mutex> lock(waiter.mutex);
        // The two spaces are right: one follows the port, then comes the empty pac, then the space
        // before the first exclusion.
        EXPECT_EQ(seen[0], "new.example:8080  localhost 10.*");
        EXPECT_EQ(seen[1], ":0 http://wpad/proxy.pac");
        // A file that cannot be parsed is reported as no proxy at all. The settings that were
        // valid before are not kept.
        EXPECT_EQ(seen[2], ":0 ");
    }
    proxy->StopListen();
    TestEnv::WriteFile(path, "host after.example\nport 1\n");
    // There is no event to wait for when nothing should happen, so a late callback gets 200 ms to
    // show itself.
    usleep(200000);
    std::lock_guard<std::mutex> lock(waiter.mutex);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(TimeZoneTest, TheZoneFollowsTheLocalTimeLink)
{
    AdapterTestFace::Reset();
    std::string link = TestEnv::Root() + "/etc/localtime";
    // Serves to create the etc directory, as symlink does not make parents.
    TestEnv::WriteFile(TestEnv::Root() + "/etc/.keep", "");
    // symlink fails if the name is taken, so any link already there has to go first.
    unlink(link.c_str());
    ASSERT_EQ(symlink("/usr/share/zoneinfo/Europe/Paris", link.c_str()), 0);
    auto format = MivoAdapterHelper::GetInstance()->CreateDateTimeFormatAdapter();
    ASSERT_NE(format, nullptr);
    // The zone is the part of the link's target behind zoneinfo/.
    EXPECT_EQ(format->GetTimeZone(), "Europe/Paris");
    TestEnv::Waiter waiter;
    std::vector<std::string> zones;
    format->SetZoneChangeCallback([&](std::shared_ptr<WebTimezoneInfo> info) {
        // The list is filled under the waiter's mutex, as the callback may run on another thread
        // than the test.
        waiter.Notify([&] { zones.push_back(info->GetZoneId()); });
    });
    ASSERT_TRUE(format->StartZoneWatch());
    // Replaced the way the system does it: a new link renamed over the old.
    ASSERT_EQ(symlink("/usr/share/zoneinfo/Asia/Tokyo", (link + ".new").c_str()), 0);
    ASSERT_EQ(rename((link + ".new").c_str(), link.c_str()), 0);
    ASSERT_TRUE(waiter.WaitFor([&] { return zones.size() == 1; }));
    EXPECT_EQ(format->GetTimeZone(), "Asia/Tokyo");
    // The watch stops before TZ changes: no thread may read the environment
    // while it is written.
    format->StopZoneWatch();
    // A link to no known zone falls back (TZ, then ICU's host zone).
    unlink(link.c_str());
    // A link can be made to a target that does not exist, so this gives a zone name without any
    // zone behind it.
    ASSERT_EQ(symlink("/usr/share/zoneinfo/Nowhere/Land", link.c_str()), 0);
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(format->GetTimeZone(), "America/New_York");
    // The environment is shared by the whole process, so TZ is removed again before other tests
    // run.
    unsetenv("TZ");
    std::lock_guard<std::mutex> lock(waiter.mutex);
    EXPECT_EQ(zones.front(), "Asia/Tokyo");
    // The start has to report the injected failure as false to the caller.
    AdapterTestFace::InjectFailure("date_time.start");
    EXPECT_FALSE(format->StartZoneWatch());
    AdapterTestFace::Reset();
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

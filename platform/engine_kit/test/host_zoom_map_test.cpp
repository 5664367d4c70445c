// The host zoom map's lookup order and change reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "content/browser/host_zoom_map.h"

namespace {

using content::HostZoomMap;

// Checks that a zoom level is looked up by scheme and host, then by host alone, then from the
// default, and that changes reach the map's subscribers. Levels set for a host or for a scheme and
// host are stored as entries, while the default is kept apart: it has its own callback and stays
// behind when one map is copied into another. A subscription lasts as long as the handle returned
// for it.
TEST(HostZoomMapTest, SchemeAndHostBeforeHostBeforeDefault)
{
    HostZoomMap map;
    map.SetDefaultZoomLevel(-1);
    map.SetZoomLevelForHost("a.test", 2);
    map.SetZoomLevelForHostAndScheme("http", "a.test", 3);
    // The http entry beats the plain host entry (3 over 2), and https falls back to the host's 2.
    // Text without a host gets the default, and the case of the host makes no difference.
    struct Case {
        const char* url;
        double level;
    } cases[] = {
        {"http://a.test/x", 3},   {"https://a.test/", 2}, {"https://b.test/", -1},
        {"about:blank", -1},      {"not a url", -1},      {"http://A.TEST/", 3},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(map.GetZoomLevelForURL(c.url), c.level) << c.url;
    // The entry for the host alone counts for any scheme asked about.
    EXPECT_TRUE(map.HasZoomLevel("https", "a.test"));
    EXPECT_FALSE(map.HasZoomLevel("https", "b.test"));

    // The default level for a host removes its entry: it follows a later default.
    map.SetZoomLevelForHost("a.test", -1);
    EXPECT_FALSE(map.HasZoomLevel("https", "a.test"));
    map.SetDefaultZoomLevel(1);
    EXPECT_DOUBLE_EQ(map.GetZoomLevelForHostAndScheme("https", "a.test"), 1);
    // The entry for http and this host is separate, so removing the host's own entry left it in
    // place.
    EXPECT_DOUBLE_EQ(map.GetZoomLevelForHostAndScheme("http", "a.test"), 3);
}

TEST(HostZoomMapTest, ChangesReachSubscribersUntilTheSubscriptionEnds)
{
    HostZoomMap map;
    std::vector<HostZoomMap::ZoomLevelChange> changes;
    std::vector<double> defaults;
    auto hosts = map.AddZoomLevelChangedCallback([&](const HostZoomMap::ZoomLevelChange& c) { changes.push_back(c); });
    auto by_default = map.AddDefaultZoomLevelChangedCallback([&](double level) { defaults.push_back(level); });
    map.SetZoomLevelForHost("a.test", 2);
    map.SetZoomLevelForHostAndScheme("https", "b.test", -3);
    map.SetDefaultZoomLevel(1);
    map.SetDefaultZoomLevel(1);  // no change, no report
    // Not a level: refused, nothing reported, nothing stored.
    map.SetZoomLevelForHost("c.test", std::numeric_limits<double>::quiet_NaN());
    map.SetDefaultZoomLevel(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(map.HasZoomLevel("https", "c.test"));
    EXPECT_DOUBLE_EQ(map.GetDefaultZoomLevel(), 1);
    // Two host changes only: changes of the default go to the other callback.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].mode, HostZoomMap::ZOOM_CHANGED_FOR_HOST);
    EXPECT_EQ(changes[0].host, "a.test");
    EXPECT_DOUBLE_EQ(changes[0].zoom_level, 2);
    EXPECT_EQ(changes[1].mode, HostZoomMap::ZOOM_CHANGED_FOR_SCHEME_AND_HOST);
    EXPECT_EQ(changes[1].scheme, "https");
    EXPECT_EQ(changes[1].host, "b.test");
    EXPECT_EQ(defaults, std::vector<double>{1});

    hosts.reset();
    by_default.reset();
    map.SetZoomLevelForHost("a.test", 4);
    map.SetDefaultZoomLevel(0);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(defaults.size(), 1u);

    // A subscription may outlive its map.
    auto late = std::make_unique<HostZoomMap>();
    auto kept = late->AddZoomLevelChangedCallback([](const HostZoomMap::ZoomLevelChange&) {});
    // The map goes first, so letting go of the handle afterwards must not reach into it.
    late.reset();
    kept.reset();
}

TEST(HostZoomMapTest, CopyTakesLevelsNotTheDefault)
{
    HostZoomMap from, to;
    from.SetDefaultZoomLevel(2);
    from.SetZoomLevelForHost("a.test", 1);
    from.SetZoomLevelForHostAndScheme("http", "b.test", -1);
    to.SetZoomLevelForHost("c.test", 3);
    // The copy merges: c.test keeps its 3 beside the two levels taken over, and the default of 2
    // is not taken.
    to.CopyFrom(from);
    EXPECT_DOUBLE_EQ(to.GetZoomLevelForHostAndScheme("https", "a.test"), 1);
    EXPECT_DOUBLE_EQ(to.GetZoomLevelForHostAndScheme("http", "b.test"), -1);
    EXPECT_DOUBLE_EQ(to.GetZoomLevelForHostAndScheme("https", "c.test"), 3);
    EXPECT_DOUBLE_EQ(to.GetDefaultZoomLevel(), 0);
    // The factor is 1.2 to the power of the level: 1.2 * 1.2 = 1.44.
    EXPECT_NEAR(HostZoomMap::ZoomLevelToZoomFactor(2), 1.44, 1e-12);
}

}  // namespace

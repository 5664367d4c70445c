// The network settings' checks as tables, and secure DNS recorded for the
// next browser launch.
#include <gtest/gtest.h>

#include <string>

#include "base/path_service.h"
#include "net/dns/dns_over_https_server_config.h"
#include "pexa_engine.h"
#include "port/base/base_paths_mivo.h"
#include "port/cef/libcef/browser/net_service/net_helpers_mivo.h"
#include "services/network/net_helpers.h"
#include "services/network/network_service.h"
#include "url/gurl.h"

namespace {

using net_service::NetHelpers;
using net_service::NetHelperSetting;

// Runs each row through MakeNetworkContextParams, then checks that parameters recorded under a
// context id can be fetched again.
TEST(NetSettingsTest, NetworkContextParamsKeepTheCacheInThePlatformsCacheDirectory)
{
    // An override stands in for the platform's directory, so the expected path does not depend on
    // the machine.
    base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath("/data/storage/el2/base/cache/web"));
    struct Case {
        const char* name;
        bool off_the_record;
        const char* path;
        int32_t device_type;
        bool cache;
        int64_t limit;
    };
    // The cache needs both a normal profile and a path that is not empty. A size limit is set for
    // device type 0 alone; the other types leave it at 0.
    const Case cases[] = {
        {"off the record", true, "/profile", 0, false, 0},
        {"no path", false, "", 0, false, 0},
        {"phone", false, "/profile", 0, true, 20971520},
        {"tablet", false, "/profile", 1, true, 0},
        {"other device", false, "/profile", 2, true, 0},
    };
    for (const Case& c : cases) {
        net_service::NetworkContextParams p = net_service::MakeNetworkContextParams(c.off_the_record, c.path, c.device_type);
        EXPECT_EQ(p.http_cache_enabled, c.cache) << c.name;
        EXPECT_EQ(p.http_cache_max_size, c.limit) << c.name;
        // The directory is the overridden one and not the /profile path passed in, which decides
        // just whether there is a cache. Without one, the cookie database name is empty too.
        EXPECT_EQ(p.data_directory, c.cache ? "/data/storage/el2/base/cache/web" : "") << c.name;
        EXPECT_EQ(p.cookie_database, c.cache ? "cookie.db" : "") << c.name;
    }
    net_service::NetworkContextParams recorded;
    // An unknown id returns false, so a caller can tell it from recorded parameters that happen to
    // be empty.
    EXPECT_FALSE(net_service::GetNetworkContextParams("ctx-unknown", &recorded));
    net_service::RecordNetworkContextParams("ctx-1", net_service::MakeNetworkContextParams(false, "/profile", 0));
    ASSERT_TRUE(net_service::GetNetworkContextParams("ctx-1", &recorded));
    EXPECT_EQ(recorded.cookie_database, "cookie.db");
}

// Covers content, file, ftp and https addresses against the access settings. File addresses are
// blocked by default, apart from those in the two overridden directories.
TEST(NetSettingsTest, ShouldBlockURL)
{
    base::PathService::Override(base::DIR_LOCAL_DATA_MIVO, base::FilePath("/data/app/el2"));
    base::PathService::Override(base::DIR_APP_BUNDLE_MIVO, base::FilePath("/data/bundle"));
    struct Case {
        const char* url;
        bool content_access;
        NetHelperSetting setting;
        bool blocked;
    };
    const NetHelperSetting none{false, false, 0};
    const NetHelperSetting files{true, false, 0};
    const NetHelperSetting offline{false, true, 0};
    // The directory itself and paths below it pass, but /data/app/el2x does not, so a plain prefix
    // comparison would not be enough. ftp is blocked by the offline setting, while https is left
    // through here.
    const Case cases[] = {
        {"content://media/1", false, none, true},
        {"content://media/1", true, none, false},
        {"file:///etc/passwd", false, none, true},
        {"file:///etc/passwd", false, files, false},
        {"file:///data/app/el2", false, none, false},
        {"file:///data/app/el2/page.html", false, none, false},
        {"file:///data/app/el2x/page.html", false, none, true},  // a sibling, not inside
        {"file:///data/bundle/index.html", false, none, false},
        {"ftp://files.test.invalid/a", false, offline, true},
        {"ftp://files.test.invalid/a", false, none, false},
        {"https://page.test.invalid/", false, offline, false},
    };
    for (const Case& c : cases) {
        // Content access is a static flag and not part of the setting, so it is set again for
        // every row.
        NetHelpers::allow_content_access = c.content_access;
        EXPECT_EQ(NetHelpers::ShouldBlockURL(GURL(c.url), c.setting), c.blocked) << c.url;
    }
    // Without the data directory the check fails for it; the bundle still counts.
    base::PathService::RemoveOverrideForTests(base::DIR_APP_BUNDLE_MIVO);
    // The same address passed in the table above; with the bundle directory's override removed it
    // is blocked.
    EXPECT_TRUE(NetHelpers::ShouldBlockURL(GURL("file:///data/bundle/index.html"), none));
    // Puts the shared flag and path back, so that later tests do not inherit them.
    NetHelpers::allow_content_access = false;
    base::PathService::RemoveOverrideForTests(base::DIR_LOCAL_DATA_MIVO);
}

// The setting's fields are file access blocking aside, the network block and the cache mode.
// Blocking turns 0x1234 into 0x123C and leaves the upper digits alone.
TEST(NetSettingsTest, UpdateLoadFlags)
{
    struct Case {
        int32_t flags;
        NetHelperSetting setting;
        int32_t expected;
    };
    // The cache mode replaces the lowest digit instead of being added to it: 0x1231 with mode 2
    // gives 0x1232, where an OR would give 0x1233. Mode 0 changes nothing.
    const Case cases[] = {
        {0x1234, {false, false, 0}, 0x1234},
        {0x1234, {false, true, 0}, 0x123C},
        {0x123F, {false, true, 2}, 0x123C},  // a blocked network wins over the cache mode
        {0x1231, {false, false, 2}, 0x1232},
        {0x0, {false, false, 8}, 0x8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetHelpers::UpdateLoadFlags(c.flags, c.setting), c.expected) << std::hex << c.flags;
    }
}

// Modes outside 0 to 2 take effect as 1, but validity looks at the mode as it was set: 3 with a
// good template acts as mode 1 and still counts as invalid.
TEST(NetSettingsTest, DnsOverHttpModeAndValidity)
{
    struct Case {
        int32_t mode;
        const char* config;
        int effective;
        bool valid;
    };
    const Case cases[] = {
        {-1, "", 1, false}, {0, "https://dns.test.invalid/q{?dns}", 0, true},
        {1, "x", 1, true},  // validity asks only for some text
        {2, "https://dns.test.invalid/q{?dns}", 2, true}, {3, "https://dns.test.invalid/q{?dns}", 1, false},
        {2, "", 2, false}, {-7, "https://dns.test.invalid/q{?dns}", 1, false},
    };
    for (const Case& c : cases) {
        NetHelpers::doh_mode = c.mode;
        {
            // The block ends the lock before the calls below, which might need the same mutex to
            // read the config.
            std::lock_guard<std::mutex> hold(NetHelpers::doh_lock);
            NetHelpers::doh_config = c.config;
        }
        EXPECT_EQ(NetHelpers::DnsOverHttpMode(), c.effective) << c.mode;
        EXPECT_EQ(NetHelpers::HasValidDnsOverHttpConfig(), c.valid) << c.mode << " " << c.config;
    }
}

// FromString gives an empty optional for text it refuses. To pass, a template needs an https
// scheme in either case, a proper host and a closed expression that names dns.
TEST(NetSettingsTest, DohTemplates)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"https://dns.test.invalid/dns-query{?dns}", true},
        {"https://dns.test.invalid/{?ct,dns}", true},
        {"https://dns.test.invalid/dns-query", false},        // no dns variable
        {"http://dns.test.invalid/dns-query{?dns}", false},   // not https
        {"https://dns test.invalid/{?dns}", false},           // no host name
        {"https://dns.test.invalid/dns-query{?dns", false},   // unclosed
        {"https://dns.test.invalid/}{?dns}", false},
        {"HTTPS://dns.test.invalid/q{?dns}", true},
        {"ht{?dns}tps://dns.test.invalid/q", false},  // the scheme is literal
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net::DnsOverHttpsServerConfig::FromString(c.text).has_value(), c.valid) << c.text;
    }
}

// Checks the setting in two places: the resolver configuration held in memory and the JSON text of
// the local state.
TEST(NetSettingsTest, SetHttpDnsRecordsTheStubResolverForTheNextLaunch)
{
    MIVO::Pexa::PexaDohConfig config;
    config.mode = 2;
    config.config = "https://dns.test.invalid/dns-query{?dns}";
    SetHttpDns(config);
    network::NetworkService::StubResolverConfig stub = content::GetNetworkService()->stub_resolver_config();
    ASSERT_TRUE(stub.recorded);
    EXPECT_TRUE(stub.insecure_dns_client_enabled);
    // Mode 2 in the public configuration is the secure mode here.
    EXPECT_EQ(stub.secure_dns_mode, net::SecureDnsMode::kSecure);
    EXPECT_EQ(stub.dns_over_https_config.ToString(), config.config);
    EXPECT_TRUE(stub.additional_dns_types_enabled);
    std::string state = content::GetNetworkService()->LocalStateJson();
    // A plain text search, so it depends on the JSON having no space after the colon and on the
    // template being stored unescaped.
    EXPECT_NE(state.find("\"mode\":\"secure\""), std::string::npos) << state;
    EXPECT_NE(state.find(config.config), std::string::npos) << state;

    // A bad template is not recorded over the good one.
    config.config = "https://dns.test.invalid/no-variable";
    // The mode is still 2 and just the template is bad, so the whole call must leave the earlier
    // template in place.
    SetHttpDns(config);
    EXPECT_EQ(content::GetNetworkService()->stub_resolver_config().dns_over_https_config.ToString(),
              "https://dns.test.invalid/dns-query{?dns}");

    int32_t timeout = 12;
    SetConnectionTimeout(timeout);
    EXPECT_EQ(content::GetNetworkService()->connection_timeout(), 12);
    // doh_mode is static and outlives the test, so it is set back to -1, which counts as not
    // valid.
    NetHelpers::doh_mode = -1;
}

}  // namespace

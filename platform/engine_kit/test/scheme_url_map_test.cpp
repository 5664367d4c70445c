#include "url/scheme_url_map.h"

#include <gtest/gtest.h>

namespace {

class SchemeUrlMapTest : public ::testing::Test {
protected:
    // Clears first, so that schemes registered elsewhere cannot make these registrations fail as
    // duplicates. "My-Res" goes in with capitals and is later found as "my-res".
    void SetUp() override
    {
        url::ClearCustomSchemesForTesting();
        ASSERT_TRUE(url::RegisterCustomScheme("app", 0));
        ASSERT_TRUE(url::RegisterCustomScheme("My-Res", 0));
    }
    void TearDown() override { url::ClearCustomSchemesForTesting(); }
};

TEST_F(SchemeUrlMapTest, RoundTripsCustomUrlsAndLeavesOthersAlone)
{
    const struct {
        const char* custom;
        const char* browser;
        const char* back;  // the custom URL as the kit reports it
    } cases[] = {
        {"app://host/path?q=1#f", "https://host.app.scheme.invalid/path?q=1#f", "app://host/path?q=1#f"},
        {"APP://Host.Sub/x", "https://host.sub.app.scheme.invalid/x", "app://host.sub/x"},
        {"app://host", "https://host.app.scheme.invalid/", "app://host/"},
        {"app://host?q", "https://host.app.scheme.invalid/?q", "app://host/?q"},
        {"app:///only/path", "https://_.app.scheme.invalid/only/path", "app:///only/path"},
        {"app:opaque", "https://_.app.scheme.invalid/opaque", "app:///opaque"},
        {"my-res://a/b", "https://a.my-res.scheme.invalid/b", "my-res://a/b"},
        {"https://example.com/", "https://example.com/", "https://example.com/"},
        {"data:text/html,x", "data:text/html,x", "data:text/html,x"},
        {"other://host/", "other://host/", "other://host/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.custom);
        EXPECT_EQ(url::MapToBrowser(c.custom), c.browser);
        EXPECT_EQ(url::MapFromBrowser(c.browser), c.back);
    }
}

TEST_F(SchemeUrlMapTest, RefusesHostsThatCannotBecomeLabels)
{
    // A refusal is an empty string. A literal "_" host is among them because it would come back as
    // the empty host.
    for (const char* bad : {"app://ho st/", "app://host:8080/", "app://a..b/", "app://_/x", "app://.a/"}) {
        EXPECT_EQ(url::MapToBrowser(bad), "") << bad;
    }
}

TEST_F(SchemeUrlMapTest, BrowserUrlsOfUnregisteredSchemesStay)
{
    // The first has an unregistered scheme label; the other two lack a host label in front of a
    // registered scheme.
    EXPECT_EQ(url::MapFromBrowser("https://h.zzz.scheme.invalid/p"), "https://h.zzz.scheme.invalid/p");
    EXPECT_EQ(url::MapFromBrowser("https://scheme.invalid/p"), "https://scheme.invalid/p");
    EXPECT_EQ(url::MapFromBrowser("https://app.scheme.invalid/p"), "https://app.scheme.invalid/p");
}

TEST_F(SchemeUrlMapTest, RegistrationRules)
{
    EXPECT_FALSE(url::RegisterCustomScheme("app", 0)) << "already registered";
    EXPECT_FALSE(url::RegisterCustomScheme("https", 0));
    EXPECT_FALSE(url::RegisterCustomScheme("", 0));
    EXPECT_FALSE(url::RegisterCustomScheme("1abc", 0));
    EXPECT_FALSE(url::RegisterCustomScheme("a.b", 0));
    EXPECT_TRUE(url::IsCustomScheme("my-res"));
    EXPECT_EQ(url::CustomSchemeOptions("app"), 0);
    EXPECT_EQ(url::CustomSchemeOptions("none"), -1);
}

}  // namespace

// Only the source expressions are rewritten; spacing and directive names stay. A bare "app:"
// becomes a wildcard host, and a source that cannot be mapped is dropped, which leaves both of its
// surrounding spaces in the result.
TEST_F(SchemeUrlMapTest, PolicySourcesOfCustomSchemesAreMappedAndTheRestKept)
{
    const struct {
        const char* policy;
        const char* browser;
    } cases[] = {
        {"script-src chrome://resources  app://resources 'self';",
         "script-src chrome://resources  https://resources.app.scheme.invalid/ 'self';"},
        {"default-src app: data:; img-src APP://Img/a/b", "default-src https://*.app.scheme.invalid data:; img-src "
                                                         "https://img.app.scheme.invalid/a/b"},
        {"script-src app://bad:8080 'self'", "script-src  'self'"},
        {"script-src other://x https://e.com", "script-src other://x https://e.com"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        EXPECT_EQ(url::MapPolicySourcesToBrowser(c.policy), c.browser);
    }
}

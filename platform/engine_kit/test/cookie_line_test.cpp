#include "net/cookie_line.h"

#include <gtest/gtest.h>

namespace {

constexpr double kNow = 1700000000;

TEST(CookieLineTest, AttributesAndDefaults)
{
    CefCookie c;
    ASSERT_TRUE(net::ParseCookieLine(" id = 42 ; Path=/app; Secure; HttpOnly; SameSite=Strict; Max-Age=60",
                                     "https://www.example.com/dir/page", kNow, &c));
    EXPECT_EQ(c.name.ToString(), "id");
    EXPECT_EQ(c.value.ToString(), "42");
    EXPECT_EQ(c.domain.ToString(), "www.example.com") << "host-only without Domain";
    EXPECT_EQ(c.path.ToString(), "/app");
    EXPECT_TRUE(c.secure);
    EXPECT_TRUE(c.httponly);
    EXPECT_EQ(c.same_site, CEF_COOKIE_SAME_SITE_STRICT_MODE);
    EXPECT_TRUE(c.has_expires);
    EXPECT_DOUBLE_EQ(c.expires, kNow + 60);

    ASSERT_TRUE(net::ParseCookieLine("a=b; Domain=.Example.com; Expires=Wed, 21 Oct 2015 07:28:00 GMT",
                                     "http://www.example.com/dir/page", kNow, &c));
    EXPECT_EQ(c.domain.ToString(), ".example.com");
    EXPECT_EQ(c.path.ToString(), "/dir") << "the URL's directory";
    EXPECT_DOUBLE_EQ(c.expires, 1445412480);

    ASSERT_TRUE(net::ParseCookieLine("a=b; Max-Age=10; Expires=Wed, 21 Oct 2015 07:28:00 GMT",
                                     "http://example.com/", kNow, &c));
    EXPECT_DOUBLE_EQ(c.expires, kNow + 10) << "Max-Age wins";
    ASSERT_TRUE(net::ParseCookieLine("a=b; Max-Age=9223372036854775807", "http://example.com/", kNow, &c));
    EXPECT_DOUBLE_EQ(c.expires, kNow + 400.0 * 24 * 3600) << "kept at most 400 days";
    c.expires = 1e300;
    EXPECT_NE(net::CookieToLine(c).find("Expires="), std::string::npos) << "a huge time is clamped, not overflowed";
    ASSERT_TRUE(net::ParseCookieLine("empty=", "http://example.com/", kNow, &c));
    EXPECT_EQ(c.value.ToString(), "");
    EXPECT_FALSE(c.has_expires);
}

TEST(CookieLineTest, RefusedLines)
{
    const struct {
        const char* line;
        const char* url;
    } cases[] = {
        {"novalue", "http://example.com/"},
        {"=v", "http://example.com/"},
        {"a=b; Domain=other.com", "http://example.com/"},
        {"a=b; Domain=com", "http://example.com/"},
        {"a=b; Domain=ample.com", "http://example.com/"},
        {"a=b; Secure", "http://example.com/"},
        {"a=b\x01", "http://example.com/"},
        {"a=b", "ftp://example.com/"},
        {"a=b", "http:///nohost"},
    };
    for (const auto& c : cases) {
        CefCookie cookie;
        EXPECT_FALSE(net::ParseCookieLine(c.line, c.url, kNow, &cookie)) << c.line << " for " << c.url;
    }
}

TEST(CookieLineTest, LineRoundTripAndMatching)
{
    CefCookie c;
    ASSERT_TRUE(net::ParseCookieLine("s=1; Domain=example.com; Path=/a; Secure", "https://x.example.com/", kNow, &c));
    CefCookie again;
    ASSERT_TRUE(net::ParseCookieLine(net::CookieToLine(c), "https://x.example.com/", kNow, &again));
    EXPECT_EQ(again.domain.ToString(), ".example.com");
    EXPECT_EQ(again.path.ToString(), "/a");
    EXPECT_TRUE(again.secure);

    EXPECT_TRUE(net::CookieMatches(c, "example.com", "/a", true));
    EXPECT_TRUE(net::CookieMatches(c, "deep.x.example.com", "/a/b", true));
    EXPECT_FALSE(net::CookieMatches(c, "example.com", "/ab", true)) << "path prefix ends at a slash";
    EXPECT_FALSE(net::CookieMatches(c, "example.com", "/a", false)) << "secure only";
    EXPECT_FALSE(net::CookieMatches(c, "badexample.com", "/a", true));
}

}  // namespace

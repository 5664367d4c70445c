// A page's security level from its document's URL and connection.
#include "kit/page_security.h"

#include <gtest/gtest.h>

namespace {

TEST(PageSecurityTest, TheLevelFollowsTheSchemeTheConnectionAndItsCertificate)
{
    struct Case {
        const char* url;
        bool tls, certificate_error;
        int level;
    };
    const Case cases[] = {
        {"https://a.example/", true, false, 3},
        {"wss://a.example/socket", true, false, 3},
        {"https://a.example/", true, true, 5},
        // A response the engine made itself came over no connection.
        {"https://a.example/", false, false, 0},
        {"http://a.example/", false, false, 6},
        {"HTTP://A.EXAMPLE/", false, false, 6},
        {"ws://a.example/", false, false, 6},
        // This machine is no warning; names that only look like it are.
        {"http://127.0.0.1:8080/x", false, false, 0},
        {"http://user@127.1.2.3/", false, false, 0},
        {"http://localhost/", false, false, 0},
        {"http://app.localhost:3000/", false, false, 0},
        {"http://[::1]:80/", false, false, 0},
        {"http://127.0.0.1.evil.example/", false, false, 6},
        {"http://localhost.evil.example/", false, false, 6},
        {"data:text/html,x", false, false, 0},
        {"about:blank", false, false, 0},
        {"file:///tmp/a.html", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cef_kit::SecurityLevelOf(c.url, c.tls, c.certificate_error), c.level)
            << c.url << " tls " << c.tls << " error " << c.certificate_error;
    }
}

}  // namespace

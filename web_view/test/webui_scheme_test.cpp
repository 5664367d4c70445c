// Internal pages without a browser: which factory serves which URL, the
// policies the pages carry and the framework's own pages.
#include <gtest/gtest.h>

#include "port/cef/libcef/browser/webui/internal_pages_mivo.h"
#include "port/content/browser/webui/web_ui_url_loader_factory.h"
#include "support/kit_log.h"

namespace {

using content::StartWebUIRequest;

class WebUISchemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content::ClearWebUIDataSourcesForTesting();
        content::AddWebUIDataSource("chrome://resources/", [](const std::string& path, content::WebUIContent* c) {
            if (path != "/js/x.js") return false;
            c->mime_type = "text/javascript";
            c->body = "x()";
            return true;
        });
        content::AddWebUIDataSource("chrome-untrusted://sandbox/", [](const std::string&, content::WebUIContent* c) {
            c->body = "untrusted";
            return true;
        });
        // The framework's pages are added once per process: add them anew.
        content::AddWebUIDataSource("lumoweb://webui-hosts/", [](const std::string& path, content::WebUIContent* c) {
            c->body = cef_port::WebUIHostsPage();
            return path == "/";
        }, true);
    }
    void TearDown() override { content::ClearWebUIDataSourcesForTesting(); }
};

TEST_F(WebUISchemeTest, FactoriesServeTheirSchemeAndTheOtherInternalOne)
{
    const struct {
        const char* factory;
        const char* url;
        int error;
        const char* body;
    } cases[] = {
        {"chrome", "lumoweb://resources/js/x.js", 0, "x()"},
        {"lumoweb", "chrome://resources/js/x.js?v=1", 0, "x()"},
        {"lumoweb", "LUMOWEB://Resources/js/x.js", 0, "x()"},
        {"lumoweb", "lumoweb://resources/js/missing.js", -6, ""},
        {"lumoweb", "https://resources/js/x.js", -2, ""},
        {"lumoweb", "devtools://resources/js/x.js", -2, ""},
        {"lumoweb", "not a url", -2, ""},
        {"chrome-untrusted", "chrome-untrusted://sandbox/", 0, "untrusted"},
        // A page of the framework's controller is its scheme's alone.
        {"lumoweb", "lumoweb://WebUI-Hosts/", 0, nullptr},
        {"chrome", "chrome://webui-hosts/", -6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.factory) + " " + c.url);
        web_view_test::KitLog log;
        content::WebUIResponse r = StartWebUIRequest(c.factory, {}, c.url);
        EXPECT_EQ(r.error, c.error);
        if (c.error == -2) EXPECT_EQ(log.Count(logging::LOGGING_ERROR, "Incorrect scheme"), 1);
        if (c.error != 0) continue;
        if (c.body) EXPECT_EQ(r.body, c.body);
        EXPECT_FALSE(r.content_security_policy.empty());
    }
}

TEST_F(WebUISchemeTest, AFactoryForSomeHostsRefusesTheOthers)
{
    EXPECT_EQ(StartWebUIRequest("lumoweb", {"resources", "theme"}, "lumoweb://resources/js/x.js").error, 0);
    EXPECT_EQ(StartWebUIRequest("lumoweb", {"resources", "theme"}, "lumoweb://webui-hosts/").error, -2);
}

TEST_F(WebUISchemeTest, PagesCarryTheirSourcesPolicy)
{
    EXPECT_EQ(content::DefaultScriptSrc("lumoweb://webui-hosts/"),
              "script-src chrome://resources  lumoweb://resources 'self';");
    EXPECT_EQ(content::DefaultScriptSrc("chrome://settings/"),
              "script-src chrome://resources  lumoweb://resources 'self';");
    EXPECT_EQ(content::DefaultScriptSrc("chrome-untrusted://sandbox/"),
              "script-src chrome-untrusted://resources 'self';");
    EXPECT_EQ(StartWebUIRequest("chrome", {}, "chrome://resources/js/x.js").content_security_policy,
              "child-src 'none';object-src 'none';script-src chrome://resources  lumoweb://resources 'self';"
              "frame-ancestors 'none';require-trusted-types-for 'script';trusted-types;");
    EXPECT_EQ(StartWebUIRequest("chrome-untrusted", {}, "chrome-untrusted://sandbox/").content_security_policy,
              "child-src 'none';object-src 'none';script-src chrome-untrusted://resources 'self';"
              "frame-ancestors 'none';require-trusted-types-for 'script';trusted-types;"
              "base-uri 'none';default-src 'self';form-action 'none';");
}

TEST_F(WebUISchemeTest, SchemeTestsAndTheFrameworksPages)
{
    const struct {
        const char* url;
        bool webui;
        bool internal_page;
    } cases[] = {
        {"lumoweb://webui-hosts", true, true},   {"LUMOWEB://EXTENSIONS/x", true, true},
        {"lumoweb://resources/", true, false},   {"chrome://webui-hosts/", true, false},
        {"chrome://extensions/", true, false},   {"chrome-untrusted://x/", true, false},
        {"devtools://devtools/", true, false},   {"https://webui-hosts/", false, false},
        {"lumowebx://webui-hosts/", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(content::HasWebUIScheme(c.url), c.webui);
        EXPECT_EQ(content::URLDataSourceShouldServiceRequest(c.url), c.webui);
        EXPECT_EQ(cef_port::IsInternalPageUrl(c.url), c.internal_page);
    }
    std::string page = cef_port::WebUIHostsPage();
    EXPECT_NE(page.find("List of Chrome URLs"), std::string::npos);
    EXPECT_NE(page.find("<li><a href=\"lumoweb://extensions\">lumoweb://extensions</a></li>\n"
                        "<li><a href=\"lumoweb://webui-hosts\">lumoweb://webui-hosts</a></li>\n"),
              std::string::npos)
        << page;
    for (const char* hidden : {"network-error", "resources", "theme"}) EXPECT_EQ(page.find(hidden), std::string::npos);
}

}  // namespace

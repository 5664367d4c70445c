// Page icons of real pages: the favicon fetched through the page, the
// frame the selection picks handed to the display handler, touch icons by
// URL only, failed icons remembered until a cache-bypassing reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/browser/navigation_controller.h"
#include "kit/browser_host_base.h"
#include "port/cef/libcef/browser/icon_helper.h"
#include "support/icon_fixtures.h"
#include "support/kit_test_env.h"
#include "support/test_pages.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::IcoFrame;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunFor;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;

// Serves a small fake site from memory, opens a fresh browser on one of its pages for each test,
// and compares what the browser reports with what the site was asked for. The environment fills a
// page factory shared by all the tests, IconClient turns icon callbacks into plain vectors, and
// Requests counts fetches in the factory's log. Tests pump the message loop until a recorded count
// is reached, then check the vectors. Absence is checked after a fixed extra wait, since nothing
// signals that a fetch did not happen.
const std::string kBase = "https://icons.test.invalid/";

class Environment : public engine_kit_test::KitEnvironment {
public:
    void SetUp() override
    {
        CefBrowserHostBase::InstallBrowserHostBase();
        IconContentsDelegate::Install();
        KitEnvironment::SetUp();
        factory = new TestPageFactory();
        CefRegisterSchemeHandlerFactory("https", "icons.test.invalid", factory);
        auto html = [](const std::string& body) { return TestPage{"text/html", body}; };
        factory->Add(kBase + "three", html("<title>three</title>"
                                           "<link rel='shortcut icon' href='/three.ico'>"
                                           "<link rel=apple-touch-icon href='/touch.png'>"
                                           "<link rel=apple-touch-icon-precomposed href='/touch-pre.png'>"));
        // The three frames differ in size, encoding and colour, so the width and first pixel that
        // arrive show which frame was picked and decoded.
        factory->Add(kBase + "three.ico",
                     {"image/x-icon", engine_kit_test::MakeIco({{16, IcoFrame::kBmp32, 200, 0, 0},
                                                                {48, IcoFrame::kBmp24, 10, 20, 30},
                                                                {256, IcoFrame::kPng, 0, 200, 0}})});
        // Nothing is added for gone.ico, so its download fails. Two pages link to it so that a
        // test can change document while the icon URL stays the same.
        factory->Add(kBase + "missing", html("<title>missing</title><link rel=icon href='/gone.ico'>"));
        factory->Add(kBase + "missing-too", html("<title>too</title><link rel=icon href='/gone.ico'>"));
        // With no link element here, the icon can only come from favicon.ico at the root of the
        // host, added next.
        factory->Add(kBase + "plain", html("<title>plain</title>"));
        factory->Add(kBase + "favicon.ico", {"image/png", engine_kit_test::SolidPng(16, 16, 1, 2, 3)});
        TestPage slow{"image/png", engine_kit_test::SolidPng(16, 16, 9, 9, 9)};
        slow.delayed = true;
        slow.delay_ms = 1500;
        factory->Add(kBase + "slow.png", slow);
        factory->Add(kBase + "slow", html("<title>slow</title><link rel=icon href='/slow.png'>"));
    }
    // Filled in by SetUp and shared by all tests, so its request log carries over from one test to
    // the next.
    static CefRefPtr<TestPageFactory> factory;
};
CefRefPtr<TestPageFactory> Environment::factory;
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

class IconClient : public RecordingClient {
public:
    IconClient() : RecordingClient(200, 100, 1.0f) {}
    struct Icon {
        std::string url;
        int width, height, color_type, alpha_type;
        std::vector<uint8_t> first_pixel;
    };
    void OnFaviconURLChange(CefRefPtr<CefBrowser>, const std::vector<CefString>& urls) override
    {
        std::vector<std::string> list;
        for (const CefString& u : urls) list.push_back(u.ToString());
        // Pushes one entry per callback, even for an empty list, so the size of favicon_lists
        // counts the callbacks. Settle relies on that.
        favicon_lists.push_back(list);
    }
    void OnReceivedTouchIconUrl(CefRefPtr<CefBrowser>, const CefString& url, bool precomposed) override
    {
        touch_icons.push_back(url.ToString() + (precomposed ? " precomposed" : ""));
    }
    void OnReceivedIcon(const void* data, int width, int height, int color_type, int alpha_type) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Copies the first four bytes, the top-left pixel, so the record does not depend on the
        // buffer after the callback returns. This callback carries no URL, so that field stays
        // empty; OnReceivedIconUrl records the address.
        icons.push_back({"", width, height, color_type, alpha_type, std::vector<uint8_t>(p, p + 4)});
    }
    void OnReceivedIconUrl(const CefString& url, const void*, int width, int, int, int) override
    {
        icon_urls.push_back(url.ToString() + " " + std::to_string(width));
    }
    std::vector<std::vector<std::string>> favicon_lists;
    std::vector<std::string> touch_icons, icon_urls;
    std::vector<Icon> icons;
};

size_t Requests(const std::string& url)
{
    size_t n = 0;
    // Matches the whole URL and adds 1 per match. The total covers earlier tests too, so a test
    // whose icon may already have been requested compares against a count taken beforehand.
    for (const auto& s : Environment::factory->seen()) n += s.url == url;
    return n;
}

struct Browser {
    // Declared before browser and so initialised first; the constructor body passes it to
    // CreateTestBrowser.
    CefRefPtr<IconClient> client = new IconClient;
    CefRefPtr<CefBrowser> browser;
    explicit Browser(const std::string& url) { browser = CreateTestBrowser(client, url); }
    ~Browser()
    {
        // Also runs when an ASSERT leaves the test early, including the one that finds browser
        // null, hence the check.
        if (browser) browser->GetHost()->CloseBrowser(true);
    }
    // The page loaded and its icon list came twice (at its content and at
    // its load): every download it asks for has started.
    bool Settle(size_t loads, size_t lists)
    {
        // Both numbers are totals since the client was created, as its vectors are not cleared
        // between navigations. Three loads with two lists each are awaited as (1, 2), (2, 4), (3,
        // 6).
        return RunUntil([&] { return client->ends.size() >= loads && client->favicon_lists.size() >= lists; });
    }
};

TEST(PageIconsBrowserTest, IcoFaviconDeliversTheFrameChosenFor192AndTouchIconsGoByUrl)
{
    Browser b(kBase + "three");
    ASSERT_TRUE(b.browser);
    ASSERT_TRUE(RunUntil([&] { return !b.client->icons.empty(); }));
    const IconClient::Icon& icon = b.client->icons.front();
    // 256 is over the largest size asked for; of 16 and 48 the selection
    // takes 48 for 192.
    EXPECT_EQ(icon.width, 48);
    EXPECT_EQ(icon.height, 48);
    EXPECT_EQ(icon.color_type, 1);
    EXPECT_EQ(icon.alpha_type, 2);
    EXPECT_EQ(icon.first_pixel, (std::vector<uint8_t>{10, 20, 30, 0}));  // the mask's transparent corner
    ASSERT_FALSE(b.client->icon_urls.empty());
    EXPECT_EQ(b.client->icon_urls.front(), kBase + "three.ico 48");
    // The list holds the shortcut icon alone; touch icons arrive through their own callback.
    EXPECT_EQ(b.client->favicon_lists.front(), std::vector<std::string>{kBase + "three.ico"});
    ASSERT_GE(b.client->touch_icons.size(), 2u);
    EXPECT_EQ(b.client->touch_icons[0], kBase + "touch.png");
    EXPECT_EQ(b.client->touch_icons[1], kBase + "touch-pre.png precomposed");
    // Both counts are unsigned, so a sum of 0 means neither touch icon was fetched.
    EXPECT_EQ(Requests(kBase + "touch.png") + Requests(kBase + "touch-pre.png"), 0u);

    // The chosen icon must also be stored on the committed navigation entry, not just handed to
    // the client.
    content::NavigationEntry* entry = CefBrowserHostBase::FromHost(b.browser->GetHost())->GetController().GetLastCommittedEntry();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->GetFavicon().valid);
    EXPECT_EQ(entry->GetFavicon().url, kBase + "three.ico");
    ASSERT_TRUE(entry->GetFavicon().image);
    EXPECT_EQ(entry->GetFavicon().image->width, 48);
}

TEST(PageIconsBrowserTest, APageWithoutIconLinksGetsTheOriginsFavicon)
{
    Browser b(kBase + "plain");
    ASSERT_TRUE(b.browser);
    ASSERT_TRUE(RunUntil([&] { return !b.client->icons.empty(); }));
    EXPECT_EQ(b.client->icons.front().width, 16);
    EXPECT_EQ(b.client->icons.front().first_pixel, (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(b.client->icon_urls.front(), kBase + "favicon.ico 16");
}

TEST(PageIconsBrowserTest, AFailedIconIsNotFetchedAgainUntilACacheBypassingReload)
{
    const std::string gone = kBase + "gone.ico";
    size_t before = Requests(gone);
    Browser b(kBase + "missing");
    ASSERT_TRUE(b.browser);
    ASSERT_TRUE(b.Settle(1, 2));
    ASSERT_TRUE(RunUntil([&] { return Requests(gone) > before; }));
    // Leaves time for a late repeat request to be logged before the count is taken as the
    // reference.
    RunFor(std::chrono::milliseconds(300));
    size_t first = Requests(gone);

    // A new document with the same icon URL, then an ordinary reload: neither may raise the count,
    // so the failure is remembered by URL across navigations.
    b.browser->GetMainFrame()->LoadURL(kBase + "missing-too");
    ASSERT_TRUE(b.Settle(2, 4));
    b.browser->Reload();
    ASSERT_TRUE(b.Settle(3, 6));
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Requests(gone), first);

    b.browser->ReloadIgnoreCache();
    ASSERT_TRUE(RunUntil([&] { return Requests(gone) > first; }));
    EXPECT_TRUE(b.client->icons.empty());
}

TEST(PageIconsBrowserTest, AnIconAnsweringAfterThePageMovedOnIsDropped)
{
    Browser b(kBase + "slow");
    ASSERT_TRUE(b.browser);
    // Navigating before the request is out would leave no pending download to drop, and the test
    // would prove nothing.
    ASSERT_TRUE(RunUntil([&] { return Requests(kBase + "slow.png") > 0; }));
    // The next page's own icon fails, so it adds nothing to icons. Going to the plain page instead
    // would record its favicon.ico and hide the result.
    b.browser->GetMainFrame()->LoadURL(kBase + "missing");
    ASSERT_TRUE(b.Settle(2, 2));
    // The slow icon would answer 1.5 s after it was asked for; the browser
    // ends the fetch with its document, and nothing reaches the host.
    RunFor(std::chrono::milliseconds(2000));
    EXPECT_TRUE(b.client->icons.empty());
}

}  // namespace

// The web state of real pages: written from a browser's history, restored
// into a fresh browser, which loads the entries again.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "content/browser/navigation_controller.h"
#include "kit/browser_host_base.h"
#include "support/kit_test_env.h"
#include "support/test_pages.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;

// Serves the pages used by the tests here: three whose title and text are their own letter, and
// one with a wide title. The pages stay registered for the whole run, so a browser restored later
// can load the same addresses again.
class Environment : public engine_kit_test::KitEnvironment {
public:
    void SetUp() override
    {
        // Done ahead of the kit's set-up and so before any test creates a browser, since Host()
        // expects each browser's host to be convertible to CefBrowserHostBase.
        CefBrowserHostBase::InstallBrowserHostBase();
        KitEnvironment::SetUp();
        factory = new TestPageFactory();
        CefRegisterSchemeHandlerFactory("https", "nav.test.invalid", factory);
        TestPage page;
        for (const char* name : {"a", "b", "c"}) {
            page.body = std::string("<title>") + name + "</title>" + name;
            factory->Add(std::string("https://nav.test.invalid/") + name, page);
        }
        // A title outside Latin-1.
        page.body = "<meta charset=utf-8><title>\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80</title>x";
        factory->Add("https://nav.test.invalid/wide", page);
    }
    static CefRefPtr<TestPageFactory> factory;
};
CefRefPtr<TestPageFactory> Environment::factory;
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Gives null for a null browser. Callers that go on to use the result assert the browser first or
// count on its creation.
CefRefPtr<CefBrowserHostBase> Host(CefRefPtr<CefBrowser> browser)
{
    return browser ? CefBrowserHostBase::FromHost(browser->GetHost()) : nullptr;
}

// True once at least the given number of loads have ended, the newest address is the wanted one
// and the newest loading state is false. The load count is tested first, so with loads at 1 or
// more the address list is not looked at before a page has loaded.
bool Settled(const CefRefPtr<RecordingClient>& client, const std::string& url, size_t loads)
{
    return client->ends.size() >= loads && client->addresses.back() == url && !client->loading_states.empty() &&
           !client->loading_states.back();
}

// Ties a browser to a scope: the destructor closes it. The tests use this to end the first browser
// before they restore into a second one.
struct Browser {
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser;
    // Created with its URL: the first page is served by a handler.
    explicit Browser(const std::string& url = "")
    {
        browser = CreateTestBrowser(client, url);
    }
    ~Browser()
    {
        // Creation may have failed and left the pointer null. The true argument forces the close.
        if (browser) browser->GetHost()->CloseBrowser(true);
    }
};

TEST(NavigationStateBrowserTest, OnePageWithAWideTitleRestoresIntoAFreshBrowser)
{
    const std::string url = "https://nav.test.invalid/wide";
    CefRefPtr<CefBinaryValue> state;
    {
        Browser first(url);
        ASSERT_TRUE(first.browser);
        ASSERT_TRUE(RunUntil([&] { return Settled(first.client, url, 1); }));
        // The state is reference counted and declared outside the block, so it outlives the
        // browser it came from.
        state = Host(first.browser)->GetWebState();
    }
    ASSERT_TRUE(state);
    std::vector<uint8_t> bytes(state->GetSize());
    state->GetData(bytes.data(), bytes.size(), 0);
    int32_t head[2];
    // The record opens with a four-byte payload size, which is skipped. The entry count is at byte
    // 4 and the selected index at byte 8; memcpy reads them without any demand on alignment.
    std::memcpy(head, bytes.data() + 4, sizeof(head));
    EXPECT_EQ(head[0], 1);
    EXPECT_EQ(head[1], 0);

    Browser second;
    ASSERT_TRUE(second.browser);
    ASSERT_TRUE(Host(second.browser)->RestoreWebState(state));
    ASSERT_TRUE(RunUntil([&] { return Settled(second.client, url, 1); }));
    content::NavigationController& controller = Host(second.browser)->GetController();
    // The page can be settled while the controller still counts as restoring, so the two are
    // waited for separately.
    ASSERT_TRUE(RunUntil([&] { return !controller.IsRestoring(); }));
    ASSERT_EQ(controller.GetEntryCount(), 1);
    EXPECT_EQ(controller.GetLastCommittedEntryIndex(), 0);
    EXPECT_EQ(controller.GetEntryAtIndex(0)->GetURL(), url);
    EXPECT_EQ(controller.GetEntryAtIndex(0)->GetTitle(), u"\u4e2d\u6587 \U0001F600");
    EXPECT_EQ(controller.GetEntryAtIndex(0)->GetHttpStatusCode(), 200);
}

// Visits a, b and c and then goes back to b, so the saved index 1 differs from both the first and
// the last entry. A restore that simply chose either end would fail.
TEST(NavigationStateBrowserTest, BackInThreePagesRestoresTheMiddleOne)
{
    const std::string base = "https://nav.test.invalid/";
    CefRefPtr<CefBinaryValue> state;
    {
        Browser first(base + "a");
        ASSERT_TRUE(first.browser);
        ASSERT_TRUE(RunUntil([&] { return Settled(first.client, base + "a", 1); }));
        first.browser->GetMainFrame()->LoadURL(base + "b");
        ASSERT_TRUE(RunUntil([&] { return Settled(first.client, base + "b", 2); }));
        first.browser->GetMainFrame()->LoadURL(base + "c");
        ASSERT_TRUE(RunUntil([&] { return Settled(first.client, base + "c", 3); }));
        first.browser->GoBack();
        // Going back loads b again, so this is the fourth load end. The address alone could not
        // tell it from the first visit to b.
        ASSERT_TRUE(RunUntil([&] { return Settled(first.client, base + "b", 4); }));
        content::NavigationController& controller = Host(first.browser)->GetController();
        ASSERT_EQ(controller.GetEntryCount(), 3);
        // The first entry's referrer-less document request, from the events.
        EXPECT_EQ(controller.GetEntryAtIndex(0)->GetMethod(), "GET");
        EXPECT_GT(controller.GetEntryAtIndex(0)->GetTimestamp(), INT64_C(13000000000000000));
        state = Host(first.browser)->GetWebState();
    }
    ASSERT_TRUE(state);
    Browser second;
    ASSERT_TRUE(Host(second.browser)->RestoreWebState(state));
    content::NavigationController& controller = Host(second.browser)->GetController();
    // Each replayed entry is navigated to once the one before commits, so a
    // replayed page may be left before its load ends: load ends are not
    // counted, the selected entry is.
    ASSERT_TRUE(RunUntil([&] {
        // All three have to hold together: replay over, index 1 selected, and b as the settled
        // page. A load count of 1 is enough here for the reason given above.
        return !controller.IsRestoring() && controller.GetLastCommittedEntryIndex() == 1 &&
               Settled(second.client, base + "b", 1);
    }));
    EXPECT_EQ(controller.GetEntryCount(), 3);
    EXPECT_EQ(controller.GetLastCommittedEntryIndex(), 1);
    // The middle entry has a neighbour on each side, so both directions must be open.
    EXPECT_TRUE(second.browser->CanGoBack());
    EXPECT_TRUE(second.browser->CanGoForward());
}

TEST(NavigationStateBrowserTest, ABrowserWithOnlyItsBlankPageHasNoState)
{
    std::vector<std::string> errors;
    std::mutex mutex;
    Browser blank;
    ASSERT_TRUE(blank.browser);
    // Installed after the browser exists, so messages from its creation are not collected. The
    // lambda refers to locals, so the sink has to be removed before they go out of scope.
    logging::SetLogSink([&](logging::LogSeverity severity, const char*, int, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (severity == logging::LOGGING_ERROR) errors.push_back(text);
    });
    EXPECT_FALSE(Host(blank.browser)->GetWebState());
    // Removed before errors is read, as the comparison below takes no lock.
    logging::SetLogSink(nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"navigation controller invalid"});
}

}  // namespace

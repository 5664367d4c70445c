/*
 * Each test drives a real windowless browser through the CEF interface and checks what it reports
 * to a RecordingClient, which keeps loads, titles, addresses, loading states, frames, dialogs and
 * errors in plain fields. Reports arrive while RunUntil turns the loop, so a test acts, waits for
 * a condition on the recorded fields, and only then compares. RunFor serves the opposite purpose:
 * it gives unwanted reports time to show up before a test says that none came. The KitEnvironment
 * registered in main surrounds the whole run, and each test closes its own browser at the end.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/kit_test_env.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;

// The title doubles as the body text, and the result is compared byte for byte with the URLs the
// browser reports. body_style goes in unescaped, so a '#' in it would start the URL's fragment and
// cut the page short; callers write colours as rgb(255,0,0) instead of hex.
std::string Page(const std::string& title, const std::string& body_style = "")
{
    return "data:text/html,<title>" + title + "</title><body style='margin:0;" + body_style + "'>" + title + "</body>";
}

TEST(BrowserTest, LoadReportsStartEndTitleAndUrl)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, Page("First"));
    ASSERT_TRUE(browser);
    // Before the page names itself its title is its URL.
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty() && !client->titles.empty() && client->titles.back() == "First"; }));
    // The first entry is checked rather than the last, so a stray load reported ahead of the page
    // would fail here.
    EXPECT_EQ(client->starts.at(0), Page("First"));
    EXPECT_EQ(client->ends.at(0), Page("First"));
    EXPECT_EQ(client->statuses.at(0), 200);
    EXPECT_EQ(client->titles.back(), "First");
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), Page("First"));
    // The wait above does not cover the loading state, so IsLoading is asked only once the last
    // recorded state is false.
    ASSERT_TRUE(RunUntil([&] { return !client->loading_states.empty() && !client->loading_states.back(); }));
    EXPECT_FALSE(browser->IsLoading());
    browser->GetHost()->CloseBrowser(true);
    // Nothing turns the loop between the close and these checks: a forced close has to report to
    // the client, invalidate the browser and drop its main frame before CloseBrowser returns.
    EXPECT_EQ(client->closed, 1);
    EXPECT_FALSE(browser->IsValid());
    EXPECT_FALSE(browser->GetMainFrame());
}

TEST(BrowserTest, BackAndForwardFollowRealHistory)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, Page("A"));
    ASSERT_TRUE(browser);
    // B may be loaded only after A has ended; otherwise A might not have its own history entry and
    // there would be nothing to go back to.
    ASSERT_TRUE(RunUntil([&] { return client->ends.size() == 1; }));
    EXPECT_FALSE(browser->CanGoBack());
    browser->GetMainFrame()->LoadURL(Page("B"));
    ASSERT_TRUE(RunUntil([&] { return client->ends.size() == 2; }));
    EXPECT_TRUE(browser->CanGoBack());
    EXPECT_FALSE(browser->CanGoForward());
    browser->GoBack();
    // The last loading state can still be the false left by B's load when this wait begins, so the
    // address must have changed to A as well.
    ASSERT_TRUE(RunUntil([&] {
        return client->addresses.back() == Page("A") && !client->loading_states.empty() && !client->loading_states.back();
    }));
    EXPECT_TRUE(browser->CanGoForward());
    browser->GoForward();
    ASSERT_TRUE(RunUntil([&] {
        return client->addresses.back() == Page("B") && !client->loading_states.empty() && !client->loading_states.back();
    }));
    EXPECT_FALSE(browser->CanGoForward());

    int visited = 0;
    // Checks each entry as it is handed over: A at index 0, B at index 1, and B current because
    // the test has just gone forward to it. Returning true asks for the next entry; false would
    // end the walk after the first.
    class Visitor : public CefNavigationEntryVisitor {
    public:
        explicit Visitor(int* count) : count_(count) {}
        bool Visit(CefRefPtr<CefNavigationEntry> entry, bool current, int index, int total) override
        {
            EXPECT_EQ(total, 2);
            EXPECT_EQ(current, index == 1);
            EXPECT_EQ(entry->GetURL().ToString(), index == 0 ? Page("A") : Page("B"));
            ++*count_;
            return true;
        }

    private:
        int* count_;
        IMPLEMENT_REFCOUNTING(Visitor);
    };
    // The false asks for all entries, not just the current one. The visitor writes through a
    // pointer to a local and the count is read on the next line, so the visits must be finished
    // when this call returns.
    browser->GetHost()->GetNavigationEntries(new Visitor(&visited), false);
    EXPECT_EQ(visited, 2);
    browser->GetHost()->CloseBrowser(true);
}

// The stop after a commit is answered from the history read at that
// commit: after every kind of step it must still say what the browser says.
TEST(BrowserTest, LoadingStopsReportTheBrowsersBackAndForward)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, Page("A"));
    ASSERT_TRUE(browser);
    // A load made before the first one committed would replace its entry.
    ASSERT_TRUE(RunUntil([&] {
        return client->ends.size() == 1 && !client->loading_states.empty() && !client->loading_states.back();
    }));
    // Before its first commit a page answers from the history read with its
    // set-up: the first load has nothing behind or ahead of it.
    ASSERT_GT(client->start_answers.size(), 0u);
    EXPECT_EQ(client->start_answers.front(), std::make_pair(false, false));
    EXPECT_FALSE(client->can_back);
    EXPECT_FALSE(client->can_forward);
    // One history step and the answers expected around it: back and forward hold for the stop of
    // the load, start_back and start_forward for its start.
    struct Step {
        const char* name;
        std::function<void()> run;
        std::string address;
        bool back, forward;
        // At the load's start: a history load's entry is already the
        // current one, a new load's is not there yet.
        bool start_back, start_forward;
    };
    // The steps form one sequence, each relying on the history the previous ones left, so they
    // cannot be reordered or run alone. For example, "load D" starts on B with A behind and C
    // ahead, hence true, true at its start; the commit drops C, hence no forward at its stop. The
    // page's own step then goes from D back to B, with A behind and D ahead.
    const Step steps[] = {
        {"load B", [&] { browser->GetMainFrame()->LoadURL(Page("B")); }, Page("B"), true, false, false, false},
        {"load C", [&] { browser->GetMainFrame()->LoadURL(Page("C")); }, Page("C"), true, false, true, false},
        {"back", [&] { browser->GoBack(); }, Page("B"), true, true, true, true},
        {"back again", [&] { browser->GoBack(); }, Page("A"), false, true, false, true},
        {"forward", [&] { browser->GoForward(); }, Page("B"), true, true, true, true},
        {"reload", [&] { browser->Reload(); }, Page("B"), true, true, true, true},
        {"load D over the forward entry", [&] { browser->GetMainFrame()->LoadURL(Page("D")); }, Page("D"), true, false,
         true, true},
        // The page's own history step: only its navigation's type tells.
        {"the page goes back", [&] { browser->GetMainFrame()->ExecuteJavaScript("history.back()", "", 0); }, Page("B"),
         true, true, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Sizes are taken before the step runs, so that the wait below accepts only reports this
        // step caused. A load adds two loading states, true and then false, hence before + 2.
        // "reload" shows the need: its address is already B and the last state already false, so
        // without the counts the wait would pass at once.
        size_t before = client->loading_states.size(), ends = client->ends.size();
        step.run();
        ASSERT_TRUE(RunUntil([&] {
            return client->ends.size() > ends && client->loading_states.size() >= before + 2 &&
                   !client->loading_states.back() && client->addresses.back() == step.address;
        }));
        // The values handed to the client with the stop are compared with the table, and further
        // down the browser's direct answers with the same table, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(client->can_back, step.back);
        EXPECT_EQ(client->can_forward, step.forward);
        ASSERT_GT(client->start_answers.size(), 0u);
        EXPECT_EQ(client->start_answers.back(), std::make_pair(step.start_back, step.start_forward));
        EXPECT_EQ(browser->CanGoBack(), step.back);
        EXPECT_EQ(browser->CanGoForward(), step.forward);
    }
    browser->GetHost()->CloseBrowser(true);
}

TEST(BrowserTest, FramesArriveInDevicePixelsWithThePagesColour)
{
    // The browser's ratio is that of the first view (1); this view has 2,
    // so it is laid out by emulation and painted at device size.
    struct Case {
        float ratio;
        int width, height;
    } cases[] = {{1.0f, 120, 80}, {2.0f, 100, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        CefRefPtr<RecordingClient> client = new RecordingClient(c.width, c.height, c.ratio);
        CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, Page("Red", "background:rgb(255,0,0)"));
        ASSERT_TRUE(browser);
        // Pixels are in BGRA order, so index 2 is red and index 1 green. Testing red alone would
        // accept a white frame painted before the page's background, as white is high in all
        // channels; low green rules that out.
        ASSERT_TRUE(RunUntil([&] {
            return client->frames > 0 && client->centre_bgra.size() == 4 && client->centre_bgra[2] > 200 &&
                   client->centre_bgra[1] < 60;
        })) << client->frames << " frames, last " << client->frame_width << "x" << client->frame_height << " centre "
            << (client->centre_bgra.size() == 4 ? std::to_string(client->centre_bgra[0]) + "," + std::to_string(client->centre_bgra[1]) + "," + std::to_string(client->centre_bgra[2]) : "");
        EXPECT_EQ(client->paint_type, PET_VIEW);
        // The view size is in logical pixels and the frame in device pixels: 100x60 at ratio 2
        // must arrive as 200x120, while 120x80 at ratio 1 stays as it is.
        EXPECT_EQ(client->frame_width, static_cast<int>(c.width * c.ratio));
        EXPECT_EQ(client->frame_height, static_cast<int>(c.height * c.ratio));
        EXPECT_LT(client->centre_bgra[0], 60);

        // Hidden views get no frames.
        browser->GetHost()->WasHidden(true);
        // Frames already under way when the view was hidden may still land, so they get 200 ms
        // before the count is taken.
        engine_kit_test::RunFor(std::chrono::milliseconds(200));
        int frames = client->frames;
        // A visible change gives the hidden view a reason to paint; without it an unchanged count
        // would prove little.
        browser->GetMainFrame()->ExecuteJavaScript("document.body.style.background='#0000ff'", "", 0);
        engine_kit_test::RunFor(std::chrono::milliseconds(300));
        EXPECT_EQ(client->frames, frames);
        browser->GetHost()->WasHidden(false);
        // Index 0 is blue: the colour set while hidden must appear in a new frame once the view is
        // shown, with no further change to the page.
        ASSERT_TRUE(RunUntil([&] { return client->frames > frames && client->centre_bgra[0] > 200; }));
        browser->GetHost()->CloseBrowser(true);
    }
}

TEST(BrowserTest, ResizeChangesTheFrameSize)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, Page("Size", "background:rgb(0,255,0)"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(RunUntil([&] { return client->frames > 0 && client->frame_width == 100; }));
    // This changes only what the client will answer; WasResized is what makes the browser ask for
    // the size again.
    client->SetViewSize(160, 90);
    browser->GetHost()->WasResized();
    ASSERT_TRUE(RunUntil([&] { return client->frame_width == 160 && client->frame_height == 90; }))
        << client->frames << " frames, last " << client->frame_width << "x" << client->frame_height;
    browser->GetHost()->CloseBrowser(true);
}

// A host sizes (or hides) a new view in the call that made it, before the
// view's first frame: the frames still come, at the final size, once shown.
TEST(BrowserTest, AViewSizedOrHiddenAsItIsMadeGetsFramesOfItsFinalSize)
{
    const bool hide_cases[] = {false, true};
    for (bool hide : hide_cases) {
        SCOPED_TRACE(hide ? "resized and hidden" : "resized");
        // The view starts at 1x1, so a frame painted at the size it was made with cannot be
        // mistaken for one at 140x70.
        CefRefPtr<RecordingClient> client = new RecordingClient(1, 1, 1.0f);
        CefWindowInfo window;
        window.SetAsWindowless(nullptr);
        CefRefPtr<CefBrowser> browser =
            CefBrowserHost::CreateBrowserSync(window, client, "", CefBrowserSettings(), nullptr,
                                              CefRequestContext::CreateContext(CefRequestContextSettings()));
        ASSERT_TRUE(browser);
        client->SetViewSize(140, 70);
        browser->GetHost()->WasResized();
        if (hide) browser->GetHost()->WasHidden(true);
        browser->GetMainFrame()->LoadURL(Page("Sized", "background:rgb(0,255,0)"));
        if (hide) {
            // Loading must finish even while the view is hidden; only painting is held back. The
            // extra 200 ms gives a wrong frame time to arrive.
            ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
            engine_kit_test::RunFor(std::chrono::milliseconds(200));
            EXPECT_EQ(client->frames, 0);
            browser->GetHost()->WasHidden(false);
        }
        ASSERT_TRUE(RunUntil([&] {
            return client->frames > 0 && client->centre_bgra.size() == 4 && client->centre_bgra[1] > 200;
        })) << client->frames << " frames, last " << client->frame_width << "x" << client->frame_height;
        EXPECT_EQ(client->frame_width, 140);
        EXPECT_EQ(client->frame_height, 70);
        browser->GetHost()->CloseBrowser(true);
    }
}

TEST(BrowserTest, DialogsAndConsoleReachTheClient)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, Page("Dialogs"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    // confirm is accepted by the client, alert falls to the default; both
    // must let the script go on.
    browser->GetMainFrame()->ExecuteJavaScript(
        "console.log('confirm=' + confirm('sure?')); alert('hi'); console.log('after', 2)", "", 0);
    // The second line is logged only after alert has returned, so two entries show that neither
    // dialog left the script hanging.
    ASSERT_TRUE(RunUntil([&] { return client->console.size() == 2; }));
    EXPECT_EQ(client->dialogs, (std::vector<std::string>{"sure?", "hi"}));
    EXPECT_EQ(client->console[0], "confirm=true");
    EXPECT_EQ(client->console[1], "after 2");
    browser->GetHost()->CloseBrowser(true);
}

TEST(BrowserTest, FailedLoadReportsAnError)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client);
    ASSERT_TRUE(browser);
    // The .invalid top-level domain is reserved and never resolves, so the failure does not depend
    // on any real host.
    browser->GetMainFrame()->LoadURL("https://no-such-host.invalid/");
    ASSERT_TRUE(RunUntil([&] { return !client->errors.empty(); }));
    EXPECT_EQ(client->error_codes[0], ERR_NAME_NOT_RESOLVED);
    browser->GetHost()->CloseBrowser(true);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment());
    // The environment has to be registered before this call to be set up ahead of the first test;
    // GoogleTest takes ownership of it and deletes it.
    return RUN_ALL_TESTS();
}

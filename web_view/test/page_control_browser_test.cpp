// Page control over the real headless browser: data loads, scrolling and
// zoom, the visibility state machine, hit data, archives, the online state
// and discarding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <stdlib.h>
#include <unistd.h>

#include "base/sys_info.h"
#include "cef_delegate/pexa_seams.h"
#include "include/cef_app.h"
#include "include/cef_image.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_base.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "pexa_script_values.h"
#include "port/cef/libcef/browser/alloy/browser_platform_delegate_alloy.h"
#include "port/cef/libcef/browser/osr/render_widget_host_view_osr.h"
#include "support/kit_log.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"
#include "mivo_adapter_helper.h"
#include "pasteboard_client_adapter.h"
#include "ui/gfx/png_codec.h"
#include "web_adapter_testing.h"

namespace {

using MIVO::Pexa::PexaDelegate;
using MIVO::Pexa::PexaImpl;
using MIVO::Pexa::PexaValue;
using web_view_test::RunFor;
using web_view_test::RunUntil;

// Starts the engine once for the whole binary and shuts it down after the last test. The tests
// share its page factory, so a page added by one test is still registered for the next, as nothing
// here removes it.
class PageEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        // Views of one site share a renderer, as on the device.
        MIVO::Pexa::PexaInitArgs args;
        // ADiscardedPageComesBackOnRestore relies on this: its two views have to land in one
        // renderer process for their discards to be refused.
        args.switches_to_add.push_back("--renderer-process-limit=1");
        InitializeWebEngine(args);
        // One factory answers for both hosts; pages are added to it under their full URL.
        pages = new engine_kit_test::TestPageFactory();
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "page.test.invalid", pages));
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "b.test.invalid", pages));
    }
    void TearDown() override
    {
        // The static reference has to go before CefShutdown, since CEF objects must not be held
        // past the shutdown.
        pages = nullptr;
        CefShutdown();
    }
    static CefRefPtr<engine_kit_test::TestPageFactory> pages;
};

CefRefPtr<engine_kit_test::TestPageFactory> PageEnvironment::pages;
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new PageEnvironment);

// Holds the latest script value for a test that polls for it. Null means that nothing has arrived
// yet. The lock lets the value be delivered on another thread than the polling one.
class ValueCallback : public MIVO::Pexa::PexaScriptValueCallback {
public:
    void OnReceiveValue(std::shared_ptr<PexaValue> value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = value;
    }
    std::shared_ptr<PexaValue> value()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<PexaValue> value_;
};

class StringCallback : public MIVO::Pexa::PexaStringCallback {
public:
    void OnReceiveValue(std::string value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
        // Set under the same lock as the text, so a reader that sees done also sees the value, and
        // an empty answer can be told from none.
        done_ = true;
    }
    bool done()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    }
    std::string value()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    std::string value_;
    bool done_ = false;
};

// The targets are 30 CSS pixels high with tops at 0, 40, 80 and 120, so HitDataOfTheLastTouch taps
// their middles at 15, 55, 95 and 135. The height of 6000 leaves room for scrolling to 2000. The
// endless animation keeps frames coming, which TheVisibilityStateMachine needs to tell a hidden
// view from an idle one.
const char kLongPage[] =
    "<!doctype html><meta name=viewport content='width=device-width'>"
    "<body style='margin:0;height:6000px;background:linear-gradient(#fff,#00f)'>"
    "<a id=tel href='tel:%2B123' style='position:absolute;left:0;top:0;width:100px;height:30px;display:block'>t</a>"
    "<a href='mailto:a@b.test' style='position:absolute;left:0;top:40px;display:block'>"
    "<img id=img src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='"
    " style='width:100px;height:30px;display:block'></a>"
    "<a href='javascript:void(0)' style='position:absolute;left:0;top:80px;width:100px;height:30px;display:block'>j</a>"
    "<input id=field style='position:absolute;left:0;top:120px;width:100px;height:30px'>"
    "<div style='animation:spin 1s linear infinite;width:10px;height:10px;background:red'></div>"
    "<style>@keyframes spin{to{transform:rotate(360deg)}}</style></body>";

// Gives each test a fresh view of 360 x 640 device pixels, with its delegate and browser host
// ready. Tests drive it through pexa_ or delegate_ and read the page's state back with Eval, while
// RunUntil keeps the message loop turning.
class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the address handed over as the surface info stays valid for as long as any
        // view may hold it.
        static char surface[1];
        MIVO::Pexa::PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        // Captures the fixture, so the view has to be gone before the fixture is; TearDown sees to
        // that.
        info.output_frame_callback = [this](const char*, uint32_t, uint32_t) {
            ++frames_;
            return true;
        };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa_);
        ASSERT_TRUE(pexa_);
        // Eval, and with it LoadAndWait, needs scripts to run in the page.
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        delegate_ = std::dynamic_pointer_cast<PexaDelegate>(pexa_->GetDelegate());
        ASSERT_TRUE(delegate_);
        // The host appears some time after creation. Waiting here lets the tests use GetHostBase()
        // without a check of their own.
        ASSERT_TRUE(RunUntil([&] { return delegate_->GetHostBase() != nullptr; }));
        PageEnvironment::pages->Add("https://page.test.invalid/long", {"text/html", kLongPage});
    }
    void TearDown() override
    {
        delegate_.reset();
        // The view may already be gone: SetUp can stop early, and
        // ThePlatformDelegateFollowsThePagesContents destroys it itself.
        if (pexa_) pexa_->OnDestroy();
        pexa_.reset();
        // Lets the closing work queued on the loop run before the next test creates its view.
        RunFor(std::chrono::milliseconds(50));
    }
    bool LoadAndWait(const std::string& url)
    {
        if (pexa_->Load(url) != 0) return false;
        // Both conditions are needed: the URL alone may change before the document is complete,
        // and the ready state alone could still be the previous document's. The URL is compared
        // exactly, so a load that ends under another URL would time out here.
        return RunUntil([&] { return pexa_->GetUrl() == url && Eval("document.readyState") == "\"complete\""; });
    }
    // The script's result as JSON text ("" when none came).
    std::string Eval(const std::string& code)
    {
        auto callback = std::make_shared<ValueCallback>();
        delegate_->ExecuteJavaScript("(async () => JSON.stringify(await (" + code + ")))()", callback, false);
        if (!RunUntil([&] { return callback->value() != nullptr; }, std::chrono::seconds(10))) return "";
        return callback->value()->GetString();
    }
    double Number(const std::string& code)
    {
        std::string text = Eval(code);
        // NAN makes a comparison such as fabs(NAN - 400) <= 1 false, so a poll goes on and a check
        // fails instead of passing by accident. Text that is no number makes stod throw.
        return text.empty() ? NAN : std::stod(text);
    }
    // Device pixels per CSS pixel. Callers use 1 in place of a value that is not positive.
    double Ratio() { return delegate_->GetRenderHandler()->display_ratio(); }

    std::shared_ptr<PexaImpl> pexa_;
    std::shared_ptr<PexaDelegate> delegate_;
    // Atomic because the output callback may count on another thread than the one the test reads
    // from.
    std::atomic<int> frames_{0};
};

TEST_F(PageControlTest, DataLoadsKeepTheirTextAndTheBaseUrlIsThePagesOwn)
{
    // With neither a MIME type nor an encoding given, the data is taken as text/html, which the
    // resulting URL shows.
    ASSERT_EQ(pexa_->LoadWithData("x", "", ""), 0);
    ASSERT_TRUE(RunUntil([&] { return pexa_->GetUrl() == "data:text/html,x"; })) << pexa_->GetUrl();
    // A "#" (a colour) does not end the document.
    ASSERT_EQ(pexa_->LoadWithData("<p style='color:#f00'>a#b</p>", "text/html", ""), 0);
    // The body can still be null while the new document loads; the && then yields null instead of
    // throwing, and the poll goes on.
    ASSERT_TRUE(RunUntil([&] { return Eval("document.body && document.body.textContent") == "\"a#b\""; }));
    // The colour proves that the text after the "#" inside the attribute survived, and not just
    // the paragraph's words.
    EXPECT_EQ(Eval("getComputedStyle(document.querySelector('p')).color"), "\"rgb(255, 0, 0)\"");
    // The encoding is the text's charset; base64 says how the data is written.
    ASSERT_EQ(pexa_->LoadWithData("<b>\xc3\xa9</b>", "", "utf-8"), 0);
    // The two bytes c3 a9 are one character in UTF-8. Read in a single-byte charset they would
    // show as two.
    ASSERT_TRUE(RunUntil([&] { return Eval("document.body && document.body.textContent") == "\"\xc3\xa9\""; }));
    ASSERT_EQ(pexa_->LoadWithData("PGI+YjY0PC9iPg==", "text/html", "base64"), 0);
    ASSERT_TRUE(RunUntil([&] { return Eval("document.body && document.body.textContent") == "\"b64\""; }));

    ASSERT_EQ(pexa_->LoadWithDataAndBaseUrl("https://b.test.invalid/dir/", "<img src='i.png'>", "text/html", "utf-8",
                                            "https://b.test.invalid/history"),
              0);
    ASSERT_TRUE(RunUntil([&] { return Eval("location.href") == "\"https://b.test.invalid/dir/\""; }));
    EXPECT_EQ(Eval("document.images[0].src"), "\"https://b.test.invalid/dir/i.png\"");
    // No page is registered for the image. What counts is that a request for the resolved URL
    // reached the factory.
    EXPECT_TRUE(RunUntil([&] {
        for (const auto& seen : PageEnvironment::pages->seen()) {
            if (seen.url == "https://b.test.invalid/dir/i.png") return true;
        }
        return false;
    }));
    // The entry is the history URL's; the URL asked for stays the base.
    EXPECT_EQ(pexa_->GetUrl(), "https://b.test.invalid/history");
    EXPECT_EQ(pexa_->GetOriginalUrl(), "https://b.test.invalid/dir/");
    std::shared_ptr<MIVO::Pexa::PexaHistoryListImpl> history = pexa_->GetHistoryList();
    // Guards the item before the next line dereferences it.
    ASSERT_TRUE(history && history->GetItem(history->GetCurrentIndex()));
    EXPECT_EQ(history->GetItem(history->GetCurrentIndex())->url, "https://b.test.invalid/history");
    // Without a history URL the entry is "about:blank"; a later load of the
    // base itself is not renamed.
    ASSERT_EQ(pexa_->LoadWithDataAndBaseUrl("https://b.test.invalid/dir/", "<p>again</p>", "", "", ""), 0);
    ASSERT_TRUE(RunUntil([&] { return Eval("document.body && document.body.textContent") == "\"again\""; }));
    EXPECT_TRUE(RunUntil([&] { return pexa_->GetUrl() == "about:blank"; })) << pexa_->GetUrl();
    // Registered only now: the data loads with this base URL did not need the page, whereas the
    // plain load below fetches it.
    PageEnvironment::pages->Add("https://b.test.invalid/dir/", {"text/html", "<p>served</p>"});
    ASSERT_EQ(pexa_->Load("https://b.test.invalid/dir/"), 0);
    // The served text differs from the data's, so a match cannot come from the document of the
    // earlier load.
    ASSERT_TRUE(RunUntil([&] { return Eval("document.body && document.body.textContent") == "\"served\""; }));
    EXPECT_TRUE(RunUntil([&] { return pexa_->GetUrl() == "https://b.test.invalid/dir/"; })) << pexa_->GetUrl();
    // A data base URL loads the data as a plain data URL.
    ASSERT_EQ(pexa_->LoadWithDataAndBaseUrl("data:", "<b>d</b>", "", "", ""), 0);
    ASSERT_TRUE(RunUntil([&] { return Eval("document.body && document.body.textContent") == "\"d\""; }));
    EXPECT_EQ(Eval("location.protocol"), "\"data:\"");
}

TEST_F(PageControlTest, ScrollingLandsOnTheOffsetsAndStopsWhenSwitchedOff)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    pexa_->ScrollTo(0, 400);
    // A difference of one CSS pixel is allowed, since the offset can be rounded in device pixels.
    // The wait is needed because the scroll reaches the page asynchronously.
    EXPECT_TRUE(RunUntil([&] { return std::fabs(Number("scrollY") - 400) <= 1; })) << Number("scrollY");
    pexa_->ScrollBy(0, 100);
    EXPECT_TRUE(RunUntil([&] { return std::fabs(Number("scrollY") - 500) <= 1; })) << Number("scrollY");

    // Page down moves a view height, smoothly (not at once).
    pexa_->ScrollTo(0, 0);
    ASSERT_TRUE(RunUntil([&] { return Number("scrollY") == 0; }));
    // Taken before the call, so the time measured covers the whole movement. Polling can only
    // lengthen it.
    auto start = std::chrono::steady_clock::now();
    pexa_->PageDown(false);
    // The view's 640 device pixels in the CSS pixels that scrollY counts; at a ratio of 2 this
    // would be 320.
    double page = 640 / (Ratio() > 0 ? Ratio() : 1);
    ASSERT_TRUE(RunUntil([&] { return std::fabs(Number("scrollY") - page) <= 1; })) << Number("scrollY");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

    delegate_->GetHostBase()->SetScrollable(false);
    pexa_->ScrollTo(0, 2000);
    // Nothing signals a scroll that was ignored, so the loop simply runs long enough for a wrong
    // one to show.
    RunFor(std::chrono::milliseconds(300));
    EXPECT_LE(std::fabs(Number("scrollY") - page), 1);
    delegate_->GetHostBase()->SetScrollable(true);
    // The same call as before, now with an effect. This shows that the switch held it back and not
    // the offset.
    pexa_->ScrollTo(0, 2000);
    EXPECT_TRUE(RunUntil([&] { return std::fabs(Number("scrollY") - 2000) <= 1; }));
}

TEST_F(PageControlTest, TwoZoomsWithinAQuarterSecondScaleOnce)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    EXPECT_EQ(pexa_->Zoom(1.5f), 0);
    // The second call also returns 0 although it has no effect; had it counted, the scale would be
    // 1.5 x 1.5 = 2.25.
    EXPECT_EQ(pexa_->Zoom(1.5f), 0);
    EXPECT_TRUE(RunUntil([&] { return std::fabs(Number("visualViewport.scale") - 1.5) < 0.01; }));
    // The wait above ends as soon as 1.5 is reached, so this gives a late second zoom time to
    // spoil the result.
    RunFor(std::chrono::milliseconds(100));
    EXPECT_NEAR(Number("visualViewport.scale"), 1.5, 0.01);
    EXPECT_FLOAT_EQ(pexa_->Scale(), 1.5f);
    delegate_->GetPreference()->PutZoomingFunctionEnabled(false);
    // With zooming switched off the call is refused with an error code instead of the 0 that Zoom
    // returned above.
    EXPECT_EQ(pexa_->ZoomIn(), 17100004);
}

TEST_F(PageControlTest, TheVisibilityStateMachine)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    // One call and the three flags expected after it.
    struct Step {
        const char* call;
        bool hidden, occluded, paused;
    };
    // The steps build on each other, so their order matters. Continuing under an occlusion clears
    // hidden but leaves paused set; uncovering the view does not clear paused either, and it takes
    // another continue. Uncovering a view that was paused while covered leaves it hidden.
    const std::vector<Step> steps = {
        {"pause", true, false, true},     {"occlude", true, true, true},  {"continue", false, true, true},
        {"unocclude", false, false, true}, {"continue", false, false, false}, {"occlude", false, true, false},
        {"pause", true, true, true},      {"unocclude", true, false, true}, {"continue", false, false, false},
    };
    for (const Step& step : steps) {
        std::string call = step.call;
        if (call == "pause") delegate_->OnPause();
        if (call == "continue") delegate_->OnContinue();
        if (call == "occlude") delegate_->OnOccluded();
        if (call == "unocclude") delegate_->OnUnoccluded();
        EXPECT_EQ(delegate_->IsHidden(), step.hidden) << call;
        EXPECT_EQ(delegate_->IsOccluded(), step.occluded) << call;
        EXPECT_EQ(delegate_->IsPaused(), step.paused) << call;
    }
    // A hidden view gets no frames; shown again it does.
    ASSERT_TRUE(RunUntil([&] { return frames_ > 0; }));
    delegate_->OnPause();
    // Lets frames already under way arrive before the count is taken; otherwise they would look
    // like frames of a hidden view.
    RunFor(std::chrono::milliseconds(300));
    int before = frames_;
    RunFor(std::chrono::milliseconds(500));
    // The page's animation goes on asking for frames, so a count that stands still for half a
    // second means the view itself is held back.
    EXPECT_EQ(frames_, before);
    delegate_->OnContinue();
    EXPECT_TRUE(RunUntil([&] { return frames_ > before; }));
}

TEST_F(PageControlTest, HitDataOfTheLastTouch)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    double r = Ratio() > 0 ? Ratio() : 1;
    // The hit goes to the page in device pixels by the host's ratio, the
    // view's from its creation on.
    EXPECT_FLOAT_EQ(delegate_->GetHostBase()->GetVirtualPixelRatio(), static_cast<float>(r));
    // The height to tap at in CSS pixels, the hit type expected there and the text expected with
    // it.
    struct Case {
        double css_y;
        int32_t type;
        std::string extra;
    };
    const Case cases[] = {
        {15, 2, "+123"},
        {55, 8, ""},  // the image's data URL, checked below
        {95, 0, ""},
        {135, 9, ""},
    };
    for (const Case& c : cases) {
        // Touches are given in device pixels, so the CSS position is multiplied by the ratio. At x
        // = 50 the tap is in the middle of the targets, which are 100 wide.
        pexa_->OnTouchPress(1, 50 * r, c.css_y * r, false);
        pexa_->OnTouchRelease(1, 50 * r, c.css_y * r, false);
        // Read straight after the release, with no wait in between in the test itself.
        std::shared_ptr<MIVO::Pexa::HitTestResult> hit = pexa_->GetHitTestResult();
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->GetType(), c.type) << c.css_y;
        if (c.type == 8) {
            EXPECT_EQ(hit->GetExtra().rfind("data:image/png", 0), 0u) << hit->GetExtra();
        } else {
            // The telephone link's number comes without its scheme and with %2B decoded to "+".
            // The javascript: link counts as no hit and has no text.
            EXPECT_EQ(hit->GetExtra(), c.extra) << c.css_y;
        }
    }
    // The text field's tap focused it; the focus does not replace the data.
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(pexa_->GetHitTestResult()->GetType(), 9);
}

// Without a valid ratio a touch sends no hit: the last hit data stays.
TEST_F(PageControlTest, ATouchWithoutAValidRatioSendsNoHit)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    double r = Ratio() > 0 ? Ratio() : 1;
    CefRefPtr<CefBrowserHostBase> host = delegate_->GetHostBase();
    pexa_->OnTouchPress(1, 50 * r, 15 * r, false);
    pexa_->OnTouchRelease(1, 50 * r, 15 * r, false);
    // A known result from the telephone link. A hit on the field used below would turn it into 9,
    // so an unchanged 2 shows that nothing was sent.
    ASSERT_EQ(pexa_->GetHitTestResult()->GetType(), 2);
    // Created before the ratio is changed, so that it is in place when the error is logged.
    web_view_test::KitLog log;
    host->SetVirtualPixelRatio(0);
    pexa_->OnTouchPress(1, 50 * r, 135 * r, false);
    pexa_->OnTouchRelease(1, 50 * r, 135 * r, false);
    EXPECT_TRUE(RunUntil([&] { return log.Has(logging::LOGGING_ERROR, "get ratio invalid: 0"); }));
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(pexa_->GetHitTestResult()->GetType(), 2);
    // Puts the view's own ratio back before the teardown.
    host->SetVirtualPixelRatio(static_cast<float>(r));
}

// A browser's platform delegate holds the page's contents while they live
// and goes with them; null contents are logged and change nothing.
TEST_F(PageControlTest, ThePlatformDelegateFollowsThePagesContents)
{
    // The test's own reference keeps the browser object alive, so it can still be looked up after
    // the view has gone.
    CefRefPtr<CefBrowser> browser = delegate_->GetHostBase()->browser();
    CefBrowserPlatformDelegateAlloy* platform = CefBrowserPlatformDelegateAlloy::FromBrowser(browser);
    ASSERT_NE(platform, nullptr);
    content::WebContentsFrames* contents = platform->web_contents();
    ASSERT_NE(contents, nullptr);
    {
        web_view_test::KitLog log;
        // Reports the end of contents that are null. The checks below want the error logged and
        // the real contents still attached.
        platform->WebContentsDestroyed(nullptr);
        EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "CefBrowserPlatformDelegateAlloy WebContentsDestroyed is null. "));
        EXPECT_EQ(platform->web_contents(), contents);
    }
    // The same order as in TearDown, which afterwards finds pexa_ empty and skips its own
    // OnDestroy.
    delegate_.reset();
    pexa_->OnDestroy();
    pexa_.reset();
    // Polled because the contents go away while the loop runs, not within OnDestroy itself.
    EXPECT_TRUE(RunUntil([&] { return CefBrowserPlatformDelegateAlloy::FromBrowser(browser) == nullptr; }));
}

TEST_F(PageControlTest, ArchivesTakeAFreeNameAndParse)
{
    PageEnvironment::pages->Add("https://page.test.invalid/d/page.html", {"text/html", "<title>a</title><p>archive</p>"});
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/d/page.html"));
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/web_archive_browser_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string dir = std::string(name) + "/";
    // Occupies the first choice of name with an empty file, so the archive has to move on to
    // "page.html-0.mht".
    std::fclose(std::fopen((dir + "page.html.mht").c_str(), "w"));
    auto callback = std::make_shared<StringCallback>();
    pexa_->StoreWebArchive(dir, true, callback);
    // Waits for done() and not for a text, as an empty answer would otherwise look like no answer
    // at all.
    ASSERT_TRUE(RunUntil([&] { return callback->done(); }));
    EXPECT_EQ(callback->value(), dir + "page.html-0.mht");
    std::ifstream file(dir + "page.html-0.mht");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("multipart/related"), std::string::npos);
    EXPECT_NE(text.str().find("archive"), std::string::npos);
    // Both files have to go first, since rmdir removes only an empty directory.
    unlink((dir + "page.html.mht").c_str());
    unlink((dir + "page.html-0.mht").c_str());
    rmdir(name);
}

TEST_F(PageControlTest, TheOnlineStateIsWhatThePageSeesWithItsEvent)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    // Several steps joined by commas, to be the single expression Eval needs. The final 0 gives it
    // a result that JSON can carry.
    Eval("(window.__events = [], addEventListener('offline', () => __events.push('offline')), 0)");
    pexa_->PutNetworkAvailable(false);
    EXPECT_TRUE(RunUntil([&] { return Eval("navigator.onLine") == "false"; }));
    // join() returns the bare word only if the event came exactly once; two events would give
    // "offline,offline".
    EXPECT_EQ(Eval("__events.join()"), "\"offline\"");
    // A new document starts offline too; the network itself works.
    pexa_->Reload();
    ASSERT_TRUE(RunUntil([&] { return Eval("window.__events === undefined && navigator.onLine") == "false"; }));
    // The relative URL resolves to the test host, which still answers. Being offline is what the
    // page is told, not a block on its requests.
    EXPECT_EQ(Eval("fetch('/long').then(r => r.status)"), "200");
}

TEST_F(PageControlTest, ADiscardedPageComesBackOnRestore)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    // Nothing has been discarded yet, so there is nothing to restore. In the same way, the second
    // Discard below finds the page already gone.
    EXPECT_FALSE(pexa_->Restore());
    EXPECT_TRUE(pexa_->Discard());
    EXPECT_FALSE(pexa_->Discard());
    RunFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(pexa_->Restore());
    // The document is loaded again after the restore, so the script has to wait for it to be
    // complete.
    EXPECT_TRUE(RunUntil([&] { return Eval("document.readyState") == "\"complete\""; }));
    EXPECT_EQ(Eval("location.href"), "\"https://page.test.invalid/long\"");

    // A second view of the site shares the renderer: neither may end it.
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 200;
    info.height = 200;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    std::shared_ptr<PexaImpl> second;
    CreatePexa(info, second);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->Load("https://page.test.invalid/long"), 0);
    ASSERT_TRUE(RunUntil([&] { return second->GetUrl() == "https://page.test.invalid/long"; }));
    // Refused for both views, because ending the shared renderer would take the other view's page
    // with it.
    EXPECT_FALSE(pexa_->Discard());
    EXPECT_FALSE(second->Discard());
    // The refused discards left the first page running.
    EXPECT_EQ(Eval("1 + 1"), "2");
    second->OnDestroy();
    second.reset();
    // With the second view gone the renderer belongs to this one alone. Its teardown takes a
    // while, so the call is repeated until it succeeds.
    EXPECT_TRUE(RunUntil([&] { return pexa_->Discard(); }, std::chrono::seconds(5)));
}

// The pixel size of an image's 1x form (0 x 0 when empty).
std::pair<int, int> PixelSize(CefRefPtr<CefImage> image)
{
    float scale = 0;
    int width = 0, height = 0;
    // The order of the tests matters: a null or empty image is sorted out before its
    // representation is asked for.
    if (!image || image->IsEmpty() || !image->GetRepresentationInfo(1.0f, scale, width, height)) return {0, 0};
    return {width, height};
}

TEST_F(PageControlTest, ContextAndCachedImagesComeFromThePagesOwnCopy)
{
    gfx::Bitmap wide;
    wide.width = 2000;
    wide.height = 500;
    // Four bytes a pixel, four million in all.
    wide.pixels.assign(2000u * 500 * 4, 0x80);
    std::vector<uint8_t> png;
    ASSERT_TRUE(gfx::PNGCodec::Encode(wide, &png));
    PageEnvironment::pages->Add("https://page.test.invalid/wide.png", {"image/png", std::string(png.begin(), png.end())});
    PageEnvironment::pages->Add("https://page.test.invalid/images",
                                {"text/html", "<body style='margin:0'><img id=wide src=/wide.png "
                                              "style='width:300px;height:75px;display:block'>"
                                              "<p style='margin:0;font-size:40px'>text</p></body>"});
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/images"));
    // Shows that the picture was decoded at its full size, although the page lays it out at 300 x
    // 75. The name wide is the element's id, which the page offers as a global.
    ASSERT_EQ(Eval("wide.naturalWidth"), "2000");
    CefRefPtr<CefBrowserHostBase> host = delegate_->GetHostBase();
    ASSERT_TRUE(host);
    // One reply to an image request. The flag is separate because an empty image is a valid
    // answer.
    struct Answer {
        bool done = false;
        CefRefPtr<CefImage> image;
        std::string extension;
    };
    auto context_image = [&] {
        // Shared with the callback by value, so a reply that comes after the wait has timed out
        // still writes to a live object.
        auto answer = std::make_shared<Answer>();
        host->GetImageForContextNode([answer](CefRefPtr<CefImage> image, const std::string& extension) {
            answer->done = true;
            answer->image = image;
            answer->extension = extension;
        });
        EXPECT_TRUE(RunUntil([&] { return answer->done; }));
        return answer;
    };
    // Opens a context menu with a right click and waits until the host's record of it fits the
    // place: a URL over an image, an empty one elsewhere. This also keeps the record of an earlier
    // menu of the other kind from ending the wait.
    auto menu_at = [&](int x, int y, bool over_image) {
        CefMouseEvent at;
        at.x = x;
        at.y = y;
        host->SendMouseClickEvent(at, MBT_RIGHT, false, 1);
        host->SendMouseClickEvent(at, MBT_RIGHT, true, 1);
        return RunUntil([&] {
            std::string url;
            return host->LastContextMenuImage(&url) && url.empty() != over_image;
        });
    };

    // Before any menu there is no image. The frame keeps the memory it
    // read first.
    base::SysInfo::SetTotalPhysicalMemoryKBForTesting(0x200000);
    std::shared_ptr<Answer> none = context_image();
    base::SysInfo::SetTotalPhysicalMemoryKBForTesting(-1);
    EXPECT_EQ(PixelSize(none->image), std::make_pair(0, 0));
    EXPECT_EQ(none->extension, "");

    ASSERT_TRUE(menu_at(20, 20, true));
    std::shared_ptr<Answer> shrunk = context_image();
    // The 2000 x 500 picture is limited to a width of 1024 and keeps its shape: 500 x 1024 / 2000
    // = 256.
    EXPECT_EQ(PixelSize(shrunk->image), std::make_pair(1024, 256));
    EXPECT_EQ(shrunk->extension, ".png");

    // Through the handler the image lands on the pasteboard.
    MIVO::Pexa::PasteBoardClientAdapter* pasteboard = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetPasteBoard();
    ASSERT_NE(pasteboard, nullptr);
    // Emptied first, so that an earlier record cannot satisfy the wait below.
    pasteboard->Clear();
    MIVO::Pexa::HandlerSeams().get_image_for_context_node(host->GetBrowser());
    MIVO::Pexa::ClipBoardImageData copied;
    // The copy arrives later, so the pasteboard is read again on each pass. The record's image is
    // fetched within the condition itself, which fills copied.
    EXPECT_TRUE(RunUntil([&] {
        MIVO::Pexa::PasteRecordVector records;
        return pasteboard->GetPasteData(records) && !records.empty() && records[0]->GetImgData(copied);
    }));
    EXPECT_EQ(copied.width, 1024);
    EXPECT_EQ(copied.height, 256);

    // A menu over text has no image.
    ASSERT_TRUE(menu_at(20, 100, false));
    EXPECT_EQ(PixelSize(context_image()->image), std::make_pair(0, 0));

    // The cache: the page's own copy at its size; an unknown URL is empty.
    auto cached = [&](const std::string& url) {
        auto answer = std::make_shared<Answer>();
        host->GetImageFromCache(url, [answer](CefRefPtr<CefImage> image) {
            answer->done = true;
            answer->image = image;
        });
        EXPECT_TRUE(RunUntil([&] { return answer->done; })) << url;
        return PixelSize(answer->image);
    };
    // Unlike the image for the context menu, the cached copy is not reduced.
    EXPECT_EQ(cached("https://page.test.invalid/wide.png"), std::make_pair(2000, 500));
    EXPECT_EQ(cached("https://page.test.invalid/unknown.png"), std::make_pair(0, 0));
}

TEST_F(PageControlTest, AHiddenPagePlayingSoundKeepsTheAppRunningInTheBackground)
{
    using MIVO::Pexa::Testing::AdapterTestFace;
    std::ifstream clip(PAGE_TONE_CLIP, std::ios::binary);
    ASSERT_TRUE(clip) << PAGE_TONE_CLIP;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string tone((std::istreambuf_iterator<char>(clip)), std::istreambuf_iterator<char>());
    PageEnvironment::pages->Add("https://page.test.invalid/tone.wav", {"audio/wav", tone});
    PageEnvironment::pages->Add("https://page.test.invalid/audio",
                                {"text/html", "<audio id=a src=/tone.wav loop></audio>"});
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/audio"));
    // Cleared after the load, so the counts below start with the playing.
    AdapterTestFace::ClearCalls();
    // Counts the recorded calls equal to the text. The list is copied once, so both iterators
    // belong to the same vector.
    auto count = [](const std::string& call) {
        std::vector<std::string> calls = AdapterTestFace::Calls();
        return std::count(calls.begin(), calls.end(), call);
    };
    // play() resolves to undefined, which JSON cannot carry, so the word stands in for it once the
    // sound has really started.
    ASSERT_EQ(Eval("a.play().then(() => 'played')"), "\"played\"");
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(count("background.start 2"), 0);  // shown: nothing to keep
    delegate_->OnPause();
    EXPECT_TRUE(RunUntil([&] { return count("background.start 2") == 1; }));
    delegate_->OnContinue();
    EXPECT_TRUE(RunUntil([&] { return count("background.stop 2") == 1; }));
    // Time for a repeated start or stop to appear; the counts after it must still be one each.
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(count("background.start 2"), 1);
    EXPECT_EQ(count("background.stop 2"), 1);

    // Paused while hidden, the page no longer holds it.
    delegate_->OnPause();
    ASSERT_TRUE(RunUntil([&] { return count("background.start 2") == 2; }));
    Eval("(a.pause(), 0)");
    // The view is still hidden here, so this second stop comes from the sound ending and not from
    // the view being shown.
    EXPECT_TRUE(RunUntil([&] { return count("background.stop 2") == 2; }));
    delegate_->OnContinue();
}

}  // namespace

namespace {

// Every value a port delivers, with the thread it came on.
class PortReceiver : public MIVO::Pexa::PexaScriptValueCallback {
public:
    void OnReceiveValue(std::shared_ptr<PexaValue> value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both vectors grow under one lock, so entry i of one belongs to entry i of the other.
        values_.push_back(value);
        threads_.push_back(std::this_thread::get_id());
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_.size();
    }
    std::shared_ptr<PexaValue> at(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Throws on an index past the end, so tests wait for size() first.
        return values_.at(i);
    }
    bool AnyOn(std::thread::id thread)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(threads_.begin(), threads_.end(), thread) != threads_.end();
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<PexaValue>> values_;
    std::vector<std::thread::id> threads_;
};

// Counts the messages it gets and keeps the data and origin of the last one. A port that comes
// along is stored on window, where Eval can reach it, and sends back whatever it receives.
const char kEchoPage[] =
    "<script>window.__events = 0;"
    "onmessage = (e) => { ++__events; window.__data = e.data; window.__origin = e.origin;"
    " if (e.ports.length) { window.__port = e.ports[0]; __port.onmessage = (m) => __port.postMessage(m.data); } };"
    "</script>";

TEST_F(PageControlTest, PortsEchoEachKindThroughTheRealPage)
{
    PageEnvironment::pages->Add("https://page.test.invalid/echo", {"text/html", kEchoPage});
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/echo"));
    std::vector<std::string> ports;
    pexa_->CreateWebMessagePorts(ports);
    // The two ends of one channel: the test keeps ports[0] and the page is given ports[1].
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0], ports[1]);
    auto receiver = std::make_shared<PortReceiver>();
    // Set before the page gets its end, so no reply can arrive without a receiver.
    pexa_->SetPortMessageCallback(ports[0], receiver);
    pexa_->PostWebMessage("init", {ports[1]}, "*");
    // The page must have its port before values are sent; its event counter shows that the message
    // was handled.
    ASSERT_TRUE(RunUntil([&] { return Eval("__events") == "1"; }));
    EXPECT_EQ(Eval("__data"), "\"init\"");
    EXPECT_EQ(Eval("__origin"), "\"\"");

    using Type = PexaValue::Type;
    // The echoes are checked by position below, so the checks have to stay in the order of these
    // pushes.
    std::vector<std::shared_ptr<PexaValue>> sent;
    sent.push_back(std::make_shared<PexaValue>(true));
    sent.push_back(std::make_shared<PexaValue>(7));
    sent.push_back(std::make_shared<PexaValue>(2.5));
    sent.push_back(std::make_shared<PexaValue>(std::string("text")));
    auto binary = std::make_shared<PexaValue>();
    // The length is given because the first byte is zero and would otherwise end the text at once.
    binary->SetBinary(std::string("\x00\x01\xff", 3));
    sent.push_back(binary);
    auto strings = std::make_shared<PexaValue>(Type::STRINGARRAY);
    strings->SetStringArray({"a", "b"});
    sent.push_back(strings);
    for (const auto& value : sent) pexa_->PostPortMessage(ports[0], value);
    ASSERT_TRUE(RunUntil([&] { return receiver->size() == sent.size(); })) << receiver->size();
    EXPECT_FALSE(receiver->AnyOn(std::this_thread::get_id()));  // a pool thread, never the UI thread
    EXPECT_EQ(receiver->at(0)->GetType(), Type::BOOLEAN);
    EXPECT_TRUE(receiver->at(0)->GetBoolean());
    EXPECT_EQ(receiver->at(1)->GetInt(), 7);
    EXPECT_EQ(receiver->at(2)->GetDouble(), 2.5);
    EXPECT_EQ(receiver->at(3)->GetString(), "text");
    EXPECT_EQ(receiver->at(4)->GetType(), Type::BINARY);
    EXPECT_EQ(receiver->at(4)->GetBinary(), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(receiver->at(5)->GetStringArray(), (std::vector<std::string>{"a", "b"}));

    // The page's own values: an integer beyond 32 bits is cut, an error
    // keeps its name and message, a mixed array has no kind.
    Eval("(__port.postMessage(2 ** 40 + 5), __port.postMessage(new TypeError('bad')),"
         " __port.postMessage([1.5, 2]), __port.postMessage([1, 'x']), 0)");
    ASSERT_TRUE(RunUntil([&] { return receiver->size() == sent.size() + 4; }));
    // 2^40 + 5 keeps its low 32 bits, which are 5.
    EXPECT_EQ(receiver->at(6)->GetInt(), 5);
    EXPECT_EQ(receiver->at(7)->GetType(), Type::ERROR);
    EXPECT_EQ(receiver->at(7)->GetErrorName(), "TypeError");
    EXPECT_EQ(receiver->at(7)->GetErrorDescription(), "bad");
    // One fraction is enough to make the whole array one of doubles; the 2 is converted along with
    // it.
    EXPECT_EQ(receiver->at(8)->GetDoubleArray(), (std::vector<double>{1.5, 2}));
    EXPECT_EQ(receiver->at(9)->GetType(), Type::NONE);

    // A handle goes to the page once; a second post sends nothing at all.
    pexa_->PostWebMessage("again", {ports[1]}, "*");
    // A message that was not sent gives no signal, so the loop runs for a while before the counter
    // is checked.
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Eval("__events"), "1");
    // A target that is not the page's origin gets nothing either.
    std::vector<std::string> more;
    pexa_->CreateWebMessagePorts(more);
    pexa_->PostWebMessage("elsewhere", {more[1]}, "https://other.test.invalid/");
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Eval("__events"), "1");
    // Delivered although the page has another path: the target is compared by origin, so "/x"
    // plays no part.
    pexa_->PostWebMessage("here", {more[0]}, "https://page.test.invalid/x");
    EXPECT_TRUE(RunUntil([&] { return Eval("__events") == "2"; }));
    // Closing one end makes the pair unknown.
    pexa_->ClosePort(ports[0]);
    pexa_->PostPortMessage(ports[0], sent[0]);
    RunFor(std::chrono::milliseconds(100));
    // Still the six echoes and the page's four own values: the post to the closed port added
    // nothing.
    EXPECT_EQ(receiver->size(), sent.size() + 4);
}

}  // namespace

namespace {

using MIVO::Pexa::CefRenderWidgetHostViewOSR;
using cef_kit::TouchGesture;

// A render handler whose scroll filter consumes what the test says.
class FilteringRenderHandler : public CefRenderHandler {
public:
    // Gives the views a size to work with, 100 x 100.
    void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 100, 100); }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int) override {}
    void OnScrollStateChanged(CefRefPtr<CefBrowser>, bool scrolling) override { states.push_back(scrolling); }
    bool FilterScrollEvent(CefRefPtr<CefBrowser>, float, float, float, float) override
    {
        // Counts how often the host was asked, apart from its answer, so a test can tell "not
        // asked" from "asked and let through".
        ++asked;
        return consume;
    }
    bool consume = false;
    int asked = 0;
    std::vector<bool> states;
    IMPLEMENT_REFCOUNTING(FilteringRenderHandler);
};

TouchGesture Gesture(TouchGesture::Type type)
{
    TouchGesture g;
    g.type = type;
    // The same movement for each kind of gesture; the tests using this look at the types alone.
    g.delta_y = 10;
    return g;
}

TEST_F(PageControlTest, ViewsOnOneWindowShareACompositorUntilBothReleaseIt)
{
    CefRefPtr<CefBrowser> browser = delegate_->GetHandlerDelegate()->GetBrowser();
    CefRefPtr<FilteringRenderHandler> handler = new FilteringRenderHandler();
    // Held by pointers, so that the test can destroy one view while the other lives on.
    auto first = std::make_unique<CefRenderWidgetHostViewOSR>(77, browser, handler, false, nullptr);
    auto second = std::make_unique<CefRenderWidgetHostViewOSR>(77, browser, handler, false, nullptr);
    CefRenderWidgetHostViewOSR other(78, browser, handler, false, nullptr);
    ASSERT_NE(first->compositor(), nullptr);
    // The compositor belongs to the window number: both views on 77 get the same one, while the
    // view on 78 has its own.
    EXPECT_EQ(first->compositor(), second->compositor());
    EXPECT_NE(first->compositor(), other.compositor());
    EXPECT_EQ(CefRenderWidgetHostViewOSR::UserCount(77), 2);
    // Touching a view makes it the one that the shared compositor draws.
    second->OnTouchPressed();
    EXPECT_EQ(first->compositor()->current_display, second.get());
    second.reset();  // the touched view goes: the compositor stays, drawing nothing
    ASSERT_NE(CefRenderWidgetHostViewOSR::CompositorFor(77), nullptr);
    EXPECT_EQ(CefRenderWidgetHostViewOSR::CompositorFor(77)->current_display, nullptr);
    first->ReleaseCompositor();
    // A second count for the same view would take the number of users below zero, which the check
    // after it rules out.
    first->ReleaseCompositor();  // once only
    EXPECT_EQ(CefRenderWidgetHostViewOSR::CompositorFor(77), nullptr);
    EXPECT_EQ(CefRenderWidgetHostViewOSR::UserCount(77), 0);
    // Window 78 is not affected by the release of 77.
    EXPECT_NE(other.compositor(), nullptr);
}

TEST_F(PageControlTest, ScrollUpdatesPastTheThirdWaitForVsyncAndTheHostMayVetoThem)
{
    CefRefPtr<CefBrowser> browser = delegate_->GetHandlerDelegate()->GetBrowser();
    CefRefPtr<FilteringRenderHandler> handler = new FilteringRenderHandler();
    std::vector<TouchGesture::Type> sent;
    // The last argument receives the gestures that are passed on, here noted by type in the order
    // they come.
    CefRenderWidgetHostViewOSR view(90, browser, handler, true, [&](const TouchGesture& g) { sent.push_back(g.type); });
    view.FilterScrollEventImpl(Gesture(TouchGesture::SCROLL_BEGIN));
    for (int i = 0; i < 6; ++i) view.FilterScrollEventImpl(Gesture(TouchGesture::SCROLL_UPDATE));
    EXPECT_EQ(sent.size(), 4u);  // the begin and three updates
    // Three of the six updates are waiting, and each tick lets one go: 5, 6, then 7 in all.
    for (size_t tick = 1; tick <= 3; ++tick) {
        view.OnVsync();
        EXPECT_EQ(sent.size(), 4 + tick);
    }
    // The queue is empty by now, so a further tick sends nothing.
    view.OnVsync();
    EXPECT_EQ(sent.size(), 7u);
    // The host was asked about all six updates, the ones that had to wait included.
    EXPECT_EQ(handler->asked, 6);
    // A pinch is dropped when pinching is off.
    view.FilterScrollEventImpl(Gesture(TouchGesture::PINCH_BEGIN));
    EXPECT_EQ(sent.size(), 7u);
    // A queue that grew past ten is dropped whole.
    view.FilterScrollEventImpl(Gesture(TouchGesture::SCROLL_BEGIN));
    // Fifteen updates less the three that go out at once are twelve, past the limit of ten.
    // Releasing one a tick would still leave eleven after the next tick, but the queue must be
    // empty.
    for (int i = 0; i < 15; ++i) view.FilterScrollEventImpl(Gesture(TouchGesture::SCROLL_UPDATE));
    view.OnVsync();
    EXPECT_EQ(view.queued(), 0u);

    // The host consuming the update keeps it from the page; a scroll that
    // is switched off never reaches the page or the host.
    handler->consume = true;
    view.FilterScrollEventImpl(Gesture(TouchGesture::SCROLL_UPDATE));
    EXPECT_TRUE(view.scroll_consumed());
    // True means that the event is kept from the page.
    EXPECT_TRUE(view.FilterInputEvent(Gesture(TouchGesture::SCROLL_UPDATE), false));
    EXPECT_FALSE(view.FilterInputEvent(Gesture(TouchGesture::SCROLL_BEGIN), false));  // a new scroll starts clear
    // The scroll state was reported once, by the begin just above.
    EXPECT_EQ(handler->states, std::vector<bool>{true});
    view.SetScrollable(false);
    // The count so far; it must not move once scrolling is off, as the view then decides without
    // the host.
    int asked = handler->asked;
    EXPECT_TRUE(view.FilterInputEvent(Gesture(TouchGesture::SCROLL_BEGIN), false));
    EXPECT_EQ(handler->asked, asked);
    EXPECT_EQ(handler->states.size(), 1u);
    EXPECT_FALSE(view.FilterInputEvent(Gesture(TouchGesture::TAP), false));  // taps still go to the page
}

TEST_F(PageControlTest, TouchPointsBecomeFilteredGestures)
{
    using cef_kit::TouchPoint;
    CefRefPtr<CefBrowser> browser = delegate_->GetHandlerDelegate()->GetBrowser();
    CefRefPtr<FilteringRenderHandler> handler = new FilteringRenderHandler();
    std::vector<TouchGesture::Type> sent;
    CefRenderWidgetHostViewOSR other(91, browser, handler, false, nullptr);
    CefRenderWidgetHostViewOSR view(91, browser, handler, false, [&](const TouchGesture& g) { sent.push_back(g.type); });
    EXPECT_TRUE(view.double_tap_enabled());  // the test engine runs as a "mobile" device
    // Makes the other view the current one, so the switch caused by the press below can be seen.
    other.OnTouchPressed();

    // A drag of six moves, slowed to a stop before the release: no fling.
    std::vector<TouchPoint> points;
    TouchPoint point;
    point.x = 50;
    point.y = 50;
    points.push_back(point);
    // Moves of 20 pixels every 16 ms, which end at y = 170 and 96 ms.
    for (int i = 1; i <= 6; ++i) {
        point.type = TouchPoint::MOVED;
        point.y = 50 + 20 * i;
        point.time_ms = 16 * i;
        points.push_back(point);
    }
    view.SendTouchEventList(points);
    EXPECT_EQ(view.compositor()->current_display, &view);  // the press switched the shared compositor
    // The press gives no gesture of its own. The moves give the begin and six updates, of which
    // three wait for a tick.
    EXPECT_EQ(sent, (std::vector<TouchGesture::Type>{TouchGesture::SCROLL_BEGIN, TouchGesture::SCROLL_UPDATE,
                                                   TouchGesture::SCROLL_UPDATE, TouchGesture::SCROLL_UPDATE}));
    EXPECT_EQ(handler->asked, 6);  // every update passed the host's filter
    point.type = TouchPoint::RELEASED;
    // 904 ms after the last move, long enough for the speed of the drag to have died away.
    point.time_ms = 1000;
    view.SendTouchEvent(point);
    for (int tick = 0; tick < 3; ++tick) view.OnVsync();
    // The four from before, the end and the three updates that had waited.
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[4], TouchGesture::SCROLL_END);  // the end is not held behind the paced updates
    EXPECT_EQ(std::count(sent.begin(), sent.end(), TouchGesture::SCROLL_UPDATE), 6);

    // A touch without moves is a tap once no second touch can follow it;
    // two quick ones are a double tap.
    auto touch = [&](int64_t at) {
        point.type = TouchPoint::PRESSED;
        point.time_ms = at;
        view.SendTouchEvent(point);
        point.type = TouchPoint::RELEASED;
        point.time_ms = at + 50;
        view.SendTouchEvent(point);
    };
    sent.clear();
    // No tap yet, because a second touch could still make it a double one.
    touch(2000);
    EXPECT_TRUE(sent.empty());
    // The time for a second touch is counted from the release at 2050.
    view.OnGestureTimer(2050 + cef_kit::GestureRecognizer::kDoubleTapMs);
    EXPECT_EQ(sent, std::vector<TouchGesture::Type>{TouchGesture::TAP});
    touch(3000);
    // Pressed 100 ms after the release at 3050, so the pair becomes one double tap, with no single
    // tap before it.
    touch(3150);
    EXPECT_EQ(sent, (std::vector<TouchGesture::Type>{TouchGesture::TAP, TouchGesture::DOUBLE_TAP}));
}

TEST_F(PageControlTest, AViewTakesAStrokeFromTheFirstUpdateTheHostConsumes)
{
    using cef_kit::TouchPoint;
    CefRefPtr<CefBrowser> browser = delegate_->GetHandlerDelegate()->GetBrowser();
    CefRefPtr<FilteringRenderHandler> handler = new FilteringRenderHandler();
    // A live page's view: no receiver.
    CefRenderWidgetHostViewOSR view(93, browser, handler, false, nullptr);
    int64_t now = 0;
    // Sends one touch point and returns whether the stroke is taken after it. The clock moves on
    // 16 ms with each call and is never set back, so times keep rising across the strokes.
    auto point = [&](TouchPoint::Type type, int id, float y) {
        TouchPoint p;
        p.type = type;
        p.id = id;
        p.x = 50;
        p.y = y;
        p.time_ms = now += 16;
        view.SendTouchEvent(p);
        return view.stroke_taken();
    };
    struct Case {
        int consumed_from;  // the first update the host consumes (0: none)
        std::vector<bool> taken;  // after the press, each of five moves and the release
    };
    // The first move is still inside the slop: no update.
    for (const Case& c : {Case{0, {false, false, false, false, false, false, false}},
                          Case{1, {false, false, true, true, true, true, true}},
                          Case{3, {false, false, false, false, true, true, true}}}) {
        // Each case starts with a host that consumes nothing, whatever the one before it left
        // behind.
        handler->consume = false;
        int updates = 0;
        std::vector<bool> taken = {point(TouchPoint::PRESSED, 0, 50)};
        for (float y : {52.0f, 70.0f, 90.0f, 110.0f, 130.0f}) {
            // Counts the moves that give an update, from y = 70 on, and switches the host over
            // just before the chosen one is sent. With 3 the moves to 70 and 90 pass and the one
            // to 110 is consumed. With 0 the count never matches.
            if (y > 60 && ++updates == c.consumed_from) handler->consume = true;
            taken.push_back(point(TouchPoint::MOVED, 0, y));
        }
        taken.push_back(point(TouchPoint::RELEASED, 0, 130));
        EXPECT_EQ(taken, c.taken) << c.consumed_from;
        EXPECT_EQ(view.queued(), 0u);  // nothing to pace without a receiver
    }
    // The answer kept from that stroke does not take the next one, a tap.
    EXPECT_TRUE(view.scroll_consumed());
    EXPECT_FALSE(point(TouchPoint::PRESSED, 0, 50));
    EXPECT_FALSE(point(TouchPoint::RELEASED, 0, 50));
    // A taken stroke stays taken until its last finger lifts.
    point(TouchPoint::PRESSED, 0, 50);
    // The host still consumes from the last case, so the first update of this stroke takes it.
    EXPECT_TRUE(point(TouchPoint::MOVED, 0, 90));
    EXPECT_TRUE(point(TouchPoint::PRESSED, 1, 200));
    // From here the host would let updates through, so the stroke stays taken by its own state and
    // not by new answers.
    handler->consume = false;
    // The first finger lifts while the second is still down, which does not end the stroke.
    EXPECT_TRUE(point(TouchPoint::RELEASED, 0, 90));
    EXPECT_TRUE(point(TouchPoint::MOVED, 1, 260));
    EXPECT_TRUE(point(TouchPoint::RELEASED, 1, 260));
    // Both fingers were up before this press, so a new stroke begins and is not taken.
    EXPECT_FALSE(point(TouchPoint::PRESSED, 2, 50));
}

}  // namespace

namespace {

TEST_F(PageControlTest, TypedScriptResults)
{
    ASSERT_TRUE(LoadAndWait("https://page.test.invalid/long"));
    using Type = PexaValue::Type;
    // Runs a script with the last argument true, where Eval passes false, so the value keeps its
    // kind and is not wrapped as JSON by the test. If none arrives, an empty value is returned, so
    // the checks that follow fail without touching a null pointer.
    auto run = [&](const std::string& code) {
        auto callback = std::make_shared<ValueCallback>();
        delegate_->ExecuteJavaScript(code, callback, true);
        EXPECT_TRUE(RunUntil([&] { return callback->value() != nullptr; })) << code;
        return callback->value() ? callback->value() : std::make_shared<PexaValue>();
    };
    std::shared_ptr<PexaValue> three = run("3");
    // A single whole number arrives as a double, while an array of whole numbers below comes as
    // 64-bit integers.
    EXPECT_EQ(three->GetType(), Type::DOUBLE);
    EXPECT_EQ(three->GetDouble(), 3.0);
    EXPECT_EQ(run("[1, 2]")->GetInt64Array(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(run("true")->GetBoolean(), true);
    // A string comes as JSON text, with its quotes and the inner quote escaped.
    EXPECT_EQ(run("'a\"b'")->GetString(), "\"a\\\"b\"");
    // A kind that cannot be carried still calls back, with the explanation as a string, so the
    // caller is not left waiting.
    EXPECT_EQ(run("({a: 1})")->GetString(),
              "This type not support, only string/number/boolean/arraybuffer/array is supported");
    // Mixed elements have a message of their own, distinct from the one for an element that is
    // itself of an unsupported kind.
    EXPECT_EQ(run("[1, 'x']")->GetString(), "This type not support, The elements in the array must be the same.");
    EXPECT_EQ(run("[{}]")->GetString(),
              "This type not support, only string/number/boolean is supported for array elements");
}

}  // namespace


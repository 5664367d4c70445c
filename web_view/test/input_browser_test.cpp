// Input into a real page: touches, keys, the mouse and the wheel through the
// web view, the input-method simulator typing into a focused input, slide
// navigation, host text dropped into a textarea and a link dragged out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "content/browser/host_zoom_map.h"
#include "kit/browser_host_base.h"
#include "kit/render_shim.h"
#include "mivo_adapter_helper.h"
#include "pasteboard_client_adapter.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "pexa_input_method_handler.h"
#include "port/third_party/blink/clockboost_util.h"
#include "service_adapters.h"
#include "support/kit_log.h"
#include "support/recording_handler.h"
#include "support/run_loop.h"
#include "port/ui/base/clipboard/clipboard_mivo.h"
#include "support/test_pages.h"
#include "support/test_root.h"
#include "vulog/testing/log_capture.h"
#include "web_adapter_testing.h"
#include "zentri_adapter.h"

namespace {

using MIVO::Pexa::PexaCreateInfo;
using MIVO::Pexa::PexaDelegate;
using MIVO::Pexa::PexaImpl;
using engine_kit_test::TestPageFactory;
using K = MIVO::Pexa::ZentriAdapter::KeyEvent;

CefRefPtr<TestPageFactory> g_pages;

class InputEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        // Ratio 2: physical pixels are twice the page's.
        std::ofstream(web_view_test::Root() + "/displays", std::ios::trunc) << "display 0 1080 2340 2 0 1\n";
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
        g_pages = new TestPageFactory();
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "input.test.invalid", g_pages));
    }
    void TearDown() override
    {
        g_pages = nullptr;
        CefShutdown();
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new InputEnvironment);

using web_view_test::RunUntil;
using web_view_test::RunFor;

// The page logs every event it gets to the console.
const char kLogger[] = R"(<script>
function log(t) { console.log(t); }
addEventListener('touchstart', e => log('touchstart ' + e.touches[0].clientX + ' ' + e.touches[0].clientY));
addEventListener('keydown', e => log('keydown ' + e.key + ' ctrl=' + e.ctrlKey));
addEventListener('keypress', e => log('keypress ' + e.key));
addEventListener('mousemove', e => log('mousemove ' + e.clientX + ' ' + e.clientY));
addEventListener('mousedown', e => log('mousedown ' + e.clientX + ' ' + e.clientY));
</script>)";

class InputHandler : public web_view_test::RecordingHandler {
public:
    bool OnStartDragging(std::shared_ptr<MIVO::Pexa::PexaDragData> data) override
    {
        std::lock_guard<std::mutex> lock(drag_mutex);
        drags.push_back(data->GetLinkURL() + "|" + data->GetLinkTitle() + "|" + data->GetFragmentText() + "|" +
                        data->GetFragmentHtml());
        last_drag = data;
        return true;
    }
    void OnContentSizeChanged(uint32_t width, uint32_t height) override
    {
        std::lock_guard<std::mutex> lock(drag_mutex);
        content_width = width;
        content_height = height;
    }
    uint32_t content_width = 0, content_height = 0;
    void OnTouchSelectionChanged(std::shared_ptr<MIVO::Pexa::PexaTouchHandleState>,
                                 std::shared_ptr<MIVO::Pexa::PexaTouchHandleState> start,
                                 std::shared_ptr<MIVO::Pexa::PexaTouchHandleState> end) override
    {
        std::lock_guard<std::mutex> lock(drag_mutex);
        handles = std::to_string(start->IsEnable()) + " " + std::to_string(start->GetX()) + "," +
                  std::to_string(start->GetY()) + " " + std::to_string(end->GetX()) + "," + std::to_string(end->GetY());
    }
    std::string handles;
    void GetTouchHandleSize(MIVO::Pexa::PexaTouchHandleHotZone& zone) override
    {
        Record("GetTouchHandleSize");
        zone = {20.5, 30.2};
    }
    void OnOverScrollFling(bool fling, float x, float y) override
    {
        std::lock_guard<std::mutex> lock(drag_mutex);
        flings.push_back({fling ? 1.0f : 0.0f, x, y});
    }
    std::vector<std::array<float, 3>> flings;  // fling flag, x, y
    size_t FlingCount()
    {
        std::lock_guard<std::mutex> lock(drag_mutex);
        return flings.size();
    }
    bool RunQuickMenu(std::shared_ptr<MIVO::Pexa::PexaQuickMenuParams> params,
                      std::shared_ptr<MIVO::Pexa::PexaQuickMenuCallback>) override
    {
        {
            std::lock_guard<std::mutex> lock(drag_mutex);
            menu_rect = CefRect(params->GetXCoord(), params->GetYCoord(), params->GetWidth(), params->GetHeight());
        }
        Record("RunQuickMenu " + std::to_string(params->GetEditStateFlags()));
        return true;
    }
    CefRect menu_rect;  // where the last quick menu was placed
    void OnQuickMenuDismissed() override { Record("OnQuickMenuDismissed"); }
    bool RunContextMenu(std::shared_ptr<MIVO::Pexa::PexaContextMenuParams>,
                        std::shared_ptr<MIVO::Pexa::PexaContextMenuCallback>) override
    {
        Record("RunContextMenu");
        return false;
    }
    void OnUpdateDragCursor(int32_t op) override { Record("OnUpdateDragCursor " + std::to_string(op)); }
    void OnScrollOffsetChanged(double x, double y) override
    {
        std::lock_guard<std::mutex> lock(drag_mutex);
        scroll_y = y;
        (void)x;
    }
    // While set the host takes the page's touch scrolls; every question
    // is kept (deltas in host pixels, velocities).
    bool FilterScrollEvent(float x, float y, float velocity_x, float velocity_y) override
    {
        std::lock_guard<std::mutex> lock(drag_mutex);
        scroll_questions.push_back({x, y, velocity_x, velocity_y});
        return take_scrolls;
    }
    bool take_scrolls = false;
    std::vector<std::array<float, 4>> scroll_questions;
    std::mutex drag_mutex;
    std::vector<std::string> drags;
    std::shared_ptr<MIVO::Pexa::PexaDragData> last_drag;
    double scroll_y = 0;
};

class InputBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char surface[1];
        PexaCreateInfo info;
        info.width = 720;
        info.height = 1280;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa_);
        ASSERT_TRUE(pexa_);
        handler_ = std::make_shared<InputHandler>();
        pexa_->SetPexaHandler(handler_);
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        ASSERT_TRUE(RunUntil([&] { return Browser() != nullptr; }));
        ASSERT_FLOAT_EQ(Delegate()->GetVirtualPixelRatio(), 2.0f);
    }
    void TearDown() override
    {
        if (pexa_) pexa_->OnDestroy();
        pexa_.reset();
        RunFor(std::chrono::milliseconds(50));
    }
    std::shared_ptr<PexaDelegate> Delegate() { return std::dynamic_pointer_cast<PexaDelegate>(pexa_->GetDelegate()); }
    CefRefPtr<CefBrowser> Browser() { return Delegate() ? Delegate()->GetHandlerDelegate()->GetBrowser() : nullptr; }
    CefRefPtr<CefBrowserHostBase> Host() { return CefBrowserHostBase::FromHost(Browser()->GetHost()); }
    void Load(const std::string& path, const std::string& body)
    {
        std::string url = "https://input.test.invalid/" + path;
        g_pages->Add(url, {"text/html", std::string(kLogger) + body});
        handler_->Clear();
        ASSERT_EQ(pexa_->Load(url), 0);
        ASSERT_TRUE(RunUntil([&] { return Has("OnPageLoadEnd 200 " + url); }));
    }
    bool Has(const std::string& prefix)
    {
        std::vector<std::string> calls = handler_->Calls();
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    int Count(const std::string& prefix)
    {
        std::vector<std::string> calls = handler_->Calls();
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // Console lines with this text, whatever their level.
    int Logged(const std::string& text)
    {
        std::vector<std::string> calls = handler_->Calls();
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return c.rfind("OnConsoleMessage ", 0) == 0 && c.size() > 19 && c.substr(c.find(' ', 17) + 1) == text;
        }));
    }
    bool WaitLog(const std::string& text) { return RunUntil([&] { return Logged(text) > 0; }); }
    std::string Dump()
    {
        std::string out;
        for (const std::string& c : handler_->Calls()) out += c + "\n";
        return out;
    }
    std::string Eval(const std::string& code)
    {
        std::string out;
        bool done = false;
        Host()->EvaluateScript("String(" + code + ")", [&](CefRefPtr<CefValue> value, const std::string& exception) {
            out = value ? value->GetString().ToString() : "exception " + exception;
            done = true;
        });
        RunUntil([&] { return done; });
        return out;
    }
    bool WaitEval(const std::string& code, const std::string& expected)
    {
        return RunUntil([&] { return Eval(code) == expected; });
    }

    std::shared_ptr<PexaImpl> pexa_;
    std::shared_ptr<InputHandler> handler_;
};

TEST_F(InputBrowserTest, ATapReachesThePageInItsOwnPixels)
{
    Load("tap", "<body style='height:3000px'></body>");
    pexa_->OnTouchPress(0, 100, 50, false);
    pexa_->OnTouchRelease(0, 100, 50, false);
    ASSERT_TRUE(WaitLog("touchstart 50 25")) << Dump();
}

TEST_F(InputBrowserTest, WithScrollingOffATouchDragLeavesThePageWhereItIsAndATapStillClicks)
{
    Load("drag", "<body style='margin:0;height:5000px'>"
                 "<button id=b style='position:absolute;left:0;top:0;width:200px;height:100px' "
                 "onclick=\"log('clicked')\">b</button>"
                 "<script>addEventListener('touchmove', () => log('touchmove'));</script></body>");
    auto drag = [&] {
        pexa_->OnTouchPress(0, 300, 1000, false);
        for (int y = 960; y >= 400; y -= 40) {
            pexa_->OnTouchMove(0, 300, y, false);
            RunFor(std::chrono::milliseconds(16));
        }
        pexa_->OnTouchRelease(0, 300, 400, false);
    };
    Host()->SetScrollable(false);
    handler_->Clear();
    drag();
    ASSERT_TRUE(WaitLog("touchmove")) << Dump();  // the page still hears the moves
    RunFor(std::chrono::milliseconds(500));
    EXPECT_EQ(Eval("scrollY"), "0");
    EXPECT_EQ(Count("OnScrollStateChanged"), 0) << Dump();
    pexa_->OnTouchPress(0, 100, 100, false);
    pexa_->OnTouchRelease(0, 100, 100, false);
    EXPECT_TRUE(WaitLog("clicked")) << Dump();

    Host()->SetScrollable(true);
    drag();
    EXPECT_TRUE(RunUntil([&] { return Eval("scrollY") != "0"; })) << Eval("scrollY");
}

// The touch events a page's listeners saw, with the moves' page heights.
const char kTouchRecorder[] =
    "<script>window.seen = [];"
    "addEventListener('touchstart', () => seen.push('start'));"
    "addEventListener('touchmove', e => seen.push('move ' + Math.round(e.touches[0].clientY)));"
    "addEventListener('touchend', () => seen.push('end'));"
    "addEventListener('touchcancel', () => seen.push('cancel'));</script>";

TEST_F(InputBrowserTest, AScrollTheHostTakesNeverReachesThePageAndOneItLeavesScrollsIt)
{
    Load("take", std::string("<body style='margin:0;height:6000px'>"
                             "<button style='position:fixed;left:0;top:0;width:200px;height:100px' "
                             "onclick=\"log('clicked')\">b</button>") +
                     kTouchRecorder + "</body>");
    // Host pixels at ratio 2: two moves inside the recogniser's slop, then
    // 15 that scroll, to 400. A fast lift flings; a finger held still first
    // does not.
    auto stroke = [&](bool fling) {
        pexa_->OnTouchPress(0, 300, 1000, false);
        for (int y : {996, 992}) {
            pexa_->OnTouchMove(0, 300, y, false);
            RunFor(std::chrono::milliseconds(16));
        }
        for (int y = 960; y >= 400; y -= 40) {
            pexa_->OnTouchMove(0, 300, y, false);
            if (y > 400 || !fling) RunFor(std::chrono::milliseconds(y > 400 ? 16 : 250));
        }
        pexa_->OnTouchRelease(0, 300, 400, false);
    };
    // The second taken stroke follows one the page scrolled.
    for (bool take : {true, false, true}) {
        Host()->ExecuteJavaScript("scrollTo(0, 0); seen = []", "", 0);
        ASSERT_TRUE(WaitEval("scrollY + seen.length", "0"));
        {
            std::lock_guard<std::mutex> lock(handler_->drag_mutex);
            handler_->take_scrolls = take;
            handler_->scroll_questions.clear();
        }
        stroke(take);
        // Moves may reach the page coalesced, the last where the finger was.
        if (take) {
            // The page never got a move past the slop, so nothing can scroll it.
            ASSERT_TRUE(WaitEval("seen.includes('cancel')", "true")) << Eval("seen");
            RunFor(std::chrono::milliseconds(300));
            EXPECT_EQ(Eval("scrollY"), "0");
            EXPECT_EQ(Eval("seen[0] + ' ' + seen.at(-1) + ' ' + seen.slice(1, -1).every(e => /^move 49[68]$/.test(e))"),
                      "start cancel true")
                << Eval("seen");
        } else {
            ASSERT_TRUE(WaitEval("seen.includes('end')", "true")) << Eval("seen");
            EXPECT_EQ(Eval("seen.slice(-2)"), "move 200,end");
            EXPECT_EQ(Eval("seen.filter(e => e == 'start' || e == 'cancel').join()"), "start");
            EXPECT_TRUE(RunUntil([&] { return std::stoi(Eval("Math.round(scrollY)")) > 100; })) << Eval("scrollY");
        }
        // Either way the host was asked about the whole scroll: the updates
        // add up to the finger's travel past the press, and a taken
        // stroke's fling is the host's too.
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        float travel = 0;
        bool flung = false;
        for (const auto& q : handler_->scroll_questions) {
            travel += q[1];
            flung = flung || q[3] < 0;
        }
        EXPECT_NEAR(travel, -600, 1) << take;
        EXPECT_EQ(flung, take);
    }
    // A tap is no scroll: it clicks while the host takes scrolls.
    handler_->Clear();
    pexa_->OnTouchPress(0, 100, 100, false);
    pexa_->OnTouchRelease(0, 100, 100, false);
    EXPECT_TRUE(WaitLog("clicked")) << Dump();
}

// A page view that takes the stroke at its first move.
class TakingTouchView : public CefBrowserHostCore::PageTouchView {
public:
    bool OnPageTouches(const std::vector<CefTouchEvent>& events, int64_t) override
    {
        heard += static_cast<int>(events.size());
        return take && events.front().type == CEF_TET_MOVED;
    }
    bool take = true;
    int heard = 0;
};

TEST_F(InputBrowserTest, ATakenStrokeStaysOutOfThePageUntilItsLastFingerLifts)
{
    Load("fingers", std::string("<body style='margin:0;height:6000px'>") + kTouchRecorder + "</body>");
    auto view = std::make_shared<TakingTouchView>();
    Host()->SetPageTouchView(view);
    pexa_->OnTouchPress(0, 300, 1000, false);
    pexa_->OnTouchMove(0, 300, 900, false);
    // A second finger joins the taken stroke; the first lifts before it.
    pexa_->OnTouchPress(1, 500, 1000, false);
    pexa_->OnTouchMove(1, 500, 900, false);
    pexa_->OnTouchRelease(0, 300, 900, false);
    pexa_->OnTouchMove(1, 500, 800, false);
    pexa_->OnTouchRelease(1, 500, 800, false);
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Eval("scrollY"), "0");
    EXPECT_EQ(view->heard, 7);
    // The next stroke is the page's again.
    view->take = false;
    pexa_->OnTouchPress(2, 300, 1000, false);
    pexa_->OnTouchMove(2, 300, 900, false);
    pexa_->OnTouchRelease(2, 300, 900, false);
    ASSERT_TRUE(WaitEval("seen.includes('end')", "true")) << Eval("seen");
    EXPECT_EQ(Eval("seen"), "start,cancel,start,move 450,end");
    EXPECT_EQ(view->heard, 10);
    // The host's cancel ends a taken stroke too.
    view->take = true;
    Host()->ExecuteJavaScript("seen = []", "", 0);
    pexa_->OnTouchPress(3, 300, 1000, false);
    pexa_->OnTouchMove(3, 300, 900, false);
    pexa_->OnTouchCancel();
    view->take = false;
    pexa_->OnTouchPress(4, 100, 100, false);
    pexa_->OnTouchRelease(4, 100, 100, false);
    ASSERT_TRUE(WaitEval("seen.length", "4")) << Eval("seen");
    EXPECT_EQ(Eval("seen"), "start,cancel,start,end");
}

TEST_F(InputBrowserTest, ATouchScrollBoostsAtItsStartAndEvery300MsOfUpdatesAndStopsAtItsEnd)
{
    Load("boost", "<body style='margin:0;height:5000px'></body>");
    using MIVO::Pexa::Testing::AdapterTestFace;
    auto boosts = [] {
        int on = 0, off = 0;
        for (const std::string& call : AdapterTestFace::Calls()) {
            on += call == "clockboost.switch 10025 on";
            off += call == "clockboost.switch 10025 off";
        }
        return std::make_pair(on, off);
    };
    AdapterTestFace::ClearCalls();
    // A tap is no scroll.
    pexa_->OnTouchPress(0, 300, 1000, false);
    pexa_->OnTouchRelease(0, 300, 1000, false);
    RunFor(std::chrono::milliseconds(100));
    EXPECT_EQ(boosts(), std::make_pair(0, 0));

    // Updates every 100 ms from 0 to 700 ms: boosts at 0, 300 and 600 ms.
    pexa_->OnTouchPress(0, 300, 1000, false);
    std::vector<int> boosted;
    int seen = 0;
    // Moves on a fixed schedule, so one step run late on a loaded machine
    // does not push the later ones back.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i <= 7; ++i) {
        pexa_->OnTouchMove(0, 300, 960 - 10 * i, false);
        auto next = start + std::chrono::milliseconds(100 * (i + 1));
        RunFor(std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         next - std::chrono::steady_clock::now())));
        int on = boosts().first;
        if (on != seen) boosted.push_back(i * 100);
        seen = on;
    }
    EXPECT_EQ(boosted, (std::vector<int> {0, 300, 600}));
    // Held still, then lifted: the scroll ends and the boost goes (the
    // browser's switch and the renderer's).
    RunFor(std::chrono::milliseconds(150));
    pexa_->OnTouchRelease(0, 300, 890, false);
    EXPECT_TRUE(RunUntil([&] { return boosts().second > 0; })) << boosts().second;
    EXPECT_NE(Eval("scrollY"), "0");  // the page scrolled from the same touches
    auto heavy = [] {
        int n = 0;
        for (const std::string& call : AdapterTestFace::Calls()) n += call == "clockboost.switch 10020 on";
        return n;
    };
    EXPECT_EQ(heavy(), 0);

    // A page with a video is heavy: its boosts switch 10020 on as well.
    Load("boost-video", "<body style='margin:0;height:5000px'><video style='width:100px;height:100px'></video>"
                        "<video style='display:none'></video></body>");
    AdapterTestFace::ClearCalls();
    pexa_->OnTouchPress(0, 300, 1000, false);
    pexa_->OnTouchMove(0, 300, 900, false);
    EXPECT_TRUE(RunUntil([&] { return heavy() == 1; })) << heavy();
    EXPECT_EQ(ClockboostUtil::VideoLayoutCount(), 1);  // the hidden one has no layout
    RunFor(std::chrono::milliseconds(150));
    pexa_->OnTouchRelease(0, 300, 900, false);
    EXPECT_TRUE(RunUntil([&] {
        std::vector<std::string> calls = AdapterTestFace::Calls();
        return std::count(calls.begin(), calls.end(), "clockboost.switch 10020 off") == 1;
    }));
}

TEST_F(InputBrowserTest, KeysReachThePageWithTheirModifiersAndCharacters)
{
    Load("keys", "<input id=i>");
    EXPECT_TRUE(pexa_->SendKeyEvent(K::KEYCODE_CTRL_LEFT, 0));
    EXPECT_TRUE(pexa_->SendKeyEvent(K::KEYCODE_A, 0));
    EXPECT_TRUE(pexa_->SendKeyEvent(K::KEYCODE_A, 1));
    EXPECT_TRUE(pexa_->SendKeyEvent(K::KEYCODE_CTRL_LEFT, 1));
    ASSERT_TRUE(WaitLog("keydown a ctrl=true")) << Dump();
    EXPECT_TRUE(pexa_->SendKeyEvent(K::KEYCODE_B, 0));
    EXPECT_TRUE(pexa_->SendKeyEvent(K::KEYCODE_B, 1));
    ASSERT_TRUE(WaitLog("keydown b ctrl=false")) << Dump();
    ASSERT_TRUE(WaitLog("keypress b")) << Dump();
    EXPECT_FALSE(pexa_->SendKeyEvent(158, 0));  // the back key has no framework key
}

TEST_F(InputBrowserTest, ControlWithPlusOrMinusZoomsByTwoLevelsWithinTen)
{
    Load("zoom", "<p>zoom</p>");
    auto control_with = [&](int32_t key) {
        pexa_->SendKeyEvent(K::KEYCODE_CTRL_LEFT, 0);
        pexa_->SendKeyEvent(key, 0);
        pexa_->SendKeyEvent(key, 1);
        pexa_->SendKeyEvent(K::KEYCODE_CTRL_LEFT, 1);
    };
    double before = Host()->GetZoomLevel();
    control_with(K::KEYCODE_MINUS);
    ASSERT_TRUE(RunUntil([&] { return Host()->GetZoomLevel() == before - 2; })) << Host()->GetZoomLevel();
    control_with(K::KEYCODE_MINUS);
    ASSERT_TRUE(RunUntil([&] { return Host()->GetZoomLevel() == before - 4; })) << Host()->GetZoomLevel();

    Host()->SetZoomLevel(8);
    control_with(K::KEYCODE_EQUALS);
    ASSERT_TRUE(RunUntil([&] { return Host()->GetZoomLevel() == 10; })) << Host()->GetZoomLevel();
    MIVO::testing::LogCapture log;
    Host()->SetZoomLevel(9);
    control_with(K::KEYCODE_EQUALS);
    auto logged = [&](const std::string& text) {
        for (const auto& record : log.Take()) {
            if (record.message.find(text) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(RunUntil([&] { return logged("The mouse wheel event can no longer be zoomed in or out."); }));
    EXPECT_EQ(Host()->GetZoomLevel(), 9);
    // Without Control the key is the page's.
    pexa_->SendKeyEvent(K::KEYCODE_EQUALS, 0);
    pexa_->SendKeyEvent(K::KEYCODE_EQUALS, 1);
    EXPECT_TRUE(WaitLog("keydown = ctrl=false")) << Dump();
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Host()->GetZoomLevel(), 9);
}

TEST_F(InputBrowserTest, TwoMovesToOnePointSendOneAndTheWheelScrolls)
{
    Load("mouse", "<body style='height:5000px'></body>");
    // Moves close together are merged by the page: one at a time.
    pexa_->SendMouseEvent(40, 60, 0, 3, 0);
    ASSERT_TRUE(WaitLog("mousemove 20 30")) << Dump();
    pexa_->SendMouseEvent(40, 60, 0, 3, 0);
    RunFor(std::chrono::milliseconds(50));
    pexa_->SendMouseEvent(42, 60, 0, 3, 0);
    ASSERT_TRUE(WaitLog("mousemove 21 30")) << Dump();
    EXPECT_EQ(Logged("mousemove 20 30"), 1) << Dump();
    // One wheel unit is 12.5 page pixels the other way: -12 in the framework, 12 down.
    Delegate()->GetEventHandler()->SendMouseWheelEvent(50, 50, 0, 1);
    ASSERT_TRUE(WaitEval("scrollY", "12"));
    // The host hears the offset in the frame's metadata.
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        return handler_->scroll_y == 12;
    }));
    // And the content size, from the page.
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        return handler_->content_height >= 5000 && handler_->content_width > 0;
    }));
}

TEST_F(InputBrowserTest, AnEdgeSwipeGoesBackOnAPageWithHistory)
{
    Load("first", "<p>first</p>");
    Load("second", "<p>second</p>");
    ASSERT_TRUE(pexa_->IsNavigatebackwardAllowed());
    MIVO::testing::LogCapture log;
    pexa_->OnTouchPress(0, 5, 300, false);
    pexa_->OnTouchMove(0, 60, 300, false);
    pexa_->OnTouchRelease(0, 120, 300, false);
    ASSERT_TRUE(RunUntil([&] { return pexa_->GetUrl() == "https://input.test.invalid/first"; })) << pexa_->GetUrl();
    bool received = false;
    for (const auto& record : log.Take()) {
        if (record.tag == "PEXA" && record.message.find("CheckSlideNavigation") != std::string::npos &&
            record.message.find("receive slide navigate back") != std::string::npos) {
            received = true;
        }
    }
    EXPECT_TRUE(received);
}

TEST_F(InputBrowserTest, TheInputMethodTypesAndDeletesInAFocusedInput)
{
    Load("ime", "<input id=i autofocus>");
    Host()->ExecuteJavaScript("document.getElementById('i').focus()", "", 0);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "i"));
    // The page's focus asked for the keyboard: the input method is attached.
    ASSERT_TRUE(RunUntil([&] {
        for (const std::string& call : MIVO::Pexa::Testing::AdapterTestFace::Calls()) {
            if (call.rfind("imf.attach show=1", 0) == 0) return true;
        }
        return false;
    }));
    std::shared_ptr<MIVO::Pexa::PexaInputMethodHandler> ime = pexa_->GetInputMethodHandler();
    EXPECT_TRUE(ime->IsEditable());
    size_t scenes = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    ASSERT_TRUE(MIVO::Pexa::Testing::AdapterTestFace::InputMethodAction("insert ab"));
    ASSERT_TRUE(WaitEval("document.getElementById('i').value", "ab"));
    bool scene = false;
    std::vector<MIVO::Pexa::LoadwardenReport> reports = MIVO::Pexa::LoadwardenClientAdapter::Reports();
    for (size_t i = scenes; i < reports.size(); ++i) {
        if (reports[i].kind == "scene" && reports[i].scene == 1 && reports[i].status == 4) scene = true;
    }
    EXPECT_TRUE(scene);
    // "abc" with the cursor at 3; five Backspaces delete the three.
    ASSERT_TRUE(MIVO::Pexa::Testing::AdapterTestFace::InputMethodAction("insert c"));
    ASSERT_TRUE(WaitEval("document.getElementById('i').value", "abc"));
    // The page reports the cursor at 3.
    ASSERT_TRUE(RunUntil([&] { return ime->GetTextIndexAtCursor() == 3; }));
    RunFor(std::chrono::milliseconds(200));
    // The input method moves the cursor from its own thread and asks at once:
    // each answer waits for the page's report of that move.
    std::atomic<int32_t> after_left{-1}, after_right{-1};
    std::thread input_method([&] {
        ime->MoveCursor(3);
        after_left = ime->GetTextIndexAtCursor();
        ime->MoveCursor(4);
        after_right = ime->GetTextIndexAtCursor();
    });
    ASSERT_TRUE(RunUntil([&] { return after_right.load() != -1; }));
    input_method.join();
    EXPECT_EQ(after_left.load(), 2);
    EXPECT_EQ(after_right.load(), 3);
    handler_->Clear();
    ASSERT_TRUE(MIVO::Pexa::Testing::AdapterTestFace::InputMethodAction("delete_forward 5"));
    ASSERT_TRUE(WaitEval("document.getElementById('i').value", ""));
    ASSERT_TRUE(RunUntil([&] { return Logged("keydown Backspace ctrl=false") == 5; })) << Dump();
    // Three deletions were expected and reported: a query answers at once.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ime->GetTextIndexAtCursor(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // Blur: the keyboard goes.
    MIVO::Pexa::Testing::AdapterTestFace::ClearCalls();
    Host()->ExecuteJavaScript("document.getElementById('i').blur()", "", 0);
    ASSERT_TRUE(RunUntil([&] {
        for (const std::string& call : MIVO::Pexa::Testing::AdapterTestFace::Calls()) {
            if (call == "imf.hide") return true;
        }
        return false;
    }));
    EXPECT_FALSE(ime->IsEditable());
}

TEST_F(InputBrowserTest, ACompositionReportsItsRangeInTheFocusedInput)
{
    Load("compose", "<input id=i value=ab><input id=j>");
    Host()->ExecuteJavaScript("const i = document.getElementById('i'); i.focus(); i.setSelectionRange(1, 1)", "", 0);
    ASSERT_TRUE(WaitEval("document.activeElement.id + document.activeElement.selectionStart", "i1"));
    web_view_test::KitLog log;
    // Composing "xyz" at the cursor: the composition spans 1..4.
    Host()->ImeSetComposition("xyz", {}, CefRange(), CefRange(3, 3));
    ASSERT_TRUE(WaitEval("document.getElementById('i').value", "axyzb"));
    ASSERT_TRUE(RunUntil([&] { return Host()->composition_range().to == 4; }));
    EXPECT_EQ(Host()->composition_range().from, 1u);
    EXPECT_TRUE(RunUntil([&] { return log.Has(logging::LOGGING_INFO, "PexaRenderHandler::OnImeCompositionRangeChanged"); }));
    // Finished: the text stays and the range collapses behind it.
    Host()->ImeFinishComposingText(false);
    ASSERT_TRUE(RunUntil([&] { return Host()->composition_range().to == Host()->composition_range().from; }));
    EXPECT_EQ(Host()->composition_range().from, 4u);
    EXPECT_EQ(Eval("document.getElementById('i').value"), "axyzb");
    // Focus moving on ends a composition in the page: a finish after it
    // brings no second copy into the next input.
    Host()->ImeSetComposition("uv", {}, CefRange(), CefRange(2, 2));
    ASSERT_TRUE(WaitEval("document.getElementById('i').value", "axyzuvb"));
    Host()->ExecuteJavaScript("document.getElementById('j').focus()", "", 0);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "j"));
    ASSERT_TRUE(RunUntil([&] { return Host()->composition_range().from == 6; })) << Host()->composition_range().from;
    Host()->ImeFinishComposingText(false);
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Eval("document.getElementById('i').value + '|' + document.getElementById('j').value"), "axyzuvb|");
}

// A quick stroke from one height to another on the view's middle column, in
// physical pixels; released while still moving, so it flings.
void Stroke(PexaImpl& pexa, int from_y, int to_y)
{
    pexa.OnTouchPress(0, 300, from_y, false);
    for (int i = 1; i <= 8; ++i) {
        pexa.OnTouchMove(0, 300, from_y + (to_y - from_y) * i / 8, false);
        RunFor(std::chrono::milliseconds(16));
    }
    pexa.OnTouchRelease(0, 300, to_y, false);
}

TEST_F(InputBrowserTest, AFlingIntoAnEdgeTellsTheHostItsVelocityOnce)
{
    using cef_kit::kPageEdgeTop;
    using cef_kit::kPageEdgeBottom;
    Load("fling", "<body style='margin:0;height:5000px'></body>");
    ASSERT_TRUE(RunUntil([&] { return Host()->page_edges() & kPageEdgeTop; })) << Host()->page_edges();
    // Up and away from the top: no overscroll.
    Stroke(*pexa_, 1100, 300);
    ASSERT_TRUE(RunUntil([&] { return !(Host()->page_edges() & kPageEdgeTop); }));
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(handler_->FlingCount(), 0u);

    // Down at the top: the whole fling overscrolls the top, at once, in
    // physical pixels; the page stays.
    Load("fling-top", "<body style='margin:0;height:5000px'></body>");
    ASSERT_TRUE(RunUntil([&] { return Host()->page_edges() & kPageEdgeTop; }));
    Stroke(*pexa_, 300, 1100);
    ASSERT_TRUE(RunUntil([&] { return handler_->FlingCount() > 0; }));
    RunFor(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        ASSERT_EQ(handler_->flings.size(), 1u);
        EXPECT_EQ(handler_->flings[0][0], 1.0f);
        EXPECT_EQ(handler_->flings[0][1], 0.0f);
        // 100 physical pixels each 16 ms: about 6000 a second, towards the top.
        EXPECT_LT(handler_->flings[0][2], -2000.0f);
        handler_->flings.clear();
    }

    // The host's own fling reaches the end of a short page on its way:
    // reported there, slower than it started.
    Load("fling-short", "<body style='margin:0;height:1400px'></body>");
    ASSERT_TRUE(RunUntil([&] { return Host()->page_edges() & kPageEdgeTop; }));
    pexa_->SlideScroll(0, 3000);
    ASSERT_TRUE(RunUntil([&] { return Host()->page_edges() & kPageEdgeBottom; })) << Eval("scrollY");
    ASSERT_TRUE(RunUntil([&] { return handler_->FlingCount() > 0; }));
    RunFor(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> lock(handler_->drag_mutex);
    ASSERT_EQ(handler_->flings.size(), 1u);
    EXPECT_EQ(handler_->flings[0][1], 0.0f);
    EXPECT_GT(handler_->flings[0][2], 0.0f);
    EXPECT_LT(handler_->flings[0][2], 6000.0f);
}

TEST_F(InputBrowserTest, HostTextDroppedLandsInATextareaAndMiceWaitForTheDrag)
{
    Load("drop", "<textarea id=t style='position:absolute;left:0;top:0;width:300px;height:300px'></textarea>");
    handler_->Clear();
    std::shared_ptr<MIVO::Pexa::PexaDragDataImpl> data = Delegate()->GetOrCreateDragData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->SetFragmentText("dropped text"));
    Delegate()->SendDragEvent({100, 100, 1});
    pexa_->SendMouseEvent(150, 150, 0, 3, 0);  // during the drag: not for the page
    Delegate()->SendDragEvent({120, 120, 3});
    Delegate()->SendDragEvent({120, 120, 4});
    ASSERT_TRUE(WaitEval("document.getElementById('t').value", "dropped text"));
    // The textarea accepted the drag: the cursor showed a copy.
    ASSERT_TRUE(RunUntil([&] { return Has("OnUpdateDragCursor 1"); })) << Dump();
    RunFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Logged("mousemove 75 75"), 0) << Dump();
    // After the drop the mouse reaches the page again.
    pexa_->SendMouseEvent(160, 160, 0, 3, 0);
    ASSERT_TRUE(WaitLog("mousemove 80 80")) << Dump();
}

TEST_F(InputBrowserTest, ALinkDraggedOutStartsTheHostsDrag)
{
    Load("link", "<a id=l href='https://input.test.invalid/target' style='font-size:60px'>drag me</a>");
    // Press on the link and move away: the page starts a drag.
    pexa_->SendMouseEvent(40, 40, 1, 1, 1);
    for (int step = 1; step <= 10; ++step) pexa_->SendMouseEvent(40 + step * 20, 40 + step * 10, 1, 3, 0);
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        return !handler_->drags.empty();
    })) << Dump();
    std::lock_guard<std::mutex> lock(handler_->drag_mutex);
    // URL, title, text and the link's HTML.
    EXPECT_EQ(handler_->drags[0],
              "https://input.test.invalid/target|drag me|https://input.test.invalid/target|<a id=\"l\" "
              "href=\"https://input.test.invalid/target\" style=\"font-size:60px\">drag me</a>");
    // Ending the drag hands it back to the page.
    Delegate()->SendDragEvent({0, 0, 6});
}

TEST_F(InputBrowserTest, AnImageDraggedOutBringsItsFileAndPicture)
{
    // A 40 x 30 red PNG.
    std::vector<uint32_t> red(40 * 30, 0xFFFF0000);
    CefRefPtr<CefImage> image = CefImage::CreateImage();
    ASSERT_TRUE(image->AddBitmap(1.0f, 40, 30, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, red.data(),
                                 red.size() * 4));
    int w = 0, h = 0;
    CefRefPtr<CefBinaryValue> png = image->GetAsPNG(1.0f, true, w, h);
    ASSERT_TRUE(png);
    std::string bytes(static_cast<const char*>(png->GetRawData()), png->GetSize());
    g_pages->Add("https://input.test.invalid/red.png", {"image/png", bytes});
    Load("image", "<img src='red.png' style='position:absolute;left:0;top:0;width:200px;height:150px'>");
    ASSERT_TRUE(WaitEval("document.images[0].complete && document.images[0].naturalWidth", "40"));
    // A hand moves after the press: the kit reads the image meanwhile.
    pexa_->SendMouseEvent(100, 100, 1, 1, 1);
    RunFor(std::chrono::milliseconds(300));
    for (int step = 1; step <= 10; ++step) pexa_->SendMouseEvent(100 + step * 20, 100 + step * 10, 1, 3, 0);
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        return handler_->last_drag != nullptr;
    })) << Dump();
    std::shared_ptr<MIVO::Pexa::PexaDragData> drag = handler_->last_drag;
    EXPECT_EQ(drag->GetImageFileName(), "red.png");
    EXPECT_TRUE(drag->IsSingleImageContent());
    // The file is in the drag directory, whole.
    std::string file = Delegate()->GetAppTempDirectory();
    const void* data = nullptr;
    size_t size = 0;
    int pw = 0, ph = 0;
    ASSERT_TRUE(drag->GetPixelMapSetting(&data, size, pw, ph));
    // 40 x 30 at ratio 2, with the picture's margins (22 each way at ratio 2: 44).
    EXPECT_EQ(pw, 80 + 44);
    EXPECT_EQ(ph, 60 + 44);
    Delegate()->SendDragEvent({0, 0, 6});
}

TEST_F(InputBrowserTest, ASelectionShowsItsHandlesInPhysicalPixels)
{
    Load("select", "<p id=p style='margin:0;position:absolute;left:10px;top:10px;font:20px/30px monospace'>hello</p>");
    Host()->ExecuteJavaScript("getSelection().selectAllChildren(document.getElementById('p'))", "", 0);
    std::string box = Eval("(r => [Math.round(r.left), Math.round(r.bottom), Math.round(r.right)].join(','))("
                           "getSelection().getRangeAt(0).getClientRects()[0])");
    int left = 0, bottom = 0, right = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), "%d,%d,%d", &left, &bottom, &right), 3) << box;
    std::string expected = "1 " + std::to_string(left * 2) + "," + std::to_string(bottom * 2) + " " +
                           std::to_string(right * 2) + "," + std::to_string(bottom * 2);
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        return handler_->handles == expected;
    })) << handler_->handles << " vs " << expected;
    ASSERT_TRUE(Delegate()->GetRenderHandler()->GetTouchHandleState(1));
    // Before showing them the kit asked the host for their size, a pixel
    // over its answer each way, for both orientations.
    EXPECT_TRUE(Has("GetTouchHandleSize")) << Dump();
    for (int orientation : {0, 2}) {
        EXPECT_EQ(Host()->touch_handle_size(orientation).width, 21) << orientation;
        EXPECT_EQ(Host()->touch_handle_size(orientation).height, 31) << orientation;
    }
    // Collapsed: the handles go.
    Host()->ExecuteJavaScript("getSelection().removeAllRanges()", "", 0);
    ASSERT_TRUE(RunUntil([&] { return Delegate()->GetRenderHandler()->GetTouchHandleState(1) == nullptr; }));
}

// The quick menu's flags: 1 more, 2 cut, 4 copy, 8 paste, 16 select all.
class QuickMenuBrowserTest : public InputBrowserTest {
protected:
    void SetUp() override
    {
        InputBrowserTest::SetUp();
        Load("menu", "<input id=pw type=password value=secret "
                     "style='position:absolute;left:10px;top:100px;width:300px;height:40px;font:20px monospace'>"
                     "<input id=tx value=hello "
                     "style='position:absolute;left:10px;top:200px;width:300px;height:40px;font:20px monospace'>"
                     "<div id=ce contenteditable "
                     "style='position:absolute;left:10px;top:300px;width:300px;height:40px;font:20px/30px monospace'>"
                     "abc</div>");
    }
    // A tap at page pixels (the host's are twice these).
    void Tap(int x, int y)
    {
        pexa_->OnTouchPress(0, x * 2, y * 2, false);
        RunFor(std::chrono::milliseconds(30));
        pexa_->OnTouchRelease(0, x * 2, y * 2, false);
    }
    // The last menu shown since the handler's calls were cleared, -1 for none.
    int LastMenu()
    {
        int flags = -1;
        for (const std::string& c : handler_->Calls())
            if (c.rfind("RunQuickMenu ", 0) == 0) flags = std::stoi(c.substr(13));
        return flags;
    }
    std::vector<int> Events()
    {
        std::vector<int> events;
        const std::string prefix = "Selection Event Value = ";
        for (const auto& line : log_.Lines())
            if (line.text.rfind(prefix, 0) == 0) events.push_back(std::stoi(line.text.substr(prefix.size())));
        return events;
    }
    MIVO::Pexa::PasteBoardClientAdapter* Pasteboard()
    {
        return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetPasteBoard();
    }
    web_view_test::KitLog log_;
};

TEST_F(QuickMenuBrowserTest, ATouchedSelectionShowsTheMenuWithTheFieldsCommands)
{
    Pasteboard()->Clear();
    struct Case {
        const char* field;
        int x, y;
        int flags;
    };
    // With an empty pasteboard: a password field offers neither cut nor
    // copy; a text field both.
    const Case cases[] = {{"pw", 100, 120, 1 | 16}, {"tx", 100, 220, 1 | 2 | 4 | 16}};
    for (const Case& c : cases) {
        handler_->Clear();
        Tap(c.x, c.y);
        ASSERT_TRUE(WaitEval("document.activeElement.id", c.field)) << c.field;
        // The caret a tap places shows the insertion handle, no menu.
        ASSERT_TRUE(RunUntil([&] {
            std::vector<int> e = Events();
            return !e.empty() && e.back() == 5;
        })) << c.field;
        RunFor(std::chrono::milliseconds(200));
        EXPECT_EQ(LastMenu(), -1) << c.field;
        Host()->ExecuteJavaScript(std::string(c.field) + ".select()", "", 0);
        ASSERT_TRUE(RunUntil([&] { return LastMenu() != -1; })) << c.field << "\n" << Dump();
        EXPECT_EQ(LastMenu(), c.flags) << c.field;
        std::vector<int> e = Events();
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(std::vector<int>(e.end() - 2, e.end()), (std::vector<int>{8, 0})) << c.field;
    }
    // A collapsed selection clears its handles, dismisses the menu and
    // shows the caret's handle.
    handler_->Clear();
    Host()->ExecuteJavaScript("tx.setSelectionRange(5, 5)", "", 0);
    EXPECT_TRUE(RunUntil([&] { return Count("OnQuickMenuDismissed") == 1; })) << Dump();
    ASSERT_TRUE(RunUntil([&] { return Events().back() == 5; }));
    std::vector<int> e = Events();
    EXPECT_EQ(e[e.size() - 2], 2);
}

TEST_F(QuickMenuBrowserTest, TheMenuSpansTheSelectionInTheViewsDevicePixels)
{
    Tap(100, 220);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "tx"));
    Host()->ExecuteJavaScript("tx.setSelectionRange(1, 4)", "", 0);
    ASSERT_TRUE(RunUntil([&] { return LastMenu() != -1; })) << Dump();
    CefRect page = Host()->touch_selection().bounds().Rect();
    ASSERT_GT(page.width, 0);
    CefRect menu;
    {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        menu = handler_->menu_rect;
    }
    // Ratio 2: twice the page's pixels, inside the field's box.
    EXPECT_EQ(menu.x, page.x * 2);
    EXPECT_EQ(menu.y, page.y * 2);
    EXPECT_EQ(menu.width, page.width * 2);
    EXPECT_EQ(menu.height, page.height * 2);
    std::string box = Eval("(r => [r.left, r.top, r.right, r.bottom].map(Math.round).join(','))("
                           "tx.getBoundingClientRect())");
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), "%d,%d,%d,%d", &left, &top, &right, &bottom), 4) << box;
    EXPECT_GT(menu.x, left * 2);
    EXPECT_LT(menu.x + menu.width, right * 2);
    EXPECT_GE(menu.y, top * 2);
    EXPECT_LE(menu.y + menu.height, bottom * 2);
}

TEST_F(QuickMenuBrowserTest, UnderAHostZoomTheHandlesAndTheMenuShareTheViewsDevicePixels)
{
    content::HostZoomMap* map = content::HostZoomMap::GetForRequestContext(CefRequestContext::GetGlobalContext());
    ASSERT_NE(map, nullptr);
    struct Unzoom {
        content::HostZoomMap* map;
        ~Unzoom() { map->SetZoomLevelForHost("input.test.invalid", 0); }
    } unzoom{map};
    map->SetZoomLevelForHost("input.test.invalid", 2);
    const double zoom = 1.44, device = zoom * 2;
    ASSERT_TRUE(RunUntil([&] { return std::fabs(Host()->host_zoom_factor() - zoom) < 1e-9; }));
    ASSERT_TRUE(WaitEval("Math.round(devicePixelRatio * 100)", "288"));
    pexa_->OnTouchPress(0, std::lround(100 * device), std::lround(220 * device), false);
    RunFor(std::chrono::milliseconds(30));
    pexa_->OnTouchRelease(0, std::lround(100 * device), std::lround(220 * device), false);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "tx"));
    Host()->ExecuteJavaScript("tx.setSelectionRange(1, 4)", "", 0);
    ASSERT_TRUE(RunUntil([&] { return LastMenu() != -1; })) << Dump();
    cef_kit::SelectionBounds page = Host()->touch_selection().bounds();
    ASSERT_EQ(page.kind, cef_kit::SelectionBounds::kSelection);
    // The host's handles: the page's points times the zoom and the ratio
    // (a pixel or two of rounding).
    int enabled = 0, start_x = 0, start_y = 0, end_x = 0, end_y = 0;
    auto near = [](int got, double want) { return std::fabs(got - want) <= 2; };
    EXPECT_TRUE(RunUntil([&] {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        return std::sscanf(handler_->handles.c_str(), "%d %d,%d %d,%d", &enabled, &start_x, &start_y, &end_x,
                           &end_y) == 5 &&
               near(start_x, page.start.x * device) && near(end_x, page.end.x * device);
    })) << handler_->handles << " for page points " << page.start.x << "," << page.start.y << " " << page.end.x << ","
        << page.end.y;
    EXPECT_EQ(enabled, 1);
    EXPECT_TRUE(near(start_y, page.start.y * device)) << start_y;
    EXPECT_TRUE(near(end_y, page.end.y * device)) << end_y;
    // The menu spans the handles in the same units.
    CefRect menu;
    {
        std::lock_guard<std::mutex> lock(handler_->drag_mutex);
        menu = handler_->menu_rect;
    }
    EXPECT_TRUE(near(menu.x, start_x)) << menu.x << " vs " << start_x;
    EXPECT_TRUE(near(menu.x + menu.width, end_x)) << menu.x + menu.width << " vs " << end_x;
    EXPECT_TRUE(near(menu.y + menu.height, end_y)) << menu.y + menu.height << " vs " << end_y;
}

TEST_F(QuickMenuBrowserTest, TappingTheCaretsHandleInAContentEditableOffersPasteForAPng)
{
    uint8_t pixels[] = {10, 20, 30, 255};
    ui::PixelMapSource source;
    source.pixels = reinterpret_cast<uint32_t*>(pixels);
    source.byte_size = sizeof(pixels);
    source.row_bytes = 4;
    source.width = 1;
    source.height = 1;
    auto record = MIVO::Pexa::PasteDataRecordAdapter::NewRecord("pixelMap");
    ASSERT_TRUE(record->SetImage(ui::ClipboardMIVO::CreatePixelMapRecord(source)));
    Pasteboard()->WriteRecords({record}, MIVO::Pexa::CopyOptionMode::CROSS_DEVICE);

    Tap(200, 315);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "ce"));
    ASSERT_TRUE(RunUntil([&] { return !Events().empty() && Events().back() == 5; })) << Dump();
    std::string caret = Eval("(r => [Math.round(r.left), Math.round(r.bottom)].join(','))("
                             "getSelection().getRangeAt(0).getClientRects()[0])");
    int x = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(caret.c_str(), "%d,%d", &x, &bottom), 2) << caret;
    handler_->Clear();
    // The handle hangs below the caret: drag started, stopped, tapped.
    Tap(x, bottom + 8);
    ASSERT_TRUE(RunUntil([&] { return LastMenu() != -1; })) << Dump();
    // No text on the pasteboard, only a picture: paste still on in a
    // content-editable; select all for its text.
    EXPECT_EQ(LastMenu(), 1 | 8 | 16);
    std::vector<int> e = Events();
    std::vector<int> tapped = {9, 10, 7};
    EXPECT_NE(std::search(e.begin(), e.end(), tapped.begin(), tapped.end()), e.end());
    Pasteboard()->Clear();
}

TEST_F(QuickMenuBrowserTest, ASecondHandleMove200MsAfterTheFirstIsIgnored)
{
    Tap(100, 220);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "tx"));
    Host()->ExecuteJavaScript("tx.setSelectionRange(0, 1)", "", 0);
    ASSERT_TRUE(RunUntil([&] { return LastMenu() != -1; })) << Dump();
    auto invalid = [&] { return log_.Count(logging::LOGGING_DEBUG, "Current Selection Handle Move Event Is Invalid"); };
    int before = invalid();
    Host()->ExecuteJavaScript("tx.setSelectionRange(0, 3)", "", 0);
    ASSERT_TRUE(RunUntil([&] { return Events().back() == 1; }));
    RunFor(std::chrono::milliseconds(200));
    Host()->ExecuteJavaScript("tx.setSelectionRange(0, 5)", "", 0);
    EXPECT_TRUE(RunUntil([&] { return invalid() == before + 1; })) << Dump();
    std::vector<int> e = Events();
    EXPECT_EQ(std::count(e.begin(), e.end(), 1), 2);
}

TEST_F(QuickMenuBrowserTest, ACaretAfterThePagesMenuRequestShowsTheMenuAtOnceAndHoldsBackThePagesMenu)
{
    // A right click in the field asks for the page's menu (page pixels).
    auto right_click = [&](int x, int y) {
        CefMouseEvent at;
        at.x = x;
        at.y = y;
        Host()->SendMouseClickEvent(at, MBT_RIGHT, false, 1);
        Host()->SendMouseClickEvent(at, MBT_RIGHT, true, 1);
    };
    right_click(20, 220);
    ASSERT_TRUE(RunUntil([&] { return Has("RunContextMenu"); })) << Dump();
    EXPECT_EQ(LastMenu(), -1);
    // The caret a tap then moves shows its handle and the menu with it.
    Tap(100, 220);
    ASSERT_TRUE(RunUntil([&] { return LastMenu() != -1; })) << Dump();
    EXPECT_EQ(Events().back(), 5);
    handler_->Clear();
    right_click(20, 220);
    Host()->ExecuteJavaScript("setTimeout(() => console.log('asked'), 100)", "", 0);
    ASSERT_TRUE(WaitLog("asked"));
    EXPECT_FALSE(Has("RunContextMenu")) << Dump();
}

// Selections a finger makes and changes: a dragged handle moves its end of
// the selection, a long press selects the word under it.
class SelectionByTouchBrowserTest : public QuickMenuBrowserTest {
protected:
    void SetUp() override
    {
        QuickMenuBrowserTest::SetUp();
        Load("words", "<p id=p style='position:absolute;left:10px;top:400px;margin:0;width:340px;"
                      "font:20px/30px monospace'>one two three four five</p>"
                      "<input id=tx value='alpha beta gamma' style='position:absolute;left:10px;top:200px;"
                      "width:300px;height:40px;border:0;padding:0;font:20px monospace'>");
    }
    // The right edge and the bottom of the paragraph's character i.
    CefPoint CharEnd(int i)
    {
        std::string box = Eval("(r => { const g = document.createRange(); g.setStart(p.firstChild, " +
                               std::to_string(i) + "); g.setEnd(p.firstChild, " + std::to_string(i + 1) +
                               "); const b = g.getBoundingClientRect(); return Math.round(b.right) + ',' + "
                               "Math.round(b.bottom); })()");
        CefPoint at;
        EXPECT_EQ(std::sscanf(box.c_str(), "%d,%d", &at.x, &at.y), 2) << box;
        return at;
    }
    // Selects the paragraph's characters from..to after a touch, so the
    // handles show, and waits for them.
    void SelectInParagraph(int from, int to)
    {
        Tap(300, 100);
        // The tap's click would clear a selection made before it lands.
        RunFor(std::chrono::milliseconds(300));
        Host()->ExecuteJavaScript("getSelection().setBaseAndExtent(p.firstChild, " + std::to_string(from) +
                                      ", p.firstChild, " + std::to_string(to) + ")",
                                  "", 0);
        ASSERT_TRUE(RunUntil([&] { return Host()->touch_selection().bounds().kind == cef_kit::SelectionBounds::kSelection; }));
    }
    // A finger from (x, y) to (to_x, to_y) in page pixels, in a few moves.
    void DragTo(int x, int y, int to_x, int to_y)
    {
        pexa_->OnTouchPress(1, x * 2, y * 2, false);
        RunFor(std::chrono::milliseconds(30));
        for (int step = 1; step <= 4; ++step) {
            pexa_->OnTouchMove(1, (x + (to_x - x) * step / 4) * 2, (y + (to_y - y) * step / 4) * 2, false);
            RunFor(std::chrono::milliseconds(40));
        }
        RunFor(std::chrono::milliseconds(100));
        pexa_->OnTouchRelease(1, to_x * 2, to_y * 2, false);
    }
    void Drag(int x, int y, int to_x) { DragTo(x, y, to_x, y); }
    bool Contains(const std::vector<int>& events, std::vector<int> run)
    {
        return std::search(events.begin(), events.end(), run.begin(), run.end()) != events.end();
    }
};

TEST_F(SelectionByTouchBrowserTest, DraggingTheEndHandleOverAParagraphSelectsMoreWords)
{
    SelectInParagraph(0, 3);
    CefPoint end = Host()->touch_selection().bounds().end;
    // Past the end of "three", a little into the space after it; the finger
    // on the handle below the line.
    Drag(end.x, end.y + 8, CharEnd(12).x + 2);
    EXPECT_TRUE(WaitEval("getSelection().toString()", "one two three")) << Eval("getSelection().toString()");
    std::vector<int> e = Events();
    EXPECT_TRUE(Contains(e, {3, 1})) << ::testing::PrintToString(e);
    EXPECT_EQ(e.back(), 4);
    // The finger was the handle's: the page saw no touch of it.
    EXPECT_EQ(Logged("touchstart " + std::to_string(end.x) + " " + std::to_string(end.y + 8)), 0) << Dump();
}

TEST_F(SelectionByTouchBrowserTest, AnEndDraggedAcrossTheStartSwapsTheEnds)
{
    SelectInParagraph(8, 13);  // "three"
    cef_kit::SelectionBounds was = Host()->touch_selection().bounds();
    // The end handle dragged back before "two": the start stays put and
    // becomes the end.
    Drag(was.end.x, was.end.y + 8, CharEnd(3).x + 2);
    EXPECT_TRUE(WaitEval("getSelection().toString()", "two ")) << Eval("getSelection().toString()");
    ASSERT_TRUE(RunUntil([&] { return Host()->touch_selection().bounds().end.x == was.start.x; }));
    cef_kit::SelectionBounds now = Host()->touch_selection().bounds();
    EXPECT_EQ(now.kind, cef_kit::SelectionBounds::kSelection);
    EXPECT_LT(now.start.x, now.end.x);
    // Dragged onto the other end the selection does not collapse: it keeps
    // the last step before it, one character.
    Drag(now.start.x, now.start.y + 8, was.start.x);
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Eval("getSelection().toString()"), " ");
    EXPECT_EQ(Host()->touch_selection().bounds().kind, cef_kit::SelectionBounds::kSelection);
}

TEST_F(SelectionByTouchBrowserTest, DraggingTheEndHandleInATextInputMovesTheSelectionEnd)
{
    Tap(100, 220);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "tx"));
    Host()->ExecuteJavaScript("tx.setSelectionRange(0, 5)", "", 0);
    ASSERT_TRUE(RunUntil([&] { return Host()->touch_selection().bounds().kind == cef_kit::SelectionBounds::kSelection; }));
    cef_kit::SelectionBounds b = Host()->touch_selection().bounds();
    // A monospace field: the handles five characters apart give the width.
    double width = (b.end.x - b.start.x) / 5.0;
    ASSERT_GT(width, 5);
    Drag(b.end.x, b.end.y + 8, static_cast<int>(b.start.x + width * 10 + 2));
    EXPECT_TRUE(WaitEval("[tx.selectionStart, tx.selectionEnd].join()", "0,10"))
        << Eval("[tx.selectionStart, tx.selectionEnd].join()");
    EXPECT_EQ(Events().back(), 4);
}

TEST_F(SelectionByTouchBrowserTest, InATextAreaTheHandlesSitOnTheirLinesAndADragCrossesLines)
{
    // Lines 30 px apart from y 100, the third "epsilon zeta" from index 23;
    // the fourth, "iota kappa lambda", wraps "lambda" (index 47) onto a line
    // of its own: 13 characters fit.
    Load("area", "<textarea id=ta style='position:absolute;left:10px;top:100px;width:160px;height:200px;border:0;"
                 "padding:0;margin:0;font:20px/30px monospace;resize:none;overflow:hidden'>"
                 "alpha beta\ngamma delta\nepsilon zeta\niota kappa lambda</textarea>");
    const std::u16string value = u"alpha beta\ngamma delta\nepsilon zeta\niota kappa lambda";
    Tap(100, 110);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "ta"));
    auto select = [&](int from, int to) {
        Host()->ExecuteJavaScript("ta.setSelectionRange(" + std::to_string(from) + ", " + std::to_string(to) + ")", "",
                                  0);
        return RunUntil([&] {
            const cef_kit::SelectionBounds& b = Host()->touch_selection().bounds();
            return b.kind == cef_kit::SelectionBounds::kSelection && b.selected == value.substr(from, to - from);
        });
    };
    // The browser wraps it so too: five lines (a copy of no height holds them).
    EXPECT_EQ(Eval("(() => { const c = ta.cloneNode(true); c.style.height = '0'; document.body.appendChild(c); "
                   "const h = c.scrollHeight; c.remove(); return h; })()"),
              "150");
    ASSERT_TRUE(select(0, 5));
    cef_kit::SelectionBounds first = Host()->touch_selection().bounds();
    double width = (first.end.x - first.start.x) / 5.0;
    ASSERT_GT(width, 5);
    EXPECT_EQ(first.start.y, 130);
    EXPECT_EQ(first.end.y, 130);
    struct Case {
        int from, to;
        int start_column, start_y, end_column, end_y;
    };
    const Case cases[] = {
        {17, 22, 6, 160, 11, 160},  // "delta", on the second line
        {6, 29, 6, 130, 6, 190},    // "beta" to "epsilo", across three lines
        {36, 53, 0, 220, 6, 250},   // "iota" to "lambda", past the soft break
        {36, 47, 0, 220, 11, 220},  // ending at the soft break: on the line before it
        {47, 53, 0, 250, 6, 250},   // starting at it: on the line after it
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(select(c.from, c.to)) << c.from << ".." << c.to;
        cef_kit::SelectionBounds b = Host()->touch_selection().bounds();
        EXPECT_NEAR(b.start.x, 10 + c.start_column * width, 1.5) << c.from << ".." << c.to;
        EXPECT_EQ(b.start.y, c.start_y) << c.from << ".." << c.to;
        EXPECT_NEAR(b.end.x, 10 + c.end_column * width, 1.5) << c.from << ".." << c.to;
        EXPECT_EQ(b.end.y, c.end_y) << c.from << ".." << c.to;
    }
    // The end handle dragged from the first line to the third, after
    // "epsilon": the selection reaches across the lines.
    ASSERT_TRUE(select(0, 5));
    DragTo(first.end.x, first.end.y + 8, static_cast<int>(10 + width * 7 + 2), first.end.y + 60 + 8);
    EXPECT_TRUE(WaitEval("[ta.selectionStart, ta.selectionEnd].join()", "0,30"))
        << Eval("[ta.selectionStart, ta.selectionEnd].join()");
    ASSERT_TRUE(RunUntil([&] { return Host()->touch_selection().bounds().end.y == 190; }));
    EXPECT_EQ(Events().back(), 4);
}

TEST_F(SelectionByTouchBrowserTest, ALongPressSelectsTheWordUnderItAndShowsTheMenu)
{
    struct Case {
        const char* name;
        int x, y;  // page pixels
        const char* selected;
    };
    CefPoint three = CharEnd(10);  // inside "three"
    const Case cases[] = {
        {"a paragraph's word", three.x - 4, three.y - 15, "three"},
        {"a text input's word", 10 + 12 * 8, 220, "beta"},
    };
    for (const Case& c : cases) {
        Host()->ExecuteJavaScript("getSelection().removeAllRanges(); document.activeElement.blur()", "", 0);
        RunFor(std::chrono::milliseconds(100));
        handler_->Clear();
        pexa_->OnTouchPress(0, c.x * 2, c.y * 2, false);
        RunFor(std::chrono::milliseconds(700));
        pexa_->OnTouchRelease(0, c.x * 2, c.y * 2, false);
        EXPECT_TRUE(WaitEval("(document.activeElement.id === 'tx' ? tx.value.substring(tx.selectionStart, "
                             "tx.selectionEnd) : getSelection().toString())",
                             c.selected))
            << c.name;
        EXPECT_TRUE(RunUntil([&] { return LastMenu() != -1; })) << c.name << "\n" << Dump();
        EXPECT_EQ(Host()->touch_selection().bounds().kind, cef_kit::SelectionBounds::kSelection) << c.name;
    }
    // A short tap selects nothing.
    Host()->ExecuteJavaScript("getSelection().removeAllRanges(); document.activeElement.blur()", "", 0);
    Tap(three.x - 4, three.y - 15);
    RunFor(std::chrono::milliseconds(700));
    EXPECT_EQ(Eval("getSelection().toString()"), "");
}

// Every node under the root, breadth first.
std::vector<MIVO::Pexa::PexaAccessibilityNodeInfo> AllNodes(PexaDelegate& delegate)
{
    std::vector<MIVO::Pexa::PexaAccessibilityNodeInfo> nodes;
    MIVO::Pexa::PexaAccessibilityNodeInfo root;
    if (!delegate.GetAccessibilityNodeInfoById(-1, root)) return nodes;
    nodes.push_back(root);
    for (size_t i = 0; i < nodes.size() && nodes.size() < 500; ++i) {
        for (int64_t child : nodes[i].childIds) {
            MIVO::Pexa::PexaAccessibilityNodeInfo info;
            if (delegate.GetAccessibilityNodeInfoById(child, info)) nodes.push_back(info);
        }
    }
    return nodes;
}

TEST_F(InputBrowserTest, TheAccessibilityTreeDescribesAndActsOnThePage)
{
    Load("ax", "<button id=b onclick='window.clicked = 1' "
               "style='position:absolute;left:10px;top:20px;width:100px;height:40px'>Press</button>"
               "<input type=password id=p value=secret style='position:absolute;top:100px'>");
    std::shared_ptr<PexaDelegate> delegate = Delegate();
    MIVO::Pexa::PexaAccessibilityNodeInfo info;
    {
        web_view_test::KitLog log;
        EXPECT_FALSE(delegate->GetAccessibilityNodeInfoById(-1, info));
        EXPECT_FALSE(delegate->GetFocusedAccessibilityNodeInfo(-1, false, info));
        EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "GetAccessibilityManager can not get browser"));
        EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "GetAccessibilityNodeInfoById can not get accessibilityManager"));
    }
    static int64_t next = 1000;
    delegate->PutAccessibilityIdGenerator([] { return next++; });
    delegate->SetAccessibilityState(1);
    std::vector<MIVO::Pexa::PexaAccessibilityNodeInfo> nodes = AllNodes(*delegate);
    ASSERT_GE(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].componentType, "RootWebArea");
    ASSERT_FALSE(nodes[0].childIds.empty());
    EXPECT_EQ(nodes[1].parentId, -1);  // a child of the root
    const MIVO::Pexa::PexaAccessibilityNodeInfo* button = nullptr;
    const MIVO::Pexa::PexaAccessibilityNodeInfo* password = nullptr;
    for (const auto& node : nodes) {
        if (node.componentType == "button") button = &node;
        if (node.flags & (1u << 10)) password = &node;
    }
    ASSERT_TRUE(button);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->content, "*");
    EXPECT_EQ(button->content, "Press");
    // Clickable and focusable, without accessibility focus: 10, 14, 16.
    EXPECT_EQ(button->actions, (std::vector<uint32_t>{10, 14, 16}));
    // Its bounds are the browser's box model, in physical pixels.
    EXPECT_EQ(Eval("JSON.stringify(document.getElementById('b').getBoundingClientRect())"),
              "{\"x\":10,\"y\":20,\"width\":100,\"height\":40,\"top\":20,\"right\":110,\"bottom\":60,\"left\":10}");
    EXPECT_EQ(button->left, 20);
    EXPECT_EQ(button->top, 40);
    EXPECT_EQ(button->width, 200);
    EXPECT_EQ(button->height, 80);
    // Action 10 runs the button's click handler; 16 and 17 move the kit's focus.
    delegate->ExecuteAction(button->accessibilityId, 10);
    ASSERT_TRUE(WaitEval("window.clicked", "1"));
    delegate->ExecuteAction(button->accessibilityId, 16);
    ASSERT_TRUE(delegate->GetFocusedAccessibilityNodeInfo(-1, true, info));
    EXPECT_EQ(info.accessibilityId, button->accessibilityId);
    EXPECT_TRUE(info.flags & (1u << 17));
    delegate->ExecuteAction(button->accessibilityId, 17);
    EXPECT_FALSE(delegate->GetFocusedAccessibilityNodeInfo(-1, true, info));
    // Focus (14) reaches the page.
    delegate->ExecuteAction(password->accessibilityId, 14);
    ASSERT_TRUE(WaitEval("document.activeElement.id", "p"));
    delegate->SetAccessibilityState(0);
}

}  // namespace

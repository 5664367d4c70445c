// getDisplayMedia of a real page under Xvfb: the request reaches the host's
// handler, its refusal is what the page gets, and a granted page's track
// shows the root window as the platform's screen capturer reads it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cef_delegate/pexa_seams.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_base.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/kit_log.h"
#include "support/recording_handler.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaCreateInfo;
using MIVO::Pexa::PexaImpl;
using MIVO::Pexa::PexaScreenCaptureAccessRequest;
using MIVO::Pexa::PexaScreenCaptureConfig;
using engine_kit_test::TestPageFactory;
using web_view_test::RunFor;
using web_view_test::RunUntil;

const std::string kPage = "https://screen.test.invalid/page";
CefRefPtr<TestPageFactory> g_pages;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
        g_pages = new TestPageFactory();
        CefRegisterSchemeHandlerFactory("https", "screen.test.invalid", g_pages);
        g_pages->Add(kPage, {"text/html", "<title>page</title>"});
    }
    void TearDown() override
    {
        g_pages = nullptr;
        CefShutdown();
    }
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

class CaptureHandler : public web_view_test::RecordingHandler {
public:
    void OnScreenCaptureRequest(std::shared_ptr<PexaScreenCaptureAccessRequest> request) override
    {
        requests.push_back(request);
    }
    std::vector<std::shared_ptr<PexaScreenCaptureAccessRequest>> requests;
};

// Paints the whole root window one colour (0xRRGGBB).
class ScreenPainter {
public:
    ScreenPainter() : display_(XOpenDisplay(nullptr)) {}
    ~ScreenPainter()
    {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    void Paint(unsigned long rgb)
    {
        Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, root, &attributes);
        width = attributes.width;
        height = attributes.height;
        GC gc = XCreateGC(display_, root, 0, nullptr);
        XSetSubwindowMode(display_, gc, IncludeInferiors);
        XSetForeground(display_, gc, rgb);
        XFillRectangle(display_, root, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(display_, gc);
        XSync(display_, False);
    }
    int width = 0;
    int height = 0;

private:
    Display* display_;
};

// A frame of the page's track: "<width>x<height> r,g,b" of its centre.
const char kGrab[] =
    "(async () => { const t = window.shared.getVideoTracks()[0];"
    " const b = await new ImageCapture(t).grabFrame();"
    " const c = new OffscreenCanvas(b.width, b.height).getContext('2d'); c.drawImage(b, 0, 0);"
    " const d = c.getImageData(b.width >> 1, b.height >> 1, 1, 1).data;"
    " return b.width + 'x' + b.height + ' ' + d[0] + ',' + d[1] + ',' + d[2]; })()";

class DisplayCaptureBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server";
        static char surface[1];
        PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa_);
        ASSERT_TRUE(pexa_);
        handler_ = std::make_shared<CaptureHandler>();
        pexa_->SetPexaHandler(handler_);
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        ASSERT_TRUE(RunUntil([&] { return Browser() != nullptr; }));
        ASSERT_EQ(pexa_->Load(kPage), 0);
        ASSERT_TRUE(RunUntil([&] {
            for (const std::string& call : handler_->Calls()) {
                if (call.rfind("OnPageLoadEnd 200 " + kPage, 0) == 0) return true;
            }
            return false;
        }));
        ASSERT_EQ(Eval("document.title"), "page");
    }
    void TearDown() override
    {
        if (pexa_) pexa_->OnDestroy();
        pexa_.reset();
        RunFor(std::chrono::milliseconds(50));
    }
    CefRefPtr<CefBrowser> Browser()
    {
        auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa_->GetDelegate());
        return delegate ? delegate->GetHandlerDelegate()->GetBrowser() : nullptr;
    }
    // Starts a script whose promise gives text; *out once it settles.
    void Start(const std::string& code, std::string* out)
    {
        CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(Browser()->GetHost());
        host->EvaluateScript(code, [out](CefRefPtr<CefValue> v, const std::string& error) {
            *out = v && v->GetType() == VTYPE_STRING ? v->GetString().ToString() : "error: " + error;
        });
    }
    std::string Eval(const std::string& code)
    {
        std::string out;
        Start("Promise.resolve(" + code + ").then(String)", &out);
        RunUntil([&] { return !out.empty(); });
        return out;
    }
    // Asks for the screen; the request the host got (null if none came).
    std::shared_ptr<PexaScreenCaptureAccessRequest> Ask(std::string* result)
    {
        size_t asked = handler_->requests.size();
        Start("navigator.mediaDevices.getDisplayMedia({video: true}).then(s => { window.shared = s;"
              " return 'tracks ' + s.getVideoTracks().length; }, e => 'refused ' + e.name)",
              result);
        if (!RunUntil([&] { return handler_->requests.size() > asked; })) return nullptr;
        return handler_->requests.back();
    }

    std::shared_ptr<PexaImpl> pexa_;
    std::shared_ptr<CaptureHandler> handler_;
};

TEST_F(DisplayCaptureBrowserTest, RefusedDroppedOrSourcelessRequestsRejectThePage)
{
    struct Case {
        const char* name;
        int answer;  // 0 refuse, 1 drop unanswered, 2 agree with the mode
        int32_t mode;
        const char* expected;
    } cases[] = {
        {"refused", 0, 0, "refused NotAllowedError"},
        {"dropped by the host", 1, 0, "refused NotAllowedError"},
        {"a mode naming no source", 2, 7, "refused NotFoundError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result;
        std::shared_ptr<PexaScreenCaptureAccessRequest> request = Ask(&result);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetOrigin(), "https://screen.test.invalid");
        EXPECT_TRUE(result.empty());  // the page waits for the host
        if (c.answer == 0) request->Refuse();
        if (c.answer == 2) request->Agree(PexaScreenCaptureConfig{c.mode, -1});
        request.reset();
        handler_->requests.clear();
        ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(DisplayCaptureBrowserTest, AGrantedTrackShowsTheScreenAsItChangesUntilStopped)
{
    ScreenPainter root;
    ASSERT_TRUE(root.ok());
    root.Paint(0x2080C0);
    web_view_test::KitLog log;
    std::string result;
    std::shared_ptr<PexaScreenCaptureAccessRequest> request = Ask(&result);
    ASSERT_NE(request, nullptr);
    request->Agree(PexaScreenCaptureConfig{0, -1});
    ASSERT_TRUE(RunUntil([&] { return !result.empty(); }, std::chrono::seconds(20)));
    ASSERT_EQ(result, "tracks 1") << [&] {
        std::string lines;
        for (const auto& line : log.Lines()) {
            if (line.severity >= logging::LOGGING_INFO) lines += line.text + "\n";
        }
        return lines;
    }();
    EXPECT_EQ(log.Count(logging::LOGGING_INFO, "webrtc DesktopCapturer::CreateRawScreenCapturer"), 1);

    std::string frame = Eval(kGrab);
    // The frame is the default display clipped to the root window.
    int width = 0, height = 0, r = -1, g = -1, b = -1;
    ASSERT_EQ(std::sscanf(frame.c_str(), "%dx%d %d,%d,%d", &width, &height, &r, &g, &b), 5) << frame;
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_LE(width, root.width);
    EXPECT_LE(height, root.height);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0x20, 0x80, 0xC0})) << frame;

    // A new colour on the screen reaches the same track.
    root.Paint(0xE01040);
    std::string expected = std::to_string(width) + "x" + std::to_string(height) + " 224,16,64";
    EXPECT_TRUE(RunUntil([&] { return Eval(kGrab) == expected; }, std::chrono::seconds(10)))
        << Eval(kGrab);

    // Stopping the track ends the platform capture.
    Eval("(window.shared.getVideoTracks()[0].stop(), 'stopped')");
    EXPECT_TRUE(RunUntil([&] { return log.Count(logging::LOGGING_DEBUG, "BaseWindowCapturer::~BaseWindowCapturer") == 1; }));
}

// A page closed while it records leaves no capture running.
TEST_F(DisplayCaptureBrowserTest, ClosingThePageEndsItsCapture)
{
    web_view_test::KitLog log;
    std::string result;
    std::shared_ptr<PexaScreenCaptureAccessRequest> request = Ask(&result);
    ASSERT_NE(request, nullptr);
    request->Agree(PexaScreenCaptureConfig{0, -1});
    ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
    ASSERT_EQ(result, "tracks 1");
    pexa_->OnDestroy();
    pexa_.reset();
    EXPECT_TRUE(RunUntil([&] { return log.Count(logging::LOGGING_DEBUG, "BaseWindowCapturer::~BaseWindowCapturer") == 1; },
                         std::chrono::seconds(5)));
}

}  // namespace

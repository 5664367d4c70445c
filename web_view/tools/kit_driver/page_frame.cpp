#include "tools/kit_driver/page_frame.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "base/task.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "mivo_adapter_helper.h"
#include "port/components/viz/service/frame_sinks/external_begin_frame_source_mivo.h"
#include "port/ui/gl/frame_presenter_mivo.h"
#include "support/run_on.h"
#include "support/x_window_pixel.h"
#include "window.h"

namespace kit_driver {
namespace {

// A pixel of the window may differ from the frame by this much per channel
// (the server's visual may round).
constexpr int kTolerance = 2;
// Begin frames the compositor draws after the page's load ends, so the
// frame shown is the page's last one and not a first, unstyled paint.
constexpr int kSettleFrames = 10;

using web_view_test::RunOn;

// The browser's side: its view size and its frames, kept as the last one.
class PageClient : public CefClient, public CefRenderHandler, public CefLoadHandler, public CefLifeSpanHandler {
public:
    PageClient(int width, int height) : width_(width), height_(height) {}
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }

    void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, width_, height_); }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList&, const void* buffer, int width,
                 int height) override
    {
        // Popups and views of another size are dropped, so last_ is either empty or exactly width_
        // * height_ * 4 bytes. Present and the pixel loops index by that size.
        if (type != PET_VIEW || width != width_ || height != height_) return;
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        std::lock_guard<std::mutex> lock(mutex_);
        // Four bytes a pixel, blue first: 800 x 600 gives 1,920,000 bytes. The cast makes the
        // product a size_t before it can overflow an int.
        last_.assign(bytes, bytes + static_cast<size_t>(width) * height * 4);
        ++painted_;
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override
    {
        // The end of a subframe's load does not count; the draws that settle the page are counted
        // from the main frame's load.
        if (frame->IsMain()) loaded_ = true;
    }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code, const CefString&,
                     const CefString& url) override
    {
        if (!frame->IsMain()) return;
        std::fprintf(stderr, "kit_driver: %s did not load: error %d\n", url.ToString().c_str(), static_cast<int>(code));
        failed_ = true;
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser_ = browser; }

    // The last frame and how many came; false before the first.
    bool LastFrame(std::vector<uint8_t>* bgra, int* painted)
    {
        // The compositor thread copies here while the UI thread may be painting; the lock keeps it
        // from seeing half of one frame and half of the next.
        std::lock_guard<std::mutex> lock(mutex_);
        *painted = painted_;
        if (last_.empty()) return false;
        *bgra = last_;
        return true;
    }
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    CefRefPtr<CefBrowser> browser() const { return browser_; }

private:
    int width_, height_;
    std::mutex mutex_;
    std::vector<uint8_t> last_;
    int painted_ = 0;
    // Set in CEF's callbacks; loaded_ is also read on the compositor thread, without the mutex.
    std::atomic<bool> loaded_{false}, failed_{false};
    CefRefPtr<CefBrowser> browser_;
    IMPLEMENT_REFCOUNTING(PageClient);
};

// The display compositor's stand-in: each begin frame draws the browser's
// last frame into the window's surface. Compositor thread.
class CompositorStandIn : public viz::BeginFrameObserver {
public:
    CompositorStandIn(PageClient* client, gl::WindowOutputMivo* output) : client_(client), output_(output) {}
    // Presents on every begin frame once a view exists, even if no new paint came, so a still page
    // that paints once still reaches kSettleFrames. The copy is taken under the client's lock but
    // presented outside it, so a slow present does not hold up OnPaint.
    void OnBeginFrame(const viz::BeginFrameArgs&) override
    {
        ++begin_frames_;
        std::vector<uint8_t> frame;
        int painted = 0;
        if (!client_->LastFrame(&frame, &painted)) return;
        if (!output_->Present(frame.data(), width_, height_)) {
            ++failed_draws_;
            return;
        }
        // Replaced only after a successful present, so it stays the frame the window should be
        // showing.
        drawn_ = std::move(frame);
        ++draws_;
        if (client_->loaded()) ++draws_after_load_;
    }
    void SetSize(int width, int height) { width_ = width, height_ = height; }
    const std::vector<uint8_t>& drawn() const { return drawn_; }
    int begin_frames() const { return begin_frames_; }
    int draws() const { return draws_; }
    int failed_draws() const { return failed_draws_; }
    std::atomic<int>& draws_after_load() { return draws_after_load_; }

private:
    // Neither pointer is owned: PageFrame keeps both objects alive until the observer is removed.
    PageClient* client_;
    gl::WindowOutputMivo* output_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> drawn_;
    int begin_frames_ = 0, draws_ = 0, failed_draws_ = 0;
    // Atomic because the UI loop polls it while draws go on; the plain counters are read only
    // after the observer is gone.
    std::atomic<int> draws_after_load_{0};
};

struct Quarter {
    int r, g, b;
};

}  // namespace

// Besides a failed setup, a page that does not load and a timeout also return 2; 1 means that
// frames were drawn but a pixel differed or a present failed.
int PageFrame(const std::string& url, int width, int height)
{
    MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
    option->SetWindowRect({0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    MIVO::Tolvan::WMError error = MIVO::Tolvan::WMError::WM_OK;
    MIVO::sptr<MIVO::Tolvan::Window> window = MIVO::Tolvan::Window::Create("kit_driver_frame", option, nullptr, error);
    if (!window) {
        std::fprintf(stderr, "kit_driver: no window (error %d)\n", static_cast<int>(error));
        return 2;
    }
    window->Show();
    MIVO::sptr<MIVO::Tolvan::Surface> surface = window->GetSurfaceNode()->GetSurface();
    void* native =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()->CreateNativeWindowFromSurface(&surface);
    if (!native) {
        std::fprintf(stderr, "kit_driver: no native window\n");
        return 2;
    }

    base::Thread compositor("compositor");
    compositor.Start();
    std::unique_ptr<gl::WindowOutputMivo> output;
    // A GL context is current on one thread at a time, so the output is created, used and reset on
    // the compositor thread.
    RunOn(compositor, [&] { output = gl::WindowOutputMivo::Create(native); });
    if (!output) {
        std::fprintf(stderr, "kit_driver: no GL surface on the window\n");
        return 2;
    }

    static char program[] = "kit_driver";
    static char no_sandbox[] = "--no-sandbox";
    static char* argv[] = {program, no_sandbox, nullptr};
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_ERROR;
    if (!CefInitialize(CefMainArgs(2, argv), settings, nullptr, nullptr)) {
        std::fprintf(stderr, "kit_driver: no browser\n");
        // Left to the destructor, the output would be released on this thread instead.
        RunOn(compositor, [&] { output.reset(); });
        return 2;
    }
    CefRefPtr<PageClient> client = new PageClient(width, height);
    CompositorStandIn stand_in(client.get(), output.get());
    stand_in.SetSize(width, height);
    viz::FrameSinkManagerImpl manager;
    std::unique_ptr<viz::ExternalBeginFrameSourceMIVO> source;
    // Begin frames may arrive before the browser exists; LastFrame returns false then and nothing
    // is drawn.
    RunOn(compositor, [&] {
        source = std::make_unique<viz::ExternalBeginFrameSourceMIVO>(0, &manager);
        source->AddObserver(&stand_in);
    });

    CefWindowInfo window_info;
    window_info.SetAsWindowless(nullptr);
    CefRefPtr<CefRequestContext> context = CefRequestContext::CreateContext(CefRequestContextSettings());
    // Creation is asynchronous: true means only that the request was accepted, and the browser
    // itself arrives in OnAfterCreated.
    bool created = CefBrowserHost::CreateBrowser(window_info, client, url, CefBrowserSettings(), nullptr, context);
    // The UI loop runs on the kit's pump until the page was drawn enough
    // times after its load, it failed, or time ran out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool timed_out = false;
    // Runs on the UI thread and posts itself again every 10 ms. Each branch that quits the loop
    // returns without reposting.
    std::function<void()> check = [&] {
        if (client->failed() || stand_in.draws_after_load() >= kSettleFrames) {
            CefQuitMessageLoop();
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            CefQuitMessageLoop();
            return;
        }
        CefPostDelayedTask(TID_UI, CefCreateClosureTask(check), 10);
    };
    // With no browser nothing could load, and the loop would run idle until the deadline.
    if (created) {
        CefPostTask(TID_UI, check);
        CefRunMessageLoop();
    }

    // Once this has run, no begin frame touches stand_in, so its unguarded fields can be read here
    // and the window keeps its last draw.
    RunOn(compositor, [&] {
        source->RemoveObserver(&stand_in);
        source.reset();
    });
    std::vector<uint8_t> drawn = stand_in.drawn();
    int begin_frames = stand_in.begin_frames(), draws = stand_in.draws(), failed_draws = stand_in.failed_draws();
    // Read back while the output still exists, since its surface holds the last draw.
    std::vector<web_view_test::Rgb> shown =
        drawn.empty() ? std::vector<web_view_test::Rgb>() : web_view_test::WindowPixels(window->GetXWindow(), width, height);
    // A frame drawn before a failed load is the blank page's: no pass.
    bool load_failed = client->failed();
    // The browser is null if creation never finished. Closing is forced, so a page's unload
    // handler cannot hold it up, and the references held here are dropped before CefShutdown.
    if (client->browser()) client->browser()->GetHost()->CloseBrowser(true);
    client = nullptr;
    context = nullptr;
    CefShutdown();
    // The reset needs the thread running, so it comes before Stop.
    RunOn(compositor, [&] { output.reset(); });
    compositor.Stop();

    // OnLoadError has already printed the reason.
    if (load_failed) return 2;
    // An empty drawn must not get past this point, because the quarter lookup below indexes it
    // unchecked.
    if (!created || timed_out || drawn.empty()) {
        std::fprintf(stderr, "kit_driver: %s: no frame drawn after the load (%d begin frames, %d draws)\n", url.c_str(),
                     begin_frames, draws);
        return 2;
    }
    size_t pixels = static_cast<size_t>(width) * height, matching = 0;
    // A readback of the wrong size skips the loop, leaves matching at 0 and so ends in FAILED.
    for (size_t i = 0; i < pixels && shown.size() == pixels; ++i) {
        const uint8_t* p = &drawn[i * 4];
        const web_view_test::Rgb& s = shown[i];
        // A frame byte of 100 matches window values 98 to 102, and 103 misses. Alpha, p[3], is not
        // compared.
        if (std::abs(s.b - p[0]) <= kTolerance && std::abs(s.g - p[1]) <= kTolerance && std::abs(s.r - p[2]) <= kTolerance) {
            ++matching;
        }
    }
    // At 800 x 600 the first centre is (200, 150): pixel 150 * 800 + 200 = 120200, byte 480800.
    // The bytes are swapped to red first for printing.
    auto quarter = [&](int x, int y) {
        const uint8_t* p = &drawn[(static_cast<size_t>(y) * width + x) * 4];
        return Quarter{p[2], p[1], p[0]};
    };
    Quarter q[] = {quarter(width / 4, height / 4), quarter(3 * width / 4, height / 4), quarter(width / 4, 3 * height / 4),
                   quarter(3 * width / 4, 3 * height / 4)};
    // One failed present fails the run even if the window matches in the end.
    bool good = matching == pixels && failed_draws == 0;
    std::printf("frame %dx%d: %d begin frames, %d draws (%d failed), window matches the browser frame in %zu of %zu "
                "pixels, quarters rgb(%d,%d,%d) rgb(%d,%d,%d) rgb(%d,%d,%d) rgb(%d,%d,%d): %s\n",
                width, height, begin_frames, draws, failed_draws, matching, pixels, q[0].r, q[0].g, q[0].b, q[1].r,
                q[1].g, q[1].b, q[2].r, q[2].g, q[2].b, q[3].r, q[3].g, q[3].b, good ? "ok" : "FAILED");
    return good ? 0 : 1;
}

}  // namespace kit_driver

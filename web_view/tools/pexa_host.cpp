// pexa_host: a host of the web engine library on the command line. Starts
// the engine, creates one web view, loads a page and prints what arrives.
//
//   pexa_host [--url U] [--size WxH] [--frames N] [--dump-path D]
//             [--frame-statistics] [--add S]... [--delete S]...
//             [--print-switches] [--timeout-ms T] [--pump kit|platform]
//             [--frame-mode screencast|begin-frame] [--skip-alternate-vsync]
//             [--nav U1,U2,...] [--back] [--save-state F] [--restore-state F]
//             [--scheme-host]
//             [--ratio R] [--events FILE] [--register-native NAME:M1,M2,...]... [--op NAME ARGS]...
//             [--native-embed on|off] [--embed-fill COLOUR]
//
// --native-embed on turns the view's native-embed mode on: pages'
// <embed>/<object> of a "native/" type are drawn by this host. Each
// lifecycle record prints "OnNativeEmbedLifecycle status S embed E surface
// N element I type T source U size W x H url P", each forwarded touch
// "OnNativeEmbedTouch embed E id P type T x X y Y scale R". --embed-fill
// (red, green, blue, white, black or #rrggbb) fills each new embed's surface
// with the colour through its native window ("embed fill N ok"). Pages
// https://e.test.invalid/embed.html (the embed at the top left of a blue
// page) and touch.html (the embed at CSS (100, 50); the page logs the
// pointer and touch events it gets) are served by the host.
//
// --register-native registers a native object of those methods on the view
// before the load (a later one of the same name replaces it). Each call
// prints "native NAME.M" and its arguments as quoted texts, and returns
// "NAME.M done". https://bridge.test.invalid/?CODE is a page whose first
// script runs the decoded CODE and logs "bridge <result>" or "bridge threw
// <message>" to the console; the host waits for that line.
//
// --op calls a web-view operation after the load (in order, after the
// --events lines): ARGS are its arguments separated by "," ("-" for none).
// Each prints "op NAME ARGS -> result"; callbacks print "callback NAME
// value" when they come. Operations: Zoom f, ZoomIn, ZoomOut, ScrollTo x,y,
// ScrollBy x,y, PageUp top, PageDown bottom, SlideScroll vx,vy,
// InitialScale s, PutBackgroundColor argb, OnPause, OnContinue, OnOccluded,
// OnUnoccluded, Scale, ContentHeight, Title, GetUrl, LoadWithData data,
// ExecuteJavaScript code, GetHitTestResult, PutNetworkAvailable 0|1,
// RemoveCache 0|1, StoreWebArchive path, Discard, Restore,
// NotifyMemoryLevel n, CreateWebMessagePorts, PostWebMessage text,
// PostPortMessage text, wait ms.
//
// --ratio gives the display that pixel ratio (the view is laid out in
// pixels divided by it). --events replays input after the load, one event a
// line: "press|move|release <id> <x> <y>", "cancel", "back", "key <code>
// <action>", "mouse <x> <y> <button> <action> <count>", "wheel <x> <y> <dx>
// <dy>", "drag <action> <x> <y>" (action start, enter, leave, over, drop,
// end, cancel or its number), "drag-text <text>" (the text of the host's
// drag data, dropped by the next drop), "wait <ms>"; each is printed with
// its result. https://input.test.invalid/drag holds a link to drag out
// and, at CSS (0, 200) to (300, 500), a textarea that logs its value.
//
// --scheme-host loads libscheme_host_sample.so from this program's
// directory: it declares "mivo-test" before start-up and serves its pages to
// the view (tagged "scheme-host") through the native scheme-handler
// interface; the number of ended requests is printed at the end.
//
// --nav loads the URLs one after another once the first page loaded
// (relative ones against --url), --back then goes back one entry, and
// --save-state writes the web view's navigation state to F. --restore-state
// restores the state in F instead of loading --url. Both end by printing
// "history count <n> index <i>" and "current <url>".
// --pump platform runs the UI thread on the platform event handler's loop
// (the engine's UI pump attached to it); kit, the default, drives the
// kit's own pump with CefDoMessageLoopWork. --frame-mode begin-frame asks
// the page for each frame from the view's vsync-driven begin frames and
// prints how many arrived in the second after the load.
//
// Pages of https://page.test.invalid/<colour> (red, green, blue, white) and
// https://input.test.invalid/ (logs its input to the console),
// https://events.test.invalid/<status> ("ok" 200, "missing" 404,
// "unavailable" 503), and https://a.test.invalid/<name> (titled <name>), are
// served by the host itself, so no network is
// needed. The host's handler prints one line per call it gets
// ("OnPageLoadStart <url>", "OnPageLoadEnd <status> <url>", ...).
#include <dlfcn.h>
#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/timerfd.h>
#include <unistd.h>

#include "include/cef_app.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"
#include "include/cef_response.h"
#include "include/cef_scheme.h"
#include "pexa_engine.h"
#include "pexa_handler.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "pexa_delegate_interface.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "pexa_delegate.h"
#include "pexa_impl.h"
#include "pexa_script_values.h"
#include "pexa_value.h"
#include "mivo_adapter_helper.h"
#include "port/base/message_loop/message_pump_mivo.h"
#include "port/components/viz/service/frame_sinks/root_compositor_frame_sink_impl_mivo.h"
#include "native_image_adapter.h"
#include "pexa_native_embed.h"
#include "ui/gl/gl_bindings.h"

namespace {

std::string ColourPage(const std::string& colour)
{
    // The corner pixel changes every animation frame, so that the browser
    // keeps sending frames of an otherwise still page.
    return "<html><head><title>" + colour + "</title><style>html,body{margin:0;height:100%;background:" + colour +
           "}#tick{position:fixed;left:0;top:0;width:1px;height:1px}</style></head><body><div id=tick></div>"
           "<script>let n=0;(function f(){document.getElementById('tick').style.background=(n++%2)?'#000':'#fff';"
           "requestAnimationFrame(f)})()</script></body></html>";
}

// Logs the input it gets to the console, in page pixels.
std::string InputPage()
{
    return "<html><head><title>input</title></head><body style='margin:0;height:3000px'><input id=i>"
           "<script>const log = t => console.log(t);"
           "addEventListener('touchstart', e => log('touchstart ' + e.touches[0].clientX + ' ' + e.touches[0].clientY));"
           "addEventListener('touchend', e => log('touchend ' + e.changedTouches[0].clientX + ' ' + "
           "e.changedTouches[0].clientY));"
           "addEventListener('keydown', e => log('keydown ' + e.key + ' ctrl=' + e.ctrlKey));"
           "addEventListener('keypress', e => log('keypress ' + e.key));"
           "addEventListener('mousemove', e => log('mousemove ' + e.clientX + ' ' + e.clientY));"
           "addEventListener('scroll', () => log('scroll ' + scrollY));</script></body></html>";
}

// A link to drag out and a textarea to drop into; the textarea logs what
// it holds after each change; mouse moves are logged too.
std::string DragPage()
{
    return "<html><head><title>drag</title></head><body style='margin:0'>"
           "<a id=l href='https://input.test.invalid/target' style='font-size:60px'>drag me</a>"
           "<textarea id=t style='position:absolute;left:0;top:200px;width:300px;height:300px'></textarea>"
           "<script>document.getElementById('t').addEventListener('input', e => "
           "console.log('textarea ' + e.target.value));"
           "addEventListener('mousemove', e => console.log('mousemove ' + e.clientX + ' ' + e.clientY));"
           "</script></body></html>";
}

// A page of one native embed: at the top left (embed.html) or at CSS
// (100, 50) with listeners that log the pointer and touch events the page
// gets (touch.html); blue elsewhere, kept painting like the colour pages.
std::string EmbedPage(bool touch)
{
    std::string place = touch ? "position:absolute;left:100px;top:50px;" : "";
    std::string listeners =
        touch ? "for (const t of ['pointerdown', 'pointermove', 'pointerup', 'touchstart', 'touchmove', 'touchend'])"
                " addEventListener(t, e => console.log('page ' + t), true);"
              : "";
    return "<html><head><title>embed</title><style>html,body{margin:0;height:100%;background:#00f}"
           "#tick{position:fixed;right:0;bottom:0;width:1px;height:1px}</style></head><body><div id=tick></div>"
           "<embed id=cam type='Native/camera;x=1' src='x://cam' style='" + place + "width:301px;height:201px'>"
           "<script>" + listeners + "let n=0;(function f(){document.getElementById('tick').style.background="
           "(n++%2)?'#000':'#fff';requestAnimationFrame(f)})()</script></body></html>";
}

class PageHandler : public CefResourceHandler {
public:
    explicit PageHandler(std::string body, int status) : body_(std::move(body)), status_(status) {}
    bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback>) override
    {
        handle_request = true;
        return true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override
    {
        response->SetStatus(status_);
        response->SetMimeType("text/html");
        length = static_cast<int64_t>(body_.size());
    }
    bool Read(void* out, int to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback>) override
    {
        size_t n = std::min(static_cast<size_t>(to_read), body_.size() - offset_);
        std::memcpy(out, body_.data() + offset_, n);
        offset_ += n;
        bytes_read = static_cast<int>(n);
        return n > 0;
    }
    void Cancel() override {}

private:
    std::string body_;
    int status_;
    size_t offset_ = 0;
    IMPLEMENT_REFCOUNTING(PageHandler);
};

// Runs the code its query holds before anything else of the page.
std::string BridgePage()
{
    return "<html><head><title>bridge</title><script>(() => {"
           "const code = decodeURIComponent(location.search.slice(1));"
           "try { console.log('bridge ' + String((0, eval)(code))); }"
           "catch (e) { console.log('bridge threw ' + e.message); }"
           "})();</script></head><body>bridge</body></html>";
}

class PageFactory : public CefSchemeHandlerFactory {
public:
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                         CefRefPtr<CefRequest> request) override
    {
        std::string url = request->GetURL().ToString();
        std::string path = url.substr(url.find('/', strlen("https://")) + 1);
        path = path.substr(0, path.find_first_of("?#"));
        if (url.rfind("https://a.test.invalid/", 0) == 0) {
            return new PageHandler("<title>" + (path.empty() ? std::string("a") : path) + "</title><p>" + path, 200);
        }
        if (url.rfind("https://events.test.invalid/", 0) == 0) {
            if (path == "ok") return new PageHandler("<title>ok</title><p>ok</p>", 200);
            if (path == "unavailable") return new PageHandler("<title>unavailable</title>", 503);
            return new PageHandler("<title>missing</title>", 404);
        }
        if (url.rfind("https://input.test.invalid/drag", 0) == 0) return new PageHandler(DragPage(), 200);
        if (url.rfind("https://input.test.invalid/", 0) == 0) return new PageHandler(InputPage(), 200);
        if (url.rfind("https://bridge.test.invalid/", 0) == 0) return new PageHandler(BridgePage(), 200);
        if (url.rfind("https://e.test.invalid/", 0) == 0) {
            if (path == "embed.html" || path == "touch.html") return new PageHandler(EmbedPage(path == "touch.html"), 200);
            return new PageHandler("<title>missing</title>", 404);
        }
        for (const char* colour : {"red", "green", "blue", "white"}) {
            if (path == colour) return new PageHandler(ColourPage(colour), 200);
        }
        return new PageHandler("<title>missing</title>", 404);
    }
    IMPLEMENT_REFCOUNTING(PageFactory);
};

// Prints what the page does, one line per call; dialogs and menus keep the
// engine's defaults.
class PrintingHandler : public MIVO::Pexa::PexaHandler {
public:
    using Request = std::shared_ptr<MIVO::Pexa::PexaUrlResourceRequest>;
    void OnPageLoadStart(const std::string& url) override { Print("OnPageLoadStart " + url); }
    void OnPageLoadEnd(int32_t status, const std::string& url) override
    {
        Print("OnPageLoadEnd " + std::to_string(status) + " " + url);
        if (url != "about:blank") loaded = true;
    }
    void OnPageLoadError(int32_t code, const std::string& text, const std::string& url) override
    {
        Print("OnPageLoadError " + std::to_string(code) + " " + text + " " + url);
        loaded = true;
    }
    // The page asked for ended, loaded or failed (the blank first page the
    // browser starts with does not count).
    bool loaded = false;
    bool bridge_reported = false;
    void OnPageTitle(const std::string& title) override { Print("OnPageTitle " + title); }
    void OnLoadProgress(int32_t progress) override { Print("OnLoadProgress " + std::to_string(progress)); }
    void OnHttpError(Request request, std::shared_ptr<MIVO::Pexa::PexaUrlResourceResponse> response) override
    {
        Print("OnHttpError " + request->Url() + " " + std::to_string(response->ResponseStatusCode()));
    }
    void OnResourceLoadError(Request request, std::shared_ptr<MIVO::Pexa::PexaUrlResourceError> error) override
    {
        Print("OnResourceLoadError " + request->Url() + " " + std::to_string(error->ErrorCode()));
    }
    bool OnConsoleMessage(const MIVO::Pexa::PexaConsoleLog& log) override
    {
        Print("OnConsoleMessage " + std::to_string(log.level) + " " + log.message);
        if (log.message.rfind("bridge ", 0) == 0) bridge_reported = true;
        return false;
    }
    void OnRenderProcessExited(int32_t reason) override { Print("OnRenderProcessExited " + std::to_string(reason)); }
    void OnRefreshAccessedHistory(const std::string& url, bool is_reload) override
    {
        Print("OnRefreshAccessedHistory " + url + " " + (is_reload ? "1" : "0"));
    }
    void OnPageVisible(const std::string& url) override { Print("OnPageVisible " + url); }
    void OnNavigationEntryCommitted(std::shared_ptr<MIVO::Pexa::PexaLoadCommittedDetails> details) override
    {
        Print("OnNavigationEntryCommitted " + details->GetUrl() + " " + std::to_string(details->GetNavigationType()));
    }
    void OnFirstContentfulPaint(int64_t, int64_t) override { Print("OnFirstContentfulPaint"); }
    bool OnStartDragging(std::shared_ptr<MIVO::Pexa::PexaDragData> data) override
    {
        Print("OnStartDragging " + data->GetLinkURL() + " title " + data->GetLinkTitle() + " text " +
              data->GetFragmentText());
        return true;
    }
    void OnUpdateDragCursor(int32_t op) override { Print("OnUpdateDragCursor " + std::to_string(op)); }
    void OnNativeEmbedLifecycle(std::shared_ptr<MIVO::Pexa::PexaNativeEmbedDataInfo> info) override
    {
        if (!info) return;
        Print("OnNativeEmbedLifecycle status " + std::to_string(info->status) + " embed " + info->embed_id +
              " surface " + info->surface_id + " element " + info->embed_element_id + " type " + info->native_type +
              " source " + info->native_source + " size " + std::to_string(info->width) + " x " +
              std::to_string(info->height) + " url " + info->url);
        if (info->status == 0 && embed_fill) FillSurface(info->surface_id, info->width, info->height);
    }
    void OnNativeEmbedTouch(std::shared_ptr<MIVO::Pexa::PexaNativeEmbedTouchEvent> touch) override
    {
        if (!touch) return;
        char line[256];
        snprintf(line, sizeof(line), "OnNativeEmbedTouch embed %s id %d type %d x %g y %g scale %g",
                 touch->embed_id.c_str(), touch->id, touch->type, touch->x, touch->y, touch->scale);
        Print(line);
    }
    // The colour each new embed surface is filled with (RGB), none to leave
    // them empty.
    bool embed_fill = false;
    float fill[3] = {0, 0, 0};

private:
    // Draws the colour into the native window the surface id names.
    void FillSurface(const std::string& surface_id, int32_t width, int32_t height)
    {
        auto* producer =
            static_cast<MIVO::Pexa::NativeImageProducer*>(MIVO::Pexa::PexaNativeEmbed::NativeWindowOfSurface(surface_id));
        bool filled = producer && width > 0 && height > 0 && producer->BeginFrame(width, height);
        if (filled) {
            gl::g_gl.glClearColor(fill[0], fill[1], fill[2], 1);
            gl::g_gl.glClear(GL_COLOR_BUFFER_BIT);
            filled = producer->EndFrame();
        }
        Print(std::string("embed fill ") + surface_id + (filled ? " ok" : " failed"));
    }

public:

private:
    static void Print(const std::string& line)
    {
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
};

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

bool RunLoopUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        CefDoMessageLoopWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// "red", "green", "blue", "white", "black" or "#rrggbb".
bool ParseColour(const std::string& text, float rgb[3])
{
    static const struct {
        const char* name;
        float rgb[3];
    } kNamed[] = {{"red", {1, 0, 0}}, {"green", {0, 1, 0}}, {"blue", {0, 0, 1}}, {"white", {1, 1, 1}}, {"black", {0, 0, 0}}};
    for (const auto& named : kNamed) {
        if (text == named.name) {
            std::copy(std::begin(named.rgb), std::end(named.rgb), rgb);
            return true;
        }
    }
    if (text.size() != 7 || text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
        return false;
    }
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<float>(std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
    return true;
}

int Usage()
{
    fprintf(stderr, "usage: pexa_host [--url U] [--size WxH] [--frames N] [--dump-path D] [--frame-statistics] [--scheme-host]\n"
                    "                 [--add S]... [--delete S]... [--print-switches] [--timeout-ms T]\n"
                    "                 [--pump kit|platform] [--frame-mode screencast|begin-frame]\n"
                    "                 [--skip-alternate-vsync] [--nav U1,U2,...] [--back]\n"
                    "                 [--save-state F] [--restore-state F] [--scheme-host]\n"
                    "                 [--ratio R] [--events FILE] [--register-native NAME:M1,M2,...]...\n"
                    "                 [--op NAME ARGS]... [--native-embed on|off] [--embed-fill COLOUR]\n");
    return 2;
}

// The history steps: load, navigate, go back, save; or restore. Then the
// history as the web view reports it.
int RunHistory(const std::shared_ptr<MIVO::Pexa::PexaImpl>& pexa, PrintingHandler& handler, const std::string& url,
               const std::vector<std::string>& nav, bool back, const std::string& save_state,
               const std::string& restore_state, long timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto settled = [&] { return handler.loaded && pexa->PageLoadProgress() == 100; };
    auto current = [&] {
        std::shared_ptr<MIVO::Pexa::PexaHistoryListImpl> list = pexa->GetHistoryList();
        const MIVO::Pexa::PexaHistoryItem* item = list ? list->GetItem(list->GetCurrentIndex()) : nullptr;
        return item ? item->url : std::string();
    };
    auto go = [&](const std::function<void()>& action, const std::string& expected) {
        handler.loaded = false;
        action();
        return RunLoopUntil([&] { return settled() && current() == expected; }, deadline);
    };
    if (!restore_state.empty()) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (!ReadFile(restore_state, bytes.get())) {
            fprintf(stderr, "pexa_host: cannot read %s\n", restore_state.c_str());
            return 1;
        }
        bool restored = pexa->RestoreWebState(bytes);
        printf("restore %s\n", restored ? "true" : "false");
        fflush(stdout);
        if (!restored) return 1;
        // The restore replays the entries, then selects the current one.
        int last_count = -1;
        auto stable_since = std::chrono::steady_clock::now();
        RunLoopUntil([&] {
            std::shared_ptr<MIVO::Pexa::PexaHistoryListImpl> list = pexa->GetHistoryList();
            int signature = list ? list->GetListSize() * 1000 + list->GetCurrentIndex() : -1;
            auto now = std::chrono::steady_clock::now();
            if (signature != last_count || !settled()) {
                last_count = signature;
                stable_since = now;
            }
            return now - stable_since > std::chrono::milliseconds(500);
        }, deadline);
    } else {
        std::string base = url.substr(0, url.find('/', url.find("://") + 3) + 1);
        if (!go([&] { pexa->Load(url); }, url)) {
            fprintf(stderr, "pexa_host: %s did not load\n", url.c_str());
            return 1;
        }
        for (const std::string& item : nav) {
            std::string target = item.find("://") == std::string::npos ? base + item : item;
            if (!go([&] { pexa->Load(target); }, target)) {
                fprintf(stderr, "pexa_host: %s did not load\n", target.c_str());
                return 1;
            }
        }
        if (back) {
            std::shared_ptr<MIVO::Pexa::PexaHistoryListImpl> list = pexa->GetHistoryList();
            const MIVO::Pexa::PexaHistoryItem* previous = list ? list->GetItem(list->GetCurrentIndex() - 1) : nullptr;
            if (!previous || !go([&] { pexa->NavigateBack(); }, previous->url)) {
                fprintf(stderr, "pexa_host: cannot go back\n");
                return 1;
            }
        }
        if (!save_state.empty()) {
            std::shared_ptr<std::vector<uint8_t>> state = pexa->SerializeWebState();
            if (!state || !WriteFile(save_state, *state)) {
                fprintf(stderr, "pexa_host: no web state written\n");
                return 1;
            }
            printf("web state %zu bytes\n", state->size());
        }
    }
    std::shared_ptr<MIVO::Pexa::PexaHistoryListImpl> list = pexa->GetHistoryList();
    printf("history count %d index %d\n", list ? list->GetListSize() : 0, list ? list->GetCurrentIndex() : -1);
    printf("current %s\n", current().c_str());
    fflush(stdout);
    return 0;
}

}  // namespace

// The natives print their calls; their answers live as long as the host.
void RegisterNatives(const std::shared_ptr<MIVO::Pexa::PexaImpl>& pexa,
                     const std::vector<std::pair<std::string, std::vector<std::string>>>& natives)
{
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    if (!delegate) return;
    // Objects reach pages through the view's browser, made on the UI loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!delegate->GetHandlerDelegate()->GetBrowser() && std::chrono::steady_clock::now() < deadline) {
        CefDoMessageLoopWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static std::vector<std::unique_ptr<std::string>> answers;
    for (const auto& native : natives) {
        std::vector<const char*> names;
        std::vector<MIVO::Pexa::PexaNativeMethodCallback> callbacks;
        for (const std::string& method : native.second) {
            names.push_back(method.c_str());
            std::string full = native.first + "." + method;
            answers.push_back(std::make_unique<std::string>(full + " done"));
            char* answer = &(*answers.back())[0];
            callbacks.push_back([full, answer](const char** argv, int32_t argc) {
                std::string line = "native " + full;
                for (int32_t i = 0; i < argc; ++i) line += std::string(" \"") + (argv[i] ? argv[i] : "") + "\"";
                printf("%s\n", line.c_str());
                fflush(stdout);
                return answer;
            });
        }
        delegate->RegisterNativeLumoJSFunction(native.first.c_str(), names.data(), callbacks,
                                               static_cast<int32_t>(names.size()));
        printf("registered native %s\n", native.first.c_str());
    }
    fflush(stdout);
}

// Callbacks of --op operations print from whatever thread they come on.
std::mutex g_print_lock;
void PrintCallback(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> guard(g_print_lock);
    printf("callback %s %s\n", name.c_str(), value.c_str());
    fflush(stdout);
}

std::string ValueText(const std::shared_ptr<MIVO::Pexa::PexaValue>& value)
{
    using Type = MIVO::Pexa::PexaValue::Type;
    if (!value) return "null";
    switch (value->GetType()) {
        case Type::BOOLEAN: return value->GetBoolean() ? "true" : "false";
        case Type::INTEGER: return std::to_string(value->GetInt());
        case Type::DOUBLE: return std::to_string(value->GetDouble());
        case Type::STRING: return value->GetString();
        default: return "type " + std::to_string(static_cast<int>(value->GetType()));
    }
}

class PrintingValueCallback : public MIVO::Pexa::PexaScriptValueCallback {
public:
    explicit PrintingValueCallback(std::string name) : name_(std::move(name)) {}
    void OnReceiveValue(std::shared_ptr<MIVO::Pexa::PexaValue> value) override { PrintCallback(name_, ValueText(value)); }

private:
    std::string name_;
};

class PrintingStringCallback : public MIVO::Pexa::PexaStringCallback {
public:
    void OnReceiveValue(std::string value) override { PrintCallback("StoreWebArchive", value); }
};

std::vector<std::string> SplitArgs(const std::string& text)
{
    std::vector<std::string> out;
    if (text == "-") return out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) out.push_back(part);
    return out;
}

// One --op: its printed result ("malformed" or "unknown" when refused).
std::string RunOp(const std::shared_ptr<MIVO::Pexa::PexaImpl>& pexa, const std::string& name,
                  const std::vector<std::string>& a, std::vector<std::string>& ports)
{
    auto number = [&](size_t i, double* out) {
        if (i >= a.size()) return false;
        char* end = nullptr;
        *out = strtod(a[i].c_str(), &end);
        return end && *end == '\0' && !a[i].empty();
    };
    double x = 0, y = 0;
    auto two = [&] { return a.size() == 2 && number(0, &x) && number(1, &y); };
    auto one = [&] { return a.size() == 1 && number(0, &x); };
    auto none = [&] { return a.empty(); };
    if (name == "Zoom") return one() ? std::to_string(pexa->Zoom(static_cast<float>(x))) : "malformed";
    if (name == "ZoomIn") return none() ? std::to_string(pexa->ZoomIn()) : "malformed";
    if (name == "ZoomOut") return none() ? std::to_string(pexa->ZoomOut()) : "malformed";
    if (name == "ScrollTo" || name == "ScrollBy" || name == "SlideScroll") {
        if (!two()) return "malformed";
        if (name == "ScrollTo") pexa->ScrollTo(static_cast<float>(x), static_cast<float>(y));
        if (name == "ScrollBy") pexa->ScrollBy(static_cast<float>(x), static_cast<float>(y));
        if (name == "SlideScroll") pexa->SlideScroll(static_cast<float>(x), static_cast<float>(y));
        return "ok";
    }
    if (name == "PageUp" || name == "PageDown") {
        if (!one()) return "malformed";
        if (name == "PageUp") pexa->PageUp(x != 0);
        if (name == "PageDown") pexa->PageDown(x != 0);
        return "ok";
    }
    if (name == "InitialScale") return one() ? (pexa->InitialScale(static_cast<float>(x)), "ok") : "malformed";
    if (name == "PutBackgroundColor") {
        return one() ? (pexa->PutBackgroundColor(static_cast<int32_t>(static_cast<uint32_t>(x))), "ok") : "malformed";
    }
    if (name == "NotifyMemoryLevel") return one() ? (pexa->NotifyMemoryLevel(static_cast<int32_t>(x)), "ok") : "malformed";
    if (name == "PutNetworkAvailable") return one() ? (pexa->PutNetworkAvailable(x != 0), "ok") : "malformed";
    if (name == "RemoveCache") return one() ? (pexa->RemoveCache(x != 0), "ok") : "malformed";
    if (!none() && (name == "OnPause" || name == "OnContinue" || name == "OnOccluded" || name == "OnUnoccluded" ||
                    name == "Scale" || name == "ContentHeight" || name == "Title" || name == "GetUrl" ||
                    name == "GetHitTestResult" || name == "Discard" || name == "Restore" ||
                    name == "CreateWebMessagePorts")) {
        return "malformed";
    }
    if (name == "OnPause") return pexa->OnPause(), "ok";
    if (name == "OnContinue") return pexa->OnContinue(), "ok";
    if (name == "OnOccluded") return pexa->OnOccluded(), "ok";
    if (name == "OnUnoccluded") return pexa->OnUnoccluded(), "ok";
    if (name == "Scale") return std::to_string(pexa->Scale());
    if (name == "ContentHeight") return std::to_string(pexa->ContentHeight());
    if (name == "Title") return pexa->Title();
    if (name == "GetUrl") return pexa->GetUrl();
    if (name == "Discard") return pexa->Discard() ? "true" : "false";
    if (name == "Restore") return pexa->Restore() ? "true" : "false";
    if (name == "GetHitTestResult") {
        std::shared_ptr<MIVO::Pexa::HitTestResult> hit = pexa->GetHitTestResult();
        return std::to_string(hit->GetType()) + " " + hit->GetExtra();
    }
    if (name == "CreateWebMessagePorts") {
        size_t before = ports.size();
        pexa->CreateWebMessagePorts(ports);
        if (ports.size() != before + 2) return "none";
        // The first stays with the host; its values are printed.
        pexa->SetPortMessageCallback(ports[before], std::make_shared<PrintingValueCallback>("port"));
        return "2";
    }
    // The rest take one text (commas kept).
    std::string text;
    for (size_t i = 0; i < a.size(); ++i) text += (i ? "," : "") + a[i];
    if (name == "LoadWithData") return std::to_string(pexa->LoadWithData(text, "text/html", ""));
    if (name == "ExecuteJavaScript") {
        pexa->ExecuteJavaScript(text, std::make_shared<PrintingValueCallback>("ExecuteJavaScript"), false);
        return "ok";
    }
    if (name == "StoreWebArchive") {
        pexa->StoreWebArchive(text, false, std::make_shared<PrintingStringCallback>());
        return "ok";
    }
    if (name == "PostWebMessage" || name == "PostPortMessage") {
        if (ports.size() < 2) return "no ports";
        if (name == "PostWebMessage") pexa->PostWebMessage(text, {ports[ports.size() - 1]}, "*");
        if (name == "PostPortMessage") pexa->PostPortMessage(ports[ports.size() - 2], std::make_shared<MIVO::Pexa::PexaValue>(text));
        return "ok";
    }
    return "unknown";
}

int main(int argc, char** argv)
{
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 1080;
    info.height = 2340;
    std::string url = "https://page.test.invalid/red";
    long frames_wanted = 1;
    long timeout_ms = 30000;
    bool print_switches = false;
    bool scheme_host = false;
    bool platform_pump = false;
    bool begin_frame_mode = false;
    bool skip_alternate = false;
    std::vector<std::string> nav;
    bool back = false;
    std::string save_state, restore_state;
    double ratio = 0;
    std::string events_file;
    std::vector<std::pair<std::string, std::vector<std::string>>> natives;
    std::vector<std::string> ops;
    bool native_embed = false;
    bool fill_set = false;
    float embed_fill[3] = {0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--url" && value(v)) {
            url = v;
        } else if (arg == "--size" && value(v)) {
            unsigned w = 0, h = 0;
            char extra = 0;
            if (sscanf(v.c_str(), "%ux%u%c", &w, &h, &extra) != 2 || w == 0 || h == 0 || w > 8192 || h > 8192) {
                fprintf(stderr, "pexa_host: bad size '%s'\n", v.c_str());
                return 2;
            }
            info.width = w;
            info.height = h;
        } else if (arg == "--frames" && value(v)) {
            frames_wanted = strtol(v.c_str(), nullptr, 10);
            if (frames_wanted < 0) return Usage();
        } else if (arg == "--timeout-ms" && value(v)) {
            timeout_ms = strtol(v.c_str(), nullptr, 10);
        } else if (arg == "--dump-path" && value(v)) {
            info.init_args.frame_dump_path = v;
        } else if (arg == "--frame-statistics") {
            info.init_args.frame_statistics = true;
        } else if (arg == "--add" && value(v)) {
            info.init_args.switches_to_add.push_back(v);
        } else if (arg == "--delete" && value(v)) {
            info.init_args.switches_to_delete.push_back(v);
        } else if (arg == "--pump" && value(v) && (v == "kit" || v == "platform")) {
            platform_pump = v == "platform";
        } else if (arg == "--frame-mode" && value(v) && (v == "screencast" || v == "begin-frame")) {
            begin_frame_mode = v == "begin-frame";
        } else if (arg == "--skip-alternate-vsync") {
            skip_alternate = true;
        } else if (arg == "--nav" && value(v)) {
            nav = SplitList(v);
        } else if (arg == "--back") {
            back = true;
        } else if (arg == "--save-state" && value(v)) {
            save_state = v;
        } else if (arg == "--restore-state" && value(v)) {
            restore_state = v;
        } else if (arg == "--scheme-host") {
            scheme_host = true;
        } else if (arg == "--ratio" && value(v)) {
            ratio = strtod(v.c_str(), nullptr);
            if (!(ratio > 0 && ratio <= 8)) return Usage();
        } else if (arg == "--register-native" && value(v) && v.find(':') != std::string::npos && v.find(':') > 0) {
            std::vector<std::string> methods;
            std::stringstream list(v.substr(v.find(':') + 1));
            for (std::string m; std::getline(list, m, ',');) {
                if (!m.empty()) methods.push_back(m);
            }
            natives.emplace_back(v.substr(0, v.find(':')), methods);
        } else if (arg == "--events" && value(v)) {
            events_file = v;
        } else if (arg == "--op" && i + 2 < argc) {
            ops.push_back(std::string("op ") + argv[i + 1] + " " + argv[i + 2]);
            i += 2;
        } else if (arg == "--native-embed" && value(v) && (v == "on" || v == "off")) {
            native_embed = v == "on";
        } else if (arg == "--embed-fill" && value(v)) {
            if (!ParseColour(v, embed_fill)) {
                fprintf(stderr, "pexa_host: bad colour '%s'\n", v.c_str());
                return 2;
            }
            fill_set = true;
        } else if (arg == "--print-switches") {
            print_switches = true;
        } else {
            return Usage();
        }
    }
    if (print_switches) {
        std::vector<std::string> args;
        InitialWebEngineArgs(args, info.init_args);
        for (const std::string& s : args) printf("%s\n", s.c_str());
        return 0;
    }

    // The host renders into a surface of its own: the engine only keeps
    // the window handle.
    static char host_surface[1];
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = host_surface;

    long frames = 0;
    // Frames count from the end of the load on: the ones before show the
    // blank page the browser starts with.
    bool loaded = false;
    info.output_frame_callback = [&](const char* buffer, uint32_t width, uint32_t height) {
        if (!loaded || frames >= frames_wanted) return true;
        const uint8_t* centre = reinterpret_cast<const uint8_t*>(buffer) + (static_cast<size_t>(height / 2) * width + width / 2) * 4;
        ++frames;
        printf("frame %ld %ux%u centre %u,%u,%u\n", frames, width, height, centre[2], centre[1], centre[0]);
        fflush(stdout);
        return true;
    };

    std::vector<std::string> events;
    if (!events_file.empty()) {
        std::ifstream in(events_file);
        if (!in) {
            fprintf(stderr, "pexa_host: cannot read '%s'\n", events_file.c_str());
            return 2;
        }
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != '#') events.push_back(line);
        }
    }
    events.insert(events.end(), ops.begin(), ops.end());
    // The display the view is on, with the ratio asked for, in a file of the host's.
    std::string display_file;
    if (ratio > 0) {
        char pattern[] = "/tmp/pexa_host_display_XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) return 1;
        display_file = pattern;
        std::string line = "display 0 " + std::to_string(info.width) + " " + std::to_string(info.height) + " " +
                           std::to_string(ratio) + " 0 1\n";
        bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        close(fd);
        if (!written) return 1;
        setenv("MIVO_WEB_DISPLAY_FILE", display_file.c_str(), 1);
    }
    if (begin_frame_mode) info.init_args.switches_to_add.push_back("--enable-begin-frame-control");
    if (platform_pump && !base::MessagePumpForUI::InstallForUI()) {
        fprintf(stderr, "pexa_host: another UI pump is installed\n");
        return 1;
    }
    // The sample native host: its library next to this program, loaded
    // before start-up so that its scheme is declared in time.
    using SchemeHostCall = void (*)();
    using SchemeHostStart = void (*)(const char*);
    using SchemeHostStops = int (*)();
    void* scheme_host_library = nullptr;
    if (scheme_host) {
        std::string self = argv[0];
        std::string dir = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
        scheme_host_library = dlopen((dir + "/libscheme_host_sample.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!scheme_host_library) {
            fprintf(stderr, "pexa_host: %s\n", dlerror());
            return 1;
        }
        reinterpret_cast<SchemeHostCall>(dlsym(scheme_host_library, "SchemeHostSample_RegisterSchemes"))();
    }
    InitializeWebEngine(info.init_args);
    CefRegisterSchemeHandlerFactory("https", "page.test.invalid", new PageFactory());
    CefRegisterSchemeHandlerFactory("https", "events.test.invalid", new PageFactory());
    CefRegisterSchemeHandlerFactory("https", "a.test.invalid", new PageFactory());
    CefRegisterSchemeHandlerFactory("https", "input.test.invalid", new PageFactory());
    CefRegisterSchemeHandlerFactory("https", "bridge.test.invalid", new PageFactory());
    CefRegisterSchemeHandlerFactory("https", "e.test.invalid", new PageFactory());
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    CreatePexa(info, pexa);
    std::weak_ptr<MIVO::Pexa::PexaImpl> registered;
    if (pexa) GetPexa(static_cast<int32_t>(pexa->GetPexaId()), registered);
    if (!registered.lock()) {
        printf("web view not registered\n");
        CefShutdown();
        return 1;
    }
    printf("web view %u registered\n", pexa->GetPexaId());
    if (scheme_host_library) {
        SetWebTag(static_cast<int32_t>(pexa->GetPexaId()), "scheme-host");
        reinterpret_cast<SchemeHostStart>(dlsym(scheme_host_library, "SchemeHostSample_Start"))("scheme-host");
    }
    auto handler = std::make_shared<PrintingHandler>();
    pexa->SetPexaHandler(handler);
    // Like most hosts, this one lets pages run their scripts.
    if (auto preference = pexa->GetPreference()) {
        preference->PutJavaScriptEnabled(true);
        preference->PutNativeEmbedModeEnabled(native_embed);
    }
    handler->embed_fill = fill_set;
    std::copy(std::begin(embed_fill), std::end(embed_fill), handler->fill);
    if (!nav.empty() || back || !save_state.empty() || !restore_state.empty()) {
        int status = RunHistory(pexa, *handler, url, nav, back, save_state, restore_state, timeout_ms);
        pexa->OnDestroy();
        pexa.reset();
        CefShutdown();
        return status;
    }
    if (!natives.empty()) RegisterNatives(pexa, natives);
    bool bridge_page = url.rfind("https://bridge.test.invalid/", 0) == 0;
    int32_t code = pexa->Load(url);
    printf("load code %d\n", code);
    fflush(stdout);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto dump_ready = [&] {
        if (info.init_args.frame_dump_path.empty()) return true;
        std::string file = info.init_args.frame_dump_path + "1.bmp";
        FILE* f = fopen(file.c_str(), "rb");
        if (!f) return false;
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        fclose(f);
        long row = (static_cast<long>(info.width) * 3 + 3) / 4 * 4;
        return size == 54 + row * static_cast<long>(info.height);
    };
    bool statistics_seen = !info.init_args.frame_statistics;
    // Input replay and operations after the load.
    size_t next_event = 0;
    std::vector<std::string> op_ports;
    std::chrono::steady_clock::time_point event_due;
    auto replay = [&] {
        if (!loaded || next_event >= events.size() || std::chrono::steady_clock::now() < event_due) return;
        std::istringstream words(events[next_event++]);
        std::string verb;
        words >> verb;
        double a = 0, b = 0, c = 0, d = 0, e = 0;
        std::string result = "ok";
        if (verb == "press" || verb == "move" || verb == "release") {
            if (!(words >> a >> b >> c)) result = "malformed";
            else if (verb == "press") pexa->OnTouchPress(static_cast<int32_t>(a), b, c, false);
            else if (verb == "move") pexa->OnTouchMove(static_cast<int32_t>(a), b, c, false);
            else pexa->OnTouchRelease(static_cast<int32_t>(a), b, c, false);
        } else if (verb == "cancel") {
            pexa->OnTouchCancel();
        } else if (verb == "back") {
            pexa->OnNavigateBack();
        } else if (verb == "key") {
            if (!(words >> a >> b)) result = "malformed";
            else result = pexa->SendKeyEvent(static_cast<int32_t>(a), static_cast<int32_t>(b)) ? "true" : "false";
        } else if (verb == "mouse") {
            if (!(words >> a >> b >> c >> d >> e)) result = "malformed";
            else pexa->SendMouseEvent(static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c),
                                      static_cast<int32_t>(d), static_cast<int32_t>(e));
        } else if (verb == "wheel") {
            if (!(words >> a >> b >> c >> d)) result = "malformed";
            else pexa->SendMouseWheelEvent(a, b, c, d);
        } else if (verb == "drag") {
            // The action by name or number; numbers outside 0..6 go on as
            // they are (the web view refuses them).
            static const char* const kActions[] = {"start", "enter", "leave", "over", "drop", "end", "cancel"};
            std::string action;
            if (!(words >> action >> b >> c)) {
                result = "malformed";
            } else {
                auto named = std::find(std::begin(kActions), std::end(kActions), action);
                char* end = nullptr;
                long number = named != std::end(kActions) ? named - std::begin(kActions)
                                                           : std::strtol(action.c_str(), &end, 10);
                if (named == std::end(kActions) && (end == action.c_str() || *end != '\0')) {
                    result = "malformed";
                } else {
                    pexa->SendDragEvent({b, c, static_cast<int32_t>(number)});
                }
            }
        } else if (verb == "drag-text") {
            std::string text;
            std::getline(words >> std::ws, text);
            std::shared_ptr<MIVO::Pexa::PexaDragData> data = pexa->GetOrCreateDragData();
            result = data && data->SetFragmentText(text) ? "ok" : "false";
        } else if (verb == "wait") {
            if (!(words >> a) || a < 0 || a > 60000) result = "malformed";
            else event_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(a));
        } else if (verb == "op") {
            std::string name, args;
            words >> name;
            std::getline(words >> std::ws, args);
            if (name == "wait") {
                double ms = 0;
                if (!(std::istringstream(args) >> ms) || ms < 0 || ms > 60000) result = "malformed";
                else event_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(ms));
            } else {
                result = RunOp(pexa, name, SplitArgs(args), op_ports);
            }
        } else {
            result = "unknown";
        }
        std::lock_guard<std::mutex> guard(g_print_lock);
        if (verb == "op") {
            printf("%s -> %s\n", events[next_event - 1].c_str(), result.c_str());
        } else {
            printf("event %s -> %s\n", events[next_event - 1].c_str(), result.c_str());
        }
        fflush(stdout);
    };
    // Begin-frame mode: the begin frames of the second after the load.
    bool begin_frames_counted = !begin_frame_mode;
    bool skip_sent = false;
    std::chrono::steady_clock::time_point count_start;
    uint64_t count_base = 0;
    auto stats_start = std::chrono::steady_clock::now();
    // One step of the host's own watch: true when it is done.
    auto step = [&] {
        if (!loaded && code == 0 && handler->loaded && pexa->PageLoadProgress() == 100) {
            loaded = true;
            // The time limit bounds the start and the load, which a loaded
            // machine stretches, and then the replay after it on its own.
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        }
        replay();
        if (!statistics_seen) statistics_seen = std::chrono::steady_clock::now() - stats_start > std::chrono::milliseconds(2500);
        if (!begin_frames_counted && loaded) {
            auto now = std::chrono::steady_clock::now();
            if (!skip_sent) {
                skip_sent = true;
                if (skip_alternate) viz::RootCompositorFrameSinkImpl::SetSkipAlternateVSyncOnAll(true);
                // The change reaches the compositor thread with the next vsyncs.
                count_start = now + std::chrono::milliseconds(100);
            } else if (count_base == 0 && now >= count_start) {
                count_base = viz::RootCompositorFrameSinkImpl::TotalBeginFrames() + 1;
                count_start = now;
            } else if (count_base != 0 && now - count_start >= std::chrono::seconds(1)) {
                uint64_t counted = viz::RootCompositorFrameSinkImpl::TotalBeginFrames() + 1 - count_base;
                long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - count_start).count());
                printf("begin frames %llu in %ld ms\n", static_cast<unsigned long long>(counted), ms);
                fflush(stdout);
                begin_frames_counted = true;
            }
        }
        return std::chrono::steady_clock::now() >= deadline ||
               (code == 0 && frames >= frames_wanted && dump_ready() && (!bridge_page || handler->bridge_reported) && statistics_seen && begin_frames_counted &&
                next_event >= events.size() && std::chrono::steady_clock::now() >= event_due);
    };
    if (platform_pump) {
        // The UI thread's loop is the platform's: the engine's work arrives
        // through the pump's descriptors, the host's watch through a timer of
        // its own on the same loop.
        class Watch : public MIVO::Pexa::EventHandlerFDListenerAdapter {
        public:
            explicit Watch(std::function<void()> on_tick) : on_tick_(std::move(on_tick)) {}
            void OnReadable(int32_t fd) override
            {
                uint64_t expirations;
                if (read(fd, &expirations, sizeof(expirations)) > 0) on_tick_();
            }

        private:
            std::function<void()> on_tick_;
        };
        std::unique_ptr<MIVO::Pexa::EventHandlerAdapter> loop =
            MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetEventHandlerAdapter();
        int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        struct itimerspec every_ms {};
        every_ms.it_interval.tv_nsec = 1000000;
        every_ms.it_value.tv_nsec = 1000000;
        auto watch = std::make_shared<Watch>([&] {
            if (step()) loop->Quit();
        });
        if (!loop || timer < 0 || timerfd_settime(timer, 0, &every_ms, nullptr) != 0 ||
            !loop->AddFileDescriptorListener(timer, MIVO::Pexa::EventHandlerAdapter::INPUT_EVENT, watch)) {
            fprintf(stderr, "pexa_host: cannot watch the platform loop\n");
        } else {
            loop->Run();
            loop->RemoveFileDescriptorListener(timer);
        }
        if (timer >= 0) close(timer);
    } else {
        while (!step()) {
            CefDoMessageLoopWork();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int status = (code == 0 && frames >= frames_wanted && begin_frames_counted) ? 0 : 1;
    // Events the time limit cut off make the run a failure, not a shorter one.
    size_t unfinished = events.size() - next_event + (std::chrono::steady_clock::now() < event_due ? 1 : 0);
    if (unfinished > 0) {
        printf("events not replayed %zu of %zu\n", unfinished, events.size());
        fflush(stdout);
        status = 1;
    }
    if (scheme_host_library) {
        printf("scheme host stops %d\n",
               reinterpret_cast<SchemeHostStops>(dlsym(scheme_host_library, "SchemeHostSample_Stops"))());
        fflush(stdout);
    }
    pexa->OnDestroy();
    pexa.reset();
    CefShutdown();
    if (scheme_host_library) {
        reinterpret_cast<SchemeHostCall>(dlsym(scheme_host_library, "SchemeHostSample_Stop"))();
        dlclose(scheme_host_library);
    }
    if (!display_file.empty()) unlink(display_file.c_str());
    return status;
}

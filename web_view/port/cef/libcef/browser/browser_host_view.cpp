// The browser host's scrolling, zoom and view-state methods. The named
// calls reach the main frame's renderer side (CefFrameImpl) as tasks of
// their own, without waiting.
#include <chrono>
#include <deque>
#include <functional>
#include <sys/stat.h>

#include <cstdio>

#include "base/logging.h"
#include "content/frame_decoder.h"
#include "include/cef_image.h"
#include "port/cef/libcef/browser/alloy/alloy_browser_host_impl_mivo.h"
#include "port/third_party/blink/renderer/core/input/keyboard_scroll_gate_mivo.h"
#include "include/cef_task.h"
#include "kit/browser_host_base.h"
#include "kit/page_view.h"
#include "port/cef/libcef/renderer/cef_frame_impl.h"
#include "service_adapters.h"

using MIVO::Pexa::CefFrameImpl;
using MIVO::Pexa::FrameWebView;

namespace {

// The kit's page view of one browser. The host owns the frame that owns
// this, so the raw host pointer never dangles.
class KitFrameWebView : public FrameWebView {
public:
    explicit KitFrameWebView(CefBrowserHostBase* host) : host_(host) {}
    bool GetScrollOffset(float& x, float& y) override
    {
        cef_kit::ScrollOffsets offsets = cef_kit::PageView::ReadScrollOffsets(host_);
        // On a failed read x and y keep the caller's values, so the return value must be checked
        // before they are used.
        if (!offsets.ok) return false;
        x = static_cast<float>(offsets.x);
        y = static_cast<float>(offsets.y);
        return true;
    }
    bool GetMaximumScrollOffset(float& x, float& y) override
    {
        cef_kit::ScrollOffsets offsets = cef_kit::PageView::ReadScrollOffsets(host_);
        if (!offsets.ok) return false;
        x = static_cast<float>(offsets.max_x);
        y = static_cast<float>(offsets.max_y);
        return true;
    }
    void SetScrollOffset(float x, float y) override { cef_kit::PageView::ScrollToNow(host_, x, y); }
    void SmoothScroll(int32_t x, int32_t y, int32_t duration_ms) override
    {
        cef_kit::PageView::SmoothScrollTo(host_, x, y, duration_ms);
    }
    // The browser cannot anchor a page scale: the point is not honoured.
    void ZoomAbout(float factor, int32_t, int32_t) override
    {
        // The factor is relative to the current page scale: at 1.5 a factor of 2 asks for 3. The
        // new scale is recorded on the host only if the page view accepted it.
        float scale = host_->GetPageScale() * factor;
        if (cef_kit::PageView::SetPageScale(host_, scale)) host_->SetPageScaleReported(scale);
    }
    // The initial scale counts device pixels; the page scale does not.
    void SetInitialPageScale(float scale) override
    {
        // A ratio of zero or less counts as 1, which avoids dividing by zero. A scale of 3 at a
        // ratio of 2 sets the page scale to 1.5.
        float ratio = host_->GetVirtualPixelRatio() > 0 ? host_->GetVirtualPixelRatio() : 1.0f;
        if (cef_kit::PageView::SetPageScale(host_, scale / ratio)) host_->SetPageScaleReported(scale / ratio);
    }
    void SetTextZoomFactor(float factor) override { cef_kit::PageView::SetTextZoom(host_, factor); }
    void SetOverscrollMode(int32_t mode) override { overscroll_mode_ = mode; }
    bool HitTest(float x, float y, std::string& link_url, std::string& image_url, bool& editable) override
    {
        cef_kit::PageView::HitNode node;
        if (!cef_kit::PageView::HitTest(host_, x, y, &node)) return false;
        link_url = node.link_url;
        image_url = node.image_url;
        editable = node.editable;
        return true;
    }

    // The image is the page's own copy of the resource; PNG and JPEG are
    // decoded, other formats give no bitmap.
    void ContextMenuImage(std::function<void(bool has_node, Image image)> done) override
    {
        std::string url;
        // Three outcomes: no context node answers false; a node without an image URL answers true
        // with an empty image; otherwise the answer comes from the ResourceContent callback.
        if (!host_->LastContextMenuImage(&url)) {
            done(false, Image());
            return;
        }
        Image image;
        if (url.empty()) {
            done(true, image);
            return;
        }
        // The query goes first, then the folders, so that their dots are not taken for an
        // extension: a.b/pic.webp?v=1.2 gives pic.webp and then webp, while a.b/pic gives an empty
        // extension.
        std::string path = url.substr(0, url.find_first_of("?#"));
        std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        image.extension = name.find('.') == std::string::npos ? "" : name.substr(name.find_last_of('.') + 1);
        // mutable is needed because the callback fills in and then moves its own captured copy of
        // the image, which already carries the extension from the URL.
        cef_kit::PageView::ResourceContent(host_, url, [image, done](bool found, std::vector<uint8_t> bytes) mutable {
            content::BgraFrame frame;
            std::string error;
            if (found && content::DecodeImage(bytes.data(), bytes.size(), &frame, &error)) {
                // After decoding, the leading bytes decide and not the URL: JPEG data starts with
                // FF D8, so a JPEG named pic.png is reported as jpg. When decoding fails, the
                // extension from the URL stays and there are no pixels.
                image.extension = bytes[0] == 0xFF && bytes[1] == 0xD8 ? "jpg" : "png";
                image.width = frame.width;
                image.height = frame.height;
                image.bgra = std::move(frame.pixels);
            } else if (found) {
                LOG(INFO) << "context menu image not decoded: " << error;
            }
            done(true, std::move(image));
        });
    }

private:
    CefBrowserHostBase* host_;
    int32_t overscroll_mode_ = 0;
};

// Returns an image object even without pixels, so callers tell "no image" by its being empty and
// not by a null pointer.
CefRefPtr<CefImage> ImageOf(int width, int height, const std::vector<uint8_t>& bgra)
{
    CefRefPtr<CefImage> image = CefImage::CreateImage();
    if (width > 0 && height > 0 && !bgra.empty()) {
        image->AddBitmap(1.0f, width, height, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, bgra.data(),
                         bgra.size());
    }
    return image;
}

// The renderer side of the main frame and the calls waiting for it, run in
// the order they were sent.
struct RendererFrame {
    explicit RendererFrame(CefBrowserHostBase* host) : frame(std::make_shared<KitFrameWebView>(host)) {}
    CefFrameImpl frame;
    std::deque<std::function<void(CefFrameImpl&)>> pending;
    // Runs the waiting calls until none is left, including those queued while it runs. A posted
    // task whose calls were already run by an earlier drain finds the queue empty and does
    // nothing.
    void Drain()
    {
        while (!pending.empty()) {
            // Taken off the queue before it runs, so a call that leads to another Drain does not
            // run itself a second time.
            std::function<void(CefFrameImpl&)> call = std::move(pending.front());
            pending.pop_front();
            call(frame);
        }
    }
};

// Made on first use and kept in the host's slot. Posted tasks hold their own shared_ptr, so the
// queue outlives a reset of the slot.
std::shared_ptr<RendererFrame> FrameOf(CefBrowserHostBase* host, std::shared_ptr<void>& slot)
{
    if (!slot) slot = std::make_shared<RendererFrame>(host);
    return std::static_pointer_cast<RendererFrame>(slot);
}

// Packs three bytes into 24 bits and writes four digits, with = for the missing bytes. "Hi"
// becomes 0x486900, which splits into 18, 6 and 36 and gives SGk=. Empty data gives an empty
// string.
std::string Base64(const std::string& data)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
        // extend its sign over the other bits of n.
        uint32_t n = static_cast<uint8_t>(data[i]) << 16;
        if (i + 1 < data.size()) n |= static_cast<uint8_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) n |= static_cast<uint8_t>(data[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Each call runs later on the UI thread, in order, while the host is open;
// a query of the frame runs the calls sent before it first.
#define SEND_TO_FRAME(call)                                                          \
    do {                                                                             \
        if (is_closed() || !main_frame()) return;                                    \
        CefRefPtr<CefBrowserHostBase> self(this);                                    \
        std::shared_ptr<RendererFrame> port = FrameOf(this, renderer_frame_);        \
        port->pending.push_back([=](CefFrameImpl& frame) { frame.call; });           \
        CefPostTask(TID_UI, [self, port]() {                                         \
            if (!self->is_closed()) port->Drain();                                   \
        });                                                                          \
    } while (0)

void CefBrowserHostBase::SetInitialScale(float percent)
{
    // Works out to percent times the device ratio over 100: 150 percent at a ratio of 2 is 150 /
    // 50 = 3. It is computed here, so the queued call carries the ratio of this moment.
    float scale = percent / (100 / device_ratio_);
    SEND_TO_FRAME(SetInitialScale(scale));
}

void CefBrowserHostBase::ScrollPageUpDown(bool up, bool by_page, float page_height)
{
    SEND_TO_FRAME(ScrollPageUpDown(up, by_page, page_height));
}

void CefBrowserHostBase::ScrollTo(float x, float y) { SEND_TO_FRAME(ScrollTo(x, y)); }

void CefBrowserHostBase::ScrollBy(float delta_x, float delta_y) { SEND_TO_FRAME(ScrollBy(delta_x, delta_y)); }

void CefBrowserHostBase::ZoomBy(float factor, float width, float height)
{
    // Both bounds are allowed values. A refused factor returns before the time check and so does
    // not start the waiting period.
    if (factor < 0.01f || factor > 100.0f) {
        LOG(ERROR) << "invalid zommby delta";
        return;
    }
    int64_t now = NowMs();
    // Calls within 250 ms of the last accepted one are ignored: after one at 1000, 1250 is ignored
    // and 1251 passes. If the wall clock steps back, the negative difference becomes a huge
    // unsigned number and the zoom passes, instead of being blocked until the clock catches up.
    if (static_cast<uint64_t>(now - last_zoom_time_ms_) <= 250) {
        LOG(ERROR) << "zoomby ignore";
        return;
    }
    // Stamped for accepted calls alone, so a steady stream of ignored ones does not prolong the
    // wait.
    last_zoom_time_ms_ = now;
    SEND_TO_FRAME(ZoomBy(factor, width, height));
}

void CefBrowserHostBase::SetOverscrollMode(int mode) { SEND_TO_FRAME(SetOverscrollMode(mode)); }

void CefBrowserHostBase::SetScrollable(bool enabled)
{
    LOG(INFO) << "set scrollable: " << (enabled ? 1 : 0);
    scrollable_ = enabled;
    // The macro contains a return: with the host closed or no main frame, the method ends here and
    // the key gate below is not reached. The gate is applied when scrolling is turned off, and
    // when it is turned on again after a gate script was installed.
    SEND_TO_FRAME(SetScrollable(enabled));
    // Keys follow the same setting in the page.
    if (!is_closed() && (!enabled || !scroll_gate_script_.empty()))
        blink::KeyboardScrollGate::Apply(this, enabled, &scroll_gate_script_);
}

void CefBrowserHostBase::PutZoomingForTextFactor(float factor) { SEND_TO_FRAME(PutZoomingForTextFactor(factor)); }

void CefBrowserHostBase::SetBackgroundColor(int32_t color)
{
    if (is_closed()) return;
    // The color is ARGB in one integer, and the unsigned copy keeps the shifts free of sign bits.
    // 0x80FF0000 gives r 255, g 0, b 0 and an alpha of 128 / 255, about 0.5, since the command
    // takes alpha from 0 to 1.
    uint32_t c = static_cast<uint32_t>(color);
    settings_.background_color = c;
    Call("Emulation.setDefaultBackgroundColorOverride",
         {{"color", {{"r", (c >> 16) & 0xFF}, {"g", (c >> 8) & 0xFF}, {"b", c & 0xFF}, {"a", ((c >> 24) & 0xFF) / 255.0}}}});
}

void CefBrowserHostBase::UpdateLocale(const std::string& locale)
{
    if (is_closed()) return;
    // The browser refuses to set the override it already has: clear first.
    Call("Emulation.setLocaleOverride");
    // Only this second reply is checked; a refused locale is logged and, as the override was
    // cleared above, the former one is not restored.
    devtools::Reply r = Call("Emulation.setLocaleOverride", {{"locale", locale}});
    if (!r.ok) LOG(ERROR) << "locale " << locale << " refused: " << r.error;
}

void CefBrowserHostBase::SetWindowId(uint32_t window_id, uint32_t pexa_id)
{
    // The ids are stored before the reports go out, because ReportWindowStatus is handed the host
    // itself and not the ids.
    view_options_.window_id = window_id;
    report_window_id_ = window_id;
    report_web_view_id_ = static_cast<int32_t>(pexa_id);
    MIVO::Pexa::LoadwardenClientAdapter::ReportWindowId(static_cast<int32_t>(window_id), static_cast<int32_t>(pexa_id));
    MIVO::Pexa::ReportWindowStatus(this, false);
}

void CefBrowserHostBase::PutNetworkAvailable(bool available)
{
    if (is_closed()) return;
    std::string value = available ? "true" : "false";
    // configurable: true is what lets a later call define the property again; without it the
    // second defineProperty would throw in the same document.
    std::string define = "Object.defineProperty(Navigator.prototype, 'onLine', {configurable: true, get: () => " +
                         value + "});";
    // The former script is removed first, so a new document runs one definition, the latest, and
    // not a pile of older ones. The new id is kept for the next change.
    if (!online_script_.empty()) RemoveDocumentStartScript(online_script_);
    online_script_ = AddDocumentStartScript("(() => { " + define + " })()");
    // The current document changes too, with the event a real change gives.
    ExecuteJavaScript("(() => { const was = navigator.onLine; " + define +
                          " if (was !== " + value + ") dispatchEvent(new Event('" +
                          (available ? "online" : "offline") + "')); })()",
                      "", 0);
}

void CefBrowserHostBase::RemoveCache(bool include_disk_files)
{
    if (is_closed()) return;
    // The browser clears its memory and disk caches in one command and
    // offers no way to clear the memory cache alone.
    if (!include_disk_files) {
        LOG(INFO) << "the memory cache is kept: the browser clears it only with the disk cache";
        return;
    }
    Call("Network.clearBrowserCache");
}

void CefBrowserHostBase::LoadWithDataAndBaseUrl(const std::string& base_url, const std::string& data,
                                                const std::string& mime_type, const std::string& encoding,
                                                const std::string& history_url)
{
    if (is_closed()) return;
    // An empty type means HTML and an empty base means about:blank, which leads to the data URL
    // branch below.
    std::string mime = mime_type.empty() ? "text/html" : mime_type;
    std::string base = base_url.empty() ? "about:blank" : base_url;
    LOG(INFO) << "load data with BaseUrl";
    // Without a real base the content is navigated to as a data URL, and history_url plays no part
    // on this path.
    if (base.compare(0, 5, "data:") == 0 || base == "about:blank") {
        std::string url = "data:" + mime;
        if (!encoding.empty()) url += ";charset=" + encoding;
        // Base64 lets the data hold any bytes, such as # or %, which have a meaning of their own
        // in a URL. With no type, the encoding utf-8 and the data "Hi" the result is
        // data:text/html;charset=utf-8;base64,SGk=.
        Navigate(url + ";base64," + Base64(data));
        return;
    }
    // The page is the base URL's document: its location, its relative URLs
    // and its origin are the base's; its entry is reported as the history
    // URL.
    ShowNextEntryAs(base, history_url.empty() ? "about:blank" : history_url);
    std::string content_type = mime + (encoding.empty() ? "" : "; charset=" + encoding);
    // Comes after ShowNextEntryAs, which has to be in place before the load creates the entry it
    // applies to.
    cef_kit::PageView::LoadDocument(this, base, content_type, data);
}

std::string CefBrowserHostBase::AutoArchivePath(const std::string& base_name, const std::string& page_url)
{
    if (page_url.empty()) return "";
    // The URL's file name: the last path segment, without query or fragment.
    std::string path = page_url;
    size_t scheme = path.find("://");
    // Looks for the slash after the host, so a host name never becomes the file name. A URL that
    // ends at its host leaves the path empty, and the name becomes index.
    size_t start = scheme == std::string::npos ? 0 : path.find('/', scheme + 3);
    path = start == std::string::npos ? "" : path.substr(start);
    path = path.substr(0, path.find_first_of("?#"));
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (name.empty()) name = "index";
    auto exists = [](const std::string& file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0;
    };
    // base_name is joined as it stands, so a folder needs its trailing slash. With /t/ and a page
    // named b.html the first choice is /t/b.html.mht.
    std::string candidate = base_name + name + ".mht";
    if (!exists(candidate)) return candidate;
    // Taken names get a number: /t/b.html-0.mht up to /t/b.html-99.mht. When those exist too, the
    // empty result makes StoreWebArchive report failure.
    for (int n = 0; n < 100; ++n) {
        candidate = base_name + name + "-" + std::to_string(n) + ".mht";
        if (!exists(candidate)) return candidate;
    }
    return "";
}

void CefBrowserHostBase::StoreWebArchive(const std::string& base_name, bool auto_name,
                                         std::function<void(const std::string& path)> callback)
{
    // Off the UI thread the method posts itself there and starts over; the captured reference
    // keeps the host alive until then.
    if (!CefCurrentlyOn(TID_UI)) {
        CefRefPtr<CefBrowserHostBase> self(this);
        CefPostTask(TID_UI, [self, base_name, auto_name, callback]() { self->StoreWebArchive(base_name, auto_name, callback); });
        return;
    }
    if (!callback) return;
    if (is_closed() || is_lost()) {
        callback("");
        return;
    }
    // With auto_name, base_name is the prefix of a generated name; without it, base_name is the
    // whole path, and an existing file there is overwritten. An empty path ends in the callback as
    // a failure, like the other errors here.
    std::string path = auto_name ? AutoArchivePath(base_name, url()) : base_name;
    if (path.empty()) {
        callback("");
        return;
    }
    CaptureMhtml([path, callback](std::string mhtml) {
        if (mhtml.empty()) {
            callback("");
            return;
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        bool written = file && std::fwrite(mhtml.data(), 1, mhtml.size(), file) == mhtml.size();
        // fclose writes out what fwrite left in the buffer, so its failure counts as a failed
        // write. It runs whenever the file was opened, even after a short write.
        if (file && std::fclose(file) != 0) written = false;
        if (!written) LOG(ERROR) << "cannot write the web archive " << path;
        callback(written ? path : "");
    });
}

bool CefBrowserHostBase::Discard()
{
    // The flag is set only after the crash request succeeded, so a refused Discard can be tried
    // again and a second one after success returns false.
    if (discarded_ || !cef_kit::PageView::CrashRenderer(this)) return false;
    discarded_ = true;
    return true;
}

bool CefBrowserHostBase::Restore()
{
    if (!discarded_ || is_closed() || is_lost()) return false;
    // Cleared before the reload, so one Discard allows one Restore; another Restore returns false
    // until the next Discard.
    discarded_ = false;
    Reload(false);
    return true;
}

void CefBrowserHostBase::SendHitEvent(float x, float y, int width, int height)
{
    SEND_TO_FRAME(SendHitEvent(x, y, width, height));
}

void CefBrowserHostBase::GetHitTestResult(int32_t& type, std::string& extra)
{
    // type and extra keep the caller's values on this return. A null renderer_frame_ means that no
    // call was ever queued for the frame, hence no hit test either.
    if (is_closed() || is_lost() || !main_frame() || !renderer_frame_) return;
    std::shared_ptr<RendererFrame> port = FrameOf(this, renderer_frame_);
    // Runs the queued calls now instead of waiting for their task, so a SendHitEvent made just
    // before is part of the result read below.
    port->Drain();
    MIVO::Pexa::HitData hit = port->frame.GetHitData();
    type = hit.type;
    extra = hit.extra;
}

void CefBrowserHostBase::GetImageForContextNode(
    std::function<void(CefRefPtr<CefImage> image, const std::string& extension)> done)
{
    // done is not called when this returns, nor when the host closes before the posted task runs.
    if (!done || is_closed() || !main_frame()) return;
    CefRefPtr<CefBrowserHostBase> self(this);
    std::shared_ptr<RendererFrame> port = FrameOf(this, renderer_frame_);
    // Queued with the other frame calls to keep their order: a hit event sent earlier has been
    // handled by the time the image is asked for.
    port->pending.push_back([done](CefFrameImpl& frame) {
        frame.GetImageForContextNode([done](const MIVO::Pexa::ContextNodeImage& answer) {
            // The "no image" answer is an empty image too.
            done(ImageOf(answer.width, answer.height, answer.bgra), answer.extension);
        });
    });
    CefPostTask(TID_UI, [self, port]() {
        if (!self->is_closed()) port->Drain();
    });
}

void CefBrowserHostBase::GetImageFromCache(const std::string& url, std::function<void(CefRefPtr<CefImage> image)> done)
{
    LOG(ERROR) << "CefBrowserHostBase::GetImageFromCache";
    if (!done || is_closed() || is_lost() || !main_frame()) return;
    LOG(ERROR) << "CefBrowserHostBase::GetImageFromCache";
    cef_kit::PageView::ResourceContent(this, url, [done](bool found, std::vector<uint8_t> bytes) {
        content::BgraFrame frame;
        std::string error;
        if (found && !content::DecodeImage(bytes.data(), bytes.size(), &frame, &error)) {
            LOG(INFO) << "cached image not decoded: " << error;
            // A failed decode may have filled part of the frame. Resetting it makes ImageOf return
            // an empty image, the same answer as for a resource that was not found.
            frame = content::BgraFrame();
        }
        done(ImageOf(frame.width, frame.height, frame.pixels));
    });
}

// Turns a script result into the value the host receives, of the same type where that is
// supported. Anything else, a null result included, becomes a string holding an error text, so the
// returned pointer is not null.
CefRefPtr<CefValue> CefBrowserHostBase::TypedResultOf(CefRefPtr<CefValue> result)
{
    CefRefPtr<CefValue> typed = CefValue::Create();
    CefValueType type = result ? result->GetType() : VTYPE_NULL;
    LOG(INFO) << "javascript result callback enter, type:" << type;
    switch (type) {
        case VTYPE_BOOL: typed->SetBool(result->GetBool()); return typed;
        // A single number goes out as a double whether it arrived as an integer or not, so the
        // receiver handles one number type. Inside a list, integers stay integers.
        case VTYPE_INT: typed->SetDouble(result->GetInt()); return typed;
        case VTYPE_DOUBLE: typed->SetDouble(result->GetDouble()); return typed;
        // Strings leave as JSON text, with quotes and escapes: a result of ok becomes "ok" with
        // its quotes. The error texts below are set without quotes, which tells them apart from a
        // string the page returned.
        case VTYPE_STRING: typed->SetString(devtools::Json(result->GetString().ToString()).dump()); return typed;
        case VTYPE_BINARY: typed->SetBinary(result->GetBinary()->Copy()); return typed;
        case VTYPE_LIST: {
            CefRefPtr<CefListValue> list = result->GetList();
            CefRefPtr<CefListValue> out = CefListValue::Create();
            // An empty list never enters the loop, so VTYPE_INVALID is not compared with anything
            // and the result is an empty list.
            CefValueType first = list->GetSize() > 0 ? list->GetType(0) : VTYPE_INVALID;
            for (size_t i = 0; i < list->GetSize(); ++i) {
                CefValueType element = list->GetType(i);
                // Tested before the comparison with the first element, so a list of true and null
                // reports the unsupported type, while true and "a" reports mixed types. Either
                // error drops the elements already copied to out.
                if (element != VTYPE_BOOL && element != VTYPE_INT && element != VTYPE_DOUBLE && element != VTYPE_STRING) {
                    typed->SetString("This type not support, only string/number/boolean is supported for array elements");
                    return typed;
                }
                if (element != first) {
                    typed->SetString("This type not support, The elements in the array must be the same.");
                    return typed;
                }
                if (element == VTYPE_BOOL) out->SetBool(i, list->GetBool(i));
                if (element == VTYPE_INT) out->SetInt(i, list->GetInt(i));
                if (element == VTYPE_DOUBLE) out->SetDouble(i, list->GetDouble(i));
                if (element == VTYPE_STRING) out->SetString(i, list->GetString(i));
            }
            typed->SetList(out);
            return typed;
        }
        default:
            LOG(ERROR) << "base::Value not support type:" << type;
            typed->SetString("This type not support, only string/number/boolean/arraybuffer/array is supported");
            return typed;
    }
}

#include "kit/page_view.h"

#include <chrono>

#include "base/logging.h"
#include "content/frame_decoder.h"
#include "src/kit_context.h"
#include "url/scheme_url_map.h"

using devtools::Json;
using devtools::Reply;

namespace cef_kit {
namespace {

const char kViewWorld[] = "__kit_view";

}  // namespace

bool PageView::Evaluate(CefBrowserHostCore* host, const std::string& expression, Json* value)
{
    if (!host || host->is_closed() || host->is_lost()) return false;
    int context = host->WorldContext(kViewWorld);
    if (context <= 0) return false;
    Reply r = host->Call("Runtime.evaluate",
                         {{"expression", expression}, {"contextId", context}, {"returnByValue", true}});
    if (!r.ok || r.result.contains("exceptionDetails")) {
        LOG(ERROR) << "page view script failed: " << (r.ok ? r.result["exceptionDetails"].dump() : r.error);
        return false;
    }
    if (value && r.result.contains("result")) *value = r.result["result"].value("value", Json());
    return true;
}

ScrollOffsets PageView::ReadScrollOffsets(CefBrowserHostCore* host)
{
    ScrollOffsets offsets;
    Json v;
    const char* expression =
        "(() => { const r = devicePixelRatio, e = document.scrollingElement || document.documentElement;"
        " return [scrollX * r, scrollY * r, Math.max(0, (e.scrollWidth - innerWidth) * r),"
        " Math.max(0, (e.scrollHeight - innerHeight) * r)]; })()";
    if (!Evaluate(host, expression, &v) || !v.is_array() || v.size() != 4) return offsets;
    for (const Json& n : v) {
        if (!n.is_number()) return offsets;
    }
    offsets.ok = true;
    offsets.x = v[0].get<double>();
    offsets.y = v[1].get<double>();
    offsets.max_x = v[2].get<double>();
    offsets.max_y = v[3].get<double>();
    return offsets;
}

void PageView::ScrollToNow(CefBrowserHostCore* host, double x, double y)
{
    Json args = Json::array({x, y});
    Evaluate(host,
             "(() => { const a = " + args.dump() + ", r = devicePixelRatio;"
             " if (window.__kitViewScroll) cancelAnimationFrame(window.__kitViewScroll);"
             " window.__kitViewScroll = 0;"
             " scrollTo({left: a[0] / r, top: a[1] / r, behavior: 'instant'}); })()",
             nullptr);
}

void PageView::SmoothScrollTo(CefBrowserHostCore* host, double x, double y, int duration_ms)
{
    if (duration_ms <= 0) {
        ScrollToNow(host, x, y);
        return;
    }
    Json args = Json::array({x, y, duration_ms});
    // Ease-in-out over the duration, one step a frame.
    Evaluate(host,
             "(() => { const a = " + args.dump() + ", r = devicePixelRatio;"
             " const x0 = scrollX, y0 = scrollY, x1 = a[0] / r, y1 = a[1] / r, d = a[2];"
             " if (window.__kitViewScroll) cancelAnimationFrame(window.__kitViewScroll);"
             " const t0 = performance.now();"
             " const step = (now) => { const t = Math.min(1, (now - t0) / d);"
             "  const k = t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2;"
             "  scrollTo({left: x0 + (x1 - x0) * k, top: y0 + (y1 - y0) * k, behavior: 'instant'});"
             "  window.__kitViewScroll = t < 1 ? requestAnimationFrame(step) : 0; };"
             " window.__kitViewScroll = requestAnimationFrame(step); })()",
             nullptr);
}

bool PageView::SetPageScale(CefBrowserHostCore* host, double scale)
{
    if (!host || host->is_closed() || host->is_lost()) return false;
    Reply r = host->Call("Emulation.setPageScaleFactor", {{"pageScaleFactor", scale}});
    if (!r.ok) LOG(ERROR) << "page scale refused: " << r.error;
    return r.ok;
}

void PageView::SetTextZoom(CefBrowserHostCore* host, double factor)
{
    if (!host || host->is_closed() || host->is_lost() || factor <= 0) return;
    // The browser's defaults: 16 px standard, 13 px fixed.
    host->Call("Page.setFontSizes", {{"fontSizes", {{"standard", static_cast<int>(16 * factor + 0.5)},
                                                    {"fixed", static_cast<int>(13 * factor + 0.5)}}}});
}

void PageView::LoadDocument(CefBrowserHostCore* host, const std::string& url, const std::string& content_type,
                            const std::string& body)
{
    if (!host || host->is_closed() || host->is_lost()) return;
    std::string mapped = url::MapToBrowser(url);
    if (mapped.empty()) {
        LOG(WARNING) << "URL cannot be loaded: " << url;
        return;
    }
    ExpectNavigationResponse(host, mapped, content_type, body);
    host->Navigate(url);
}

bool PageView::HitTest(CefBrowserHostCore* host, double x, double y, HitNode* node)
{
    if (!host || host->is_closed() || host->is_lost() || !node) return false;
    double ratio = host->device_scale_factor() > 0 ? host->device_scale_factor() : 1.0;
    Json where = {{"x", static_cast<int>(x / ratio)}, {"y", static_cast<int>(y / ratio)},
                  {"includeUserAgentShadowDOM", false}, {"ignorePointerEventsNone", true}};
    Reply r = host->Call("DOM.getNodeForLocation", where);
    if (!r.ok) {
        // The domain is off until first asked for.
        host->Call("DOM.enable");
        r = host->Call("DOM.getNodeForLocation", where);
    }
    if (!r.ok || !r.result.contains("backendNodeId")) {
        LOG(WARNING) << "hit test found no node: " << (r.ok ? r.result.dump() : r.error);
        return false;
    }
    int context = host->WorldContext(kViewWorld);
    if (context <= 0) return false;
    r = host->Call("DOM.resolveNode", {{"backendNodeId", r.result["backendNodeId"]}, {"executionContextId", context}});
    if (!r.ok || !r.result.contains("object") || !r.result["object"].contains("objectId")) {
        LOG(WARNING) << "hit test node not resolved: " << (r.ok ? r.result.dump() : r.error);
        return false;
    }
    std::string object = r.result["object"]["objectId"].get<std::string>();
    const char* function =
        "function() {"
        " let n = this.nodeType === 1 ? this : this.parentElement;"
        // A field's inner editor lies in its shadow tree: the field itself counts.
        " while (n && n.getRootNode() instanceof ShadowRoot) n = n.getRootNode().host;"
        " if (!n) return ['', '', false];"
        " const link = n.closest('a[href], area[href]'); const img = n.closest('img');"
        " let image = img && img.src ? img.src : '';"
        " if (link && !image) { const inner = link.querySelector('img[src]');"
        "  if (inner) image = new URL(inner.getAttribute('src'), document.baseURI).href; }"
        " const text = ['text', 'search', 'url', 'tel', 'email', 'password', 'number', ''];"
        " const editable = n.isContentEditable || n.tagName === 'TEXTAREA' ||"
        "  (n.tagName === 'INPUT' && text.includes((n.getAttribute('type') || '').toLowerCase()));"
        " return [link ? link.href : '', image, !!editable]; }";
    r = host->Call("Runtime.callFunctionOn",
                   {{"objectId", object}, {"functionDeclaration", function}, {"returnByValue", true}});
    host->Send("Runtime.releaseObject", {{"objectId", object}});
    if (!r.ok || !r.result.contains("result")) {
        LOG(WARNING) << "hit test node not read: " << (r.ok ? r.result.dump() : r.error);
        return false;
    }
    Json v = r.result["result"].value("value", Json());
    if (!v.is_array() || v.size() != 3 || !v[0].is_string() || !v[1].is_string() || !v[2].is_boolean()) return false;
    node->link_url = url::MapFromBrowser(v[0].get<std::string>());
    node->image_url = url::MapFromBrowser(v[1].get<std::string>());
    node->editable = v[2].get<bool>();
    return true;
}

void PageView::ResourceContent(CefBrowserHostCore* host, const std::string& url,
                               std::function<void(bool found, std::vector<uint8_t> bytes)> done)
{
    if (!done) return;
    std::string browser_url = url::MapToBrowser(url);
    if (!host || host->is_closed() || host->is_lost() || browser_url.empty()) {
        done(false, {});
        return;
    }
    host->Send("Page.getResourceContent", {{"frameId", host->target_id()}, {"url", browser_url}},
               [url, done](Reply r) {
                   std::vector<uint8_t> bytes;
                   if (!r.ok || !r.result.contains("content") || !r.result["content"].is_string()) {
                       LOG(INFO) << "no resource content for " << url << ": " << (r.ok ? r.result.dump() : r.error);
                       done(false, {});
                       return;
                   }
                   const std::string& text = r.result["content"].get_ref<const std::string&>();
                   if (r.result.value("base64Encoded", false)) {
                       if (!content::DecodeBase64(text, &bytes)) {
                           done(false, {});
                           return;
                       }
                   } else {
                       bytes.assign(text.begin(), text.end());
                   }
                   done(true, std::move(bytes));
               });
}

std::string PageView::RendererOf(CefBrowserHostCore* host)
{
    if (!host || host->is_closed() || host->is_lost()) return "";
    // Pages of one renderer run in its one script isolate.
    Reply r = host->Call("Runtime.getIsolateId");
    if (!r.ok || !r.result.contains("id") || !r.result["id"].is_string()) return "";
    return r.result["id"].get<std::string>();
}

bool PageView::CrashRenderer(CefBrowserHostCore* host)
{
    if (!host || host->is_closed() || host->is_lost()) return false;
    std::string renderer = RendererOf(host);
    if (renderer.empty()) {
        LOG(WARNING) << "discard refused: the page's renderer is not known";
        return false;
    }
    Context* context = Context::Get();
    for (const CefRefPtr<CefBrowserHostCore>& other : context ? context->Hosts() : std::vector<CefRefPtr<CefBrowserHostCore>>()) {
        if (other.get() != host && RendererOf(other.get()) == renderer) {
            LOG(WARNING) << "discard refused: another page shares the renderer";
            return false;
        }
    }
    host->crash_reported_ = true;
    // The reply never comes: the renderer is gone before it answers.
    host->Send("Page.crash");
    // A page created while the renderer is still dying would be given it and
    // die with it: the discard ends when the browser saw the renderer go.
    if (context && context->connection() &&
        !context->connection()->WaitForRendererGone(host->session_id(), std::chrono::seconds(5))) {
        LOG(WARNING) << "discard: the browser did not report the renderer gone within 5 s";
    }
    return true;
}

}  // namespace cef_kit

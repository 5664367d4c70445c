// Page icons: a script in the isolated world "__kit_render" reports the
// page's icon links (else the origin's /favicon.ico) whenever they change;
// images are fetched in that world, so they come through the page's
// network (handlers, cookies, cache) and are decoded here.
#include <cmath>
#include <cstring>

#include "base/logging.h"
#include "content/browser/favicon.h"
#include "content/frame_decoder.h"
#include "kit/browser_host_core.h"
#include "kit/render_shim.h"
#include "url/scheme_url_map.h"

using devtools::Json;

namespace {

// The render shim's world: each world is one more context to make in every
// document, and the icon script shares no names with the shim.
constexpr const char* kIconsWorld = cef_kit::kRenderShimWorld;
constexpr const char kIconsBinding[] = "__kitIcons";
constexpr size_t kMaxIconsPayload = 256 * 1024;
constexpr size_t kMaxCandidates = 64;
constexpr int kMaxImageBytes = 8 << 20;

const char kIconsSource[] = R"JS((() => {
  if (typeof __kitIcons !== 'function') return;
  let last = null;
  const kind = rel => {
    const t = rel.toLowerCase().split(/\s+/);
    if (t.includes('apple-touch-icon-precomposed')) return 3;
    if (t.includes('apple-touch-icon')) return 2;
    return t.includes('icon') ? 1 : 0;
  };
  const scan = () => {
    const list = [];
    for (const l of document.querySelectorAll('link[rel][href]')) {
      if (list.length >= 64) break;
      const type = kind(l.getAttribute('rel') || '');
      if (type && l.href) list.push({url: l.href, type: type});
    }
    // The default icon is an http(s) page's own, not a custom scheme's.
    if (!list.some(i => i.type === 1) && list.length < 64 && /^https?:$/.test(location.protocol) &&
        !location.hostname.endsWith(SCHEME_SUFFIX))
      list.push({url: new URL('/favicon.ico', location.href).href, type: 1});
    const text = JSON.stringify(list);
    if (text === last) return;
    last = text;
    try { __kitIcons(text); } catch (e) {}
  };
  const watch = () => {
    scan();
    new MutationObserver(scan).observe(document, {subtree: true, childList: true, attributes: true,
                                                  attributeFilter: ['rel', 'href']});
  };
  if (document.readyState === 'loading') addEventListener('DOMContentLoaded', watch); else watch();
  // Once more when the document has loaded: icons that answered before
  // the load are dropped by the helper.
  addEventListener('load', () => { last = null; scan(); });
})())JS";

// Answers {"status", "body" (base64)} or {"status": 0, "error"} as a text.
std::string FetchSource(const std::string& url, bool bypass_cache)
{
    Json u = url;
    return "(async () => { try { const r = await fetch(" + u.dump() + ", {cache: '" +
           (bypass_cache ? "reload" : "default") +
           "', credentials: 'include'}); const b = new Uint8Array(await r.arrayBuffer());"
           " if (b.length > " + std::to_string(kMaxImageBytes) +
           ") return JSON.stringify({status: r.status, error: 'too large'});"
           " let s = ''; for (let i = 0; i < b.length; i += 0x8000)"
           " s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));"
           " return JSON.stringify({status: r.status, body: btoa(s)});"
           " } catch (e) { return JSON.stringify({status: 0, error: String(e)}); } })()";
}

}  // namespace

namespace content {

bool ParseFaviconURLs(const std::string& payload, std::vector<FaviconURL>* candidates)
{
    if (payload.size() > kMaxIconsPayload) return false;
    Json list = Json::parse(payload, nullptr, false);
    if (!list.is_array() || list.size() > kMaxCandidates) return false;
    std::vector<FaviconURL> out;
    for (const Json& item : list) {
        if (!item.is_object() || !item.contains("url") || !item["url"].is_string() || !item.contains("type") ||
            !item["type"].is_number_integer()) {
            return false;
        }
        int type = item["type"].get<int>();
        if (type < 0 || type > 3) return false;
        FaviconURL c;
        c.icon_url = url::MapFromBrowser(item["url"].get<std::string>());
        c.icon_type = static_cast<FaviconURL::IconType>(type);
        out.push_back(std::move(c));
    }
    *candidates = std::move(out);
    return true;
}

}  // namespace content

void CefBrowserHostCore::SetIconObserver(std::unique_ptr<content::PageIconsObserver> observer)
{
    bool first = !icon_observer_;
    icon_observer_ = std::move(observer);
    if (!first || !icon_observer_ || closed_) return;
    AddBinding(
        kIconsBinding,
        [this](const std::string& payload) {
            std::vector<content::FaviconURL> candidates;
            if (!content::ParseFaviconURLs(payload, &candidates)) {
                LOG(ERROR) << "malformed icon list from the page shim";
                return;
            }
            if (icon_observer_ && !closed_) icon_observer_->DidUpdateFaviconURL(candidates);
        },
        kIconsWorld);
    std::string source = kIconsSource;
    size_t at = source.find("SCHEME_SUFFIX");
    source.replace(at, std::strlen("SCHEME_SUFFIX"), Json(std::string(url::kSchemeHostSuffix)).dump());
    AddDocumentStartScript(source, kIconsWorld);
}

int CefBrowserHostCore::DownloadImage(const std::string& url, bool is_favicon, int preferred_size, int max_bitmap_size,
                                      bool bypass_cache, content::ImageDownloadCallback callback)
{
    (void)is_favicon, (void)preferred_size;
    int id = ++next_image_download_;
    std::string browser_url = url::MapToBrowser(url);
    if (icon_fetches_.size() < 256) icon_fetches_.insert(browser_url);
    CefRefPtr<CefBrowserHostCore> self(this);
    EvaluateScript(
        FetchSource(browser_url, bypass_cache),
        [self, id, url, browser_url, max_bitmap_size, callback](CefRefPtr<CefValue> value, const std::string& error) {
            // Its request event came before this answer: a URL still listed
            // is a fetch that never left the page.
            auto unsent = self->icon_fetches_.find(browser_url);
            if (unsent != self->icon_fetches_.end()) self->icon_fetches_.erase(unsent);
            std::vector<content::IconBitmap> bitmaps;
            std::vector<content::ImageSize> sizes;
            int status = 0;
            Json answer = value && value->GetType() == VTYPE_STRING
                              ? Json::parse(value->GetString().ToString(), nullptr, false)
                              : Json();
            if (answer.is_object() && answer.contains("status") && answer["status"].is_number_integer()) {
                status = answer["status"].get<int>();
                std::vector<uint8_t> bytes;
                if (answer.contains("body") && answer["body"].is_string() &&
                    content::DecodeBase64(answer["body"].get<std::string>(), &bytes) &&
                    content::DecodeFaviconImage(bytes.data(), bytes.size(), &bitmaps, &sizes)) {
                    content::LimitFaviconFrames(max_bitmap_size, &bitmaps, &sizes);
                }
            } else {
                LOG(WARNING) << "image download " << url << " failed: " << error;
            }
            if (callback) callback(id, status, url, bitmaps, sizes);
        },
        kIconsWorld);
    return id;
}

void CefBrowserHostCore::HandleIconEvent(const devtools::Message& message)
{
    if (!icon_observer_) return;
    const Json& p = message.body;
    const std::string& m = message.method;
    if (m == "Page.frameStartedNavigating") {
        content::NavigationInfo n;
        n.url = url::MapFromBrowser(p.value("url", ""));
        n.main_frame = p.value("frameId", "") == target_id_;
        std::string type = p.value("navigationType", "");
        n.same_document = type == "sameDocument" || type == "historySameDocument";
        n.reload_bypassing_cache = type == "reloadBypassingCache";
        icon_observer_->DidStartNavigation(n);
    } else if (m == "Page.frameNavigated") {
        const Json& frame = p.contains("frame") ? p["frame"] : Json::object();
        if (frame.contains("parentId") || frame.value("id", "") != target_id_) return;
        content::NavigationInfo n;
        n.url = url::MapFromBrowser(frame.value("url", "") + frame.value("urlFragment", ""));
        n.error_page = frame.contains("unreachableUrl");
        icon_observer_->DidFinishNavigation(n);
    } else if (m == "Page.navigatedWithinDocument") {
        if (p.value("frameId", "") != target_id_) return;
        content::NavigationInfo n;
        n.url = url::MapFromBrowser(p.value("url", ""));
        n.same_document = true;
        icon_observer_->DidFinishNavigation(n);
    } else if (m == "Page.loadEventFired") {
        icon_observer_->DocumentOnLoadCompletedInPrimaryMainFrame();
    }
}

/*
 * Keeps a process-wide map from browser identifier to delegate and scales touch presses to device
 * pixels. The web-contents notices add and remove entries, and FromBrowser looks them up. Touch
 * handling does not use the map: the hook gets its host directly.
 */
#include "port/cef/libcef/browser/alloy/browser_platform_delegate_alloy.h"

#include <map>
#include <memory>
#include <mutex>

#include "base/logging.h"
#include "kit/browser_host_base.h"

namespace {

// Guards the map, not the delegates: a pointer from FromBrowser is used after the lock is gone.
std::mutex g_delegates_mutex;
std::map<int, std::unique_ptr<CefBrowserPlatformDelegateAlloy>>& Delegates()
{
    static auto* delegates = new std::map<int, std::unique_ptr<CefBrowserPlatformDelegateAlloy>>;
    return *delegates;
}

}  // namespace

void CefBrowserPlatformDelegateAlloy::InstallTouchHit()
{
    CefBrowserHostBase::SetTouchPressHook([](CefBrowserHostBase* host, const CefTouchEvent& press) {
        TouchHit(host, press.x, press.y, press.radius_x, press.radius_y);
    });
}

CefBrowserPlatformDelegateAlloy* CefBrowserPlatformDelegateAlloy::FromBrowser(CefRefPtr<CefBrowser> browser)
{
    if (!browser) return nullptr;
    std::lock_guard<std::mutex> lock(g_delegates_mutex);
    auto it = Delegates().find(browser->GetIdentifier());
    // The map keeps ownership. The pointer is valid until the browser's contents are destroyed or
    // replaced, so do not store it.
    return it == Delegates().end() ? nullptr : it->second.get();
}

void CefBrowserPlatformDelegateAlloy::OnWebContentsCreated(CefRefPtr<CefBrowser> browser,
                                                           content::WebContentsFrames* web_contents)
{
    if (!browser) return;
    std::lock_guard<std::mutex> lock(g_delegates_mutex);
    // A second notice for the same browser replaces its delegate and frees the old one.
    Delegates()[browser->GetIdentifier()] = std::make_unique<CefBrowserPlatformDelegateAlloy>(web_contents);
}

void CefBrowserPlatformDelegateAlloy::OnWebContentsDestroyed(CefRefPtr<CefBrowser> browser,
                                                             content::WebContentsFrames* web_contents)
{
    if (!browser) return;
    std::lock_guard<std::mutex> lock(g_delegates_mutex);
    auto it = Delegates().find(browser->GetIdentifier());
    if (it == Delegates().end()) return;
    it->second->WebContentsDestroyed(web_contents);
    // Still set when the notice carried null contents; the entry then stays.
    if (!it->second->web_contents()) Delegates().erase(it);
}

void CefBrowserPlatformDelegateAlloy::WebContentsDestroyed(content::WebContentsFrames* web_contents)
{
    if (!web_contents) {
        LOG(ERROR) << "CefBrowserPlatformDelegateAlloy WebContentsDestroyed is null. ";
        return;
    }
    web_contents_ = nullptr;
}

void CefBrowserPlatformDelegateAlloy::TouchHit(CefBrowserHostBase* host, float x, float y, float radius_x,
                                               float radius_y)
{
    if (!host) return;
    float ratio = host->GetVirtualPixelRatio();
    // Written as a negation so that NaN is rejected along with zero and negative ratios.
    if (!(ratio > 0)) {
        LOG(ERROR) << "get ratio invalid: " << ratio;
        return;
    }
    // Radii are cut to whole pixels after scaling: at ratio 1.5, x 10 becomes 15 and a radius of
    // 3.5 becomes 5.25, sent as 5.
    host->SendHitEvent(x * ratio, y * ratio, static_cast<int>(radius_x * ratio), static_cast<int>(radius_y * ratio));
}

// The browser's platform delegate: the page's web contents while they live
// (one delegate per browser, fed by the kit's web-contents notices) and the
// hit data of each touch press. UI thread.
#ifndef MIVO_PORT_BROWSER_PLATFORM_DELEGATE_ALLOY_H
#define MIVO_PORT_BROWSER_PLATFORM_DELEGATE_ALLOY_H

#include "content/browser/render_frames.h"
#include "include/cef_browser.h"

class CefBrowserHostBase;

class CefBrowserPlatformDelegateAlloy {
public:
    explicit CefBrowserPlatformDelegateAlloy(content::WebContentsFrames* web_contents) : web_contents_(web_contents) {}
    CefBrowserPlatformDelegateAlloy(const CefBrowserPlatformDelegateAlloy&) = delete;
    CefBrowserPlatformDelegateAlloy& operator=(const CefBrowserPlatformDelegateAlloy&) = delete;

    // Touch presses of every browser report their hit data.
    static void InstallTouchHit();
    // The delegate of a browser whose contents live, or null.
    static CefBrowserPlatformDelegateAlloy* FromBrowser(CefRefPtr<CefBrowser> browser);
    // The kit's notices: a delegate for the new contents; the destroyed
    // contents' delegate goes once it forgot them.
    static void OnWebContentsCreated(CefRefPtr<CefBrowser> browser, content::WebContentsFrames* web_contents);
    static void OnWebContentsDestroyed(CefRefPtr<CefBrowser> browser, content::WebContentsFrames* web_contents);

    // Null contents are logged and the stored ones kept; otherwise they are
    // forgotten.
    void WebContentsDestroyed(content::WebContentsFrames* web_contents);
    content::WebContentsFrames* web_contents() const { return web_contents_; }

    // The hit event of a touch at (x, y) with its radii (view pixels): sent
    // to the main frame in device pixels by the host's ratio; a ratio that
    // is not above 0 is logged and nothing is sent.
    static void TouchHit(CefBrowserHostBase* host, float x, float y, float radius_x, float radius_y);

private:
    content::WebContentsFrames* web_contents_;
};

#endif

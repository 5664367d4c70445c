// Page icons of one browser: fetches the page's favicons, keeps a copy of
// the best bitmap and hands it to the client's display handler; touch
// icons go by URL only. Driven by the browser's contents delegate.
#ifndef CEF_LIBCEF_BROWSER_ICON_HELPER_H_
#define CEF_LIBCEF_BROWSER_ICON_HELPER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "content/browser/favicon.h"
#include "include/cef_browser.h"
#include "include/cef_display_handler.h"

class CefBrowserHostBase;
class CefBrowserHostCore;

class IconHelper : public CefBaseRefCounted {
public:
    static constexpr int kLargestIconSize = 192;

    IconHelper();

    // The observed page ("web contents"; null once it went), UI thread.
    void SetWebContents(CefBrowserHostCore* web_contents) { web_contents_ = web_contents; }
    void SetDisplayHandler(CefRefPtr<CefDisplayHandler> handler) { handler_ = handler; }
    void SetBrowser(CefRefPtr<CefBrowser> browser) { browser_ = browser; }

    void OnUpdateFaviconURL(CefRefPtr<CefFrame> frame, const std::vector<content::FaviconURL>& candidates);
    void OnDidDownloadFavicon(int id, int http_status_code, const std::string& image_url,
                              const std::vector<content::IconBitmap>& bitmaps,
                              const std::vector<content::ImageSize>& original_bitmap_sizes);
    void DidStartNavigation(const content::NavigationInfo& navigation);

    void set_document_loaded(bool loaded) { document_loaded_ = loaded; }
    void set_last_page_url(const std::string& url) { last_page_url_ = url; }

private:
    bool document_loaded_ = false;
    std::string last_page_url_;
    CefBrowserHostCore* web_contents_ = nullptr;
    CefRefPtr<CefDisplayHandler> handler_;
    CefRefPtr<CefBrowser> browser_;
    // The pixels last handed to the display handler, kept until the next.
    std::unique_ptr<content::IconBitmap> bitmap_;
    std::unordered_set<uint64_t> failed_urls_;
    IMPLEMENT_REFCOUNTING(IconHelper);
};

// The part of the contents delegate that drives a browser's IconHelper.
class IconContentsDelegate : public content::PageIconsObserver {
public:
    // Gives every later browser of the port its helper.
    static void Install();
    explicit IconContentsDelegate(CefBrowserHostBase* host);
    ~IconContentsDelegate() override;

    void DidStartNavigation(const content::NavigationInfo& navigation) override;
    void DidFinishNavigation(const content::NavigationInfo& navigation) override;
    void DocumentOnLoadCompletedInPrimaryMainFrame() override;
    void DidUpdateFaviconURL(const std::vector<content::FaviconURL>& candidates) override;
    void WebContentsDestroyed() override;

    IconHelper* icon_helper() const { return icon_helper_.get(); }

private:
    CefBrowserHostBase* host_;
    CefRefPtr<IconHelper> icon_helper_;
};

#endif

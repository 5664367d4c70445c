#ifndef CEF_INCLUDE_CEF_DISPLAY_HANDLER_H_
#define CEF_INCLUDE_CEF_DISPLAY_HANDLER_H_

#include <vector>

#include "include/cef_browser.h"

// UI thread: what the page shows about itself.
class CefDisplayHandler : public CefBaseRefCounted {
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url)
    {
        (void)browser, (void)frame, (void)url;
    }
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) { (void)browser, (void)title; }
    // Return true to keep the message from the kit's log.
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, int level, const CefString& message,
                                  const CefString& source, int line)
    {
        (void)browser, (void)level, (void)message, (void)source, (void)line;
        return false;
    }
    virtual void OnLoadingProgressChange(CefRefPtr<CefBrowser> browser, double progress)
    {
        (void)browser, (void)progress;
    }
    // The page's favicon URLs (touch icons not among them).
    virtual void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls)
    {
        (void)browser, (void)icon_urls;
    }
    // The engine's icon calls: a touch icon by URL, then the page's icon
    // pixels (valid until the next icon) without and with its URL. Colour
    // type 0 RGBA 8888, 1 BGRA 8888, 2 other; alpha type 0 opaque,
    // 1 premultiplied, 2 unpremultiplied, 3 unknown.
    virtual void OnReceivedTouchIconUrl(CefRefPtr<CefBrowser> browser, const CefString& icon_url, bool precomposed)
    {
        (void)browser, (void)icon_url, (void)precomposed;
    }
    virtual void OnReceivedIcon(const void* data, int width, int height, int color_type, int alpha_type)
    {
        (void)data, (void)width, (void)height, (void)color_type, (void)alpha_type;
    }
    virtual void OnReceivedIconUrl(const CefString& image_url, const void* data, int width, int height,
                                   int color_type, int alpha_type)
    {
        (void)image_url, (void)data, (void)width, (void)height, (void)color_type, (void)alpha_type;
    }
};

#endif

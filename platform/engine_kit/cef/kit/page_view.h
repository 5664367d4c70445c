// The web view operations of a page that the protocol does not offer as
// commands: scroll offsets, immediate and smooth scrolling (scripts in the
// kit's isolated world "__kit_view", invisible to the page), the page
// scale (Emulation.setPageScaleFactor; a zoom does not honour its anchor),
// the initial scale and text zoom. Offsets are device pixels. UI thread.
#ifndef CEF_KIT_PAGE_VIEW_H_
#define CEF_KIT_PAGE_VIEW_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/browser_host_core.h"

namespace cef_kit {

struct ScrollOffsets {
    bool ok = false;
    double x = 0;
    double y = 0;
    double max_x = 0;  // the largest offsets the document allows
    double max_y = 0;
};

class PageView {
public:
    // False when the page has no script context (closed, lost, navigating).
    static ScrollOffsets ReadScrollOffsets(CefBrowserHostCore* host);
    static void ScrollToNow(CefBrowserHostCore* host, double x, double y);
    // Animated in the page over duration_ms (0: at once); a newer scroll
    // replaces a running one.
    static void SmoothScrollTo(CefBrowserHostCore* host, double x, double y, int duration_ms);
    // The visual page scale (an override that outlives navigations); false
    // when the browser refused it.
    static bool SetPageScale(CefBrowserHostCore* host, double scale);
    // Default font sizes scaled by factor (absolute sizes do not follow).
    static void SetTextZoom(CefBrowserHostCore* host, double factor);

    // Navigates to url and answers its document request once with body
    // (the network is not asked).
    static void LoadDocument(CefBrowserHostCore* host, const std::string& url, const std::string& content_type,
                             const std::string& body);
    // What the page shows at a point (device pixels): the nearest link's
    // URL, the image's URL (or the first image inside the link) and
    // whether the element is editable. False when the page cannot answer.
    struct HitNode {
        std::string link_url;
        std::string image_url;
        bool editable = false;
    };
    static bool HitTest(CefBrowserHostCore* host, double x, double y, HitNode* node);

    // The bytes of a resource the main frame loaded, from the page's own
    // resources (url as the kit names it), to done later on the UI thread:
    // false when the page does not hold it or has closed. Never waited for
    // on the UI thread: the browser may load the page's resources again to
    // answer, and the kit answers those requests there.
    static void ResourceContent(CefBrowserHostCore* host, const std::string& url,
                                std::function<void(bool found, std::vector<uint8_t> bytes)> done);

    // Ends the page's renderer without the render-process-terminated
    // callback (a discard the host asked for). Refused (false) when another
    // page shares the renderer or it cannot be told.
    static bool CrashRenderer(CefBrowserHostCore* host);
    // Names the page's renderer ("" when it cannot be asked): pages with
    // the same name share one.
    static std::string RendererOf(CefBrowserHostCore* host);

private:
    static bool Evaluate(CefBrowserHostCore* host, const std::string& expression, devtools::Json* value);
};

}  // namespace cef_kit

#endif

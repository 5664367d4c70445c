// Where the handler delegate reaches services other parts of the engine
// provide (cookie acceptance, permission stores, page images, the
// debugging server). Each is empty until its service installs it; an
// empty seam keeps the framework's default. Set before the first web view.
#ifndef MIVO_PEXA_SEAMS_H
#define MIVO_PEXA_SEAMS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "include/cef_browser.h"

namespace MIVO {
namespace Pexa {

struct PexaHandlerSeams {
    // Whether cookies are accepted at all (empty: accepted). IO thread.
    std::function<bool()> is_accept_cookie_allowed;
    // Records an origin's geolocation decision in the normal or incognito
    // store, and answers the browser's pending request of that origin.
    std::function<void(const std::string& origin, bool allow, bool incognito)> store_geolocation;
    std::function<void(CefRefPtr<CefBrowser> browser, const std::string& origin, bool allow)> answer_geolocation;
    // Asks the page for the image under the last context menu, and the
    // cache for the image of a URL; the answers come back through the
    // handler delegate's OnGetImageForContextNode / OnGetImageFromCache.
    std::function<void(CefRefPtr<CefBrowser> browser)> get_image_for_context_node;
    std::function<void(CefRefPtr<CefBrowser> browser, const std::string& url)> get_image_from_cache;
    // Registers a popup's saved script object on its browser.
    std::function<void(CefRefPtr<CefBrowser> browser, const std::string& object, const std::vector<std::string>& methods,
                       int32_t object_id)>
        register_script_object;
    // Runs a task on the UI thread (empty: the kit's UI thread).
    std::function<void(std::function<void()> task)> post_to_ui;
};

PexaHandlerSeams& HandlerSeams();

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SEAMS_H

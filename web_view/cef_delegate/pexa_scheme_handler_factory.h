// One factory per native scheme: keeps the host's handlers by web tag and
// the service-worker handler, and decides for each request of the scheme
// whose handler is asked and whether the host serves it.
#ifndef MIVO_PEXA_SCHEME_HANDLER_FACTORY_H
#define MIVO_PEXA_SCHEME_HANDLER_FACTORY_H

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "include/cef_scheme.h"

struct LumoWeb_SchemeHandler;
struct LumoWeb_ResourceRequest;

namespace MIVO {
namespace Pexa {

class PexaSchemeHandlerFactory : public CefSchemeHandlerFactory {
public:
    // The scheme's factory, made (and registered with the framework) on
    // first use; one reference is the caller's. A registration the framework
    // refuses because it is not up yet is made again when it initialises.
    static CefRefPtr<PexaSchemeHandlerFactory> GetOrCreate(const std::string& scheme);
    // Registers every factory the framework has not taken yet (UI thread,
    // once the framework's context is up).
    static void RegisterPendingFactories();
    // Runs f on every factory of the scheme map.
    static void ForEach(const std::function<void(PexaSchemeHandlerFactory&)>& f);
    // The web-view id and tag of a browser (empty tag when it has none).
    using WebTagResolver = std::string (*)(CefRefPtr<CefBrowser> browser, int32_t* pexa_id);
    static void SetWebTagResolverForTesting(WebTagResolver resolver);

    void SetSchemeHandler(const std::string& web_tag, LumoWeb_SchemeHandler* handler);
    void SetServiceWorkerSchemeHandler(LumoWeb_SchemeHandler* handler);
    LumoWeb_SchemeHandler* GetSchemeHandler(const std::string& web_tag);
    void ClearSchemeHandler(const std::string& web_tag);
    void ClearServiceWorkerSchemeHandler();

    // IO thread. A frame marks a page request, none a service worker's.
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const CefString& scheme_name, CefRefPtr<CefRequest> request) override;
    // The request ended: the handler now stored for it hears the stop.
    void OnRequestStop(const LumoWeb_ResourceRequest* resource_request, const std::string& web_tag,
                       bool service_worker);

private:
    PexaSchemeHandlerFactory() = default;
    CefRefPtr<CefResourceHandler> Serve(LumoWeb_SchemeHandler* handler, CefRefPtr<CefRequest> request,
                                        const std::string& web_tag, bool service_worker);

    std::mutex mutex_;
    std::map<std::string, LumoWeb_SchemeHandler*> tag_handlers_;
    LumoWeb_SchemeHandler* service_worker_handler_ = nullptr;
    bool registered_ = false;  // scheme map's thread only
    IMPLEMENT_REFCOUNTING(PexaSchemeHandlerFactory);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SCHEME_HANDLER_FACTORY_H

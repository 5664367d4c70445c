#include "cef_delegate/pexa_scheme_handler_factory.h"

#include "base/logging.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_pipe_resource_handler.h"
#include "ndk/scheme_handler/lumo_web_scheme_objects.h"
#include "pexa_impl.h"
#include "port/cef/libcef/browser/post_data_stream_impl.h"

namespace MIVO {
namespace Pexa {
namespace {

// Made and changed on the host's one registration thread; the factories'
// own tables are locked.
std::map<std::string, CefRefPtr<PexaSchemeHandlerFactory>>& SchemeMap()
{
    static auto* map = new std::map<std::string, CefRefPtr<PexaSchemeHandlerFactory>>();
    return *map;
}
std::mutex g_scheme_map_mutex;

std::string WebTagOfBrowser(CefRefPtr<CefBrowser> browser, int32_t* pexa_id)
{
    *pexa_id = 0;
    if (!browser || !browser->GetHost()) return "";
    CefRefPtr<CefClient> client = browser->GetHost()->GetClient();
    auto* delegate = dynamic_cast<PexaHandlerDelegate*>(client.get());
    if (!delegate) return "";
    *pexa_id = static_cast<int32_t>(delegate->GetPexaId());
    PexaImpl* pexa = PexaImpl::FromID(*pexa_id);
    return pexa ? pexa->GetWebTag() : "";
}

PexaSchemeHandlerFactory::WebTagResolver g_resolver = WebTagOfBrowser;

}  // namespace

void PexaSchemeHandlerFactory::SetWebTagResolverForTesting(WebTagResolver resolver)
{
    g_resolver = resolver ? resolver : WebTagOfBrowser;
}

CefRefPtr<PexaSchemeHandlerFactory> PexaSchemeHandlerFactory::GetOrCreate(const std::string& scheme)
{
    std::lock_guard<std::mutex> lock(g_scheme_map_mutex);
    auto it = SchemeMap().find(scheme);
    if (it != SchemeMap().end()) return it->second;
    CefRefPtr<PexaSchemeHandlerFactory> factory = new PexaSchemeHandlerFactory();
    // Refused while the framework is not up; RegisterPendingFactories then
    // registers it when the framework's context is initialised.
    factory->registered_ = CefRegisterSchemeHandlerFactory(scheme, "", factory.get());
    if (!factory->registered_) LOG(INFO) << "scheme_handler factory of " << scheme << " registered at start-up";
    SchemeMap()[scheme] = factory;
    return factory;
}

void PexaSchemeHandlerFactory::RegisterPendingFactories()
{
    std::lock_guard<std::mutex> lock(g_scheme_map_mutex);
    for (auto& entry : SchemeMap()) {
        if (entry.second->registered_) continue;
        entry.second->registered_ = CefRegisterSchemeHandlerFactory(entry.first, "", entry.second.get());
        if (!entry.second->registered_) {
            LOG(ERROR) << "scheme_handler factory of " << entry.first << " refused";
        } else {
            LOG(INFO) << "scheme_handler factory of " << entry.first << " registered";
        }
    }
}

void PexaSchemeHandlerFactory::ForEach(const std::function<void(PexaSchemeHandlerFactory&)>& f)
{
    std::vector<CefRefPtr<PexaSchemeHandlerFactory>> factories;
    {
        std::lock_guard<std::mutex> lock(g_scheme_map_mutex);
        for (auto& entry : SchemeMap()) factories.push_back(entry.second);
    }
    for (auto& factory : factories) f(*factory);
}

void PexaSchemeHandlerFactory::SetSchemeHandler(const std::string& web_tag, LumoWeb_SchemeHandler* handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!handler) {
        LOG(ERROR) << "scheme_handler scheme handler is nullptr.";
        return;
    }
    if (web_tag.empty()) {
        LOG(ERROR) << "scheme_handler web tag is empty";
        return;
    }
    LOG(ERROR) << "scheme_handler SetSchemeHandler for " << web_tag;
    tag_handlers_[web_tag] = handler;
}

void PexaSchemeHandlerFactory::SetServiceWorkerSchemeHandler(LumoWeb_SchemeHandler* handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!handler) {
        LOG(ERROR) << "scheme_handler scheme handler is nullptr.";
        return;
    }
    service_worker_handler_ = handler;
}

LumoWeb_SchemeHandler* PexaSchemeHandlerFactory::GetSchemeHandler(const std::string& web_tag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tag_handlers_.find(web_tag);
    return it == tag_handlers_.end() ? nullptr : it->second;
}

void PexaSchemeHandlerFactory::ClearSchemeHandler(const std::string& web_tag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tag_handlers_.erase(web_tag);
}

void PexaSchemeHandlerFactory::ClearServiceWorkerSchemeHandler()
{
    std::lock_guard<std::mutex> lock(mutex_);
    service_worker_handler_ = nullptr;
}

CefRefPtr<CefResourceHandler> PexaSchemeHandlerFactory::Create(CefRefPtr<CefBrowser> browser,
                                                               CefRefPtr<CefFrame> frame, const CefString&,
                                                               CefRefPtr<CefRequest> request)
{
    if (!frame) {
        LumoWeb_SchemeHandler* handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handler = service_worker_handler_;
        }
        if (!handler) {
            LOG(INFO) << "scheme_handler not set handler for service worker.";
            return nullptr;
        }
        return Serve(handler, request, "", true);
    }
    int32_t pexa_id = 0;
    std::string web_tag = g_resolver(browser, &pexa_id);
    LOG(INFO) << "scheme_handler pexa_id: " << pexa_id << " web_tag: " << web_tag;
    if (web_tag.empty()) {
        LOG(INFO) << "scheme_handler web_tag is empty";
        return nullptr;
    }
    LumoWeb_SchemeHandler* handler = GetSchemeHandler(web_tag);
    if (!handler) {
        LOG(INFO) << "scheme_handler not set handler for " << web_tag;
        return nullptr;
    }
    return Serve(handler, request, web_tag, false);
}

CefRefPtr<CefResourceHandler> PexaSchemeHandlerFactory::Serve(LumoWeb_SchemeHandler* handler,
                                                              CefRefPtr<CefRequest> request,
                                                              const std::string& web_tag, bool service_worker)
{
    CefPostDataStreamImpl::AttachToRequest(request);
    auto* resource_request = new LumoWeb_ResourceRequest(request);
    CefRefPtr<PexaPipeResourceHandler> pipe =
        new PexaPipeResourceHandler(resource_request, this, web_tag, service_worker);
    auto* resource_handler = new LumoWeb_ResourceHandler(pipe);
    pipe->SetResourceHandlerHandle(resource_handler);
    bool intercept = false;
    if (handler->on_request_start) handler->on_request_start(handler, resource_request, resource_handler, &intercept);
    if (intercept) {
        if (!service_worker) LOG(INFO) << "scheme_handler will intercept the request.";
        return pipe.get();
    }
    if (!service_worker) LOG(INFO) << "scheme_handler not intercept the request.";
    pipe->SetResourceHandlerHandle(nullptr);
    delete resource_handler;
    delete resource_request;
    return nullptr;
}

void PexaSchemeHandlerFactory::OnRequestStop(const LumoWeb_ResourceRequest* resource_request,
                                             const std::string& web_tag, bool service_worker)
{
    LumoWeb_SchemeHandler* handler;
    if (service_worker) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = service_worker_handler_;
    } else {
        handler = GetSchemeHandler(web_tag);
    }
    if (!handler) {
        LOG(INFO) << "scheme_handler not set handler for " << web_tag;
        return;
    }
    if (handler->on_request_stop) handler->on_request_stop(handler, resource_request);
}

}  // namespace Pexa
}  // namespace MIVO

#include "port/cef/libcef/browser/javascript/javascript_injector.h"

namespace PEXA {

namespace {
constexpr char kInjectorKey[] = "PEXA::JavascriptInjector";
}

JavascriptInjector::JavascriptInjector(content::WebContentsFrames* web_contents, CefRefPtr<CefClient> client)
    : dispatcher_host_(new MvGinJavascriptBridgeDispatcherHost(web_contents, client))
{
}

void JavascriptInjector::CreateForWebContents(content::WebContentsFrames* web_contents, CefRefPtr<CefClient> client)
{
    if (!web_contents) return;
    web_contents->SetUserData(kInjectorKey, new JavascriptInjector(web_contents, client));
}

CefRefPtr<JavascriptInjector> JavascriptInjector::FromWebContents(content::WebContentsFrames* web_contents)
{
    if (!web_contents) return nullptr;
    CefRefPtr<CefBaseRefCounted> data = web_contents->GetUserData(kInjectorKey);
    return static_cast<JavascriptInjector*>(data.get());
}

void JavascriptInjector::RegisterLumoJSfunction(const std::string& name, const std::vector<std::string>& methods,
                                                int32_t object_id)
{
    if (dispatcher_host_) dispatcher_host_->AddNamedObject(name, methods, object_id);
}

void JavascriptInjector::UnregisterLumoJSfunction(const std::string& name)
{
    if (dispatcher_host_) dispatcher_host_->RemoveNamedObject(name);
}

void JavascriptInjector::CallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& method,
                                        const std::vector<CefRefPtr<CefValue>>& args)
{
    if (dispatcher_host_) dispatcher_host_->DoCallH5Function(routing_id, h5_object_id, method, args);
}

}  // namespace PEXA

// What the browser host reaches of the script-object bridge: the web
// contents' dispatcher host, kept as its user data.
#ifndef MIVO_PORT_JAVASCRIPT_INJECTOR_H
#define MIVO_PORT_JAVASCRIPT_INJECTOR_H

#include <string>
#include <vector>

#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_dispatcher_host.h"

namespace PEXA {

class JavascriptInjector : public CefBaseRefCounted {
public:
    // Makes the injector and its dispatcher host and stores it on the web
    // contents, replacing an earlier one.
    static void CreateForWebContents(content::WebContentsFrames* web_contents, CefRefPtr<CefClient> client);
    static CefRefPtr<JavascriptInjector> FromWebContents(content::WebContentsFrames* web_contents);

    void RegisterLumoJSfunction(const std::string& name, const std::vector<std::string>& methods, int32_t object_id);
    void UnregisterLumoJSfunction(const std::string& name);
    void CallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& method,
                        const std::vector<CefRefPtr<CefValue>>& args);
    CefRefPtr<MvGinJavascriptBridgeDispatcherHost> dispatcher_host() const { return dispatcher_host_; }

    IMPLEMENT_REFCOUNTING(JavascriptInjector);

private:
    JavascriptInjector(content::WebContentsFrames* web_contents, CefRefPtr<CefClient> client);
    ~JavascriptInjector() override = default;
    CefRefPtr<MvGinJavascriptBridgeDispatcherHost> dispatcher_host_;
};

}  // namespace PEXA

#endif

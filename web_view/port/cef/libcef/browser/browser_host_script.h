// The browser host's script methods for one browser: host objects and
// page-object calls through the bridge's injector, and the remembered
// document-start and document-end scripts through the injection host.
// UI thread. One per browser whose frames the kit feeds (web contents).
#ifndef MIVO_PORT_BROWSER_HOST_SCRIPT_H
#define MIVO_PORT_BROWSER_HOST_SCRIPT_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "port/js_injection/js_communication_host.h"

class CefBrowserHostScript {
public:
    // web_contents may be null: the script methods then do nothing and the
    // object methods log.
    CefBrowserHostScript(content::WebContentsFrames* web_contents, CefRefPtr<CefClient> client);
    ~CefBrowserHostScript();
    CefBrowserHostScript(const CefBrowserHostScript&) = delete;
    CefBrowserHostScript& operator=(const CefBrowserHostScript&) = delete;

    // The script host of a browser, or null when none is registered.
    static CefBrowserHostScript* FromBrowser(CefRefPtr<CefBrowser> browser);
    static void Register(CefRefPtr<CefBrowser> browser, CefBrowserHostScript* script);
    static void Unregister(CefRefPtr<CefBrowser> browser);
    // Every page the kit bridges gets its script host and the port's
    // renderer side. Before the first browser.
    static void InstallForKitPages();

    void RegisterLumoJSfunction(const CefString& object_name, const std::vector<CefString>& method_names,
                                int32_t object_id);
    void UnregisterLumoJSfunction(const CefString& object_name, const std::vector<CefString>& method_names);
    void GetH5ObjectMethods(int32_t routing_id, int32_t h5_object_id, const CefString& function_name,
                            const std::vector<CefRefPtr<CefValue>>& args);
    void AddDocumentStartJavaScript(const CefString& script, const std::vector<CefString>& rules);
    void RemoveAllDocumentStartJavaScript();
    void AddDocumentEndJavaScript(const CefString& script, const std::vector<CefString>& rules);
    void RemoveAllDocumentEndJavaScript();
    // Null without web contents; made on first use.
    js_injection::JsCommunicationHost* GetJsCommunicationHost();

    size_t remembered_start_count() const { return document_start_scripts_.size(); }
    size_t remembered_end_count() const { return document_end_scripts_.size(); }

private:
    content::WebContentsFrames* web_contents_;
    std::unique_ptr<js_injection::JsCommunicationHost> js_communication_host_;
    std::map<std::string, int32_t> document_start_scripts_;
    std::map<std::string, int32_t> document_end_scripts_;
};

#endif

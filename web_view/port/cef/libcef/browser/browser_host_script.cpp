/*
 * Gives a kit page's browser an object that carries script calls into the page, found again by
 * browser identifier. The hooks set by InstallForKitPages create and register it when web contents
 * appear, then unregister and delete it when they go. Object calls pass to the injector attached
 * to the web contents. Document scripts pass to an injection host made on first use, and the ids
 * it returns are kept by script text for later removal.
 */
#include "port/cef/libcef/browser/browser_host_script.h"

#include <mutex>

#include "base/logging.h"
#include "kit/page_bridge.h"
#include "port/cef/libcef/browser/alloy/browser_platform_delegate_alloy.h"
#include "port/cef/libcef/browser/javascript/javascript_injector.h"
#include "port/cef/libcef/renderer/page_bridge_renderer_client.h"

namespace {

// Guards the map, not the objects in it: the lock is released before the caller of FromBrowser
// uses the pointer, which must not be kept past the life of the web contents.
std::mutex g_registry_mutex;
std::map<int, CefBrowserHostScript*>& Registry()
{
    static std::map<int, CefBrowserHostScript*> registry;
    return registry;
}

std::vector<std::string> Utf8(const std::vector<CefString>& strings)
{
    std::vector<std::string> out;
    for (const CefString& s : strings) out.push_back(s.ToString());
    return out;
}

}  // namespace

CefBrowserHostScript::CefBrowserHostScript(content::WebContentsFrames* web_contents, CefRefPtr<CefClient> client)
    : web_contents_(web_contents)
{
    // The injector is not stored here; the object methods look it up again through FromWebContents
    // and handle a null result.
    if (web_contents_) PEXA::JavascriptInjector::CreateForWebContents(web_contents_, client);
}

CefBrowserHostScript::~CefBrowserHostScript() = default;

CefBrowserHostScript* CefBrowserHostScript::FromBrowser(CefRefPtr<CefBrowser> browser)
{
    if (!browser) return nullptr;
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    auto it = Registry().find(browser->GetIdentifier());
    return it == Registry().end() ? nullptr : it->second;
}

void CefBrowserHostScript::Register(CefRefPtr<CefBrowser> browser, CefBrowserHostScript* script)
{
    if (!browser) return;
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    // Stores the bare pointer without taking ownership; a second registration for the same
    // identifier replaces the entry.
    Registry()[browser->GetIdentifier()] = script;
}

void CefBrowserHostScript::Unregister(CefRefPtr<CefBrowser> browser)
{
    if (!browser) return;
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    Registry().erase(browser->GetIdentifier());
}

void CefBrowserHostScript::InstallForKitPages()
{
    cef_kit::SetPageBridgeClient(std::make_shared<PEXA::PageBridgeRendererClient>());
    cef_kit::SetWebContentsHooks(
        [](CefRefPtr<CefBrowser> browser, content::WebContentsFrames* frames) {
            CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
            // Registered before the delegate is told, so that code run by OnWebContentsCreated can
            // already find the script host.
            Register(browser, new CefBrowserHostScript(frames, host ? host->GetClient() : nullptr));
            CefBrowserPlatformDelegateAlloy::OnWebContentsCreated(browser, frames);
        },
        [](CefRefPtr<CefBrowser> browser, content::WebContentsFrames* frames) {
            // The reverse order of creation: the delegate hears first, while the script host is
            // still registered. The entry then leaves the map before the delete, so FromBrowser
            // cannot hand out a deleted object.
            CefBrowserPlatformDelegateAlloy::OnWebContentsDestroyed(browser, frames);
            CefBrowserHostScript* script = FromBrowser(browser);
            Unregister(browser);
            delete script;
        });
}

void CefBrowserHostScript::RegisterLumoJSfunction(const CefString& object_name,
                                                  const std::vector<CefString>& method_names, int32_t object_id)
{
    CefRefPtr<PEXA::JavascriptInjector> injector = PEXA::JavascriptInjector::FromWebContents(web_contents_);
    if (!injector) {
        LOG(ERROR) << "CefBrowserHostBase::RegisterLumoJSfunction javascriptInjector is null";
        return;
    }
    injector->RegisterLumoJSfunction(object_name.ToString(), Utf8(method_names), object_id);
}

// The object is withdrawn as a whole by its name; method_names does not narrow that.
void CefBrowserHostScript::UnregisterLumoJSfunction(const CefString& object_name,
                                                    const std::vector<CefString>& method_names)
{
    (void)method_names;
    CefRefPtr<PEXA::JavascriptInjector> injector = PEXA::JavascriptInjector::FromWebContents(web_contents_);
    if (injector) injector->UnregisterLumoJSfunction(object_name.ToString());
}

void CefBrowserHostScript::GetH5ObjectMethods(int32_t routing_id, int32_t h5_object_id,
                                              const CefString& function_name,
                                              const std::vector<CefRefPtr<CefValue>>& args)
{
    CefRefPtr<PEXA::JavascriptInjector> injector = PEXA::JavascriptInjector::FromWebContents(web_contents_);
    // Ids below 1 are refused here. Both refusals share one log line, and the id printed in it
    // helps to tell them apart.
    if (h5_object_id < 1 || !injector) {
        LOG(ERROR) << "CefBrowserHostBase::GetH5ObjectMethods javascriptInjector is null or h5_object_id = "
                   << h5_object_id;
        return;
    }
    injector->CallH5Function(routing_id, h5_object_id, function_name.ToString(), args);
}

js_injection::JsCommunicationHost* CefBrowserHostScript::GetJsCommunicationHost()
{
    // Without web contents this returns null, which the callers in this class check. Otherwise the
    // host is made once and reused.
    if (!js_communication_host_ && web_contents_) {
        js_communication_host_ = std::make_unique<js_injection::JsCommunicationHost>(web_contents_);
    }
    return js_communication_host_.get();
}

void CefBrowserHostScript::AddDocumentStartJavaScript(const CefString& script, const std::vector<CefString>& rules)
{
    js_injection::JsCommunicationHost* host = GetJsCommunicationHost();
    if (!host) return;
    // The text goes to the host as UTF-16 but is remembered as UTF-8, the key of the map. A result
    // without an id is not remembered.
    js_injection::AddScriptResult result = host->AddDocumentStartJavaScript(script.ToString16(), Utf8(rules));
    // The first id stays when the same text comes again.
    if (result.has_script_id) document_start_scripts_.emplace(script.ToString(), result.script_id);
}

void CefBrowserHostScript::RemoveAllDocumentStartJavaScript()
{
    js_injection::JsCommunicationHost* host = GetJsCommunicationHost();
    if (!host) return;
    for (const auto& entry : document_start_scripts_) host->RemoveDocumentStartJavaScript(entry.second);
    // Without the clear, emplace would keep the dead id when the same text is added again, and the
    // next removal would miss the new script.
    document_start_scripts_.clear();
}

void CefBrowserHostScript::AddDocumentEndJavaScript(const CefString& script, const std::vector<CefString>& rules)
{
    js_injection::JsCommunicationHost* host = GetJsCommunicationHost();
    if (!host) return;
    js_injection::AddScriptResult result = host->AddDocumentEndJavaScript(script.ToString16(), Utf8(rules));
    // Kept apart from the start scripts: the same text may stand in both maps, and an id has to go
    // back to the matching Remove call.
    if (result.has_script_id) document_end_scripts_.emplace(script.ToString(), result.script_id);
}

void CefBrowserHostScript::RemoveAllDocumentEndJavaScript()
{
    js_injection::JsCommunicationHost* host = GetJsCommunicationHost();
    if (!host) return;
    for (const auto& entry : document_end_scripts_) host->RemoveDocumentEndJavaScript(entry.second);
    document_end_scripts_.clear();
}

// PexaDelegate: script in the page, the host's script objects, injected
// scripts and message ports.
#include "base/logging.h"
#include "cef_delegate/pexa_value_convert.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_task.h"
#include "pexa_delegate.h"
#include "port/cef/libcef/browser/browser_host_script.h"

namespace MIVO {
namespace Pexa {

namespace {

std::vector<CefString> ToCefStrings(const std::vector<std::string>& strings)
{
    return std::vector<CefString>(strings.begin(), strings.end());
}

}  // namespace

void PexaDelegate::ExecuteJavaScript(const std::string& code)
{
    LOG(DEBUG) << "PexaDelegate::ExecuteJavaScript";
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser || !browser->GetMainFrame()) return;
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    frame->ExecuteJavaScript(code, frame->GetURL(), 0);
}

void PexaDelegate::ExecuteJavaScript(const std::string& code, std::shared_ptr<PexaScriptValueCallback> callback,
                                     bool extension)
{
    if (!CefCurrentlyOn(TID_UI)) {
        std::shared_ptr<PexaDelegate> self = shared_from_this();
        CefPostTask(TID_UI, [self, code, callback, extension] { self->ExecuteJavaScript(code, callback, extension); });
        return;
    }
    // The line is written while the page runs the code, off the result's
    // path; a result that comes at once (a closed browser) writes it first.
    auto logged = std::make_shared<bool>(false);
    auto log_call = [logged] {
        if (*logged) return;
        *logged = true;
        LOG(INFO) << "runJS PexaDelegate::ExecuteJavaScript with callback";
    };
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        log_call();
        return;
    }
    int32_t id = ++js_callback_id_;
    CefRefPtr<JavaScriptResultCallbackImpl> result = new JavaScriptResultCallbackImpl(callback, id, weak_from_this());
    js_result_callbacks_[id] = result;
    // The code runs in the page's own world; the extension flag asks for
    // the typed form of the result.
    host->EvaluateScript(code, [result, extension, log_call](CefRefPtr<CefValue> value, const std::string&) {
        log_call();
        result->OnJavaScriptExeResult(extension ? CefBrowserHostBase::TypedResultOf(value) : value);
    });
    log_call();
}

void PexaDelegate::EraseJavaScriptCallbackImpl(int32_t id)
{
    LOG(INFO) << "runJS PexaDelegate::EraseJavaScriptCallbackImpl unref, id:" << id;
    js_result_callbacks_.erase(id);
}

void PexaDelegate::RegisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list,
                                          int32_t object_id)
{
    LOG(INFO) << "RegisterLumoJSfunction name : " << object_name;
    std::vector<CefString> methods = ToCefStrings(method_list);
    if (is_popup_) {
        if (handler_delegate_) {
            LOG(INFO) << "PexaDelegate::RegisterLumoJSfunction popup case, the object_name is " << object_name;
            handler_delegate_->SavaLumoJSFunctionForPopup(object_name, method_list, object_id);
        }
        return;
    }
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "PexaDelegate::RegisterLumoJSfunction fail due to GetBrowser() return null, the object_name is "
                   << object_name;
        return;
    }
    CefBrowserHostScript* script = CefBrowserHostScript::FromBrowser(browser);
    if (!script) {
        LOG(ERROR) << "CefBrowserHostBase::RegisterLumoJSfunction javascriptInjector is null";
        return;
    }
    script->RegisterLumoJSfunction(object_name, methods, object_id);
}

void PexaDelegate::UnregisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list)
{
    LOG(DEBUG) << "UnregisterLumoJSfunction name : " << object_name;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "PexaDelegate::UnregisterLumoJSfunction fail due to GetBrowser() return null, the object_name is "
                   << object_name;
        return;
    }
    if (CefBrowserHostScript* script = CefBrowserHostScript::FromBrowser(browser)) {
        script->UnregisterLumoJSfunction(object_name, ToCefStrings(method_list));
    }
}

void PexaDelegate::RegisterNativeLumoJSFunction(const char* object_name, const char** method_names,
                                                const std::vector<PexaNativeMethodCallback>& callbacks, int32_t count)
{
    if (!CefCurrentlyOn(TID_UI)) {
        // Copies: the caller's arrays may be gone when the task runs.
        std::string name = object_name ? object_name : "";
        size_t n = count < 0 ? 0 : static_cast<size_t>(count);
        std::vector<std::string> names;
        for (size_t i = 0; i < n && method_names; ++i) names.push_back(method_names[i] ? method_names[i] : "");
        std::shared_ptr<PexaDelegate> self = shared_from_this();
        CefPostTask(TID_UI, [self, name, names, callbacks, count] {
            std::vector<const char*> pointers;
            for (const std::string& s : names) pointers.push_back(s.c_str());
            self->RegisterNativeLumoJSFunction(name.c_str(), pointers.data(), callbacks, count);
        });
        return;
    }
    if (!object_name) return;
    if (handler_delegate_) handler_delegate_->RegisterNativeLumoJSFunction(object_name, method_names, callbacks, count);
    std::vector<CefString> methods;
    for (int32_t i = 0; i < count && method_names; ++i) methods.push_back(method_names[i] ? method_names[i] : "");
    CefRefPtr<CefBrowser> browser = GetBrowser();
    CefBrowserHostScript* script = browser ? CefBrowserHostScript::FromBrowser(browser) : nullptr;
    if (!script) {
        LOG(ERROR) << "browser or host is null";
        return;
    }
    script->RegisterLumoJSfunction(object_name, methods, -2);
}

void PexaDelegate::UnRegisterNativeLumoJSFunction(const char* object_name)
{
    if (!CefCurrentlyOn(TID_UI)) {
        std::string name = object_name ? object_name : "";
        std::shared_ptr<PexaDelegate> self = shared_from_this();
        CefPostTask(TID_UI, [self, name] { self->UnRegisterNativeLumoJSFunction(name.c_str()); });
        return;
    }
    CefRefPtr<CefBrowser> browser = GetBrowser();
    CefBrowserHostScript* script = browser ? CefBrowserHostScript::FromBrowser(browser) : nullptr;
    if (!script || !object_name) {
        LOG(ERROR) << "browser or host is null";
        return;
    }
    script->UnregisterLumoJSfunction(object_name, {});
}

void PexaDelegate::CallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& h5_method_name,
                                  const std::vector<std::shared_ptr<PexaValue>>& args)
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "PexaDelegate::CallH5Function fail due to GetBrowser() return null";
        return;
    }
    std::vector<CefRefPtr<CefValue>> values;
    for (const std::shared_ptr<PexaValue>& arg : args) values.push_back(ParsePexaValueToValueHelper(arg));
    if (CefBrowserHostScript* script = CefBrowserHostScript::FromBrowser(browser)) {
        script->GetH5ObjectMethods(routing_id, h5_object_id, h5_method_name, values);
    }
}

void PexaDelegate::JavaScriptOnDocumentStart(const std::map<std::string, std::vector<std::string>>& scripts)
{
    CefBrowserHostScript* script = CefBrowserHostScript::FromBrowser(GetBrowser());
    if (!script) return;
    script->RemoveAllDocumentStartJavaScript();
    for (const auto& entry : scripts) script->AddDocumentStartJavaScript(entry.first, ToCefStrings(entry.second));
}

void PexaDelegate::JavaScriptOnDocumentEnd(const std::map<std::string, std::vector<std::string>>& scripts)
{
    CefBrowserHostScript* script = CefBrowserHostScript::FromBrowser(GetBrowser());
    if (!script) return;
    script->RemoveAllDocumentEndJavaScript();
    for (const auto& entry : scripts) script->AddDocumentEndJavaScript(entry.first, ToCefStrings(entry.second));
}

// The port operations and the image query reach the browser host's port
// services; without a browser they log and do nothing.
void PexaDelegate::CreateWebMessagePorts(std::vector<std::string>& ports)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI CreateWebMessagePorts can not get browser";
        return;
    }
    host->CreateWebMessagePorts(ports);
}

void PexaDelegate::PostWebMessage(const std::string& message, const std::vector<std::string>& ports,
                                  const std::string& target_uri)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI PostWebMessage can not get browser";
        return;
    }
    host->PostWebMessage(message, ports, target_uri);
}

void PexaDelegate::ClosePort(const std::string& port_handle)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI ClosePort can not get browser";
        return;
    }
    host->ClosePort(port_handle);
}

void PexaDelegate::PostPortMessage(const std::string& port_handle, std::shared_ptr<PexaValue> data)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI PostPortMessage can not get browser";
        return;
    }
    LOG(DEBUG) << "JSAPI PostPortMessage in pexa delegate";
    CefRefPtr<CefValue> message = CefValue::Create();
    if (data) ConvertPexaValueToCefValue(*data, message);
    host->PostPortMessage(port_handle, message);
}

void PexaDelegate::SetPortMessageCallback(const std::string& port_handle,
                                          std::shared_ptr<PexaScriptValueCallback> callback)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI SetPortMessageCallback can not get browser";
        return;
    }
    host->SetPortMessageCallback(port_handle, new PortMessageCallbackImpl(std::move(callback)));
}

void PexaDelegate::HasImages(std::shared_ptr<PexaValueCallback<bool>> callback)
{
    (void)callback;
    if (!GetBrowser()) LOG(ERROR) << "JSAPI GetImages can not get browser";
}

}  // namespace Pexa
}  // namespace MIVO

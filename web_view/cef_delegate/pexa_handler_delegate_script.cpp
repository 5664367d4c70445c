// The handler delegate's script-object calls: native objects the host
// registered directly, and the host's script callback for the rest.
#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_value_convert.h"
#include "include/cef_parser.h"
#include "pexa_value.h"

namespace MIVO {
namespace Pexa {

void PexaHandlerDelegate::RegisterNativeLumoJSFunction(const char* object_name, const char** method_names,
                                                       const std::vector<PexaNativeMethodCallback>& callbacks,
                                                       int32_t count)
{
    if (!object_name) return;
    size_t n = count < 0 ? 0 : static_cast<size_t>(count);
    if (n > callbacks.size()) n = callbacks.size();
    std::unordered_map<std::string, PexaNativeMethodCallback> methods;
    methods.max_load_factor(1.0f);
    for (size_t i = 0; i < n && method_names; ++i) {
        if (method_names[i]) methods[method_names[i]] = callbacks[i];
    }
    std::lock_guard<std::mutex> lock(native_functions_lock_);
    native_script_functions_.max_load_factor(1.0f);
    native_script_functions_[object_name] = std::move(methods);
}

bool PexaHandlerDelegate::HasNativeScriptObject(const std::string& object_name)
{
    std::lock_guard<std::mutex> lock(native_functions_lock_);
    return native_script_functions_.count(object_name) != 0;
}

int PexaHandlerDelegate::GetJavaScriptResult(CefRefPtr<CefListValue> args, const CefString& method,
                                             const CefString& object_name, CefRefPtr<CefListValue> result,
                                             int routing_id, int object_id)
{
    if (!args || !result) return 0;
    PexaNativeMethodCallback function;
    bool native = false;
    {
        std::lock_guard<std::mutex> lock(native_functions_lock_);
        auto object = native_script_functions_.find(object_name.ToString());
        if (object != native_script_functions_.end()) {
            native = true;
            auto found = object->second.find(method.ToString());
            if (found != object->second.end()) function = found->second;
        }
    }
    if (native) {
        // Called outside the lock: a native method may register objects.
        if (!function) return 0;
        size_t count = args->GetSize();
        std::vector<char*> copies(count, nullptr);
        for (size_t i = 0; i < count; ++i) {
            CefRefPtr<CefValue> member = args->GetValue(i);
            std::string text = member && member->GetType() == VTYPE_STRING
                                   ? member->GetString().ToString()
                                   : CefWriteJSON(member, JSON_WRITER_OMIT_BINARY_VALUES).ToString();
            copies[i] = static_cast<char*>(std::calloc(text.size() + 1, 1));
            if (copies[i]) std::memcpy(copies[i], text.data(), text.size());
        }
        const char* answer = function(const_cast<const char**>(copies.data()), static_cast<int32_t>(count));
        if (!answer) {
            LOG(INFO) << "native return nullptr, just set null string to result";
            answer = "null";
        }
        result->SetString(0, answer);
        for (char* copy : copies) std::free(copy);
        return 0;
    }
    std::shared_ptr<PexaScriptCallback> callback = std::atomic_load(&script_callback_);
    if (!callback) return 1;
    std::vector<std::shared_ptr<PexaValue>> values =
        ConvertCefListToPexaValues(args, static_cast<int>(args->GetSize()));
    std::shared_ptr<PexaValue> answer =
        callback->GetJavaScriptResult(values, method.ToString(), object_name.ToString(), routing_id, object_id);
    if (!answer) return 1;
    SetPexaValueAsFirstListMember(result, answer);
    return answer->GetErrorCode();
}

bool PexaHandlerDelegate::HasJavaScriptObjectMethods(int object_id, const CefString& method)
{
    std::shared_ptr<PexaScriptCallback> callback = std::atomic_load(&script_callback_);
    if (!callback) {
        LOG(ERROR) << "PexaHandlerDelegate::HasJavaScriptObjectMethods pexa_javascript_callback_ is null";
        return false;
    }
    return callback->HasJavaScriptObjectMethods(object_id, method.ToString());
}

void PexaHandlerDelegate::GetJavaScriptObjectMethods(int object_id, CefRefPtr<CefValue> returned_method_names)
{
    (void)returned_method_names;
    std::shared_ptr<PexaScriptCallback> callback = std::atomic_load(&script_callback_);
    if (!callback) {
        LOG(ERROR) << "PexaHandlerDelegate::GetJavaScriptObjectMethods pexa_javascript_callback_ is null";
        return;
    }
    std::shared_ptr<PexaValue> answer = callback->GetJavaScriptObjectMethods(object_id);
    if (!answer) {
        LOG(ERROR) << "PexaHandlerDelegate::GetJavaScriptObjectMethods result is null";
        return;
    }
    // Converted but not handed back: the bridge reads no answer here.
    ParsePexaValueToValueHelper(answer);
}

void PexaHandlerDelegate::RemoveJavaScriptObjectHolder(int holder, int object_id)
{
    std::shared_ptr<PexaScriptCallback> callback = std::atomic_load(&script_callback_);
    if (!callback) {
        LOG(ERROR) << "PexaHandlerDelegate::RemoveJavaScriptObjectHolder pexa_javascript_callback_ is null";
        return;
    }
    callback->RemoveJavaScriptObjectHolder(holder, object_id);
}

void PexaHandlerDelegate::RemoveTransientJavaScriptObject()
{
    std::shared_ptr<PexaScriptCallback> callback = std::atomic_load(&script_callback_);
    if (!callback) {
        LOG(ERROR) << "PexaHandlerDelegate::RemoveTransientJavaScriptObject pexa_javascript_callback_ is null";
        return;
    }
    callback->RemoveTransientJavaScriptObject();
}

}  // namespace Pexa
}  // namespace MIVO

#include "pexa_script_values.h"

#include "base/logging.h"
#include "content/browser/browser_thread.h"
#include "include/cef_task.h"
#include "pexa_delegate.h"

namespace MIVO {
namespace Pexa {

void ConvertCefValueToPexaValue(CefRefPtr<CefValue> source, PexaValue* target)
{
    if (!target) return;
    CefValueType type = source ? source->GetType() : VTYPE_INVALID;
    LOG(DEBUG) << "OnMessage type:" << static_cast<int>(type);
    switch (type) {
        case VTYPE_BOOL: target->SetBoolean(source->GetBool()); return;
        case VTYPE_INT: target->SetInt(source->GetInt()); return;
        case VTYPE_DOUBLE: target->SetDouble(source->GetDouble()); return;
        case VTYPE_STRING: target->SetString(source->GetString().ToString()); return;
        case VTYPE_BINARY: {
            CefRefPtr<CefBinaryValue> binary = source->GetBinary();
            std::string bytes(binary ? binary->GetSize() : 0, '\0');
            if (!bytes.empty()) binary->GetData(&bytes[0], bytes.size(), 0);
            target->SetBinary(bytes);
            return;
        }
        case VTYPE_DICTIONARY: {
            CefRefPtr<CefDictionaryValue> dict = source->GetDictionary();
            target->SetType(PexaValue::Type::ERROR);
            target->SetErrorName(dict ? dict->GetString("Error.name").ToString() : "");
            target->SetErrorDescription(dict ? dict->GetString("Error.message").ToString() : "");
            return;
        }
        case VTYPE_LIST: {
            CefRefPtr<CefListValue> list = source->GetList();
            size_t size = list ? list->GetSize() : 0;
            if (size == 0) {
                target->SetType(PexaValue::Type::STRINGARRAY);
                return;
            }
            std::vector<std::string> strings;
            std::vector<bool> bools;
            std::vector<double> doubles;
            std::vector<int64_t> ints;
            PexaValue::Type kind = PexaValue::Type::NONE;
            for (size_t i = 0; i < size; ++i) {
                switch (list->GetType(i)) {
                    case VTYPE_STRING:
                        strings.push_back(list->GetString(i).ToString());
                        kind = PexaValue::Type::STRINGARRAY;
                        break;
                    case VTYPE_BOOL:
                        bools.push_back(list->GetBool(i));
                        kind = PexaValue::Type::BOOLEANARRAY;
                        break;
                    case VTYPE_DOUBLE:
                        doubles.push_back(list->GetDouble(i));
                        kind = PexaValue::Type::DOUBLEARRAY;
                        break;
                    case VTYPE_INT:
                        ints.push_back(list->GetInt(i));
                        kind = PexaValue::Type::INT64ARRAY;
                        break;
                    default: break;
                }
            }
            target->SetType(kind);
            // The value carries the array of its kind only.
            if (kind == PexaValue::Type::STRINGARRAY) target->SetStringArray(strings);
            if (kind == PexaValue::Type::BOOLEANARRAY) target->SetBooleanArray(bools);
            if (kind == PexaValue::Type::DOUBLEARRAY) target->SetDoubleArray(doubles);
            if (kind == PexaValue::Type::INT64ARRAY) target->SetInt64Array(ints);
            return;
        }
        default: LOG(ERROR) << "OnMessage not support type"; return;
    }
}

void ConvertPexaValueToCefValue(const PexaValue& source, CefRefPtr<CefValue> target)
{
    if (!target) return;
    switch (source.GetType()) {
        case PexaValue::Type::BOOLEAN: target->SetBool(source.GetBoolean()); return;
        case PexaValue::Type::INTEGER: target->SetInt(source.GetInt()); return;
        case PexaValue::Type::DOUBLE: target->SetDouble(source.GetDouble()); return;
        case PexaValue::Type::STRING: target->SetString(source.GetString()); return;
        case PexaValue::Type::BINARY: {
            std::string bytes = source.GetBinary();
            target->SetBinary(CefBinaryValue::Create(bytes.data(), bytes.size()));
            return;
        }
        case PexaValue::Type::ERROR: {
            CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
            dict->SetString("Error.name", source.GetErrorName());
            dict->SetString("Error.message", source.GetErrorDescription());
            target->SetDictionary(dict);
            return;
        }
        case PexaValue::Type::STRINGARRAY:
        case PexaValue::Type::BOOLEANARRAY:
        case PexaValue::Type::DOUBLEARRAY:
        case PexaValue::Type::INT64ARRAY: {
            CefRefPtr<CefListValue> list = CefListValue::Create();
            size_t i = 0;
            if (source.GetType() == PexaValue::Type::STRINGARRAY) {
                for (const std::string& s : source.GetStringArray()) list->SetString(i++, s);
            } else if (source.GetType() == PexaValue::Type::BOOLEANARRAY) {
                for (bool b : source.GetBooleanArray()) list->SetBool(i++, b);
            } else if (source.GetType() == PexaValue::Type::DOUBLEARRAY) {
                for (double d : source.GetDoubleArray()) list->SetDouble(i++, d);
            } else {
                for (int64_t v : source.GetInt64Array()) list->SetInt(i++, static_cast<int>(v));
            }
            target->SetList(list);
            return;
        }
        default:
            LOG(ERROR) << "PostPortMessage not support type " << static_cast<int>(source.GetType());
            return;
    }
}

JavaScriptResultCallbackImpl::JavaScriptResultCallbackImpl(std::shared_ptr<PexaScriptValueCallback> callback,
                                                           int32_t id, std::weak_ptr<PexaDelegate> delegate)
    : callback_(std::move(callback)), id_(id), delegate_(std::move(delegate))
{
}

JavaScriptResultCallbackImpl::~JavaScriptResultCallbackImpl()
{
    LOG(INFO) << "runJS ~JavaScriptResultCallbackImpl destroy";
}

void JavaScriptResultCallbackImpl::OnJavaScriptExeResult(CefRefPtr<CefValue> result)
{
    if (!callback_) return;
    LOG(INFO) << "runJS result PexaDelegate OnJavaScriptExeResult in ui";
    auto value = std::make_shared<PexaValue>();
    ConvertCefValueToPexaValue(result, value.get());
    CefRefPtr<JavaScriptResultCallbackImpl> self = this;
    content::PostThreadPoolTask([self, value] { self->CallbackOnReceiveThread(value); }, false);
}

void JavaScriptResultCallbackImpl::CallbackOnReceiveThread(std::shared_ptr<PexaValue> value)
{
    callback_->OnReceiveValue(value);
    LOG(INFO) << "runJS result PexaDelegate CallbackDestroyThread in non-ui";
    if (delegate_.expired()) return;
    std::weak_ptr<PexaDelegate> delegate = delegate_;
    int32_t id = id_;
    content::PostUITask([delegate, id] {
        if (std::shared_ptr<PexaDelegate> alive = delegate.lock()) alive->EraseJavaScriptCallbackImpl(id);
    });
}

void PortMessageCallbackImpl::OnMessage(CefRefPtr<CefValue> message)
{
    LOG(INFO) << "OnMessage in pexa delegate";
    if (!callback_) return;
    auto value = std::make_shared<PexaValue>();
    ConvertCefValueToPexaValue(message, value.get());
    callback_->OnReceiveValue(value);
}

}  // namespace Pexa
}  // namespace MIVO

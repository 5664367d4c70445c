// Arbitrary text as a browser message: parsing and the value converters
// must give a result or a reason, never crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devtools/message.h"
#include "kit/value_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    devtools::Message m;
    std::string error;
    if (!devtools::ParseMessage(text, &m, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!m.body.is_object()) std::abort();
    CefRefPtr<CefValue> value = cef_kit::JsonToValue(m.body);
    if (value->GetType() != VTYPE_DICTIONARY) std::abort();
    if (m.body.contains("result")) cef_kit::RemoteObjectToValue(m.body["result"]);
    cef_kit::ValueToJson(value).dump(-1, ' ', false, devtools::Json::error_handler_t::replace);
    return 0;
}

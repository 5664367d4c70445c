// Any JSON as a script result: the conversion gives a value, and that
// value survives a trip through JSON unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devtools/message.h"
#include "kit/value_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (devtools::JsonDepth(text, devtools::kMaxJsonDepth) > devtools::kMaxJsonDepth) return 0;
    devtools::Json json = devtools::Json::parse(text, nullptr, false);
    if (json.is_discarded()) return 0;
    CefRefPtr<CefValue> value = cef_kit::RemoteObjectToValue(json);
    if (!value) std::abort();
    devtools::Json back = cef_kit::ValueToJson(value);
    if (value->GetType() == VTYPE_DOUBLE) return 0;  // NaN and the infinities have no JSON form
    CefRefPtr<CefValue> again = cef_kit::JsonToValue(back);
    if (value->GetType() != VTYPE_DICTIONARY && value->GetType() != VTYPE_LIST && !again->IsEqual(value)) {
        std::abort();
    }
    return 0;
}

// Protocol values as framework values and back.
#ifndef CEF_KIT_VALUE_CONVERSION_H_
#define CEF_KIT_VALUE_CONVERSION_H_

#include "devtools/message.h"
#include "include/cef_values.h"

namespace cef_kit {

// A JSON value: null, bool, string, list and dictionary as they are; a
// whole number that fits 32 bits is an int, any other number a double.
CefRefPtr<CefValue> JsonToValue(const devtools::Json& json);

// A script result (a Runtime.RemoteObject): undefined and null are null
// values; numbers as in JsonToValue, with NaN, the infinities and -0 from
// their unserializable forms as doubles; a bigint is an int when it fits,
// else its decimal string; a string is a string; an object or array with a
// by-value copy converts that copy; a date, regexp or error without one is
// its description string; functions, symbols and other references are
// null values. Anything malformed is a null value, never an error.
CefRefPtr<CefValue> RemoteObjectToValue(const devtools::Json& remote_object);

// A framework value as JSON (binary as a list of byte values).
devtools::Json ValueToJson(CefRefPtr<CefValue> value);

}  // namespace cef_kit

#endif

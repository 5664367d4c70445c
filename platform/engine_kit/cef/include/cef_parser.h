#ifndef CEF_INCLUDE_CEF_PARSER_H_
#define CEF_INCLUDE_CEF_PARSER_H_

#include <cstddef>

#include "include/cef_string.h"
#include "include/cef_values.h"

// Standard base64 with padding.
CefString CefBase64Encode(const void* data, size_t data_size);
// Percent-escapes every byte but letters, digits and -_.!~*'() (a query
// value's escaping); a space becomes "+" when use_plus is set, else "%20".
CefString CefURIEncode(const CefString& text, bool use_plus);

enum cef_json_writer_options_t {
    JSON_WRITER_DEFAULT = 0,
    // Binary values are left out (a list member or dictionary entry goes).
    JSON_WRITER_OMIT_BINARY_VALUES = 1 << 0,
};
// The value as JSON text; non-finite doubles become null. Empty for a null
// reference or a binary value that is omitted.
CefString CefWriteJSON(CefRefPtr<CefValue> node, int options);

#endif

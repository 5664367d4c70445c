#ifndef CEF_INCLUDE_CEF_PARSER_H_
#define CEF_INCLUDE_CEF_PARSER_H_

#include <cstddef>

#include "include/cef_string.h"

// Standard base64 with padding.
CefString CefBase64Encode(const void* data, size_t data_size);
// Percent-escapes every byte but letters, digits and -_.!~*'() (a query
// value's escaping); a space becomes "+" when use_plus is set, else "%20".
CefString CefURIEncode(const CefString& text, bool use_plus);

#endif

// PexaValue trees and framework values, both ways, for the script-object
// bridge (arguments and results of host objects, page-function arguments).
// No depth limit: the bridge bounds what reaches here. Any thread.
#ifndef MIVO_PEXA_VALUE_CONVERT_H
#define MIVO_PEXA_VALUE_CONVERT_H

#include <memory>
#include <vector>

#include "include/cef_values.h"
#include "pexa_value.h"

namespace MIVO {
namespace Pexa {

// Never null; a null or unsupported value gives NONE.
std::shared_ptr<PexaValue> AddPexaValueCef(CefRefPtr<CefValue> value);
// Never null; an empty reference or unsupported type gives a null value.
// BINARY gains a terminating zero byte.
CefRefPtr<CefValue> ParsePexaValueToValueHelper(std::shared_ptr<PexaValue> value);
// Members 0 to count-1; a count below 1 gives none.
std::vector<std::shared_ptr<PexaValue>> ConvertCefListToPexaValues(CefRefPtr<CefListValue> list, int count);
// Stores the converted value at index 0 of list and returns the list.
CefRefPtr<CefListValue> SetPexaValueAsFirstListMember(CefRefPtr<CefListValue> list, std::shared_ptr<PexaValue> value);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_VALUE_CONVERT_H

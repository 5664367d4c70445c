// Drag data to and from the protocol's form:
// {"items":[{"mimeType","data","title"?,"baseURL"?}], "files"?:[path],
//  "dragOperationsMask":int}.
#ifndef CEF_KIT_DRAG_PROTOCOL_H_
#define CEF_KIT_DRAG_PROTOCOL_H_

#include "devtools/message.h"
#include "include/cef_drag_data.h"

namespace cef_kit {

// At most this many items and files are read; more make the data malformed.
constexpr size_t kMaxDragItems = 64;

// Read-only drag data of a page's drag; null when the payload is malformed
// (wrong types, too many entries, a file name holding NUL).
CefRefPtr<CefDragData> DragDataFromProtocol(const devtools::Json& data);
// The protocol form of drag data entered into the page.
devtools::Json DragDataToProtocol(CefRefPtr<CefDragData> data, int operations_mask);

}  // namespace cef_kit

#endif

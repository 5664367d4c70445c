// Images copied out of a page carry data-mivo="clipboard": in an isolated
// world of each page, a copy or cut marks every IMG element the selection
// touches before the browser builds the selection's HTML (the live
// elements keep the attribute).
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_EDITING_CLIPBOARD_IMAGE_MARKER_MIVO_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_EDITING_CLIPBOARD_IMAGE_MARKER_MIVO_H

namespace blink {

constexpr char kClipboardMarkerWorld[] = "__mivo_clipboard";

// Gives every later page the marker (before CefInitialize, with
// InstallBrowserHostBase).
void InstallClipboardImageMarker();

}  // namespace blink

#endif

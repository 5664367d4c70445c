// Images copied out of a page carry data-mivo="clipboard": in the kit's
// render-shim world of each page (a world of its own would cost every
// document one more), a copy or cut marks every IMG element the selection
// touches before the browser builds the selection's HTML (the live
// elements keep the attribute).
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_EDITING_CLIPBOARD_IMAGE_MARKER_MIVO_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_EDITING_CLIPBOARD_IMAGE_MARKER_MIVO_H

namespace blink {

// Gives every later page the marker (before CefInitialize, with
// InstallBrowserHostBase).
void InstallClipboardImageMarker();

}  // namespace blink

#endif

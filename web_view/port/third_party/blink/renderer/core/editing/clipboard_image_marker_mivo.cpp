/*
 * Adds a script to pages created after installation that tags selected images on copy or cut. For
 * each selection range it searches the common ancestor, moving up from a text node to its parent
 * element first, and tags the images the range intersects; when the ancestor is itself an image,
 * that image is the one tested.
 */
#include "port/third_party/blink/renderer/core/editing/clipboard_image_marker_mivo.h"

#include "base/logging.h"
#include "kit/browser_host_base.h"
#include "kit/render_shim.h"

namespace blink {

namespace {

// Capture on the window: it runs before the page's own copy handlers and
// before the browser's default action serialises the selection.
constexpr char kMarkerSource[] = R"JS((() => {
  const mark = () => {
    const selection = getSelection();
    for (let i = 0; selection && i < selection.rangeCount; ++i) {
      const range = selection.getRangeAt(i);
      let scope = range.commonAncestorContainer;
      if (scope.nodeType !== Node.ELEMENT_NODE) scope = scope.parentElement;
      if (!scope) continue;
      const images = scope.tagName === 'IMG' ? [scope] : Array.from(scope.getElementsByTagName('IMG'));
      for (const image of images) {
        if (range.intersectsNode(image)) image.setAttribute('data-mivo', 'clipboard');
      }
    }
  };
  addEventListener('copy', mark, true);
  addEventListener('cut', mark, true);
})())JS";

}  // namespace

void InstallClipboardImageMarker()
{
    CefBrowserHostBase::AddPageCreatedHook([](CefBrowserHostBase* host) {
        // An empty result counts as refusal; the page carries on without the marker.
        if (host->AddDocumentStartScript(kMarkerSource, cef_kit::kRenderShimWorld).empty()) {
            LOG(ERROR) << "copied images stay unmarked: the page refused the marker";
        }
    });
}

}  // namespace blink

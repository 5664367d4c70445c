// The web frame widget's native-embed touch operation: builds the
// NativeEmbedTouchEvent for a pointer event that the pointer event manager
// forwarded and sends it on the widget's input handler host
// (blink.mojom.WidgetInputHandlerHost, ordinal 3). Without a host
// connection the event is dropped. The connection's thread only.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_FRAME_WEB_FRAME_WIDGET_NATIVE_EMBED_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_FRAME_WEB_FRAME_WIDGET_NATIVE_EMBED_H

#include <string>

#include "kit/native_embed_model.h"
#include "mojo/bindings.h"
#include "port/third_party/blink/public/mojom/input/native_embed_touch_event_mojom.h"

namespace blink {

// Type 0 down, 1 up, 2 move, 3 anything else or a cancel; positions
// relative to the offset's origin.
mojom::NativeEmbedTouchEvent BuildNativeEmbedTouchEvent(const cef_kit::PointerEvent& event,
                                                        const std::string& embed_id,
                                                        const cef_kit::NativeEmbedRect& offset, bool cancel);

class WebFrameWidgetNativeEmbed {
public:
    // host: the input handler host connection (not owned), may be null.
    explicit WebFrameWidgetNativeEmbed(mojo::Remote* host) : host_(host) {}
    // Logs "NativeEmbed type = <type>,x = <x>,y = <y>" at DEBUG and sends.
    void DispatchNativeEmbedTouch(const cef_kit::PointerEvent& event, const std::string& embed_id,
                                  const cef_kit::NativeEmbedRect& offset, bool cancel);

private:
    mojo::Remote* host_;
};

}  // namespace blink

#endif

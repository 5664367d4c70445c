// The browser's end of the widget input handler host for native embed
// touches: SetNativeEmbedTouchEvent (ordinal 3) reaches the callback with
// the event, or empty when the renderer sent none. The host app's touch
// path takes it from there. A malformed call closes the connection.
#ifndef MIVO_PORT_CONTENT_BROWSER_RENDERER_HOST_NATIVE_EMBED_WIDGET_INPUT_HOST_H
#define MIVO_PORT_CONTENT_BROWSER_RENDERER_HOST_NATIVE_EMBED_WIDGET_INPUT_HOST_H

#include <functional>
#include <optional>

#include "mojo/bindings.h"
#include "port/third_party/blink/public/mojom/input/native_embed_touch_event_mojom.h"

namespace content {

class NativeEmbedWidgetInputHost {
public:
    using TouchCallback = std::function<void(const std::optional<blink::mojom::NativeEmbedTouchEvent>& event)>;
    explicit NativeEmbedWidgetInputHost(TouchCallback callback) : callback_(std::move(callback)) {}
    bool Bind(base::ScopedFD pipe);
    mojo::Receiver& receiver() { return receiver_; }

private:
    TouchCallback callback_;
    mojo::Receiver receiver_;
};

}  // namespace content

#endif

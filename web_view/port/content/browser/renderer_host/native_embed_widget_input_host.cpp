/*
 * Decodes each message from the pipe and passes the event to callback_ within the same call,
 * skipping an empty callback_, which std::function would answer by throwing.
 */
#include "port/content/browser/renderer_host/native_embed_widget_input_host.h"

namespace content {

bool NativeEmbedWidgetInputHost::Bind(base::ScopedFD pipe)
{
    return receiver_.Bind(std::move(pipe), [this](mojo::Message message, mojo::Responder) {
        std::optional<blink::mojom::NativeEmbedTouchEvent> event;
        std::string error;
        if (!blink::mojom::DecodeSetNativeEmbedTouchEvent(message, &event, &error)) {
            receiver_.ReportBadMessage(error);
            return;
        }
        if (callback_) callback_(event);
    });
}

}  // namespace content

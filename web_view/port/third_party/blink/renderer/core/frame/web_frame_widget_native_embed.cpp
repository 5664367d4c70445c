/*
 * Converts a pointer event into a touch message for a native embed and sends it to the widget's
 * input handler host. The conversion is a separate function without side effects; the dispatcher
 * logs its result first and then drops it when there is no bound host, so the log also shows
 * touches that were not sent.
 */
#include "port/third_party/blink/renderer/core/frame/web_frame_widget_native_embed.h"

#include "base/logging.h"

namespace blink {

mojom::NativeEmbedTouchEvent BuildNativeEmbedTouchEvent(const cef_kit::PointerEvent& event,
                                                        const std::string& embed_id,
                                                        const cef_kit::NativeEmbedRect& offset, bool cancel)
{
    mojom::NativeEmbedTouchEvent touch;
    switch (event.type) {
        case cef_kit::PointerType::kDown: touch.type = mojom::kNativeEmbedTouchDown; break;
        case cef_kit::PointerType::kUp: touch.type = mojom::kNativeEmbedTouchUp; break;
        case cef_kit::PointerType::kMove: touch.type = mojom::kNativeEmbedTouchMove; break;
        default: touch.type = mojom::kNativeEmbedTouchCancel; break;
    }
    // Overrides the mapped type: a cancelled move goes out as 3, not 2, with its position intact.
    if (cancel) touch.type = mojom::kNativeEmbedTouchCancel;
    touch.embed_id = embed_id;
    touch.id = event.pointer_id;
    // With the offset at x 100, an event at x 130 becomes 30. The screen position is left
    // unshifted, and the offset travels along so the original 130 can be recovered.
    touch.x = event.x - static_cast<float>(offset.x);
    touch.y = event.y - static_cast<float>(offset.y);
    touch.screen_x = event.screen_x;
    touch.screen_y = event.screen_y;
    touch.offset_x = static_cast<float>(offset.x);
    touch.offset_y = static_cast<float>(offset.y);
    return touch;
}

void WebFrameWidgetNativeEmbed::DispatchNativeEmbedTouch(const cef_kit::PointerEvent& event,
                                                         const std::string& embed_id,
                                                         const cef_kit::NativeEmbedRect& offset, bool cancel)
{
    mojom::NativeEmbedTouchEvent touch = BuildNativeEmbedTouchEvent(event, embed_id, offset, cancel);
    LOG(DEBUG) << "NativeEmbed type = " << touch.type << ",x = " << touch.x << ",y = " << touch.y;
    if (!host_ || !host_->is_bound()) return;
    mojo::Message message = mojom::EncodeSetNativeEmbedTouchEvent(touch);
    host_->Send(message.name, std::move(message.payload));
}

}  // namespace blink

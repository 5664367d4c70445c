// Any bytes as the payload of SetNativeEmbedTouchEvent: refused with an
// error, or an event (or none, for a null struct) that encodes and decodes
// back to the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "port/third_party/blink/public/mojom/input/native_embed_touch_event_mojom.h"

namespace {

// Compares bytes instead of using ==, because a NaN never equals itself and would look like a lost
// field. It also tells 0.0 from -0.0.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mojo::Message message;
    message.name = blink::mojom::kSetNativeEmbedTouchEvent;
    message.payload.assign(data, data + size);
    std::optional<blink::mojom::NativeEmbedTouchEvent> event;
    std::string error;
    if (!blink::mojom::DecodeSetNativeEmbedTouchEvent(message, &event, &error)) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: each refusal must name the interface and method.
        if (error.rfind("Validation failed for blink.mojom.WidgetInputHandlerHost method 3: ", 0) != 0) std::abort();
        return 0;
    }
    std::optional<blink::mojom::NativeEmbedTouchEvent> again;
    // The encoder's output for a value the decoder accepted must itself be accepted, including the
    // empty event of a null struct.
    if (!blink::mojom::DecodeSetNativeEmbedTouchEvent(blink::mojom::EncodeSetNativeEmbedTouchEvent(event), &again,
                                                      &error)) {
        std::abort();
    }
    // Settles that both are set or both empty, so one check of event is enough before the two are
    // dereferenced.
    if (event.has_value() != again.has_value()) std::abort();
    if (!event) return 0;
    if (event->embed_id != again->embed_id || event->id != again->id || event->type != again->type ||
        !SameBits(event->x, again->x) || !SameBits(event->y, again->y) || !SameBits(event->screen_x, again->screen_x) ||
        !SameBits(event->screen_y, again->screen_y) || !SameBits(event->offset_x, again->offset_x) ||
        !SameBits(event->offset_y, again->offset_y)) {
        std::abort();
    }
    return 0;
}

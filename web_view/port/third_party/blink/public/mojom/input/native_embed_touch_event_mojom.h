// SetNativeEmbedTouchEvent, the port's method on
// blink.mojom.WidgetInputHandlerHost, and its 48-byte NativeEmbedTouchEvent
// (FORMAT.md in port/media/mojo/mojom).
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_PUBLIC_MOJOM_INPUT_NATIVE_EMBED_TOUCH_EVENT_MOJOM_H
#define MIVO_PORT_THIRD_PARTY_BLINK_PUBLIC_MOJOM_INPUT_NATIVE_EMBED_TOUCH_EVENT_MOJOM_H

#include <cstdint>
#include <optional>
#include <string>

#include "mojo/message.h"

namespace blink {
namespace mojom {

constexpr char kWidgetInputHandlerHostName[] = "blink.mojom.WidgetInputHandlerHost";
constexpr uint32_t kSetNativeEmbedTouchEvent = 3;

enum NativeEmbedTouchType : int32_t {
    kNativeEmbedTouchDown = 0,
    kNativeEmbedTouchUp = 1,
    kNativeEmbedTouchMove = 2,
    kNativeEmbedTouchCancel = 3,
};

struct NativeEmbedTouchEvent {
    std::string embed_id;  // the native embed id as decimal text
    int32_t id = 0;        // the pointer's id
    float x = 0;           // relative to the embed's origin
    float y = 0;
    float screen_x = 0;
    float screen_y = 0;
    int32_t type = kNativeEmbedTouchCancel;
    float offset_x = 0;  // the embed's origin in the widget
    float offset_y = 0;
};

// A missing event is sent as a null pointer.
mojo::Message EncodeSetNativeEmbedTouchEvent(const std::optional<NativeEmbedTouchEvent>& event);
// A null struct decodes as an empty optional. False with the validation
// error for a malformed call or another ordinal.
bool DecodeSetNativeEmbedTouchEvent(const mojo::Message& message, std::optional<NativeEmbedTouchEvent>* out,
                                    std::string* error);

}  // namespace mojom
}  // namespace blink

#endif

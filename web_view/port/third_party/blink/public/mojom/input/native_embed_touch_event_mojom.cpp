/*
 * Writes and reads the message that carries an optional native embed touch event to the widget
 * input handler host. Both directions use the same fixed offsets, so a field changed in one must
 * change in the other. Decoding fills a local event and touches the output only after every check
 * has passed; on failure only the error text is set.
 */
#include "port/third_party/blink/public/mojom/input/native_embed_touch_event_mojom.h"

#include "mojo/struct_codec.h"

namespace blink {
namespace mojom {

namespace {

// An 8-byte struct header, an 8-byte string pointer at 8, and eight 4-byte fields from 16 to 44,
// which end at 48.
constexpr uint32_t kEventSize = 48;

}  // namespace

mojo::Message EncodeSetNativeEmbedTouchEvent(const std::optional<NativeEmbedTouchEvent>& event)
{
    mojo::StructWriter writer(16);
    if (event) {
        size_t base = writer.WriteStruct(8, kEventSize);
        writer.WriteString(base + 8, event->embed_id);
        writer.WriteInt32(base + 16, event->id);
        writer.WriteFloat(base + 20, event->x);
        writer.WriteFloat(base + 24, event->y);
        writer.WriteFloat(base + 28, event->screen_x);
        writer.WriteFloat(base + 32, event->screen_y);
        writer.WriteInt32(base + 36, event->type);
        writer.WriteFloat(base + 40, event->offset_x);
        writer.WriteFloat(base + 44, event->offset_y);
    }
    mojo::Message message;
    message.name = kSetNativeEmbedTouchEvent;
    message.payload = writer.Finish();
    return message;
}

bool DecodeSetNativeEmbedTouchEvent(const mojo::Message& message, std::optional<NativeEmbedTouchEvent>* out,
                                    std::string* error)
{
    if (message.name != kSetNativeEmbedTouchEvent) {
        *error = mojo::ValidationError(kWidgetInputHandlerHostName, message.name, "unknown method");
        return false;
    }
    mojo::StructReader reader(message.payload, message.handles.size());
    size_t base = 0;
    bool present = false;
    NativeEmbedTouchEvent event;
    // The null struct is allowed here, and present tells it from a real one; the field reads below
    // are skipped for it.
    bool ok = reader.ReadRoot(16) && reader.ReadStruct(8, kEventSize, &base, true, &present);
    if (ok && present) {
        // The chain stops at the first read that fails, so the reader's error describes that
        // field.
        ok = reader.ReadString(base + 8, &event.embed_id, false) && reader.ReadInt32(base + 16, &event.id) &&
             reader.ReadFloat(base + 20, &event.x) && reader.ReadFloat(base + 24, &event.y) &&
             reader.ReadFloat(base + 28, &event.screen_x) && reader.ReadFloat(base + 32, &event.screen_y) &&
             reader.ReadInt32(base + 36, &event.type) && reader.ReadFloat(base + 40, &event.offset_x) &&
             reader.ReadFloat(base + 44, &event.offset_y);
    }
    std::string what = ok ? std::string() : reader.error();
    if (ok && (message.flags & (mojo::kMessageExpectsResponse | mojo::kMessageIsResponse))) {
        what = "unexpected request flags";
    }
    // Checked after the flags, so a message wrong in both ways is reported for its handles.
    if (ok && !message.handles.empty()) what = "unexpected handles";
    if (!what.empty()) {
        *error = mojo::ValidationError(kWidgetInputHandlerHostName, message.name, what);
        return false;
    }
    if (present) {
        *out = std::move(event);
    } else {
        out->reset();
    }
    return true;
}

}  // namespace mojom
}  // namespace blink

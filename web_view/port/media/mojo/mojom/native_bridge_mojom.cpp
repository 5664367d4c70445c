#include "port/media/mojo/mojom/native_bridge_mojom.h"

#include "mojo/struct_codec.h"

namespace media {
namespace mojom {

namespace {

constexpr uint32_t kSizeStructSize = 16;

mojo::Message Make(uint32_t ordinal, mojo::StructWriter* writer)
{
    mojo::Message message;
    message.name = ordinal;
    message.payload = writer->Finish();
    return message;
}

void WriteSize(mojo::StructWriter* writer, size_t at, const gfx::Size& size)
{
    size_t base = writer->WriteStruct(at, kSizeStructSize);
    writer->WriteInt32(base + 8, size.width());
    writer->WriteInt32(base + 12, size.height());
}

bool ReadSize(mojo::StructReader* reader, size_t at, gfx::Size* size, std::string* what)
{
    size_t base = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (!reader->ReadStruct(at, kSizeStructSize, &base, false) || !reader->ReadInt32(base + 8, &width) ||
        !reader->ReadInt32(base + 12, &height)) {
        *what = reader->error();
        return false;
    }
    if (width < 0 || height < 0) {
        *what = "negative size";
        return false;
    }
    *size = gfx::Size(width, height);
    return true;
}

// One-way calls carry no request flags.
bool OneWay(const mojo::Message& message)
{
    return (message.flags & (mojo::kMessageExpectsResponse | mojo::kMessageIsResponse)) == 0;
}

}  // namespace

mojo::Message EncodeBindObserver(base::ScopedFD observer, int32_t bridge_id)
{
    mojo::StructWriter writer(16);
    writer.WriteUint32(8, observer.is_valid() ? 0 : mojo::kInvalidHandleIndex);
    writer.WriteInt32(12, bridge_id);
    mojo::Message message = Make(kBindObserver, &writer);
    if (observer.is_valid()) message.handles.push_back(std::move(observer));
    return message;
}

mojo::Message EncodeOnNativeSurfaceCreated(int32_t native_embed_id, const gfx::Size& size,
                                           const std::string& native_type)
{
    mojo::StructWriter writer(32);
    writer.WriteInt32(8, native_embed_id);
    WriteSize(&writer, 16, size);
    writer.WriteString(24, native_type);
    return Make(kOnNativeSurfaceCreated, &writer);
}

mojo::Message EncodeSetEmbedElementId(const std::string& embed_element_id)
{
    mojo::StructWriter writer(16);
    writer.WriteString(8, embed_element_id);
    return Make(kSetEmbedElementId, &writer);
}

mojo::Message EncodeSetNativeSource(const std::string& native_source)
{
    mojo::StructWriter writer(16);
    writer.WriteString(8, native_source);
    return Make(kSetNativeSource, &writer);
}

mojo::Message EncodeOnNativeSizeChanged(const gfx::Size& size)
{
    mojo::StructWriter writer(16);
    WriteSize(&writer, 8, size);
    return Make(kOnNativeSizeChanged, &writer);
}

mojo::Message EncodeOnNativeEmbedDestroyed()
{
    mojo::StructWriter writer(8);
    return Make(kOnNativeEmbedDestroyed, &writer);
}

bool DecodeNativeBridgeHostCall(mojo::Message* message, BindObserverParams* out, std::string* error)
{
    std::string what;
    mojo::StructReader reader(message->payload, message->handles.size());
    uint32_t index = 0;
    bool present = false;
    if (message->name != kBindObserver) {
        what = "unknown method";
    } else if (!OneWay(*message)) {
        what = "unexpected request flags";
    } else if (!reader.ReadRoot(16) || !reader.ReadHandle(8, &index, &present) ||
               !reader.ReadInt32(12, &out->bridge_id)) {
        what = reader.error();
    }
    if (!what.empty()) {
        *error = mojo::ValidationError(kNativeBridgeHostName, message->name, what);
        return false;
    }
    out->observer = present ? std::move(message->handles[index]) : base::ScopedFD();
    return true;
}

bool DecodeNativeBridgeObserverCall(mojo::Message* message, NativeBridgeObserverCall* out, std::string* error)
{
    std::string what;
    mojo::StructReader reader(message->payload, message->handles.size());
    NativeBridgeObserverCall call;
    call.ordinal = message->name;
    bool ok = false;
    switch (message->name) {
    case kOnNativeSurfaceCreated:
        ok = reader.ReadRoot(32) && reader.ReadInt32(8, &call.native_embed_id) &&
             ReadSize(&reader, 16, &call.size, &what) && reader.ReadString(24, &call.text, false);
        break;
    case kSetEmbedElementId:
    case kSetNativeSource:
        ok = reader.ReadRoot(16) && reader.ReadString(8, &call.text, false);
        break;
    case kOnNativeSizeChanged:
        ok = reader.ReadRoot(16) && ReadSize(&reader, 8, &call.size, &what);
        break;
    case kOnNativeEmbedDestroyed:
        ok = reader.ReadRoot(8);
        break;
    default:
        what = "unknown method";
        break;
    }
    if (ok && !message->handles.empty()) {
        ok = false;
        what = "unexpected handles";
    }
    if (ok && !OneWay(*message)) {
        ok = false;
        what = "unexpected request flags";
    }
    if (!ok) {
        if (what.empty()) what = reader.error();
        *error = mojo::ValidationError(kNativeBridgeObserverName, message->name, what);
        return false;
    }
    *out = std::move(call);
    return true;
}

}  // namespace mojom
}  // namespace media

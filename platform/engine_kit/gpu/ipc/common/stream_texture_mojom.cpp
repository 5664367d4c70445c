/*
 * Turns stream texture calls into messages and back. Each encoder lays out its struct with a
 * StructWriter and passes it to Make, which stamps the ordinal. Each decoder picks the layout by
 * ordinal, reads it through a bounds-keeping StructReader and ends in Finish, which settles the
 * result and the error text. Ordinal 0 exists in both interfaces with different meanings, so a
 * message must go to the decoder of the interface it arrived on.
 */
#include "gpu/ipc/common/stream_texture_mojom.h"

#include "mojo/struct_codec.h"

namespace gpu {
namespace mojom {

namespace {

mojo::Message Make(uint32_t ordinal, mojo::StructWriter* writer)
{
    mojo::Message message;
    message.name = ordinal;
    message.payload = writer->Finish();
    return message;
}

// Reads the size struct whose pointer sits at offset at. Its fields start at +8, after the
// struct's 8-byte header. On failure size is untouched and what holds the reason, either the
// reader's or "negative size"; zero sides are accepted.
bool ReadSize(mojo::StructReader* reader, size_t at, gfx::Size* size, std::string* what)
{
    size_t base = 0;
    int32_t width = 0, height = 0;
    if (!reader->ReadStruct(at, 16, &base, false) || !reader->ReadInt32(base + 8, &width) ||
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

// The common end of both decoders. A reason in what wins over the reader's own error, because
// checks made outside the reader leave nothing there. A call that parsed well is still refused
// when it carries a request or response flag, as none of these methods has a reply.
bool Finish(bool ok, const mojo::Message& message, const char* interface_name, const std::string& what,
            const mojo::StructReader& reader, std::string* error)
{
    std::string reason = what;
    if (ok && (message.flags & (mojo::kMessageExpectsResponse | mojo::kMessageIsResponse))) {
        ok = false;
        reason = "unexpected request flags";
    }
    if (ok) return true;
    if (reason.empty()) reason = reader.error();
    *error = mojo::ValidationError(interface_name, message.name, reason);
    return false;
}

}  // namespace

mojo::Message EncodeStartListening(base::ScopedFD client)
{
    mojo::StructWriter writer(16);
    // The field holds an index into the message's handles, not the descriptor itself. The client
    // is the only handle, so its index is 0; the invalid index marks an absent one, and then no
    // handle is attached.
    writer.WriteUint32(8, client.is_valid() ? 0 : mojo::kInvalidHandleIndex);
    mojo::Message message = Make(kStartListening, &writer);
    if (client.is_valid()) message.handles.push_back(std::move(client));
    return message;
}

mojo::Message EncodeUpdateRotatedVisibleSize(const gfx::Size& size)
{
    mojo::StructWriter writer(16);
    // The root is 8 bytes of header and an 8-byte pointer; the size struct it points to follows,
    // with its fields counted from base.
    size_t base = writer.WriteStruct(8, 16);
    writer.WriteInt32(base + 8, size.width());
    writer.WriteInt32(base + 12, size.height());
    return Make(kUpdateRotatedVisibleSize, &writer);
}

mojo::Message EncodeOnFrameAvailable()
{
    mojo::StructWriter writer(8);
    return Make(kOnFrameAvailable, &writer);
}

mojo::Message EncodeOnFrameWithInfoAvailable(const Mailbox& mailbox, const gfx::Size& coded_size,
                                             const gfx::Rect& visible_rect)
{
    // The root has four 8-byte pointer slots after its header, at 8, 16, 24 and 32. The last one,
    // the colour-conversion information, is never written here, and the decoder accepts it as
    // null.
    mojo::StructWriter writer(40);
    size_t name = writer.WriteStruct(8, 16);
    size_t bytes = writer.WriteArray(name + 8, 16, 1);
    size_t size = writer.WriteStruct(16, 16);
    writer.WriteInt32(size + 8, coded_size.width());
    writer.WriteInt32(size + 12, coded_size.height());
    size_t rect = writer.WriteStruct(24, 24);
    writer.WriteInt32(rect + 8, visible_rect.x());
    writer.WriteInt32(rect + 12, visible_rect.y());
    writer.WriteInt32(rect + 16, visible_rect.width());
    writer.WriteInt32(rect + 20, visible_rect.height());
    mojo::Message message = Make(kOnFrameWithInfoAvailable, &writer);
    // The array's offset counts from the start of the payload, so the name can be copied in once
    // Make has finished the message.
    for (size_t i = 0; i < mailbox.name.size(); ++i) message.payload[bytes + i] = mailbox.name[i];
    return message;
}

bool DecodeStreamTextureCall(mojo::Message* message, StreamTextureCall* out, std::string* error)
{
    mojo::StructReader reader(message->payload, message->handles.size());
    std::string what;
    bool ok = false;
    out->ordinal = message->name;
    if (message->name == kStartListening) {
        uint32_t index = 0;
        bool present = false;
        ok = reader.ReadRoot(16) && reader.ReadHandle(8, &index, &present);
        // Takes the descriptor out of the message, so out owns it from here on, even when Finish
        // then refuses the call for its flags. An absent client is no error and leaves out->client
        // as it was.
        if (ok && present) out->client = std::move(message->handles[index]);
    } else if (message->name == kUpdateRotatedVisibleSize) {
        ok = reader.ReadRoot(16) && ReadSize(&reader, 8, &out->size, &what);
    } else {
        what = "unknown method";
    }
    return Finish(ok, *message, kStreamTextureName, what, reader, error);
}

bool DecodeStreamTextureClientCall(mojo::Message* message, StreamTextureCall* out, std::string* error)
{
    mojo::StructReader reader(message->payload, message->handles.size());
    std::string what;
    bool ok = false;
    out->ordinal = message->name;
    if (message->name == kOnFrameAvailable) {
        ok = reader.ReadRoot(8);
    } else if (message->name == kOnFrameWithInfoAvailable) {
        size_t name = 0, first = 0, rect = 0;
        uint32_t count = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
        ok = reader.ReadRoot(40) && reader.ReadStruct(8, 16, &name, false) && reader.ReadArray(name + 8, 1, &first, &count);
        // The copy below reads exactly 16 bytes from first, so any other length must stop here. An
        // array of 12, for example, gives "mailbox of 12 bytes", and the remaining reads are
        // skipped.
        if (ok && count != 16) {
            ok = false;
            what = "mailbox of " + std::to_string(count) + " bytes";
        }
        ok = ok && ReadSize(&reader, 16, &out->size, &what) && reader.ReadStruct(24, 24, &rect, false) &&
             reader.ReadInt32(rect + 8, &x) && reader.ReadInt32(rect + 12, &y) && reader.ReadInt32(rect + 16, &width) &&
             reader.ReadInt32(rect + 20, &height) && reader.SkipStruct(32, true);
        // Only the sides are checked; a negative x or y is passed on.
        if (ok && (width < 0 || height < 0)) {
            ok = false;
            what = "negative rectangle";
        }
        // The mailbox and rectangle are written only once everything has been read, while
        // out->ordinal and out->size may already be set when the call fails.
        if (ok) {
            for (size_t i = 0; i < 16; ++i) out->mailbox.name[i] = message->payload[first + i];
            out->visible_rect = gfx::Rect(x, y, width, height);
        }
    } else {
        what = "unknown method";
    }
    return Finish(ok, *message, kStreamTextureClientName, what, reader, error);
}

}  // namespace mojom
}  // namespace gpu

/*
 * Writes and reads the GPU channel's messages as flat byte buffers with fixed offsets. Each
 * encoder lays out what its decoder expects, so an offset must change on both sides together.
 * Struct fields start at offset 8, and nested values sit elsewhere in the buffer and are reached
 * by pointers. Decoders stop at the first failure and return the reason in *error; a flush becomes
 * a list of requests in the order they were queued.
 */
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"

#include "mojo/struct_codec.h"

namespace gpu {
namespace mojom {

namespace {

// Inline in the array: the size at 0, the tag at 4, and at 8 the native id or a pointer to the
// request.
constexpr uint32_t kUnionSize = 16;
// Kind at 8, usage at 12, mailbox pointer at 16, release count at 24 in two 32-bit halves.
constexpr uint32_t kSharedImageRequestSize = 32;
constexpr uint32_t kMailboxStructSize = 16;

std::string Invalid(uint32_t ordinal, const std::string& what)
{
    return mojo::ValidationError(kGpuChannelName, ordinal, what);
}

// The tag 1 value: a pointer to the request, whose mailbox is a struct
// over a 16-byte array.
bool DecodeSharedImageRequest(mojo::StructReader* reader, const std::vector<uint8_t>& payload, size_t at,
                              DeferredRequest* request, std::string* error)
{
    size_t body = 0, name = 0, bytes = 0;
    uint32_t count = 0, low = 0, high = 0;
    // Each read leans on the ones before it: body and name are set by ReadStruct and then used as
    // bases, and || stops at the first failure.
    if (!reader->ReadStruct(at, kSharedImageRequestSize, &body, false) ||
        !reader->ReadUint32(body + 8, &request->shared_image_kind) || !reader->ReadUint32(body + 12, &request->usage) ||
        !reader->ReadStruct(body + 16, kMailboxStructSize, &name, false) ||
        !reader->ReadArray(name + 8, 1, &bytes, &count) || !reader->ReadUint32(body + 24, &low) ||
        !reader->ReadUint32(body + 28, &high)) {
        *error = Invalid(kFlushDeferredRequests, reader->error());
        return false;
    }
    // Tested before the copy below, which reads exactly 16 bytes from the payload.
    if (count != 16) {
        *error = Invalid(kFlushDeferredRequests, "mailbox of " + std::to_string(count) + " bytes");
        return false;
    }
    if (request->shared_image_kind != kAnnounceSharedImage && request->shared_image_kind != kDestroySharedImage) {
        *error = Invalid(kFlushDeferredRequests, "unknown shared image request " + std::to_string(request->shared_image_kind));
        return false;
    }
    for (size_t i = 0; i < 16; ++i) request->mailbox.name[i] = payload[bytes + i];
    // The low word comes first: low 5 and high 1 give 4294967301.
    request->release_count = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

}  // namespace

mojo::Message EncodeCreateNativeTexture(int32_t native_id, base::ScopedFD receiver)
{
    mojo::StructWriter writer(16);
    writer.WriteInt32(8, native_id);
    // The field holds an index into message.handles, here 0 for the only one. It is written before
    // the receiver is moved out, while is_valid still reflects what the caller passed.
    writer.WriteUint32(12, receiver.is_valid() ? 0 : mojo::kInvalidHandleIndex);
    mojo::Message message;
    message.name = kCreateNativeTexture;
    message.payload = writer.Finish();
    if (receiver.is_valid()) message.handles.push_back(std::move(receiver));
    return message;
}

std::vector<uint8_t> EncodeCreateNativeTextureReply(int32_t native_embed_id)
{
    mojo::StructWriter writer(16);
    writer.WriteInt32(8, native_embed_id);
    return writer.Finish();
}

bool DecodeCreateNativeTexture(mojo::Message* message, int32_t* native_id, base::ScopedFD* receiver,
                               std::string* error)
{
    mojo::StructReader reader(message->payload, message->handles.size());
    uint32_t index = 0;
    bool present = false;
    if (message->name != kCreateNativeTexture) {
        *error = Invalid(message->name, "unknown method");
        return false;
    }
    // The encoder leaves the flags alone, so the sender must set the one that asks for a reply.
    if (!(message->flags & mojo::kMessageExpectsResponse) || (message->flags & mojo::kMessageIsResponse)) {
        *error = Invalid(message->name, "a reply is expected");
        return false;
    }
    // *native_id may be written even if the handle read then fails, so use it only on true.
    if (!reader.ReadRoot(16) || !reader.ReadInt32(8, native_id) || !reader.ReadHandle(12, &index, &present)) {
        *error = Invalid(message->name, reader.error());
        return false;
    }
    *receiver = present ? std::move(message->handles[index]) : base::ScopedFD();
    return true;
}

bool DecodeCreateNativeTextureReply(const mojo::Message& reply, int32_t* native_embed_id, std::string* error)
{
    mojo::StructReader reader(reply.payload, reply.handles.size());
    if (!reader.ReadRoot(16) || !reader.ReadInt32(8, native_embed_id)) {
        *error = Invalid(kCreateNativeTexture, reader.error());
        return false;
    }
    return true;
}

DeferredRequest DeferredRequest::DestroyNativeTexture(int32_t native_id)
{
    DeferredRequest request;
    request.tag = kDestroyNativeTexture;
    request.native_id = native_id;
    return request;
}

DeferredRequest DeferredRequest::AnnounceSharedImage(const Mailbox& mailbox, uint32_t usage)
{
    DeferredRequest request;
    request.tag = kSharedImageRequest;
    request.shared_image_kind = kAnnounceSharedImage;
    request.usage = usage;
    request.mailbox = mailbox;
    return request;
}

DeferredRequest DeferredRequest::DestroySharedImage(const Mailbox& mailbox, uint64_t release_count)
{
    // usage stays 0; the channel does not read it for a destroy.
    DeferredRequest request;
    request.tag = kSharedImageRequest;
    request.shared_image_kind = kDestroySharedImage;
    request.mailbox = mailbox;
    request.release_count = release_count;
    return request;
}

mojo::Message EncodeDeferredRequests(const std::vector<DeferredRequest>& requests)
{
    // Filtered first because the array's length is written before its elements. The pointers refer
    // into requests, which outlives this call.
    std::vector<const DeferredRequest*> written;
    for (const DeferredRequest& request : requests) {
        if (request.tag != kCommandBufferRequest) written.push_back(&request);
    }
    mojo::StructWriter writer(16);
    size_t first = writer.WriteArray(8, static_cast<uint32_t>(written.size()), kUnionSize);
    // Mailbox bytes go in once the buffer stops growing.
    std::vector<std::pair<size_t, const Mailbox*>> mailboxes;
    for (size_t i = 0; i < written.size(); ++i) {
        const DeferredRequest& request = *written[i];
        // The third element (i = 2) starts 32 bytes after the first.
        size_t element = first + i * kUnionSize;
        writer.WriteUint32(element, kUnionSize);
        writer.WriteUint32(element + 4, request.tag);
        if (request.tag == kDestroyNativeTexture) {
            writer.WriteInt32(element + 8, request.native_id);
            continue;
        }
        // The request body lives outside the 16-byte element, which holds only the pointer to it.
        size_t body = writer.WriteStruct(element + 8, kSharedImageRequestSize);
        writer.WriteUint32(body + 8, request.shared_image_kind);
        writer.WriteUint32(body + 12, request.usage);
        size_t name = writer.WriteStruct(body + 16, kMailboxStructSize);
        // An offset is kept, not an address, as later writes can grow and move the buffer.
        mailboxes.emplace_back(writer.WriteArray(name + 8, 16, 1), &request.mailbox);
        writer.WriteUint32(body + 24, static_cast<uint32_t>(request.release_count));
        writer.WriteUint32(body + 28, static_cast<uint32_t>(request.release_count >> 32));
    }
    mojo::Message message;
    message.name = kFlushDeferredRequests;
    message.payload = writer.Finish();
    for (const auto& entry : mailboxes) {
        for (size_t i = 0; i < 16; ++i) message.payload[entry.first + i] = entry.second->name[i];
    }
    return message;
}

mojo::Message EncodeFlushDeferredRequests(const std::vector<int32_t>& destroyed_native_ids)
{
    std::vector<DeferredRequest> requests;
    for (int32_t native_id : destroyed_native_ids) requests.push_back(DeferredRequest::DestroyNativeTexture(native_id));
    return EncodeDeferredRequests(requests);
}

// Requests gather in a local list and reach *out only when every element is valid, so one bad
// element refuses the whole flush and leaves *out untouched.
bool DecodeFlushDeferredRequests(const mojo::Message& message, std::vector<DeferredRequest>* out, std::string* error)
{
    mojo::StructReader reader(message.payload, message.handles.size());
    size_t first = 0;
    uint32_t count = 0;
    if (message.name != kFlushDeferredRequests) {
        *error = Invalid(message.name, "unknown method");
        return false;
    }
    if (!reader.ReadRoot(16) || !reader.ReadArray(8, kUnionSize, &first, &count)) {
        *error = Invalid(message.name, reader.error());
        return false;
    }
    std::vector<DeferredRequest> requests;
    for (uint32_t i = 0; i < count; ++i) {
        // Widened before multiplying: in 32 bits, i = 268435456 times 16 would wrap to 0.
        size_t element = first + static_cast<size_t>(i) * kUnionSize;
        uint32_t size = 0;
        DeferredRequest request;
        reader.ReadUint32(element, &size);
        reader.ReadUint32(element + 4, &request.tag);
        // An all-zero element has size 0 and is refused here, before its tag is considered.
        if (size != kUnionSize) {
            *error = Invalid(message.name, "null or mis-sized deferred request");
            return false;
        }
        if (request.tag == kDestroyNativeTexture) {
            reader.ReadInt32(element + 8, &request.native_id);
        } else if (request.tag == kSharedImageRequest) {
            // The helper has already filled *error.
            if (!DecodeSharedImageRequest(&reader, message.payload, element + 8, &request, error)) return false;
        } else if (request.tag == kCommandBufferRequest) {
            // The encoder drops tag 0, but a flush holding one is accepted: its body is stepped
            // over and the request keeps its place with only the tag set.
            if (!reader.SkipStruct(element + 8)) {
                *error = Invalid(message.name, reader.error());
                return false;
            }
        } else {
            *error = Invalid(message.name, "unknown deferred request tag " + std::to_string(request.tag));
            return false;
        }
        requests.push_back(request);
    }
    *out = std::move(requests);
    return true;
}

}  // namespace mojom
}  // namespace gpu

#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"

#include "mojo/struct_codec.h"

namespace gpu {
namespace mojom {

namespace {

constexpr uint32_t kUnionSize = 16;

std::string Invalid(uint32_t ordinal, const std::string& what)
{
    return mojo::ValidationError(kGpuChannelName, ordinal, what);
}

}  // namespace

mojo::Message EncodeCreateNativeTexture(int32_t native_id, base::ScopedFD receiver)
{
    mojo::StructWriter writer(16);
    writer.WriteInt32(8, native_id);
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
    if (!(message->flags & mojo::kMessageExpectsResponse) || (message->flags & mojo::kMessageIsResponse)) {
        *error = Invalid(message->name, "a reply is expected");
        return false;
    }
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

mojo::Message EncodeFlushDeferredRequests(const std::vector<int32_t>& destroyed_native_ids)
{
    mojo::StructWriter writer(16);
    size_t first = writer.WriteArray(8, static_cast<uint32_t>(destroyed_native_ids.size()), kUnionSize);
    for (size_t i = 0; i < destroyed_native_ids.size(); ++i) {
        size_t element = first + i * kUnionSize;
        writer.WriteUint32(element, kUnionSize);
        writer.WriteUint32(element + 4, kDestroyNativeTexture);
        writer.WriteInt32(element + 8, destroyed_native_ids[i]);
    }
    mojo::Message message;
    message.name = kFlushDeferredRequests;
    message.payload = writer.Finish();
    return message;
}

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
        size_t element = first + static_cast<size_t>(i) * kUnionSize;
        uint32_t size = 0;
        DeferredRequest request;
        reader.ReadUint32(element, &size);
        reader.ReadUint32(element + 4, &request.tag);
        if (size != kUnionSize) {
            *error = Invalid(message.name, "null or mis-sized deferred request");
            return false;
        }
        if (request.tag == kDestroyNativeTexture) {
            reader.ReadInt32(element + 8, &request.native_id);
        } else if (request.tag == kCommandBufferRequest || request.tag == kSharedImageRequest) {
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

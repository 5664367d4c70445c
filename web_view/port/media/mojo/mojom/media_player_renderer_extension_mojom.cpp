#include "port/media/mojo/mojom/media_player_renderer_extension_mojom.h"

#include <utility>

#include "base/logging.h"
#include "mojo/struct_codec.h"

namespace media {
namespace mojom {

namespace {

constexpr uint32_t kSizeStructSize = 16;
constexpr uint32_t kTimeDeltaStructSize = 16;

mojo::Message Make(uint32_t ordinal, mojo::StructWriter* writer)
{
    mojo::Message message;
    message.name = ordinal;
    message.payload = writer->Finish();
    return message;
}

bool OneWay(const mojo::Message& message)
{
    return (message.flags & (mojo::kMessageExpectsResponse | mojo::kMessageIsResponse)) == 0;
}

bool Refuse(const char* interface_name, const mojo::Message& message, const std::string& what, std::string* error)
{
    *error = mojo::ValidationError(interface_name, message.name, what);
    return false;
}

}  // namespace

mojo::Message EncodeFinishPaint(int32_t fd)
{
    mojo::StructWriter writer(16);
    writer.WriteInt32(8, fd);
    return Make(MediaPlayerRendererExtension::kFinishPaint, &writer);
}

mojo::Message EncodeOnVideoSizeChange(int32_t width, int32_t height)
{
    mojo::StructWriter writer(16);
    size_t base = writer.WriteStruct(8, kSizeStructSize);
    writer.WriteInt32(base + 8, width);
    writer.WriteInt32(base + 12, height);
    return Make(MediaPlayerRendererClientExtension::kOnVideoSizeChange, &writer);
}

mojo::Message EncodeOnDurationChange(base::TimeDelta duration)
{
    mojo::StructWriter writer(16);
    size_t base = writer.WriteStruct(8, kTimeDeltaStructSize);
    uint64_t us = static_cast<uint64_t>(duration.InMicroseconds());
    writer.WriteUint32(base + 8, static_cast<uint32_t>(us));
    writer.WriteUint32(base + 12, static_cast<uint32_t>(us >> 32));
    return Make(MediaPlayerRendererClientExtension::kOnDurationChange, &writer);
}

bool EncodeOnFrameUpdate(MediaPlayerBufferInfo info, mojo::Message* out)
{
    if (!info.handle.is_valid()) return false;
    mojo::StructWriter writer(16);
    size_t base = writer.WriteStruct(8, kMediaPlayerBufferInfoSize);
    writer.WriteUint32(base + 8, info.size);
    writer.WriteInt32(base + 12, info.fd);
    writer.WriteInt32(base + 16, info.coded_width);
    writer.WriteInt32(base + 20, info.coded_height);
    writer.WriteInt32(base + 24, info.visible_width);
    writer.WriteInt32(base + 28, info.visible_height);
    writer.WriteInt32(base + 32, info.format);
    writer.WriteUint32(base + 36, 0);  // the message's first handle
    *out = Make(MediaPlayerRendererClientExtension::kOnFrameUpdate, &writer);
    out->handles.push_back(std::move(info.handle));
    return true;
}

bool DispatchMediaPlayerRendererExtension(mojo::Message* message, MediaPlayerRendererExtension* impl,
                                          std::string* error)
{
    mojo::StructReader reader(message->payload, message->handles.size());
    switch (message->name) {
    case MediaPlayerRendererExtension::kSurfaceRequest:
        if ((message->flags & mojo::kMessageExpectsResponse) == 0 || (message->flags & mojo::kMessageIsResponse)) {
            return Refuse(kMediaPlayerRendererExtensionName, *message, "expected a request", error);
        }
        if (!reader.ReadRoot(8)) return Refuse(kMediaPlayerRendererExtensionName, *message, reader.error(), error);
        return true;
    case MediaPlayerRendererExtension::kFinishPaint: {
        int32_t fd = 0;
        if (!OneWay(*message)) {
            return Refuse(kMediaPlayerRendererExtensionName, *message, "unexpected request flags", error);
        }
        if (!reader.ReadRoot(16) || !reader.ReadInt32(8, &fd)) {
            return Refuse(kMediaPlayerRendererExtensionName, *message, reader.error(), error);
        }
        impl->FinishPaint(fd);
        return true;
    }
    default:
        return Refuse(kMediaPlayerRendererExtensionName, *message, "unknown method", error);
    }
}

bool DispatchMediaPlayerRendererClientExtension(mojo::Message* message, MediaPlayerRendererClientExtension* impl,
                                                std::string* error)
{
    const char* name = kMediaPlayerRendererClientExtensionName;
    if (message->name > MediaPlayerRendererClientExtension::kOnFrameUpdate) {
        return Refuse(name, *message, "unknown method", error);
    }
    if (!OneWay(*message)) return Refuse(name, *message, "unexpected request flags", error);
    mojo::StructReader reader(message->payload, message->handles.size());
    size_t base = 0;
    switch (message->name) {
    case MediaPlayerRendererClientExtension::kOnVideoSizeChange: {
        int32_t width = 0, height = 0;
        if (!reader.ReadRoot(16) || !reader.ReadStruct(8, kSizeStructSize, &base, false) ||
            !reader.ReadInt32(base + 8, &width) || !reader.ReadInt32(base + 12, &height)) {
            return Refuse(name, *message, reader.error(), error);
        }
        impl->OnVideoSizeChange(width, height);
        return true;
    }
    case MediaPlayerRendererClientExtension::kOnDurationChange: {
        uint32_t low = 0, high = 0;
        if (!reader.ReadRoot(16) || !reader.ReadStruct(8, kTimeDeltaStructSize, &base, false) ||
            !reader.ReadUint32(base + 8, &low) || !reader.ReadUint32(base + 12, &high)) {
            return Refuse(name, *message, reader.error(), error);
        }
        int64_t us = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        impl->OnDurationChange(base::TimeDelta::FromMicroseconds(us));
        return true;
    }
    default: {
        MediaPlayerBufferInfo info;
        uint32_t index = 0;
        bool present = false;
        if (!reader.ReadRoot(16) || !reader.ReadStruct(8, kMediaPlayerBufferInfoSize, &base, false) ||
            !reader.ReadUint32(base + 8, &info.size) || !reader.ReadInt32(base + 12, &info.fd) ||
            !reader.ReadInt32(base + 16, &info.coded_width) || !reader.ReadInt32(base + 20, &info.coded_height) ||
            !reader.ReadInt32(base + 24, &info.visible_width) ||
            !reader.ReadInt32(base + 28, &info.visible_height) || !reader.ReadInt32(base + 32, &info.format) ||
            !reader.ReadHandle(base + 36, &index, &present)) {
            return Refuse(name, *message, reader.error(), error);
        }
        if (!present) return Refuse(name, *message, "missing the buffer's handle", error);
        info.handle = std::move(message->handles[index]);
        impl->OnFrameUpdate(std::move(info));
        return true;
    }
    }
}

void MediaPlayerRendererExtensionRemote::FinishPaint(int32_t fd)
{
    mojo::Message message = EncodeFinishPaint(fd);
    remote_.Send(message.name, std::move(message.payload));
}

void MediaPlayerRendererClientExtensionRemote::OnVideoSizeChange(int32_t width, int32_t height)
{
    mojo::Message message = EncodeOnVideoSizeChange(width, height);
    remote_.Send(message.name, std::move(message.payload));
}

void MediaPlayerRendererClientExtensionRemote::OnDurationChange(base::TimeDelta duration)
{
    mojo::Message message = EncodeOnDurationChange(duration);
    remote_.Send(message.name, std::move(message.payload));
}

void MediaPlayerRendererClientExtensionRemote::OnFrameUpdate(MediaPlayerBufferInfo info)
{
    mojo::Message message;
    if (!EncodeOnFrameUpdate(std::move(info), &message)) {
        LOG(ERROR) << "OnFrameUpdate without a buffer descriptor not sent";
        return;
    }
    remote_.Send(message.name, std::move(message.payload), std::move(message.handles));
}

namespace {

template <class Impl, class Dispatch>
bool BindReceiver(mojo::Receiver* receiver, base::ScopedFD pipe, Impl* impl, Dispatch dispatch)
{
    return receiver->Bind(std::move(pipe), [receiver, impl, dispatch](mojo::Message message, mojo::Responder) {
        std::string error;
        if (!dispatch(&message, impl, &error)) receiver->ReportBadMessage(error);
    });
}

}  // namespace

bool BindMediaPlayerRendererExtension(mojo::Receiver* receiver, base::ScopedFD pipe,
                                      MediaPlayerRendererExtension* impl)
{
    return BindReceiver(receiver, std::move(pipe), impl, &DispatchMediaPlayerRendererExtension);
}

bool BindMediaPlayerRendererClientExtension(mojo::Receiver* receiver, base::ScopedFD pipe,
                                            MediaPlayerRendererClientExtension* impl)
{
    return BindReceiver(receiver, std::move(pipe), impl, &DispatchMediaPlayerRendererClientExtension);
}

}  // namespace mojom
}  // namespace media

/*
 * Turns the calls of three interfaces into messages and back. On the sending side a remote encodes
 * its arguments into a fixed-size struct and hands it to mojo::Remote; on the receiving side a
 * bound handler gives each message to a Dispatch function, which checks ordinal, flags and layout
 * before it calls impl. Offsets and sizes are written out on both the encoding and the decoding
 * side, and the two must change together. Fields start at offset 8, so a struct without fields is
 * 8 bytes long. Only Initialize and Flush expect a reply.
 */
#include "media/mojo/renderer_mojom.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "mojo/struct_codec.h"

namespace media {
namespace mojom {

namespace {

constexpr uint32_t kMediaUrlParamsSize = 24;

// Sets ordinal and payload only; handles are added by the caller, and flags and request id are
// chosen later by mojo::Remote.
mojo::Message Make(uint32_t ordinal, mojo::StructWriter* writer)
{
    mojo::Message message;
    message.name = ordinal;
    message.payload = writer->Finish();
    return message;
}

// Low word first: 5000000000 is 0x12A05F200, so 0x2A05F200 goes to at and 1 to at + 4. The cast to
// unsigned keeps a negative value's bits intact, -1 becoming two words of 0xFFFFFFFF.
void WriteInt64(mojo::StructWriter* writer, size_t at, int64_t value)
{
    uint64_t bits = static_cast<uint64_t>(value);
    writer->WriteUint32(at, static_cast<uint32_t>(bits));
    writer->WriteUint32(at + 4, static_cast<uint32_t>(bits >> 32));
}

// Leaves value alone on failure. The high word is widened before the shift, as shifting a 32-bit
// value by 32 is undefined.
bool ReadInt64(mojo::StructReader* reader, size_t at, int64_t* value)
{
    uint32_t low = 0, high = 0;
    if (!reader->ReadUint32(at, &low) || !reader->ReadUint32(at + 4, &high)) return false;
    *value = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    return true;
}

bool ReadTime(mojo::StructReader* reader, size_t at, base::TimeDelta* time)
{
    int64_t us = 0;
    if (!ReadInt64(reader, at, &us)) return false;
    *time = base::TimeDelta::FromMicroseconds(us);
    return true;
}

enum class Flags { kOneWay, kRequest };

// Looks at the two reply bits alone, so a request marked as sync still counts as a request. A
// message with both bits set, a response that expects a response, matches neither kind and is
// refused.
bool FlagsAre(const mojo::Message& message, Flags flags)
{
    uint32_t kind = message.flags & (mojo::kMessageExpectsResponse | mojo::kMessageIsResponse);
    return flags == Flags::kOneWay ? kind == 0 : kind == mojo::kMessageExpectsResponse;
}

// Returns false so that a dispatcher can fill in the error and leave in one statement.
bool Refuse(const char* interface_name, const mojo::Message& message, const std::string& what, std::string* error)
{
    *error = mojo::ValidationError(interface_name, message.name, what);
    return false;
}

// Takes the handle at index at, which must be present.
bool TakeHandle(mojo::StructReader* reader, mojo::Message* message, size_t at, base::ScopedFD* fd)
{
    uint32_t index = 0;
    bool present = false;
    if (!reader->ReadHandle(at, &index, &present)) return false;
    // Absent is not a read error, so callers that find reader.error() empty supply their own text.
    if (!present) return false;
    *fd = std::move(message->handles[index]);
    return true;
}

}  // namespace

// The descriptor itself travels in message.handles; the struct holds its index. The index takes
// bytes 8 to 11, and the slot for the parameters starts at 16 to stay aligned on eight bytes.
mojo::Message EncodeRendererInitialize(base::ScopedFD client, const std::optional<MediaUrlParams>& url_params)
{
    mojo::StructWriter writer(24);
    writer.WriteUint32(8, 0);  // the message's only handle
    // With no parameters the slot at 16 is left unwritten, which the dispatcher reads as an absent
    // struct.
    if (url_params) {
        size_t base = writer.WriteStruct(16, kMediaUrlParamsSize);
        writer.WriteString(base + 8, url_params->media_url);
        writer.WriteInt32(base + 16, url_params->is_hls ? 1 : 0);
    }
    mojo::Message message = Make(Renderer::kInitialize, &writer);
    message.handles.push_back(std::move(client));
    return message;
}

mojo::Message EncodeStartPlayingFrom(base::TimeDelta time)
{
    mojo::StructWriter writer(16);
    WriteInt64(&writer, 8, time.InMicroseconds());
    return Make(Renderer::kStartPlayingFrom, &writer);
}

// The rate travels as its raw bits, so it arrives exactly as it was. In IEEE 754 form 1.0 is
// 0x3FF0000000000000, which puts 0 at offset 8 and 0x3FF00000 at 12.
mojo::Message EncodeSetPlaybackRate(double rate)
{
    mojo::StructWriter writer(16);
    uint64_t bits = 0;
    std::memcpy(&bits, &rate, sizeof(bits));
    WriteInt64(&writer, 8, static_cast<int64_t>(bits));
    return Make(Renderer::kSetPlaybackRate, &writer);
}

mojo::Message EncodeSetVolume(float volume)
{
    mojo::StructWriter writer(16);
    writer.WriteFloat(8, volume);
    return Make(Renderer::kSetVolume, &writer);
}

mojo::Message EncodeOnTimeUpdate(base::TimeDelta time, base::TimeDelta max_time, base::TimeDelta capture_time)
{
    mojo::StructWriter writer(32);
    WriteInt64(&writer, 8, time.InMicroseconds());
    WriteInt64(&writer, 16, max_time.InMicroseconds());
    WriteInt64(&writer, 24, capture_time.InMicroseconds());
    return Make(RendererClient::kOnTimeUpdate, &writer);
}

mojo::Message EncodeOnBufferingStateChange(int32_t state, int32_t reason)
{
    mojo::StructWriter writer(16);
    writer.WriteInt32(8, state);
    writer.WriteInt32(12, reason);
    return Make(RendererClient::kOnBufferingStateChange, &writer);
}

mojo::Message EncodeOnError(int32_t status)
{
    mojo::StructWriter writer(16);
    writer.WriteInt32(8, status);
    return Make(RendererClient::kOnError, &writer);
}

mojo::Message EncodeOnEnded()
{
    mojo::StructWriter writer(8);
    return Make(RendererClient::kOnEnded, &writer);
}

mojo::Message EncodeOnVideoNaturalSizeChange(int32_t width, int32_t height)
{
    mojo::StructWriter writer(16);
    writer.WriteInt32(8, width);
    writer.WriteInt32(12, height);
    return Make(RendererClient::kOnVideoNaturalSizeChange, &writer);
}

mojo::Message EncodeCreateMediaPlayerRenderer(base::ScopedFD client_extension, base::ScopedFD renderer,
                                              base::ScopedFD extension)
{
    mojo::StructWriter writer(24);
    // The slots hold positions in message.handles, so they must follow the order of the push_back
    // calls below. All three are plain descriptors, and a mix-up would go unnoticed and exchange
    // the pipes.
    writer.WriteUint32(8, 0);
    writer.WriteUint32(12, 1);
    writer.WriteUint32(16, 2);
    mojo::Message message = Make(InterfaceFactory::kCreateMediaPlayerRenderer, &writer);
    message.handles.push_back(std::move(client_extension));
    message.handles.push_back(std::move(renderer));
    message.handles.push_back(std::move(extension));
    return message;
}

// Every refusal comes before the call on impl, so false means impl was not touched. The responder
// is used by the two requests alone.
bool DispatchRenderer(mojo::Message* message, mojo::Responder responder, Renderer* impl, std::string* error)
{
    const char* name = kRendererName;
    mojo::StructReader reader(message->payload, message->handles.size());
    bool request = message->name == Renderer::kInitialize || message->name == Renderer::kFlush;
    // The ordinals run from 0 to 4 without a gap, so one comparison covers the unknown ones. A
    // method added after kSetVolume needs this bound moved and a case of its own, because default
    // below stands for kSetVolume.
    if (message->name > Renderer::kSetVolume) return Refuse(name, *message, "unknown method", error);
    // A request sent as a one-way call would arrive with an empty responder, which the reply
    // callback would then try to call.
    if (!FlagsAre(*message, request ? Flags::kRequest : Flags::kOneWay)) {
        return Refuse(name, *message, request ? "expected a request" : "unexpected request flags", error);
    }
    switch (message->name) {
    case Renderer::kInitialize: {
        base::ScopedFD client;
        size_t base = 0;
        bool has_params = false;
        MediaUrlParams params;
        int32_t is_hls = 0;
        if (!reader.ReadRoot(24)) return Refuse(name, *message, reader.error(), error);
        if (!TakeHandle(&reader, message, 8, &client)) {
            return Refuse(name, *message, reader.error().empty() ? "missing the client's handle" : reader.error(),
                          error);
        }
        // Offsets inside the parameters count from base, which ReadStruct sets. When the struct is
        // absent, has_params is false and the two fields are not read.
        if (!reader.ReadStruct(16, kMediaUrlParamsSize, &base, true, &has_params) ||
            (has_params && (!reader.ReadString(base + 8, &params.media_url, false) ||
                            !reader.ReadInt32(base + 16, &is_hls)))) {
            return Refuse(name, *message, reader.error(), error);
        }
        // Carried as a 32-bit integer, so the other values have to be ruled out before it becomes
        // a bool.
        if (is_hls != 0 && is_hls != 1) return Refuse(name, *message, "is_hls is not a bool", error);
        params.is_hls = is_hls == 1;
        std::optional<MediaUrlParams> url_params;
        // An empty optional tells the service to make a stream resource instead of a URL one.
        if (has_params) url_params = std::move(params);
        // impl may answer later, so the lambda keeps its own copy of the responder. The reply has
        // the status at offset 8 of 16 bytes, where RendererRemote::Initialize looks for it.
        impl->Initialize(std::move(client), std::move(url_params), [responder](int32_t status) {
            mojo::StructWriter writer(16);
            writer.WriteInt32(8, status);
            responder(writer.Finish(), {});
        });
        return true;
    }
    case Renderer::kFlush:
        if (!reader.ReadRoot(8)) return Refuse(name, *message, reader.error(), error);
        impl->Flush([responder] {
            mojo::StructWriter writer(8);
            responder(writer.Finish(), {});
        });
        return true;
    case Renderer::kStartPlayingFrom: {
        base::TimeDelta time;
        if (!reader.ReadRoot(16) || !ReadTime(&reader, 8, &time)) return Refuse(name, *message, reader.error(), error);
        impl->StartPlayingFrom(time);
        return true;
    }
    case Renderer::kSetPlaybackRate: {
        int64_t bits = 0;
        if (!reader.ReadRoot(16) || !ReadInt64(&reader, 8, &bits)) {
            return Refuse(name, *message, reader.error(), error);
        }
        double rate = 0;
        std::memcpy(&rate, &bits, sizeof(rate));
        // NaN and infinity stop here, since the service multiplies the rate and casts the product
        // to int64_t.
        if (!std::isfinite(rate)) return Refuse(name, *message, "the rate is not a finite number", error);
        impl->SetPlaybackRate(rate);
        return true;
    }
    default: {
        float volume = 0;
        if (!reader.ReadRoot(16) || !reader.ReadFloat(8, &volume)) {
            return Refuse(name, *message, reader.error(), error);
        }
        if (!std::isfinite(volume)) return Refuse(name, *message, "the volume is not a finite number", error);
        impl->SetVolume(volume);
        return true;
    }
    }
}

bool DispatchRendererClient(mojo::Message* message, RendererClient* impl, std::string* error)
{
    const char* name = kRendererClientName;
    // As in DispatchRenderer, default stands for the last ordinal, so a report added later needs
    // its own case and a new bound.
    if (message->name > RendererClient::kOnVideoNaturalSizeChange) {
        return Refuse(name, *message, "unknown method", error);
    }
    if (!FlagsAre(*message, Flags::kOneWay)) return Refuse(name, *message, "unexpected request flags", error);
    mojo::StructReader reader(message->payload, message->handles.size());
    switch (message->name) {
    case RendererClient::kOnTimeUpdate: {
        base::TimeDelta time, max_time, capture_time;
        if (!reader.ReadRoot(32) || !ReadTime(&reader, 8, &time) || !ReadTime(&reader, 16, &max_time) ||
            !ReadTime(&reader, 24, &capture_time)) {
            return Refuse(name, *message, reader.error(), error);
        }
        impl->OnTimeUpdate(time, max_time, capture_time);
        return true;
    }
    case RendererClient::kOnBufferingStateChange: {
        int32_t state = 0, reason = 0;
        if (!reader.ReadRoot(16) || !reader.ReadInt32(8, &state) || !reader.ReadInt32(12, &reason)) {
            return Refuse(name, *message, reader.error(), error);
        }
        if (state != 0 && state != 1) return Refuse(name, *message, "unknown buffering state", error);
        impl->OnBufferingStateChange(state, reason);
        return true;
    }
    case RendererClient::kOnError: {
        int32_t status = 0;
        if (!reader.ReadRoot(16) || !reader.ReadInt32(8, &status)) {
            return Refuse(name, *message, reader.error(), error);
        }
        impl->OnError(status);
        return true;
    }
    case RendererClient::kOnEnded:
        if (!reader.ReadRoot(8)) return Refuse(name, *message, reader.error(), error);
        impl->OnEnded();
        return true;
    default: {
        int32_t width = 0, height = 0;
        if (!reader.ReadRoot(16) || !reader.ReadInt32(8, &width) || !reader.ReadInt32(12, &height)) {
            return Refuse(name, *message, reader.error(), error);
        }
        impl->OnVideoNaturalSizeChange(width, height);
        return true;
    }
    }
}

bool DispatchInterfaceFactory(mojo::Message* message, InterfaceFactory* impl, std::string* error)
{
    const char* name = kInterfaceFactoryName;
    if (message->name != InterfaceFactory::kCreateMediaPlayerRenderer) {
        return Refuse(name, *message, "unknown method", error);
    }
    if (!FlagsAre(*message, Flags::kOneWay)) return Refuse(name, *message, "unexpected request flags", error);
    mojo::StructReader reader(message->payload, message->handles.size());
    // Owned here until the call, so when a later handle is missing the ones already taken are
    // closed on return.
    base::ScopedFD client_extension, renderer, extension;
    if (!reader.ReadRoot(24) || !TakeHandle(&reader, message, 8, &client_extension) ||
        !TakeHandle(&reader, message, 12, &renderer) || !TakeHandle(&reader, message, 16, &extension)) {
        return Refuse(name, *message, reader.error().empty() ? "missing a handle" : reader.error(), error);
    }
    impl->CreateMediaPlayerRenderer(std::move(client_extension), std::move(renderer), std::move(extension));
    return true;
}

namespace {

// Shared by the interfaces without replies, hence the unnamed responder. The receiver is touched
// again only after a refused message, when impl was not called, so nothing here uses it after a
// call that destroyed it.
template <class Impl, class Dispatch>
bool BindOneWay(mojo::Receiver* receiver, base::ScopedFD pipe, Impl* impl, Dispatch dispatch)
{
    return receiver->Bind(std::move(pipe), [receiver, impl, dispatch](mojo::Message message, mojo::Responder) {
        std::string error;
        if (!dispatch(&message, impl, &error)) receiver->ReportBadMessage(error);
    });
}

}  // namespace

bool BindRenderer(mojo::Receiver* receiver, base::ScopedFD pipe, Renderer* impl)
{
    return receiver->Bind(std::move(pipe), [receiver, impl](mojo::Message message, mojo::Responder responder) {
        std::string error;
        if (!DispatchRenderer(&message, std::move(responder), impl, &error)) receiver->ReportBadMessage(error);
    });
}

bool BindRendererClient(mojo::Receiver* receiver, base::ScopedFD pipe, RendererClient* impl)
{
    return BindOneWay(receiver, std::move(pipe), impl, &DispatchRendererClient);
}

bool BindInterfaceFactory(mojo::Receiver* receiver, base::ScopedFD pipe, InterfaceFactory* impl)
{
    return BindOneWay(receiver, std::move(pipe), impl, &DispatchInterfaceFactory);
}

namespace {

// The message is rebuilt by Remote::Send from its three parts. The result is dropped, so a caller
// does not learn that a send failed.
void SendOneWay(mojo::Remote* remote, mojo::Message message)
{
    remote->Send(message.name, std::move(message.payload), std::move(message.handles));
}

}  // namespace

void RendererRemote::Initialize(base::ScopedFD client, std::optional<MediaUrlParams> url_params,
                                InitializeCallback callback)
{
    mojo::Message message = EncodeRendererInitialize(std::move(client), url_params);
    // Call adds the request id and the flag that asks for a reply, which the encoded message
    // lacks. When the send fails the callback is destroyed without being run.
    remote_.Call(message.name, std::move(message.payload), std::move(message.handles),
                 [callback = std::move(callback)](mojo::Message reply) {
                     mojo::StructReader reader(reply.payload, reply.handles.size());
                     int32_t status = 0;
                     // An unreadable reply is a failed initialise.
                     if (!reader.ReadRoot(16) || !reader.ReadInt32(8, &status)) status = 6;
                     if (callback) callback(status);
                 });
}

void RendererRemote::Flush(std::function<void()> callback)
{
    mojo::StructWriter writer(8);
    remote_.Call(Renderer::kFlush, writer.Finish(), {}, [callback = std::move(callback)](mojo::Message) {
        if (callback) callback();
    });
}

void RendererRemote::StartPlayingFrom(base::TimeDelta time) { SendOneWay(&remote_, EncodeStartPlayingFrom(time)); }
void RendererRemote::SetPlaybackRate(double rate) { SendOneWay(&remote_, EncodeSetPlaybackRate(rate)); }
void RendererRemote::SetVolume(float volume) { SendOneWay(&remote_, EncodeSetVolume(volume)); }

void RendererClientRemote::OnTimeUpdate(base::TimeDelta time, base::TimeDelta max_time, base::TimeDelta capture_time)
{
    SendOneWay(&remote_, EncodeOnTimeUpdate(time, max_time, capture_time));
}
void RendererClientRemote::OnBufferingStateChange(int32_t state, int32_t reason)
{
    SendOneWay(&remote_, EncodeOnBufferingStateChange(state, reason));
}
void RendererClientRemote::OnError(int32_t status) { SendOneWay(&remote_, EncodeOnError(status)); }
void RendererClientRemote::OnEnded() { SendOneWay(&remote_, EncodeOnEnded()); }
void RendererClientRemote::OnVideoNaturalSizeChange(int32_t width, int32_t height)
{
    SendOneWay(&remote_, EncodeOnVideoNaturalSizeChange(width, height));
}

void InterfaceFactoryRemote::CreateMediaPlayerRenderer(base::ScopedFD client_extension, base::ScopedFD renderer,
                                                       base::ScopedFD extension)
{
    // Ownership of all three ends passes into the message, so this process's copies are closed
    // after the send, whether or not it succeeded.
    SendOneWay(&remote_, EncodeCreateMediaPlayerRenderer(std::move(client_extension), std::move(renderer),
                                                         std::move(extension)));
}

}  // namespace mojom
}  // namespace media

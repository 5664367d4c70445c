// Client sides of the distributed-audio interfaces over IPC, and the lookup
// of the manager by service name.
#include <new>

#include "daudio_codes.h"
#include "v1_0/audio_parcel.h"
#include "v1_0/iaudio_manager.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {
namespace {

// Works only inside a proxy method, since Remote() and GetDescriptor() are looked up there. The
// descriptor goes out as the interface token, and the value is the int32_t result of DaudioCall.
#define DAUDIO_CALL(code, write, read) DaudioCall(Remote(), GetDescriptor(), code, write, read)
// Builds the writer for DaudioCall. The expression must name its parcel data and be true on
// success. Capturing by reference is fine because the lambda runs before DaudioCall returns.
#define ARGS(...) [&](MessageParcel& data) { return __VA_ARGS__; }
// Builds the reader, whose parcel is named reply. It runs after the result word is read, even if
// that word is an error, so outputs can change on a failed call. If the expression is false, the
// caller gets ERR_INVALID_DATA in place of the remote result.
#define OUTS(...) [&](MessageParcel& reply) { return __VA_ARGS__; }
#define NO_OUTS [](MessageParcel&) { return true; }

// The groups shared by both stream proxies.
template <typename Interface>
class StreamProxy : public Interface, public ZoqaProxyBase {
public:
    // If Remote() gives null, each call returns ERR_DEAD_OBJECT after its arguments have been
    // written.
    explicit StreamProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }
    using Interface::GetDescriptor;

    // The shared group codes start at 100, clear of the render codes 1 to 9 and the capture codes
    // 1 and 2, so one interface can use both ranges.
    int32_t CheckSceneCapability(const AudioSceneDescriptor& scene, bool& supported) override
    {
        return DAUDIO_CALL(CMD_STREAM_CHECK_SCENE_CAPABILITY, ARGS(WriteSceneDescriptor(data, scene)),
                           OUTS(reply.ReadBool(supported)));
    }
    int32_t SelectScene(const AudioSceneDescriptor& scene) override
    {
        return DAUDIO_CALL(CMD_STREAM_SELECT_SCENE, ARGS(WriteSceneDescriptor(data, scene)), NO_OUTS);
    }
    int32_t SetMute(bool mute) override { return DAUDIO_CALL(CMD_STREAM_SET_MUTE, ARGS(data.WriteBool(mute)), NO_OUTS); }
    int32_t GetMute(bool& mute) override { return DAUDIO_CALL(CMD_STREAM_GET_MUTE, NoArguments, OUTS(reply.ReadBool(mute))); }
    // The volume is passed on as given, with no range check on this side.
    int32_t SetVolume(float volume) override
    {
        return DAUDIO_CALL(CMD_STREAM_SET_VOLUME, ARGS(data.WriteFloat(volume)), NO_OUTS);
    }
    int32_t GetVolume(float& volume) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_VOLUME, NoArguments, OUTS(reply.ReadFloat(volume)));
    }
    // min is read before max; if only max is missing, min has already been overwritten when the
    // error is returned.
    int32_t GetGainThreshold(float& min, float& max) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_GAIN_THRESHOLD, NoArguments, OUTS(reply.ReadFloat(min) && reply.ReadFloat(max)));
    }
    int32_t GetGain(float& gain) override { return DAUDIO_CALL(CMD_STREAM_GET_GAIN, NoArguments, OUTS(reply.ReadFloat(gain))); }
    int32_t SetGain(float gain) override { return DAUDIO_CALL(CMD_STREAM_SET_GAIN, ARGS(data.WriteFloat(gain)), NO_OUTS); }
    // Sizes and counts travel as 64-bit values, so the answering side must write 64 bits or the
    // reply is misread.
    int32_t GetFrameSize(uint64_t& size) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_FRAME_SIZE, NoArguments, OUTS(reply.ReadUint64(size)));
    }
    int32_t GetFrameCount(uint64_t& count) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_FRAME_COUNT, NoArguments, OUTS(reply.ReadUint64(count)));
    }
    int32_t SetSampleAttributes(const AudioSampleAttributes& attrs) override
    {
        return DAUDIO_CALL(CMD_STREAM_SET_SAMPLE_ATTRIBUTES, ARGS(WriteSampleAttributes(data, attrs)), NO_OUTS);
    }
    // Uses the same field layout as SetSampleAttributes, so a change to that pair of parcel
    // functions affects both directions.
    int32_t GetSampleAttributes(AudioSampleAttributes& attrs) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_SAMPLE_ATTRIBUTES, NoArguments, OUTS(ReadSampleAttributes(reply, attrs)));
    }
    int32_t GetCurrentChannelId(uint32_t& channelId) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_CURRENT_CHANNEL_ID, NoArguments, OUTS(reply.ReadUint32(channelId)));
    }
    int32_t SetExtraParams(const std::string& keyValueList) override
    {
        return DAUDIO_CALL(CMD_STREAM_SET_EXTRA_PARAMS, ARGS(data.WriteString(keyValueList)), NO_OUTS);
    }
    // keyValueList is both input and output: its content is sent as the query and then replaced by
    // the answer. If the transport fails, the caller's query is still in it.
    int32_t GetExtraParams(std::string& keyValueList) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_EXTRA_PARAMS, ARGS(data.WriteString(keyValueList)),
                           OUTS(reply.ReadString(keyValueList)));
    }
    // The descriptor is filled field by field, so after an error it may be partly set and should
    // not be used.
    int32_t ReqMmapBuffer(int32_t reqSize, AudioMmapBufferDescriptor& desc) override
    {
        return DAUDIO_CALL(CMD_STREAM_REQ_MMAP_BUFFER, ARGS(data.WriteInt32(reqSize)), OUTS(ReadMmapDescriptor(reply, desc)));
    }
    // Position and time come in one reply, so they belong to the same answer; two separate calls
    // could not promise that.
    int32_t GetMmapPosition(uint64_t& frames, AudioTimeStamp& time) override
    {
        return DAUDIO_CALL(CMD_STREAM_GET_MMAP_POSITION, NoArguments,
                           OUTS(reply.ReadUint64(frames) && ReadTimeStamp(reply, time)));
    }
    // The control calls from here to TurnStandbyMode send only the token and get back only a
    // result. The proxy keeps no stream state, so it does not check their order; a wrong one is
    // for the remote side to judge.
    int32_t Start() override { return DAUDIO_CALL(CMD_STREAM_START, NoArguments, NO_OUTS); }
    int32_t Stop() override { return DAUDIO_CALL(CMD_STREAM_STOP, NoArguments, NO_OUTS); }
    int32_t Pause() override { return DAUDIO_CALL(CMD_STREAM_PAUSE, NoArguments, NO_OUTS); }
    int32_t Resume() override { return DAUDIO_CALL(CMD_STREAM_RESUME, NoArguments, NO_OUTS); }
    int32_t Flush() override { return DAUDIO_CALL(CMD_STREAM_FLUSH, NoArguments, NO_OUTS); }
    int32_t TurnStandbyMode() override { return DAUDIO_CALL(CMD_STREAM_TURN_STANDBY_MODE, NoArguments, NO_OUTS); }
    int32_t AudioDevDump(int32_t range, int32_t fd) override
    {
        return DAUDIO_CALL(CMD_STREAM_AUDIO_DEV_DUMP, ARGS(data.WriteInt32(range) && data.WriteInt32(fd)), NO_OUTS);
    }
};

// Adds the render codes 1 to 9 to the shared groups; both go to the same remote object under the
// same token.
class AudioRenderProxy : public StreamProxy<IAudioRender> {
public:
    using StreamProxy::StreamProxy;
    int32_t GetLatency(uint32_t& ms) override
    {
        return DAUDIO_CALL(CMD_RENDER_GET_LATENCY, NoArguments, OUTS(reply.ReadUint32(ms)));
    }
    // The whole frame is copied into the request. One larger than DAUDIO_PARCEL_BYTES_MAX makes
    // WriteBytes fail, so the call returns ERR_INVALID_DATA without sending anything. replyBytes
    // is whatever count the remote side reports, not the size of frame.
    int32_t RenderFrame(const std::vector<int8_t>& frame, uint64_t& replyBytes) override
    {
        return DAUDIO_CALL(CMD_RENDER_RENDER_FRAME, ARGS(WriteBytes(data, frame)), OUTS(reply.ReadUint64(replyBytes)));
    }
    int32_t GetRenderPosition(uint64_t& frames, AudioTimeStamp& time) override
    {
        return DAUDIO_CALL(CMD_RENDER_GET_RENDER_POSITION, NoArguments,
                           OUTS(reply.ReadUint64(frames) && ReadTimeStamp(reply, time)));
    }
    int32_t SetRenderSpeed(float speed) override
    {
        return DAUDIO_CALL(CMD_RENDER_SET_RENDER_SPEED, ARGS(data.WriteFloat(speed)), NO_OUTS);
    }
    int32_t GetRenderSpeed(float& speed) override
    {
        return DAUDIO_CALL(CMD_RENDER_GET_RENDER_SPEED, NoArguments, OUTS(reply.ReadFloat(speed)));
    }
    int32_t SetChannelMode(AudioChannelMode mode) override
    {
        return DAUDIO_CALL(CMD_RENDER_SET_CHANNEL_MODE, ARGS(data.WriteInt32(mode)), NO_OUTS);
    }
    // mode is handed directly to ReadInt32, so AudioChannelMode has to be usable as a 32-bit
    // integer reference.
    int32_t GetChannelMode(AudioChannelMode& mode) override
    {
        return DAUDIO_CALL(CMD_RENDER_GET_CHANNEL_MODE, NoArguments, OUTS(reply.ReadInt32(mode)));
    }
    // Sends the callback as a remote object, which lets the other side call back into this
    // process, followed by the cookie.
    int32_t RegCallback(const sptr<IAudioCallback>& audioCallback, int8_t cookie) override
    {
        sptr<IRemoteObject> object = ZoqaObjCast<IAudioCallback>(audioCallback);
        // Without an object there is nothing to register, so the call ends here. The code is the
        // same one DaudioCall uses for a malformed reply.
        if (object == nullptr) {
            return ERR_INVALID_DATA;
        }
        return DAUDIO_CALL(CMD_RENDER_REG_CALLBACK, ARGS(data.WriteRemoteObject(object) && data.WriteInt8(cookie)),
                           NO_OUTS);
    }
    // type goes both ways: the requested kind is sent, and the value in the reply overwrites it.
    int32_t DrainBuffer(AudioDrainNotifyType& type) override
    {
        return DAUDIO_CALL(CMD_RENDER_DRAIN_BUFFER, ARGS(data.WriteInt32(type)), OUTS(reply.ReadInt32(type)));
    }
};

// Its codes 1 and 2 equal the first two render codes; the interface token and the target object
// keep the requests apart.
class AudioCaptureProxy : public StreamProxy<IAudioCapture> {
public:
    using StreamProxy::StreamProxy;
    // The request carries no size, so the remote side decides how much to return. The reply holds
    // the bytes first and then the 64-bit count. ReadBytes clears frame before filling it, so old
    // samples do not survive, and an empty frame is a valid answer.
    int32_t CaptureFrame(std::vector<int8_t>& frame, uint64_t& replyBytes) override
    {
        return DAUDIO_CALL(CMD_CAPTURE_CAPTURE_FRAME, NoArguments,
                           OUTS(ReadBytes(reply, frame) && reply.ReadUint64(replyBytes)));
    }
    int32_t GetCapturePosition(uint64_t& frames, AudioTimeStamp& time) override
    {
        return DAUDIO_CALL(CMD_CAPTURE_GET_CAPTURE_POSITION, NoArguments,
                           OUTS(reply.ReadUint64(frames) && ReadTimeStamp(reply, time)));
    }
};

// Turns the remote object at the current read position into a typed interface. It has to come
// after the plain outputs that precede the object in the reply, such as renderId.
template <typename T>
bool ReadInterface(MessageParcel& reply, sptr<T>& object)
{
    sptr<IRemoteObject> remote = reply.ReadRemoteObject();
    object = ZoqaFaceCast<T>(remote);
    // Returning false here would make DaudioCall report ERR_INVALID_DATA and hide the remote error
    // code. The price is that success of the read says nothing about object, so callers should
    // test the pointer as well as the result.
    return true;  // a failed result carries no object
}

// Sends the adapter calls and hands out the stream interfaces: CreateRender and CreateCapture
// return an object for the stream together with an id, and the matching destroy call takes that
// id.
class AudioAdapterProxy : public IAudioAdapter, public ZoqaProxyBase {
public:
    explicit AudioAdapterProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }

    int32_t InitAllPorts() override { return DAUDIO_CALL(CMD_ADAPTER_INIT_ALL_PORTS, NoArguments, NO_OUTS); }
    int32_t CreateRender(const AudioDeviceDescriptor& desc, const AudioSampleAttributes& attrs,
                         sptr<IAudioRender>& render, uint32_t& renderId) override
    {
        // The device is written before the attributes, and the reply holds the id before the
        // object; the answering side must keep both orders.
        return DAUDIO_CALL(CMD_ADAPTER_CREATE_RENDER,
                           ARGS(WriteDeviceDescriptor(data, desc) && WriteSampleAttributes(data, attrs)),
                           OUTS(reply.ReadUint32(renderId) && ReadInterface(reply, render)));
    }
    // Only the id is sent. The IAudioRender pointer the caller got from CreateRender is not
    // touched, so releasing it remains the caller's task.
    int32_t DestroyRender(uint32_t renderId) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_DESTROY_RENDER, ARGS(data.WriteUint32(renderId)), NO_OUTS);
    }
    int32_t CreateCapture(const AudioDeviceDescriptor& desc, const AudioSampleAttributes& attrs,
                          sptr<IAudioCapture>& capture, uint32_t& captureId) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_CREATE_CAPTURE,
                           ARGS(WriteDeviceDescriptor(data, desc) && WriteSampleAttributes(data, attrs)),
                           OUTS(reply.ReadUint32(captureId) && ReadInterface(reply, capture)));
    }
    int32_t DestroyCapture(uint32_t captureId) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_DESTROY_CAPTURE, ARGS(data.WriteUint32(captureId)), NO_OUTS);
    }
    // The port is sent in full, with direction, id and name, and not as an id alone.
    int32_t GetPortCapability(const AudioPort& port, AudioPortCapability& capability) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_GET_PORT_CAPABILITY, ARGS(WriteAudioPort(data, port)),
                           OUTS(ReadPortCapability(reply, capability)));
    }
    int32_t SetPassthroughMode(const AudioPort& port, AudioPortPassthroughMode mode) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_SET_PASSTHROUGH_MODE, ARGS(WriteAudioPort(data, port) && data.WriteInt32(mode)),
                           NO_OUTS);
    }
    int32_t GetPassthroughMode(const AudioPort& port, AudioPortPassthroughMode& mode) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_GET_PASSTHROUGH_MODE, ARGS(WriteAudioPort(data, port)),
                           OUTS(reply.ReadInt32(mode)));
    }
    // routeHandle is input and output: the caller's value goes out after the route, and the
    // reply's value replaces it. It should therefore be initialised before the call, and the new
    // value is the one to keep for ReleaseAudioRoute.
    int32_t UpdateAudioRoute(const AudioRoute& route, int32_t& routeHandle) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_UPDATE_AUDIO_ROUTE, ARGS(WriteRoute(data, route) && data.WriteInt32(routeHandle)),
                           OUTS(reply.ReadInt32(routeHandle)));
    }
    int32_t ReleaseAudioRoute(int32_t routeHandle) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_RELEASE_AUDIO_ROUTE, ARGS(data.WriteInt32(routeHandle)), NO_OUTS);
    }
    // Key, condition and value are sent in this order; the two strings are adjacent, so swapping
    // them would still parse and go unnoticed.
    int32_t SetExtraParams(AudioExtParamKey key, const std::string& condition, const std::string& value) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_SET_EXTRA_PARAMS,
                           ARGS(data.WriteInt32(key) && data.WriteString(condition) && data.WriteString(value)), NO_OUTS);
    }
    // Sends only the key and condition. value is purely an output here, unlike the string in the
    // stream version of GetExtraParams.
    int32_t GetExtraParams(AudioExtParamKey key, const std::string& condition, std::string& value) override
    {
        return DAUDIO_CALL(CMD_ADAPTER_GET_EXTRA_PARAMS, ARGS(data.WriteInt32(key) && data.WriteString(condition)),
                           OUTS(reply.ReadString(value)));
    }
    // Works as RegCallback does on a render stream, but registers the callback with the adapter.
    int32_t RegExtraParamObserver(const sptr<IAudioCallback>& audioCallback, int8_t cookie) override
    {
        sptr<IRemoteObject> object = ZoqaObjCast<IAudioCallback>(audioCallback);
        if (object == nullptr) {
            return ERR_INVALID_DATA;
        }
        return DAUDIO_CALL(CMD_ADAPTER_REG_EXTRA_PARAM_OBSERVER,
                           ARGS(data.WriteRemoteObject(object) && data.WriteInt8(cookie)), NO_OUTS);
    }
};

// The entry point of the proxies: IAudioManager::Get finds the service, LoadAdapter gives an
// adapter, and the adapter creates the streams.
class AudioManagerProxy : public IAudioManager, public ZoqaProxyBase {
public:
    explicit AudioManagerProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }

    // A reply that is read replaces the list, since ReadList clears it first; after a transport
    // error descs keeps its former content.
    int32_t GetAllAdapters(std::vector<AudioAdapterDescriptor>& descs) override
    {
        return DAUDIO_CALL(CMD_MANAGER_GET_ALL_ADAPTERS, NoArguments, OUTS(ReadAdapterDescriptors(reply, descs)));
    }
    // Only adapterName is sent; the ports in desc have no influence on the request. adapter can be
    // null after a failure, because ReadInterface accepts a reply without an object.
    int32_t LoadAdapter(const AudioAdapterDescriptor& desc, sptr<IAudioAdapter>& adapter) override
    {
        return DAUDIO_CALL(CMD_MANAGER_LOAD_ADAPTER, ARGS(data.WriteString(desc.adapterName)),
                           OUTS(ReadInterface(reply, adapter)));
    }
    // Uses the same name that LoadAdapter sends; no adapter pointer is passed or reset.
    int32_t UnloadAdapter(const std::string& adapterName) override
    {
        return DAUDIO_CALL(CMD_MANAGER_UNLOAD_ADAPTER, ARGS(data.WriteString(adapterName)), NO_OUTS);
    }
};

// Runs in the opposite direction to the other proxies: the side that received a callback object
// through RegCallback or RegExtraParamObserver uses it to notify the registering side.
class AudioCallbackProxy : public IAudioCallback, public ZoqaProxyBase {
public:
    explicit AudioCallbackProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }

    // reserved and cookie are references but only inputs here: their values are sent, and NO_OUTS
    // reads nothing back, so the caller's variables stay unchanged.
    int32_t RenderCallback(AudioCallbackType type, int8_t& reserved, int8_t& cookie) override
    {
        return DAUDIO_CALL(CMD_CALLBACK_RENDER_CALLBACK,
                           ARGS(data.WriteInt32(type) && data.WriteInt8(reserved) && data.WriteInt8(cookie)), NO_OUTS);
    }
    int32_t ParamCallback(AudioExtParamKey key, const std::string& condition, const std::string& value,
                          int8_t& reserved, int8_t& cookie) override
    {
        // The same trailing pair as in RenderCallback, reserved and then cookie, follows the key
        // and the two strings.
        return DAUDIO_CALL(CMD_CALLBACK_PARAM_CALLBACK,
                           ARGS(data.WriteInt32(key) && data.WriteString(condition) && data.WriteString(value) &&
                                data.WriteInt8(reserved) && data.WriteInt8(cookie)),
                           NO_OUTS);
    }
    int32_t GetVersion(uint32_t& majorVer, uint32_t& minorVer) override
    {
        // Major comes before minor; swapped words would still be read without an error.
        return DAUDIO_CALL(CMD_CALLBACK_GET_VERSION, NoArguments,
                           OUTS(reply.ReadUint32(majorVer) && reply.ReadUint32(minorVer)));
    }
};

}  // namespace

sptr<IAudioManager> IAudioManager::Get(const std::string& serviceName, bool isStub)
{
    // Only the remote service can be obtained here; a request for a local implementation gets
    // null.
    if (isStub) {
        return nullptr;
    }
    // Looks the name up on each call and keeps nothing, so callers should hold on to the result
    // and check it for null.
    return ZoqaFaceCast<IAudioManager>(ZoqaServiceManager::GetService(serviceName));
}

// The proxy classes are local to this source, so the NewProxy functions are the way to get one
// from outside. With std::nothrow a failed allocation gives a null pointer and not an exception,
// so the result needs a check.
sptr<IAudioManager> IAudioManager::NewProxy(const sptr<IRemoteObject>& remote)
{
    return sptr<IAudioManager>(new (std::nothrow) AudioManagerProxy(remote));
}

sptr<IAudioAdapter> IAudioAdapter::NewProxy(const sptr<IRemoteObject>& remote)
{
    return sptr<IAudioAdapter>(new (std::nothrow) AudioAdapterProxy(remote));
}

sptr<IAudioRender> IAudioRender::NewProxy(const sptr<IRemoteObject>& remote)
{
    return sptr<IAudioRender>(new (std::nothrow) AudioRenderProxy(remote));
}

sptr<IAudioCapture> IAudioCapture::NewProxy(const sptr<IRemoteObject>& remote)
{
    return sptr<IAudioCapture>(new (std::nothrow) AudioCaptureProxy(remote));
}

// Needed where a callback object arrives over IPC and has to be called as an IAudioCallback.
sptr<IAudioCallback> IAudioCallback::NewProxy(const sptr<IRemoteObject>& remote)
{
    return sptr<IAudioCallback>(new (std::nothrow) AudioCallbackProxy(remote));
}

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

// Serving sides of the distributed-audio interfaces: requests from other
// processes reach the local implementation. Every reply is the result
// followed by the operation's outputs.
#include <new>

#include "daudio_codes.h"
#include "v1_0/audio_parcel.h"
#include "v1_0/iaudio_manager.h"
#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {
namespace {

// Decodes audio requests, runs them on a local object and encodes the answer. DaudioStub checks
// the interface token, then a handler's switch matches the code, reads the arguments in wire order
// and calls the implementation; the render and capture handlers pass codes they don't list to
// DispatchStreamGroup. Arguments that cannot be read end the request with ERR_INVALID_DATA before
// the implementation is called. The handlers are static and keep no state between requests. The
// macros separate transport status from outcome: a failed operation still gives ERR_NONE, with its
// code in the reply.
#define REPLY(result) (reply.WriteInt32(result) ? ERR_NONE : ERR_INVALID_DATA)
// Writes the result first and, by short-circuit, the outputs only if that succeeded. Outputs go
// out even when the operation failed, so the caller finds the same layout either way. The
// operation must have finished before this is used, since the outputs come from variables it
// fills. A failed write gives ERR_INVALID_DATA although the operation has already run.
#define REPLY_OUT(result, outputs) (reply.WriteInt32(result) && (outputs) ? ERR_NONE : ERR_INVALID_DATA)

// Group requests of a stream; ERR_UNKNOWN_TRANSACTION for another code.
template <typename Interface>
int DispatchStreamGroup(Interface& impl, uint32_t code, MessageParcel& data, MessageParcel& reply)
{
    // Instantiated for both IAudioRender and IAudioCapture, so the two share one wire layout for
    // these codes and a change here alters both. The template only needs these methods to exist on
    // Interface with fitting parameters.
    switch (code) {
        case CMD_STREAM_CHECK_SCENE_CAPABILITY: {
            AudioSceneDescriptor scene;
            // Starts as false so that an implementation which fails without setting it still sends
            // a definite value.
            bool supported = false;
            if (!ReadSceneDescriptor(data, scene)) {
                return ERR_INVALID_DATA;
            }
            int32_t result = impl.CheckSceneCapability(scene, supported);
            return REPLY_OUT(result, reply.WriteBool(supported));
        }
        case CMD_STREAM_SELECT_SCENE: {
            AudioSceneDescriptor scene;
            if (!ReadSceneDescriptor(data, scene)) {
                return ERR_INVALID_DATA;
            }
            return REPLY(impl.SelectScene(scene));
        }
        case CMD_STREAM_SET_MUTE: {
            bool mute = false;
            return data.ReadBool(mute) ? REPLY(impl.SetMute(mute)) : ERR_INVALID_DATA;
        }
        case CMD_STREAM_GET_MUTE: {
            bool mute = false;
            int32_t result = impl.GetMute(mute);
            return REPLY_OUT(result, reply.WriteBool(mute));
        }
        // Two codes with the same payload share the decoding, and the code is tested again to
        // choose the method. For example, CMD_STREAM_SET_GAIN with 0.5 reads value = 0.5, fails
        // the comparison with CMD_STREAM_SET_VOLUME and calls SetGain(0.5).
        case CMD_STREAM_SET_VOLUME:
        case CMD_STREAM_SET_GAIN: {
            float value = 0;
            if (!data.ReadFloat(value)) {
                return ERR_INVALID_DATA;
            }
            return REPLY(code == CMD_STREAM_SET_VOLUME ? impl.SetVolume(value) : impl.SetGain(value));
        }
        case CMD_STREAM_GET_VOLUME:
        case CMD_STREAM_GET_GAIN: {
            float value = 0;
            int32_t result = code == CMD_STREAM_GET_VOLUME ? impl.GetVolume(value) : impl.GetGain(value);
            return REPLY_OUT(result, reply.WriteFloat(value));
        }
        case CMD_STREAM_GET_GAIN_THRESHOLD: {
            float min = 0;
            float max = 0;
            int32_t result = impl.GetGainThreshold(min, max);
            // min goes before max. Both are floats, so a swapped order would still decode and hand
            // the caller exchanged limits.
            return REPLY_OUT(result, reply.WriteFloat(min) && reply.WriteFloat(max));
        }
        case CMD_STREAM_GET_FRAME_SIZE:
        case CMD_STREAM_GET_FRAME_COUNT: {
            uint64_t value = 0;
            int32_t result = code == CMD_STREAM_GET_FRAME_SIZE ? impl.GetFrameSize(value) : impl.GetFrameCount(value);
            return REPLY_OUT(result, reply.WriteUint64(value));
        }
        case CMD_STREAM_SET_SAMPLE_ATTRIBUTES: {
            AudioSampleAttributes attrs;
            return ReadSampleAttributes(data, attrs) ? REPLY(impl.SetSampleAttributes(attrs)) : ERR_INVALID_DATA;
        }
        case CMD_STREAM_GET_SAMPLE_ATTRIBUTES: {
            AudioSampleAttributes attrs;
            int32_t result = impl.GetSampleAttributes(attrs);
            return REPLY_OUT(result, WriteSampleAttributes(reply, attrs));
        }
        case CMD_STREAM_GET_CURRENT_CHANNEL_ID: {
            uint32_t channelId = 0;
            int32_t result = impl.GetCurrentChannelId(channelId);
            return REPLY_OUT(result, reply.WriteUint32(channelId));
        }
        case CMD_STREAM_SET_EXTRA_PARAMS: {
            std::string text;
            return data.ReadString(text) ? REPLY(impl.SetExtraParams(text)) : ERR_INVALID_DATA;
        }
        case CMD_STREAM_GET_EXTRA_PARAMS: {
            std::string text;
            // text travels both ways: the caller's string is passed in, and the same variable is
            // sent back after the call.
            if (!data.ReadString(text)) {
                return ERR_INVALID_DATA;
            }
            int32_t result = impl.GetExtraParams(text);
            return REPLY_OUT(result, reply.WriteString(text));
        }
        case CMD_STREAM_REQ_MMAP_BUFFER: {
            int32_t size = 0;
            if (!data.ReadInt32(size)) {
                return ERR_INVALID_DATA;
            }
            AudioMmapBufferDescriptor desc;
            int32_t result = impl.ReqMmapBuffer(size, desc);
            return REPLY_OUT(result, WriteMmapDescriptor(reply, desc));
        }
        case CMD_STREAM_GET_MMAP_POSITION: {
            uint64_t frames = 0;
            AudioTimeStamp time;
            int32_t result = impl.GetMmapPosition(frames, time);
            // Wire order is result, 64-bit frame count, timestamp. The render and capture position
            // requests in their own handlers answer in the same order.
            return REPLY_OUT(result, reply.WriteUint64(frames) && WriteTimeStamp(reply, time));
        }
        // This and the following codes up to standby carry no arguments, so data is not read and
        // the reply is the result alone.
        case CMD_STREAM_START:
            return REPLY(impl.Start());
        case CMD_STREAM_STOP:
            return REPLY(impl.Stop());
        case CMD_STREAM_PAUSE:
            return REPLY(impl.Pause());
        case CMD_STREAM_RESUME:
            return REPLY(impl.Resume());
        case CMD_STREAM_FLUSH:
            return REPLY(impl.Flush());
        case CMD_STREAM_TURN_STANDBY_MODE:
            return REPLY(impl.TurnStandbyMode());
        case CMD_STREAM_AUDIO_DEV_DUMP: {
            int32_t range = 0;
            int32_t fd = 0;
            // The && reads range before fd and skips the second read if the first fails. Both are
            // int32, so a swap would not show up as a decoding error.
            return data.ReadInt32(range) && data.ReadInt32(fd) ? REPLY(impl.AudioDevDump(range, fd)) : ERR_INVALID_DATA;
        }
        // Reached before anything is read or written, so the caller can still pass both parcels on
        // to another handler.
        default:
            return ERR_UNKNOWN_TRANSACTION;
    }
}

// A stub serving T; Handle answers the interface's own codes.
template <typename T, typename Handler>
class DaudioStub : public ZoqaStubBase {
public:
    // The base gets the same descriptor that OnRemoteRequest compares against. impl must not be
    // null, since requests dereference it.
    explicit DaudioStub(const sptr<T>& impl) : ZoqaStubBase(T::GetDescriptor(), impl), impl_(impl) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        // Reading the token also moves the parcel past it, so this has to come before any argument
        // is read. A request written for another interface stops here, before its code, which may
        // equal one of this interface's numbers, is interpreted.
        if (data.ReadInterfaceToken() != T::GetDescriptor()) {
            return ERR_INVALID_DATA;
        }
        int status = Handler::Handle(*impl_, code, data, reply);
        // Codes the handler does not list go to the base class, which receives data with the token
        // already consumed. An implementation that returns the same number as
        // ERR_UNKNOWN_TRANSACTION does not end up here, because its result sits in the reply while
        // status comes from the macros.
        return status == ERR_UNKNOWN_TRANSACTION ? IPCObjectStub::OnRemoteRequest(code, data, reply, option) : status;
    }

private:
    // Strong reference: the implementation lives at least as long as the stub that serves it.
    const sptr<T> impl_;
};

// Handle is static, so DaudioStub calls it through the type without a handler object. Like every
// handler, it must return ERR_UNKNOWN_TRANSACTION for a code it does not know, or the base class
// would never see that code.
struct ManagerHandler {
    static int Handle(IAudioManager& impl, uint32_t code, MessageParcel& data, MessageParcel& reply)
    {
        switch (code) {
            case CMD_MANAGER_GET_ALL_ADAPTERS: {
                std::vector<AudioAdapterDescriptor> descs;
                // descs starts empty and is written whatever the result, so a failure that leaves
                // it untouched sends an empty list.
                int32_t result = impl.GetAllAdapters(descs);
                return REPLY_OUT(result, WriteAdapterDescriptors(reply, descs));
            }
            case CMD_MANAGER_LOAD_ADAPTER: {
                AudioAdapterDescriptor desc;
                // Only the name crosses the wire. The descriptor's other fields keep their
                // defaults, so the implementation has to find the adapter by adapterName.
                if (!data.ReadString(desc.adapterName)) {
                    return ERR_INVALID_DATA;
                }
                sptr<IAudioAdapter> adapter;
                int32_t result = impl.LoadAdapter(desc, adapter);
                // An interface pointer means nothing in another process, so ZoqaObjCast turns it
                // into a remote object through which the client's later adapter requests arrive.
                return REPLY_OUT(result, reply.WriteRemoteObject(ZoqaObjCast<IAudioAdapter>(adapter)));
            }
            case CMD_MANAGER_UNLOAD_ADAPTER: {
                std::string name;
                return data.ReadString(name) ? REPLY(impl.UnloadAdapter(name)) : ERR_INVALID_DATA;
            }
            default:
                return ERR_UNKNOWN_TRANSACTION;
        }
    }
};

// Serves adapter codes and hands out the render and capture objects, whose own requests then
// arrive at RenderHandler and CaptureHandler through separate stubs.
struct AdapterHandler {
    static int Handle(IAudioAdapter& impl, uint32_t code, MessageParcel& data, MessageParcel& reply)
    {
        switch (code) {
            case CMD_ADAPTER_INIT_ALL_PORTS:
                return REPLY(impl.InitAllPorts());
            case CMD_ADAPTER_CREATE_RENDER:
            case CMD_ADAPTER_CREATE_CAPTURE: {
                AudioDeviceDescriptor desc;
                AudioSampleAttributes attrs;
                // The descriptor comes before the attributes on the wire; || keeps that order and
                // stops at the first failed read.
                if (!ReadDeviceDescriptor(data, desc) || !ReadSampleAttributes(data, attrs)) {
                    return ERR_INVALID_DATA;
                }
                uint32_t id = 0;
                // Render and capture are different interface types, so each branch keeps its typed
                // pointer local and leaves only the remote object, which lets both share the reply
                // below. This reference also holds the object until it is written.
                sptr<IRemoteObject> object;
                int32_t result = 0;
                if (code == CMD_ADAPTER_CREATE_RENDER) {
                    sptr<IAudioRender> render;
                    result = impl.CreateRender(desc, attrs, render, id);
                    object = ZoqaObjCast<IAudioRender>(render);
                } else {
                    sptr<IAudioCapture> capture;
                    result = impl.CreateCapture(desc, attrs, capture, id);
                    object = ZoqaObjCast<IAudioCapture>(capture);
                }
                // The id precedes the object. The destroy requests take only such a number, not
                // the object.
                return REPLY_OUT(result, reply.WriteUint32(id) && reply.WriteRemoteObject(object));
            }
            case CMD_ADAPTER_DESTROY_RENDER:
            case CMD_ADAPTER_DESTROY_CAPTURE: {
                uint32_t id = 0;
                if (!data.ReadUint32(id)) {
                    return ERR_INVALID_DATA;
                }
                return REPLY(code == CMD_ADAPTER_DESTROY_RENDER ? impl.DestroyRender(id) : impl.DestroyCapture(id));
            }
            case CMD_ADAPTER_GET_PORT_CAPABILITY: {
                AudioPort port;
                if (!ReadAudioPort(data, port)) {
                    return ERR_INVALID_DATA;
                }
                AudioPortCapability capability;
                int32_t result = impl.GetPortCapability(port, capability);
                return REPLY_OUT(result, WritePortCapability(reply, capability));
            }
            case CMD_ADAPTER_SET_PASSTHROUGH_MODE: {
                AudioPort port;
                int32_t mode = 0;
                if (!ReadAudioPort(data, port) || !data.ReadInt32(mode)) {
                    return ERR_INVALID_DATA;
                }
                return REPLY(impl.SetPassthroughMode(port, mode));
            }
            case CMD_ADAPTER_GET_PASSTHROUGH_MODE: {
                AudioPort port;
                if (!ReadAudioPort(data, port)) {
                    return ERR_INVALID_DATA;
                }
                int32_t mode = 0;
                int32_t result = impl.GetPassthroughMode(port, mode);
                return REPLY_OUT(result, reply.WriteInt32(mode));
            }
            case CMD_ADAPTER_UPDATE_AUDIO_ROUTE: {
                AudioRoute route;
                // handle is both input and output. If the caller sends 5 and the call returns -1
                // without changing it, the reply holds -1, then 5.
                int32_t handle = 0;
                if (!ReadRoute(data, route) || !data.ReadInt32(handle)) {
                    return ERR_INVALID_DATA;
                }
                int32_t result = impl.UpdateAudioRoute(route, handle);
                return REPLY_OUT(result, reply.WriteInt32(handle));
            }
            case CMD_ADAPTER_RELEASE_AUDIO_ROUTE: {
                int32_t handle = 0;
                return data.ReadInt32(handle) ? REPLY(impl.ReleaseAudioRoute(handle)) : ERR_INVALID_DATA;
            }
            case CMD_ADAPTER_SET_EXTRA_PARAMS: {
                int32_t key = 0;
                std::string condition;
                std::string value;
                // Reading order is key, condition, value. The two strings are adjacent and of one
                // type, so swapping them would decode without an error and exchange their meaning.
                if (!data.ReadInt32(key) || !data.ReadString(condition) || !data.ReadString(value)) {
                    return ERR_INVALID_DATA;
                }
                return REPLY(impl.SetExtraParams(key, condition, value));
            }
            case CMD_ADAPTER_GET_EXTRA_PARAMS: {
                int32_t key = 0;
                std::string condition;
                if (!data.ReadInt32(key) || !data.ReadString(condition)) {
                    return ERR_INVALID_DATA;
                }
                // Unlike the setter, this request carries no value; the string starts empty and is
                // there only for the call to fill.
                std::string value;
                int32_t result = impl.GetExtraParams(key, condition, value);
                return REPLY_OUT(result, reply.WriteString(value));
            }
            case CMD_ADAPTER_REG_EXTRA_PARAM_OBSERVER: {
                // The object must be read before the cookie because the parcel is read in
                // sequence. The cast gives a callable IAudioCallback for the client's object, and
                // a null one is refused, so this request cannot be used to clear an observer.
                sptr<IAudioCallback> callback = ZoqaFaceCast<IAudioCallback>(data.ReadRemoteObject());
                int8_t cookie = 0;
                if (callback == nullptr || !data.ReadInt8(cookie)) {
                    return ERR_INVALID_DATA;
                }
                return REPLY(impl.RegExtraParamObserver(callback, cookie));
            }
            default:
                return ERR_UNKNOWN_TRANSACTION;
        }
    }
};

// Lists only the codes peculiar to rendering; volume, mute, start, stop and the like are answered
// by the shared stream switch.
struct RenderHandler {
    static int Handle(IAudioRender& impl, uint32_t code, MessageParcel& data, MessageParcel& reply)
    {
        switch (code) {
            case CMD_RENDER_GET_LATENCY: {
                uint32_t ms = 0;
                int32_t result = impl.GetLatency(ms);
                return REPLY_OUT(result, reply.WriteUint32(ms));
            }
            case CMD_RENDER_RENDER_FRAME: {
                std::vector<int8_t> frame;
                if (!ReadBytes(data, frame)) {
                    return ERR_INVALID_DATA;
                }
                // Reported separately from the result, so a caller learns both whether the call
                // succeeded and the byte count it gave. It stays 0 if the call does not set it.
                uint64_t replyBytes = 0;
                int32_t result = impl.RenderFrame(frame, replyBytes);
                return REPLY_OUT(result, reply.WriteUint64(replyBytes));
            }
            case CMD_RENDER_GET_RENDER_POSITION: {
                uint64_t frames = 0;
                AudioTimeStamp time;
                int32_t result = impl.GetRenderPosition(frames, time);
                return REPLY_OUT(result, reply.WriteUint64(frames) && WriteTimeStamp(reply, time));
            }
            case CMD_RENDER_SET_RENDER_SPEED: {
                float speed = 0;
                return data.ReadFloat(speed) ? REPLY(impl.SetRenderSpeed(speed)) : ERR_INVALID_DATA;
            }
            case CMD_RENDER_GET_RENDER_SPEED: {
                float speed = 0;
                int32_t result = impl.GetRenderSpeed(speed);
                return REPLY_OUT(result, reply.WriteFloat(speed));
            }
            case CMD_RENDER_SET_CHANNEL_MODE: {
                int32_t mode = 0;
                return data.ReadInt32(mode) ? REPLY(impl.SetChannelMode(mode)) : ERR_INVALID_DATA;
            }
            case CMD_RENDER_GET_CHANNEL_MODE: {
                int32_t mode = 0;
                int32_t result = impl.GetChannelMode(mode);
                return REPLY_OUT(result, reply.WriteInt32(mode));
            }
            case CMD_RENDER_REG_CALLBACK: {
                sptr<IAudioCallback> callback = ZoqaFaceCast<IAudioCallback>(data.ReadRemoteObject());
                int8_t cookie = 0;
                // The null test comes first, so the cookie is not read without a usable callback.
                // Both failures give the same status, and nothing is registered.
                if (callback == nullptr || !data.ReadInt8(cookie)) {
                    return ERR_INVALID_DATA;
                }
                return REPLY(impl.RegCallback(callback, cookie));
            }
            case CMD_RENDER_DRAIN_BUFFER: {
                int32_t type = 0;
                if (!data.ReadInt32(type)) {
                    return ERR_INVALID_DATA;
                }
                // type came from the request and the same variable is returned, as the call leaves
                // it.
                int32_t result = impl.DrainBuffer(type);
                return REPLY_OUT(result, reply.WriteInt32(type));
            }
            default:
                // A code not listed above is tried as a stream operation: CMD_STREAM_START, for
                // instance, is matched in the shared switch and calls impl.Start(). If a render
                // code equalled a stream code, the case above would win, and the compiler does not
                // compare labels of two switches, so the numbers must stay distinct.
                return DispatchStreamGroup(impl, code, data, reply);
        }
    }
};

// Adds frame capture and position to the shared stream operations. Its codes must differ from the
// stream codes for the same reason as in RenderHandler.
struct CaptureHandler {
    static int Handle(IAudioCapture& impl, uint32_t code, MessageParcel& data, MessageParcel& reply)
    {
        switch (code) {
            case CMD_CAPTURE_CAPTURE_FRAME: {
                // The request names no length, so the implementation alone decides how much frame
                // holds.
                std::vector<int8_t> frame;
                uint64_t replyBytes = 0;
                int32_t result = impl.CaptureFrame(frame, replyBytes);
                // The data goes before the count, the reverse of what a length prefix would
                // suggest; a reader must take the bytes first.
                return REPLY_OUT(result, WriteBytes(reply, frame) && reply.WriteUint64(replyBytes));
            }
            case CMD_CAPTURE_GET_CAPTURE_POSITION: {
                uint64_t frames = 0;
                AudioTimeStamp time;
                int32_t result = impl.GetCapturePosition(frames, time);
                return REPLY_OUT(result, reply.WriteUint64(frames) && WriteTimeStamp(reply, time));
            }
            default:
                return DispatchStreamGroup(impl, code, data, reply);
        }
    }
};

// Works in the opposite direction to the other handlers: the process that registered a callback
// hosts the object, and the audio side sends the requests.
struct CallbackHandler {
    static int Handle(IAudioCallback& impl, uint32_t code, MessageParcel& data, MessageParcel& reply)
    {
        switch (code) {
            case CMD_CALLBACK_RENDER_CALLBACK: {
                int32_t type = 0;
                int8_t reserved = 0;
                int8_t cookie = 0;
                // reserved and cookie are both int8, so only their order on the wire tells them
                // apart.
                if (!data.ReadInt32(type) || !data.ReadInt8(reserved) || !data.ReadInt8(cookie)) {
                    return ERR_INVALID_DATA;
                }
                return REPLY(impl.RenderCallback(type, reserved, cookie));
            }
            case CMD_CALLBACK_PARAM_CALLBACK: {
                int32_t key = 0;
                std::string condition;
                std::string value;
                int8_t reserved = 0;
                int8_t cookie = 0;
                // All five arguments must be present, including reserved; a request that leaves it
                // out fails instead of shifting the cookie into its place.
                if (!data.ReadInt32(key) || !data.ReadString(condition) || !data.ReadString(value) ||
                    !data.ReadInt8(reserved) || !data.ReadInt8(cookie)) {
                    return ERR_INVALID_DATA;
                }
                return REPLY(impl.ParamCallback(key, condition, value, reserved, cookie));
            }
            case CMD_CALLBACK_GET_VERSION: {
                uint32_t majorVer = 0;
                uint32_t minorVer = 0;
                int32_t result = impl.GetVersion(majorVer, minorVer);
                return REPLY_OUT(result, reply.WriteUint32(majorVer) && reply.WriteUint32(minorVer));
            }
            // No stream group here: callbacks have no stream operations, so an unlisted code goes
            // straight back to the stub.
            default:
                return ERR_UNKNOWN_TRANSACTION;
        }
    }
};

}  // namespace

// Pairs the interface with its handler. Each call makes a new stub, even for the same impl, and
// the returned sptr owns it. With nothrow, failed allocation gives a null sptr instead of an
// exception, so callers have to check.
sptr<IRemoteObject> IAudioManager::NewStub(const sptr<IAudioManager>& impl)
{
    return sptr<IRemoteObject>(new (std::nothrow) DaudioStub<IAudioManager, ManagerHandler>(impl));
}

// The handler must take this interface by reference; pairing it with another interface's handler
// fails to compile at the Handle call.
sptr<IRemoteObject> IAudioAdapter::NewStub(const sptr<IAudioAdapter>& impl)
{
    return sptr<IRemoteObject>(new (std::nothrow) DaudioStub<IAudioAdapter, AdapterHandler>(impl));
}

// Stream codes need no separate stub: RenderHandler forwards them on the same object.
sptr<IRemoteObject> IAudioRender::NewStub(const sptr<IAudioRender>& impl)
{
    return sptr<IRemoteObject>(new (std::nothrow) DaudioStub<IAudioRender, RenderHandler>(impl));
}

// Differs from the render stub in its token as well as its handler, so a request written for a
// render object is refused even where the stream codes agree.
sptr<IRemoteObject> IAudioCapture::NewStub(const sptr<IAudioCapture>& impl)
{
    return sptr<IRemoteObject>(new (std::nothrow) DaudioStub<IAudioCapture, CaptureHandler>(impl));
}

// Created in the process that receives notifications; what the register requests read is the
// remote side of such an object.
sptr<IRemoteObject> IAudioCallback::NewStub(const sptr<IAudioCallback>& impl)
{
    return sptr<IRemoteObject>(new (std::nothrow) DaudioStub<IAudioCallback, CallbackHandler>(impl));
}

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

// Request codes of the distributed-audio interfaces (FORMAT.md) and the
// call helper of the proxies.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_CODES_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_CODES_H

#include "ipc_types.h"
#include "iremote_object.h"
#include "message_option.h"
#include "message_parcel.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

enum ManagerCode : uint32_t { CMD_MANAGER_GET_ALL_ADAPTERS = 1, CMD_MANAGER_LOAD_ADAPTER, CMD_MANAGER_UNLOAD_ADAPTER };

enum AdapterCode : uint32_t {
    CMD_ADAPTER_INIT_ALL_PORTS = 1,
    CMD_ADAPTER_CREATE_RENDER,
    CMD_ADAPTER_DESTROY_RENDER,
    CMD_ADAPTER_CREATE_CAPTURE,
    CMD_ADAPTER_DESTROY_CAPTURE,
    CMD_ADAPTER_GET_PORT_CAPABILITY,
    CMD_ADAPTER_SET_PASSTHROUGH_MODE,
    CMD_ADAPTER_GET_PASSTHROUGH_MODE,
    CMD_ADAPTER_UPDATE_AUDIO_ROUTE,
    CMD_ADAPTER_RELEASE_AUDIO_ROUTE,
    CMD_ADAPTER_SET_EXTRA_PARAMS,
    CMD_ADAPTER_GET_EXTRA_PARAMS,
    CMD_ADAPTER_REG_EXTRA_PARAM_OBSERVER,
};

enum RenderCode : uint32_t {
    CMD_RENDER_GET_LATENCY = 1,
    CMD_RENDER_RENDER_FRAME,
    CMD_RENDER_GET_RENDER_POSITION,
    CMD_RENDER_SET_RENDER_SPEED,
    CMD_RENDER_GET_RENDER_SPEED,
    CMD_RENDER_SET_CHANNEL_MODE,
    CMD_RENDER_GET_CHANNEL_MODE,
    CMD_RENDER_REG_CALLBACK,
    CMD_RENDER_DRAIN_BUFFER,
};

enum CaptureCode : uint32_t { CMD_CAPTURE_CAPTURE_FRAME = 1, CMD_CAPTURE_GET_CAPTURE_POSITION };

// The groups, the same codes on both stream interfaces.
enum StreamGroupCode : uint32_t {
    CMD_STREAM_CHECK_SCENE_CAPABILITY = 100,
    CMD_STREAM_SELECT_SCENE,
    CMD_STREAM_SET_MUTE,
    CMD_STREAM_GET_MUTE,
    CMD_STREAM_SET_VOLUME,
    CMD_STREAM_GET_VOLUME,
    CMD_STREAM_GET_GAIN_THRESHOLD,
    CMD_STREAM_GET_GAIN,
    CMD_STREAM_SET_GAIN,
    CMD_STREAM_GET_FRAME_SIZE,
    CMD_STREAM_GET_FRAME_COUNT,
    CMD_STREAM_SET_SAMPLE_ATTRIBUTES,
    CMD_STREAM_GET_SAMPLE_ATTRIBUTES,
    CMD_STREAM_GET_CURRENT_CHANNEL_ID,
    CMD_STREAM_SET_EXTRA_PARAMS,
    CMD_STREAM_GET_EXTRA_PARAMS,
    CMD_STREAM_REQ_MMAP_BUFFER,
    CMD_STREAM_GET_MMAP_POSITION,
    CMD_STREAM_START,
    CMD_STREAM_STOP,
    CMD_STREAM_PAUSE,
    CMD_STREAM_RESUME,
    CMD_STREAM_FLUSH,
    CMD_STREAM_TURN_STANDBY_MODE,
    CMD_STREAM_AUDIO_DEV_DUMP,
    CMD_STREAM_LAST = CMD_STREAM_AUDIO_DEV_DUMP,
};

enum CallbackCode : uint32_t { CMD_CALLBACK_RENDER_CALLBACK = 1, CMD_CALLBACK_PARAM_CALLBACK, CMD_CALLBACK_GET_VERSION };

// Sends code with the token and the arguments write puts in. The
// transport's error, ERR_INVALID_DATA for a reply that read refuses, else
// the remote result (the reply's first word); the outputs follow it in
// every reply.
template <typename Writer, typename Reader>
int32_t DaudioCall(const sptr<IRemoteObject>& remote, const std::u16string& token, uint32_t code, Writer write,
                   Reader read)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (!data.WriteInterfaceToken(token) || !write(data)) {
        return ERR_INVALID_DATA;
    }
    if (remote == nullptr) {
        return ERR_DEAD_OBJECT;
    }
    int32_t status = remote->SendRequest(code, data, reply, option);
    if (status != ERR_NONE) {
        return status;
    }
    int32_t result = 0;
    if (!reply.ReadInt32(result) || !read(reply)) {
        return ERR_INVALID_DATA;
    }
    return result;
}

inline bool NoArguments(MessageParcel&)
{
    return true;
}

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif

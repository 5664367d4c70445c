/*
 * Copies records field by field between the C audio ABI and the hardware interface types, in both
 * directions. Towards the interface, texts and node arrays become strings and vectors that own
 * their data, so the result does not point back into the C records. In the other direction only a
 * port capability needs memory, an array handed to the caller. The functions share no state, and
 * the scene and route conversions are built from the smaller ones.
 */
#include "audio_conversions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "daudio_log.h"

namespace MIVO {
namespace DistributedHardware {
namespace {
// Building a std::string from a null pointer is undefined, hence the test. Any other text must be
// null-terminated, since its length is found by scanning.
std::string TextOrEmpty(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}
}  // namespace

void ConvertDeviceDescriptor(const ::AudioDeviceDescriptor& in, HAL::AudioDeviceDescriptor& out)
{
    out.portId = in.portId;
    out.pins = in.pins;
    out.desc = TextOrEmpty(in.desc);
}

void ConvertPort(const ::AudioPort& in, HAL::AudioPort& out)
{
    out.dir = in.dir;
    out.portId = in.portId;
    out.portName = TextOrEmpty(in.portName);
}

void ConvertSampleAttributes(const ::AudioSampleAttributes& in, HAL::AudioSampleAttributes& out)
{
    out.type = in.type;
    out.interleaved = in.interleaved;
    out.format = in.format;
    out.sampleRate = in.sampleRate;
    out.channelCount = in.channelCount;
    out.period = in.period;
    out.frameSize = in.frameSize;
    out.isBigEndian = in.isBigEndian;
    out.isSignedData = in.isSignedData;
    out.startThreshold = in.startThreshold;
    out.stopThreshold = in.stopThreshold;
    out.silenceThreshold = in.silenceThreshold;
    out.streamId = in.streamId;
}

// The id is the only part of in.scene that is read; the device goes through
// ConvertDeviceDescriptor, so its null text becomes empty too.
void ConvertSceneDescriptor(const ::AudioSceneDescriptor& in, HAL::AudioSceneDescriptor& out)
{
    out.scene = in.scene.id;
    ConvertDeviceDescriptor(in.desc, out.desc);
}

// The type decides which member of ext is read, and only the matching part of out is written. The
// other parts keep what they held, so out should be a fresh node. An unassigned or unknown type is
// no error: the node still carries portId, role and type.
void ConvertAudioRouteNodeToHAL(const ::AudioRouteNode& in, HAL::AudioRouteNode& out)
{
    out.portId = in.portId;
    out.role = in.role;
    out.type = in.type;
    DAUDIO_LOGD("DAudioAdapterInternal", "ConvertAudioRouteNodeToHAL",
                "Convert audio route node To HAL, portId: %d role: %d type: %d.", in.portId, in.role, in.type);
    switch (in.type) {
        case AUDIO_PORT_UNASSIGNED_TYPE:
            break;
        case AUDIO_PORT_DEVICE_TYPE:
            out.device.moduleId = in.ext.device.moduleId;
            out.device.type = in.ext.device.type;
            if (in.ext.device.desc != nullptr) {
                // The length stops at the terminator or at 32, so a 40-character text arrives as
                // its first 32 characters, and a 32-byte text without a terminator is not read
                // past its end.
                out.device.desc.assign(in.ext.device.desc, strnlen(in.ext.device.desc, ROUTE_NODE_DESC_MAX));
            }
            break;
        case AUDIO_PORT_MIX_TYPE:
            out.mix.moduleId = in.ext.mix.moduleId;
            out.mix.streamId = in.ext.mix.streamId;
            DAUDIO_LOGD("DAudioAdapterInternal", "ConvertAudioRouteNodeToHAL",
                        "Convert audio route node To HAL, [Mix] moduleId: %d streamId: %d.", out.mix.moduleId,
                        out.mix.streamId);
            break;
        case AUDIO_PORT_SESSION_TYPE:
            out.session.sessionType = in.ext.session.sessionType;
            DAUDIO_LOGD("DAudioAdapterInternal", "ConvertAudioRouteNodeToHAL",
                        "Convert audio route node To HAL, [Session] sessionType: %d.", out.session.sessionType);
            break;
        default:
            DAUDIO_LOGD("DAudioAdapterInternal", "ConvertAudioRouteNodeToHAL", "Unknown node Type");
            break;
    }
}

// Nodes are appended, so the lists in out must be empty on entry if out is to mirror in.
void ConvertAudioRoute(const ::AudioRoute& in, HAL::AudioRoute& out)
{
    auto convertList = [](const ::AudioRouteNode* nodes, uint32_t count, std::vector<HAL::AudioRouteNode>& list) {
        if (nodes == nullptr) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // A new node for each element keeps the device text or mix ids of one from showing up
            // in the next.
            HAL::AudioRouteNode node;
            ConvertAudioRouteNodeToHAL(nodes[i], node);
            list.push_back(std::move(node));
        }
    };
    convertList(in.sources, in.sourcesNum, out.sources);
    convertList(in.sinks, in.sinksNum, out.sinks);
}

void ConvertTimeStamp(const HAL::AudioTimeStamp& in, ::AudioTimeStamp& out)
{
    out.tvSec = in.tvSec;
    out.tvNSec = in.tvNSec;
}

void ConvertMmapBufferDescriptor(const HAL::AudioMmapBufferDescriptor& in, ::AudioMmapBufferDescriptor& out)
{
    out.memoryFd = in.memoryFd;
    out.totalBufferFrames = in.totalBufferFrames;
    out.transferFrameSize = in.transferFrameSize;
    out.isShareable = in.isShareable;
}

// The range check and the allocation both come before the first write to out, so a failure leaves
// out untouched and nothing to free.
int32_t InitAudioPortCapability(::AudioPortCapability& out, const HAL::AudioPortCapability& in)
{
    DAUDIO_LOGI("DAudioAdapterInternal", "InitAudioPortCapability",
                "Init audio port capability internal, formatNum: %zu.", static_cast<size_t>(in.formatNum));
    // This count sizes the allocation, and the limit keeps it to 100 * 4 = 400 bytes. A zero count
    // is refused as well, since calloc may answer it with null, which would look like exhausted
    // memory.
    if (in.formatNum == 0 || in.formatNum > PORT_CAPABILITY_FORMATS_MAX) {
        DAUDIO_LOGE("DAudioAdapterInternal", "InitAudioPortCapability", "Init audio port capability, formatNum: %zu.",
                    static_cast<size_t>(in.formatNum));
        return DAUDIO_HDF_ERR_INVALID_PARAM;
    }
    auto* formats = static_cast<uint32_t*>(calloc(in.formatNum, sizeof(uint32_t)));
    if (formats == nullptr) {
        DAUDIO_LOGE("DAudioAdapterInternal", "InitAudioPortCapability", "Address pointer is null");
        return DAUDIO_HDF_FAILURE;
    }
    out.deviceType = in.deviceType;
    out.deviceId = in.deviceId;
    out.hardwareMode = in.hardwareMode;
    out.formatNum = in.formatNum;
    // A shorter list leaves the rest of the array zero.
    size_t filled = std::min<size_t>(in.formats.size(), in.formatNum);
    // A formatNum of 3 with two formats gives both and a zero; a formatNum of 2 with five formats
    // takes the first two. Neither the list nor the array is overrun.
    for (size_t i = 0; i < filled; ++i) {
        formats[i] = in.formats[i];
    }
    out.formats = formats;
    out.sampleRateMasks = in.sampleRateMasks;
    out.channelMasks = in.channelMasks;
    out.channelCount = in.channelCount;
    // Count and pointer are cleared together, so a reader looping up to subPortsNum does not touch
    // the null pointer.
    out.subPortsNum = 0;
    out.subPorts = nullptr;
    return DAUDIO_HDF_SUCCESS;
}

}  // namespace DistributedHardware
}  // namespace MIVO

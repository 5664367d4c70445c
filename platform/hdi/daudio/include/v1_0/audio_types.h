// Records of the distributed-audio hardware interface 1.0: the members of
// the audio hardware ABI's C records in the same order, texts as strings,
// arrays as vectors.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_AUDIO_TYPES_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_AUDIO_TYPES_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

// Enumerations cross as their 32-bit values, unchanged.
using AudioPortPassthroughMode = int32_t;
using AudioExtParamKey = int32_t;
using AudioChannelMode = int32_t;
using AudioCallbackType = int32_t;
using AudioDrainNotifyType = int32_t;

struct AudioPort {
    int32_t dir = 0;
    uint32_t portId = 0;
    std::string portName;
};

// Owns its ports by value: copying the descriptor copies the whole list.
struct AudioAdapterDescriptor {
    std::string adapterName;
    std::vector<AudioPort> ports;
};

struct AudioDeviceDescriptor {
    uint32_t portId = 0;
    uint32_t pins = 0;
    std::string desc;
};

// The members have mixed widths and meanings but similar types, so a writer and reader must agree
// on their order; swapping two uint32_t members would still compile.
struct AudioSampleAttributes {
    int32_t type = 0;
    bool interleaved = false;
    uint32_t format = 0;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    uint32_t period = 0;
    uint32_t frameSize = 0;
    bool isBigEndian = false;
    bool isSignedData = false;
    uint32_t startThreshold = 0;
    uint32_t stopThreshold = 0;
    uint32_t silenceThreshold = 0;
    int32_t streamId = 0;
};

struct AudioSceneDescriptor {
    uint32_t scene = 0;
    AudioDeviceDescriptor desc;
};

struct AudioDevExtInfo {
    int32_t moduleId = 0;
    int32_t type = 0;
    std::string desc;
};
struct AudioMixExtInfo {
    int32_t moduleId = 0;
    int32_t streamId = 0;
};
struct AudioSessionExtInfo {
    int32_t sessionType = 0;
};

// All three extension records are present side by side in each node, not overlaid as in a union.
// The struct does not tie type to one of them.
struct AudioRouteNode {
    int32_t portId = 0;
    int32_t role = 0;
    int32_t type = 0;
    AudioDevExtInfo device;
    AudioMixExtInfo mix;
    AudioSessionExtInfo session;
};

// Either list may be empty, and the two need not have the same length.
struct AudioRoute {
    std::vector<AudioRouteNode> sources;
    std::vector<AudioRouteNode> sinks;
};

struct AudioSubPortCapability {
    uint32_t portId = 0;
    std::string desc;
    uint32_t mask = 0;
};

struct AudioPortCapability {
    uint32_t deviceType = 0;
    uint32_t deviceId = 0;
    bool hardwareMode = false;
    // A separate number, not derived from formats: code that changes the vector has to set this as
    // well if the two are to agree.
    uint32_t formatNum = 0;
    std::vector<uint32_t> formats;
    uint32_t sampleRateMasks = 0;
    uint32_t channelMasks = 0;
    uint32_t channelCount = 0;
    std::vector<AudioSubPortCapability> subPorts;
    std::vector<uint32_t> supportSampleFormats;
};

struct AudioTimeStamp {
    int64_t tvSec = 0;
    int64_t tvNSec = 0;
};

struct AudioMmapBufferDescriptor {
    // The bytes themselves, not a pointer, so they are copied with the record.
    std::vector<int8_t> memoryAddress;
    // A plain number: the struct neither duplicates nor closes the descriptor, and copies of the
    // record carry the same one.
    int32_t memoryFd = 0;
    int32_t totalBufferFrames = 0;
    int32_t transferFrameSize = 0;
    // A 32-bit integer here, unlike the bool flags of the other records.
    int32_t isShareable = 0;
    uint32_t offset = 0;
    std::string filePath;
};

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif

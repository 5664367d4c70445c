// Client library of the hardware codec interface: the component manager
// with the components' capability records, component handles with their
// operations, the callback stub, the driver service manager and the death
// notification of the codec service.
#ifndef MIVO_PLATFORM_HW_CODEC_COMPONENT_MANAGER_H
#define MIVO_PLATFORM_HW_CODEC_COMPONENT_MANAGER_H

#include <stdbool.h>
#include <stdint.h>

#include "codec_callback_type.h"
#include "codec_omx_types.h"

#define CODEC_ZOQA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define CODEC_NAME_LENGTH 128
#define CODEC_PROFILE_NUM 256
#define CODEC_PIX_FORMAT_NUM 16
#define CODEC_BITRATE_MODE_NUM 5
#define CODEC_MEASURED_FRAME_RATE_NUM 32

enum CodecType { VIDEO_DECODER = 0, VIDEO_ENCODER = 1, AUDIO_DECODER = 2, AUDIO_ENCODER = 3, INVALID_TYPE = 4 };

enum AvCodecRole {
    MEDIA_ROLETYPE_IMAGE_JPEG = 0,
    MEDIA_ROLETYPE_VIDEO_AVC = 1,
    MEDIA_ROLETYPE_VIDEO_HEVC = 2,
    MEDIA_ROLETYPE_VIDEO_MPEG4 = 3,
    MEDIA_ROLETYPE_AUDIO_AAC = 0x10000,
};

// Bit-rate modes of CodecVideoPortCap.bitRatemode.
enum BitRateMode { BIT_RATE_MODE_INVALID = 0, BIT_RATE_MODE_VBR = 1, BIT_RATE_MODE_CBR = 2, BIT_RATE_MODE_CQ = 3 };

// HEVC profiles and main-tier levels (one bit each).
enum CodecHevcProfile {
    CODEC_HEVC_PROFILE_MAIN = 0x1,
    CODEC_HEVC_PROFILE_MAIN10 = 0x2,
    CODEC_HEVC_PROFILE_MAIN_STILL = 0x3,
    CODEC_HEVC_PROFILE_MAIN10_HDR10 = 0x1000,
    CODEC_HEVC_PROFILE_MAIN10_HDR10_PLUS = 0x2000,
};

struct RangeValue {
    int32_t min;
    int32_t max;
};

struct CodecSize {
    int32_t width;
    int32_t height;
};

struct CodecVideoPortCap {
    struct CodecSize minSize;
    struct CodecSize maxSize;
    int32_t widthAlignment;
    int32_t heightAlignment;
    struct RangeValue blockCount;
    struct RangeValue blocksPerSecond;
    struct CodecSize blockSize;
    int32_t supportPixFmts[CODEC_PIX_FORMAT_NUM];  // a value below 1 ends the list
    int32_t bitRatemode[CODEC_BITRATE_MODE_NUM];   // 0 ends the list
    struct RangeValue frameRate;
    // Groups of (width, height, minimum, maximum frame rate); width 0 ends.
    int32_t measuredFrameRate[CODEC_MEASURED_FRAME_RATE_NUM];
};

struct CodecCompCapability {
    int32_t role;  // AvCodecRole
    int32_t type;  // CodecType
    char compName[CODEC_NAME_LENGTH];
    // Pairs (profile, level); a profile below 1 ends the list.
    int32_t supportProfiles[CODEC_PROFILE_NUM];
    int32_t maxInst;
    bool isSoftwareCodec;
    struct RangeValue bitRate;
    struct CodecVideoPortCap port;
    bool canSwapWidthHeight;
};

// One component instance. Every operation returns 0 on success.
struct CodecComponentType {
    int32_t (*GetComponentVersion)(struct CodecComponentType* self, struct CompVerInfo* verInfo);
    int32_t (*SendCommand)(struct CodecComponentType* self, enum OMX_COMMANDTYPE cmd, uint32_t param, int8_t* cmdData,
                           uint32_t cmdDataLen);
    int32_t (*GetParameter)(struct CodecComponentType* self, uint32_t paramIndex, int8_t* paramStruct,
                            uint32_t paramStructLen);
    int32_t (*SetParameter)(struct CodecComponentType* self, uint32_t index, int8_t* paramStruct,
                            uint32_t paramStructLen);
    int32_t (*GetConfig)(struct CodecComponentType* self, uint32_t index, int8_t* cfgStruct, uint32_t cfgStructLen);
    int32_t (*SetConfig)(struct CodecComponentType* self, uint32_t index, int8_t* cfgStruct, uint32_t cfgStructLen);
    int32_t (*GetState)(struct CodecComponentType* self, enum OMX_STATETYPE* state);
    // Registers a buffer with a port and sets its bufferId.
    int32_t (*UseBuffer)(struct CodecComponentType* self, uint32_t portIndex, struct OmxCodecBuffer* buffer);
    int32_t (*FreeBuffer)(struct CodecComponentType* self, uint32_t portIndex, const struct OmxCodecBuffer* buffer);
    int32_t (*EmptyThisBuffer)(struct CodecComponentType* self, const struct OmxCodecBuffer* buffer);
    int32_t (*FillThisBuffer)(struct CodecComponentType* self, const struct OmxCodecBuffer* buffer);
};

struct CodecComponentManager {
    int32_t (*GetComponentNum)(void);
    int32_t (*GetComponentCapabilityList)(struct CodecCompCapability* capList, int32_t count);
    int32_t (*CreateComponent)(struct CodecComponentType** component, uint32_t* componentId, char* compName,
                               int64_t appData, struct CodecCallbackType* callbacks);
    int32_t (*DestroyComponent)(uint32_t componentId);
};

// The manager, or null when the codec service is not there.
CODEC_ZOQA_API struct CodecComponentManager* GetCodecComponentManager(void);
CODEC_ZOQA_API void CodecComponentManagerRelease(void);
// A new callback table with empty slots, or null.
CODEC_ZOQA_API struct CodecCallbackType* CodecCallbackTypeStubGetInstance(void);
CODEC_ZOQA_API void CodecCallbackTypeStubRelease(struct CodecCallbackType* instance);
// Releases a handle from CreateComponent (null is ignored).
CODEC_ZOQA_API void CodecComponentTypeRelease(struct CodecComponentType* instance);

struct YorxRemoteService;
struct YorxDeathRecipient {
    // Called on a thread of its own when the service dies.
    void (*OnRemoteDied)(struct YorxDeathRecipient* recipient, struct YorxRemoteService* service);
};
struct ZOQAServiceManager {
    struct YorxRemoteService* (*GetService)(struct ZOQAServiceManager* self, const char* serviceName);
};
CODEC_ZOQA_API struct ZOQAServiceManager* ZOQAServiceManagerGet(void);
CODEC_ZOQA_API void ZOQAServiceManagerRelease(struct ZOQAServiceManager* serviceManager);
CODEC_ZOQA_API void YorxRemoteServiceAddDeathRecipient(struct YorxRemoteService* service,
                                                       struct YorxDeathRecipient* recipient);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_PLATFORM_HW_CODEC_COMPONENT_MANAGER_H

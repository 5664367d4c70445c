// OpenMAX IL types and records of the hardware codec interface as its
// client library exchanges them: commands, states, parameter indexes, the
// port and video records of the public standard and the interface's own
// buffer, version and extension records. Sizes are those of a 64-bit build.
#ifndef MIVO_PLATFORM_HW_CODEC_OMX_TYPES_H
#define MIVO_PLATFORM_HW_CODEC_OMX_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "codec_component_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Fixes the binary layout of the records that a client and a codec component exchange. Parameter
// and config records travel as a byte pointer and a length, and the index passed with them tells
// which record the bytes hold, so both sides must agree on every offset. Records that address one
// port start with size, version and port index. The assertions at the end stop a C++ build whose
// layout differs.
typedef uint32_t OMX_U32;
typedef int32_t OMX_S32;
// Four bytes wide, unlike a C++ bool; a one-byte type here could shift the fields that follow it
// in the records.
typedef uint32_t OMX_BOOL;

enum OMX_COMMANDTYPE {
    OMX_CommandStateSet = 0,
    OMX_CommandFlush = 1,
    OMX_CommandPortDisable = 2,
    OMX_CommandPortEnable = 3,
    OMX_CommandMarkBuffer = 4,
    // The large last value keeps the enum 32 bits wide even where a compiler may choose a smaller
    // type; the other Max entries do the same.
    OMX_CommandMax = 0x7FFFFFFF,
};

enum OMX_STATETYPE {
    OMX_StateInvalid = 0,
    OMX_StateLoaded = 1,
    OMX_StateIdle = 2,
    OMX_StateExecuting = 3,
    OMX_StatePause = 4,
    OMX_StateWaitForResources = 5,
    OMX_StateMax = 0x7FFFFFFF,
};

// Given in place of a port index, it makes a flush or port command apply to all ports.
#define OMX_ALL 0xFFFFFFFFu

// Results of component calls besides 0.
#define OMX_ErrorUndefined ((int32_t)0x80001001)
// The cast makes the code negative, here -2147479547, so it fits the int32_t results of the
// component calls and differs from the 0 of success.
#define OMX_ErrorBadParameter ((int32_t)0x80001005)
#define OMX_ErrorIncorrectStateOperation ((int32_t)0x80001018)
#define OMX_ErrorUnsupportedIndex ((int32_t)0x8000101A)
#define OMX_ErrorBadPortIndex ((int32_t)0x8000101B)

// Buffer flags of OmxCodecBuffer.flag.
#define OMX_BUFFERFLAG_EOS 0x00000001u
// The flags are separate bits and can be combined: a sync frame that also ends the stream carries
// 0x21.
#define OMX_BUFFERFLAG_SYNCFRAME 0x00000020u
#define OMX_BUFFERFLAG_CODECCONFIG 0x00000080u

enum OMX_INDEXTYPE {
    // Goes with OMX_PORT_PARAM_TYPE, which tells where the video ports start and how many there
    // are.
    OMX_IndexParamVideoInit = 0x01000004,
    OMX_IndexParamPortDefinition = 0x02000001,
    OMX_IndexParamVideoPortFormat = 0x06000001,
    OMX_IndexParamVideoQuantization = 0x06000002,
    OMX_IndexParamVideoBitrate = 0x06000004,
    OMX_IndexParamVideoAvc = 0x0600000D,
    OMX_IndexConfigVideoBitrate = 0x06000011,
    OMX_IndexConfigVideoFramerate = 0x06000012,
    OMX_IndexConfigVideoIntraVOPRefresh = 0x06000013,
    OMX_IndexConfigCommonOutputCrop = 0x0700000F,
    OMX_IndexMax = 0x7FFFFFFF,
};

// The interface's own indexes.
#define OMX_IndexConfigVideoDecodingRate 0x08000003u
// These share the uint32_t index argument with the enum above, so a new value must not collide
// with either group.
#define OMX_IndexParamSupportBufferType 0x6FA00001u
#define OMX_IndexParamUseBufferType 0x6FA00002u
#define OMX_IndexParamGetBufferHandleUsage 0x6FA00003u
#define OMX_IndexCodecVideoPortFormat 0x6FA00004u
#define OMX_IndexParamControlRateConstantQuality 0x6FA00005u
#define OMX_IndexParamVideoHevc 0x6FA00007u
#define OMX_IndexParamMetadataMode 0x7F000002u

enum OMX_DIRTYPE { OMX_DirInput = 0, OMX_DirOutput = 1, OMX_DirMax = 0x7FFFFFFF };
enum OMX_PORTDOMAINTYPE { OMX_PortDomainAudio = 0, OMX_PortDomainVideo = 1, OMX_PortDomainMax = 0x7FFFFFFF };

enum OMX_VIDEO_CODINGTYPE {
    OMX_VIDEO_CodingUnused = 0,
    OMX_VIDEO_CodingMPEG4 = 4,
    OMX_VIDEO_CodingAVC = 7,
    OMX_VIDEO_CodingHEVC = 11,  // the interface's value
    OMX_VIDEO_CodingMax = 0x7FFFFFFF,
};

enum OMX_VIDEO_CONTROLRATETYPE {
    OMX_Video_ControlRateDisable = 0,
    OMX_Video_ControlRateVariable = 1,
    OMX_Video_ControlRateConstant = 2,
    // Lies above 0x7F000000, where the standard leaves room for vendor values, so it cannot clash
    // with the standard modes.
    OMX_Video_ControlRateConstantQuality = 0x7F000001,  // the interface's value
    OMX_Video_ControlRateMax = 0x7FFFFFFF,
};

// The interface's pixel formats (values of its PixelFormat).
enum CodecPixelFormat {
    CODEC_PIXEL_FMT_RGBA_8888 = 12,
    // The two SP formats have a luma plane and one interleaved chroma plane and differ only in
    // whether Cb or Cr comes first. Mixing them up swaps the colours without any size error.
    CODEC_PIXEL_FMT_YCBCR_420_SP = 24,
    CODEC_PIXEL_FMT_YCRCB_420_SP = 25,
    CODEC_PIXEL_FMT_YCBCR_420_P = 28,
    CODEC_PIXEL_FMT_BUTT = 0x7FFFFFFF,
};

// Buffer types of OmxCodecBuffer.bufferType and of the buffer-type records.
enum CodecBufferType {
    // Each type is one bit, so a support record can offer several: 2 | 4 = 6 means shared memory
    // descriptors and handles. A bufferType field names a single one.
    CODEC_BUFFER_TYPE_VIRTUAL_ADDR = 1,
    CODEC_BUFFER_TYPE_AVSHARE_MEM_FD = 2,
    CODEC_BUFFER_TYPE_HANDLE = 4,
    CODEC_BUFFER_TYPE_DYNAMIC_HANDLE = 8,
};

// The ports are numbered consecutively: nPorts 2 with nStartPortNumber 0 means ports 0 and 1.
typedef struct OMX_PORT_PARAM_TYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPorts;
    OMX_U32 nStartPortNumber;
} OMX_PORT_PARAM_TYPE;

typedef struct OMX_VIDEO_PORTDEFINITIONTYPE {
    // The two pointers take 16 bytes in a 64-bit build, which puts nFrameWidth at 16 here and at
    // 40 + 16 = 56 in the port definition.
    char* cMIMEType;
    void* pNativeRender;
    OMX_U32 nFrameWidth;
    OMX_U32 nFrameHeight;
    // Distance in bytes between rows, which may exceed the visible width; it is signed, unlike the
    // sizes around it.
    OMX_S32 nStride;
    OMX_U32 nSliceHeight;
    OMX_U32 nBitrate;
    // Frames per second times 65536, so 30 fps is 1966080 and fractions such as 29.97 can be
    // expressed.
    OMX_U32 xFramerate;  // Q16
    OMX_BOOL bFlagErrorConcealment;
    // Tells the coding of a compressed port; on a raw port it is OMX_VIDEO_CodingUnused and
    // eColorFormat counts instead.
    OMX_U32 eCompressionFormat;
    OMX_U32 eColorFormat;
    // Four bytes of padding come before this pointer: eColorFormat ends at 52, the pointer sits at
    // 56 and the record ends at 64.
    void* pNativeWindow;
} OMX_VIDEO_PORTDEFINITIONTYPE;

typedef struct OMX_PARAM_PORTDEFINITIONTYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPortIndex;
    OMX_U32 eDir;
    // The count in use, which a client may raise but not set below nBufferCountMin.
    OMX_U32 nBufferCountActual;
    OMX_U32 nBufferCountMin;
    OMX_U32 nBufferSize;
    OMX_BOOL bEnabled;
    OMX_BOOL bPopulated;
    OMX_U32 eDomain;
    union {
        OMX_VIDEO_PORTDEFINITIONTYPE video;
        // Keeps the union at 64 bytes or more whatever the video member needs, so the two fields
        // after it stay at 104 and 108.
        uint8_t raw[64];
    } format;
    OMX_BOOL bBuffersContiguous;
    OMX_U32 nBufferAlignment;
} OMX_PARAM_PORTDEFINITIONTYPE;

typedef struct OMX_CONFIG_RECTTYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPortIndex;
    // Left and top are an offset, width and height a size: a 1920x1088 picture with 1080 visible
    // lines has top 0 and height 1080.
    OMX_S32 nLeft;
    OMX_S32 nTop;
    OMX_U32 nWidth;
    OMX_U32 nHeight;
} OMX_CONFIG_RECTTYPE;

typedef struct OMX_VIDEO_PARAM_BITRATETYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPortIndex;
    // Holds an OMX_VIDEO_CONTROLRATETYPE value, stored as a plain 32-bit number to keep the layout
    // fixed.
    OMX_U32 eControlRate;
    OMX_U32 nTargetBitrate;
} OMX_VIDEO_PARAM_BITRATETYPE;

// The config form changes the rate of a running encoder and so has no control mode, unlike the
// parameter record above.
typedef struct OMX_VIDEO_CONFIG_BITRATETYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPortIndex;
    OMX_U32 nEncodeBitrate;
} OMX_VIDEO_CONFIG_BITRATETYPE;

typedef struct OMX_CONFIG_FRAMERATETYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPortIndex;
    OMX_U32 xEncodeFramerate;  // Q16
} OMX_CONFIG_FRAMERATETYPE;

typedef struct OMX_CONFIG_INTRAREFRESHVOPTYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPortIndex;
    // Set to true to ask the encoder for an intra frame.
    OMX_BOOL IntraRefreshVOP;
} OMX_CONFIG_INTRAREFRESHVOPTYPE;

// 27 fields of four bytes without padding give the 108 bytes asserted below; an added or removed
// field changes that sum.
typedef struct OMX_VIDEO_PARAM_AVCTYPE {
    OMX_U32 nSize;
    OMX_U32 nVersion;
    OMX_U32 nPortIndex;
    OMX_U32 nSliceHeaderSpacing;
    OMX_U32 nPFrames;
    OMX_U32 nBFrames;
    OMX_BOOL bUseHadamard;
    OMX_U32 nRefFrames;
    OMX_U32 nRefIdx10ActiveMinus1;
    OMX_U32 nRefIdx11ActiveMinus1;
    OMX_BOOL bEnableUEP;
    OMX_BOOL bEnableFMO;
    OMX_BOOL bEnableASO;
    OMX_BOOL bEnableRS;
    OMX_U32 eProfile;
    OMX_U32 eLevel;
    OMX_U32 nAllowedPictureTypes;
    OMX_BOOL bFrameMBsOnly;
    OMX_BOOL bMBAFF;
    OMX_BOOL bEntropyCodingCABAC;
    OMX_BOOL bWeightedPPrediction;
    // The spelling is that of the standard's header; correcting it here would break code that uses
    // the field.
    OMX_U32 nWeightedBipredicitonMode;
    OMX_BOOL bconstIpred;
    OMX_BOOL bDirect8x8Inference;
    OMX_BOOL bDirectSpatialTemporal;
    OMX_U32 nCabacInitIdc;
    OMX_U32 eLoopFilterMode;
} OMX_VIDEO_PARAM_AVCTYPE;

// The interface's buffer record.
struct OmxCodecBuffer {
    uint32_t bufferId;
    uint32_t size;
    uint32_t version;
    uint32_t bufferType;
    // Always 64 bits wide, so one field holds either a small descriptor or a full address;
    // bufferType must be read before it is interpreted.
    uint64_t buffer;  // descriptor, BufferHandle address or address, by type
    uint32_t bufferLen;
    uint32_t allocLen;
    // The valid data are filledLen bytes starting at offset, not at the start of the buffer.
    uint32_t filledLen;
    uint32_t offset;
    int32_t fenceFd;
    uint32_t type;  // memory type: 1 read-write, 2 read-only
    int64_t pts;
    uint32_t flag;
    // Fills bytes 60 to 63, which would otherwise be unnamed padding behind the 8-byte aligned
    // record.
    uint32_t reserved;
};

struct CompVerInfo {
    char compName[128];
    uint8_t compUUID[32];
    uint32_t compVersion;
    uint32_t specVersion;
};

// The interface's extension records.
struct SupportBufferType {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    uint32_t bufferTypes;  // bit set of CodecBufferType
};

struct UseBufferType {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    uint32_t bufferType;
};

struct GetBufferHandleUsageParams {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    // Three fields end at 12, and this one moves the 64-bit usage to 16 without hidden padding.
    uint32_t reserved;
    uint64_t usage;
};

struct CodecVideoPortFormatParam {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    uint32_t codecColorIndex;
    uint32_t codecColorFormat;
    uint32_t codecCompressFormat;
    uint32_t framerate;  // Q16
};

struct ControlRateConstantQuality {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    uint32_t qualityValue;
};

struct CodecVideoParamHevc {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    uint32_t profile;  // CodecHevcProfile
    uint32_t level;    // CodecHevcLevel
    uint32_t keyFrameInterval;
};

struct CodecMetadataModeParam {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    uint8_t enable;
    // Brings the one-byte flag up to four bytes, so the record is 16 bytes long with every byte
    // named.
    uint8_t padding[3];
};

struct CodecDecodingRateParam {
    uint32_t size;
    uint32_t version;
    uint32_t portIndex;
    // 60 fps is 60 * 65536 = 3932160.
    uint32_t frameRate;  // Q16
};

#ifdef __cplusplus
}

// Ten 4-byte fields, the 64-byte union and two more fields: 40 + 64 + 8 = 112. A 32-bit build has
// smaller pointers and fails at the offset checks.
static_assert(sizeof(OMX_PARAM_PORTDEFINITIONTYPE) == 112, "port definition is 112 bytes");
static_assert(offsetof(OMX_PARAM_PORTDEFINITIONTYPE, format) == 40, "video format at 40");
static_assert(offsetof(OMX_PARAM_PORTDEFINITIONTYPE, format.video.nFrameWidth) == 56, "frame width at 56");
static_assert(offsetof(OMX_PARAM_PORTDEFINITIONTYPE, format.video.xFramerate) == 76, "frame rate at 76");
static_assert(offsetof(OMX_PARAM_PORTDEFINITIONTYPE, format.video.eCompressionFormat) == 84, "coding at 84");
static_assert(sizeof(OMX_VIDEO_PARAM_AVCTYPE) == 108, "AVC record is 108 bytes");
static_assert(sizeof(OMX_CONFIG_RECTTYPE) == 28, "crop record is 28 bytes");
static_assert(sizeof(CodecVideoPortFormatParam) == 28, "video port format is 28 bytes");
static_assert(sizeof(GetBufferHandleUsageParams) == 24, "usage record is 24 bytes");
static_assert(offsetof(GetBufferHandleUsageParams, usage) == 16, "usage at 16");
static_assert(sizeof(OMX_VIDEO_PARAM_BITRATETYPE) == 20, "bit-rate record is 20 bytes");
static_assert(sizeof(OMX_PORT_PARAM_TYPE) == 16, "port range is 16 bytes");
static_assert(sizeof(SupportBufferType) == 16 && sizeof(UseBufferType) == 16, "buffer-type records are 16 bytes");
static_assert(sizeof(CodecMetadataModeParam) == 16 && sizeof(CodecDecodingRateParam) == 16, "16-byte records");
static_assert(sizeof(CodecVideoParamHevc) == 24, "HEVC record is 24 bytes");
static_assert(sizeof(OmxCodecBuffer) == 64, "buffer record is 64 bytes");
// The address field follows four 4-byte fields, and six more lie between its end at 24 and pts at
// 48.
static_assert(offsetof(OmxCodecBuffer, buffer) == 16 && offsetof(OmxCodecBuffer, pts) == 48, "buffer record layout");
static_assert(offsetof(OmxCodecBuffer, flag) == 56, "flag at 56");
static_assert(sizeof(CompVerInfo) == 168, "version record is 168 bytes");
// The name and the UUID take 128 + 32 = 160 bytes, so the version numbers need no padding before
// them.
static_assert(offsetof(CompVerInfo, compVersion) == 160, "component version at 160");
#endif

#endif  // MIVO_PLATFORM_HW_CODEC_OMX_TYPES_H

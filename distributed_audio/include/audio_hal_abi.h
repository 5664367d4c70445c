// C records and function tables of the audio hardware ABI as the audio
// framework calls them, and the result codes of libremote_audio_hal.
//
// Layout: natural alignment, enumerations 32 bits wide, tables in slot
// order with the slots this library does not provide left null. Each table
// is the first member of the library's context behind it.
//
// Ownership and lifetime:
// - Every GetAudioManagerFuncs call destroys the adapter, render and capture
//   tables and frees the descriptor arrays handed out before it.
// - The descriptor array of GetAllAdapters (names and ports included)
//   belongs to the library: valid until the next successful GetAllAdapters,
//   the next GetAudioManagerFuncs or the library's unload. Never free it.
// - The formats array of an AudioPortCapability belongs to the adapter's
//   capability cache: valid until that adapter is unloaded or destroyed.
#ifndef MIVO_DISTRIBUTED_AUDIO_AUDIO_HAL_ABI_H
#define MIVO_DISTRIBUTED_AUDIO_AUDIO_HAL_ABI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
enum {
    // The adapter calls pass a nonzero result of the service on unchanged, so test for 0 rather
    // than for the codes below alone.
    DAUDIO_HDF_SUCCESS = 0,
    // A copy into or out of caller memory failed, or an object could not be made.
    DAUDIO_HDF_FAILURE = -44000,
    // A required argument is null or out of range.
    DAUDIO_HDF_ERR_INVALID_PARAM = -44001,
    // A proxy is missing, or a descriptor could not be allocated.
    DAUDIO_HDF_ERR_MALLOC_FAIL = -40000,
};

// The values combine as bits: PORT_OUT_IN is 1 | 2 = 3.
enum AudioPortDirection { PORT_OUT = 1, PORT_IN = 2, PORT_OUT_IN = 3 };
// Cast to and from the HAL enumeration by number, so both sides must keep the same values.
enum AudioPortPassthroughMode { PORT_PASSTHROUGH_LPCM = 1, PORT_PASSTHROUGH_RAW = 2, PORT_PASSTHROUGH_HBR2LBR = 4 };
// The numbers have gaps and reach the service by a plain cast, so a key must not be renumbered.
enum AudioExtParamKey { AUDIO_EXT_PARAM_KEY_NONE = 0, AUDIO_EXT_PARAM_KEY_VOLUME = 1, AUDIO_EXT_PARAM_KEY_STATUS = 5 };
enum AudioChannelMode { AUDIO_CHANNEL_NORMAL = 0, AUDIO_CHANNEL_BOTH_LEFT = 1, AUDIO_CHANNEL_BOTH_RIGHT = 2 };
enum AudioCallbackType {
    AUDIO_NONBLOCK_WRITE_COMPLETED = 0,
    AUDIO_DRAIN_COMPLETED = 1,
    AUDIO_FLUSH_COMPLETED = 2,
    AUDIO_RENDER_FULL = 3,
    AUDIO_ERROR_OCCUR = 4,
};
enum AudioDrainNotifyType { AUDIO_DRAIN_NORMAL_MODE = 0, AUDIO_DRAIN_EARLY_MODE = 1 };
enum AudioCategory { AUDIO_IN_MEDIA = 0, AUDIO_IN_COMMUNICATION = 1 };
// Numbering starts at 1, so zeroed sample attributes carry none of these formats.
enum AudioFormat { AUDIO_FORMAT_PCM_8_BIT = 1, AUDIO_FORMAT_PCM_16_BIT = 2, AUDIO_FORMAT_PCM_24_BIT = 3,
                   AUDIO_FORMAT_PCM_32_BIT = 4 };
// Nodes store the type as a plain int32_t, so a value outside this list can turn up in a route.
enum AudioRouteNodeType { AUDIO_PORT_UNASSIGNED_TYPE = 0, AUDIO_PORT_DEVICE_TYPE = 1, AUDIO_PORT_MIX_TYPE = 2,
                          AUDIO_PORT_SESSION_TYPE = 3 };

// The stream handle of the shared control groups: the stream's table.
typedef void* AudioHandle;

// The capability and passthrough calls of the adapter refuse a port whose portName is null, even
// though portId alone is the key of the capability cache.
struct AudioPort {
    enum AudioPortDirection dir;
    uint32_t portId;
    const char* portName;
};

// ports holds portNum entries. Four bytes of padding after portNum put the pointer at offset 16,
// for 24 bytes in all.
struct AudioAdapterDescriptor {
    const char* adapterName;
    uint32_t portNum;
    struct AudioPort* ports;
};

// Two 32-bit fields fill the first 8 bytes, so desc follows without padding and the record takes
// 16.
struct AudioDeviceDescriptor {
    uint32_t portId;
    uint32_t pins;
    const char* desc;
};

// The single-byte flags are padded up to the next 32-bit field: interleaved sits at 4 and format
// at 8, isBigEndian and isSignedData at 28 and 29 and startThreshold at 32. Moving a flag shifts
// what follows it.
struct AudioSampleAttributes {
    enum AudioCategory type;    // 1
    bool interleaved;           // 2
    enum AudioFormat format;    // 3
    uint32_t sampleRate;        // 4
    uint32_t channelCount;      // 5
    uint32_t period;            // 6
    uint32_t frameSize;         // 7
    bool isBigEndian;           // 8
    bool isSignedData;          // 9
    uint32_t startThreshold;    // 10
    uint32_t stopThreshold;     // 11
    uint32_t silenceThreshold;  // 12
    int32_t streamId;           // 13
};

// The union is as wide as its pointer, 8 bytes, although the scene value uses only 4 of them. With
// the 16-byte device descriptor behind it the record takes 24.
struct AudioSceneDescriptor {
    union SceneDesc {
        uint32_t id;  // the scene value: the member's first 32 bits
        const char* desc;
    } scene;
    struct AudioDeviceDescriptor desc;
};

// The largest of the three extensions, with desc at offset 8, so it sets the union's size of 16
// bytes.
struct AudioDevExtInfo {
    int32_t moduleId;
    int32_t type;
    const char* desc;
};
// Overlays the first 8 bytes of the device extension: streamId shares its place with the device's
// type.
struct AudioMixExtInfo {
    int32_t moduleId;
    int32_t streamId;
};
// Fills only the first 4 bytes of the union; the remaining bytes mean nothing for a session node.
struct AudioSessionExtInfo {
    int32_t sessionType;
};

// Read type before ext. In a mix or session node the bytes of device.desc are not a pointer that
// was set. The three integers take 12 bytes, and 4 bytes of padding bring ext to offset 16.
struct AudioRouteNode {
    int32_t portId;
    int32_t role;
    int32_t type;  // enum AudioRouteNodeType: chooses the extension
    union {
        struct AudioDevExtInfo device;    // type 1
        struct AudioMixExtInfo mix;       // type 2
        struct AudioSessionExtInfo session;  // type 3
    } ext;
};

// Each count belongs to the array pointer after it. The two arrays may be neighbouring parts of
// one block, as with 5 nodes split into 2 sources and 3 sinks. Each count is padded to 8 bytes,
// which gives 32 in all.
struct AudioRoute {
    uint32_t sourcesNum;
    const struct AudioRouteNode* sources;
    uint32_t sinksNum;
    const struct AudioRouteNode* sinks;
};

// Declared so that subPorts has its type; the capability record leaves that pointer null.
struct AudioSubPortCapability {
    uint32_t portId;
    const char* desc;
    uint32_t mask;
};

// GetPortCapability hands this record out by plain struct copy, so copies for the same port can
// share one formats pointer. The record must stay 64 bytes long, the empty fields at the end
// included.
struct AudioPortCapability {
    uint32_t deviceType;
    uint32_t deviceId;
    // One byte at offset 8; three bytes of padding follow, which puts formatNum at 12.
    bool hardwareMode;
    uint32_t formatNum;
    // The cache releases this array with free, so a caller that frees it too would cause a double
    // free.
    uint32_t* formats;  // formatNum entries, owned by the adapter's cache
    uint32_t sampleRateMasks;
    uint32_t channelMasks;
    uint32_t channelCount;
    uint32_t subPortsNum;  // left 0
    struct AudioSubPortCapability* subPorts;  // left null
    uint32_t supportSampleFormatNum;  // left 0
    uint32_t* supportSampleFormats;   // left null
};

// Fixed-width fields make this 16 bytes whatever the width of the platform's time_t.
struct AudioTimeStamp {
    int64_t tvSec;
    int64_t tvNSec;
};

// The pointer and four 32-bit fields end at 24. offset and its padding take the next 8 bytes and
// filePath the last 8, which gives 40.
struct AudioMmapBufferDescriptor {
    void* memoryAddress;
    int32_t memoryFd;
    int32_t totalBufferFrames;
    int32_t transferFrameSize;
    int32_t isShareable;
    uint32_t offset;
    const char* filePath;
};

typedef int32_t (*RenderCallback)(enum AudioCallbackType type, void* reserved, void* cookie);
// key, condition and value describe the parameter; cookie is the caller's own pointer, given when
// the observer is registered.
typedef int32_t (*ParamCallback)(enum AudioExtParamKey key, const char* condition, const char* value,
                                 void* reserved, void* cookie);

// Shared groups at the head of both stream tables (slots 1 to 29).
struct AudioControl {
    // This group opens both stream tables, so the same handle type serves renders and captures. It
    // takes slots 1 to 8.
    int32_t (*Start)(AudioHandle handle);
    int32_t (*Stop)(AudioHandle handle);
    int32_t (*Pause)(AudioHandle handle);
    int32_t (*Resume)(AudioHandle handle);
    int32_t (*Flush)(AudioHandle handle);
    int32_t (*TurnStandbyMode)(AudioHandle handle);
    int32_t (*AudioDevDump)(AudioHandle handle, int32_t range, int32_t fd);
    // An unused slot still takes its 8 bytes, which keeps the groups behind it at their offsets.
    // Callers have to test such a slot for null before calling it.
    int32_t (*IsSupportsPauseAndResume)(AudioHandle handle, bool* supportPause, bool* supportResume);  // null
};

// Takes slots 9 to 20, the three null ones at its end included.
struct AudioAttribute {
    int32_t (*GetFrameSize)(AudioHandle handle, uint64_t* size);
    int32_t (*GetFrameCount)(AudioHandle handle, uint64_t* count);
    int32_t (*SetSampleAttributes)(AudioHandle handle, const struct AudioSampleAttributes* attrs);
    int32_t (*GetSampleAttributes)(AudioHandle handle, struct AudioSampleAttributes* attrs);
    int32_t (*GetCurrentChannelId)(AudioHandle handle, uint32_t* channelId);
    int32_t (*SetExtraParams)(AudioHandle handle, const char* keyValueList);
    // listLength is the size of the buffer, with room for the terminator. It is signed, so a
    // caller can pass 0 or less.
    int32_t (*GetExtraParams)(AudioHandle handle, char* keyValueList, int32_t listLength);
    int32_t (*ReqMmapBuffer)(AudioHandle handle, int32_t reqSize, struct AudioMmapBufferDescriptor* desc);
    int32_t (*GetMmapPosition)(AudioHandle handle, uint64_t* frames, struct AudioTimeStamp* time);
    // Three null slots, 18 to 20, hold the place in front of the scene group.
    int32_t (*AddAudioEffect)(AudioHandle handle, uint64_t effectId);     // null
    int32_t (*RemoveAudioEffect)(AudioHandle handle, uint64_t effectId);  // null
    int32_t (*GetFrameBufferSize)(AudioHandle handle, uint64_t* bufferSize);  // null
};

// Takes slots 21 and 22.
struct AudioScene {
    int32_t (*CheckSceneCapability)(AudioHandle handle, const struct AudioSceneDescriptor* scene, bool* supported);
    int32_t (*SelectScene)(AudioHandle handle, const struct AudioSceneDescriptor* scene);
};

// Takes slots 23 to 29 and ends the part that both stream tables share.
struct AudioVolume {
    int32_t (*SetMute)(AudioHandle handle, bool mute);
    int32_t (*GetMute)(AudioHandle handle, bool* mute);
    int32_t (*SetVolume)(AudioHandle handle, float volume);
    int32_t (*GetVolume)(AudioHandle handle, float* volume);
    int32_t (*GetGainThreshold)(AudioHandle handle, float* min, float* max);
    int32_t (*GetGain)(AudioHandle handle, float* gain);
    int32_t (*SetGain)(AudioHandle handle, float gain);
};

// After the 29 shared slots come ten of its own, 30 to 39. These take the typed render pointer
// where the shared groups take an AudioHandle.
struct AudioRender {
    struct AudioControl control;
    struct AudioAttribute attr;
    struct AudioScene scene;
    struct AudioVolume volume;
    int32_t (*GetLatency)(struct AudioRender* render, uint32_t* ms);
    int32_t (*RenderFrame)(struct AudioRender* render, const void* frame, uint64_t requestBytes, uint64_t* replyBytes);
    int32_t (*GetRenderPosition)(struct AudioRender* render, uint64_t* frames, struct AudioTimeStamp* time);
    int32_t (*SetRenderSpeed)(struct AudioRender* render, float speed);
    int32_t (*GetRenderSpeed)(struct AudioRender* render, float* speed);
    int32_t (*SetChannelMode)(struct AudioRender* render, enum AudioChannelMode mode);
    int32_t (*GetChannelMode)(struct AudioRender* render, enum AudioChannelMode* mode);
    int32_t (*RegCallback)(struct AudioRender* render, RenderCallback callback, void* cookie);
    int32_t (*DrainBuffer)(struct AudioRender* render, enum AudioDrainNotifyType* type);
    int32_t (*IsSupportsDrain)(struct AudioRender* render, bool* support);  // null
};

// Adds two slots, 30 and 31, to the shared head. Slot 30 is CaptureFrame here but GetLatency in a
// render, so a table must not be used as the other kind.
struct AudioCapture {
    struct AudioControl control;
    struct AudioAttribute attr;
    struct AudioScene scene;
    struct AudioVolume volume;
    int32_t (*CaptureFrame)(struct AudioCapture* capture, void* frame, uint64_t requestBytes, uint64_t* replyBytes);
    int32_t (*GetCapturePosition)(struct AudioCapture* capture, uint64_t* frames, struct AudioTimeStamp* time);
};

// The table pointer doubles as the handle: the library turns it back into its context, so a copied
// table must not be passed as adapter.
struct AudioAdapter {
    int32_t (*InitAllPorts)(struct AudioAdapter* adapter);
    // The new table belongs to the adapter and ends with DestroyRender. Refused arguments leave
    // *render as it was, while a failed creation stores null there.
    int32_t (*CreateRender)(struct AudioAdapter* adapter, const struct AudioDeviceDescriptor* desc,
                            const struct AudioSampleAttributes* attrs, struct AudioRender** render);
    // After a success the render pointer is dead. A table that the adapter does not hold also
    // gives success, without a call to the service.
    int32_t (*DestroyRender)(struct AudioAdapter* adapter, struct AudioRender* render);
    int32_t (*CreateCapture)(struct AudioAdapter* adapter, const struct AudioDeviceDescriptor* desc,
                             const struct AudioSampleAttributes* attrs, struct AudioCapture** capture);
    int32_t (*DestroyCapture)(struct AudioAdapter* adapter, struct AudioCapture* capture);
    // The first query for a portId asks the service; later ones are answered from the cache, so a
    // changed capability does not show while the adapter lives.
    int32_t (*GetPortCapability)(struct AudioAdapter* adapter, const struct AudioPort* port,
                                 struct AudioPortCapability* capability);
    int32_t (*SetPassthroughMode)(struct AudioAdapter* adapter, const struct AudioPort* port,
                                  enum AudioPortPassthroughMode mode);
    // mode goes both ways: its value on entry is read and passed along, so set it before the call.
    int32_t (*GetPassthroughMode)(struct AudioAdapter* adapter, const struct AudioPort* port,
                                  enum AudioPortPassthroughMode* mode);
    // *routeHandle is written even when the service reports a failure, and holds -1 if the service
    // set nothing.
    int32_t (*UpdateAudioRoute)(struct AudioAdapter* adapter, const struct AudioRoute* route, int32_t* routeHandle);
    int32_t (*ReleaseAudioRoute)(struct AudioAdapter* adapter, int32_t routeHandle);
    // Slots 11 to 13 stay null and keep SetExtraParams at slot 14.
    int32_t (*SetMicMute)(struct AudioAdapter* adapter, bool mute);           // null
    int32_t (*GetMicMute)(struct AudioAdapter* adapter, bool* mute);          // null
    int32_t (*SetVoiceVolume)(struct AudioAdapter* adapter, float volume);    // null
    // condition and value must both be non-null; pass an empty string where there is nothing to
    // say.
    int32_t (*SetExtraParams)(struct AudioAdapter* adapter, enum AudioExtParamKey key, const char* condition,
                              const char* value);
    // length counts the terminator: the answer "abc" needs 4. An answer that does not fit gives
    // DAUDIO_HDF_FAILURE.
    int32_t (*GetExtraParams)(struct AudioAdapter* adapter, enum AudioExtParamKey key, const char* condition,
                              char* value, int32_t length);
    // An adapter keeps one observer; registering a different callback replaces the earlier one.
    int32_t (*RegExtraParamObserver)(struct AudioAdapter* adapter, ParamCallback callback, void* cookie);
    int32_t (*GetDeviceStatus)(struct AudioAdapter* adapter, void* status);  // null
};

// Each call takes the table itself as its first argument, just as the adapter and stream tables
// do.
struct AudioManager {
    // The count can be lower than the number of adapters that the service lists, so loop over
    // *size only.
    int32_t (*GetAllAdapters)(struct AudioManager* manager, struct AudioAdapterDescriptor** descs, int32_t* size);
    int32_t (*LoadAdapter)(struct AudioManager* manager, const struct AudioAdapterDescriptor* desc,
                           struct AudioAdapter** adapter);
    // Returns nothing, so a caller cannot learn of a failure. Drop the adapter pointer and its
    // formats arrays here.
    void (*UnloadAdapter)(struct AudioManager* manager, struct AudioAdapter* adapter);
    bool (*ReleaseAudioManagerObject)(struct AudioManager* manager);  // null
};

// The process-wide manager table, or null when the distributed-audio
// service cannot be reached.
struct AudioManager* GetAudioManagerFuncs(void);

#if defined(__x86_64__) || defined(__aarch64__)
#ifdef __cplusplus
// The checks count on 8-byte pointers, so they are compiled for the two 64-bit targets only. C and
// C++ spell the assertion differently.
#define DAUDIO_STATIC_ASSERT static_assert
#else
#define DAUDIO_STATIC_ASSERT _Static_assert
#endif
// A build option that shrinks enumerations to the smallest fitting type would shift many fields;
// this stops such a build.
DAUDIO_STATIC_ASSERT(sizeof(enum AudioPortDirection) == 4, "32-bit enumerations");
DAUDIO_STATIC_ASSERT(sizeof(enum AudioCallbackType) == 4, "32-bit enumerations");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioPort) == 16, "AudioPort");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioPort, portName) == 8, "AudioPort");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioAdapterDescriptor) == 24, "AudioAdapterDescriptor");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioAdapterDescriptor, ports) == 16, "AudioAdapterDescriptor");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioDeviceDescriptor) == 16, "AudioDeviceDescriptor");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioSampleAttributes) == 48, "AudioSampleAttributes");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioSampleAttributes, format) == 8, "AudioSampleAttributes");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioSampleAttributes, isBigEndian) == 28, "AudioSampleAttributes");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioSampleAttributes, startThreshold) == 32, "AudioSampleAttributes");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioSampleAttributes, streamId) == 44, "AudioSampleAttributes");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioSceneDescriptor) == 24, "AudioSceneDescriptor");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioRouteNode) == 32, "AudioRouteNode");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioRouteNode, ext) == 16, "AudioRouteNode");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioRoute) == 32, "AudioRoute");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioRoute, sinksNum) == 16, "AudioRoute");
// Guards the padding after hardwareMode; the next check follows because formats is read through
// this record by callers built separately.
DAUDIO_STATIC_ASSERT(offsetof(struct AudioPortCapability, formatNum) == 12, "AudioPortCapability");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioPortCapability, formats) == 16, "AudioPortCapability");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioPortCapability, subPortsNum) == 36, "AudioPortCapability");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioPortCapability, subPorts) == 40, "AudioPortCapability");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioPortCapability) == 64, "AudioPortCapability");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioTimeStamp) == 16, "AudioTimeStamp");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioMmapBufferDescriptor, memoryFd) == 8, "AudioMmapBufferDescriptor");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioMmapBufferDescriptor) == 40, "AudioMmapBufferDescriptor");
// Sizes are slots times 8 bytes, so adding or dropping a function pointer fails here.
DAUDIO_STATIC_ASSERT(sizeof(struct AudioControl) == 8 * 8, "AudioControl: 8 slots");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioAttribute) == 12 * 8, "AudioAttribute: 12 slots");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioScene) == 2 * 8, "AudioScene: 2 slots");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioVolume) == 7 * 8, "AudioVolume: 7 slots");
// 8 + 12 + 2 + 7 = 29 shared slots, so the first render call starts at byte 232.
DAUDIO_STATIC_ASSERT(offsetof(struct AudioRender, GetLatency) == 29 * 8, "AudioRender: slot 30");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioRender) == 39 * 8, "AudioRender: 39 slots");
DAUDIO_STATIC_ASSERT(offsetof(struct AudioCapture, CaptureFrame) == 29 * 8, "AudioCapture: slot 30");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioCapture) == 31 * 8, "AudioCapture: 31 slots");
// Thirteen slots stand in front, three of them null, which puts this one at byte 104.
DAUDIO_STATIC_ASSERT(offsetof(struct AudioAdapter, SetExtraParams) == 13 * 8, "AudioAdapter: slot 14");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioAdapter) == 17 * 8, "AudioAdapter: 17 slots");
DAUDIO_STATIC_ASSERT(sizeof(struct AudioManager) == 4 * 8, "AudioManager: 4 slots");
#undef DAUDIO_STATIC_ASSERT
#endif

#ifdef __cplusplus
}
#endif

#endif

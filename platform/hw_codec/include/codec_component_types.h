// Records of the hardware codec interface that cross its callbacks.
#ifndef MIVO_PLATFORM_HW_CODEC_COMPONENT_TYPES_H
#define MIVO_PLATFORM_HW_CODEC_COMPONENT_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// OpenMAX IL event types.
enum OMX_EVENTTYPE {
    OMX_EventCmdComplete = 0,
    OMX_EventError,
    OMX_EventMark,
    OMX_EventPortSettingsChanged,
    OMX_EventBufferFlag,
    OMX_EventResourcesAcquired,
    OMX_EventComponentResumed,
    OMX_EventDynamicResourcesAvailable,
    OMX_EventPortFormatDetected,
    OMX_EventVendorStartUnused = 0x7F000000,
    OMX_EventMax = 0x7FFFFFFF,
};

// An event as the component sends it.
struct EventInfo {
    int64_t appData;
    uint32_t data1;
    uint32_t data2;
    int8_t* eventData;
    uint32_t eventDataLen;
};

// The interface's buffer record; its layout belongs to the buffer users.
struct OmxCodecBuffer;

// A codec driver buffer; the buffer manager only stores pointers to it.
struct CodecBuffer;

#ifdef __cplusplus
}
#endif

#endif  // MIVO_PLATFORM_HW_CODEC_COMPONENT_TYPES_H

// The hardware codec interface's callback table: the component reports its
// events and buffer completions through these slots.
#ifndef MIVO_PLATFORM_HW_CODEC_CALLBACK_TYPE_H
#define MIVO_PLATFORM_HW_CODEC_CALLBACK_TYPE_H

#include <stdint.h>

#include "codec_component_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct HdfRemoteService;

struct CodecCallbackType {
    // The remote end the table stands for; owned by whoever built the table.
    struct HdfRemoteService* remote;
    int32_t (*EventHandler)(struct CodecCallbackType* self, enum OMX_EVENTTYPE event, struct EventInfo* info);
    int32_t (*EmptyBufferDone)(struct CodecCallbackType* self, int64_t appData, const struct OmxCodecBuffer* buffer);
    int32_t (*FillBufferDone)(struct CodecCallbackType* self, int64_t appData, const struct OmxCodecBuffer* buffer);
};

#ifdef __cplusplus
}
#endif

#endif  // MIVO_PLATFORM_HW_CODEC_CALLBACK_TYPE_H

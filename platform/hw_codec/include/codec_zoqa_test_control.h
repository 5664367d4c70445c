// Test controls of the codec service stand-in. The component table is the
// file named by MIVO_HW_CODEC_COMPONENTS (read at every manager request);
// without it the service is absent. The controls act on the service of
// this process and stay until CodecZoqaResetControls.
#ifndef MIVO_PLATFORM_HW_CODEC_ZOQA_TEST_CONTROL_H
#define MIVO_PLATFORM_HW_CODEC_ZOQA_TEST_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "codec_component_manager.h"

#define CODEC_ZOQA_TABLE_VARIABLE "MIVO_HW_CODEC_COMPONENTS"
#define CODEC_ZOQA_SERVICE_NAME "codec_zoqa_omx_service"

#ifdef __cplusplus
extern "C" {
#endif

CODEC_ZOQA_API void CodecZoqaResetControls(void);
// The component count the manager reports, any value (-1: the table's). Listing more
// records than the table has repeats its records.
CODEC_ZOQA_API void CodecZoqaSetComponentCount(int32_t count);
// Records given as raw bytes, one CodecCompCapability each (the tail is
// zero-filled); length 0: the table's.
CODEC_ZOQA_API void CodecZoqaSetRawCapabilities(const uint8_t* bytes, size_t length);
CODEC_ZOQA_API void CodecZoqaFailListing(int32_t result);  // 0: succeed again
CODEC_ZOQA_API void CodecZoqaFailCreate(int32_t result);   // 0: succeed again
// UseBuffer on `port` (-1: every port) answers `result`; 0: succeed again.
CODEC_ZOQA_API void CodecZoqaFailUseBuffer(int32_t port, int32_t result);
// A command (OMX_COMMANDTYPE) answered `result` at once, or (result 0 and
// stuck) accepted and never completed; (0, false) clears. Every component.
CODEC_ZOQA_API void CodecZoqaSetCommandFault(uint32_t command, int32_t result, bool stuck);
// An error event from every live component's thread.
CODEC_ZOQA_API void CodecZoqaRaiseErrorEvent(int32_t error);
// The next filled output record reports a range past its buffer.
CODEC_ZOQA_API void CodecZoqaCorruptNextFill(void);
// The codec service dies: its components stop answering and calling back,
// death recipients run on a thread of their own; a new service is up at once.
CODEC_ZOQA_API void CodecZoqaKillService(void);
// Copies the last record set (parameter or config) at an index and port by
// any component; false when none was. *length gets its full size.
CODEC_ZOQA_API bool CodecZoqaLastSetRecord(uint32_t index, uint32_t port, uint8_t* bytes, size_t capacity,
                                           size_t* length);
CODEC_ZOQA_API int32_t CodecZoqaLiveComponents(void);
// A callback from every live component's thread with its own application
// data, as if the component made it; returns once made.
CODEC_ZOQA_API void CodecZoqaInjectEvent(uint32_t event, uint32_t data1, uint32_t data2);
CODEC_ZOQA_API void CodecZoqaInjectBufferDone(bool input, const struct OmxCodecBuffer* record);
// Worker threads of the software core behind each new component (0: its choice).
CODEC_ZOQA_API void CodecZoqaSetCoreThreads(int threads);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_PLATFORM_HW_CODEC_ZOQA_TEST_CONTROL_H

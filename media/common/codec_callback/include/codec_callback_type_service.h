// Service-side callback table of the hardware codec interface whose
// operations only log ("<name>() callback service impl") and report success.
#ifndef MIVO_MEDIA_CODEC_CALLBACK_TYPE_SERVICE_H
#define MIVO_MEDIA_CODEC_CALLBACK_TYPE_SERVICE_H

#include "codec_callback_type.h"

#ifdef __cplusplus
extern "C" {
#endif

// Fills the event handler, empty-buffer-done and fill-buffer-done slots;
// the first member is left as the caller set it. A null table is ignored.
__attribute__((visibility("default"))) void CodecCallbackTypeServiceConstruct(struct CodecCallbackType* instance);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_MEDIA_CODEC_CALLBACK_TYPE_SERVICE_H

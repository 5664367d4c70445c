/*
 * Provides codec callbacks that log their own name and return 0, and a function that writes them
 * into a caller's table. The callbacks have internal linkage, so other code reaches them only
 * through the slots that function fills.
 */
#include "codec_callback_type_service.h"

#include "vulog/log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD002514, "codec_zoqa_client"};

// None of the three callbacks reads its arguments, so null pointers are fine for self, info and
// buffer.
int32_t CodecCallbackTypeEventHandler(struct CodecCallbackType* self, enum OMX_EVENTTYPE event, struct EventInfo* info)
{
    (void)self;
    (void)event;
    (void)info;
    // __func__ yields the name of the enclosing function, so renaming a callback changes its log
    // text, which callback_service_test.cpp compares word for word.
    MIVO::VuviewDFX::VuLog::Info(LABEL, "%{public}s() callback service impl", __func__);
    return 0;
}

int32_t CodecCallbackTypeEmptyBufferDone(struct CodecCallbackType* self, int64_t appData,
                                         const struct OmxCodecBuffer* buffer)
{
    (void)self;
    (void)appData;
    (void)buffer;
    MIVO::VuviewDFX::VuLog::Info(LABEL, "%{public}s() callback service impl", __func__);
    return 0;
}

int32_t CodecCallbackTypeFillBufferDone(struct CodecCallbackType* self, int64_t appData,
                                        const struct OmxCodecBuffer* buffer)
{
    (void)self;
    (void)appData;
    (void)buffer;
    MIVO::VuviewDFX::VuLog::Info(LABEL, "%{public}s() callback service impl", __func__);
    return 0;
}
}  // namespace

extern "C" void CodecCallbackTypeServiceConstruct(struct CodecCallbackType* instance)
{
    // The caller passes a valid table; a null one is ignored rather than written through.
    if (instance == nullptr) {
        return;
    }
    // The slots are overwritten whatever they held; remote is not touched.
    instance->EventHandler = CodecCallbackTypeEventHandler;
    instance->EmptyBufferDone = CodecCallbackTypeEmptyBufferDone;
    instance->FillBufferDone = CodecCallbackTypeFillBufferDone;
}

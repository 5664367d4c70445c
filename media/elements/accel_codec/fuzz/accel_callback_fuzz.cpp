// The component's callbacks with arbitrary events, data, ids and records,
// made from the component's thread into a live codec object: logs and
// codes, never a crash.
#include <gst/gst.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec_zoqa_test_control.h"
#include "zoqa_codec.h"
#include "zoqa_vdec_in_buffer_mgr.h"
#include "zoqa_vdec_out_buffer_mgr.h"

namespace {
std::shared_ptr<MIVO::Media::ZoqaCodec> Codec()
{
    static auto* codec = [] {
        setenv(CODEC_ZOQA_TABLE_VARIABLE, MIVO_HW_CODEC_TABLE, 0);
        // Caps and buffers only: no plug-in registry to scan or share.
        setenv("GST_REGISTRY_DISABLE", "yes", 1);
        gst_init(nullptr, nullptr);
        auto* made = new std::shared_ptr<MIVO::Media::ZoqaCodec>(
            std::make_shared<MIVO::Media::ZoqaCodec>("omx.vna.video.decoder.avc"));
        if ((*made)->Init() != 0) {
            abort();
        }
        (*made)->SetZoqaInBufferMgr(std::make_shared<MIVO::Media::ZoqaVdecInBufferMgr>());
        (*made)->SetZoqaOutBufferMgr(std::make_shared<MIVO::Media::ZoqaVdecOutBufferMgr>());
        return made;
    }();
    return *codec;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<MIVO::Media::ZoqaCodec> codec = Codec();
    struct Input {
        uint32_t kind;
        uint32_t event;
        uint32_t data1;
        uint32_t data2;
        OmxCodecBuffer record;
    } in;
    memset(&in, 0, sizeof(in));
    if (size > 0) {
        memcpy(&in, data, size < sizeof(in) ? size : sizeof(in));
    }
    switch (in.kind % 3) {
        case 0:
            CodecZoqaInjectEvent(in.event, in.data1, in.data2);
            break;
        case 1:
            CodecZoqaInjectBufferDone(true, &in.record);
            break;
        default:
            CodecZoqaInjectBufferDone(false, &in.record);
            break;
    }
    // Whatever the events did, the codec answers its callers.
    (void)codec->IsFormatChanged();
    return 0;
}

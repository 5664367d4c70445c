// The H.264 key-frame gate and slice gathering over arbitrary NAL units:
// every input is split into units fed to both, with flushes in between.
#include <gst/video/video.h>

#include "fuzz_gst.h"
#include "gst_vdec_h264.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    static GstVdecH264* element = GST_VDEC_H264(g_object_ref_sink(g_object_new(gst_vdec_h264_get_type(), nullptr)));
    GstVdecBase* base = &element->parent;
    GstVdecBaseClass* kclass = GST_VDEC_BASE_GET_CLASS(base);
    base->idr_frame = FALSE;
    size_t pos = 0;
    while (pos < size) {
        uint8_t control = data[pos++];
        size_t len = control & 0x3F;
        if (len > size - pos) {
            len = size - pos;
        }
        GstBuffer* unit = gst_buffer_new_allocate(nullptr, len, nullptr);
        gst_buffer_fill(unit, 0, data + pos, len);
        pos += len;
        if (control & 0x80) {
            kclass->flush_cache_slice_buffer(base);
        }
        GstVideoCodecFrame* frame = g_slice_new0(GstVideoCodecFrame);
        frame->ref_count = 1;
        frame->input_buffer = gst_buffer_ref(unit);
        (void)kclass->bypass_frame(base, frame);
        gst_video_codec_frame_unref(frame);
        bool ready = false;
        GstBuffer* out = kclass->handle_slice_buffer(base, unit, ready, false);
        if (out != nullptr) {
            if (!ready) {
                abort();  // a buffer comes back only when it is ready
            }
            gst_buffer_unref(out);
        }
        gst_buffer_unref(unit);
    }
    bool ready = false;
    GstBuffer* last = kclass->handle_slice_buffer(base, nullptr, ready, true);
    if (last != nullptr) {
        gst_buffer_unref(last);
    }
    if (element->cached_buffer != nullptr || element->cached_size != 0) {
        abort();  // a flush request empties the cache
    }
    return 0;
}

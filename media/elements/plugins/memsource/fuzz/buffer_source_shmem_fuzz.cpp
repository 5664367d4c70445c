// Event, push and pull sequences chosen by the input through "shmemsrc":
// pulls with nothing announced, pushes of foreign or empty buffers, end of
// stream and flushes in any order and state. Errors are fine; a crash, a
// hang or a leak is not.
#include <cstdint>
#include <deque>
#include <mutex>

#include "fuzz_buffer_source.h"
#include "gst_mem_src.h"

namespace {

// Passed to the source as callback data while it lives on the fuzz function's stack, so the
// pipeline has to reach NULL before that function returns.
struct Announced {
    std::mutex mutex;
    int count = 0;
    static GstFlowReturn Callback(GstMemSrc*, gpointer data)
    {
        auto self = static_cast<Announced*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->count++;
        return GST_FLOW_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    FuzzInput in(data, size);
    GstElement* pipeline = gst_parse_launch("shmemsrc name=src ! fakesink sync=false async=false", nullptr);
    if (pipeline == nullptr) {
        return 0;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    if (src == nullptr) {
        gst_object_unref(pipeline);
        return 0;
    }
    GstCaps* caps = gst_caps_from_string((in.U8() & 1) ? "video/x-raw,format=NV12,width=16,height=16,framerate=30/1"
                                                       : "video/x-h264,stream-format=byte-stream");
    // The count covers 0 to 11, so a source with no buffers is tried too; the size covers 1 to
    // 65536 and is never 0.
    g_object_set(src, "caps", caps, "buffer-num", static_cast<guint>(in.U8() % 12), "buffer-size",
        static_cast<guint>(1 + in.U32() % 65536), nullptr);
    gst_caps_unref(caps);
    Announced announced;
    gst_mem_src_set_callback(GST_MEM_SRC(src), &Announced::Callback, &announced, nullptr);
    std::deque<GstBuffer*> pulled;
    // One byte picks each step, so a byte of 12 gives 12 % 9 = 3, a pull. The cap of 40 steps
    // bounds the run for long inputs.
    for (int op = 0; op < 40 && !in.Empty(); ++op) {
        switch (in.U8() % 9) {
            case 0:
                gst_element_set_state(pipeline, GST_STATE_PLAYING);
                break;
            case 1:
                gst_element_set_state(pipeline, GST_STATE_PAUSED);
                break;
            case 2:
                gst_element_set_state(pipeline, GST_STATE_READY);
                break;
            // Pulled buffers are kept in order, so a later step can push them back or the end of
            // the run can drop them.
            case 3: {
                GstBuffer* buffer = gst_mem_src_pull_buffer(GST_MEM_SRC(src));
                if (buffer != nullptr) pulled.push_back(buffer);
                break;
            }
            case 4:
                // The pointer leaves the queue without an unref: the reference goes with the push,
                // and the clean-up loop must not see it again.
                if (!pulled.empty()) {
                    gst_mem_src_push_buffer(GST_MEM_SRC(src), pulled.front());
                    pulled.pop_front();
                }
                break;
            case 5:
                // A buffer the source did not hand out, of 0 to 255 bytes.
                gst_mem_src_push_buffer(GST_MEM_SRC(src), gst_buffer_new_allocate(nullptr, in.U8(), nullptr));
                break;
            case 6:
                gst_element_send_event(src, gst_event_new_eos());
                break;
            case 7:
                gst_element_send_event(src, gst_event_new_flush_start());
                break;
            default:
                gst_element_send_event(src, gst_event_new_flush_stop(in.U8() & 1));
                break;
        }
    }
    FuzzWaitEnd(pipeline, 20);
    // An element has to be in NULL before its last reference goes, so this comes before every
    // unref below.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    for (GstBuffer* buffer : pulled) gst_buffer_unref(buffer);
    // gst_bin_get_by_name returned a reference of its own, apart from the one the pipeline holds.
    gst_object_unref(src);
    gst_object_unref(pipeline);
    return 0;
}

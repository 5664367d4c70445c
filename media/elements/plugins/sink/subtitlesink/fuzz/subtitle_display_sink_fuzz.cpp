// Arbitrary subtitle bytes through appsrc ! subparse ! subtitledisplaysink
// with the application callback installed, on the pipeline clock, for at
// most a short while each: whatever the cue times say, the run ends with
// the pipeline going to NULL. Errors are fine; a crash, a hang or a leak is
// not.
#include <cstdint>

#include "fuzz_buffer_source.h"
#include "gst_subtitle_sink.h"

namespace {

GstFlowReturn OnSample(GstBuffer* buffer, gpointer)
{
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unmap(buffer, &map);
    }
    return GST_FLOW_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    GstElement* pipeline =
        gst_parse_launch("appsrc name=src format=time ! subparse ! subtitledisplaysink name=sink", nullptr);
    if (pipeline == nullptr) {
        return 0;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    if (src != nullptr && sink != nullptr) {
        GstSubtitleSinkCallbacks callbacks = {&OnSample};
        gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), &callbacks, nullptr, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstFlowReturn ret = GST_FLOW_OK;
        if (size > 0) {  // a buffer of no bytes cannot be made
            GstBuffer* buffer = gst_buffer_new_memdup(data, size);
            g_signal_emit_by_name(src, "push-buffer", buffer, &ret);
            gst_buffer_unref(buffer);  // the signal takes its own reference
        }
        g_signal_emit_by_name(src, "end-of-stream", &ret);
        FuzzWaitEnd(pipeline, 300);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (src != nullptr) {
        gst_object_unref(src);
    }
    if (sink != nullptr) {
        gst_object_unref(sink);
    }
    gst_object_unref(pipeline);
    return 0;
}

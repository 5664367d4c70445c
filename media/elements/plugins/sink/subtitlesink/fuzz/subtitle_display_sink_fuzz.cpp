// Cues made from the input (times, durations, missing stamps, arbitrary
// text bytes) pushed by appsrc into subtitledisplaysink with the
// application callback installed, on the pipeline clock, for at most a
// short while each: whatever the cue times say, the run ends with the
// pipeline going to NULL. Errors are fine; a crash, a hang or a leak is not.
// (The text is not parsed on the way: a subtitle parser is Debian's code,
// not the sink's.)
#include <algorithm>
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
        gst_parse_launch("appsrc name=src format=time caps=text/x-raw,format=utf8 ! subtitledisplaysink name=sink",
                         nullptr);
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
        // Each cue: start and duration in 10 ms steps (the top bit of each
        // drops that stamp), a length, then that many text bytes.
        size_t at = 0;
        while (at + 5 <= size && ret == GST_FLOW_OK) {
            uint16_t start = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
            uint16_t duration = static_cast<uint16_t>(data[at + 2] << 8 | data[at + 3]);
            size_t length = std::min<size_t>(data[at + 4], size - at - 5);
            at += 5;
            // A buffer of no bytes cannot be made.
            GstBuffer* buffer = length > 0 ? gst_buffer_new_memdup(data + at, length)
                                           : gst_buffer_new_allocate(nullptr, 1, nullptr);
            at += length;
            GST_BUFFER_PTS(buffer) = (start & 0x8000) != 0 ? GST_CLOCK_TIME_NONE : (start & 0x7FFF) * 10 * GST_MSECOND;
            GST_BUFFER_DURATION(buffer) =
                (duration & 0x8000) != 0 ? GST_CLOCK_TIME_NONE : (duration & 0x7FFF) * 10 * GST_MSECOND;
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

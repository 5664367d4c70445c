// Arbitrary bytes as an SRT file through appsrc ! subparse ! the subtitle
// sink (no audio sink, sync=false): whatever the parser makes of them, the
// sink shows and clears without crashing.
#include <gst/app/gstappsrc.h>

#include <atomic>
#include <cstdio>

#include "fuzz_gst.h"
#include "gst_subtitle_sink.h"

namespace {
// Pushes the whole input as one buffer through a new appsrc, subparse and subtitle sink pipeline,
// then waits for end of stream or an error. LoadSubparse must succeed first, since the parser
// element comes from a plug-in loaded by path. OnSample only counts deliveries, and the total runs
// on across inputs. Neither outcome of the wait is treated as a failure.
std::atomic<int> g_deliveries{0};

GstFlowReturn OnSample(GstBuffer*, gpointer)
{
    ++g_deliveries;
    return GST_FLOW_OK;
}

bool LoadSubparse()
{
    // The static initialiser runs once per process, so a failed load is remembered and each later
    // input returns at once.
    static bool loaded = [] {
        GstPlugin* plugin = gst_plugin_load_file(MIVO_SUBPARSE_PLUGIN, nullptr);
        if (plugin == nullptr) {
            fprintf(stderr, "cannot load %s: nothing is fuzzed\n", MIVO_SUBPARSE_PLUGIN);
            return false;
        }
        gst_object_unref(plugin);
        return true;
    }();
    return loaded;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    if (!LoadSubparse()) {
        return 0;
    }
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = GST_ELEMENT(g_object_new(GST_TYPE_APP_SRC, nullptr));
    GstElement* parse = gst_element_factory_make("subparse", nullptr);
    GstElement* sink = GST_ELEMENT(g_object_new(GST_TYPE_SUBTITLE_SINK, nullptr));
    g_object_set(sink, "sync", FALSE, nullptr);
    GstCaps* caps = gst_caps_from_string("application/x-subtitle");
    // Caps are set by hand because no type finder is in the pipeline; they announce subtitle text
    // without naming its format.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_BYTES, nullptr);
    gst_caps_unref(caps);
    GstSubtitleSinkCallbacks callbacks = {OnSample};
    gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), &callbacks, nullptr, nullptr);
    // The bin takes over the floating references, so releasing the pipeline later frees these
    // elements too.
    gst_bin_add_many(GST_BIN(pipeline), src, parse, sink, nullptr);
    if (gst_element_link_many(src, parse, sink, nullptr)) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        if (size > 0) {  // no buffer of 0 bytes: only the end of stream
            (void)gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(data, size));
        }
        (void)gst_app_src_end_of_stream(GST_APP_SRC(src));
        GstBus* bus = gst_element_get_bus(pipeline);
        // The wait is bounded to five seconds; null means neither message came in that time, and
        // the run just goes on to teardown.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message != nullptr) {
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }
    // Going to NULL stops the streaming threads before the pipeline is released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (getenv("MIVO_FUZZ_VERBOSE") != nullptr) {
        fprintf(stderr, "%d deliveries so far\n", g_deliveries.load());
    }
    return 0;
}

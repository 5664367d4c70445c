// Arbitrary bytes as an MP4 through appsrc ! qtdemux ! fakesink.
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)initialised;
  if (size == 0) {
    return 0;  // appsrc takes no empty buffer
  }
  GError* error = nullptr;
  // qtdemux adds its pads only once it has read the header, so the d. link is completed later.
  // async=false lets the pipeline reach PLAYING even if no stream ever gets to the sink.
  GstElement* pipeline = gst_parse_launch(
      "appsrc name=src caps=video/quicktime ! qtdemux name=d d. ! fakesink async=false sync=false", &error);
  if (pipeline == nullptr) {
    g_clear_error(&error);
    return 0;
  }
  // A pipeline can come back together with a recoverable error, so the error is cleared on this
  // path too.
  g_clear_error(&error);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBuffer* buffer = gst_buffer_new_memdup(data, size);
  GstFlowReturn ret;
  g_signal_emit_by_name(src, "push-buffer", buffer, &ret);
  // The push-buffer action signal takes its own reference, unlike gst_app_src_push_buffer, so ours
  // is dropped here.
  gst_buffer_unref(buffer);
  g_signal_emit_by_name(src, "end-of-stream", &ret);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Returns NULL after five seconds, which bounds an input that ends in neither EOS nor an error.
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (message != nullptr) {
    gst_message_unref(message);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(src);
  gst_object_unref(pipeline);
  return 0;
}

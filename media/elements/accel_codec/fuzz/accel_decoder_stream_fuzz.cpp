// Corrupt H.264 and HEVC through the AVC or HEVC decoder element of the
// loaded plug-in: appsrc ! decoder ! fakesink, the bytes cut into buffers at
// their start codes as a parser hands NAL units over. The first byte picks
// the codec. An error message, an end of stream or the time limit, never a
// crash or a hang on the way to NULL.
#include <gst/gst.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "mivo_testing/temp_dir.h"

namespace {

// A run feeds at most this many buffers: a stream of start codes only would
// otherwise cost one push per three bytes.
constexpr size_t kMaxBuffers = 256;

bool g_loaded = false;

// Offsets where a NAL unit starts (just past 00 00 01), and the end.
std::vector<size_t> NalStarts(const uint8_t* data, size_t size)
{
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= size && starts.size() < kMaxBuffers; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      starts.push_back(i);
      i += 2;
    }
  }
  if (starts.empty() || starts.front() != 0) {
    starts.insert(starts.begin(), 0);
  }
  return starts;
}

}  // namespace

// GStreamer and the plug-in before the first input, outside its time limit:
// a process whose registry copy is stale scans plug-ins first. The scan runs
// in this process, as the scanner is not instrumented as the plug-in is.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  static MIVO::testing::TempDir scratch("accel_decoder_fuzz");  // removed at exit
  setenv("VULOG_SOCKET", scratch.File("no-log-daemon").c_str(), 1);
  setenv("GST_REGISTRY_FORK", "no", 1);
  gst_init(nullptr, nullptr);
  auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
  for (const char* domain : {"GStreamer", "GLib-GObject", "GLib"}) {
    g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quiet,
                      nullptr);
  }
  // Records and factories exist only in a process that loaded the plug-in.
  GstPlugin* plugin = gst_plugin_load_by_name("_accel_codec_elements");
  if (plugin != nullptr) {
    gst_object_unref(plugin);
    g_loaded = gst_element_factory_find("omx_vna_video_decoder_avc") != nullptr;
  }
  if (!g_loaded) {
    fprintf(stderr, "accel_decoder_stream_fuzz: no decoder element (is the component table set?)\n");
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2) {
    return 0;
  }
  bool hevc = (data[0] & 1) != 0;
  data++;
  size--;
  const char* description =
      hevc ? "appsrc name=src format=time caps=video/x-h265,stream-format=byte-stream,alignment=nal"
             " ! omx_vna_video_decoder_hevc ! fakesink async=false sync=false"
           : "appsrc name=src format=time caps=video/x-h264,stream-format=byte-stream,alignment=nal"
             " ! omx_vna_video_decoder_avc ! fakesink async=false sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description, &error);
  g_clear_error(&error);
  if (pipeline == nullptr) {
    abort();  // the factories were found at set-up
  }
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstBus* bus = gst_element_get_bus(pipeline);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    std::vector<size_t> starts = NalStarts(data, size);
    starts.push_back(size);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      GstBuffer* buffer = gst_buffer_new_memdup(data + starts[i], starts[i + 1] - starts[i]);
      GST_BUFFER_PTS(buffer) = i * 33 * GST_MSECOND;
      GstFlowReturn ret = GST_FLOW_OK;
      g_signal_emit_by_name(src, "push-buffer", buffer, &ret);
      gst_buffer_unref(buffer);
      if (ret != GST_FLOW_OK) {
        break;
      }
    }
    GstFlowReturn ret = GST_FLOW_OK;
    g_signal_emit_by_name(src, "end-of-stream", &ret);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 5 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message != nullptr) {
      gst_message_unref(message);
    }
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(src);
  gst_object_unref(pipeline);
  return 0;
}

// GLib's constructor, plug-in registration and fontconfig's cache (a stale
// registry copy loads the text plug-ins while scanning) keep their blocks for
// the process; the full stack tells them from a real leak.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:_dl_init\nleak:gst_plugin_register_func\nleak:_priv_gst_registry_chunks_load_plugin\n"
         "leak:libfontconfig.so\nleak:quark_new\n";
}
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }

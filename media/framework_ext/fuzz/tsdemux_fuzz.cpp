// The patched tsdemux on input behind a PAT and a PMT whose 0xC0 descriptor
// turns the DRM path on: byte 0 picks the video algorithm and how the rest
// is used (odd: one video PES payload, so the CEI walk sees it; even: raw
// transport packets).
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ts_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)initialised;
  if (size < 1) return 0;
  std::vector<uint8_t> drm = {static_cast<uint8_t>(data[0] >> 4), 0x01, 0, 0, 0, 32, 'p', 's', 's', 'h'};
  drm.resize(2 + 32, 0x5A);
  MIVO::Media::testing::TsWriter ts;
  ts.Null(8);
  ts.Pat();
  ts.Pmt(drm);
  std::vector<uint8_t> stream = ts.data();
  if (data[0] & 1) {
    ts.Pes(MIVO::Media::testing::TsWriter::kVideoPid, 0xE0, 90000, std::vector<uint8_t>(data + 1, data + size));
    ts.Pes(MIVO::Media::testing::TsWriter::kVideoPid, 0xE0, 93600, {0, 0, 0, 1, 0x65, 0x88});
    stream = ts.data();
  } else {
    stream.insert(stream.end(), data + 1, data + size);
  }

  GstElement* pipeline = gst_parse_launch("appsrc name=src format=bytes ! tsdemux name=d d. ! fakesink async=false sync=false", nullptr);
  if (pipeline == nullptr) return 0;
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(stream.data(), stream.size()));
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (message != nullptr) gst_message_unref(message);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(src);
  gst_object_unref(pipeline);
  return 0;
}

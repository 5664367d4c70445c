// Protection information across h264parse: the access units of a real
// stream, each with metadata of its own (key id byte = its index), split
// into NAL units; every NAL unit must carry its own access unit's
// metadata, also the slice the parser pushes only after the next access
// unit arrived. A clear lead's units stay clear, also those still held
// when the first protected unit comes in.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gst_test_env.h"
#include "protection_carry.h"

namespace MIVO {
namespace Media {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(GstBuffer* buffer) {
  Bytes bytes(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  return bytes;
}

// Runs `description` to its appsink "sink", fed with `inputs` when it has an
// appsrc "src"; what the sink received.
std::vector<GstBuffer*> RunPipeline(const std::string& description, const std::vector<GstBuffer*>& inputs,
                            const char* carry_on = nullptr) {
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (carry_on != nullptr) {
    GstElement* parser = gst_bin_get_by_name(GST_BIN(pipeline), carry_on);
    CarryProtectionAcrossParser(parser);
    gst_object_unref(parser);
  }
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  for (GstBuffer* buffer : inputs) gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_ref(buffer));
  if (src != nullptr && GST_IS_APP_SRC(src)) gst_app_src_end_of_stream(GST_APP_SRC(src));
  std::vector<GstBuffer*> out;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
    out.push_back(gst_buffer_ref(gst_sample_get_buffer(sample)));
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (src != nullptr) gst_object_unref(src);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return out;
}

int KeyIndex(GstBuffer* buffer) {
  GstProtectionMeta* meta = gst_buffer_get_protection_meta(buffer);
  if (meta == nullptr) return -1;
  const GValue* kid = gst_structure_get_value(meta->info, "kid");
  guint8 index = 0;
  gst_buffer_extract(gst_value_get_buffer(kid), 0, &index, 1);
  return index;
}

TEST(ProtectionCarryTest, EachNalUnitKeepsItsAccessUnitsMetadata) {
  testing::InitGstOnce();
  // The clear twin's access units, as tsdemux pushes them.
  std::vector<GstBuffer*> clear = RunPipeline("filesrc location=" + testing::FixturePath("drm_clear.ts") +
                                          " ! tsdemux ! video/x-h264 ! appsink name=sink sync=false",
                                      {});
  ASSERT_GE(clear.size(), 20u);
  clear.resize(20);
  const std::string description =
      "appsrc name=src format=time caps=video/x-h264,stream-format=byte-stream ! h264parse name=parse ! "
      "video/x-h264,stream-format=byte-stream,alignment=nal ! appsink name=sink sync=false";

  struct Case {
    const char* name;
    size_t firstProtected;  // units before it go in clear
  };
  const Case cases[] = {{"every unit protected", 0}, {"clear lead of 7 units", 7}};
  for (const Case& c : cases) {
    std::vector<GstBuffer*> units;
    for (size_t i = 0; i < clear.size(); ++i) {
      GstBuffer* unit = gst_buffer_copy(clear[i]);
      if (i >= c.firstProtected) {
        GstBuffer* kid = gst_buffer_new_allocate(nullptr, 16, nullptr);
        gst_buffer_memset(kid, 0, static_cast<guint8>(i), 16);
        gst_buffer_add_protection_meta(unit, gst_structure_new("application/x-cenc", "kid", GST_TYPE_BUFFER, kid,
                                                               nullptr));
        gst_buffer_unref(kid);
      }
      units.push_back(unit);
    }
    for (bool carry : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (carry ? ", carried" : ", as GStreamer pushes them"));
      std::vector<GstBuffer*> nals = RunPipeline(description, units, carry ? "parse" : nullptr);
      ASSERT_GT(nals.size(), units.size());
      // The NAL units tile the access units in order, bytes unchanged.
      size_t unit = 0;
      size_t offset = 0;
      int wrong = 0;
      int clearNals = 0;
      for (GstBuffer* nal : nals) {
        Bytes bytes = BytesOf(nal);
        if (unit < units.size() && offset == gst_buffer_get_size(units[unit])) {
          ++unit;
          offset = 0;
        }
        ASSERT_LT(unit, units.size());
        Bytes whole = BytesOf(units[unit]);
        ASSERT_LE(offset + bytes.size(), whole.size());
        ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), whole.begin() + offset)) << "unit " << unit;
        offset += bytes.size();
        int expected = unit < c.firstProtected ? -1 : static_cast<int>(unit);
        wrong += KeyIndex(nal) != expected ? 1 : 0;
        clearNals += expected < 0 ? 1 : 0;
        gst_buffer_unref(nal);
      }
      EXPECT_EQ(clearNals > 0, c.firstProtected > 0);
      if (carry) {
        EXPECT_EQ(wrong, 0);
      } else {
        EXPECT_GT(wrong, 0) << "the parser now keeps the metadata itself";
      }
    }
    for (GstBuffer* buffer : units) gst_buffer_unref(buffer);
  }
  for (GstBuffer* buffer : clear) gst_buffer_unref(buffer);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

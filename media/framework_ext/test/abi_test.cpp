// Debian's unpatched plug-ins derive from our GstBaseSink and GstVideoDecoder:
// every such class and instance must still be at least as large as its
// parent, or the padding taken by the hooks would overlap their fields.
#include <gst/base/gstbasesink.h>
#include <gst/video/gstvideodecoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gst_test_env.h"

extern "C" {
extern const size_t kPatchedLayout[];
extern const size_t kPatchedCount;
extern const size_t kUnpatchedLayout[];
extern const size_t kUnpatchedCount;
}

namespace MIVO {
namespace Media {
namespace {

// Same sizes and offsets as the unpatched headers: the hooks live in padding.
TEST(AbiTest, PatchedHeadersKeepEveryUpstreamOffset) {
  ASSERT_EQ(kPatchedCount, kUnpatchedCount);
  for (size_t i = 0; i < kPatchedCount; ++i) {
    EXPECT_EQ(kPatchedLayout[i], kUnpatchedLayout[i]) << "entry " << i << " of abi_layout.c";
  }
}

TEST(AbiTest, DerivedSinksAndDecodersAreNoSmallerThanTheirParents) {
  testing::InitGstOnce();
  GList* factories = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_ANY, GST_RANK_NONE);
  size_t checked_sinks = 0;
  size_t checked_decoders = 0;
  for (GList* item = factories; item != nullptr; item = item->next) {
    auto* factory = GST_ELEMENT_FACTORY(item->data);
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    // Loading every plug-in is slow; sinks and decoders say so in their class.
    if (klass == nullptr || (std::strstr(klass, "Sink") == nullptr && std::strstr(klass, "Decoder") == nullptr)) {
      continue;
    }
    auto* loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)));
    if (loaded == nullptr) {
      continue;
    }
    GType type = gst_element_factory_get_element_type(loaded);
    bool sink = g_type_is_a(type, GST_TYPE_BASE_SINK);
    bool decoder = g_type_is_a(type, GST_TYPE_VIDEO_DECODER);
    for (GType t = type; (sink || decoder) && t != GST_TYPE_BASE_SINK && t != GST_TYPE_VIDEO_DECODER;
         t = g_type_parent(t)) {
      GTypeQuery child;
      GTypeQuery parent;
      g_type_query(t, &child);
      g_type_query(g_type_parent(t), &parent);
      EXPECT_GE(child.class_size, parent.class_size) << g_type_name(t);
      EXPECT_GE(child.instance_size, parent.instance_size) << g_type_name(t);
    }
    checked_sinks += sink;
    checked_decoders += decoder;
    gst_object_unref(loaded);
  }
  gst_plugin_feature_list_free(factories);
  // fakesink and the libav decoders at least must have been seen.
  EXPECT_GT(checked_sinks, 0u);
  EXPECT_GT(checked_decoders, 0u);
}

// Our GstAdaptiveDemuxClass is larger than Debian's (the bit-rate class
// functions): every adaptive demuxer must come from the prefix, built on it.
TEST(AbiTest, EveryAdaptiveDemuxerIsBuiltOnOurClass) {
  testing::InitGstOnce();
  const char* plugin_dir = std::getenv("MIVO_GST_PLUGINDIR");
  ASSERT_NE(plugin_dir, nullptr);
  GType base = g_type_from_name("GstAdaptiveDemux");
  std::vector<std::string> checked;
  GList* factories = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DEMUXER, GST_RANK_NONE);
  for (GList* item = factories; item != nullptr; item = item->next) {
    auto* factory = GST_ELEMENT_FACTORY(item->data);
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    const gchar* name = GST_OBJECT_NAME(factory);
    // Debian's adaptivedemux2 elements have a base class of their own.
    if (klass == nullptr || std::strstr(klass, "Adaptive") == nullptr || g_str_has_suffix(name, "2")) continue;
    auto* loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)));
    ASSERT_NE(loaded, nullptr) << name << " does not load";
    GType type = gst_element_factory_get_element_type(loaded);
    if (base == 0) base = g_type_from_name("GstAdaptiveDemux");
    ASSERT_TRUE(g_type_is_a(type, base)) << name;
    GTypeQuery child;
    GTypeQuery parent;
    g_type_query(type, &child);
    g_type_query(base, &parent);
    EXPECT_GE(child.class_size, parent.class_size) << name;
    GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(loaded));
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(g_str_has_prefix(gst_plugin_get_filename(plugin), plugin_dir)) << gst_plugin_get_filename(plugin);
    gst_object_unref(plugin);
    checked.push_back(name);
    gst_object_unref(loaded);
  }
  gst_plugin_feature_list_free(factories);
  std::sort(checked.begin(), checked.end());
  EXPECT_EQ(checked, (std::vector<std::string>{"dashdemux", "hlsdemux", "mssdemux"}));
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

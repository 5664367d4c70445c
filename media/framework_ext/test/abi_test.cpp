// Debian's unpatched plug-ins derive from our GstBaseSink and GstVideoDecoder:
// every such class and instance must still be at least as large as its
// parent, or the padding taken by the hooks would overlap their fields.
#include <gst/base/gstbasesink.h>
#include <gst/video/gstvideodecoder.h>
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace Media
}  // namespace MIVO

// Element messages, the time-out resource error, the first-frame flags and
// the added tags of the patched core library.
#include <gtest/gtest.h>

#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

using testing::GLogCapture;

class CoreAdditionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
  void SetUp() override { source_ = GST_OBJECT(gst_object_ref_sink(gst_bin_new("poster"))); }
  void TearDown() override { gst_object_unref(source_); }
  GstObject* source_ = nullptr;
};

TEST_F(CoreAdditionsTest, MessagesCarryTheirStructureAndRoundTrip) {
  GstMessage* time = gst_message_new_buffering_time(source_, 1500000000, 3);
  GstMessage* count = gst_message_new_mq_num_use_buffering(source_, 2);
  GstMessage* size = gst_message_new_resolution_changed(source_, 320, 240);
  GstMessage* rotation = gst_message_new_video_rotation(source_, "rotate-90");

  struct Expect {
    GstMessage* message;
    const char* name;
    const char* field;
    GType type;
  } table[] = {
      {time, "message-buffering-time", "buffering-time", G_TYPE_INT64},
      {time, "message-buffering-time", "mq-num-id", G_TYPE_UINT},
      {count, "message-mq-num-use-buffering", "mq_num_use_buffering", G_TYPE_UINT},
      {size, "resolution-changed", "width", G_TYPE_INT},
      {size, "resolution-changed", "height", G_TYPE_INT},
      {rotation, "video-rotation", "rotation", G_TYPE_STRING},
  };
  for (const auto& row : table) {
    ASSERT_NE(row.message, nullptr) << row.name;
    EXPECT_EQ(GST_MESSAGE_TYPE(row.message), GST_MESSAGE_ELEMENT) << row.name;
    EXPECT_EQ(GST_MESSAGE_SRC(row.message), source_) << row.name;
    const GstStructure* structure = gst_message_get_structure(row.message);
    EXPECT_TRUE(gst_structure_has_name(structure, row.name));
    EXPECT_EQ(gst_structure_get_field_type(structure, row.field), row.type) << row.field;
  }

  gint64 buffering_time = 0;
  guint id = 0;
  gst_message_parse_buffering_time(time, &buffering_time, &id);
  EXPECT_EQ(buffering_time, 1500000000);
  EXPECT_EQ(id, 3u);
  guint total = 0;
  gst_message_parse_mq_num_use_buffering(count, &total);
  EXPECT_EQ(total, 2u);
  gint width = 0;
  gint height = 0;
  gst_message_parse_resulution_changed(size, &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  const gchar* text = nullptr;
  gst_message_parse_video_rotation(rotation, &text);
  EXPECT_STREQ(text, "rotate-90");

  for (GstMessage* message : {time, count, size, rotation}) {
    gst_message_unref(message);
  }
}

TEST_F(CoreAdditionsTest, ParsersWarnOnOtherMessageTypesAndWriteNothing) {
  GLogCapture log("Gstreamer");
  GstMessage* eos = gst_message_new_eos(source_);
  gint64 buffering_time = -7;
  guint id = 7;
  guint total = 7;
  gint width = -7;
  gint height = -7;
  const gchar* rotation = "untouched";

  gst_message_parse_buffering_time(eos, &buffering_time, &id);
  gst_message_parse_mq_num_use_buffering(eos, &total);
  gst_message_parse_resulution_changed(eos, &width, &height);
  gst_message_parse_video_rotation(eos, &rotation);

  EXPECT_EQ(buffering_time, -7);
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(total, 7u);
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
  EXPECT_STREQ(rotation, "untouched");
  auto lines = log.Take();
  ASSERT_EQ(lines.size(), 4u);
  const char* functions[] = {"gst_message_parse_buffering_time", "gst_message_parse_mq_num_use_buffering",
                             "gst_message_parse_resulution_changed", "gst_message_parse_video_rotation"};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(functions[i]), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("GST_MESSAGE_TYPE (message) == GST_MESSAGE_ELEMENT"), std::string::npos) << lines[i];
  }
  gst_message_unref(eos);
}

TEST_F(CoreAdditionsTest, NullOutPointersAreSkipped) {
  GLogCapture log("Gstreamer");
  GstMessage* time = gst_message_new_buffering_time(source_, 42, 5);
  gint64 buffering_time = 0;
  guint id = 0;
  gst_message_parse_buffering_time(time, nullptr, &id);
  EXPECT_EQ(id, 5u);
  gst_message_parse_buffering_time(time, &buffering_time, nullptr);
  EXPECT_EQ(buffering_time, 42);
  gst_message_unref(time);

  GstMessage* count = gst_message_new_mq_num_use_buffering(source_, 1);
  gst_message_parse_mq_num_use_buffering(count, nullptr);
  gst_message_unref(count);

  // With one out pointer missing the size parser writes neither.
  GstMessage* size = gst_message_new_resolution_changed(source_, 640, 480);
  gint width = -1;
  gint height = -1;
  gst_message_parse_resulution_changed(size, &width, nullptr);
  gst_message_parse_resulution_changed(size, nullptr, &height);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  gst_message_unref(size);
  EXPECT_TRUE(log.Take().empty());

  // The rotation parser needs its out pointer: a warning, no crash.
  GstMessage* rotation = gst_message_new_video_rotation(source_, "rotate-180");
  gst_message_parse_video_rotation(rotation, nullptr);
  auto lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("rotation != NULL"), std::string::npos) << lines[0];
  gst_message_unref(rotation);
}

TEST_F(CoreAdditionsTest, TimeOutResourceError) {
  EXPECT_EQ(GST_RESOURCE_ERROR_TIME_OUT, 16);
  EXPECT_EQ(GST_RESOURCE_ERROR_NUM_ERRORS, 17);
  gchar* text = gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_TIME_OUT);
  EXPECT_STREQ(text, "Could not open resource for reading time out.");
  g_free(text);
  GEnumClass* errors = G_ENUM_CLASS(g_type_class_ref(GST_TYPE_RESOURCE_ERROR));
  GEnumValue* value = g_enum_get_value(errors, 16);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value->value_nick, "time-out");
  EXPECT_STREQ(value->value_name, "GST_RESOURCE_ERROR_TIME_OUT");
  g_type_class_unref(errors);
}

TEST_F(CoreAdditionsTest, FirstFrameFlagsAreRegisteredAndNotCarriedBySeeks) {
  for (GType type : {GST_TYPE_SEEK_FLAGS, GST_TYPE_SEGMENT_FLAGS}) {
    GFlagsClass* flags = G_FLAGS_CLASS(g_type_class_ref(type));
    GFlagsValue* value = g_flags_get_first_value(flags, 0x800);
    ASSERT_NE(value, nullptr) << g_type_name(type);
    EXPECT_EQ(value->value, 0x800u);
    EXPECT_STREQ(value->value_nick, "first_frame");
    g_type_class_unref(flags);
  }
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  gboolean update = FALSE;
  ASSERT_TRUE(gst_segment_do_seek(&segment, 1.0, GST_FORMAT_TIME,
                                  static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_FIRST_FRAME),
                                  GST_SEEK_TYPE_SET, GST_SECOND, GST_SEEK_TYPE_NONE, 0, &update));
  EXPECT_EQ(segment.flags & GST_SEGMENT_FLAG_FIRST_FRAME, 0);
  EXPECT_NE(segment.flags & GST_SEGMENT_FLAG_RESET, 0);
}

TEST_F(CoreAdditionsTest, AddedTagsAreRegistered) {
  struct Row {
    const char* tag;
    GType type;
    const char* nick;
    const char* blurb;
  } table[] = {
      {"author", G_TYPE_STRING, "author", "Author about the people who write the lyrics"},
      {"bandwidth", G_TYPE_UINT, "bandwidth", "bandwidth"},
      {"slice-position", G_TYPE_UINT64, "slice-position", "slice-position"},
      {"subtitle-format", G_TYPE_STRING, "subtitle format", "Information about subtitle format"},
      {"subtitle-stream-activity-flag", G_TYPE_INT, "subtitle stream activity flag",
       "Information about which subtitle stream is activity"},
  };
  for (const auto& row : table) {
    ASSERT_TRUE(gst_tag_exists(row.tag)) << row.tag;
    EXPECT_EQ(gst_tag_get_type(row.tag), row.type) << row.tag;
    EXPECT_STREQ(gst_tag_get_nick(row.tag), row.nick);
    EXPECT_STREQ(gst_tag_get_description(row.tag), row.blurb);
    EXPECT_EQ(gst_tag_get_flag(row.tag), GST_TAG_FLAG_META) << row.tag;
    // Only author merges several values.
    EXPECT_EQ(gst_tag_is_fixed(row.tag), std::string(row.tag) != "author") << row.tag;
  }
}

TEST_F(CoreAdditionsTest, TagMergeModes) {
  GstTagList* tags = gst_tag_list_new_empty();
  gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, "bandwidth", 100u, nullptr);
  gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, "bandwidth", 200u, nullptr);
  EXPECT_EQ(gst_tag_list_get_tag_size(tags, "bandwidth"), 1u);
  guint bandwidth = 0;
  ASSERT_TRUE(gst_tag_list_get_uint(tags, "bandwidth", &bandwidth));
  EXPECT_EQ(bandwidth, 100u);
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, "bandwidth", 300u, nullptr);
  ASSERT_TRUE(gst_tag_list_get_uint(tags, "bandwidth", &bandwidth));
  EXPECT_EQ(bandwidth, 300u);

  gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, "author", "Ann", nullptr);
  gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, "author", "Bo", nullptr);
  gchar* author = nullptr;
  ASSERT_TRUE(gst_tag_list_get_string(tags, "author", &author));
  EXPECT_STREQ(author, "Ann, Bo");
  g_free(author);
  gst_tag_list_unref(tags);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

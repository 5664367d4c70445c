// Tag lists, stream caps and container caps to Format keys.
#include <gst/gst.h>
#include <gst/tag/tag.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gst_meta_parser.h"
#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

// Feeds hand-made GStreamer tag lists and caps to the static parsers of GstMetaParser and checks
// which keys appear in the Format they fill. Small helpers build the input, run a parser and read
// keys back, so a test mostly compares literals. GStreamer must be initialised before tags, caps
// or samples are made, which the suite set-up does once. Refused input shows up as an absent key,
// not as an error code, so many checks ask whether a key exists.
class MetaParserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
};

// The text has to be valid caps syntax: gst_caps_from_string returns null otherwise, and the
// result is dereferenced. The caps are released before the Format is read, so the checks also need
// the Format to hold nothing borrowed from them.
Format FromCaps(const char* text) {
  GstCaps* caps = gst_caps_from_string(text);
  Format out;
  GstMetaParser::ParseStreamCaps(*caps, out);
  gst_caps_unref(caps);
  return out;
}

int32_t IntOf(const Format& format, const char* key) {
  // A value no test expects, so after a missing key the caller's comparison fails as well instead
  // of matching a plausible 0.
  int32_t value = -12345;
  EXPECT_TRUE(format.GetIntValue(key, value)) << key;
  return value;
}

std::string StringOf(const Format& format, const char* key) {
  std::string value;
  EXPECT_TRUE(format.GetStringValue(key, value)) << key;
  return value;
}

// A sample of `size` bytes of `fill` with caps `capsText` and, when >= 0,
// an image type in its info.
GstSample* ImageSample(const char* capsText, size_t size, guint8 fill, int imageType) {
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
  // Filling with a single byte value lets a test tell from the stored bytes which sample was
  // chosen.
  gst_buffer_memset(buffer, 0, fill, size);
  GstCaps* caps = gst_caps_from_string(capsText);
  GstStructure* info = nullptr;
  if (imageType >= 0) {
    // A negative type leaves the info null, which stands for a picture that says nothing about its
    // role.
    info = gst_structure_new("GstTagImageInfo", "image-type", GST_TYPE_TAG_IMAGE_TYPE, imageType, nullptr);
  }
  // The sample takes its own references to buffer and caps but takes over the info structure. That
  // is why the first two are released below and the info is not.
  GstSample* sample = gst_sample_new(buffer, caps, nullptr, info);
  gst_buffer_unref(buffer);
  gst_caps_unref(caps);
  return sample;
}

// Copies the bytes out, so the result stays valid after the Format, often a temporary, is gone. No
// image gives an empty vector.
std::vector<uint8_t> ImageOf(const Format& format) {
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!format.GetBuffer("image", &data, size)) {
    return {};
  }
  return std::vector<uint8_t>(data, data + size);
}

TEST_F(MetaParserTest, TagsBecomeTheirKeys) {
  // The list is read as C varargs, so each value must have the exact width of its tag's type: the
  // duration needs the 64-bit constant and the bitrate an unsigned int. The null pointer ends the
  // list.
  GstTagList* tags = gst_tag_list_new(GST_TAG_TITLE, "A title", GST_TAG_ARTIST, "An artist", GST_TAG_ENCODER,
                                      "lame", GST_TAG_ALBUM, "Album", GST_TAG_GENRE, "Genre", GST_TAG_DURATION,
                                      G_GUINT64_CONSTANT(3000000000), GST_TAG_BITRATE, 128000u,
                                      GST_TAG_LANGUAGE_CODE, "en", GST_TAG_COMPOSER, "", nullptr);
  Format out;
  GstMetaParser::ParseTagList(*tags, out);
  gst_tag_list_unref(tags);
  EXPECT_EQ(StringOf(out, "title"), "A title");
  EXPECT_EQ(StringOf(out, "artist"), "An artist");
  EXPECT_EQ(StringOf(out, "album"), "Album");
  EXPECT_EQ(StringOf(out, "genre"), "Genre");
  EXPECT_EQ(StringOf(out, "language"), "en");
  EXPECT_EQ(IntOf(out, "bitrate"), 128000);
  int64_t duration = 0;
  EXPECT_TRUE(out.GetLongValue("duration", duration));
  // 3000000000 is above the 32-bit maximum of 2147483647, so the duration needs the long getter.
  // It is passed on in GStreamer's nanoseconds without scaling.
  EXPECT_EQ(duration, 3000000000LL);
  // The encoder tag was in the list with a proper text, but it has no key of its own in the
  // Format.
  EXPECT_FALSE(out.ContainKey("encoder"));
  EXPECT_FALSE(out.ContainKey("composer"));  // empty texts are refused
}

TEST_F(MetaParserTest, WronglyTypedDurationIsRefused) {
  // The tag API converts values to the registered type; a list parsed from
  // text (as a broken element or a fuzzer makes) can still carry another.
  GstTagList* tags = gst_tag_list_new_from_string("taglist, duration=(gint64)5, title=(string)kept");
  ASSERT_NE(tags, nullptr);
  Format out;
  GstMetaParser::ParseTagList(*tags, out);
  gst_tag_list_unref(tags);
  EXPECT_FALSE(out.ContainKey("duration"));
  // One refused entry must not end the walk through the list: the title is still taken.
  EXPECT_EQ(StringOf(out, "title"), "kept");
}

TEST_F(MetaParserTest, DateTimesFromTheirParts) {
  // The text ends at the last part that is set, and month, day and time parts are padded to two
  // digits. GStreamer takes -1 seconds as not given, so 8, 9, -1 becomes "08:09".
  struct Case {
    GstDateTime* value;
    const char* text;
  } cases[] = {
      {gst_date_time_new(0, 2023, 5, 7, 8, 9, 3), "2023-05-07 08:09:03"},
      {gst_date_time_new_y(2023), "2023"},
      {gst_date_time_new_ym(2023, 11), "2023-11"},
      {gst_date_time_new_ymd(2023, 1, 2), "2023-01-02"},
      {gst_date_time_new(0, 2023, 5, 7, 8, 9, -1), "2023-05-07 08:09"},
  };
  for (auto& c : cases) {
    GstTagList* tags = gst_tag_list_new(GST_TAG_DATE_TIME, c.value, nullptr);
    Format out;
    GstMetaParser::ParseTagList(*tags, out);
    EXPECT_EQ(StringOf(out, "datetime"), c.text);
    gst_tag_list_unref(tags);
    // The tag list held its own reference, so the one from the table is still to be released here.
    gst_date_time_unref(c.value);
  }
}

TEST_F(MetaParserTest, FrontCoverRuleAndMinimumSize) {
  // Sizes and fill bytes differ on purpose: 64 bytes of 1 can only be this sample, 48 bytes of 2
  // only the front cover.
  GstSample* first = ImageSample("image/png", 64, 1, GST_TAG_IMAGE_TYPE_UNDEFINED);
  GstSample* cover = ImageSample("image/jpeg", 48, 2, GST_TAG_IMAGE_TYPE_FRONT_COVER);
  GstSample* back = ImageSample("image/jpeg", 48, 3, GST_TAG_IMAGE_TYPE_BACK_COVER);
  GstSample* tiny = ImageSample("image/png", 32, 4, -1);
  GstSample* uri = ImageSample("text/uri-list", 64, 5, -1);

  auto parse = [](std::vector<GstSample*> samples) {
    GstTagList* tags = gst_tag_list_new_empty();
    for (GstSample* sample : samples) {
      // Appending keeps the samples in the order given, which the cases below depend on. The list
      // takes its own references, so a sample can be used in several calls.
      gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_IMAGE, sample, nullptr);
    }
    Format out;
    GstMetaParser::ParseTagList(*tags, out);
    gst_tag_list_unref(tags);
    return out;
  };
  // A front cover replaces an image found earlier, even a larger one; the back cover in the next
  // case does not, so the first image stays.
  EXPECT_EQ(ImageOf(parse({first, cover})), std::vector<uint8_t>(48, 2));
  EXPECT_EQ(ImageOf(parse({first, back})), std::vector<uint8_t>(64, 1));
  // 32 bytes are too few for an image while the 48 of the front cover are enough.
  EXPECT_TRUE(ImageOf(parse({tiny})).empty());
  EXPECT_TRUE(ImageOf(parse({uri})).empty());
  // The URI list is skipped rather than ending the search, so the picture behind it is found.
  EXPECT_EQ(ImageOf(parse({uri, first})), std::vector<uint8_t>(64, 1));
  for (GstSample* sample : {first, cover, back, tiny, uri}) {
    gst_sample_unref(sample);
  }
}

TEST_F(MetaParserTest, Orientation) {
  // Only a plain "rotate-" with an angle is written. For a bare "rotate" or a flipped form the key
  // is left out, so a reader can tell these from a known angle.
  struct Case {
    const char* text;
    bool written;
    int32_t degrees;
  } cases[] = {
      {"rotate-270", true, 270},
      {"rotate-90", true, 90},
      {"rotate", false, 0},
      {"flip-rotate-90", false, 0},
  };
  for (const auto& c : cases) {
    GstTagList* tags = gst_tag_list_new(GST_TAG_IMAGE_ORIENTATION, c.text, nullptr);
    Format out;
    GstMetaParser::ParseTagList(*tags, out);
    gst_tag_list_unref(tags);
    EXPECT_EQ(out.ContainKey("image-orientation"), c.written) << c.text;
    // IntOf reports a failure for a missing key, so it may run only where the key is expected.
    if (c.written) {
      EXPECT_EQ(IntOf(out, "image-orientation"), c.degrees);
    }
  }
}

TEST_F(MetaParserTest, StreamCaps) {
  Format video = FromCaps("video/x-h264, width=(int)1920, height=(int)1080, framerate=(fraction)30/1");
  EXPECT_EQ(IntOf(video, "track-type"), 1);
  EXPECT_EQ(StringOf(video, "mime"), "video/avc");
  EXPECT_EQ(IntOf(video, "width"), 1920);
  EXPECT_EQ(IntOf(video, "height"), 1080);
  // Frame rates are stored in hundredths: 30/1 gives 3000, and 30000/1001, about 29.97, gives
  // 2997.
  EXPECT_EQ(IntOf(video, "frame-rate"), 3000);

  EXPECT_EQ(IntOf(FromCaps("video/x-h264, framerate=(fraction)30000/1001"), "frame-rate"), 2997);

  Format aac = FromCaps("audio/mpeg, mpegversion=(int)4, rate=(int)44100, channels=(int)2");
  EXPECT_EQ(IntOf(aac, "track-type"), 0);
  EXPECT_EQ(StringOf(aac, "mime"), "audio/mp4a-latm");
  EXPECT_EQ(IntOf(aac, "samplerate"), 44100);
  EXPECT_EQ(IntOf(aac, "channel-count"), 2);
  EXPECT_EQ(StringOf(FromCaps("audio/mpeg, mpegversion=(int)1"), "mime"), "audio/mpeg");
  // Without an mpegversion the stream counts as AAC; version 1 must be stated to get "audio/mpeg".
  EXPECT_EQ(StringOf(FromCaps("audio/mpeg"), "mime"), "audio/mp4a-latm");

  Format text = FromCaps("text/x-raw, format=(string)utf8");
  EXPECT_EQ(IntOf(text, "track-type"), 2);
  EXPECT_EQ(StringOf(text, "mime"), "subtitle/srt");
  // Just the track type and the mime: the format field of the caps leaves no key behind.
  EXPECT_EQ(text.GetFormatMap().size(), 2u);

  // This caps name goes through unchanged, unlike "video/x-h264" above, which is renamed to
  // "video/avc".
  EXPECT_EQ(StringOf(FromCaps("video/x-h265"), "mime"), "video/x-h265");
  EXPECT_EQ(StringOf(FromCaps("video/mpeg, mpegversion=(int)4"), "mime"), "video/mp4v-es");
  // A wrongly typed field is not converted; a structure of no media type
  // writes nothing.
  EXPECT_FALSE(FromCaps("video/x-h264, width=(string)wide").ContainKey("width"));
  EXPECT_TRUE(FromCaps("application/x-rtp, width=(int)5").GetFormatMap().empty());
}

TEST_F(MetaParserTest, FileMimeTypes) {
  // Container types follow a table separate from that of streams: "audio/mpeg" means ADTS here,
  // while the ID3 wrapper is what yields "audio/mpeg".
  struct Case {
    const char* caps;
    const char* mime;  // null: nothing written
  } cases[] = {
      {"video/quicktime, variant=(string)iso", "video/mp4"},
      {"application/x-3gp", "video/mp4"},
      {"video/x-matroska", "video/x-matroska"},
      {"video/mpegts", "video/mp2ts"},
      {"audio/x-m4a", "audio/mp4"},
      {"audio/mpeg", "audio/aac-adts"},
      {"application/x-id3", "audio/mpeg"},
      {"application/ogg", "audio/ogg"},
      {"audio/x-flac", "audio/flac"},
      {"audio/x-wav", "audio/wav"},
      {"application/x-unknown", nullptr},
  };
  for (const auto& c : cases) {
    GstCaps* caps = gst_caps_from_string(c.caps);
    Format out;
    GstMetaParser::ParseFileMimeType(*caps, out);
    gst_caps_unref(caps);
    if (c.mime == nullptr) {
      EXPECT_FALSE(out.ContainKey("mime")) << c.caps;
    } else {
      EXPECT_EQ(StringOf(out, "mime"), c.mime) << c.caps;
    }
  }
  // Empty caps hold no structure at all, so the parser has to check for that before it looks at
  // the first one.
  GstCaps* empty = gst_caps_new_empty();
  Format out;
  GstMetaParser::ParseFileMimeType(*empty, out);
  gst_caps_unref(empty);
  EXPECT_TRUE(out.GetFormatMap().empty());
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

// The metadata engine's tables and pure helpers: date-time formatting,
// defaults, Format conversion, art-picture limits, frame parameters, element
// types and pixel formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "avmeta_elem_meta_collector.h"
#include "avmeta_frame_converter.h"
#include "avmeta_meta_collector.h"
#include "avmeta_sinkprovider.h"
#include "avmetadatahelper_engine_gst_impl.h"
#include "gst_meta_parser.h"
#include "gst_test_env.h"
#include "media_errors.h"

namespace {
using namespace MIVO::Media;

class MetadataTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { MIVO::Media::testing::InitGstOnce(); }
};

TEST_F(MetadataTablesTest, FormatDataTimeFillsMissingPartsAndCutsFractions)
{
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2019", "2019-01-01 00:00:00"},
      {"2019-07", "2019-07-01 00:00:00"},
      {"2019-07-21", "2019-07-21 00:00:00"},
      {"2019-07-21 14", "2019-07-21 14:00:00"},
      {"2019-07-21 14:05", "2019-07-21 14:05:00"},
      {"2019-07-21 14:05:09.250", "2019-07-21 14:05:09"},
      {"2019-07-21 14:05:09", "2019-07-21 14:05:09"},
      // Only the first space splits; odd input is still answered with text.
      {"", "-01-01 00:00:00"},
      {" ", "-01-01 :00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDataTime(c.in), c.out) << c.in;
  }
}

TEST_F(MetadataTablesTest, PopulateMetaAddsEveryMappedKeyAndKeepsPresentOnes)
{
  Metadata withDate;
  withDate.SetMeta(AV_KEY_DATE_TIME, "2019");
  withDate.SetMeta(AV_KEY_TITLE, "T");
  PopulateMeta(withDate);
  EXPECT_EQ(withDate.tbl_.size(), 18u);
  EXPECT_EQ(withDate.GetMeta(AV_KEY_DATE_TIME_FORMAT), "2019-01-01 00:00:00");
  EXPECT_EQ(withDate.GetMeta(AV_KEY_TITLE), "T");
  EXPECT_EQ(withDate.GetMeta(AV_KEY_ARTIST), "");

  Metadata noDate;
  noDate.SetMeta(AV_KEY_DATE_TIME_FORMAT, "kept");
  PopulateMeta(noDate);
  EXPECT_EQ(noDate.GetMeta(AV_KEY_DATE_TIME), "");
  EXPECT_EQ(noDate.GetMeta(AV_KEY_DATE_TIME_FORMAT), "kept");

  Metadata empty;
  PopulateMeta(empty);
  EXPECT_TRUE(empty.HasMeta(AV_KEY_DATE_TIME_FORMAT));
  EXPECT_EQ(empty.GetMeta(AV_KEY_DATE_TIME_FORMAT), "");
  for (const auto& [key, name] : AVMetadataKeyNames()) {
    EXPECT_TRUE(empty.HasMeta(key)) << name;
  }
}

TEST_F(MetadataTablesTest, ConvertToAVMetaTakesIntsAndTextsButNotMimeOrOtherTypes)
{
  Format format;
  format.PutStringValue(std::string(INNER_META_KEY_TITLE), "T");
  format.PutIntValue(std::string(INNER_META_KEY_VIDEO_WIDTH), -320);
  format.PutLongValue(std::string(INNER_META_KEY_VIDEO_HEIGHT), 240);
  format.PutStringValue(std::string(INNER_META_KEY_MIME_TYPE), "video/mp4");
  format.PutDoubleValue(std::string(INNER_META_KEY_SAMPLE_RATE), 44100.0);
  Metadata meta;
  meta.SetMeta(AV_KEY_TITLE, "old");
  ConvertToAVMeta(format, meta);
  EXPECT_EQ(meta.GetMeta(AV_KEY_TITLE), "T");
  EXPECT_EQ(meta.GetMeta(AV_KEY_VIDEO_WIDTH), "-320");
  EXPECT_FALSE(meta.HasMeta(AV_KEY_VIDEO_HEIGHT));
  EXPECT_FALSE(meta.HasMeta(AV_KEY_MIME_TYPE));
  EXPECT_FALSE(meta.HasMeta(AV_KEY_SAMPLE_RATE));
}

TEST_F(MetadataTablesTest, ArtPictureUpToOneMebibyteIsCopiedIntoAnArtpicBlock)
{
  struct Case {
    size_t size;
    bool kept;
  } cases[] = {{1, true}, {1048576, true}, {1048577, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < bytes.size(); i++) {
      bytes[i] = static_cast<uint8_t>(i * 7);
    }
    Format format;
    format.PutBuffer(std::string(INNER_META_KEY_IMAGE), bytes.data(), bytes.size());
    auto picture = AVMetaElemMetaCollector::DoFetchArtPicture(format);
    ASSERT_EQ(picture != nullptr, c.kept) << c.size;
    if (picture != nullptr) {
      ASSERT_EQ(static_cast<size_t>(picture->GetSize()), c.size);
      EXPECT_EQ(picture->GetFlags(), 2u);
      EXPECT_EQ(static_cast<AVSharedMemoryBase*>(picture.get())->GetName(), "artpic");
      EXPECT_EQ(std::memcmp(picture->GetBase(), bytes.data(), c.size), 0);
    }
  }
  EXPECT_EQ(AVMetaElemMetaCollector::DoFetchArtPicture(Format()), nullptr);
}

TEST_F(MetadataTablesTest, CollectorCreateKnowsThreeSourceTypes)
{
  EXPECT_NE(AVMetaElemMetaCollector::Create(TYPEFIND, nullptr), nullptr);
  EXPECT_NE(AVMetaElemMetaCollector::Create(DEMUXER, nullptr), nullptr);
  EXPECT_NE(AVMetaElemMetaCollector::Create(PARSER, nullptr), nullptr);
  EXPECT_EQ(AVMetaElemMetaCollector::Create(static_cast<AVMetaSourceType>(3), nullptr), nullptr);
}

TEST_F(MetadataTablesTest, FrameParametersAcceptOnlyTheirRanges)
{
  struct Case {
    int32_t option;
    int32_t width;
    int32_t height;
    int32_t format;
    bool ok;
  } cases[] = {
      {0, -1, -1, 2, true},      {3, 32, 32, 3, true},     {2, 7680, 4320, 5, true},
      {4, -1, -1, 2, false},     {-1, -1, -1, 2, false},   {0, -1, -1, 4, false},
      {0, -1, -1, 1, false},     {0, 31, -1, 2, false},    {0, 7681, -1, 2, false},
      {0, -1, 31, 2, false},     {0, -1, 4321, 2, false},  {0, -2, -1, 2, false},
      {0, 0, -1, 2, false},
  };
  for (const auto& c : cases) {
    OutputConfiguration config;
    config.dstWidth = c.width;
    config.dstHeight = c.height;
    config.colorFormat = static_cast<PixelFormat>(c.format);
    EXPECT_EQ(CheckFrameFetchParam(c.option, config), c.ok)
        << c.option << " " << c.width << "x" << c.height << " format " << c.format;
  }
}

TEST_F(MetadataTablesTest, PixelFormatsAndStatusTexts)
{
  ASSERT_EQ(PixelFormatInfos().size(), 3u);
  EXPECT_EQ(PixelFormatInfos().at(2).gstVideoFormat, "RGB16");
  EXPECT_EQ(PixelFormatInfos().at(2).bytesPerPixel, 2);
  EXPECT_EQ(PixelFormatInfos().at(3).gstVideoFormat, "RGBA");
  EXPECT_EQ(PixelFormatInfos().at(3).bytesPerPixel, 4);
  EXPECT_EQ(PixelFormatInfos().at(5).gstVideoFormat, "RGB");
  EXPECT_EQ(PixelFormatInfos().at(5).bytesPerPixel, 3);

  EXPECT_EQ(AVMetadataHelperEngineGstImpl::GetStatusDescription(1), "idle");
  EXPECT_EQ(AVMetadataHelperEngineGstImpl::GetStatusDescription(8), "playbackcomplete");
  EXPECT_EQ(AVMetadataHelperEngineGstImpl::GetStatusDescription(0), "PLAYER_STATUS_ILLEGAL");
  EXPECT_EQ(AVMetadataHelperEngineGstImpl::GetStatusDescription(9), "PLAYER_STATUS_ILLEGAL");

  // A missing option seeks to the previous key frame.
  EXPECT_EQ(FrameSeekModeTable().at(0), 0);
  EXPECT_EQ(FrameSeekModeTable().at(3), 3);
  EXPECT_EQ(FrameSeekModeTable().count(4), 0u);
}

TEST_F(MetadataTablesTest, ElementTypesComeFromFactoryMetadataDecoderBinFirst)
{
  struct Case {
    const char* factory;
    GstElemType type;
  } cases[] = {
      {"typefind", TYPEFIND_ELEM}, {"qtdemux", DEMUXER_ELEM},     {"matroskademux", DEMUXER_ELEM},
      {"h264parse", PARSER_ELEM},  {"mpegaudioparse", PARSER_ELEM}, {"avdec_h264", DECODER_ELEM},
      {"decodebin", DECODEBIN_ELEM}, {"identity", UNKNOWN_ELEM},  {"fakesink", UNKNOWN_ELEM},
  };
  for (const auto& c : cases) {
    GstElement* elem = gst_element_factory_make(c.factory, nullptr);
    ASSERT_NE(elem, nullptr) << c.factory;
    gst_object_ref_sink(elem);
    EXPECT_EQ(MatchElemType(*elem), c.type) << c.factory;
    gst_object_unref(elem);
  }
}

TEST_F(MetadataTablesTest, SinkProviderGivesOneVideoSinkAndANewAudioSinkEachCall)
{
  for (int32_t usage : {0, 1}) {
    AVMetaSinkProvider provider(usage);
    GstElement* video = provider.CreateVideoSink();
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(GST_OBJECT_NAME(video), "avmeta_vid_sink");
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(video)), usage == 0 ? "fakesink" : "appsink");
    EXPECT_EQ(provider.CreateVideoSink(), video);
    GstElement* audio = provider.CreateAudioSink();
    ASSERT_NE(audio, nullptr);
    EXPECT_STREQ(GST_OBJECT_NAME(audio), "avmeta_aud_sink");
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(audio)), "fakesink");
    gst_object_ref(audio);
    GstElement* second = provider.CreateAudioSink();
    EXPECT_NE(second, audio);
    // The provider dropped its reference on the first audio sink.
    EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(audio), 1);
    gst_object_unref(audio);
    EXPECT_EQ(provider.CreateSubtitleSink(), nullptr);
    EXPECT_EQ(provider.GetVideoSink(), nullptr);
  }
}

}  // namespace

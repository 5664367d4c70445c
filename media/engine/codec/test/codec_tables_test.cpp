// The codec engine's tables and the processors that turn a client's Format
// into port configurations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "codec_common.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "processor_base.h"
#include "sink_base.h"

namespace {
using namespace MIVO::Media;

// Checks the codec engine's lookup functions and processors with values at and just beyond their
// limits. The first tests call the tables directly. The later ones hand a Format to a processor in
// a fixed order: Init with the codec and the software flag, DoProcess to read the keys, then
// GetInputPortConfig and GetOutputPortConfig. A successful DoProcess does not promise a
// configuration, so the tests look at its code and the two pointers separately. The last test
// leaves the processors and writes an ADTS header into shared memory. The fixture initialises
// GStreamer before each body, because caps are built and read here.
class CodecTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { MIVO::Media::testing::InitGstOnce(); }
};

TEST_F(CodecTablesTest, LookupsGiveTheirTextsOrInvalid)
{
  struct Case {
    // Held as a std::string so that EXPECT_EQ compares the characters; two plain char pointers
    // would be compared by address.
    std::string got;
    const char* expected;
  } cases[] = {
      {PixelFormatToGst(YUVI420), "I420"},
      {PixelFormatToGst(SURFACE_FORMAT), "NV21"},
      {PixelFormatToGst(RGBA), "RGBA"},
      {PixelFormatToGst(static_cast<VideoPixelFormat>(0)), "Invalid"},
      {PixelFormatToGst(static_cast<VideoPixelFormat>(6)), "Invalid"},
      {AVCProfileToGst(AVC_PROFILE_HIGH_422), "high-4:2:2"},
      {AVCProfileToGst(static_cast<AVCProfile>(9)), "Invalid"},
      {HEVCProfileToGst(HEVC_PROFILE_MAIN_10), "main-10"},
      {HEVCProfileToGst(static_cast<HEVCProfile>(3)), "Invalid"},
      {MPEG4ProfileToGst(static_cast<MPEG4Profile>(12)), "simple"},
      {MPEG4ProfileToGst(static_cast<MPEG4Profile>(16)), "Invalid"},
      {RawAudioFormatToGst(MIVO::AudioStandard::SAMPLE_S16LE), "S16LE"},
      {RawAudioFormatToGst(static_cast<MIVO::AudioStandard::AudioSampleFormat>(4)), "Invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST_F(CodecTablesTest, MimeTypesMapExactlyAndMissesLeaveTheKind)
{
  // The match is on the whole string and its case: an upper-case spelling or one trailing blank is
  // enough to miss.
  struct Case {
    const char* mime;
    int32_t result;
    int32_t kind;
  } cases[] = {
      {"video/avc", MSERR_OK, CODEC_MIME_TYPE_VIDEO_AVC},
      {"audio/mp4a-latm", MSERR_OK, CODEC_MIME_TYPE_AUDIO_AAC},
      {"audio/opus", MSERR_OK, CODEC_MIME_TYPE_AUDIO_OPUS},
      {"AUDIO/MP4A-LATM", MSERR_INVALID_VAL, -1},
      {"audio/mp4a-latm ", MSERR_INVALID_VAL, -1},
      {"video/x-unknown", MSERR_INVALID_VAL, -1},
      {"", MSERR_INVALID_VAL, -1},
  };
  for (const Case& c : cases) {
    // Starting from -1 makes a write on the failure path visible: a miss must return its error and
    // still leave -1 here.
    InnerCodecMimeType kind = static_cast<InnerCodecMimeType>(-1);
    EXPECT_EQ(MapCodecMime(c.mime, kind), c.result) << c.mime;
    EXPECT_EQ(kind, c.kind) << c.mime;
  }
}

TEST_F(CodecTablesTest, CapsToFormatSharesOneVariableBetweenItsReads)
{
  // For audio caps the rate is read before the channels, for video the width before the height.
  // With only rate=44100 given, the read of the channels fails and leaves the variable alone, so
  // channel_count is stored as 44100 too.
  struct Case {
    const char* caps;
    const char* first;
    int32_t firstValue;
    const char* second;
    int32_t secondValue;
  } cases[] = {
      {"video/x-raw, width=(int)1280, height=(int)720", "width", 1280, "height", 720},
      {"audio/x-raw, rate=(int)48000, channels=(int)2", "sample_rate", 48000, "channel_count", 2},
      // A missing second field repeats the first; a missing first is 0.
      {"audio/x-raw, rate=(int)44100", "sample_rate", 44100, "channel_count", 44100},
      {"video/x-raw, height=(int)480", "width", 0, "height", 480},
  };
  for (const Case& c : cases) {
    GstCaps* caps = gst_caps_from_string(c.caps);
    Format format;
    EXPECT_EQ(CapsToFormat(caps, format), MSERR_OK);
    int32_t value = -1;
    // Both keys must exist even when the caps lack the field, so a caller cannot tell a missing
    // field from a real one by GetIntValue's result.
    EXPECT_TRUE(format.GetIntValue(c.first, value));
    EXPECT_EQ(value, c.firstValue) << c.caps;
    EXPECT_TRUE(format.GetIntValue(c.second, value));
    EXPECT_EQ(value, c.secondValue) << c.caps;
    // The test still owns its reference after CapsToFormat and has to drop it itself on each turn.
    gst_caps_unref(caps);
  }
  // Empty caps hold no structure to read from, which is an error, unlike a structure that merely
  // lacks fields.
  GstCaps* empty = gst_caps_new_empty();
  Format format;
  EXPECT_EQ(CapsToFormat(empty, format), MSERR_UNKNOWN);
  gst_caps_unref(empty);
}

TEST_F(CodecTablesTest, PixelBufferSizeRoundsUpInThirtyTwoBits)
{
  // The rounding applies to the finished byte count, not to the width or height. For YUVI420 at 33
  // x 33, 33 * 33 * 3 / 2 is 1633, and the next multiple of 16 is 1648; 1920 x 1080 in NV12 is a
  // multiple already and stays 3110400. A zero width, a zero alignment or an unknown pixel format
  // gives 0. In the last row the product is 2^33 + 65536, of which 65536 survives in 32 bits, and
  // half of that is 32768.
  struct Case {
    int32_t pixel;
    uint32_t width;
    uint32_t height;
    uint32_t alignment;
    uint32_t expected;
  } cases[] = {
      {NV12, 1920, 1080, 16, 3110400},
      {RGBA, 1920, 1080, 64, 8294400},
      {YUVI420, 33, 33, 16, 1648},
      {YUVI420, 0, 1080, 16, 0},
      {YUVI420, 16, 16, 0, 0},
      {6, 16, 16, 16, 0},
      // 65536 x 65536 wraps to 0.
      {RGBA, 65536, 65536, 16, 0},
      // 65536 x 43691 x 3 wraps before the halving.
      {NV21, 65536, 43691, 1, static_cast<uint32_t>((65536ULL * 43691ULL * 3ULL) % (1ULL << 32)) / 2},
  };
  for (const Case& c : cases) {
    // The table keeps the pixel format as a plain integer so that a value outside the enum, 6, can
    // be passed as well.
    EXPECT_EQ(PixelBufferSize(static_cast<VideoPixelFormat>(c.pixel), c.width, c.height, c.alignment), c.expected)
        << c.pixel << " " << c.width << "x" << c.height;
  }
}

TEST_F(CodecTablesTest, AacSamplingIndexIsTheFirstRateNotAbove)
{
  // The rates are searched from the highest down. 50000 passes over 96000, 88200 and 64000 and
  // stops at 48000, index 3; 44099 just misses 44100 and falls to 32000, index 5. Anything from
  // 96000 up gives 0, and a rate below the last entry, 7350, gives 13, one past the table.
  struct Case {
    int32_t rate;
    int32_t index;
  } cases[] = {{96000, 0}, {192000, 0}, {50000, 3}, {44100, 4}, {44099, 5}, {8000, 11}, {7350, 12}, {7000, 13}};
  for (const Case& c : cases) {
    EXPECT_EQ(AacSampleRateIndex(c.rate), c.index) << c.rate;
  }
}

// Supplies the three integer keys with which the audio processors get through DoProcess, so a test
// varies only the values it is about.
Format AudioFormat(int32_t channels, int32_t rate, int32_t sampleFormat = 1)
{
  Format format;
  (void)format.PutIntValue("channel_count", channels);
  (void)format.PutIntValue("sample_rate", rate);
  (void)format.PutIntValue("audio_sample_format", sampleFormat);
  return format;
}

// The video counterpart. The frame rate is the same for all callers, which leaves the size and the
// pixel format as the only inputs that differ.
Format VideoFormat(int32_t width, int32_t height, int32_t pixel = YUVI420)
{
  Format format;
  (void)format.PutIntValue("width", width);
  (void)format.PutIntValue("height", height);
  (void)format.PutIntValue("pixel_format", pixel);
  (void)format.PutIntValue("frame_rate", 30);
  return format;
}

TEST_F(CodecTablesTest, MandatoryKeysAreReadInOrderAndRangesCheckedAtConfiguration)
{
  ProcessorAdecImpl adec;
  Format missing;
  (void)missing.PutIntValue("channel_count", 2);
  (void)missing.PutStringValue("sample_rate", "44100");  // not an integer
  // An absent or mistyped mandatory key is reported here, by DoProcess itself. The out-of-range
  // values further down pass this step and show only as null configurations.
  EXPECT_EQ(adec.DoProcess(missing), MSERR_INVALID_VAL);

  // Both ends of the channel range are tried: 1 and 6 are accepted, 0 and 7 refused. Each refused
  // row has one bad value only, so the other cannot be the cause.
  struct AudioCase {
    int32_t channels;
    int32_t rate;
    bool configured;
  } audio[] = {{1, 8000, true}, {6, 48000, true}, {7, 48000, false}, {0, 48000, false}, {2, 0, false}};
  for (const AudioCase& c : audio) {
    // The casts give the list a single element type. Both objects exist before the first turn, but
    // each gets its owner only in its own turn, so the body must not return early; that is why it
    // uses EXPECT and not ASSERT.
    for (ProcessorBase* processor : {static_cast<ProcessorBase*>(new ProcessorAdecImpl),
                                     static_cast<ProcessorBase*>(new ProcessorAencImpl)}) {
      std::unique_ptr<ProcessorBase> owned(processor);
      (void)processor->Init(CODEC_MIME_TYPE_AUDIO_AAC, true);
      // The result is MSERR_OK for the refused rows too, since the keys are present and of the
      // right type.
      EXPECT_EQ(processor->DoProcess(AudioFormat(c.channels, c.rate)), MSERR_OK);
      EXPECT_EQ(processor->GetInputPortConfig() != nullptr, c.configured) << c.channels << " " << c.rate;
      EXPECT_EQ(processor->GetOutputPortConfig() != nullptr, c.configured) << c.channels << " " << c.rate;
    }
  }
  // The upper limits are exclusive: 7999 x 4999 is accepted, while a width of 8000 or a height of
  // 5000 is refused even when the other side is small.
  struct VideoCase {
    int32_t width;
    int32_t height;
    bool configured;
  } video[] = {{7999, 4999, true}, {8000, 1080, false}, {1920, 5000, false}, {0, 1080, false}, {1, 1, true}};
  for (const VideoCase& c : video) {
    ProcessorVdecImpl vdec;
    (void)vdec.Init(CODEC_MIME_TYPE_VIDEO_AVC, true);
    EXPECT_EQ(vdec.DoProcess(VideoFormat(c.width, c.height)), MSERR_OK);
    EXPECT_EQ(vdec.GetInputPortConfig() != nullptr, c.configured) << c.width << "x" << c.height;
    EXPECT_EQ(vdec.GetOutputPortConfig() != nullptr, c.configured) << c.width << "x" << c.height;
  }
}

TEST_F(CodecTablesTest, VideoDecoderOptionalKeys)
{
  // Without a usable max_input_size the input buffer is one frame, 1280 * 720 * 3 / 2 = 1382400
  // bytes. A positive value replaces that even when smaller, as 100000 does, but is capped at
  // 3150000; zero and negative values count as not given. The rotation is stricter: the integer 45
  // makes DoProcess fail.
  struct Case {
    const char* key;
    bool asText;
    int32_t value;
    int32_t result;
    uint32_t inputSize;
    int32_t rotation;
  } cases[] = {
      {"rotation_angle", false, 90, MSERR_OK, 1382400, 90},
      {"rotation_angle", false, 45, MSERR_INVALID_VAL, 0, 0},
      {"rotation_angle", true, 45, MSERR_OK, 1382400, 0},  // not an integer: ignored
      {"max_input_size", false, 5000000, MSERR_OK, 3150000, 0},
      {"max_input_size", false, 100000, MSERR_OK, 100000, 0},
      {"max_input_size", false, 0, MSERR_OK, 1382400, 0},
      {"max_input_size", false, -5, MSERR_OK, 1382400, 0},
  };
  for (const Case& c : cases) {
    ProcessorVdecImpl vdec;
    (void)vdec.Init(CODEC_MIME_TYPE_VIDEO_AVC, true);
    Format format = VideoFormat(1280, 720);
    // The same key and digits are stored under another type, so text 45 and integer 45 differ in
    // nothing but how the Format holds them.
    if (c.asText) {
      (void)format.PutStringValue(c.key, std::to_string(c.value));
    } else {
      (void)format.PutIntValue(c.key, c.value);
    }
    EXPECT_EQ(vdec.DoProcess(format), c.result) << c.key << " " << c.value;
    // A refused format has no configurations to look at, so the size and rotation in its row are
    // not compared.
    if (c.result != MSERR_OK) {
      continue;
    }
    auto input = vdec.GetInputPortConfig();
    auto output = vdec.GetOutputPortConfig();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(input->bufferSize_, c.inputSize) << c.key << " " << c.value;
    // A literal, not a table column, because max_input_size affects the input side alone: with
    // 5000000 asked for, the input gets 3150000 and the output remains at one frame.
    EXPECT_EQ(output->bufferSize_, 1382400u);
    EXPECT_EQ(output->videoRotation_, c.rotation);
  }
}

TEST_F(CodecTablesTest, ConfigurationsPerCodec)
{
  struct Case {
    const char* what;
    AVCodecType type;
    InnerCodecMimeType codec;
    bool software;
    const char* inputCaps;  // null: no configuration
    // Null for the MP3, H.263 and MPEG-2 encoders: these still get an input configuration but no
    // output one.
    const char* outputCaps;
    // This and the parser flag depend on the software argument as well as the codec. The software
    // AVC decoder wants both, the hardware one neither, though their caps have the same names.
    bool codecData;
    bool parser;
    uint32_t inputSize;
  } cases[] = {
      {"flac decoder", AVCODEC_TYPE_AUDIO_DECODER, CODEC_MIME_TYPE_AUDIO_FLAC, true, "audio/x-flac", "audio/x-raw",
       false, true, 100000},
      {"vorbis decoder", AVCODEC_TYPE_AUDIO_DECODER, CODEC_MIME_TYPE_AUDIO_VORBIS, true, "audio/x-vorbis",
       "audio/x-raw", true, false, 100000},
      {"mp3 decoder", AVCODEC_TYPE_AUDIO_DECODER, CODEC_MIME_TYPE_AUDIO_MPEG, true, "audio/mpeg", "audio/x-raw",
       false, false, 100000},
      {"avc decoder, software", AVCODEC_TYPE_VIDEO_DECODER, CODEC_MIME_TYPE_VIDEO_AVC, true, "video/x-h264",
       "video/x-raw", true, true, 1382400},
      {"hevc decoder, software", AVCODEC_TYPE_VIDEO_DECODER, CODEC_MIME_TYPE_VIDEO_HEVC, true, "video/x-h265",
       "video/x-raw", false, true, 1382400},
      {"avc decoder, hardware", AVCODEC_TYPE_VIDEO_DECODER, CODEC_MIME_TYPE_VIDEO_AVC, false, "video/x-h264",
       "video/x-raw", false, false, 1382400},
      {"aac encoder", AVCODEC_TYPE_AUDIO_ENCODER, CODEC_MIME_TYPE_AUDIO_AAC, true, "audio/x-raw", "audio/mpeg", false,
       false, 50000},
      {"mp3 encoder", AVCODEC_TYPE_AUDIO_ENCODER, CODEC_MIME_TYPE_AUDIO_MPEG, true, "audio/x-raw", nullptr, false,
       false, 50000},
      {"h263 encoder", AVCODEC_TYPE_VIDEO_ENCODER, CODEC_MIME_TYPE_VIDEO_H263, true, "video/x-raw", nullptr, false,
       false, 1382400},
      {"mpeg2 encoder", AVCODEC_TYPE_VIDEO_ENCODER, CODEC_MIME_TYPE_VIDEO_MPEG2, true, "video/x-raw", nullptr, false,
       false, 1382400},
      {"hevc encoder", AVCODEC_TYPE_VIDEO_ENCODER, CODEC_MIME_TYPE_VIDEO_HEVC, true, "video/x-raw", "video/x-h265",
       false, false, 1382400},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ProcessorBase> processor;
    // The type chooses only the class; the codec and the software flag reach it through Init,
    // which has to come before DoProcess.
    switch (c.type) {
      case AVCODEC_TYPE_AUDIO_DECODER:
        processor = std::make_unique<ProcessorAdecImpl>();
        break;
      case AVCODEC_TYPE_AUDIO_ENCODER:
        processor = std::make_unique<ProcessorAencImpl>();
        break;
      case AVCODEC_TYPE_VIDEO_DECODER:
        processor = std::make_unique<ProcessorVdecImpl>();
        break;
      default:
        processor = std::make_unique<ProcessorVencImpl>();
        break;
    }
    (void)processor->Init(c.codec, c.software);
    // Audio and video processors read different keys, so each needs the Format from its own
    // helper.
    bool audio = c.type == AVCODEC_TYPE_AUDIO_DECODER || c.type == AVCODEC_TYPE_AUDIO_ENCODER;
    // ASSERT, as the configurations mean nothing after a failure. Encoders without an output
    // configuration pass here too; their lack shows only in the null pointer below.
    ASSERT_EQ(processor->DoProcess(audio ? AudioFormat(2, 44100) : VideoFormat(1280, 720)), MSERR_OK) << c.what;
    auto input = processor->GetInputPortConfig();
    auto output = processor->GetOutputPortConfig();
    ASSERT_NE(input, nullptr) << c.what;
    // Compares the media type only, not the fields. The structure and its name belong to the caps,
    // so neither is freed.
    EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(input->caps_, 0)), c.inputCaps) << c.what;
    EXPECT_EQ(input->needCodecData_, c.codecData) << c.what;
    EXPECT_EQ(input->needParser_, c.parser) << c.what;
    EXPECT_EQ(input->bufferSize_, c.inputSize) << c.what;
    if (c.outputCaps == nullptr) {
      EXPECT_EQ(output, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(output, nullptr) << c.what;
    EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(output->caps_, 0)), c.outputCaps) << c.what;
  }
}

TEST_F(CodecTablesTest, AacEncoderAnnouncesAdtsFieldsAndOpusNone)
{
  // Stereo at 44100 Hz: the rate index 4 is the one AacSampleRateIndex gives for that rate, and
  // the channel configuration equals the channel count.
  ProcessorAencImpl aac;
  (void)aac.Init(CODEC_MIME_TYPE_AUDIO_AAC, true);
  ASSERT_EQ(aac.DoProcess(AudioFormat(2, 44100)), MSERR_OK);
  auto output = aac.GetOutputPortConfig();
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->needAdtsHeader_);
  EXPECT_EQ(output->aacStreamFormat_, 1);
  EXPECT_EQ(output->audioObjectType_, 2);
  EXPECT_EQ(output->sampleRateIndex_, 4);
  EXPECT_EQ(output->channelConfig_, 2);
  // Must be 64 bits wide, since gst_structure_get writes a whole guint64 for a bitmask field.
  guint64 mask = 0;
  auto input = aac.GetInputPortConfig();
  ASSERT_TRUE(gst_structure_get(gst_caps_get_structure(input->caps_, 0), "channel-mask", GST_TYPE_BITMASK, &mask,
                                nullptr));
  EXPECT_EQ(mask, 0x3u);  // front left and right

  ProcessorAencImpl opus;
  (void)opus.Init(CODEC_MIME_TYPE_AUDIO_OPUS, true);
  ASSERT_EQ(opus.DoProcess(AudioFormat(2, 48000)), MSERR_OK);
  auto opusOutput = opus.GetOutputPortConfig();
  ASSERT_NE(opusOutput, nullptr);
  EXPECT_FALSE(opusOutput->needAdtsHeader_);
  // Stays 0 although 48000 Hz would be index 3 for AAC: the ADTS fields are not filled in for
  // Opus.
  EXPECT_EQ(opusOutput->sampleRateIndex_, 0);
}

TEST_F(CodecTablesTest, AdtsHeaderIsWrittenInPlaceInFrontOfTheFrame)
{
  // 120 bytes leave room for the 100-byte frame and the 7-byte header, with 13 to spare.
  auto block = AVSharedMemoryBase::CreateFromLocal(120, AVSharedMemory::FLAGS_READ_WRITE, "adts");
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; i++) {
    // The bytes run from 1 to 100 without repeats, so a frame moved by the wrong distance cannot
    // pass for the right one.
    block->GetBase()[i] = static_cast<uint8_t>(i + 1);
  }
  ASSERT_EQ(SinkBytebufferImpl::AddAdtsHead(block.get(), 100, 2, 4, 2), MSERR_OK);
  const uint8_t header[] = {0xFF, 0xF1, 0x50, 0x80, 0x0D, 0x7F, 0xFC};
  EXPECT_EQ(std::memcmp(block->GetBase(), header, sizeof(header)), 0);
  for (int i = 0; i < 100; i++) {
    // The frame moves from bytes 0-99 to 7-106. The two ranges overlap, so a plain forward copy
    // would overwrite bytes 7 onwards before reading them.
    ASSERT_EQ(block->GetBase()[7 + i], static_cast<uint8_t>(i + 1)) << i;
  }
  // No room for the header, nothing at all, no frame.
  EXPECT_EQ(SinkBytebufferImpl::AddAdtsHead(block.get(), 114, 2, 4, 2), MSERR_UNKNOWN);
  EXPECT_EQ(SinkBytebufferImpl::AddAdtsHead(block.get(), 0, 2, 4, 2), MSERR_UNKNOWN);
  EXPECT_EQ(SinkBytebufferImpl::AddAdtsHead(nullptr, 10, 2, 4, 2), MSERR_UNKNOWN);
}

}  // namespace

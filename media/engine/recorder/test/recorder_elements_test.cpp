// The recorder elements through the registry: parameter checks, readiness,
// capability ranges, descriptor modes, location and rotation, the drain and
// the encoders' message answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <optional>

#include "media_errors.h"
#include "mivo_testing/wait_until.h"
#include "recorder_test_util.h"

namespace MIVO {
namespace Media {
namespace {

using recorder_testing::Create;
using recorder_testing::Logged;
using recorder_testing::TempFile;

// Base of all the tests below. GStreamer is initialised once for the suite, while each test gets
// its own log capture, because several outcomes show only in the log text.
class RecorderElementsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }
  MIVO::testing::LogCapture logs_;
};

// Exposes the protected helpers.
class ProbeElement : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  // Succeeds without making a media element, so the helpers can be tested on a directly
  // constructed object, outside the registry.
  int32_t Init() override { return MSERR_OK; }
  using RecorderElement::CheckAllParamsConfigured;
  using RecorderElement::CheckRangeValid;
  // Marks a type as configured without going through Configure, so a test can choose the exact
  // state to check.
  void Record(int32_t type) { configuredParams_.insert(type); }
};

// Covers the three refusals of the registry: an unknown key, an element whose Init fails, and a
// second registration under a key already taken.
TEST_F(RecorderElementsTest, RegistryRefusesUnknownKeysAndFailedInits)
{
  EXPECT_EQ(Create("NoSuchElement", 0, -1), nullptr);
  EXPECT_TRUE(Logged(logs_.Take(), "key NoSuchElement not registered !"));
  // Kind 5 has no stream type: Init fails and no element comes back.
  EXPECT_EQ(Create("VideoSource", 0x100, 5), nullptr);
  EXPECT_TRUE(Logged(logs_.Take(), "init element for key(VideoSource) failed !"));
  // Identical arguments must still give two separate objects, so the registry may not cache or
  // share elements.
  auto first = Create("VideoSource", 0x100, 0);
  auto second = Create("VideoSource", 0x100, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The creator offered here returns null. If it replaced the real one, later tests could no
  // longer create a VideoSource.
  EXPECT_EQ(RecorderElementFactory::GetInstance().RegisterElement(
                "VideoSource", [](const RecorderElement::CreateParam&) { return nullptr; }),
            MSERR_INVALID_OPERATION);
}

// The message names the whole expected list, not just what is missing: the sample rate appears
// although it was recorded. A type without a text of its own, here APP_INFO, is printed by number.
// An empty list counts as fully configured.
TEST_F(RecorderElementsTest, ParamsConfiguredTextListsEveryExpectedTypeWithTrailingSeparator)
{
  ProbeElement elem({{0x200, 1}, "AudioSource"});
  EXPECT_TRUE(elem.CheckAllParamsConfigured({}));
  elem.Record(AUDIO_SAMPLERATE);
  EXPECT_FALSE(elem.CheckAllParamsConfigured({AUDIO_SAMPLERATE, AUDIO_CHANNELS, APP_INFO}));
  EXPECT_TRUE(Logged(logs_.Take(),
                     "AudioSource, Fail ! Not all expected parameters are configured: audio samplerate, "
                     "audio channels, unknown param type:65539, "));
  elem.Record(OUT_FILE_DESCRIPTOR);
  EXPECT_FALSE(elem.CheckAllParamsConfigured({OUT_FILE_DESCRIPTOR, OUTPUT_FORMAT}));
  EXPECT_TRUE(Logged(logs_.Take(), "configured: out file descripter, output file format, "));
}

// The range {0, 0} means no limit, so -5 and 1 << 30 both pass. Otherwise both ends belong to the
// range: 8000 and 96000 are valid, 7999 and 96001 are not.
TEST_F(RecorderElementsTest, RangeCheck)
{
  struct Case {
    Range range;
    int32_t value;
    bool valid;
  } cases[] = {
      {{0, 0}, -5, true}, {{0, 0}, 1 << 30, true}, {{8000, 96000}, 8000, true},
      {{8000, 96000}, 96000, true}, {{8000, 96000}, 7999, false}, {{8000, 96000}, 96001, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProbeElement::CheckRangeValid(c.range, c.value), c.valid) << c.range.min << " " << c.value;
  }
}

// Each row configures a new element with a single parameter, so no row depends on another. Besides
// bad values, the table pins down that a foreign type is accepted whatever it holds: AudioSource
// takes a 0 x 0 video size, and VideoParse a size of -1 x -1.
TEST_F(RecorderElementsTest, ParameterChecks)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* key;
    int32_t sourceId;
    int32_t kind;
    std::shared_ptr<RecorderParam> param;
    int32_t expected;
  } cases[] = {
      {"AudioSource", 0x200, 1, std::make_shared<AudioSampleRateParam>(0), MSERR_INVALID_VAL},
      {"AudioSource", 0x200, 1, std::make_shared<AudioChannelsParam>(-1), MSERR_INVALID_VAL},
      {"AudioSource", 0x200, 1, std::make_shared<AudioBitRateParam>(0), MSERR_INVALID_VAL},
      {"AudioSource", 0x200, 1, std::make_shared<AudioSampleRateParam>(48000), MSERR_OK},
      {"AudioSource", 0x200, 1, std::make_shared<VideoSizeParam>(0, 0), MSERR_OK},
      {"VideoSource", 0x100, 0, std::make_shared<VideoSizeParam>(0, 480), MSERR_INVALID_VAL},
      {"VideoSource", 0x100, 0, std::make_shared<VideoFrameRateParam>(0), MSERR_INVALID_VAL},
      {"VideoSource", 0x100, 0, std::make_shared<CaptureRateParam>(0.0), MSERR_OK},
      {"VideoSource", 0x100, 0, std::make_shared<CaptureRateParam>(-0.5), MSERR_INVALID_VAL},
      {"VideoSource", 0x100, 0, std::make_shared<CaptureRateParam>(nan), MSERR_INVALID_VAL},
      {"VideoSource", 0x100, 0, std::make_shared<SurfaceParam>(), MSERR_INVALID_VAL},
      {"AudioEncoder", 0x200, 1, std::make_shared<AudioEncodeFormatParam>(0), MSERR_OK},
      {"AudioEncoder", 0x200, 1, std::make_shared<AudioEncodeFormatParam>(1), MSERR_INVALID_VAL},
      {"AudioEncoder", 0x200, 1, std::make_shared<AudioBitRateParam>(0), MSERR_INVALID_VAL},
      {"VideoEncoder", 0x100, 0, std::make_shared<VideoEncodeFormatParam>(0), MSERR_OK},
      {"VideoEncoder", 0x100, 0, std::make_shared<VideoEncodeFormatParam>(6), MSERR_OK},
      {"VideoEncoder", 0x100, 0, std::make_shared<VideoEncodeFormatParam>(3), MSERR_INVALID_VAL},
      {"VideoEncoder", 0x100, 0, std::make_shared<VideoBitRateParam>(0), MSERR_INVALID_VAL},
      {"MuxSinkBin", 0, -1, std::make_shared<OutputFormat>(1), MSERR_INVALID_VAL},
      {"MuxSinkBin", 0, -1, std::make_shared<OutputFormat>(6), MSERR_OK},
      {"MuxSinkBin", 0, -1, std::make_shared<MaxDurationParam>(0), MSERR_INVALID_VAL},
      {"MuxSinkBin", 0, -1, std::make_shared<MaxFileSizeParam>(0), MSERR_INVALID_VAL},
      {"MuxSinkBin", 0, -1, std::make_shared<NextOutputFdParam>(-1), MSERR_OK},
      {"VideoParse", 0, -1, std::make_shared<VideoSizeParam>(-1, -1), MSERR_OK},
  };
  for (const auto& c : cases) {
    // Many rows share a key, so a failure report needs the parameter type as well to identify the
    // row.
    SCOPED_TRACE(std::string(c.key) + " type " + std::to_string(c.param->type));
    auto elem = Create(c.key, c.sourceId, c.kind);
    ASSERT_NE(elem, nullptr);
    EXPECT_EQ(elem->Configure(*c.param), c.expected);
  }
}

// Adds parameters step by step and asks for readiness in between, which shows what is required and
// what is optional. Audio needs sample rate, channels and application identity; video needs the
// size alone; the mux is not satisfied with an output format.
TEST_F(RecorderElementsTest, ReadinessNeedsTheRequiredParameters)
{
  auto audio = Create("AudioSource", 0x200, 1);
  ASSERT_NE(audio, nullptr);
  ASSERT_EQ(audio->Configure(AudioSampleRateParam(48000)), MSERR_OK);
  ASSERT_EQ(audio->Configure(AudioChannelsParam(2)), MSERR_OK);
  EXPECT_EQ(audio->CheckConfigReady(), MSERR_INVALID_OPERATION);  // no application identity
  ASSERT_EQ(audio->Configure(AppInfo(1, 2, 3, 4)), MSERR_OK);
  EXPECT_EQ(audio->CheckConfigReady(), MSERR_OK);  // the bit rate may be left out

  auto video = Create("VideoSource", 0x100, 0);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->CheckConfigReady(), MSERR_INVALID_OPERATION);
  ASSERT_EQ(video->Configure(VideoSizeParam(640, 480)), MSERR_OK);
  EXPECT_EQ(video->CheckConfigReady(), MSERR_OK);

  auto mux = Create("MuxSinkBin", 0, -1);
  ASSERT_NE(mux, nullptr);
  ASSERT_EQ(mux->Configure(OutputFormat(2)), MSERR_OK);
  EXPECT_EQ(mux->CheckConfigReady(), MSERR_INVALID_OPERATION);  // no descriptor

  auto encoder = Create("VideoEncoder", 0x100, 0);
  ASSERT_NE(encoder, nullptr);
  // The video encoder has no media element until an encode format is configured, so a new one
  // cannot be ready.
  EXPECT_EQ(encoder->GetGstElement(), nullptr);
  EXPECT_EQ(encoder->CheckConfigReady(), MSERR_INVALID_OPERATION);
}

// Configure accepts every value here; it is CheckConfigReady that compares them with the
// capabilities. Most failing rows step just past a limit in a single value, for example width 4097
// against a maximum of 4096, so the cause of each refusal is clear.
TEST_F(RecorderElementsTest, CapabilityRanges)
{
  // The capability file: avenc_aac 8000-448000 bit/s, 1-6 channels, the AAC
  // rates; avenc_mpeg4 2-4096 x 2-4096, 1-120 fps, 1-80000000 bit/s.
  struct AudioCase {
    // An empty optional means the parameter is never configured. The last row leaves out all three
    // and still expects MSERR_OK, so absent values are not judged.
    std::optional<int32_t> bitRate;
    std::optional<int32_t> channels;
    std::optional<int32_t> sampleRate;
    int32_t expected;
  } audioCases[] = {
      {64000, 2, 48000, MSERR_OK},
      {500000, std::nullopt, std::nullopt, MSERR_UNSUPPORTED_AUDIO_PARAMS},
      {std::nullopt, 7, std::nullopt, MSERR_UNSUPPORTED_AUDIO_PARAMS},
      {std::nullopt, std::nullopt, 47999, MSERR_UNSUPPORTED_AUDIO_PARAMS},
      {std::nullopt, std::nullopt, std::nullopt, MSERR_OK},
  };
  for (const auto& c : audioCases) {
    auto elem = Create("AudioEncoder", 0x200, 1);
    ASSERT_NE(elem, nullptr);
    ASSERT_EQ(elem->Configure(AudioEncodeFormatParam(3)), MSERR_OK);
    // Parameters left empty must be skipped rather than sent as 0, which Configure refuses for a
    // bit rate.
    if (c.bitRate) ASSERT_EQ(elem->Configure(AudioBitRateParam(*c.bitRate)), MSERR_OK);
    if (c.channels) ASSERT_EQ(elem->Configure(AudioChannelsParam(*c.channels)), MSERR_OK);
    if (c.sampleRate) ASSERT_EQ(elem->Configure(AudioSampleRateParam(*c.sampleRate)), MSERR_OK);
    EXPECT_EQ(elem->CheckConfigReady(), c.expected) << c.bitRate.value_or(0) << " " << c.channels.value_or(0);
  }
  struct VideoCase {
    int32_t width;
    int32_t height;
    int32_t frameRate;
    int32_t bitRate;
    int32_t expected;
  } videoCases[] = {
      {640, 480, 30, 2000000, MSERR_OK},
      {4097, 480, 30, 2000000, MSERR_UNSUPPORTED_VIDEO_PARAMS},
      {640, 4097, 30, 2000000, MSERR_UNSUPPORTED_VIDEO_PARAMS},
      {640, 480, 121, 2000000, MSERR_UNSUPPORTED_VIDEO_PARAMS},
      {640, 480, 30, 80000001, MSERR_UNSUPPORTED_VIDEO_PARAMS},
  };
  for (const auto& c : videoCases) {
    auto elem = Create("VideoEncoder", 0x100, 0);
    ASSERT_NE(elem, nullptr);
    // The bit rate comes first: it must still reach the encoder created later.
    ASSERT_EQ(elem->Configure(VideoBitRateParam(c.bitRate)), MSERR_OK);
    ASSERT_EQ(elem->Configure(VideoEncodeFormatParam(6)), MSERR_OK);
    ASSERT_EQ(elem->Configure(VideoSizeParam(c.width, c.height)), MSERR_OK);
    ASSERT_EQ(elem->Configure(VideoFrameRateParam(c.frameRate)), MSERR_OK);
    EXPECT_EQ(elem->CheckConfigReady(), c.expected) << c.width << "x" << c.height << "@" << c.frameRate;
    // The encoder's bitrate property is 64 bits wide and g_object_get writes that many through the
    // pointer, so a 32-bit variable would be overrun.
    gint64 applied = 0;
    g_object_get(elem->GetGstElement(), "bitrate", &applied, nullptr);
    // Holds for the refused rows too: 80000001 reaches the encoder even though the readiness check
    // then rejects it.
    EXPECT_EQ(applied, c.bitRate);
  }
}

// The output descriptor must allow writing, so O_RDONLY is refused while O_WRONLY and O_RDWR pass.
TEST_F(RecorderElementsTest, OutputDescriptorModes)
{
  TempFile file;
  struct Case {
    int flags;
    int32_t expected;
  } cases[] = {{O_WRONLY, MSERR_OK}, {O_RDWR, MSERR_OK}, {O_RDONLY, MSERR_INVALID_VAL}};
  for (const auto& c : cases) {
    auto mux = Create("MuxSinkBin", 0, -1);
    ASSERT_NE(mux, nullptr);
    int fd = file.Open(c.flags);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mux->Configure(OutputFdParam(fd)), c.expected) << c.flags;
    // The caller's descriptor stays the caller's.
    EXPECT_NE(fcntl(fd, F_GETFL), -1);
    close(fd);
  }
  // The mux is created before the descriptor is opened and closed, so nothing opened during its
  // creation can take over the freed number and make it valid again.
  auto mux = Create("MuxSinkBin", 0, -1);
  int closed = file.Open(O_WRONLY);
  close(closed);
  EXPECT_EQ(mux->Configure(OutputFdParam(closed)), MSERR_INVALID_VAL);
  EXPECT_TRUE(Logged(logs_.Take(), "Fail to get File Status Flags"));
}

// Descriptor 0 is valid, so Reset has to close it like any other; a test for numbers above 0 would
// leak it. The test frees 0 for a moment to force this case.
TEST_F(RecorderElementsTest, ResetClosesADuplicateNumberedZero)
{
  TempFile file;
  int fd = file.Open(O_WRONLY);
  // The test's own descriptor must not be 0, or closing 0 below would close the file before
  // Configure sees it.
  ASSERT_GT(fd, 0);
  auto mux = Create("MuxSinkBin", 0, -1);
  ASSERT_NE(mux, nullptr);
  // With 0 free, the duplicate takes it.
  int stash = dup(0);
  // Checked before 0 is closed, because without this copy the standard input could not be
  // restored.
  ASSERT_GE(stash, 0);
  close(0);
  EXPECT_EQ(mux->Configure(OutputFdParam(fd)), MSERR_OK);
  // The results are kept in variables and checked at the end. A fatal assertion at this point
  // would leave the test process without its standard input.
  bool zeroTaken = fcntl(0, F_GETFD) != -1;
  EXPECT_EQ(mux->Reset(), MSERR_OK);
  bool zeroClosed = fcntl(0, F_GETFD) == -1;
  EXPECT_EQ(mux->Reset(), MSERR_OK);  // a second Reset finds nothing
  // Puts the original standard input back under number 0 for the tests that follow.
  dup2(stash, 0);
  close(stash);
  close(fd);
  EXPECT_TRUE(zeroTaken);
  EXPECT_TRUE(zeroClosed);
}

// A bad location or rotation does not make Configure fail; it returns MSERR_OK either way. The log
// line is therefore the only thing that tells the two cases apart.
TEST_F(RecorderElementsTest, LocationAndRotationValues)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The limits themselves are valid, as 90 and -180 show. NaN and infinity must be refused like
  // 90.5 or 180.5.
  struct GeoCase {
    float latitude;
    float longitude;
    bool valid;
  } geoCases[] = {{90.0f, -180.0f, true}, {12.34567f, -120.5f, true}, {90.5f, 0.0f, false},
                  {0.0f, 180.5f, false},  {nan, 0.0f, false},          {0.0f, inf, false}};
  for (const auto& c : geoCases) {
    auto mux = Create("MuxSinkBin", 0, -1);
    ASSERT_EQ(mux->Configure(OutputFormat(2)), MSERR_OK);
    // Discards what creation and the output format logged, so the search below sees only the lines
    // of the next Configure.
    logs_.Take();
    EXPECT_EQ(mux->Configure(GeoLocationParam(c.latitude, c.longitude)), MSERR_OK);
    // Comparing with !c.valid tests both directions: a bad pair must log the message and a good
    // pair must not.
    EXPECT_EQ(Logged(logs_.Take(), "Invalid GeoLocation!"), !c.valid) << c.latitude << "," << c.longitude;
  }
  // Here valid means that the rotation is logged as set. 0 is false because it takes the same
  // "keep default 0" path as 45 and -90.
  struct RotationCase {
    int32_t rotation;
    bool valid;
  } rotationCases[] = {{0, false}, {90, true}, {180, true}, {270, true}, {45, false}, {-90, false}};
  for (const auto& c : rotationCases) {
    auto mux = Create("MuxSinkBin", 0, -1);
    ASSERT_EQ(mux->Configure(OutputFormat(2)), MSERR_OK);
    logs_.Take();
    EXPECT_EQ(mux->Configure(RotationParam(c.rotation)), MSERR_OK);
    // Taken once and kept, since both searches below need the same records.
    auto records = logs_.Take();
    EXPECT_EQ(Logged(records, "set rotation: " + std::to_string(c.rotation)), c.valid) << c.rotation;
    EXPECT_EQ(Logged(records, "Invalid rotation: " + std::to_string(c.rotation) + ", keep default 0"), !c.valid);
  }
}

// DrainAll(false) drops the buffers at the element's source pads and lets
// the events through; DrainAll(true) adds no probe.
TEST_F(RecorderElementsTest, DrainWithoutDrainingDropsBuffersButNotEvents)
{
  for (bool drainAll : {false, true}) {
    auto elem = Create("AudioConverter", 0x200, 1);
    ASSERT_NE(elem, nullptr);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // A live source is paced by the clock, so buffers keep arriving at a steady rate instead of
    // flooding the pipeline.
    g_object_set(src, "is-live", TRUE, nullptr);
    // The sink emits "handoff" only when signal-handoffs is on, and with sync off it counts each
    // buffer as soon as it arrives.
    g_object_set(sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, GST_ELEMENT(gst_object_ref(elem->GetGstElement())), sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(src, elem->GetGstElement(), sink, nullptr));
    // The handoff callback runs on a streaming thread while the test thread reads the counter,
    // hence the atomic.
    std::atomic<int> buffers{0};
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                       static_cast<std::atomic<int>*>(data)->fetch_add(1);
                     }),
                     &buffers);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Buffers must be flowing before the drain starts; otherwise an unchanged count afterwards
    // would prove nothing.
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return buffers.load() > 2; }));
    ASSERT_EQ(elem->DrainAll(drainAll), MSERR_OK);
    // With drainAll true the test sends no end of stream, and the source never ends by itself, so
    // the one awaited below has to come from DrainAll.
    if (!drainAll) {
      // Buffers now stop at the converter; the source keeps producing.
      int seen = buffers.load();
      // Waits 0.2 seconds, time in which further buffers would be counted if they still got
      // through.
      g_usleep(200000);
      EXPECT_EQ(buffers.load(), seen);
      // Events pass: an end of stream sent from the source reaches the sink.
      gst_element_send_event(src, gst_event_new_eos());
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    // The bus reports the end of stream once the sink has received it. The 5 second limit turns a
    // lost event into a failed check instead of a hang.
    GstMessage* eos = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GST_MESSAGE_EOS);
    EXPECT_NE(eos, nullptr) << drainAll;
    if (eos != nullptr) {
      gst_message_unref(eos);
    }
    gst_object_unref(bus);
    // Stops the streaming threads before the counter they write to goes out of scope, and an
    // element must be in the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
}

// Feeds hand-made messages to the encoders. Only certain pairs of domain and code turn a warning
// into an error: GST_STREAM_ERROR_ENCODE does for video, while GST_STREAM_ERROR_DECODE is ignored
// for audio.
TEST_F(RecorderElementsTest, EncoderWarningsBecomeErrorsWithTheSourceId)
{
  struct Case {
    const char* key;
    int32_t sourceId;
    GQuark domain;
    gint code;
    RecorderMsgProcResult result;
    int32_t detail;
  } cases[] = {
      {"AudioEncoder", 0x200, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, REC_MSG_PROC_OK, MSERR_AUDIO_ENCODE_FAILED},
      {"VideoEncoder", 0x100, GST_STREAM_ERROR, GST_STREAM_ERROR_ENCODE, REC_MSG_PROC_OK, MSERR_VIDEO_ENCODE_FAILED},
      {"AudioEncoder", 0x200, GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, REC_MSG_PROC_IGNORE, 0},
  };
  for (const auto& c : cases) {
    auto elem = Create(c.key, c.sourceId, 0);
    ASSERT_NE(elem, nullptr);
    // The messages below need a media element as their source, and the video encoder has one only
    // after its encode format is set.
    if (elem->GetGstElement() == nullptr) {
      ASSERT_EQ(elem->Configure(VideoEncodeFormatParam(6)), MSERR_OK);
    }
    GError* err = g_error_new_literal(c.domain, c.code, "boom");
    GstMessage* warning = gst_message_new_warning(GST_OBJECT(elem->GetGstElement()), err, "debug");
    RecorderMessage rmsg;
    EXPECT_EQ(elem->OnMessageReceived(*warning, rmsg), c.result) << c.key;
    // Expected in the ignored row as well: the source id is filled in for every readable warning,
    // whatever the verdict.
    EXPECT_EQ(rmsg.sourceId, c.sourceId);
    if (c.result == REC_MSG_PROC_OK) {
      EXPECT_EQ(rmsg.type, REC_MSG_ERROR);
      EXPECT_EQ(rmsg.code, 2);
      EXPECT_EQ(rmsg.detail, c.detail);
    }
    // The element's own error is left to the processor.
    GstMessage* error = gst_message_new_error(GST_OBJECT(elem->GetGstElement()), err, "debug");
    // A fresh message keeps its initial source id of -1, which shows that an error is passed over
    // before anything is written.
    RecorderMessage untouched;
    EXPECT_EQ(elem->OnMessageReceived(*error, untouched), REC_MSG_PROC_IGNORE);
    EXPECT_EQ(untouched.sourceId, -1);
    // A warning without debug text cannot be read.
    GstMessage* bare = gst_message_new_warning(GST_OBJECT(elem->GetGstElement()), err, nullptr);
    EXPECT_EQ(elem->OnMessageReceived(*bare, rmsg), REC_MSG_PROC_FAILED);
    // These messages were never posted to a bus, so the test still owns them. Each holds its own
    // copy of the error, which is why err is freed separately.
    gst_message_unref(warning);
    gst_message_unref(error);
    gst_message_unref(bare);
    g_error_free(err);
  }
}

// Checks the exact caps for each source kind. Encode format 6 is not H264, so the kind 0 row gets
// the NV21 fallback without consulting the capability records.
TEST_F(RecorderElementsTest, VideoSourceCapsFollowTheKind)
{
  struct Case {
    int32_t kind;
    int32_t encodeFormat;
    const char* caps;
  } cases[] = {
      {1, 2, "video/x-h264, width=(int)640, height=(int)480, framerate=(fraction)25/1, alignment=(string)nal, "
             "stream-format=(string)byte-stream"},
      {2, 2, "video/x-raw, format=(string)RGBA, width=(int)640, height=(int)480, framerate=(fraction)25/1"},
      {0, 6, "video/x-raw, format=(string)NV21, width=(int)640, height=(int)480, framerate=(fraction)25/1"},
  };
  for (const auto& c : cases) {
    auto elem = Create("VideoSource", 0x100, c.kind);
    ASSERT_NE(elem, nullptr);
    ASSERT_EQ(elem->Configure(VideoSizeParam(640, 480)), MSERR_OK);
    // Set to 30 although the expected caps say 25/1: the configured rate must show up in the
    // "frame-rate" property only.
    ASSERT_EQ(elem->Configure(VideoFrameRateParam(30)), MSERR_OK);
    ASSERT_EQ(elem->Configure(VideoEncodeFormatParam(c.encodeFormat)), MSERR_OK);
    ASSERT_EQ(elem->Prepare(), MSERR_OK);
    GstCaps* caps = nullptr;
    g_object_get(elem->GetGstElement(), "caps", &caps, nullptr);
    ASSERT_NE(caps, nullptr);
    // Comparing as text makes the order of the fields matter too, so reordering them in SetCaps
    // would fail this test.
    gchar* text = gst_caps_to_string(caps);
    EXPECT_STREQ(text, c.caps);
    g_free(text);
    gst_caps_unref(caps);
    guint rate = 0;
    g_object_get(elem->GetGstElement(), "frame-rate", &rate, nullptr);
    EXPECT_EQ(rate, 30u);
    // A surface parameter relabelled as a size: GetParameter goes by the type field and returns
    // before it looks at the surface property.
    SurfaceParam other;
    other.type = VIDEO_SIZE;
    EXPECT_EQ(elem->GetParameter(other), MSERR_OK);
  }
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

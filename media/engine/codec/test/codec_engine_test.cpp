// The codec engine and its controller: preconditions, plug-in choice, the
// pixel-format substitution, Reset, decoding through the byte-buffer ports
// without copies, and the state waits that end on an error or after 3 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "annexb.h"
#include "avcodec_ability_singleton.h"
#include "avcodec_engine_ctrl.h"
#include "avcodec_engine_gst_impl.h"
#include "codec_test_obs.h"
#include "gst_test_env.h"
#include "media_errors.h"

namespace {
using namespace MIVO::Media;
using MIVO::Media::testing::CodecReport;
using MIVO::Media::testing::QueueingObs;

// A coder that never finishes one state change, or fails it with an error.
enum class HangMode { kNone, kHangOnPlay, kErrorOnPlay, kFailOnStop };
// Written by the tests and read in HangChangeState, which may run on another thread, hence atomic.
// It is global, so SetUp puts it back to kNone before each test.
std::atomic<HangMode> g_hangMode{HangMode::kNone};
// Coders alive now: hang_coder_init adds one and HangFinalize takes one away, so a leaked element
// shows up as a count that does not return to its old value.
std::atomic<int> g_hangInstances{0};

struct HangCoder {
  GstElement parent;
};
struct HangCoderClass {
  GstElementClass parent_class;
};
GType hang_coder_get_type();
G_DEFINE_TYPE(HangCoder, hang_coder, GST_TYPE_ELEMENT)

GstStaticPadTemplate g_hangSink = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate g_hangSrc = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Stands in for the element's state handler and spoils one transition according to g_hangMode.
// Transitions that the mode does not name keep the parent's result.
GstStateChangeReturn HangChangeState(GstElement* element, GstStateChange transition)
{
  // The parent class runs first, so its own work for the transition is done in each mode; the
  // branches below only replace the result that the pipeline sees.
  GstStateChangeReturn ret = GST_ELEMENT_CLASS(hang_coder_parent_class)->change_state(element, transition);
  // The sources are live: only the change to PLAYING can be asynchronous.
  HangMode mode = g_hangMode.load();
  // The error message is posted before ASYNC is returned. The change never completes, so a caller
  // waiting for PLAYING can finish early only by noticing the error.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING && mode == HangMode::kErrorOnPlay) {
    GST_ELEMENT_ERROR(element, STREAM, FORMAT, ("cannot negotiate"), (nullptr));
    return GST_STATE_CHANGE_ASYNC;
  }
  // ASYNC promises a later completion that nothing here delivers, so the pipeline stays short of
  // PLAYING until the waiting side gives up.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING && mode == HangMode::kHangOnPlay) {
    return GST_STATE_CHANGE_ASYNC;
  }
  if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED && mode == HangMode::kFailOnStop) {
    g_hangMode = HangMode::kNone;  // once: going down to NULL works
    return GST_STATE_CHANGE_FAILURE;
  }
  return ret;
}

// Runs when the last reference to the element goes away, which makes the counter a check on
// ownership and not only on state changes. The parent's finalize has to be called last, since it
// releases the object.
void HangFinalize(GObject* object)
{
  g_hangInstances--;
  G_OBJECT_CLASS(hang_coder_parent_class)->finalize(object);
}

void hang_coder_class_init(HangCoderClass* klass)
{
  // Both overrides are installed on the class, so they hold for each instance. HangChangeState and
  // HangFinalize reach the replaced versions through hang_coder_parent_class, which G_DEFINE_TYPE
  // sets up.
  G_OBJECT_CLASS(klass)->finalize = HangFinalize;
  GST_ELEMENT_CLASS(klass)->change_state = HangChangeState;
  gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &g_hangSink);
  gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &g_hangSrc);
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "hang", "Codec/Decoder/Audio", "hang", "test");
}

void hang_coder_init(HangCoder* coder)
{
  g_hangInstances++;
  gst_element_add_pad(GST_ELEMENT(coder), gst_pad_new_from_static_template(&g_hangSink, "sink"));
  gst_element_add_pad(GST_ELEMENT(coder), gst_pad_new_from_static_template(&g_hangSrc, "src"));
}

class CodecEngineTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    MIVO::Media::testing::InitGstOnce();
    // The static local registers the factory once per process, on the first SetUp, and keeps the
    // result. If registration failed, each later test stops at the assertion as well.
    static bool registered = gst_element_register(nullptr, "codectesthang", GST_RANK_NONE, hang_coder_get_type());
    ASSERT_TRUE(registered);
    g_hangMode = HangMode::kNone;
  }

  // Reads a whole fixture as bytes. A file that cannot be opened gives an empty string and no
  // error, so the caller has to check what it got, as the decoding test does with its unit count.
  static std::string Fixture(const char* name)
  {
    std::ifstream file(std::string(CODEC_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
};

// A complete video decoder format in which only the pixel format varies, so a Configure result
// that differs between cases comes from that key or from the plug-in.
Format VideoDecoderFormat(int32_t pixel)
{
  Format format;
  (void)format.PutIntValue("width", 1280);
  (void)format.PutIntValue("height", 720);
  (void)format.PutIntValue("pixel_format", pixel);
  (void)format.PutIntValue("frame_rate", 30);
  return format;
}

TEST_F(CodecEngineTest, EveryOperationBeforeInitHasItsResult)
{
  AVCodecEngineGstImpl engine;
  // The results before Init differ from call to call, and each is pinned as it is: a caller that
  // tells these codes apart would notice if they were unified.
  EXPECT_EQ(engine.Configure(Format()), MSERR_INVALID_OPERATION);
  EXPECT_EQ(engine.Prepare(), MSERR_UNKNOWN);
  EXPECT_EQ(engine.CreateInputSurface(), nullptr);
  // A braced list is evaluated from left to right, so the four calls run in the written order
  // before the first result is compared.
  for (int32_t ret : {engine.Start(), engine.Stop(), engine.Flush(), engine.NotifyEos()}) {
    EXPECT_EQ(ret, MSERR_UNKNOWN);
  }
  AVCodecBufferInfo info;
  EXPECT_EQ(engine.SetOutputSurface(nullptr), MSERR_NO_MEMORY);
  EXPECT_EQ(engine.QueueInputBuffer(0, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_NO_MEMORY);
  EXPECT_EQ(engine.ReleaseOutputBuffer(0, true), MSERR_NO_MEMORY);
  EXPECT_EQ(engine.SetParameter(Format()), MSERR_NO_MEMORY);
  EXPECT_EQ(engine.GetInputBuffer(0), nullptr);
  EXPECT_EQ(engine.GetOutputBuffer(0), nullptr);
  Format format;
  // These two succeed without Init. Setting the observer this early is a real use: the frame
  // decoding test below does it before it calls Init.
  EXPECT_EQ(engine.GetOutputFormat(format), MSERR_OK);
  EXPECT_EQ(engine.SetObs(std::weak_ptr<IAVCodecEngineObs>()), MSERR_OK);
}

TEST_F(CodecEngineTest, InitChoosesThePlugInByNameOrMime)
{
  struct Case {
    AVCodecType type;
    bool isMime;
    const char* name;
    int32_t result;
    const char* plugin;  // null: not checked
  } cases[] = {
      {AVCODEC_TYPE_VIDEO_DECODER, false, "avdec_h264", MSERR_OK, "avdec_h264"},
      {AVCODEC_TYPE_VIDEO_DECODER, false, "no_such_codec", MSERR_UNKNOWN, nullptr},
      {AVCODEC_TYPE_VIDEO_DECODER, true, "video/x-unknown", MSERR_UNKNOWN, nullptr},
      {AVCODEC_TYPE_AUDIO_ENCODER, true, "audio/mp4a-latm", MSERR_OK, "avenc_aac"},
      // No audio encoder takes video: an empty plug-in name, found out at Prepare.
      {AVCODEC_TYPE_AUDIO_ENCODER, true, "video/avc", MSERR_OK, ""},
  };
  // A new engine for each case keeps a failed Init from influencing the next one.
  for (const Case& c : cases) {
    AVCodecEngineGstImpl engine;
    EXPECT_EQ(engine.Init(c.type, c.isMime, c.name), c.result) << c.name;
    if (c.plugin != nullptr) {
      Format format;
      ASSERT_EQ(engine.GetOutputFormat(format), MSERR_OK);
      // The preset value separates the last case, where the engine reports an empty name, from a
      // call that wrote nothing: the latter would leave "unset" and fail the comparison.
      std::string plugin = "unset";
      EXPECT_TRUE(format.GetStringValue("plugin_name", plugin));
      EXPECT_EQ(plugin, c.plugin) << c.name;
    }
  }
}

TEST_F(CodecEngineTest, HardwarePlugInsGetTheirOwnFirstPixelFormat)
{
  // Two vendor entries that differ only in name and pixel formats. They go into a process-wide
  // singleton and are not taken out again here, so their names must not match a plug-in that
  // another test uses.
  CapabilityData vendor;
  vendor.codecName = "codectest_vendor_vdec";
  vendor.codecType = AVCODEC_TYPE_VIDEO_DECODER;
  vendor.mimeType = "video/avc";
  vendor.isVendor = true;
  vendor.format = {NV12, NV21};
  CapabilityData bare = vendor;
  bare.codecName = "codectest_vendor_bare";
  bare.format.clear();
  (void)AVCodecAbilitySingleton::GetInstance().RegisterCapability({vendor, bare});

  struct Case {
    const char* plugin;
    int32_t configure;
    bool hasPixel;
    int32_t pixel;
  } cases[] = {
      {"codectest_vendor_vdec", MSERR_OK, true, NV12},
      // Removed and not replaced: the processor then misses a mandatory key.
      {"codectest_vendor_bare", MSERR_UNKNOWN, false, 0},
      {"avdec_h264", MSERR_OK, true, SURFACE_FORMAT},
  };
  for (const Case& c : cases) {
    AVCodecEngineGstImpl engine;
    ASSERT_EQ(engine.Init(AVCODEC_TYPE_VIDEO_DECODER, false, c.plugin), MSERR_OK) << c.plugin;
    // Each case asks for SURFACE_FORMAT. The first vendor entry lists NV12 and NV21, so NV12
    // replaces it. The bare entry lists none, so the key disappears and Configure fails. The
    // avdec_h264 plug-in is not a vendor one and keeps SURFACE_FORMAT.
    EXPECT_EQ(engine.Configure(VideoDecoderFormat(SURFACE_FORMAT)), c.configure) << c.plugin;
    Format format;
    (void)engine.GetOutputFormat(format);
    // Starts at 0 because the bare case expects 0: with the key gone, GetIntValue returns false
    // and the variable keeps this value.
    int32_t pixel = 0;
    EXPECT_EQ(format.GetIntValue("pixel_format", pixel), c.hasPixel) << c.plugin;
    EXPECT_EQ(pixel, c.pixel) << c.plugin;
  }
}

TEST_F(CodecEngineTest, AnObserverSetAfterInitArrivesWithResetWhichKeepsThePlugIn)
{
  // Init comes before SetObs here, and that order is the point: the running controller does not
  // get the new observer until Reset.
  AVCodecEngineGstImpl engine;
  ASSERT_EQ(engine.Init(AVCODEC_TYPE_AUDIO_DECODER, true, "audio/flac"), MSERR_OK);
  auto obs = std::make_shared<QueueingObs>();
  ASSERT_EQ(engine.SetObs(obs), MSERR_OK);
  Format format;
  (void)format.PutIntValue("channel_count", 2);
  (void)format.PutIntValue("sample_rate", 44100);
  (void)format.PutIntValue("audio_sample_format", 1);
  ASSERT_EQ(engine.Configure(format), MSERR_OK);
  ASSERT_EQ(engine.Prepare(), MSERR_OK);
  ASSERT_EQ(engine.Start(), MSERR_OK);
  CodecReport report{CodecReport::kError};
  // Start succeeded, so input slots exist, yet their reports must not reach this observer. Showing
  // that nothing arrives takes the full 500 ms.
  EXPECT_FALSE(obs->Next(CodecReport::kInput, report, std::chrono::milliseconds(500)));

  // After Reset the engine needs Configure, Prepare and Start again, but not Init: the codec
  // chosen from audio/flac is kept, which the plug-in name checked below confirms.
  ASSERT_EQ(engine.Reset(), MSERR_OK);
  ASSERT_EQ(engine.Configure(format), MSERR_OK);
  ASSERT_EQ(engine.Prepare(), MSERR_OK);
  ASSERT_EQ(engine.Start(), MSERR_OK);
  EXPECT_TRUE(obs->Next(CodecReport::kInput, report));
  Format out;
  (void)engine.GetOutputFormat(out);
  std::string plugin;
  EXPECT_TRUE(out.GetStringValue("plugin_name", plugin));
  EXPECT_EQ(plugin, "flacdec");
  EXPECT_EQ(engine.Stop(), MSERR_OK);
  EXPECT_EQ(engine.Stop(), MSERR_OK);  // not started: nothing to do
}

TEST_F(CodecEngineTest, DecodedFramesReachTheClientAfterOneFormatReport)
{
  // Access units as a client hands them over, the parameter sets first as
  // codec data.
  std::vector<std::string> units = SplitAnnexB(Fixture("clip.h264"));
  // The clip decodes to 60 frames and its first unit holds parameter sets, so there must be more
  // than 60 units. This also catches a fixture that could not be read.
  ASSERT_GT(units.size(), 60u);

  auto obs = std::make_shared<QueueingObs>();
  AVCodecEngineGstImpl engine;
  // The observer is set before Init, so it takes effect without a Reset.
  ASSERT_EQ(engine.SetObs(obs), MSERR_OK);
  ASSERT_EQ(engine.Init(AVCODEC_TYPE_VIDEO_DECODER, false, "avdec_h264"), MSERR_OK);
  ASSERT_EQ(engine.Configure(VideoDecoderFormat(YUVI420)), MSERR_OK);
  ASSERT_EQ(engine.Prepare(), MSERR_OK);
  ASSERT_EQ(engine.Start(), MSERR_OK);
  size_t next = 0;
  int frames = 0;
  int formats = 0;
  bool eosQueued = false;
  // Plays the client: one report is handled per turn, in the order of arrival. Input, format and
  // output reports can interleave freely, and the loop ends only at the end-of-stream output or on
  // a failed assertion.
  for (;;) {
    CodecReport report{CodecReport::kError};
    ASSERT_TRUE(obs->NextAny(report));
    ASSERT_NE(report.kind, CodecReport::kError) << report.errorCode;
    if (report.kind == CodecReport::kFormat) {
      formats++;
      int32_t width = 0;
      int32_t height = 0;
      EXPECT_TRUE(report.format.GetIntValue("width", width));
      EXPECT_TRUE(report.format.GetIntValue("height", height));
      EXPECT_EQ(width, 1280);
      EXPECT_EQ(height, 720);
      // The format report has to come before the first frame, since a client needs the size to
      // interpret the data.
      EXPECT_EQ(frames, 0);
      continue;
    }
    if (report.kind == CodecReport::kInput) {
      // Slots keep being announced after the end of stream was queued. They are left alone, as
      // nothing may follow that buffer.
      if (eosQueued) {
        continue;
      }
      std::shared_ptr<AVSharedMemory> block = engine.GetInputBuffer(report.index);
      ASSERT_NE(block, nullptr);
      AVCodecBufferInfo info;
      // Only unit 0 is marked as codec data. The flag is chosen before next is incremented, and
      // the end-of-stream branch below replaces it.
      AVCodecBufferFlag flag = next == 0 ? AVCODEC_BUFFER_FLAG_CODEC_DATA : AVCODEC_BUFFER_FLAG_NONE;
      if (next < units.size()) {
        std::memcpy(block->GetBase(), units[next].data(), units[next].size());
        info.size = static_cast<int32_t>(units[next].size());
        // Timestamps are in microseconds and step by 33333, about one frame at 30 frames per
        // second: unit 3 gets 99999.
        info.presentationTimeUs = static_cast<int64_t>(next) * 33333;
        next++;
      } else {
        flag = AVCODEC_BUFFER_FLAG_EOS;
        eosQueued = true;
      }
      ASSERT_EQ(engine.QueueInputBuffer(report.index, info, flag), MSERR_OK);
      continue;
    }
    // The end of stream is reported under a reserved index that stands for no slot, so the loop
    // leaves before GetOutputBuffer and ReleaseOutputBuffer could be called with it.
    if (report.index == EOS_BUFFER_INDEX) {
      break;
    }
    // In I420 the two chroma planes add half the luma size: 1280 * 720 = 921600, times 3 / 2 =
    // 1382400 bytes.
    EXPECT_EQ(report.info.size, 1280 * 720 * 3 / 2);
    // The slot has to be taken before it is released: the output port refuses to release one that
    // the client has not fetched.
    ASSERT_NE(engine.GetOutputBuffer(report.index), nullptr);
    ASSERT_EQ(engine.ReleaseOutputBuffer(report.index, false), MSERR_OK);
    frames++;
  }
  EXPECT_EQ(frames, 60);
  EXPECT_EQ(formats, 1);
  // Restart after the end of stream flushes first and runs again.
  EXPECT_EQ(engine.Stop(), MSERR_OK);
  EXPECT_EQ(engine.Start(), MSERR_OK);
}

// Builds a valid port configuration by running a real audio decoder processor. The result is
// shared, so it outlives the local processor. The hang coder accepts any caps, so Opus is merely a
// convenient choice.
std::shared_ptr<ProcessorConfig> OpusConfig(bool input)
{
  ProcessorAdecImpl processor;
  (void)processor.Init(CODEC_MIME_TYPE_AUDIO_OPUS, true);
  Format format;
  (void)format.PutIntValue("channel_count", 2);
  (void)format.PutIntValue("sample_rate", 48000);
  (void)format.PutIntValue("audio_sample_format", 1);
  (void)processor.DoProcess(format);
  return input ? processor.GetInputPortConfig() : processor.GetOutputPortConfig();
}

// The input port is live, so avdec_h264 left alone threads by slices only:
// one thread for single-slice frames. A software decoder gets whole access
// units from a parser and threads across frames; the hardware path (where
// avdec_h264 stands in) keeps the coder's own choice.
TEST_F(CodecEngineTest, ASoftwareH264DecoderThreadsAcrossWholeFrames)
{
  const struct {
    bool software;
    const char* parser;  // factory of the bin's "parser", or null
    guint threadType;    // frame 1, slice 2, 0 auto
  } cases[] = {
      {true, "h264parse", 3},
      {false, nullptr, 0},
  };
  for (const auto& c : cases) {
    AVCodecEngineCtrl ctrl;
    ctrl.SetObs(std::make_shared<QueueingObs>());
    ProcessorVdecImpl processor;
    // The software flag goes to the processor and to the controller alike, so the port caps and
    // the bin are built for the same path.
    ASSERT_EQ(processor.Init(CODEC_MIME_TYPE_VIDEO_AVC, c.software), MSERR_OK);
    ASSERT_EQ(processor.DoProcess(VideoDecoderFormat(YUVI420)), MSERR_OK);
    ASSERT_EQ(ctrl.Init(AVCODEC_TYPE_VIDEO_DECODER, c.software, "avdec_h264"), MSERR_OK);
    ASSERT_EQ(ctrl.Prepare(processor.GetInputPortConfig(), processor.GetOutputPortConfig()), MSERR_OK);
    // The lookup returns a new reference, or null if the bin has no element of that name. Null is
    // the expected answer on the hardware path; otherwise the reference is given back below.
    GstElement* parser = gst_bin_get_by_name(GST_BIN(ctrl.GetCodecBin()), "parser");
    if (c.parser == nullptr) {
      EXPECT_EQ(parser, nullptr) << c.software;
    } else {
      ASSERT_NE(parser, nullptr) << c.software;
      // "parser" is just the element's name inside the bin; the factory name tells which plug-in
      // was really used.
      EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(parser)), c.parser);
    }
    if (parser != nullptr) {
      gst_object_unref(parser);
    }
    GstElement* coder = gst_bin_get_by_name(GST_BIN(ctrl.GetCodecBin()), "coder");
    ASSERT_NE(coder, nullptr);
    // Neither case expects 99, so a property read that wrote nothing would be noticed. The
    // software case expects 3, which is frame (1) plus slice (2), both allowed.
    guint threadType = 99;
    g_object_get(coder, "thread-type", &threadType, nullptr);
    EXPECT_EQ(threadType, c.threadType) << c.software;
    gst_object_unref(coder);
    EXPECT_EQ(ctrl.Release(), MSERR_OK);
  }
}

TEST_F(CodecEngineTest, StateWaitsEndOnTheTargetStateAnErrorOrAfterThreeSeconds)
{
  struct Case {
    HangMode mode;
    int32_t result;
    bool reported;
    double minSeconds;
    double maxSeconds;
  } cases[] = {
      // The codec bin's earlier change to PAUSED must not end the wait for PLAYING.
      {HangMode::kHangOnPlay, MSERR_UNKNOWN, false, 2.5, 8.0},
      {HangMode::kErrorOnPlay, MSERR_UNKNOWN, true, 0.0, 2.0},
      {HangMode::kNone, MSERR_OK, false, 0.0, 2.0},
  };
  for (const Case& c : cases) {
    // The mode has to be in place before Start, because the coder consults it during the change
    // from PAUSED to PLAYING.
    g_hangMode = c.mode;
    auto obs = std::make_shared<QueueingObs>();
    AVCodecEngineCtrl ctrl;
    ctrl.SetObs(obs);
    ASSERT_EQ(ctrl.Init(AVCODEC_TYPE_AUDIO_DECODER, true, "codectesthang"), MSERR_OK);
    ASSERT_EQ(ctrl.Prepare(OpusConfig(true), OpusConfig(false)), MSERR_OK);
    // The steady clock cannot be set back or forward, so a change of system time does not distort
    // the measured wait.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ctrl.Start(), c.result);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limits are loose on purpose of scheduling: a 3 s timeout has to land between 2.5 and 8
    // s. An error must end the wait within 2 s, which is too early for the timeout to have been
    // the cause.
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    CodecReport report{CodecReport::kError};
    // No waiting here: by the time Start returns, the error must already have been handed to the
    // observer.
    bool reported = obs->Next(CodecReport::kError, report, std::chrono::milliseconds(0));
    EXPECT_EQ(reported, c.reported);
    if (reported) {
      EXPECT_EQ(report.index, 0u);
      EXPECT_EQ(report.errorCode, MSERR_RESOURCE_SETTINGS_ERROR);  // stream domain
    }
  }
  g_hangMode = HangMode::kNone;
}

TEST_F(CodecEngineTest, ReleaseFreesEverythingEvenWhenStopFails)
{
  // Only the difference counts, so instances left from elsewhere would not upset the checks.
  int before = g_hangInstances.load();
  {
    AVCodecEngineCtrl ctrl;
    ctrl.SetObs(std::make_shared<QueueingObs>());
    ASSERT_EQ(ctrl.Init(AVCODEC_TYPE_AUDIO_DECODER, true, "codectesthang"), MSERR_OK);
    ASSERT_EQ(ctrl.Prepare(OpusConfig(true), OpusConfig(false)), MSERR_OK);
    ASSERT_EQ(ctrl.Start(), MSERR_OK);
    EXPECT_EQ(g_hangInstances.load(), before + 1);
    // Set only once the pipeline is playing. The first step down then fails and HangChangeState
    // clears the mode, so the following change to NULL can succeed.
    g_hangMode = HangMode::kFailOnStop;
    // The failed stop is still reported to the caller, although the release is carried through to
    // its end.
    EXPECT_EQ(ctrl.Release(), MSERR_UNKNOWN);
    // The pipeline went down with its coder and ports all the same.
    EXPECT_EQ(g_hangInstances.load(), before);
    EXPECT_EQ(ctrl.GetCodecBin(), nullptr);
    // With the bin gone there is nothing left to stop, so a repeated Release succeeds and the
    // earlier error is not returned again.
    EXPECT_EQ(ctrl.Release(), MSERR_OK);
  }
  g_hangMode = HangMode::kNone;
}

TEST_F(CodecEngineTest, SurfaceOperationsNeedTheirCodecType)
{
  AVCodecEngineCtrl decoder;
  ASSERT_EQ(decoder.Init(AVCODEC_TYPE_VIDEO_DECODER, true, "avdec_h264"), MSERR_OK);
  ProcessorVdecImpl processor;
  (void)processor.Init(CODEC_MIME_TYPE_VIDEO_AVC, true);
  (void)processor.DoProcess(VideoDecoderFormat(NV12));
  // An input surface belongs to encoders, so a decoder gives null even for a valid port
  // configuration.
  EXPECT_EQ(decoder.CreateInputSurface(processor.GetInputPortConfig()), nullptr);
  // Before Prepare this is MSERR_UNKNOWN; the same call after Prepare gives
  // MSERR_INVALID_OPERATION, so the two situations stay distinguishable.
  EXPECT_EQ(decoder.NotifyEos(), MSERR_UNKNOWN);
  ASSERT_EQ(decoder.Prepare(processor.GetInputPortConfig(), processor.GetOutputPortConfig()), MSERR_OK);
  // The byte-buffer port Prepare made takes no surface and no end-of-stream notice.
  MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("codec_test", false);
  EXPECT_EQ(decoder.SetOutputSurface(consumer->GetProducer()), MSERR_UNKNOWN);
  EXPECT_EQ(decoder.NotifyEos(), MSERR_INVALID_OPERATION);

  AVCodecEngineCtrl encoder;
  ASSERT_EQ(encoder.Init(AVCODEC_TYPE_VIDEO_ENCODER, true, "x264enc"), MSERR_OK);
  // The encoder is refused because of its type, without having been prepared. The decoder above
  // got MSERR_UNKNOWN from its byte-buffer port instead.
  EXPECT_EQ(encoder.SetOutputSurface(consumer->GetProducer()), MSERR_INVALID_OPERATION);
  // The codec bin's encoder settings are write-only: what matters here is
  // that skipped values (negative, not integers) fail nothing.
  Format config;
  (void)config.PutIntValue("codec_quality", -1);
  (void)config.PutIntValue("codec_profile", 3);
  (void)config.PutStringValue("i_frame_interval", "30");
  (void)config.PutIntValue("bitrate", 0);
  // The quality of -1 is negative and the frame interval is a string, so both are skipped. Profile
  // 3 and bitrate 0 are integers that are not negative and are passed on.
  EXPECT_EQ(encoder.SetConfigParameter(config), MSERR_OK);

}

}  // namespace

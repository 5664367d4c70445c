// The decoder book against elements that record what is set on them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "gst_test_env.h"
#include "media_errors.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "player_codec_ctrl.h"
#include "recording_elements.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
namespace {
using testing::ClearRecorded;
using testing::MakeRecordingDecoder;
using testing::MakeRecordingVideoSink;
using testing::Recorded;
using testing::RecordedNames;

constexpr const char* kHardware = "Codec/Decoder/Video/Hardware";
// This text is a prefix of kHardware, so only the "Hardware" part tells the two kinds apart.
constexpr const char* kSoftware = "Codec/Decoder/Video";
constexpr const char* kSink = "Sink/Video";
// Recorded values are compared as text, so the caps are spelled as GStreamer prints them, with the
// "(string)" type.
constexpr const char* kNv12 = "video/x-raw, format=(string)NV12";
constexpr const char* kRgba = "video/x-raw, format=(string)RGBA";

// Each test gets its own sink, decoders and parameter directory. Controllers are locals of the
// test bodies and so are gone before TearDown releases the elements.
class PlayerCodecCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    testing::InitGstOnce();
    // Set before a test body creates its controller, so parameters come from the test's own
    // directory.
    setenv("MIVO_PARAM_DIR", params_.path().c_str(), 1);
    sink_ = MakeRecordingVideoSink();
  }
  void TearDown() override
  {
    for (GstElement* element : decoders_) {
      gst_object_unref(element);
    }
    gst_object_unref(sink_);
    unsetenv("MIVO_PARAM_DIR");
  }
  // The fixture keeps the reference and releases it in TearDown; a test must not unref the result.
  // Tests that need an element to go away earlier call MakeRecordingDecoder themselves.
  GstElement* Decoder()
  {
    decoders_.push_back(MakeRecordingDecoder());
    return decoders_.back();
  }

  MIVO::testing::TempDir params_{"codec-ctrl-params"};
  GstElement* sink_ = nullptr;
  std::vector<GstElement*> decoders_;
  std::atomic<int> notified_{0};
  // Counts into notified_, so a test can tell whether this notifier was called or another one.
  PlayerCodecCtrl::CapsFixErrorNotifier notify_ = [this]() { notified_++; };
};

TEST_F(PlayerCodecCtrlTest, FirstHardwareDecoderGetsThePoolAndNv12)
{
  PlayerCodecCtrl ctrl;
  GstElement* decoder = Decoder();
  ctrl.DetectCodecSetup(kHardware, decoder, sink_, notify_);
  EXPECT_EQ(Recorded(decoder, "player-mode"), "TRUE");
  EXPECT_EQ(Recorded(decoder, "player-scene"), "TRUE");
  EXPECT_EQ(Recorded(decoder, "performance-mode"), "TRUE");
  EXPECT_EQ(Recorded(decoder, "sink-caps"), kNv12);
  // The pool is recorded as text as well, so the expected pointer is printed in the same
  // "((gpointer) ...)" form. The string is allocated and has to be freed.
  gchar* pool = g_strdup_printf("((gpointer) %p)", testing::RecordingSinkPool());
  EXPECT_EQ(Recorded(decoder, "surface-pool"), pool);
  g_free(pool);
  EXPECT_EQ(Recorded(sink_, "caps"), kNv12);
  EXPECT_EQ(Recorded(sink_, "performance-mode"), "TRUE");
  EXPECT_EQ(Recorded(sink_, "is-hardware-decoder"), "TRUE");
  EXPECT_TRUE(ctrl.GetQVBCMode());

  // A second hardware decoder only joins the book.
  GstElement* second = Decoder();
  ctrl.DetectCodecSetup(kHardware, second, sink_, notify_);
  // The whole list is compared, so any further property set on the second decoder fails the test.
  EXPECT_EQ(RecordedNames(second), std::vector<std::string>{"player-mode"});
}

TEST_F(PlayerCodecCtrlTest, PerformanceParameterIsCaseSensitive)
{
  struct Case {
    const char* value;
    const char* performanceMode;
  };
  // An empty expectation means the property was never recorded. Only the exact text "FALSE"
  // switches the mode off; "false" and an empty value leave it on.
  for (const Case& c : {Case{"FALSE", ""}, Case{"false", "TRUE"}, Case{"", "TRUE"}}) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(system::SetParameter("sys.media.player.performance.enable", c.value));
    // A new controller for each value makes each decoder a first one again; a second decoder would
    // not get performance-mode whatever the parameter says.
    PlayerCodecCtrl ctrl;
    GstElement* decoder = Decoder();
    // The sink is shared by the rounds; without this the "TRUE" from the second round would still
    // be there in the third.
    ClearRecorded(sink_);
    ctrl.DetectCodecSetup(kHardware, decoder, sink_, notify_);
    EXPECT_EQ(Recorded(decoder, "performance-mode"), c.performanceMode);
    EXPECT_EQ(Recorded(sink_, "performance-mode"), c.performanceMode);
  }
}

TEST_F(PlayerCodecCtrlTest, SoftwareDecoderFirstTunesTheSinkWhenItIsSetUp)
{
  PlayerCodecCtrl ctrl;
  GstElement* decoder = Decoder();
  ctrl.DetectCodecSetup(kSoftware, decoder, sink_, notify_);
  // A software decoder has nothing set on it, and the sink stays untouched too until its own setup
  // arrives.
  EXPECT_TRUE(RecordedNames(decoder).empty());
  EXPECT_EQ(Recorded(sink_, "max-pool-capacity"), "");
  // Here the sink is itself the element being set up. The decoder seen before it decides the
  // values: 10 and 1 for software.
  ctrl.DetectCodecSetup(kSink, sink_, sink_, notify_);
  EXPECT_EQ(Recorded(sink_, "max-pool-capacity"), "10");
  EXPECT_EQ(Recorded(sink_, "cache-buffers-num"), "1");
  EXPECT_EQ(Recorded(sink_, "is-hardware-decoder"), "FALSE");
  EXPECT_FALSE(ctrl.GetQVBCMode());
}

TEST_F(PlayerCodecCtrlTest, AdaptiveStreamingSwitchesTheSinkWhenTheOldDecoderGoes)
{
  MIVO::testing::LogCapture capture;
  PlayerCodecCtrl ctrl;
  GstElement* hardware = Decoder();
  GstElement* software = Decoder();
  ctrl.DetectCodecSetup(kHardware, hardware, sink_, notify_);
  ctrl.DetectCodecSetup(kSoftware, software, sink_, notify_);
  // Drops what the setups wrote, so the list below holds only what the unset writes.
  ClearRecorded(sink_);
  ctrl.DetectCodecUnSetup(hardware, sink_);
  // Comparing the vectors pins the order as well as the names: caps come last, after the pool
  // settings.
  EXPECT_EQ(RecordedNames(sink_),
            (std::vector<std::string>{"max-pool-capacity", "cache-buffers-num", "is-hardware-decoder", "caps"}));
  EXPECT_EQ(Recorded(sink_, "max-pool-capacity"), "10");
  EXPECT_EQ(Recorded(sink_, "cache-buffers-num"), "1");
  EXPECT_EQ(Recorded(sink_, "is-hardware-decoder"), "FALSE");
  EXPECT_EQ(Recorded(sink_, "caps"), kRgba);
  EXPECT_FALSE(ctrl.GetQVBCMode());

  // And back: software then hardware, the software one unset.
  GstElement* hardwareAgain = Decoder();
  ctrl.DetectCodecSetup(kHardware, hardwareAgain, sink_, notify_);
  // With the software decoder gone the remaining hardware one decides: 32 and 0 replace 10 and 1,
  // and NV12 replaces RGBA.
  ctrl.DetectCodecUnSetup(software, sink_);
  EXPECT_EQ(Recorded(sink_, "max-pool-capacity"), "32");
  EXPECT_EQ(Recorded(sink_, "cache-buffers-num"), "0");
  EXPECT_EQ(Recorded(sink_, "caps"), kNv12);
  EXPECT_TRUE(ctrl.GetQVBCMode());

  ctrl.DetectCodecUnSetup(hardwareAgain, sink_);
  // The decoder has already left the book, so this unset finds nothing to remove. Over all the
  // unsets in this test the message about the empty list must appear exactly once.
  ctrl.DetectCodecUnSetup(hardwareAgain, sink_);
  auto records = capture.Take();
  size_t empty = 0;
  for (const auto& record : records) {
    empty += record.message.find("codec type list is empty") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(empty, 1u);
}

TEST_F(PlayerCodecCtrlTest, DecoderRequestsReachHardwareDecodersOnly)
{
  PlayerCodecCtrl ctrl;
  // With no decoder in the book there is nobody to ask, and the call says so instead of reporting
  // success.
  EXPECT_EQ(ctrl.HandleCodecBuffers(true), MSERR_INVALID_OPERATION);
  GstElement* first = Decoder();
  GstElement* second = Decoder();
  GstElement* software = Decoder();
  ctrl.DetectCodecSetup(kHardware, first, sink_, notify_);
  ctrl.DetectCodecSetup(kHardware, second, sink_, notify_);
  ctrl.DetectCodecSetup(kSoftware, software, sink_, notify_);

  EXPECT_EQ(ctrl.HandleCodecBuffers(true), MSERR_OK);
  // Each comparison adds 0 or 1. Exactly one of the two hardware decoders must get the request;
  // which one is left open.
  int freed = (Recorded(first, "free-codec-buffers") == "TRUE") + (Recorded(second, "free-codec-buffers") == "TRUE");
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(ctrl.HandleCodecBuffers(false), MSERR_OK);
  int recovered = (Recorded(first, "recover-codec-buffers") != "") + (Recorded(second, "recover-codec-buffers") != "");
  EXPECT_EQ(recovered, 1);

  // Unlike the buffer requests, these two go to both hardware decoders.
  ctrl.EnhanceSeekPerformance(true);
  ctrl.StopFormatChange();
  for (GstElement* decoder : {first, second}) {
    EXPECT_EQ(Recorded(decoder, "seeking"), "TRUE");
    EXPECT_EQ(Recorded(decoder, "stop-format-change"), "TRUE");
  }
  EXPECT_TRUE(RecordedNames(software).empty());
}

TEST_F(PlayerCodecCtrlTest, CapsFixErrorCallsTheLatestNotifierUntilTheDecoderGoes)
{
  PlayerCodecCtrl ctrl;
  std::atomic<int> older{0};
  GstElement* first = Decoder();
  GstElement* second = Decoder();
  // This notifier is replaced by the next setup, for the first decoder as well: its signal below
  // must reach notify_ and leave older at 0.
  ctrl.DetectCodecSetup(kHardware, first, sink_, [&older]() { older++; });
  ctrl.DetectCodecSetup(kHardware, second, sink_, notify_);
  // Handlers run inside the emit call, so the counts can be checked at once without waiting.
  g_signal_emit_by_name(first, "caps-fix-error");
  EXPECT_EQ(notified_.load(), 1);
  EXPECT_EQ(older.load(), 0);

  ctrl.DetectCodecUnSetup(first, sink_);
  // The element is still alive and can emit, but after the unset its signal no longer reaches the
  // notifier, so the count stays 1.
  g_signal_emit_by_name(first, "caps-fix-error");
  EXPECT_EQ(notified_.load(), 1);
  // Missing arguments are refused, not followed.
  PlayerCodecCtrl::CapsFixErrorCb(nullptr, &ctrl);
  PlayerCodecCtrl::CapsFixErrorCb(second, nullptr);
  EXPECT_EQ(notified_.load(), 1);
}

// The engine drops a controller after emptying its listeners, so no unset
// ever arrives for that pipeline's decoders.
TEST_F(PlayerCodecCtrlTest, ForgottenDecodersLeaveNothingForTheNextPipeline)
{
  PlayerCodecCtrl ctrl;
  // Held by the test and not by the fixture, because it is released halfway through.
  GstElement* old = MakeRecordingDecoder();
  ctrl.DetectCodecSetup(kHardware, old, sink_, notify_);
  ctrl.ForgetDecoders();
  g_signal_emit_by_name(old, "caps-fix-error");
  EXPECT_EQ(notified_.load(), 0);
  gst_object_unref(old);

  // The next pipeline's first decoder is a first decoder again.
  GstElement* next = Decoder();
  ctrl.DetectCodecSetup(kHardware, next, sink_, notify_);
  // Only a first hardware decoder gets player-scene and sink-caps, so these show that the old one
  // no longer counts.
  EXPECT_EQ(Recorded(next, "player-scene"), "TRUE");
  EXPECT_EQ(Recorded(next, "sink-caps"), kNv12);

  // A decoder that went away without an unset is not touched.
  GstElement* gone = MakeRecordingDecoder();
  ctrl.DetectCodecSetup(kHardware, gone, sink_, notify_);
  // Drops the test's only reference while the decoder is still in the book. The calls below must
  // pass over that entry and still reach next.
  gst_object_unref(gone);
  ctrl.EnhanceSeekPerformance(true);
  ctrl.StopFormatChange();
  // Succeeds because next is still there to take the request.
  EXPECT_EQ(ctrl.HandleCodecBuffers(true), MSERR_OK);
  EXPECT_EQ(Recorded(next, "seeking"), "TRUE");
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

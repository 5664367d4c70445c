// The recorder engine as the media service drives it: source, format and
// parameter rules, the surface, and whole recordings checked with ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_errors.h"
#include "recorder_engine_gst_impl.h"
#include "recorder_test_util.h"
#include "surface_test_producer.h"

namespace MIVO {
namespace Media {
namespace {

using recorder_testing::TempFile;

// Gives back what the shell command printed on standard output, or an empty string when popen
// fails. The exit status is not passed on, so callers judge a run by its text alone and add 2>&1
// wherever error output has to count.
std::string RunCommand(const std::string& command)
{
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  char buf[512];
  // fgets delivers at most 511 characters at a time, so a longer line comes in pieces that the
  // append joins again.
  while (fgets(buf, sizeof(buf), pipe) != nullptr) {
    out += buf;
  }
  pclose(pipe);
  return out;
}

// The compact writer prints one line per stream with its fields joined by '|', which is why the
// tests can search for runs such as "codec_name=aac|sample_rate=48000|channels=2". Errors of
// ffprobe land in the same text and show up in the failure output.
std::string Probe(const std::string& path)
{
  return RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,channels"
             ":stream_side_data=rotation:format_tags=location -of compact '" + path + "' 2>&1");
}

// With csv=p=0 ffprobe prints the bare number, for example 1.493000. Text that is empty or no
// number becomes 0.0, which fails the lower bounds the tests set.
double Duration(const std::string& path)
{
  return std::atof(RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str());
}

// Keeps the errors the engine reports. They can arrive on a thread other than the test's, so both
// the write and the count take the mutex; infos are dropped.
class Reports : public IRecorderEngineObs {
 public:
  void OnError(int32_t type, int32_t code) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.emplace_back(type, code);
  }
  void OnInfo(int32_t, int32_t) override {}
  size_t Errors()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<int32_t, int32_t>> errors_;
};

class RecorderEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }
  void SetUp() override
  {
    engine_ = std::make_unique<RecorderEngineGstImpl>(1000, 2000, 3, 4);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an engine that
    // did not initialise.
    ASSERT_EQ(engine_->Init(), MSERR_OK);
    (void)engine_->SetObs(reports_);
  }
  // Audio source 0x200, MPEG-4, the AAC parameters and the output file.
  void SetUpAudio(int fd)
  {
    // The ASSERT macros leave only this helper, not the test that called it; after a failure here
    // the caller goes on to its own checks.
    int32_t id = -1;
    ASSERT_EQ(engine_->SetAudioSource(AUDIO_MIC, id), MSERR_OK);
    // The order matters: a format is refused while no source is set, and Configure is refused
    // while no format is set.
    ASSERT_EQ(engine_->SetOutputFormat(FORMAT_MPEG_4), MSERR_OK);
    ASSERT_EQ(engine_->Configure(id, AudioEncodeFormatParam(AAC_LC)), MSERR_OK);
    ASSERT_EQ(engine_->Configure(id, AudioSampleRateParam(48000)), MSERR_OK);
    ASSERT_EQ(engine_->Configure(id, AudioChannelsParam(2)), MSERR_OK);
    // Id 0 addresses the recording as a whole instead of one source. Callers close fd as soon as
    // this helper returns, so the recordings succeed only if the engine writes through a
    // descriptor of its own.
    ASSERT_EQ(engine_->Configure(0, OutputFdParam(fd)), MSERR_OK);
  }
  // Declared before engine_, so it is destroyed after it: the observer still exists while the
  // engine shuts down.
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
  std::unique_ptr<RecorderEngineGstImpl> engine_;
};

TEST_F(RecorderEngineTest, SourcesAndFormats)
{
  // Starts at a value no call hands out, so that the -1 written by a refused call can be seen.
  int32_t id = 7;
  EXPECT_EQ(engine_->Stop(true), MSERR_OK);  // nothing to stop, no controller call
  EXPECT_EQ(engine_->SetOutputFormat(FORMAT_MPEG_4), MSERR_INVALID_OPERATION);
  for (int32_t kind : {3, -1}) {
    EXPECT_EQ(engine_->SetVideoSource(static_cast<VideoSourceType>(kind), id), MSERR_INVALID_VAL);
    EXPECT_EQ(id, -1);
  }
  for (int32_t kind : {3, 5, -1}) {
    EXPECT_EQ(engine_->SetAudioSource(static_cast<AudioSourceType>(kind), id), MSERR_INVALID_VAL);
  }
  EXPECT_EQ(engine_->SetVideoSource(VIDEO_SOURCE_SURFACE_YUV, id), MSERR_OK);
  EXPECT_EQ(id, 0x100);
  // A second surface source is refused, and the refusal also overwrites the id, so the caller
  // cannot go on using the 0x100 from before by mistake.
  EXPECT_EQ(engine_->SetVideoSource(VIDEO_SOURCE_SURFACE_YUV, id), MSERR_INVALID_OPERATION);
  EXPECT_EQ(id, -1);
  // Audio ids have their own range from 0x200, whatever video sources exist.
  EXPECT_EQ(engine_->SetAudioSource(AUDIO_SOURCE_DEFAULT, id), MSERR_OK);
  EXPECT_EQ(id, 0x200);
  EXPECT_EQ(engine_->SetAudioSource(AUDIO_MIC, id), MSERR_INVALID_OPERATION);
  EXPECT_EQ(engine_->GetSurface(0x100), nullptr);  // before Prepare
  EXPECT_EQ(engine_->GetSurface(0x200), nullptr);
  // Two kinds of refusal: 7 and -1 are rejected as values, while 1 passes that check and fails
  // only at the muxer, hence the different codes.
  EXPECT_EQ(engine_->SetOutputFormat(static_cast<OutputFormatType>(7)), MSERR_INVALID_VAL);
  EXPECT_EQ(engine_->SetOutputFormat(static_cast<OutputFormatType>(-1)), MSERR_INVALID_VAL);
  EXPECT_EQ(engine_->SetOutputFormat(static_cast<OutputFormatType>(1)), MSERR_INVALID_OPERATION);  // muxer refuses
  // The refused formats leave nothing behind that would block a good one.
  EXPECT_EQ(engine_->SetOutputFormat(FORMAT_DEFAULT), MSERR_OK);
  // Unlike Configure, SetParameter needs more than a source and a format: before Prepare it gives
  // MSERR_INVALID_STATE.
  EXPECT_EQ(engine_->SetParameter(0x100, VideoBitRateParam(1)), MSERR_INVALID_STATE);
  EXPECT_EQ(engine_->Stop(false), MSERR_OK);
  // After Stop the ids start again.
  EXPECT_EQ(engine_->SetVideoSource(VIDEO_SOURCE_SURFACE_RGBA, id), MSERR_OK);
  // Getting 0x100 again shows that Stop dropped the earlier video source, not only a counter.
  EXPECT_EQ(id, 0x100);
}

TEST_F(RecorderEngineTest, ParameterTypeChecks)
{
  int32_t video = -1;
  int32_t audio = -1;
  ASSERT_EQ(engine_->SetVideoSource(VIDEO_SOURCE_SURFACE_YUV, video), MSERR_OK);
  ASSERT_EQ(engine_->SetAudioSource(AUDIO_MIC, audio), MSERR_OK);
  EXPECT_EQ(engine_->Configure(0, MaxDurationParam(5)), MSERR_INVALID_OPERATION);  // builder: no format yet
  ASSERT_EQ(engine_->SetOutputFormat(FORMAT_MPEG_4), MSERR_OK);
  TempFile file;
  // The descriptor is valid but cannot be written to, which is what the OutputFdParam row must be
  // refused for.
  int readOnly = file.Open(O_RDONLY);
  // The parameters are held by base pointer so that one table can mix their types without slicing
  // them. All rows run on the same engine, and a refused row must not spoil the ones after it.
  struct Case {
    int32_t sourceId;
    std::shared_ptr<RecorderParam> param;
    int32_t expected;
  } cases[] = {
      {0x100, std::make_shared<AudioBitRateParam>(64000), MSERR_INVALID_VAL},
      {0x200, std::make_shared<VideoBitRateParam>(64000), MSERR_INVALID_VAL},
      {0, std::make_shared<VideoBitRateParam>(64000), MSERR_INVALID_VAL},
      {0, std::make_shared<AudioChannelsParam>(2), MSERR_INVALID_VAL},
      {0x300, std::make_shared<MaxDurationParam>(5), MSERR_INVALID_OPERATION},
      {0x100, std::make_shared<MaxDurationParam>(5), MSERR_INVALID_VAL},
      {0, std::make_shared<MaxDurationParam>(5), MSERR_OK},
      {0, std::make_shared<MaxFileSizeParam>(1 << 20), MSERR_OK},
      {0, std::make_shared<OutputFdParam>(readOnly), MSERR_INVALID_VAL},
      {0x100, std::make_shared<VideoFrameRateParam>(30), MSERR_OK},
      {0x100, std::make_shared<RecorderParam>(VIDEO_HDR), MSERR_OK},
      {0x200, std::make_shared<AudioSampleRateParam>(48000), MSERR_OK},
  };
  // An unknown source id (0x300) gives MSERR_INVALID_OPERATION, while a known id with a parameter
  // of the wrong kind gives MSERR_INVALID_VAL.
  for (const auto& c : cases) {
    EXPECT_EQ(engine_->Configure(c.sourceId, *c.param), c.expected)
        << std::hex << c.sourceId << " type " << std::dec << c.param->type;
  }
  close(readOnly);
}

TEST_F(RecorderEngineTest, PrepareFailsWithoutFormatOrTwice)
{
  int32_t id = -1;
  ASSERT_EQ(engine_->SetVideoSource(VIDEO_SOURCE_SURFACE_YUV, id), MSERR_OK);
  EXPECT_EQ(engine_->Prepare(), MSERR_INVALID_OPERATION);  // the surface step: no format
  // A failed Prepare leaves the source in place; Stop clears it so that the next part begins with
  // audio alone.
  ASSERT_EQ(engine_->Stop(false), MSERR_OK);
  ASSERT_EQ(engine_->SetAudioSource(AUDIO_MIC, id), MSERR_OK);
  EXPECT_EQ(engine_->Prepare(), MSERR_INVALID_OPERATION);  // the build step
  ASSERT_EQ(engine_->Stop(false), MSERR_OK);

  TempFile file;
  int fd = file.Open(O_WRONLY);
  SetUpAudio(fd);
  close(fd);
  ASSERT_EQ(engine_->Prepare(), MSERR_OK);
  EXPECT_EQ(engine_->GetSurface(0x200), nullptr);  // audio only: no surface
  // The second Prepare is refused without harming the first: Start and the recording below still
  // work.
  EXPECT_EQ(engine_->Prepare(), MSERR_INVALID_OPERATION);
  EXPECT_EQ(engine_->Start(), MSERR_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(engine_->Stop(true), MSERR_OK);
  EXPECT_NE(Probe(file.path()).find("codec_name=aac"), std::string::npos);
}

TEST_F(RecorderEngineTest, AudioOnlyWithAndWithoutDrain)
{
  // The second round uses the same engine, so Stop must also leave it ready for a new source,
  // format and descriptor.
  for (bool drain : {true, false}) {
    TempFile file;
    int fd = file.Open(O_WRONLY);
    SetUpAudio(fd);
    close(fd);
    ASSERT_EQ(engine_->Prepare(), MSERR_OK);
    ASSERT_EQ(engine_->Start(), MSERR_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Without the drain the file must still be finished properly; the checks below are the same
    // for both values.
    EXPECT_EQ(engine_->Stop(drain), MSERR_OK);
    std::string probe = Probe(file.path());
    EXPECT_NE(probe.find("codec_name=aac|sample_rate=48000|channels=2"), std::string::npos) << drain << probe;
    // Decodes the whole file and throws the result away. At this log level ffmpeg prints errors
    // only, so empty output means that it found none.
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + file.path() + "' -f null - 2>&1"), "");
  }
  EXPECT_EQ(reports_->Errors(), 0u);
}

TEST_F(RecorderEngineTest, VideoAndAudioWithLocationAndRotation)
{
  TempFile file;
  int fd = file.Open(O_WRONLY);
  int32_t video = -1;
  ASSERT_EQ(engine_->SetVideoSource(VIDEO_SOURCE_SURFACE_YUV, video), MSERR_OK);
  SetUpAudio(fd);
  close(fd);
  ASSERT_EQ(engine_->Configure(video, VideoEncodeFormatParam(MPEG4)), MSERR_OK);
  ASSERT_EQ(engine_->Configure(video, VideoSizeParam(320, 240)), MSERR_OK);
  ASSERT_EQ(engine_->Configure(video, VideoFrameRateParam(30)), MSERR_OK);
  ASSERT_EQ(engine_->Configure(0, GeoLocationParam(12.34567f, -120.5f)), MSERR_OK);
  ASSERT_EQ(engine_->Configure(0, RotationParam(90)), MSERR_OK);
  ASSERT_EQ(engine_->Prepare(), MSERR_OK);
  // The surface exists only after Prepare; before it GetSurface returns null.
  sptr<Surface> surface = engine_->GetSurface(video);
  ASSERT_NE(surface, nullptr);
  MIVO::testing::TestProducer producer(surface);
  MIVO::testing::TestFrame frame;
  frame.width = 320;
  frame.height = 240;
  frame.format = GRAPHIC_PIXEL_FMT_YCRCB_420_SP;
  producer.Start(frame, 30, 90, 0);
  ASSERT_EQ(engine_->Start(), MSERR_OK);
  // 1.5 seconds lies in the middle of the accepted range of 1.0 to 2.0, which leaves half a second
  // either way for start-up and drain.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(engine_->Stop(true), MSERR_OK);
  producer.Stop();
  std::string probe = Probe(file.path());
  EXPECT_NE(probe.find("codec_name=mpeg4|width=320|height=240"), std::string::npos) << probe;
  // ffprobe counts the display matrix's angle counterclockwise, so a clockwise 90 is shown as -90.
  EXPECT_NE(probe.find("rotation=-90"), std::string::npos) << probe;
  // Four decimals, cut and not rounded: 12.34567 gives +12.3456, and -120.5 is filled up to
  // -120.5000. The sign is written for both values.
  EXPECT_NE(probe.find("location=+12.3456-120.5000/"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  double duration = Duration(file.path());
  EXPECT_GT(duration, 1.0);
  EXPECT_LT(duration, 2.0);
  EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + file.path() + "' -f null - 2>&1"), "");
}

// H.264 through the hardware codec elements' AVC encoder, ahead of x264enc
// in the registry once their plug-in is loaded: the surface's frames reach
// it as they are (dynamic handles), and the file holds a stream of them.
TEST_F(RecorderEngineTest, H264ThroughTheHardwareEncoder)
{
#ifndef MIVO_HAVE_ACCEL_CODEC
  GTEST_SKIP() << "the hardware codec elements are not in this build";
#endif
  // The call returns a reference that belongs to the caller. Giving it back is fine because the
  // registry keeps its own, and the elements stay available.
  GstPlugin* plugin = gst_plugin_load_by_name("_accel_codec_elements");
  ASSERT_NE(plugin, nullptr);
  gst_object_unref(plugin);
  // Must exist before Prepare, since the encoder is chosen and logged there.
  MIVO::testing::LogCapture logs;
  TempFile file;
  int fd = file.Open(O_WRONLY);
  int32_t video = -1;
  ASSERT_EQ(engine_->SetVideoSource(VIDEO_SOURCE_SURFACE_YUV, video), MSERR_OK);
  SetUpAudio(fd);
  close(fd);
  ASSERT_EQ(engine_->Configure(video, VideoEncodeFormatParam(H264)), MSERR_OK);
  ASSERT_EQ(engine_->Configure(video, VideoSizeParam(320, 240)), MSERR_OK);
  ASSERT_EQ(engine_->Configure(video, VideoFrameRateParam(30)), MSERR_OK);
  ASSERT_EQ(engine_->Prepare(), MSERR_OK);
  // The one check that tells the encoders apart: codec_name=h264 below would hold for x264enc as
  // well.
  EXPECT_TRUE(recorder_testing::Logged(logs.Take(), "use omx_vna_video_encoder_avc"));
  sptr<Surface> surface = engine_->GetSurface(video);
  ASSERT_NE(surface, nullptr);
  MIVO::testing::TestProducer producer(surface);
  MIVO::testing::TestFrame frame;
  frame.width = 320;
  frame.height = 240;
  frame.format = GRAPHIC_PIXEL_FMT_YCRCB_420_SP;
  producer.Start(frame, 30, 90, 0);
  // Taken before Start, so that the measured span covers the whole recording and can serve as its
  // upper limit.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(engine_->Start(), MSERR_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(engine_->Stop(true), MSERR_OK);
  // A loaded machine makes the stop's drain take longer, while frames keep
  // coming: the recording may reach up to its return.
  double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  producer.Stop();
  std::string probe = Probe(file.path());
  EXPECT_NE(probe.find("codec_name=h264|width=320|height=240"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  double duration = Duration(file.path());
  EXPECT_GT(duration, 1.0);
  EXPECT_LT(duration, recorded + 0.2);
  // About one frame per 1/30 s recorded, every one decodable.
  int frames = std::atoi(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 '" + file.path() + "'").c_str());
  // A recording of 1.5 s should hold 45 frames; 41 to 49 are accepted.
  EXPECT_NEAR(frames, duration * 30, 4) << duration;
  EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + file.path() + "' -f null - 2>&1"), "");
  EXPECT_EQ(reports_->Errors(), 0u);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

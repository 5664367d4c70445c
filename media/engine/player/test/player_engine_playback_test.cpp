// The engine end to end through media_host play: reports, the frames on the
// surface against the decoder's own output, seek and speed, the rebuild on
// software decoding after a hardware caps failure, and the audio server
// sink's events in the process.
#include <gtest/gtest.h>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <openssl/evp.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_stand_in.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "player_engine_gst_impl.h"
#include "player_keys.h"
#include "surface.h"
#include "surface_buffer.h"

namespace MIVO {
namespace Media {
namespace {

std::string Fixture(const char* name) { return std::string(PLAYER_FIXTURE_DIR) + "/" + name; }

struct HostRun {
  int exitCode = -1;
  std::vector<std::string> lines;
  // The host's standard error: sanitizer reports and its own complaints.
  std::string errors;
  size_t Count(const std::string& needle) const
  {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(needle) != std::string::npos; });
  }
  size_t IndexOf(const std::string& needle) const
  {
    for (size_t i = 0; i < lines.size(); i++) {
      if (lines[i].find(needle) != std::string::npos) {
        return i;
      }
    }
    return lines.size();
  }
  std::vector<int> Extras(int type) const
  {
    std::vector<int> out;
    std::regex pattern("^player info type=" + std::to_string(type) + " extra=(-?[0-9]+) ");
    std::smatch match;
    for (const std::string& line : lines) {
      if (std::regex_search(line, match, pattern)) {
        out.push_back(std::stoi(match[1]));
      }
    }
    return out;
  }
};

// media_host with the test plug-ins or without them (then the playbin
// finds no hardware decoder).
HostRun RunHost(const std::string& args, bool testPlugins, const std::string& env = "")
{
  std::string plugins = std::string(getenv("GST_PLUGIN_SYSTEM_PATH_1_0") ?: "");
  if (testPlugins) {
    plugins = std::string(PLAYER_TEST_PLUGIN_DIR) + ":" + plugins;
  }
  MIVO::testing::TempDir scratch("playback-host");
  std::string errorFile = scratch.File("stderr");
  std::string command = "env GST_PLUGIN_SYSTEM_PATH_1_0='" + plugins + "' " + env + " " + MEDIA_HOST_PATH +
                        " play " + args + " 2>'" + errorFile + "'";
  HostRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    run.lines.push_back(line);
  }
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream errors(errorFile);
  std::stringstream text;
  text << errors.rdbuf();
  run.errors = text.str();
  return run;
}

// The MD5 of each frame's visible rows as `avdec_h264 ! videoconvert`
// gives it in `format`.
std::vector<std::string> ReferenceDigests(const std::string& file, const char* format)
{
  std::string description = "filesrc location=" + file +
                            " ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=" + format +
                            " ! appsink name=out sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    g_clear_error(&error);
    return {};
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<std::string> digests;
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
    GstVideoInfo info;
    gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
      for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); plane++) {
        const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
        size_t rowBytes = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_NV12
                              ? GST_VIDEO_INFO_WIDTH(&info)
                              : static_cast<size_t>(GST_VIDEO_INFO_WIDTH(&info)) * 4;
        for (gint row = 0; row < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane); row++) {
          EVP_DigestUpdate(ctx, data + row * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane), rowBytes);
        }
      }
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int length = 0;
      EVP_DigestFinal_ex(ctx, digest, &length);
      EVP_MD_CTX_free(ctx);
      char hex[3];
      std::string text;
      for (unsigned int i = 0; i < length; i++) {
        snprintf(hex, sizeof(hex), "%02x", digest[i]);
        text += hex;
      }
      digests.push_back(text);
      gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return digests;
}

std::vector<std::string> HostDigests(const HostRun& run)
{
  std::vector<std::string> digests;
  std::regex pattern("^frame [0-9]+ md5=([0-9a-f]+)$");
  std::smatch match;
  for (const std::string& line : run.lines) {
    if (std::regex_match(line, match, pattern)) {
      digests.push_back(match[1]);
    }
  }
  return digests;
}

class PlayerEnginePlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
};

// The last lines of the output, then the last lines of standard error (a
// sanitizer report at exit is tens of lines). The log client's complaint
// about the absent log daemon comes with every log line and is left out.
std::string Tail(const HostRun& run)
{
  std::string text;
  for (size_t i = run.lines.size() > 12 ? run.lines.size() - 12 : 0; i < run.lines.size(); i++) {
    text += run.lines[i] + "\n";
  }
  std::vector<std::string> errors;
  std::istringstream in(run.errors);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VuLogBase: ", 0) != 0) {
      errors.push_back(line);
    }
  }
  constexpr size_t kErrorLines = 60;
  text += "--- stderr, last lines ---\n";
  for (size_t i = errors.size() > kErrorLines ? errors.size() - kErrorLines : 0; i < errors.size(); i++) {
    text += errors[i] + "\n";
  }
  return text;
}

void ExpectAWholePlayback(const HostRun& run)
{
  EXPECT_EQ(run.exitCode, 0) << Tail(run);
  size_t prepared = run.IndexOf("player info type=5 extra=4 ");
  size_t playing = run.IndexOf("player info type=5 extra=5 ");
  size_t completed = run.IndexOf("player info type=5 extra=8 ");
  EXPECT_LT(prepared, playing);
  EXPECT_LT(playing, completed);
  EXPECT_LT(completed, run.lines.size());
  EXPECT_EQ(run.Count("player info type=7 extra=1 "), 1u);
  EXPECT_EQ(run.Count("player info type=9 extra=0 body={height=240 width=320}"), run.Extras(9).size());
  EXPECT_GE(run.Extras(9).size(), 1u);
  EXPECT_EQ(run.Count("player info type=4 "), 1u);
  auto durations = run.Extras(15);
  ASSERT_FALSE(durations.empty());
  EXPECT_NEAR(durations.back(), 10000, 100);
  auto positions = run.Extras(6);
  ASSERT_GE(positions.size(), 5u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GT(positions.back(), 9000);
  EXPECT_EQ(run.lines.back(), "frames 250");
}

TEST_F(PlayerEnginePlaybackTest, SoftwareDecodingShowsTheDecodersRgbaFrames)
{
  HostRun run = RunHost("--md5 " + Fixture("c.mp4"), false);
  ExpectAWholePlayback(run);
  auto reference = ReferenceDigests(Fixture("c.mp4"), "RGBA");
  ASSERT_EQ(reference.size(), 250u);
  EXPECT_EQ(HostDigests(run), reference);
}

TEST_F(PlayerEnginePlaybackTest, HardwareDecodingShowsNv12FramesFromTheSurfacePool)
{
  HostRun run = RunHost("--md5 " + Fixture("c.mp4"), true);
  ExpectAWholePlayback(run);
  auto reference = ReferenceDigests(Fixture("c.mp4"), "NV12");
  ASSERT_EQ(reference.size(), 250u);
  EXPECT_EQ(HostDigests(run), reference);
}

#ifdef HW_CODEC_TABLE
// The codec service's AVC decoder outranks the software decoders: it decodes
// into the display sink's surface pool, which carries the allocator the pool
// draws surface buffers through.
TEST_F(PlayerEnginePlaybackTest, CodecServiceDecoderShowsNv12FramesFromTheDisplaySinksPool)
{
  HostRun run = RunHost("--md5 " + Fixture("c.mp4"), false, std::string("MIVO_HW_CODEC_COMPONENTS=") + HW_CODEC_TABLE);
  ExpectAWholePlayback(run);
  EXPECT_EQ(run.Count("player error "), 0u) << Tail(run);
  auto reference = ReferenceDigests(Fixture("c.mp4"), "NV12");
  ASSERT_EQ(reference.size(), 250u);
  EXPECT_EQ(HostDigests(run), reference);
}
#endif

TEST_F(PlayerEnginePlaybackTest, SeekAndSpeed)
{
  HostRun run = RunHost("--seek=5000 --speed=4 --subtitle=" + Fixture("c.srt") + " " + Fixture("c.mp4"), false);
  EXPECT_EQ(run.exitCode, 0) << Tail(run);
  auto seeks = run.Extras(1);
  ASSERT_EQ(seeks.size(), 1u);
  // Within one GOP (1 s) of the target.
  EXPECT_GE(seeks[0], 4000);
  EXPECT_LE(seeks[0], 5000);
  EXPECT_EQ(run.Extras(2), std::vector<int>{4});
  // The subtitle request completes once its track is listed.
  EXPECT_EQ(run.Count("player error "), 0u) << Tail(run);
  size_t added = run.IndexOf("player info type=24 ");
  EXPECT_EQ(run.Count("player info type=24 "), 1u);
  EXPECT_LT(run.IndexOf("player info type=21 extra=1 "), added);
  EXPECT_LT(run.IndexOf("player info type=22 "), added);
  // Each cue, then the empty text that ends it.
  std::vector<std::string> texts;
  std::regex subtitle("^player info type=23 extra=0 body=\\{.*subtitle_text=\"([^\"]*)\"");
  std::smatch match;
  for (const std::string& line : run.lines) {
    if (std::regex_search(line, match, subtitle)) {
      texts.push_back(match[1]);
    }
  }
  // The sink also clears its text when it starts, flushes and stops.
  auto firstCue = std::find(texts.begin(), texts.end(), "first cue");
  ASSERT_NE(firstCue, texts.end()) << Tail(run);
  std::vector<std::string> cues(firstCue, texts.end());
  // The speed change's flush clears the screen even when a cue has just
  // ended: one clear is as good as two.
  cues.erase(std::unique(cues.begin(), cues.end(),
                         [](const std::string& a, const std::string& b) { return a.empty() && b.empty(); }),
             cues.end());
  // A cue on screen at the speed change is cleared by its flush and shown
  // again (its clear may be dropped by that show); nothing else may repeat.
  for (size_t i = 0; i + 1 < cues.size(); ++i) {
    if (cues[i].empty()) {
      continue;
    }
    size_t next = cues[i + 1].empty() ? i + 2 : i + 1;
    if (next < cues.size() && cues[next] == cues[i]) {
      cues.erase(cues.begin() + i, cues.begin() + next);
      break;
    }
  }
  const std::vector<std::string> expected = {"first cue", "", "second cue", "", "third cue", ""};
  ASSERT_GE(cues.size(), expected.size()) << Tail(run);
  EXPECT_EQ(std::vector<std::string>(cues.begin(), cues.begin() + expected.size()), expected);
  EXPECT_EQ(std::count(cues.begin() + expected.size(), cues.end(), ""),
            static_cast<long>(cues.size() - expected.size()));
  EXPECT_EQ(run.Count("player info type=5 extra=8 "), 1u);
  // Positions after the seek start from it.
  HostRun after;
  after.lines.assign(run.lines.begin() + run.IndexOf("player info type=1 "), run.lines.end());
  auto positions = after.Extras(6);
  ASSERT_FALSE(positions.empty());
  EXPECT_GE(positions.front(), 4000);
  std::string listed;
  for (int position : positions) {
    listed += std::to_string(position) + " ";
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << listed;
}

// A speed change is a flushing seek: until the pipeline plays again on its
// new base time, the sinks answer from the old one. Asked soon after a seek,
// it must not make the reported position jump ahead and back.
TEST_F(PlayerEnginePlaybackTest, SpeedChangeSoonAfterASeekKeepsPositionsInOrder)
{
  for (int delayMs : {150, 250, 350}) {
    SCOPED_TRACE(delayMs);
    HostRun run = RunHost("--seek=5000 --speed=4 --speed-delay=" + std::to_string(delayMs) + " " + Fixture("c.mp4"),
                          false);
    EXPECT_EQ(run.exitCode, 0) << Tail(run);
    HostRun after;
    after.lines.assign(run.lines.begin() + run.IndexOf("player info type=1 "), run.lines.end());
    auto positions = after.Extras(6);
    std::string listed;
    for (int position : positions) {
      listed += std::to_string(position) + " ";
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << listed;
  }
}

std::vector<std::string> DotFiles(const std::string& dir)
{
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dot") == 0) {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  return names;
}

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(PlayerEnginePlaybackTest, CapsFailureRebuildsOnSoftwareDecoders)
{
  MIVO::testing::TempDir params("playback-params");
  MIVO::testing::TempDir dots("playback-dots");
  setenv("MIVO_PARAM_DIR", params.path().c_str(), 1);
  ASSERT_TRUE(system::SetParameter("sys.media.dump.dot.path", dots.path()));
  HostRun run = RunHost("--fail-hw-decoder " + Fixture("c.mp4"), true, "MIVO_PARAM_DIR=" + params.path());
  unsetenv("MIVO_PARAM_DIR");
  ExpectAWholePlayback(run);
  // The caps fail before the first pipeline prerolls, and the old
  // pipeline's reports are cut off before it stops: the host sees the
  // rebuilt pipeline's prepare only.
  EXPECT_EQ(run.Count("player info type=5 extra=4 "), 1u);

  // Two pipelines were dumped (the first is dropped before it prerolls);
  // the rebuilt one decodes H.264 without the test hardware decoder.
  std::vector<std::string> names = DotFiles(dots.path());
  std::regex pipelineId("-media-pipeline\\.(0x[0-9A-F]+)\\.");
  std::vector<std::string> order;
  std::smatch match;
  // Names start with the time as hours.minutes.seconds.milliseconds, not
  // zero-padded: ordered by number, "9.5" comes before "10.1".
  auto time = [](const std::string& name) {
    std::array<unsigned long, 4> parts {};
    sscanf(name.c_str(), "%lu.%lu.%lu.%lu", &parts[0], &parts[1], &parts[2], &parts[3]);
    return parts;
  };
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return time(a) < time(b); });
  for (const std::string& name : names) {
    if (std::regex_search(name, match, pipelineId) &&
        (order.empty() || order.back() != match[1].str())) {
      order.push_back(match[1]);
    }
  }
  ASSERT_GE(order.size(), 2u) << names.size() << " dot files";
  bool rebuiltHasHardware = false;
  bool rebuiltParsesH264 = false;
  for (const std::string& name : names) {
    std::string text = ReadAll(dots.File(name));
    if (name.find(order.back()) != std::string::npos) {
      rebuiltHasHardware |= text.find("testhwh264dec") != std::string::npos;
      rebuiltParsesH264 |= text.find("GstH264Parse") != std::string::npos;
    }
    std::remove(dots.File(name).c_str());
  }
  EXPECT_FALSE(rebuiltHasHardware);
  EXPECT_TRUE(rebuiltParsesH264);
}

// In the process: the audio server sink's interrupt, first frame and
// device change through the stand-in's hooks.
class EventObs : public IPlayerEngineObs {
 public:
  void OnError(int32_t, int32_t) override {}
  void OnErrorMessage(int32_t, const std::string&) override {}
  void OnInfo(int32_t type, int32_t extra, const Format& body) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    infos_.push_back({type, extra, body});
    cond_.notify_all();
  }
  bool WaitFor(int32_t type, int32_t extra, Format* body = nullptr)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& info : infos_) {
        if (info.type == type && (extra < 0 || info.extra == extra)) {
          if (body != nullptr) {
            *body = info.body;
          }
          return true;
        }
      }
      return false;
    });
  }
  struct Info {
    int32_t type;
    int32_t extra;
    Format body;
  };
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Info> infos_;
};

TEST_F(PlayerEnginePlaybackTest, AudioServerSinkEventsBecomeReports)
{
  auto obs = std::make_shared<EventObs>();
  sptr<IConsumerSurface> consumer = IConsumerSurface::Create("events", false);
  PlayerEngineGstImpl engine(1, 2, 3);
  ASSERT_EQ(engine.SetObs(obs), MSERR_OK);
  ASSERT_EQ(engine.SetVideoSurface(consumer->GetProducer()), MSERR_OK);
  ASSERT_EQ(engine.SetSource(Fixture("c.mp4")), MSERR_OK);
  ASSERT_EQ(engine.PrepareAsync(), MSERR_OK);
  ASSERT_TRUE(obs->WaitFor(5, PLAYBIN_STATE_PREPARED));
  ASSERT_EQ(engine.Play(), MSERR_OK);
  Format body;
  ASSERT_TRUE(obs->WaitFor(27, 0, &body));
  int64_t firstFrame = -1;
  EXPECT_TRUE(body.GetLongValue(PlayerKeys::AUDIO_FIRST_FRAME, firstFrame));

  AudioStandard::InterruptEvent interrupt;
  interrupt.eventType = 1;
  interrupt.forceType = 2;
  interrupt.hintType = 3;
  AudioStandard::AudioStandIn::InjectInterrupt(interrupt);
  ASSERT_TRUE(obs->WaitFor(12, 0, &body));
  int32_t value = 0;
  EXPECT_TRUE(body.GetIntValue(PlayerKeys::AUDIO_INTERRUPT_TYPE, value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(body.GetIntValue(PlayerKeys::AUDIO_INTERRUPT_HINT, value));
  EXPECT_EQ(value, 3);

  AudioStandard::DeviceInfo device;
  device.deviceType = 2;
  device.deviceName = "speaker";
  AudioStandard::AudioStandIn::InjectDeviceChange(device, 1);
  ASSERT_TRUE(obs->WaitFor(28, 1, &body));
  uint8_t* bytes = nullptr;
  size_t size = 0;
  EXPECT_TRUE(body.GetBuffer(PlayerKeys::AUDIO_DEVICE_CHANGE, &bytes, size));
  EXPECT_GT(size, 5 * sizeof(int32_t));
  EXPECT_EQ(engine.Stop(), MSERR_OK);
  EXPECT_EQ(engine.Reset(), MSERR_OK);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

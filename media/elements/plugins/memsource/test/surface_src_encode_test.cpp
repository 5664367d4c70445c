// surfacesrc ! x264enc ! mp4mux ! filesink as the codec engine runs it, the
// file read back with qtdemux: frame counts and times per control. The
// hardware AVC encoder element takes the surface's frames as they are
// (dynamic handles to the codec service stand-in): its stream is checked
// with ffprobe and decoded back picture by picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "buffer_source_test_util.h"
#include "gst_test_env.h"
#include "surface_test_producer.h"

namespace {

using buffer_source_testing::SourcePipeline;
using MIVO::testing::TestFrame;
using MIVO::testing::TestProducer;

constexpr const char* kCaps = "video/x-raw,format=NV12,width=640,height=480,framerate=30/1";
constexpr int64_t kFrameNs = 1000000000LL / 30;

class SurfaceSrcEncodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }
  void SetUp() override {
    char path[] = "/tmp/surfacesrc-encode-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    file_ = path;
  }
  void TearDown() override { unlink(file_.c_str()); }

  // Runs the encoding pipeline: `configure` sets the source's controls at
  // ready, `feed` queues frames, then "notify-eos" ends the file.
  void Encode(const std::function<void(GstElement*)>& configure, const std::function<void(TestProducer&)>& feed,
              const std::string& coding = "x264enc name=enc speed-preset=ultrafast tune=zerolatency ! mp4mux") {
    SourcePipeline pipe(std::string("surfacesrc caps=\"") + kCaps + "\"", coding + " ! filesink location=" + file_);
    ASSERT_EQ(pipe.SetState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    configure(pipe.src);
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipe.pipeline()), "enc");
    GstPad* pad = gst_element_get_static_pad(encoder, "src");
    encoded_ = 0;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad*, GstPadProbeInfo*, gpointer data) {
      ++*static_cast<std::atomic<int>*>(data);
      return GST_PAD_PROBE_OK;
    }, &encoded_, nullptr);
    gst_object_unref(pad);
    gst_object_unref(encoder);
    TestProducer producer(pipe.Producer());
    ASSERT_NE(pipe.Play(), GST_STATE_CHANGE_FAILURE);
    feed(producer);
    g_object_set(pipe.src, "notify-eos", TRUE, nullptr);
    EXPECT_TRUE(pipe.IsEos(10000));
  }

  // Presentation times of the file's video frames, in order.
  std::vector<GstClockTime> ReadBack() {
    SourcePipeline pipe("filesrc location=" + file_, "qtdemux ! fakesink name=sink sync=false async=false "
                                                     "enable-last-sample=false signal-handoffs=true");
    pipe.SetState(GST_STATE_PLAYING);
    std::vector<GstClockTime> times;
    while (GstBuffer* buffer = pipe.Pull(2000)) {
      times.push_back(GST_BUFFER_PTS(buffer));
      gst_buffer_unref(buffer);
    }
    std::sort(times.begin(), times.end());
    return times;
  }

  static void QueueAt(TestProducer& producer, int64_t ns, int fill) {
    TestFrame frame;
    frame.timeStamp = ns;
    frame.fill = static_cast<uint8_t>(fill);
    ASSERT_EQ(producer.Queue(frame, 2000), MIVO::GSERROR_OK);
  }

  std::string file_;
  std::atomic<int> encoded_{0};
};

TEST_F(SurfaceSrcEncodeTest, EveryFrameTimedByItsTimeStamp) {
  Encode([](GstElement*) {},
         [](TestProducer& producer) {
           TestFrame frame;
           producer.Start(frame, 30, 120, 0);
           producer.Join();
         });
  std::vector<GstClockTime> times = ReadBack();
  EXPECT_EQ(encoded_.load(), 120);
  // mp4mux leaves out a last frame that carries no duration (the source
  // gives none, as a live capture knows none): 119 in the file.
  ASSERT_GE(times.size(), 119u);
  for (size_t i = 0; i < times.size(); i++) {
    EXPECT_NEAR(static_cast<double>(times[i]), static_cast<double>(i * kFrameNs), 1e6) << i;
  }
}

TEST_F(SurfaceSrcEncodeTest, MaxFramerateKeepsAboutHalfOfThirty) {
  Encode([](GstElement* src) { g_object_set(src, "max-framerate", 15u, nullptr); },
         [](TestProducer& producer) {
           TestFrame frame;
           producer.Start(frame, 30, 120, 0);
           producer.Join();
         });
  EXPECT_GE(encoded_.load(), 55);
  EXPECT_LE(encoded_.load(), 65);
}

TEST_F(SurfaceSrcEncodeTest, RepeatFillsAStallWithTheLastFrame) {
  Encode([](GstElement* src) { g_object_set(src, "repeat", 100u, nullptr); },
         [](TestProducer& producer) {
           // Times follow the wall clock, as a producer's do: 10 frames, a
           // 1 s stall, 10 frames.
           auto start = std::chrono::steady_clock::now();
           for (int i = 0; i < 20; i++) {
             if (i == 10) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
             QueueAt(producer, static_cast<int64_t>((std::chrono::steady_clock::now() - start).count()), i);
             std::this_thread::sleep_for(std::chrono::nanoseconds(kFrameNs));
           }
         });
  std::vector<GstClockTime> times = ReadBack();
  // The repeats are the frames exactly 100 ms after their predecessor.
  int repeats = 0;
  for (size_t i = 1; i < times.size(); i++) {
    double gap = static_cast<double>(times[i] - times[i - 1]) / 1e6;
    if (gap > 99 && gap < 101) repeats++;
  }
  EXPECT_GE(repeats, 8);
  EXPECT_LE(repeats, 11);
  // The 20 frames less the last one mp4mux leaves out, and the repeats.
  EXPECT_GE(times.size(), 19u + 8u);
}

// ---- the hardware encoder on surface input ----

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[256];
  while (fgets(chunk, sizeof(chunk), pipe) != nullptr) out += chunk;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Luma at the picture's centre, one value per decoded picture in order.
std::vector<int> CentreLuma(const std::string& path) {
  SourcePipeline pipe("filesrc location=" + path,
                      "h264parse ! avdec_h264 ! video/x-raw,format=I420 ! fakesink name=sink sync=false "
                      "async=false enable-last-sample=false signal-handoffs=true");
  pipe.SetState(GST_STATE_PLAYING);
  std::vector<int> luma;
  while (GstBuffer* buffer = pipe.Pull(2000)) {
    GstMapInfo map = GST_MAP_INFO_INIT;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      luma.push_back(map.size > 640u * 240 + 320 ? map.data[640 * 240 + 320] : -1);
      gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
  }
  return luma;
}

// Every frame drawn into the surface reaches the stream once, in order and
// with its own picture; the stream starts with a key frame.
TEST_F(SurfaceSrcEncodeTest, AccelEncoderTakesTheSurfacesFrames) {
#ifndef MIVO_HAVE_ACCEL_CODEC
  GTEST_SKIP() << "the hardware codec elements are not in this build";
#endif
  constexpr int kFrames = 90;
  constexpr int kFirstFill = 40;
  Encode([](GstElement*) {},
         [](TestProducer& producer) {
           TestFrame frame;
           frame.fill = kFirstFill;
           producer.Start(frame, 30, kFrames, 0);
           producer.Join();
         },
         "omx_vna_video_encoder_avc name=enc enable-surface=true bitrate=2000000 ! h264parse ! "
         "video/x-h264,stream-format=byte-stream");
  EXPECT_EQ(encoded_.load(), kFrames);
  EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + file_ + "'"),
            "h264,640,480," + std::to_string(kFrames));
  // Picture types in order: I frames at the one-second interval (30
  // frames). Lines of a frame's side data (x264's SEI) are not frames.
  std::istringstream types(RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type "
                                      "-of csv=p=0 '" + file_ + "'"));
  std::vector<int> intra;
  std::string type;
  int frame = 0;
  while (std::getline(types, type)) {
    if (type.empty() || std::string("IPB").find(type[0]) == std::string::npos ||
        (type.size() > 1 && type[1] != ',')) {
      continue;
    }
    if (type[0] == 'I') intra.push_back(frame);
    frame++;
  }
  EXPECT_EQ(frame, kFrames);
  EXPECT_EQ(intra, (std::vector<int>{0, 30, 60}));
  std::vector<int> luma = CentreLuma(file_);
  ASSERT_EQ(luma.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; i++) {
    EXPECT_NEAR(luma[i], kFirstFill + i, 3) << "picture " << i;
  }
}

}  // namespace

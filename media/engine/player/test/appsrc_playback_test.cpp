// playbin with uri "appsrc://" fed by the feeder from a file data source,
// set up the way the play-bin controller does it, against the same file by
// "file://": the decoded video and audio frames must match one for one.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "gst_appsrc_engine.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "test_data_source.h"

namespace MIVO {
namespace Media {
namespace {

using testing::ScriptedSource;

const std::string kFixtures = MIVO_MEDIA_FIXTURE_DIR;
// 10 s of H.264 and AAC, made for these tests (the shared fixture is 3 s).
const std::string kLongMp4 = APPSRC_LONG_MP4;

struct Frames {
  std::mutex mutex;
  std::vector<std::string> video;
  std::vector<std::string> audio;
};

struct SinkTarget {
  Frames* frames;
  bool video;
};

void OnHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
  auto* target = static_cast<SinkTarget*>(data);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA1, map.data, map.size);
  gst_buffer_unmap(buffer, &map);
  std::lock_guard<std::mutex> lock(target->frames->mutex);
  (target->video ? target->frames->video : target->frames->audio).push_back(sum);
  g_free(sum);
}

// A sink bin whose fakesink records a checksum of every decoded frame.
GstElement* ChecksumSink(SinkTarget* target) {
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
  g_signal_connect(sink, "handoff", G_CALLBACK(OnHandoff), target);
  gst_bin_add(GST_BIN(bin), sink);
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
  gst_object_unref(pad);
  return bin;
}

void OnSourceSetup(GstElement*, GstElement* source, gpointer data) {
  auto* engine = static_cast<GstAppsrcEngine*>(data);
  if (g_strcmp0(G_OBJECT_TYPE_NAME(source), "GstAppSrc") == 0) {
    g_object_set(source, "datasrc-mode", TRUE, nullptr);
    engine->SetAppsrc(source);
  }
}

bool WaitFor(GstElement* pipeline, GstMessageType type) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               static_cast<GstMessageType>(type | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  bool ok = msg != nullptr && GST_MESSAGE_TYPE(msg) == type;
  if (msg != nullptr && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(msg, &error, nullptr);
    ADD_FAILURE() << "error: " << (error ? error->message : "?");
    g_clear_error(&error);
  }
  if (msg != nullptr) gst_message_unref(msg);
  return ok;
}

// Plays `file` to EOS through "file://" (no source) or "appsrc://" fed from
// `source`, after a flushing seek to `seekSeconds` when it is positive.
void Play(const std::string& file, const std::shared_ptr<ScriptedSource>& source, int seekSeconds, Frames& frames) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  ASSERT_NE(playbin, nullptr);
  SinkTarget video{&frames, true};
  SinkTarget audio{&frames, false};
  g_object_set(playbin, "video-sink", ChecksumSink(&video), "audio-sink", ChecksumSink(&audio), nullptr);
  std::shared_ptr<GstAppsrcEngine> engine;
  if (source != nullptr) {
    engine = GstAppsrcEngine::Create(source);
    ASSERT_NE(engine, nullptr);
    engine->SetCallback([](const InnerMessage& msg) {
      EXPECT_NE(msg.type, INNER_MSG_ERROR);
      return true;
    });
    ASSERT_EQ(engine->Prepare(), 0);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(OnSourceSetup), engine.get());
    g_object_set(playbin, "uri", "appsrc://", nullptr);
  } else {
    gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);
  }
  if (seekSeconds > 0) {
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    ASSERT_TRUE(WaitFor(playbin, GST_MESSAGE_ASYNC_DONE));
    ASSERT_TRUE(gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        seekSeconds * GST_SECOND));
    ASSERT_TRUE(WaitFor(playbin, GST_MESSAGE_ASYNC_DONE));
    std::lock_guard<std::mutex> lock(frames.mutex);
    // Frames before the seek are not compared: both runs start from here.
    frames.video.clear();
    frames.audio.clear();
  }
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  EXPECT_TRUE(WaitFor(playbin, GST_MESSAGE_EOS)) << file;
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  if (engine) engine->Stop();
}

class AppsrcPlaybackTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    if (getenv("MIVO_PARAM_DIR") == nullptr) {
      static MIVO::testing::TempDir params("appsrc_play_params");  // removed at exit
      setenv("MIVO_PARAM_DIR", params.path().c_str(), 1);
    }
  }
  void SetUp() override { system::SetParameter("sys.media.datasrc.set.copymode", GetParam() ? "TRUE" : "FALSE"); }

  void Compare(const std::string& name, bool live, int seekSeconds, bool hasVideo, bool hasAudio) {
    std::string file = name[0] == '/' ? name : kFixtures + "/" + name;
    auto bytes = ScriptedSource::Load(file);
    ASSERT_FALSE(bytes.empty()) << file;
    Frames byFile;
    Frames byAppsrc;
    Play(file, nullptr, seekSeconds, byFile);
    Play(file, std::make_shared<ScriptedSource>(bytes, live), seekSeconds, byAppsrc);
    EXPECT_EQ(byFile.video.empty(), !hasVideo) << name;
    EXPECT_EQ(byFile.audio.empty(), !hasAudio) << name;
    EXPECT_EQ(byAppsrc.video, byFile.video) << name << " video";
    if (seekSeconds > 0) {
      // After a flushing seek the decoded audio differs from run to run even
      // by "file://"; its frame count does not.
      EXPECT_EQ(byAppsrc.audio.size(), byFile.audio.size()) << name << " audio";
    } else {
      EXPECT_EQ(byAppsrc.audio, byFile.audio) << name << " audio";
    }
  }
};

TEST_P(AppsrcPlaybackTest, FilesPlayAsByFileUri) {
  Compare(kLongMp4, false, 0, true, true);
  Compare("vsa.mkv", false, 0, true, true);
  Compare("tone.mp3", false, 0, false, true);
  Compare("tone.flac", false, 0, false, true);
}

TEST_P(AppsrcPlaybackTest, SeeksGiveTheSameFrames) {
  Compare(kLongMp4, false, 3, true, true);
  Compare(kLongMp4, false, 7, true, true);
}

TEST_P(AppsrcPlaybackTest, LiveTransportStreamPlaysToTheEnd) { Compare("t.ts", true, 0, true, true); }

INSTANTIATE_TEST_SUITE_P(ZeroCopyAndCopy, AppsrcPlaybackTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Copy" : "ZeroCopy"; });

}  // namespace
}  // namespace Media
}  // namespace MIVO

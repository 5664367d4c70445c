// The player's sink provider over the real sinks: "audioserversink",
// "videodisplaysink" of the platform sinks and the subtitle display sink of
// the test plug-in.
#include <gtest/gtest.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "gst_audio_server_sink.h"
#include "gst_test_env.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "player_keys.h"
#include "player_sinkprovider.h"
#include "surface.h"
#include "surface_buffer.h"

namespace MIVO {
namespace Media {
namespace {

// Each acquired buffer goes straight back to the queue, so the video sink can keep rendering while
// the test only counts.
class CountingConsumer : public IBufferConsumerListener {
 public:
  void OnBufferAvailable() override
  {
    sptr<SurfaceBuffer> buffer;
    int32_t fence = -1;
    int64_t timestamp = 0;
    Rect damage;
    // Only a successful acquire counts, so a callback that finds no buffer leaves the number
    // unchanged.
    if (surface_ != nullptr && surface_->AcquireBuffer(buffer, fence, timestamp, damage) == GSERROR_OK) {
      frames_++;
      (void)surface_->ReleaseBuffer(buffer, -1);
    }
  }
  // Borrowed: the fixture's consumer_ holds the reference, and TearDown unregisters the listener
  // before consumer_ goes.
  IConsumerSurface* surface_ = nullptr;
  // Atomic because the test thread polls it while callbacks may run on a streaming thread.
  std::atomic<int> frames_{0};
};

class PlayerSinkProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    // The test plug-in directory holds the subtitle display sink stand-in.
    std::string path = std::string(PLAYER_TEST_PLUGIN_DIR) + ":" + (getenv("GST_PLUGIN_SYSTEM_PATH_1_0") ?: "");
    // Must precede InitGstOnce: GStreamer reads this variable when it builds its plug-in registry.
    // The earlier value stays behind the colon, so the platform's own sinks are still found.
    setenv("GST_PLUGIN_SYSTEM_PATH_1_0", path.c_str(), 1);
    testing::InitGstOnce();
  }
  void SetUp() override
  {
    // gtest builds a new fixture for each test, so parameters set by one test do not reach the
    // next.
    setenv("MIVO_PARAM_DIR", params_.path().c_str(), 1);
    consumer_ = IConsumerSurface::Create("sinkprovider", false);
    ASSERT_NE(consumer_, nullptr);
    listener_ = new CountingConsumer;
    listener_->surface_ = consumer_.GetRefPtr();
    sptr<IBufferConsumerListener> asListener = listener_;
    ASSERT_EQ(consumer_->RegisterConsumerListener(asListener), GSERROR_OK);
  }
  void TearDown() override
  {
    (void)consumer_->UnregisterConsumerListener();
    unsetenv("MIVO_PARAM_DIR");
  }
  void Collect(PlayerSinkProvider& provider)
  {
    // The lock is needed because the provider may report from a streaming thread while the test
    // reads. The lambda captures the fixture, which outlives the providers, as those are locals of
    // the test bodies.
    provider.SetMsgNotifier([this](const PlayBinMessage& msg) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(msg);
    });
  }
  // Returns a copy made under the lock, so callers can iterate without holding it.
  std::vector<PlayBinMessage> Messages()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

  MIVO::testing::TempDir params_{"sinkprovider-params"};
  sptr<IConsumerSurface> consumer_;
  sptr<CountingConsumer> listener_;
  std::mutex mutex_;
  std::vector<PlayBinMessage> messages_;
};

gboolean BoolProperty(GstElement* element, const char* name)
{
  // g_object_get leaves the variable untouched for a property the element lacks, so FALSE comes
  // back then.
  gboolean value = FALSE;
  g_object_get(element, name, &value, nullptr);
  return value;
}

TEST_F(PlayerSinkProviderTest, NoSurfaceNoVideoSinkButTheOthersWork)
{
  PlayerSinkProvider provider(nullptr);
  EXPECT_EQ(provider.CreateVideoSink(), nullptr);
  EXPECT_EQ(provider.GetVideoSink(), nullptr);
  GstElement* audio = provider.CreateAudioSink();
  ASSERT_NE(audio, nullptr);
  GstElement* subtitle = provider.CreateSubtitleSink();
  ASSERT_NE(subtitle, nullptr);
  // The audio caps exist now: a second call releases the sink and makes none.
  EXPECT_EQ(provider.CreateAudioSink(), nullptr);
}

TEST_F(PlayerSinkProviderTest, AudioSinkSettingsAndTheKpiParameters)
{
  struct Case {
    const char* renderDelay;  // null: unset
    const char* avsyncLog;
    gboolean optRenderDelay;
    gboolean kpiAvsyncLog;
  };
  // Unset and empty both keep the defaults, render delay on and avsync log off. Otherwise only the
  // exact lower-case "true" switches a setting on: "TRUE" and "1" count as false. The unset row
  // has to stay first, since no later row removes a parameter again.
  const Case cases[] = {
      {nullptr, nullptr, TRUE, FALSE}, {"", "", TRUE, FALSE},         {"true", "true", TRUE, TRUE},
      {"TRUE", "TRUE", FALSE, FALSE},  {"1", "false", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderDelay != nullptr ? c.renderDelay : "(unset)");
    if (c.renderDelay != nullptr) {
      ASSERT_TRUE(system::SetParameter("sys.media.kpi.opt.renderdelay.enable", c.renderDelay));
      ASSERT_TRUE(system::SetParameter("sys.media.kpi.avsync.log.enable", c.avsyncLog));
    }
    // A provider hands out the video sink it already made, so each row needs a new one, built
    // after its parameters are set.
    PlayerSinkProvider provider(consumer_->GetProducer());
    provider.SetAppInfo(1000, 2000, 3000);
    // Video first: it does not learn the audio sink yet.
    GstElement* video = provider.CreateVideoSink();
    ASSERT_NE(video, nullptr);
    gpointer audioOfVideo = nullptr;
    g_object_get(video, "audio-sink", &audioOfVideo, nullptr);
    EXPECT_EQ(audioOfVideo, nullptr);
    GstElement* audio = provider.CreateAudioSink();
    ASSERT_NE(audio, nullptr);
    // The sink's settings are write-only; its record shows them.
    auto* record = reinterpret_cast<GstAudioServerSink*>(audio);
    // Three different ids, so that two swapped fields would fail.
    EXPECT_EQ(record->appuid, 1000);
    EXPECT_EQ(record->apppid, 2000);
    EXPECT_EQ(record->apptokenid, 3000u);
    EXPECT_EQ(record->use_default_delay, c.optRenderDelay);
    // The second call makes no new element but gives the existing one its audio sink: the property
    // read null above and reads `audio` below.
    EXPECT_EQ(provider.CreateVideoSink(), video);
    g_object_get(video, "audio-sink", &audioOfVideo, nullptr);
    EXPECT_EQ(audioOfVideo, audio);
    EXPECT_EQ(BoolProperty(video, "enable-kpi-avsync-log"), c.kpiAvsyncLog);
  }
}

TEST_F(PlayerSinkProviderTest, VideoSinkCapsScaleTypeAndAllocationMeta)
{
  PlayerSinkProvider provider(consumer_->GetProducer());
  // Set before there is a sink, so the provider has to remember the value and apply it on
  // creation. The call with 0 further down has to reach the existing sink.
  provider.SetVideoScaleType(1);
  GstElement* video = provider.CreateVideoSink();
  ASSERT_NE(video, nullptr);
  guint scale = 0;
  g_object_get(video, "video-scale-type", &scale, nullptr);
  EXPECT_EQ(scale, 1u);
  provider.SetVideoScaleType(0);
  g_object_get(video, "video-scale-type", &scale, nullptr);
  EXPECT_EQ(scale, 0u);
  GstCaps* caps = nullptr;
  g_object_get(video, "caps", &caps, nullptr);
  ASSERT_NE(caps, nullptr);
  // This getter returns null unless the field is a single string, so a list of formats would fail
  // too. The string belongs to the caps, hence the unref only afterwards.
  EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(caps, 0), "format"), "RGBA");
  gst_caps_unref(caps);
  EXPECT_EQ(consumer_->GetQueueSize(), 8u);

  // The allocation probe adds the video meta API to video queries only.
  for (const char* text : {"video/x-raw, format=RGBA, width=16, height=16", "audio/x-raw, format=S16LE"}) {
    GstCaps* queryCaps = gst_caps_from_string(text);
    GstQuery* query = gst_query_new_allocation(queryCaps, TRUE);
    // The probe is called by hand with just the type and the query filled in, so no pad or running
    // pipeline is needed.
    GstPadProbeInfo info = {};
    info.type = GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM;
    info.data = query;
    EXPECT_EQ(PlayerSinkProvider::SinkPadProbeCb(nullptr, &info, &provider), GST_PAD_PROBE_OK);
    // rfind with position 0 is a starts-with test: the meta is expected for "video/x-raw" and must
    // be absent for "audio/x-raw".
    EXPECT_EQ(gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr),
              std::string(text).rfind("video", 0) == 0)
        << text;
    gst_query_unref(query);
    gst_caps_unref(queryCaps);
  }
}

// Frames pushed through the provider's video sink into the surface.
TEST_F(PlayerSinkProviderTest, FirstRenderedFrameIsReportedOnce)
{
  PlayerSinkProvider provider(consumer_->GetProducer());
  GstElement* video = provider.CreateVideoSink();
  ASSERT_NE(video, nullptr);
  GstElement* pipeline = gst_pipeline_new("frames");
  GstElement* source = gst_element_factory_make("appsrc", nullptr);
  ASSERT_NE(source, nullptr);
  GstCaps* caps = gst_caps_from_string("video/x-raw, format=RGBA, width=16, height=8, framerate=25/1");
  g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
  gst_caps_unref(caps);
  // Without sync the sink renders frames on arrival instead of waiting for their timestamps on the
  // clock.
  g_object_set(video, "sync", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, GST_ELEMENT(gst_object_ref(video)), nullptr);
  ASSERT_TRUE(gst_element_link(source, video));
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

  auto push = [source](int index) {
    // RGBA takes 4 bytes a pixel, so a 16 by 8 frame is 512 bytes.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16 * 8 * 4, nullptr);
    gst_buffer_memset(buffer, 0, static_cast<guint8>(index), 16 * 8 * 4);
    // At 25 frames a second each lasts 40 ms, so index 2 starts at 80 ms.
    GST_BUFFER_PTS(buffer) = index * 40 * GST_MSECOND;
    GST_BUFFER_DURATION(buffer) = 40 * GST_MSECOND;
    // The push takes over the buffer, so there is no unref here. A failing ASSERT leaves only the
    // lambda, not the test.
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source), buffer), GST_FLOW_OK);
  };
  // Polls at most 200 times 10 ms, about 2 seconds, and returns the count reached, so a timeout
  // shows up as a wrong number.
  auto waitFrames = [this](int count) {
    for (int i = 0; i < 200 && listener_->frames_.load() < count; i++) {
      g_usleep(10000);
    }
    return listener_->frames_.load();
  };
  // Without a notifier the report stays pending.
  push(0);
  // Frame 0 must be through before Collect sets the notifier, or the pending case would not be
  // exercised.
  EXPECT_EQ(waitFrames(1), 1);
  EXPECT_TRUE(Messages().empty());
  Collect(provider);
  // Frame 1 is the first with a notifier and brings the pending report; frame 2 must not add
  // another.
  push(1);
  push(2);
  EXPECT_EQ(waitFrames(3), 3);
  gst_app_src_end_of_stream(GST_APP_SRC(source));
  GstBus* bus = gst_element_get_bus(pipeline);
  // Errors are popped as well, so a broken pipeline ends the wait early and fails the type check
  // instead of using up the 5 seconds.
  GstMessage* done = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_EOS);
  gst_message_unref(done);
  gst_object_unref(bus);
  // Going to NULL stops the streaming threads, so no report can arrive after the messages are
  // read.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, PlayBinMsgType::SubType);
  EXPECT_EQ(messages[0].subType, PlayBinMsgSubType::VideoRenderingStart);
  guint64 shown = 0;
  // The pipeline is gone by now; the extra reference taken when the sink was added to it keeps the
  // element readable.
  g_object_get(video, "frames-shown", &shown, nullptr);
  EXPECT_EQ(shown, 3u);
}

TEST_F(PlayerSinkProviderTest, SubtitleTextsUpToTheirFirstNulAndClears)
{
  PlayerSinkProvider provider(nullptr);
  Collect(provider);
  const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, sizeof(bytes), nullptr);
  gst_buffer_fill(buffer, 0, bytes, sizeof(bytes));
  GstBuffer* empty = gst_buffer_new();
  // Called directly with the provider as user data, so no subtitle sink is needed. The callback
  // leaves the buffer to its caller: the same one is passed twice and released once below.
  EXPECT_EQ(PlayerSinkProvider::SubtitleUpdated(buffer, &provider), GST_FLOW_OK);
  EXPECT_EQ(PlayerSinkProvider::SubtitleUpdated(nullptr, &provider), GST_FLOW_OK);
  EXPECT_EQ(PlayerSinkProvider::SubtitleUpdated(empty, &provider), GST_FLOW_OK);
  // Without a provider there is nobody to notify, so four calls give three messages.
  EXPECT_EQ(PlayerSinkProvider::SubtitleUpdated(buffer, nullptr), GST_FLOW_ERROR);
  gst_buffer_unref(buffer);
  gst_buffer_unref(empty);
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  std::vector<std::string> texts;
  for (const PlayBinMessage& msg : messages) {
    EXPECT_EQ(msg.subType, PlayBinMsgSubType::SubtitleUpdate);
    // The pointer form of any_cast yields null on another type instead of throwing. The result
    // points into `messages`, which must stay alive meanwhile.
    const Format* format = std::any_cast<Format>(&msg.extra);
    ASSERT_NE(format, nullptr);
    // The preset tells a missing key from an empty text, which is what the null and the empty
    // buffer must produce.
    std::string text = "unset";
    EXPECT_TRUE(format->GetStringValue(PlayerKeys::SUBTITLE_TEXT, text));
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "", ""}));
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

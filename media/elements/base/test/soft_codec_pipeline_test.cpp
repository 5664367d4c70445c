// Real pipelines through the decoder and encoder bases with the software
// codec core behind them: the "_soft" elements of the test plug-in must
// decode to the same pictures as GStreamer's own decoders and encode
// streams with the asked key frames and rate.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gst_producer_surface_pool.h"
#include "gst_surface_allocator.h"
#include "gst_test_env.h"
#include "surface.h"
#include "surface_test_util.h"

namespace {

std::string Fixture(const char* name) { return std::string(MIVO_CODEC_FIXTURE_DIR) + "/" + name; }

void LoadSoftPlugin() {
  MIVO::Media::testing::InitGstOnce();
  static bool loaded = [] {
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(MIVO_SOFT_CODEC_PLUGIN, &error);
    if (plugin == nullptr) {
      ADD_FAILURE() << "soft codec plug-in: " << (error != nullptr ? error->message : "?");
      if (error != nullptr) g_error_free(error);
      return false;
    }
    gst_object_unref(plugin);
    return true;
  }();
  ASSERT_TRUE(loaded);
}

struct Picture {
  GstClockTime pts;
  std::string checksum;
  bool operator==(const Picture& other) const { return pts == other.pts && checksum == other.checksum; }
};

struct PipelineRun {
  std::vector<Picture> pictures;
  std::vector<std::pair<int, int>> resized;  // sizes of the decoder's "resolution-changed"
  bool error = false;
  bool eos = false;
};

// Runs `description` (ending in an appsink named "sink") to the end.
PipelineRun RunPipeline(const std::string& description, GstClockTime timeout = 60 * GST_SECOND) {
  PipelineRun run;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr || error != nullptr) {
    ADD_FAILURE() << description << ": " << (error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    run.error = true;
    return run;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), timeout)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (gst_buffer_map(buffer, &info, GST_MAP_READ)) {
      gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, info.data, info.size);
      run.pictures.push_back({GST_BUFFER_PTS(buffer), sum});
      g_free(sum);
      gst_buffer_unmap(buffer, &info);
    }
    gst_sample_unref(sample);
  }
  run.eos = gst_app_sink_is_eos(GST_APP_SINK(sink));
  GstBus* bus = gst_element_get_bus(pipeline);
  while (GstMessage* message = gst_bus_pop(bus)) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* err = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &err, &debug);
      ADD_FAILURE() << GST_MESSAGE_SRC_NAME(message) << ": " << (err != nullptr ? err->message : "?") << " ("
                    << (debug != nullptr ? debug : "") << ")";
      if (err != nullptr) g_error_free(err);
      g_free(debug);
      run.error = true;
    }
    if (gst_message_has_name(message, "resolution-changed")) {
      const GstStructure* s = gst_message_get_structure(message);
      int width = 0, height = 0;
      gst_structure_get_int(s, "width", &width);
      gst_structure_get_int(s, "height", &height);
      run.resized.emplace_back(width, height);
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return run;
}

const char kToI420[] = " ! videoconvert ! video/x-raw,format=I420 ! appsink name=sink";

struct DecodeCase {
  const char* name;
  std::string source;     // up to the decoder
  std::string soft;       // the soft decoder with its properties
  std::string reference;  // parser and GStreamer decoder
  std::vector<std::pair<int, int>> resized;
};

class SoftDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// The soft decoders give the same pictures at the same times as
// GStreamer's software decoders, through format changes and slices.
TEST_P(SoftDecodeTest, MatchesReferenceDecoder) {
  LoadSoftPlugin();
  const DecodeCase& c = GetParam();
  PipelineRun reference = RunPipeline(c.source + " ! " + c.reference + kToI420);
  PipelineRun soft = RunPipeline(c.source + " ! " + c.soft + " name=dec" + kToI420);
  ASSERT_FALSE(reference.error);
  ASSERT_FALSE(soft.error);
  EXPECT_TRUE(soft.eos);
  ASSERT_FALSE(reference.pictures.empty());
  EXPECT_EQ(soft.pictures.size(), reference.pictures.size());
  EXPECT_TRUE(soft.pictures == reference.pictures);
  EXPECT_EQ(soft.resized, c.resized);
  // Player scene: timestamps strictly ascending.
  for (size_t i = 1; i < soft.pictures.size(); ++i) {
    ASSERT_GT(soft.pictures[i].pts, soft.pictures[i - 1].pts) << "picture " << i;
  }
}

std::vector<DecodeCase> DecodeCases() {
  return {
    {"bframes", "filesrc location=" + Fixture("small.mp4") + " ! qtdemux ! h264parse",
     "omx_vna_video_decoder_avc_soft player-mode=true", "avdec_h264", {{320, 240}}},
    {"sliced_1080p", "filesrc location=" + Fixture("sliced_1080p.mp4") + " ! qtdemux ! h264parse",
     "omx_vna_video_decoder_avc_soft player-scene=true", "avdec_h264", {{1920, 1080}}},
    {"hevc_mp4", "filesrc location=" + Fixture("hevc.mp4") + " ! qtdemux", "omx_vna_video_decoder_hevc_soft",
     "h265parse ! avdec_h265", {{640, 360}}},
    {"size_change", "filesrc location=" + Fixture("size_change.h264") + " ! h264parse",
     "omx_vna_video_decoder_avc_soft", "avdec_h264", {{320, 240}, {640, 480}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Streams, SoftDecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Releasing and restoring the codec buffers while paused, then a flushing
// seek: playback goes on with the same pictures.
TEST(SoftDecoderTest, FreeRecoverAndSeekKeepPictures) {
  LoadSoftPlugin();
  std::string description = "filesrc location=" + Fixture("small.mp4") +
      " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc_soft name=dec" + kToI420;
  PipelineRun reference = RunPipeline(description);
  ASSERT_FALSE(reference.pictures.empty());

  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
  g_object_set(dec, "free-codec-buffers", TRUE, nullptr);
  g_object_set(dec, "recover-codec-buffers", TRUE, nullptr);
  ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<Picture> pictures;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo info = GST_MAP_INFO_INIT;
    ASSERT_TRUE(gst_buffer_map(buffer, &info, GST_MAP_READ));
    gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, info.data, info.size);
    pictures.push_back({GST_BUFFER_PTS(buffer), sum});
    g_free(sum);
    gst_buffer_unmap(buffer, &info);
    gst_sample_unref(sample);
  }
  EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
  EXPECT_TRUE(pictures == reference.pictures) << pictures.size() << " vs " << reference.pictures.size();
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(dec);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

// ---- encoders ----

struct Coded {
  size_t frames = 0;
  std::vector<size_t> keys;  // 1-based frame numbers
  uint64_t bytes = 0;
  std::string caps;
};

// Reads back a file the encoder wrote through the muxer.
Coded ReadBack(const std::string& path) {
  Coded coded;

  std::string description = "filesrc location=" + path + " ! qtdemux ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    ++coded.frames;
    coded.bytes += gst_buffer_get_size(buffer);
    if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) coded.keys.push_back(coded.frames);
    if (coded.caps.empty()) {
      gchar* caps = gst_caps_to_string(gst_sample_get_caps(sample));
      coded.caps = caps;
      g_free(caps);
    }
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return coded;
}

bool RunToEos(const std::string& description) {
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return eos;
}

// ---- performance mode ----

// A producer surface over a real queue that counts what is requested,
// cancelled and flushed.
class CountingSurface : public MIVO::Surface {
 public:
  explicit CountingSurface(MIVO::sptr<MIVO::Surface> inner) : inner_(inner) {}
  MIVO::GSError RequestBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t& fence,
                              MIVO::BufferRequestConfig& config) override {
    MIVO::GSError ret = inner_->RequestBuffer(buffer, fence, config);
    if (ret == MIVO::GSERROR_OK) ++requested;
    return ret;
  }
  MIVO::GSError CancelBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer) override {
    MIVO::GSError ret = inner_->CancelBuffer(buffer);
    if (ret == MIVO::GSERROR_OK) ++cancelled;
    return ret;
  }
  MIVO::GSError FlushBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t fence,
                            MIVO::BufferFlushConfig& config) override {
    MIVO::GSError ret = inner_->FlushBuffer(buffer, fence, config);
    if (ret == MIVO::GSERROR_OK) ++flushed;
    return ret;
  }
  MIVO::GSError SetQueueSize(uint32_t size) override { return inner_->SetQueueSize(size); }
  uint32_t GetQueueSize() override { return inner_->GetQueueSize(); }
  MIVO::GSError CleanCache() override { return inner_->CleanCache(); }
  MIVO::GSError SetScalingMode(uint32_t sequence, MIVO::ScalingMode mode) override {
    return inner_->SetScalingMode(sequence, mode);
  }
  MIVO::GSError GetScalingMode(uint32_t sequence, MIVO::ScalingMode& mode) override {
    return inner_->GetScalingMode(sequence, mode);
  }
  MIVO::GSError RegisterReleaseListener(MIVO::OnReleaseFunc func) override {
    return inner_->RegisterReleaseListener(func);
  }
  MIVO::GSError UnRegisterReleaseListener() override { return inner_->UnRegisterReleaseListener(); }
  uint64_t GetUniqueId() const override { return inner_->GetUniqueId(); }
  const std::string& GetName() const override { return inner_->GetName(); }

  std::atomic<int> requested{0};
  std::atomic<int> cancelled{0};
  std::atomic<int> flushed{0};

 private:
  MIVO::sptr<MIVO::Surface> inner_;
};

// The decoder given a producer-surface pool ("surface-pool", "sink-caps"
// NV12, "performance-mode") decodes into surface memory; a sink flushing
// what it gets hands the consumer every picture once, and stopping returns
// every buffer the pool requested, ten times over.
TEST(SoftDecoderTest, PerformanceModeDecodesIntoTheGivenSurfacePool) {
  LoadSoftPlugin();
  PipelineRun reference = RunPipeline("filesrc location=" + Fixture("small.mp4") +
                                      " ! qtdemux ! h264parse ! avdec_h264 ! appsink name=sink");
  ASSERT_FALSE(reference.pictures.empty());
  std::vector<int64_t> reference_times;
  for (const Picture& picture : reference.pictures) reference_times.push_back(static_cast<int64_t>(picture.pts));

  MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("performance");
  MIVO::sptr<CountingSurface> surface = new CountingSurface(consumer->GetProducer());
  GstProducerSurfacePool* pool = gst_producer_surface_pool_new();
  ASSERT_TRUE(gst_producer_surface_pool_set_surface(pool, surface));
  GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
  GstCaps* pool_caps = gst_caps_from_string("video/x-raw,format=NV12,width=320,height=240");
  gst_buffer_pool_config_set_params(config, pool_caps, 0, 0, 0);
  gst_caps_unref(pool_caps);
  // The pool takes over the allocator's reference.
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(gst_surface_allocator_new()), nullptr);
  ASSERT_TRUE(gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config));
  GstCaps* sink_caps = gst_caps_from_string("video/x-raw,format=NV12");
  element_base_testing::DelayedConsumer taker(consumer, std::chrono::microseconds(0));

  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    size_t before = taker.Times().size();
    std::string description = "filesrc location=" + Fixture("small.mp4") +
        " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc_soft name=dec ! appsink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    ASSERT_NE(pipeline, nullptr);
    GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(dec, "performance-mode", TRUE, "surface-pool", pool, "sink-caps", sink_caps, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    bool surface_memory = true;
    size_t pulled = 0;
    // The first cycle runs to the end; the others stop part way.
    size_t limit = cycle == 0 ? reference.pictures.size() : 3 + static_cast<size_t>(cycle);
    while (pulled < limit) {
      GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
      if (sample == nullptr) break;
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      GstMemory* memory = gst_buffer_peek_memory(buffer, 0);
      surface_memory = surface_memory && gst_is_surface_memory(memory);
      if (gst_is_surface_memory(memory)) {
        // What the rendering sink does.
        auto* surface_memory_of = reinterpret_cast<GstSurfaceMemory*>(memory);
        surface_memory_of->need_render = 1;
        MIVO::BufferFlushConfig flush;
        flush.timestamp = static_cast<int64_t>(GST_BUFFER_PTS(buffer));
        EXPECT_TRUE(gst_producer_surface_pool_flush_buffer(GST_BUFFER_POOL(pool), surface_memory_of->buf, -1, flush));
      }
      gst_sample_unref(sample);
      ++pulled;
    }
    EXPECT_TRUE(surface_memory);
    EXPECT_EQ(pulled, limit);
    ASSERT_TRUE(taker.WaitFor(before + pulled));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(dec);
    gst_object_unref(pipeline);
    if (cycle == 0) EXPECT_EQ(taker.Times(), reference_times);
    EXPECT_EQ(taker.Times().size(), before + pulled) << "a picture reached the consumer twice";
    // Nothing left requested: each request was flushed or cancelled.
    EXPECT_EQ(surface->requested.load(), surface->flushed.load() + surface->cancelled.load());
  }
  gst_caps_unref(sink_caps);
  gst_buffer_pool_set_active(GST_BUFFER_POOL(pool), FALSE);
  gst_object_unref(pool);
}

struct EncodeCase {
  const char* name;
  const char* element;
  const char* parser;
  int width, height, frames;
};

class SoftEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

// Key frames exactly at 1, 30, 60, ... and the mean rate near the asked
// constant bit rate.
TEST_P(SoftEncodeTest, KeyFramesAndRate) {
  LoadSoftPlugin();
  const EncodeCase& c = GetParam();
  std::string path = std::string(g_get_tmp_dir()) + "/soft_enc_" + c.name + "_" + std::to_string(getpid()) + ".mp4";
  std::string description = "videotestsrc num-buffers=" + std::to_string(c.frames) +
      " ! video/x-raw,format=NV21,width=" + std::to_string(c.width) + ",height=" + std::to_string(c.height) +
      ",framerate=30/1 ! " + c.element +
      " i-frame-interval=30 i-frame-interval-new=100000 bitrate-mode=0 bitrate=2000000 ! " + c.parser +
      " ! mp4mux ! filesink location=" + path;
  ASSERT_TRUE(RunToEos(description));
  Coded coded = ReadBack(path);
  std::remove(path.c_str());
  EXPECT_EQ(coded.frames, static_cast<size_t>(c.frames));
  std::vector<size_t> expected = {1};
  for (int n = 30; n <= c.frames; n += 30) expected.push_back(static_cast<size_t>(n));
  EXPECT_EQ(coded.keys, expected);
  double seconds = c.frames / 30.0;
  double rate = static_cast<double>(coded.bytes) * 8.0 / seconds;
  EXPECT_NEAR(rate, 2000000.0, 400000.0) << coded.bytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Codecs, SoftEncodeTest,
                         ::testing::Values(EncodeCase{"avc", "omx_vna_video_encoder_avc_soft", "h264parse", 1280, 720, 300},
                                           EncodeCase{"hevc", "omx_vna_video_encoder_hevc_soft", "h265parse", 640, 360,
                                                      150}),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// "req-i-frame" written before frame N reaches the encoder keys frame N.
TEST(SoftEncoderTest, RequestedKeyFrameKeysTheNextFrame) {
  LoadSoftPlugin();
  std::string description =
      "videotestsrc num-buffers=40 ! video/x-raw,format=NV21,width=320,height=240,framerate=30/1 ! "
      "omx_vna_video_encoder_avc_soft name=enc i-frame-interval-new=100000 ! h264parse ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  GstPad* pad = gst_element_get_static_pad(enc, "sink");
  static int seen;
  seen = 0;
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
                      if (++seen == 17) g_object_set(G_OBJECT(data), "req-i-frame", 1u, nullptr);
                      return GST_PAD_PROBE_OK;
                    }, enc, nullptr);
  gst_object_unref(pad);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<size_t> keys;
  size_t frames = 0;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    ++frames;
    if (!GST_BUFFER_FLAG_IS_SET(gst_sample_get_buffer(sample), GST_BUFFER_FLAG_DELTA_UNIT)) keys.push_back(frames);
    gst_sample_unref(sample);
  }
  EXPECT_EQ(frames, 40u);
  EXPECT_EQ(keys, (std::vector<size_t>{1, 17}));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(enc);
  gst_object_unref(pipeline);
}

// ---- rate control ----

constexpr int kRateFps = 30;

// Coded bytes per input picture of `frames` moving 640x360 pictures through
// `encoder` (an encoder element with its properties). `before(enc, n)` runs
// on the streaming thread ahead of the n-th input (from 1).
struct RateRun {
  std::vector<uint64_t> bytes;  // by picture
  bool eos = false;

  // Mean bits per second over pictures [first, last).
  double Rate(int first, int last) const {
    uint64_t sum = 0;
    for (int i = first; i < last; ++i) sum += bytes[static_cast<size_t>(i)];
    return static_cast<double>(sum) * 8.0 * kRateFps / (last - first);
  }
  uint64_t Total() const { return std::accumulate(bytes.begin(), bytes.end(), uint64_t{0}); }
};

using BeforeInput = void (*)(GstElement* enc, int n);

RateRun EncodeRates(const std::string& encoder, int frames, BeforeInput before = nullptr) {
  RateRun run;
  run.bytes.assign(static_cast<size_t>(frames), 0);
  std::string description = "videotestsrc num-buffers=" + std::to_string(frames) +
      " pattern=smpte horizontal-speed=4 ! video/x-raw,format=NV21,width=640,height=360,framerate=" +
      std::to_string(kRateFps) + "/1 ! " + encoder + " name=enc i-frame-interval-new=100000 ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) {
    ADD_FAILURE() << description;
    return run;
  }
  GstElement* enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  struct Probe {
    GstElement* enc;
    BeforeInput before;
    int seen;
  } probe{enc, before, 0};
  GstPad* pad = gst_element_get_static_pad(enc, "sink");
  if (before != nullptr) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                      [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
                        auto* p = static_cast<Probe*>(data);
                        p->before(p->enc, ++p->seen);
                        return GST_PAD_PROBE_OK;
                      }, &probe, nullptr);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const GstClockTime frame = GST_SECOND / kRateFps;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // Codec configuration comes ahead of the first picture, with its time.
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    size_t index = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<size_t>((pts + frame / 2) / frame) : 0;
    if (index < run.bytes.size()) run.bytes[index] += gst_buffer_get_size(buffer);
    gst_sample_unref(sample);
  }
  run.eos = gst_app_sink_is_eos(GST_APP_SINK(sink));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_object_unref(enc);
  gst_object_unref(pipeline);
  return run;
}

// Variable bit rate (mode 1) keeps the mean near the asked rate, whatever
// the rate.
TEST(SoftEncoderRateTest, VariableBitRateMeetsTheAskedMean) {
  LoadSoftPlugin();
  for (double target : {500000.0, 1500000.0}) {
    SCOPED_TRACE(target);
    RateRun run = EncodeRates("omx_vna_video_encoder_avc_soft bitrate-mode=1 bitrate=" +
                                  std::to_string(static_cast<unsigned>(target)), 150);
    ASSERT_TRUE(run.eos);
    EXPECT_NEAR(run.Rate(0, 150), target, target * 0.15);
  }
}

// Constant quality (mode 2) ignores the bit rate: the same stream at any
// rate; "codec-quality" is the quantiser, a coarser one gives less.
TEST(SoftEncoderRateTest, ConstantQualityFollowsTheQualityNotTheRate) {
  LoadSoftPlugin();
  const std::string cq = "omx_vna_video_encoder_avc_soft bitrate-mode=2 ";
  RateRun low = EncodeRates(cq + "bitrate=200000", 60);
  RateRun high = EncodeRates(cq + "bitrate=2000000", 60);
  RateRun coarse = EncodeRates(cq + "bitrate=2000000 codec-quality=35", 60);
  ASSERT_TRUE(low.eos && high.eos && coarse.eos);
  EXPECT_EQ(low.bytes, high.bytes);
  EXPECT_GT(low.Rate(0, 60), 200000.0 * 4) << "well above the lower rate asked";
  EXPECT_LT(coarse.Total(), high.Total() * 3 / 4);
}

// "bitrate" written while playing reaches the codec: the rate after the
// change follows the new value, in constant and in variable bit rate.
TEST(SoftEncoderRateTest, DynamicBitRateTakesEffectWhilePlaying) {
  LoadSoftPlugin();
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    RateRun run = EncodeRates("omx_vna_video_encoder_avc_soft bitrate=1500000 bitrate-mode=" + std::to_string(mode),
                              180, [](GstElement* enc, int n) {
                                if (n == 91) g_object_set(enc, "bitrate", 300000u, nullptr);
                              });
    ASSERT_TRUE(run.eos);
    EXPECT_NEAR(run.Rate(0, 90), 1500000.0, 1500000.0 * 0.15);
    // A second for the rate control to settle.
    EXPECT_NEAR(run.Rate(120, 180), 300000.0, 300000.0 * 0.25);
  }
}

// MPEG-4 output caps carry the picture size; after READY and PLAYING again
// the encoder still encodes every frame.
TEST(SoftEncoderTest, Mpeg4CapsAndRestart) {
  LoadSoftPlugin();
  std::string description =
      "videotestsrc num-buffers=20 ! video/x-raw,format=NV21,width=352,height=288,framerate=30/1 ! "
      "omx_vna_video_encoder_mpeg4_soft name=enc bitrate=500000 ! fakesink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
  GstPad* src = gst_element_get_static_pad(enc, "src");
  static int frames;
  gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo*, gpointer) -> GstPadProbeReturn {
                      ++frames;
                      return GST_PAD_PROBE_OK;
                    }, nullptr, nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  for (int round = 0; round < 2; ++round) {
    frames = 0;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS) << "round " << round;
    gst_message_unref(message);
    EXPECT_EQ(frames, 20) << "round " << round;
    GstCaps* caps = gst_pad_get_current_caps(src);
    ASSERT_NE(caps, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    EXPECT_TRUE(gst_structure_has_name(s, "video/mpeg"));
    EXPECT_TRUE(gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height));
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    gst_caps_unref(caps);
    gst_element_set_state(pipeline, GST_STATE_READY);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(enc);
  gst_object_unref(pipeline);
}

}  // namespace

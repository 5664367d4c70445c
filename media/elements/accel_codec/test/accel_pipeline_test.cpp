// Real pipelines through the hardware codec elements over the codec service
// stand-in: the plug-in's factories and their class data, decoding that
// matches GStreamer's own decoders picture for picture (also across a size
// change and a seek), encoding with the asked key frames and rate, and the
// death of the codec service.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "avcodec_ability_singleton.h"
#include "codec_zoqa_test_control.h"
#include "gst_test_env.h"

namespace {

// The path goes unquoted into launch descriptions such as "filesrc location=" +
// Fixture("small.mp4"), so the directory must hold no spaces: the parser would split the
// description there. The two helpers differ only in the compile-time directory they start from.
std::string Fixture(const char* name) { return std::string(MIVO_CODEC_FIXTURE_DIR) + "/" + name; }
std::string OwnFixture(const char* name) { return std::string(MIVO_ACCEL_FIXTURE_DIR) + "/" + name; }

// The plug-in is loaded by name: records reach the registry only in a
// process that loaded it.
void LoadPlugin() {
  // GStreamer must be initialised before the load by name below, which looks the plug-in up in the
  // registry.
  MIVO::Media::testing::InitGstOnce();
  // A function-local static runs the load once in a process and keeps the result. A failed load is
  // not tried again: each later call meets the same false and fails its test too.
  static bool loaded = [] {
    GstPlugin* plugin = gst_plugin_load_by_name("_accel_codec_elements");
    if (plugin == nullptr) return false;
    // The load returns a reference of our own; the registry keeps the plug-in after we drop it, so
    // the later factory lookups still find it.
    gst_object_unref(plugin);
    return true;
  }();
  // The assertion leaves this function only, but a fatal failure recorded during SetUp keeps
  // googletest from running the test body.
  ASSERT_TRUE(loaded);
}

// One decoded picture reduced to its time stamp and an MD5 sum. A 1920x1080 I420 picture takes
// 1920 x 1080 x 3/2 = 3110400 bytes, so keeping sums lets a whole stream be held and compared. Two
// pictures are equal only if both time and content agree.
struct Picture {
  GstClockTime pts;
  std::string checksum;
  bool operator==(const Picture& other) const { return pts == other.pts && checksum == other.checksum; }
};

// A failed comparison shows times and checksums, not bytes.
void PrintTo(const Picture& picture, std::ostream* out) {
  // A missing time stamp is the largest 64-bit value; divided by GST_USECOND it would print as a
  // huge but plausible number, so it is printed as "none".
  if (GST_CLOCK_TIME_IS_VALID(picture.pts)) {
    *out << picture.pts / GST_USECOND << " us ";
  } else {
    *out << "none ";
  }
  *out << picture.checksum.substr(0, 8);
}

// What one run of a pipeline gave. Pull fills the pictures, sizes and eos, CollectErrors sets
// error. With eos false and error false the pull gave up without having seen the end of the
// stream.
struct PipelineRun {
  std::vector<Picture> pictures;
  std::vector<std::pair<int, int>> sizes;  // caps sizes in order of change
  bool error = false;
  bool eos = false;
};

// The sum covers every mapped byte, padding included, so two decoders agree only if their buffers
// have the same layout. The decoder comparisons therefore append kVisible, which brings both sides
// to plain I420 first.
std::string Checksum(GstBuffer* buffer) {
  GstMapInfo info = GST_MAP_INFO_INIT;
  // A buffer that cannot be mapped gives an empty text, which differs from every real sum, as
  // those have 32 hex digits.
  if (!gst_buffer_map(buffer, &info, GST_MAP_READ)) return "";
  // The returned string is ours: it is copied into the std::string and then released with g_free.
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, info.data, info.size);
  std::string text = sum;
  g_free(sum);
  gst_buffer_unmap(buffer, &info);
  return text;
}

// Takes the error messages already queued, without waiting for more, and turns each into a test
// failure as well as setting run->error. It must be called before the pipeline goes to NULL,
// because a pipeline by default flushes its bus on that change and the messages would be lost.
void CollectErrors(GstElement* pipeline, PipelineRun* run) {
  GstBus* bus = gst_element_get_bus(pipeline);
  while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* err = nullptr;
    gst_message_parse_error(message, &err, nullptr);
    // Non-fatal, so the remaining messages are still reported and the caller still gets to shut
    // its pipeline down.
    ADD_FAILURE() << GST_MESSAGE_SRC_NAME(message) << ": " << (err != nullptr ? err->message : "?");
    if (err != nullptr) g_error_free(err);
    run->error = true;
    gst_message_unref(message);
  }
  gst_object_unref(bus);
}

// Collects samples until the appsink returns none. The timeout counts anew for each sample, so it
// limits a gap between pictures and not the whole run.
void Pull(GstElement* sink, PipelineRun* run, GstClockTime timeout = 30 * GST_SECOND) {
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), timeout)) {
    GstCaps* caps = gst_sample_get_caps(sample);
    // Caps that are missing or have no size leave 0x0, which is recorded like another size and so
    // shows up in a comparison of sizes.
    int width = 0, height = 0;
    if (caps != nullptr) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      gst_structure_get_int(s, "width", &width);
      gst_structure_get_int(s, "height", &height);
    }
    // Only a change is recorded: pictures of 640x360, 640x360 and 1280x720 give two entries. A
    // return to the first size would add a third.
    if (run->sizes.empty() || run->sizes.back() != std::make_pair(width, height)) run->sizes.emplace_back(width, height);
    // The buffer belongs to the sample, so its time and checksum are taken before the sample is
    // released.
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    run->pictures.push_back({GST_BUFFER_PTS(buffer), Checksum(buffer)});
    gst_sample_unref(sample);
  }
  // The pull returns null both at the end of the stream and on timeout; this question tells them
  // apart.
  run->eos = gst_app_sink_is_eos(GST_APP_SINK(sink));
}

// `description` ends in an appsink named "sink"; runs it to the end.
PipelineRun RunPipeline(const std::string& description) {
  PipelineRun run;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // The parser can return a pipeline together with an error when it could recover from a part of
  // the description. Such a pipeline is not the one asked for, so it counts as a failure, and both
  // objects have to be released.
  if (pipeline == nullptr || error != nullptr) {
    ADD_FAILURE() << description << ": " << (error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    run.error = true;
    return run;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // Without clock synchronisation the sink hands pictures over as fast as they are decoded instead
  // of at playing speed.
  g_object_set(sink, "sync", FALSE, nullptr);
  // The result is not checked here: a pipeline that fails to start delivers no picture, and its
  // error message is picked up by CollectErrors.
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  Pull(sink, &run);
  CollectErrors(pipeline, &run);
  // Elements must be back in NULL before their last reference goes; the change also stops the
  // streaming threads.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return run;
}

// The visible area, whatever the decoder's padding: I420 at the crop.
const char kVisible[] = " ! videoconvert ! video/x-raw,format=I420 ! appsink name=sink";

class AccelCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadPlugin();
    CodecZoqaResetControls();
  }
  void TearDown() override { CodecZoqaResetControls(); }
};

// ---- the plug-in ----

TEST_F(AccelCodecTest, FourFactoriesWithTheComponentsClassData) {
  // The pointers to caps text refer to the std::string objects below, which have to stay alive as
  // long as the table is used.
  struct Expected {
    const char* factory;
    const char* component;
    const char* sink;
    const char* src;
  };
  // Caps are compared as parsed values further down, so the spacing and the order of fields in
  // these texts do not matter, but each field, range and format does.
  const std::string raw_decoder =
      "video/x-raw, format = (string) { NV12, NV21 }, width = (int) [ 32, 4096 ], height = (int) [ 32, 2304 ], "
      "framerate = (fraction) [ 0, max ]";
  const std::string raw_encoder =
      "video/x-raw, format = (string) { NV21, NV12 }, width = (int) [ 128, 1920 ], height = (int) [ 96, 1088 ], "
      "framerate = (fraction) [ 0, max ]";
  const std::string h264 = "video/x-h264,alignment=(string) nal,stream-format=(string) byte-stream";
  const std::string h265 = "video/x-h265,alignment=(string) nal,stream-format=(string) byte-stream";
  const std::string h265_dec = "video/x-h265,stream-format=(string) { hvc1, hev1, byte-stream }";
  const Expected expected[] = {
    {"omx_vna_video_decoder_avc", "omx.vna.video.decoder.avc", h264.c_str(), raw_decoder.c_str()},
    {"omx_vna_video_decoder_hevc", "omx.vna.video.decoder.hevc", h265_dec.c_str(), raw_decoder.c_str()},
    {"omx_vna_video_encoder_avc", "omx.vna.video.encoder.avc", raw_encoder.c_str(), h264.c_str()},
    {"omx_vna_video_encoder_hevc", "omx.vna.video.encoder.hevc", raw_encoder.c_str(), h265.c_str()},
  };
  GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "_accel_codec_elements");
  ASSERT_NE(plugin, nullptr);
  GList* features = gst_registry_get_feature_list_by_plugin(gst_registry_get(), "_accel_codec_elements");
  // Exactly four: a further element registered by the plug-in fails here even if the four expected
  // ones are right.
  EXPECT_EQ(g_list_length(features), 4u);
  gst_plugin_feature_list_free(features);
  gst_object_unref(plugin);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.factory);
    GstElementFactory* factory = gst_element_factory_find(e.factory);
    ASSERT_NE(factory, nullptr);
    // GST_RANK_PRIMARY is 256, so with 258 automatic element selection prefers these elements to
    // ones of primary rank.
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), 258u);
    // The factory's metadata comes from the class: load it.
    GstElement* element = gst_element_factory_create(factory, nullptr);
    ASSERT_NE(element, nullptr);
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(element);
    EXPECT_STREQ(gst_element_class_get_metadata(klass, "codec_name"), e.component);
    // The expected value follows from the factory name: "TRUE" for the two decoders, "FALSE" for
    // the two encoders.
    EXPECT_STREQ(gst_element_class_get_metadata(klass, "support_swap_width_height"),
                 g_str_has_prefix(e.factory, "omx_vna_video_decoder") ? "TRUE" : "FALSE");
    for (auto [name, text] : {std::make_pair("sink", e.sink), std::make_pair("src", e.src)}) {
      GstPadTemplate* templ = gst_element_class_get_pad_template(klass, name);
      ASSERT_NE(templ, nullptr) << name;
      GstCaps* want = gst_caps_from_string(text);
      // Unlike the template, which stays the class's own, these caps come with a reference that
      // has to be dropped below.
      GstCaps* have = gst_pad_template_get_caps(templ);
      // Strict equality asks for the same structures with the same fields. A mere intersection or
      // subset test would let a template pass that is too wide or too narrow.
      EXPECT_TRUE(gst_caps_is_strictly_equal(want, have)) << name << ": " << gst_caps_to_string(have);
      gst_caps_unref(want);
      gst_caps_unref(have);
    }
    gst_object_unref(element);
    gst_object_unref(factory);
  }
  // Audio and MPEG-4 components get no element.
  EXPECT_EQ(gst_element_factory_find("omx_vna_audio_decoder_aac"), nullptr);
  EXPECT_EQ(gst_element_factory_find("omx_vna_video_encoder_mpeg4"), nullptr);
}

TEST_F(AccelCodecTest, RegistryHoldsTheFourAheadOfTheFilesRecords) {
  // The list depends on the plug-in having been loaded, which SetUp did before this first look at
  // it.
  std::vector<MIVO::Media::CapabilityData> records =
      MIVO::Media::AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray();
  ASSERT_GE(records.size(), 4u);
  const char* names[] = {"omx_vna_video_decoder_avc", "omx_vna_video_decoder_hevc", "omx_vna_video_encoder_avc",
                         "omx_vna_video_encoder_hevc"};
  // The order counts here: the four must be the first records, decoders before encoders and AVC
  // before HEVC in each pair.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].codecName, names[i]);
    EXPECT_TRUE(records[i].isVendor);
  }
  // Record 0 is a decoder and has type 1; record 2 below is an encoder and has type 0.
  EXPECT_EQ(records[0].codecType, 1);
  EXPECT_EQ(records[0].mimeType, "video/avc");
  EXPECT_EQ(records[0].format, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(records[2].codecType, 0);
  EXPECT_EQ(records[2].bitrateMode, (std::vector<int32_t>{1, 0, 2}));
  // rfind with start position 0 can match only at the beginning, so npos means that the name lacks
  // the prefix. This proves that the plug-in's elements do not appear a second time further down.
  for (size_t i = 4; i < records.size(); ++i) EXPECT_EQ(records[i].codecName.rfind("omx_vna", 0), std::string::npos);
}

// ---- decoding ----

struct DecodeCase {
  // One stream and the two decoders it runs through. Source, decoder and reference are pieces of a
  // launch description joined with " ! "; sizes lists the picture sizes expected in order of
  // change.
  const char* name;
  std::string source;
  std::string decoder;
  std::string reference;
  std::vector<std::pair<int, int>> sizes;
};

class AccelDecodeTest : public AccelCodecTest, public ::testing::WithParamInterface<DecodeCase> {};

// Every picture equals GStreamer's software decoder's, at the same time.
TEST_P(AccelDecodeTest, MatchesReferenceDecoder) {
  const DecodeCase& c = GetParam();
  PipelineRun reference = RunPipeline(c.source + " ! " + c.reference + kVisible);
  // The caps filter pins the tested decoder's output to NV12, so the comparison exercises that
  // format; kVisible then converts it as it does for the reference.
  PipelineRun accel = RunPipeline(c.source + " ! " + c.decoder + " ! video/x-raw,format=NV12" + kVisible);
  ASSERT_FALSE(reference.error);
  ASSERT_FALSE(accel.error);
  EXPECT_TRUE(accel.eos);
  // Two empty runs would compare equal, so the reference must have produced something before the
  // comparison means anything.
  ASSERT_FALSE(reference.pictures.empty());
  EXPECT_EQ(accel.pictures.size(), reference.pictures.size());
  EXPECT_TRUE(accel.pictures == reference.pictures);
  // Compared with the sizes written in the case and not with the reference's, so a size change
  // missed by both decoders would still show.
  EXPECT_EQ(accel.sizes, c.sizes);
}

// A parser needed by one decoder only is part of that decoder's text: in the hvc1 case the tested
// decoder takes the demuxer's output directly, while the reference needs h265parse in front. The
// size_up stream changes from 640x360 to 1280x720 within one run and so expects two sizes.
std::vector<DecodeCase> DecodeCases() {
  return {
    {"avc_mp4", "filesrc location=" + Fixture("small.mp4") + " ! qtdemux ! h264parse", "omx_vna_video_decoder_avc",
     "avdec_h264", {{320, 240}}},
    {"hevc_hvc1", "filesrc location=" + OwnFixture("hevc_hvc1.mp4") + " ! qtdemux", "omx_vna_video_decoder_hevc",
     "h265parse ! avdec_h265", {{640, 360}}},
    {"size_up", "filesrc location=" + OwnFixture("size_up.h264") + " ! h264parse", "omx_vna_video_decoder_avc",
     "avdec_h264", {{640, 360}, {1280, 720}}},
    {"avc_1080p", "filesrc location=" + Fixture("sliced_1080p.mp4") + " ! qtdemux ! h264parse",
     "omx_vna_video_decoder_avc", "avdec_h264", {{1920, 1080}}},
  };
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, AccelDecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Plays `decoder` for ten pictures, seeks (flushing, accurate) to `target`
// and collects what follows.
PipelineRun SeekRun(const std::string& decoder, GstClockTime target) {
  // Differs from RunPipeline in that the seek comes from this thread while the pipeline is
  // playing. A seek that is refused, or a stream that ends before ten pictures, is reported
  // through run.error instead of a test failure, and the caller asserts on it.
  PipelineRun run;
  std::string description = "filesrc location=" + Fixture("small.mp4") + " ! qtdemux ! h264parse ! " + decoder +
      kVisible;
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) {
    run.error = true;
    return run;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // With sync off the whole short file could be decoded before the seek. A limit of 4 queued
  // buffers makes the appsink block the decoder, so the seek meets it in mid-stream. The value is
  // written 4u because the property is unsigned and passes through variable arguments.
  g_object_set(sink, "sync", FALSE, "max-buffers", 4u, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  for (int i = 0; i < 10; ++i) {
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    if (sample == nullptr) {
      run.error = true;
      // Leaves the loop only: the code below still collects errors and shuts the pipeline down.
      break;
    }
    gst_sample_unref(sample);
  }
  if (!run.error &&
      gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                              static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target)) {
    Pull(sink, &run);
  } else {
    run.error = true;
  }
  CollectErrors(pipeline, &run);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  // Pictures queued before the seek may still arrive first.
  while (!run.pictures.empty() && run.pictures.front().pts < target) run.pictures.erase(run.pictures.begin());
  return run;
}

// A flushing seek mid-stream: decoding goes on from the seek point to the
// end of the stream, picture for picture as the reference decoder's. A
// picture of before the seek that came out after it would shift every
// later time stamp (the framework keeps them rising).
class AccelSeekTest : public AccelCodecTest, public ::testing::WithParamInterface<GstClockTime> {};

// Both decoders make the same seek, so the reference also settles which picture comes first after
// it. Comparing the lists checks count, times and content together.
TEST_P(AccelSeekTest, SeekMidStreamFlushesAndGoesOn) {
  PipelineRun reference = SeekRun("avdec_h264", GetParam());
  PipelineRun accel = SeekRun("omx_vna_video_decoder_avc ! video/x-raw,format=NV12", GetParam());
  ASSERT_FALSE(reference.error);
  ASSERT_FALSE(accel.error);
  EXPECT_TRUE(accel.eos);
  ASSERT_FALSE(reference.pictures.empty());
  EXPECT_EQ(accel.pictures, reference.pictures);
}

INSTANTIATE_TEST_SUITE_P(Targets, AccelSeekTest, ::testing::Values(GST_SECOND));
// Back to the start: a picture pulled before the flush that left after it
// would show here (later seeks hide it, as it lies before the target).
INSTANTIATE_TEST_SUITE_P(ToTheStart, AccelSeekTest, ::testing::Values(GstClockTime{0}));

// ---- encoding ----

struct Coded {
  // What ReadBack found in a coded file: the number of pictures, which of them are key frames, and
  // the payload bytes without the container's own.
  size_t frames = 0;
  std::vector<size_t> keys;  // 1-based
  uint64_t bytes = 0;
};

// The coded pictures of a file; demux splits it into them.
Coded ReadBack(const std::string& path, const std::string& demux = "qtdemux") {
  Coded coded;
  std::string description = "filesrc location=" + path + " ! " + demux + " ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Ends at the end of the stream or after 10 s without a sample. A file that cannot be read thus
  // gives zero frames, which the callers' comparisons of the count reject.
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    ++coded.frames;
    coded.bytes += gst_buffer_get_size(buffer);
    // Coded pictures that depend on others carry the DELTA_UNIT flag, so its absence marks a key
    // frame. The count has already been raised, which makes the first picture number 1.
    if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) coded.keys.push_back(coded.frames);
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return coded;
}

// Runs a pipeline that ends in a sink of its own and waits on the bus. False covers a description
// that does not parse, an error message and the time limit alike. The end-of-stream message comes
// after the sinks have handled the end, so a muxer has written its index by the time this returns
// true.
bool RunToEos(const std::string& description, GstClockTime limit = 120 * GST_SECOND) {
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, limit,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  // A null message means that the limit passed with neither an end nor an error.
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  // Going to NULL closes the output file, so a caller can read it back straight away.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return eos;
}

struct EncodeCase {
  const char* name;
  const char* element;
  const char* parser;
  int width, height, frames;
};

class AccelEncodeTest : public AccelCodecTest, public ::testing::WithParamInterface<EncodeCase> {};

// A key frame every 30 (the I-frame interval of one second at 30 frames per
// second) and the mean rate within 20 % of the asked 2 Mb/s.
TEST_P(AccelEncodeTest, KeyFramesAndRate) {
  const EncodeCase& c = GetParam();
  // Case name and process id keep test processes that run side by side from writing to the same
  // file.
  std::string path = std::string(g_get_tmp_dir()) + "/accel_enc_" + c.name + "_" + std::to_string(getpid()) + ".mp4";
  // A destructor removes the file, so it also goes when an assertion returns from the test early.
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } remove{path};
  std::string description = "videotestsrc num-buffers=" + std::to_string(c.frames) +
      " ! video/x-raw,format=NV12,width=" + std::to_string(c.width) + ",height=" + std::to_string(c.height) +
      ",framerate=30/1 ! " + c.element + " bitrate=2000000 ! " + c.parser + " ! mp4mux ! filesink location=" + path;
  ASSERT_TRUE(RunToEos(description));
  Coded coded = ReadBack(path);
  EXPECT_EQ(coded.frames, static_cast<size_t>(c.frames));
  std::vector<size_t> expected;
  // 300 frames give key frames at 1, 31, and so on up to 271, ten in all; 150 frames give five,
  // the last at 121.
  for (int n = 1; n <= c.frames; n += 30) expected.push_back(static_cast<size_t>(n));
  EXPECT_EQ(coded.keys, expected);
  // Bytes x 8 over the playing time. 300 frames at 30 per second last 10 s, so 2 Mb/s means
  // 2500000 bytes, and the tolerance accepts 2000000 to 3000000.
  double rate = static_cast<double>(coded.bytes) * 8.0 / (c.frames / 30.0);
  EXPECT_NEAR(rate, 2000000.0, 400000.0) << coded.bytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Codecs, AccelEncodeTest,
                         ::testing::Values(EncodeCase{"avc", "omx_vna_video_encoder_avc", "h264parse", 1280, 720, 300},
                                           EncodeCase{"hevc", "omx_vna_video_encoder_hevc", "h265parse", 640, 360,
                                                      150}),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// filesink gathers small buffers until it has 64 kB to write: held there,
// the encoder's few output buffers must not leave the codec without one.
TEST_F(AccelCodecTest, ASinkKeepingBuffersDoesNotStarveTheEncoder) {
  std::string path = std::string(g_get_tmp_dir()) + "/accel_enc_kept_" + std::to_string(getpid()) + ".h264";
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } remove{path};
  // The 60 frames last 2 s, and at 200 kb/s that is about 50000 bytes: less than the 64 kB, so
  // filesink may hold on to the encoder's buffers right up to the end of the stream. An encoder
  // that ran out of them would stall and miss the 20 s limit.
  ASSERT_TRUE(RunToEos("videotestsrc num-buffers=60 ! video/x-raw,format=NV12,width=320,height=240,framerate=30/1"
                       " ! omx_vna_video_encoder_avc bitrate=200000 ! filesink location=" + path,
                       20 * GST_SECOND));
  // A raw stream has no container to separate the pictures. The parser with alignment=au puts one
  // whole picture in each buffer, so that the count is one of pictures and not of smaller units.
  Coded coded = ReadBack(path, "h264parse ! video/x-h264,alignment=au");
  EXPECT_EQ(coded.frames, 60u);
}

// ---- the codec service dies ----

TEST_F(AccelCodecTest, ServiceDeathGivesAnErrorAndTheElementStops) {
  std::string description = "filesrc location=" + Fixture("sliced_1080p.mp4") +
      " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc ! video/x-raw,format=NV12 ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, "max-buffers", 2u, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Five pictures prove that decoding is running before the service is killed; otherwise a
  // start-up failure could pass for the expected error.
  for (int i = 0; i < 5; ++i) {
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    ASSERT_NE(sample, nullptr);
    gst_sample_unref(sample);
  }
  // Taken before the kill, so that the 2 s limit includes the kill itself.
  auto killed = std::chrono::steady_clock::now();
  CodecZoqaKillService();
  // The appsink is full: the decoder is blocked or decoding when the service goes.
  GstBus* bus = gst_element_get_bus(pipeline);
  bool error = false;
  while (!error) {
    // Emptying the sink matters: a decoder blocked on pushing into the full appsink could not go
    // on to its next codec call and notice the death. The inner loop ends once no sample arrives
    // for 10 ms.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_MSECOND)) {
      gst_sample_unref(sample);
    }
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, GST_MESSAGE_ERROR);
    if (message != nullptr) {
      error = true;
      gst_message_unref(message);
    }
    // Ends the wait by time, so a missing error fails the expectation below instead of hanging the
    // test.
    if (std::chrono::steady_clock::now() - killed > std::chrono::seconds(2)) break;
  }
  EXPECT_TRUE(error) << "no error within 2 s of the service's death";
  auto stopping = std::chrono::steady_clock::now();
  // A change to NULL is completed within the call, so any result but SUCCESS means that an element
  // failed to stop.
  EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
  gst_object_unref(bus);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  // The service is back: a new element decodes again.
  PipelineRun again = RunPipeline("filesrc location=" + Fixture("small.mp4") +
                          " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc ! video/x-raw,format=NV12" + kVisible);
  EXPECT_FALSE(again.error);
  EXPECT_TRUE(again.eos);
  EXPECT_FALSE(again.pictures.empty());
}

}  // namespace

namespace {

// Fetches the last record of this index that the component received on a port, 0 for input and 1
// for output in the calls below. T must be the exact type set under that index, because the length
// is checked against its size. Failures are recorded without leaving the function, as ASSERT
// macros need a void return; the caller then compares what is left in the zeroed record.
template <typename T>
T LastSet(uint32_t index, uint32_t port) {
  T record = {};
  size_t length = 0;
  EXPECT_TRUE(CodecZoqaLastSetRecord(index, port, reinterpret_cast<uint8_t*>(&record), sizeof(record), &length))
      << std::hex << index;
  EXPECT_EQ(length, sizeof(T));
  return record;
}

// ---- records the component receives ----

TEST_F(AccelCodecTest, DecoderInputRecordCarriesCodingAndQ16Rate) {
  struct Case {
    const char* encoder;
    const char* parser;
    const char* decoder;
    uint32_t coding;
  };
  // Software encoders make the input stream, so no fixture file is needed and the size and rate
  // are known exactly. The odd rate of 2997/100 shows whether the fraction survives the conversion
  // to fixed point.
  for (Case c : {Case{"x264enc", "h264parse", "omx_vna_video_decoder_avc", 7},
                 Case{"x265enc", "h265parse", "omx_vna_video_decoder_hevc", 11}}) {
    SCOPED_TRACE(c.decoder);
    CodecZoqaResetControls();
    PipelineRun run = RunPipeline(std::string("videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=320,height=240,"
                                              "framerate=2997/100 ! ") +
                                  c.encoder + " ! " + c.parser + " ! " + c.decoder + " ! appsink name=sink");
    EXPECT_FALSE(run.error);
    auto port = LastSet<OMX_PARAM_PORTDEFINITIONTYPE>(OMX_IndexParamPortDefinition, 0);
    EXPECT_EQ(port.format.video.xFramerate, 1964113u);  // 29.97 x 65536, truncated
    EXPECT_EQ(port.format.video.eCompressionFormat, c.coding);
    EXPECT_EQ(port.format.video.nFrameWidth, 320u);
  }
}

// Each case gives the element's properties and the fields they must lead to. The element numbers
// profiles differently from the record: property 4 becomes 0x08 and 8 becomes 0x02. The default
// interval of one second is 30 frames, one key frame and 29 P frames; the last case's short
// interval leaves no P frames, and the allowed picture types fall from 3 to 1.
TEST_F(AccelCodecTest, EncoderRecordsFollowTheElementsSettings) {
  struct Case {
    const char* properties;
    uint32_t profile;
    uint32_t cabac;
    uint32_t pframes;
    uint32_t pictureTypes;
  };
  for (Case c : {Case{"", 0x01, 0, 29, 3}, Case{"codec-profile=4", 0x08, 1, 29, 3},
                 Case{"codec-profile=8 i-frame-interval-new=33", 0x02, 1, 0, 1}}) {
    SCOPED_TRACE(c.properties);
    CodecZoqaResetControls();
    ASSERT_TRUE(RunToEos(std::string("videotestsrc num-buffers=3 ! video/x-raw,format=NV12,width=320,height=240,"
                                     "framerate=30/1 ! omx_vna_video_encoder_avc ") +
                         c.properties + " ! fakesink"));
    auto avc = LastSet<OMX_VIDEO_PARAM_AVCTYPE>(OMX_IndexParamVideoAvc, 1);
    EXPECT_EQ(avc.eProfile, c.profile);
    EXPECT_EQ(avc.bEntropyCodingCABAC, c.cabac);
    // Expected to go with entropy coding in these cases, so the cabac column serves both fields.
    EXPECT_EQ(avc.bWeightedPPrediction, c.cabac);
    EXPECT_EQ(avc.nPFrames, c.pframes);
    EXPECT_EQ(avc.nAllowedPictureTypes, c.pictureTypes);
    EXPECT_EQ(avc.eLevel, 0x800u);  // the element gives no level: the component's stays
    auto rate = LastSet<OMX_VIDEO_PARAM_BITRATETYPE>(OMX_IndexParamVideoBitrate, 1);
    // No case sets a bitrate, so this is the element's default.
    EXPECT_EQ(rate.nTargetBitrate, 3000000u);
    EXPECT_EQ(rate.eControlRate, 2u);
  }
  CodecZoqaResetControls();
  // Constant quality is asked for without giving a quality, so the value checked is the default
  // that the element sends.
  ASSERT_TRUE(RunToEos("videotestsrc num-buffers=3 ! video/x-raw,format=NV12,width=320,height=240,framerate=30/1 ! "
                       "omx_vna_video_encoder_hevc bitrate-mode=2 ! fakesink"));
  EXPECT_EQ(LastSet<ControlRateConstantQuality>(OMX_IndexParamControlRateConstantQuality, 1).qualityValue, 64u);
  auto hevc = LastSet<CodecVideoParamHevc>(OMX_IndexParamVideoHevc, 1);
  EXPECT_EQ(hevc.keyFrameInterval, 29u);
  EXPECT_EQ(hevc.level, 0x400u);
}

// ---- faults of the component and the stream ----

struct FaultCase {
  const char* name;
  void (*before)();  // before the pipeline plays
  void (*during)();  // after a few pictures
  std::string tail;  // after the decoder
  std::string pipeline = "";  // in place of the decoder pipeline
  int report_ms = 3000;       // the report comes within
};

// Each case brings one fault into an otherwise ordinary pipeline, either before it plays or once
// pictures flow. The base fixture's TearDown clears the fault again.
class AccelFaultTest : public AccelCodecTest, public ::testing::WithParamInterface<FaultCase> {};

// Every fault is reported within 3 s (an error, or the decoder's warning
// when it ends the stream early), and the pipeline stops within 10 s: never
// a hang or a crash.
TEST_P(AccelFaultTest, ErrorThenStop) {
  const FaultCase& c = GetParam();
  if (c.before != nullptr) c.before();
  // A tail has to start with its own " ! ", as it is added straight after the decoder's name. A
  // case with its own pipeline must name its appsink "sink", since it is looked up below.
  std::string description = !c.pipeline.empty() ? c.pipeline
      : "filesrc location=" + Fixture("sliced_1080p.mp4") + " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc" +
          c.tail + " ! appsink name=sink max-buffers=2";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Pictures are awaited only for faults that strike in mid-stream; a fault set beforehand may
  // keep the first picture from ever coming.
  if (c.during != nullptr) {
    for (int i = 0; i < 3; ++i) {
      GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
      ASSERT_NE(sample, nullptr);
      gst_sample_unref(sample);
    }
    c.during();
  }
  // The clock starts after the fault was injected, so the time spent on the first pictures does
  // not count towards the limit.
  auto start = std::chrono::steady_clock::now();
  GstBus* bus = gst_element_get_bus(pipeline);
  bool error = false;
  while (!error && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(c.report_ms)) {
    // Keeps the two-buffer sink from blocking the decoder, which has to run on to meet the fault.
    // An idle round takes about 25 ms: 5 ms here and 20 ms on the bus.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_MSECOND)) {
      gst_sample_unref(sample);
    }
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 20 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
    if (message != nullptr) {
      error = true;
      gst_message_unref(message);
    }
  }
  EXPECT_TRUE(error);
  auto stopping = std::chrono::steady_clock::now();
  // Only the time is checked here, since after a fault the stop has to return promptly whatever
  // its result.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
  gst_object_unref(bus);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

// Fields left out take the struct's defaults, no pipeline of its own and 3000 ms; a case with
// another time must therefore spell out the pipeline, even as "". The case sink_refuses_format
// needs neither hook: its tail asks for a width of 100, which the 1920 wide stream cannot meet.
// The hooks are plain function pointers, so the lambdas must not capture anything.
INSTANTIATE_TEST_SUITE_P(
    Faults, AccelFaultTest,
    ::testing::Values(
        FaultCase{"create_fails", [] { CodecZoqaFailCreate(OMX_ErrorUndefined); }, nullptr, ""},
        FaultCase{"state_refused", [] { CodecZoqaSetCommandFault(OMX_CommandStateSet, OMX_ErrorUndefined, false); },
                  nullptr, ""},
        FaultCase{"state_stuck", [] { CodecZoqaSetCommandFault(OMX_CommandStateSet, 0, true); }, nullptr, ""},
        FaultCase{"error_event", nullptr, [] { CodecZoqaRaiseErrorEvent(OMX_ErrorUndefined); }, ""},
        FaultCase{"record_past_buffer", nullptr, [] { CodecZoqaCorruptNextFill(); }, ""},
        FaultCase{"sink_refuses_format", nullptr, nullptr, " ! video/x-raw,format=NV12,width=100"},
        // A refused input registration fails the move to Idle, for the
        // decoder's and the encoder's input alike, instead of a hang later.
        // At once: not after the 2 s wait for an Idle state that never comes.
        FaultCase{"decoder_use_buffer_refused", [] { CodecZoqaFailUseBuffer(0, OMX_ErrorUndefined); }, nullptr, "", "",
                  1000},
        FaultCase{"encoder_use_buffer_refused", [] { CodecZoqaFailUseBuffer(0, OMX_ErrorUndefined); }, nullptr, "",
                  "videotestsrc num-buffers=60 ! video/x-raw,format=NV12,width=320,height=240,framerate=30/1 ! "
                  "omx_vna_video_encoder_avc ! appsink name=sink max-buffers=2",
                  1000}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// A component that never confirms a flush holds a seek up by at most the
// flush waits, and playback goes on to the end. The appsink is full: given
// time, the codec holds every input buffer and the upstream thread waits in
// the element's input pool while the seek comes.
void ExpectSeekPastUnconfirmedFlush(const std::string& description) {
  // Set before the pipeline exists, so that every flush in its life goes unconfirmed, the one at
  // shutdown included. The fixture's TearDown lifts the fault.
  CodecZoqaSetCommandFault(OMX_CommandFlush, 0, true);
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstSample* first = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
  EXPECT_NE(first, nullptr);
  // A check in place of an assertion: without a first picture the pipeline still has to be stopped
  // and released below.
  if (first != nullptr) {
    gst_sample_unref(first);
    // Gives the pipeline time to fill up behind the full appsink, so that the seek finds the
    // threads waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
    // Bounds the seek call alone; the playback after it is limited by the timeout of the pull
    // below.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    PipelineRun rest;
    Pull(sink, &rest, 10 * GST_SECOND);
    // Reaching the end with at least one picture shows that the element took new input after the
    // flush and did not merely survive the seek.
    EXPECT_TRUE(rest.eos);
    EXPECT_FALSE(rest.pictures.empty());
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

TEST_F(AccelCodecTest, UnconfirmedFlushDoesNotHangTheSeek) {
  ExpectSeekPastUnconfirmedFlush("filesrc location=" + Fixture("small.mp4") +
                                 " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc ! appsink name=sink max-buffers=2");
}

TEST_F(AccelCodecTest, UnconfirmedFlushDoesNotHangTheEncodersSeek) {
  // The encoder goes through the same seek. Its 90 raw frames, against the sink's limit of 2
  // buffers, leave plenty of input waiting when the seek comes.
  ExpectSeekPastUnconfirmedFlush(
      "videotestsrc num-buffers=90 ! video/x-raw,format=NV12,width=320,height=240,framerate=30/1 ! "
      "omx_vna_video_encoder_avc ! appsink name=sink max-buffers=2");
}

}  // namespace

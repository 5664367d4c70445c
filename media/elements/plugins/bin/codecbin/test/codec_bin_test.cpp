// "codecbin" as the registry loads it from the plug-in directory: its
// registration and properties, the chain it builds in real pipelines (libav
// coders between appsrc or filesrc and appsink), the settings it hands the
// recording test coder, its failures, and the buffer-dump probes.
#include <dlfcn.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gst_mem_sink.h"
#include "gst_surface_allocator.h"
#include "gst_test_env.h"
#include "gst_vdec_base.h"
#include "gst_venc_base.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "surface.h"
#include "surface_buffer.h"
#include "surface_test_producer.h"

namespace {

using MIVO::Media::testing::DebugLogCapture;
using MIVO::Media::testing::GLogCapture;

// The fixture directory is fixed at compile time by a macro. The name is joined without a check
// that the file exists, so a wrong name shows up later as an empty result from ReadFile or
// FrameMd5s.
std::string Fixture(const char* name) { return std::string(MIVO_CODEC_BIN_FIXTURE_DIR) + "/" + name; }

// Reads the whole file in binary mode. A path that cannot be opened gives an empty vector and no
// error, so callers find out through their own checks, such as the assertion that the clip splits
// into 30 units.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Access units of an Annex B stream with a delimiter before every picture.
std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& stream) {
  std::vector<size_t> starts;
  // Looks for a four-byte start code followed by a NAL header whose low five bits are 9, the
  // access unit delimiter: 00 00 00 01 09 matches because 0x09 & 0x1F is 9. Writing the bound as i
  // + 4 < size keeps stream[i + 4] in range, and for streams under five bytes it avoids the
  // unsigned wrap that size - 4 would give.
  for (size_t i = 0; i + 4 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 0 && stream[i + 3] == 1 &&
        (stream[i + 4] & 0x1F) == 9) {
      starts.push_back(i);
    }
  }
  std::vector<std::vector<uint8_t>> units;
  for (size_t n = 0; n < starts.size(); ++n) {
    // A unit runs up to the next delimiter, and the last one to the end of the stream. With starts
    // {0, 500} in 800 bytes the units are [0, 500) and [500, 800). Bytes ahead of the first
    // delimiter belong to no unit and are dropped.
    size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
    units.emplace_back(stream.begin() + starts[n], stream.begin() + end);
  }
  return units;
}

// Collects the hash column of an ffmpeg framemd5 file, one entry per picture in file order. Header
// lines start with '#' and are skipped along with blank ones, so the result can be compared
// directly with a list of computed hashes.
std::vector<std::string> FrameMd5s(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> md5s;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The hash is the last comma-separated field, padded with spaces: "0, 3, 3, 1, 115200, ab12"
    // leaves " ab12", and the erase turns that into "ab12". A line without a comma is kept whole,
    // because npos + 1 wraps to 0.
    auto comma = line.rfind(',');
    std::string md5 = line.substr(comma + 1);
    md5.erase(0, md5.find_first_not_of(' '));
    md5s.push_back(md5);
  }
  return md5s;
}

// A missing factory is recorded as a test failure but does not stop the test, so null can be
// returned. The element comes back with the floating reference of gst_element_factory_make, which
// is why no caller here drops one after handing it on.
GstElement* Make(const char* factory, const char* name) {
  GstElement* element = gst_element_factory_make(factory, name);
  EXPECT_NE(element, nullptr) << factory;
  return element;
}

std::string FactoryOf(GstElement* element) {
  // gst_element_get_factory lends its pointer, unlike the pad getters in PeerOfSink, so there is
  // nothing to unref. The name is copied into the returned string.
  GstElementFactory* factory = gst_element_get_factory(element);
  return factory != nullptr ? gst_plugin_feature_get_name(factory) : "";
}

// The element upstream of element's "sink" pad, or "" when unlinked.
std::string PeerOfSink(GstElement* element) {
  // The pad, its peer and the peer's parent each arrive with a reference of their own and are
  // released once on every path. The name has to be copied before the parent is released. An empty
  // result can mean that there is no pad called "sink", that the pad is unlinked, or that its peer
  // has no parent element.
  GstPad* pad = gst_element_get_static_pad(element, "sink");
  if (pad == nullptr) return "";
  GstPad* peer = gst_pad_get_peer(pad);
  gst_object_unref(pad);
  if (peer == nullptr) return "";
  GstElement* parent = gst_pad_get_parent_element(peer);
  std::string name = parent != nullptr ? GST_ELEMENT_NAME(parent) : "";
  if (parent != nullptr) gst_object_unref(parent);
  gst_object_unref(peer);
  return name;
}

std::string StringProperty(GstElement* element, const char* name) {
  // g_object_get hands out a fresh copy of a string property, which has to be freed here. Null
  // becomes "", so this helper cannot tell an unset string from an empty one; the test of the
  // initial coder name reads the property directly for that reason.
  gchar* value = nullptr;
  g_object_get(element, name, &value, nullptr);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

// Holds one pipeline at a time, and tests build it through NewBin or a helper that calls it. A
// test that goes through several pipelines calls TearDown itself and then sets pipeline_ to null,
// since the framework runs TearDown once more at the end and would otherwise release the same
// pipeline again.
class CodecBinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GStreamer has to be initialised before any plug-in can be loaded. Loading by file registers
    // "codecbin" for the whole suite, and the registration outlives the reference dropped below.
    MIVO::Media::testing::InitGstOnce();
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(MIVO_CODEC_BIN_TEST_PLUGIN, &error);
    ASSERT_NE(plugin, nullptr) << (error != nullptr ? error->message : "");
    gst_object_unref(plugin);
  }
  void SetUp() override {
    setenv("MIVO_PARAM_DIR", params_.path().c_str(), 1);
    setenv("MIVO_MEDIA_DUMP_DIR", dumps_.path().c_str(), 1);
    // DumpProbePlacement lists this subdirectory, and directory_iterator throws when the directory
    // does not exist. Creating it here means that a run that dumps nothing gives an empty listing
    // instead.
    std::filesystem::create_directories(dumps_.File("dump"));
  }
  void TearDown() override {
    // Elements must be back in the NULL state before their last reference goes, which also ends
    // their streaming threads. The pointer keeps its old value after the unref, hence the
    // assignment that follows each explicit TearDown call in the tests.
    if (pipeline_ != nullptr) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    unsetenv("MIVO_MEDIA_DUMP_DIR");
    unsetenv("MIVO_PARAM_DIR");
  }

  // A pipeline holding one codec bin; the fixture owns it.
  GstElement* NewBin() {
    // Overwrites pipeline_ and bin_ without releasing what they held, so an earlier pipeline has
    // to be torn down first. gst_bin_add takes over the floating reference of the codec bin, which
    // makes bin_ a borrowed pointer that is valid for as long as the pipeline lives.
    pipeline_ = gst_pipeline_new("pipeline");
    bin_ = gst_element_factory_make("codecbin", "codecbin");
    EXPECT_NE(bin_, nullptr);
    gst_bin_add(GST_BIN(pipeline_), bin_);
    return bin_;
  }
  // Finds an element by the name it has inside the codec bin, such as "coder", "parser",
  // "src_convert" or "sink_convert". Null means that no such element has been added, and several
  // tests rely on that to show that a part was left out. The result is borrowed and must not be
  // unreffed.
  GstElement* Child(const char* name) {
    GstElement* child = gst_bin_get_by_name(GST_BIN(bin_), name);
    if (child != nullptr) gst_object_unref(child);  // the bin keeps it
    return child;
  }
  GstStateChangeReturn Go(GstState state) {
    GstStateChangeReturn ret = gst_element_set_state(pipeline_, state);
    // An asynchronous change is waited for, so that the caller sees its outcome. If the pipeline
    // has not settled after ten seconds the result is still ASYNC. This suits chains whose source
    // produces data by itself; with an appsrc that the test has yet to feed, the wait would use up
    // the full ten seconds.
    if (ret == GST_STATE_CHANGE_ASYNC) {
      ret = gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND);
    }
    return ret;
  }
  // For sources fed by the test: preroll waits for their data.
  GstStateChangeReturn Start() { return gst_element_set_state(pipeline_, GST_STATE_PLAYING); }
  bool WaitEos() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Whichever of end-of-stream and error comes first decides the result. An error is reported
    // with its message as a test failure and gives false; twenty seconds without either gives
    // false and no message, so callers wrap the call in EXPECT_TRUE.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr && !eos) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    return eos;
  }
  // filesrc of the FLAC tone as "source", an appsink as "sink".
  void FlacDecoder(bool parser, bool src_convert, bool sink_convert) {
    GstElement* src = Make("filesrc", "source");
    g_object_set(src, "location", MIVO::Media::testing::FixturePath("tone.flac").c_str(), nullptr);
    GstElement* sink = Make("appsink", "sink");
    // Type 3 is the audio decoder. The bool arguments are promoted to int in the variable argument
    // list, which is exactly what gboolean is, so they can be passed without a conversion.
    g_object_set(NewBin(), "type", 3, "coder-name", "avdec_flac", "use-software", TRUE, "parser", parser,
                 "src-convert", src_convert, "sink-convert", sink_convert, "src", src, "sink", sink, nullptr);
  }
  // appsrc of raw PCM as "source" (to be fed), an appsink as "sink".
  GstElement* AacEncoder() {
    GstElement* src = Make("appsrc", "source");
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2");
    // Time format makes the timestamps that PushPcm puts on its buffers count as stream time. The
    // caps describe interleaved 16-bit samples while avenc_aac takes planar float, which is why
    // this chain asks for the source converter.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    GstElement* sink = Make("appsink", "sink");
    g_object_set(NewBin(), "type", 2, "coder-name", "avenc_aac", "use-software", TRUE, "src-convert", TRUE, "src",
                 src, "sink", sink, nullptr);
    return src;
  }
  static void PushPcm(GstElement* src) {
    auto pcm = ReadFile(Fixture("pcm.raw"));
    const size_t chunk = 4096;
    // One stereo 16-bit sample frame takes 4 bytes, so offset / 4 is the number of frames already
    // sent. The second chunk starts at byte 4096, which is frame 1024, and gets 1024 * 10^9 /
    // 44100 = 23219954 ns. The chunk size must stay a multiple of 4 or a frame would be split
    // between buffers. Pushing passes ownership of the buffer to appsrc.
    for (size_t offset = 0; offset < pcm.size(); offset += chunk) {
      size_t n = std::min(chunk, pcm.size() - offset);
      GstBuffer* buffer = gst_buffer_new_memdup(pcm.data() + offset, n);
      GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(offset / 4, GST_SECOND, 44100);
      gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    // Without the end-of-stream mark the encoder would not be drained, and the pull loops in the
    // tests would run into their timeout instead of finishing at the end of the data.
    gst_app_src_end_of_stream(GST_APP_SRC(src));
  }
  // fakesrc and the recording test elements, in a bin of the given type.
  GstElement* RecordingBin(int type) {
    GstElement* src = Make("fakesrc", "source");
    // With zero buffers fakesrc goes straight to end-of-stream, which is enough for the pipeline
    // to reach PAUSED. The coder gets no media data, so these tests look at how the chain is built
    // and configured.
    g_object_set(src, "num-buffers", 0, nullptr);
    sink_ = Make("recordingsink", "sink");
    g_object_set(NewBin(), "type", type, "coder-name", "recordingcoder", "src", src, "sink", sink_, nullptr);
    return bin_;
  }

  MIVO::testing::TempDir params_{"codec_bin_params"};
  MIVO::testing::TempDir dumps_{"codec_bin_dumps"};
  // The one pointer here that carries ownership. bin_ and sink_ refer to elements kept alive by
  // this pipeline, so they dangle after TearDown until the next helper sets them again.
  GstElement* pipeline_ = nullptr;
  GstElement* bin_ = nullptr;
  GstElement* sink_ = nullptr;
};

TEST_F(CodecBinTest, RegistrationAndMetadata) {
  GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "_codec_chain");
  ASSERT_NE(plugin, nullptr);
  EXPECT_STREQ(gst_plugin_get_description(plugin), "GStreamer Codec Bin");
  EXPECT_STREQ(gst_plugin_get_version(plugin), "1.20.3");
  EXPECT_STREQ(gst_plugin_get_license(plugin), "LGPL");
  EXPECT_STREQ(gst_plugin_get_source(plugin), "gstreamer");
  EXPECT_STREQ(gst_plugin_get_package(plugin), "GStreamer source release");
  EXPECT_STREQ(gst_plugin_get_origin(plugin), "Unknown package origin");
  EXPECT_STREQ(gst_plugin_get_release_date_string(plugin), "2022-06-15");
  // The entry refuses a missing plug-in.
  GstPlugin* loaded = gst_plugin_load(plugin);  // the registry may know it without loading it
  ASSERT_NE(loaded, nullptr);
  // RTLD_NOLOAD returns a handle only when the module is already in the process, so the checks
  // below look at the very copy GStreamer loaded. The handle still counts as a reference to the
  // module and is given back with dlclose.
  void* module = dlopen(gst_plugin_get_filename(loaded), RTLD_NOW | RTLD_NOLOAD);
  gst_object_unref(loaded);
  ASSERT_NE(module, nullptr);
  using GetDesc = const GstPluginDesc* (*)();
  // GST_PLUGIN_DEFINE exports a function named gst_plugin_<name>_get_desc. The plug-in name itself
  // begins with an underscore, which is where the double underscore in the symbol comes from.
  auto get_desc = reinterpret_cast<GetDesc>(dlsym(module, "gst_plugin__codec_chain_get_desc"));
  ASSERT_NE(get_desc, nullptr);
  {
    GLogCapture criticals("codecbin");
    // Calls the entry through the descriptor with a null plug-in. Its guard logs one critical in
    // the "codecbin" domain and returns FALSE before it gets to the element registration.
    EXPECT_FALSE(get_desc()->plugin_init(nullptr));
    auto lines = criticals.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("assertion 'plugin != nullptr' failed"), std::string::npos) << lines[0];
  }
  // The mangled name of MIVO::Media::Dumper::IsEnableDumpGstBuffer(). dlsym on a handle also
  // searches the libraries the module depends on, so a null result means that neither the plug-in
  // nor its dependencies export that symbol.
  EXPECT_EQ(dlsym(module, "_ZN4MIVO5Media6Dumper21IsEnableDumpGstBufferEv"), nullptr);
  dlclose(module);
  gst_object_unref(plugin);

  GstElementFactory* factory = gst_element_factory_find("codecbin");
  ASSERT_NE(factory, nullptr);
  // 256 is the value of GST_RANK_PRIMARY, the rank given at registration.
  EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), 256u);
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), "Codec Bin");
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS), "Bin/Decoder&Encoder");
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION),
               "Auto construct codec pipeline");
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_AUTHOR), "Mivora");
  EXPECT_EQ(gst_element_factory_get_num_pad_templates(factory), 0u);
  gst_object_unref(factory);

  GstElement* bin = gst_element_factory_make("codecbin", nullptr);  // registers the enumeration
  ASSERT_NE(bin, nullptr);
  gst_object_unref(bin);
  GType enum_type = g_type_from_name("CodecBinType");
  ASSERT_NE(enum_type, 0u);
  auto* enum_class = static_cast<GEnumClass*>(g_type_class_ref(enum_type));
  const std::pair<int, const char*> values[] = {
      {0, "video encoder"}, {1, "video decoder"}, {2, "audio encoder"}, {3, "audio decoder"}, {-1, "unknown"}};
  // The count together with the five lookups pins the enumeration exactly: a value added later
  // fails here even though each known value is still found.
  EXPECT_EQ(enum_class->n_values, 5u);
  for (const auto& [value, name] : values) {
    GEnumValue* found = g_enum_get_value(enum_class, value);
    ASSERT_NE(found, nullptr) << value;
    EXPECT_STREQ(found->value_name, name);
    EXPECT_STREQ(found->value_nick, name);
  }
  g_type_class_unref(enum_class);
}

TEST_F(CodecBinTest, PropertiesAsDeclared) {
  GstElement* bin = NewBin();
  struct Prop {
    const char* name;
    const char* nick;
    const char* blurb;
    GType type;
    bool readable;
  };
  const GType pointer = G_TYPE_POINTER;
  // The table is filled after NewBin has created an instance, because g_type_from_name returns 0
  // for an enumeration that has not been registered yet. Entries marked as not readable are
  // properties that can be set but not read back, which is why other tests check them on the
  // coder.
  const Prop props[] = {
      {"type", "CodecBin type", "Type of CodecBin", g_type_from_name("CodecBinType"), true},
      {"use-software", "Use software coder plugin", "Use software coder plugin", G_TYPE_BOOLEAN, true},
      {"coder-name", "Name of coder", "Name of the coder plugin", G_TYPE_STRING, true},
      {"src", "Src plugin-in", "Src plugin-in", pointer, false},
      {"sink", "Sink plugin-in", "Sink plugin-in", pointer, false},
      {"src-convert", "Need src convert", "Need convert for input data", G_TYPE_BOOLEAN, true},
      {"sink-convert", "Need sink convert", "Need convert for output data", G_TYPE_BOOLEAN, true},
      {"parser", "Need parser", "Need parser", G_TYPE_BOOLEAN, true},
      {"req-i-frame", "Request I frame", "Request I frame for video encoder", G_TYPE_UINT, false},
      {"bitrate", "Bitrate", "Dynamic bitrate for video encoder", G_TYPE_UINT, false},
      {"vendor", "Vendor property", "Vendor property", pointer, false},
      {"use-surface-input", "use surface input", "The source is surface", G_TYPE_BOOLEAN, false},
      {"use-surface-output", "use surface output", "The sink is surface", G_TYPE_BOOLEAN, false},
      {"bitrate-mode", "Bitrate mode", "bitrate mode for video encoder", G_TYPE_INT, false},
      {"codec-quality", "Codec quality", "Codec quality for video encoder", G_TYPE_INT, false},
      {"i-frame-interval", "I frame interval", "I frame interval for video encoder", G_TYPE_INT, false},
      {"codec-profile", "Codec profile", "Codec profile for video encoder", G_TYPE_INT, false},
  };
  for (const auto& p : props) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(bin), p.name);
    ASSERT_NE(spec, nullptr) << p.name;
    // g_object_class_find_property also finds properties of parent classes. Comparing the owner
    // type shows that the codec bin declares the property itself and does not inherit one of the
    // same name.
    EXPECT_EQ(spec->owner_type, G_OBJECT_TYPE(bin)) << p.name;
    EXPECT_STREQ(g_param_spec_get_nick(spec), p.nick);
    EXPECT_STREQ(g_param_spec_get_blurb(spec), p.blurb);
    EXPECT_EQ(G_PARAM_SPEC_VALUE_TYPE(spec), p.type) << p.name;
    EXPECT_EQ((spec->flags & G_PARAM_READABLE) != 0, p.readable) << p.name;
    EXPECT_NE(spec->flags & G_PARAM_WRITABLE, 0) << p.name;
    if (G_IS_PARAM_SPEC_INT(spec)) {
      // The signed properties all start at 0, so a negative number lies outside what a caller can
      // set through them.
      EXPECT_EQ(G_PARAM_SPEC_INT(spec)->minimum, 0) << p.name;
      EXPECT_EQ(G_PARAM_SPEC_INT(spec)->maximum, G_MAXINT32) << p.name;
    }
    if (G_IS_PARAM_SPEC_UINT(spec)) {
      EXPECT_EQ(G_PARAM_SPEC_UINT(spec)->maximum, G_MAXUINT32) << p.name;
    }
  }
  GParamSpec* software = g_object_class_find_property(G_OBJECT_GET_CLASS(bin), "use-software");
  EXPECT_TRUE(G_PARAM_SPEC_BOOLEAN(software)->default_value);

  // Initial values: the instance starts without software, whatever the
  // declared default.
  gint type = 0;
  // The flags start as TRUE and the type as 0, the opposite of what is expected, so a read that
  // wrote nothing would fail the checks below.
  gboolean use_software = TRUE, src_convert = TRUE, sink_convert = TRUE, parser = TRUE;
  gchar* coder_name = nullptr;
  g_object_get(bin, "type", &type, "use-software", &use_software, "coder-name", &coder_name, "src-convert",
               &src_convert, "sink-convert", &sink_convert, "parser", &parser, nullptr);
  EXPECT_EQ(type, -1);
  EXPECT_FALSE(use_software);
  EXPECT_EQ(coder_name, nullptr);
  EXPECT_FALSE(src_convert);
  EXPECT_FALSE(sink_convert);
  EXPECT_FALSE(parser);

  // Read-back of what was stored; a new coder name replaces the old one.
  g_object_set(bin, "type", 2, "use-software", TRUE, "coder-name", "first", "src-convert", TRUE, "sink-convert",
               TRUE, "parser", TRUE, nullptr);
  g_object_set(bin, "coder-name", "second", nullptr);
  g_object_get(bin, "type", &type, "use-software", &use_software, "src-convert", &src_convert, "sink-convert",
               &sink_convert, "parser", &parser, nullptr);
  EXPECT_EQ(type, 2);
  EXPECT_TRUE(use_software);
  EXPECT_EQ(StringProperty(bin, "coder-name"), "second");
  EXPECT_TRUE(src_convert);
  EXPECT_TRUE(sink_convert);
  EXPECT_TRUE(parser);
}

// H.264 byte stream through avdec_h264 and the sink converter: every
// picture equals ffmpeg's.
TEST_F(CodecBinTest, DecodesH264LikeFfmpeg) {
  GstElement* src = Make("appsrc", "source");
  GstCaps* caps = gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=au");
  // A max-bytes of 0 lifts appsrc's limit on queued data, so all units can be queued ahead of the
  // decoder. Time format goes with the timestamps set on the buffers further down.
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", G_GUINT64_CONSTANT(0), nullptr);
  gst_caps_unref(caps);
  GstElement* sink = Make("appsink", "sink");
  caps = gst_caps_from_string("video/x-raw,format=I420");
  g_object_set(sink, "caps", caps, nullptr);
  gst_caps_unref(caps);
  g_object_set(NewBin(), "type", 1, "coder-name", "avdec_h264", "use-software", TRUE, "sink-convert", TRUE, "src",
               src, "sink", sink, nullptr);
  // The capture has to exist before the state change, since the bin links its chain on the way to
  // PAUSED. Exactly one match shows that the linking step ran once.
  DebugLogCapture log("default", GST_LEVEL_INFO);
  ASSERT_NE(Start(), GST_STATE_CHANGE_FAILURE);
  EXPECT_EQ(log.Matching("connect_element success").size(), 1u);
  // Starts as TRUE, which is also the default of a sink, so reading FALSE shows that the bin
  // switched clock synchronisation off. Pictures then arrive as fast as they are decoded.
  gboolean sync = TRUE;
  g_object_get(sink, "sync", &sync, nullptr);
  EXPECT_FALSE(sync);
  EXPECT_EQ(PeerOfSink(Child("coder")), "source");
  EXPECT_EQ(PeerOfSink(Child("sink_convert")), "coder");
  EXPECT_EQ(FactoryOf(Child("sink_convert")), "videoconvert");
  EXPECT_EQ(PeerOfSink(sink), "sink_convert");

  auto units = SplitAccessUnits(ReadFile(Fixture("clip.h264")));
  ASSERT_EQ(units.size(), 30u);
  for (size_t n = 0; n < units.size(); ++n) {
    GstBuffer* buffer = gst_buffer_new_memdup(units[n].data(), units[n].size());
    // Picture n is stamped n / 30 of a second: unit 3 gets 100 ms. The push takes ownership of the
    // buffer, so there is no unref here.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(n, GST_SECOND, 30);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));

  std::vector<std::string> md5s;
  // The pull returns null both at end-of-stream and after ten seconds without a sample. The
  // end-of-stream check after the loop separates the two, so a stalled decoder is not mistaken for
  // a finished one.
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    // The whole mapped buffer is hashed, so its layout has to match ffmpeg's packed output. At
    // 320x240 the I420 strides are 320 and 160 without padding, which gives 76800 + 2 * 19200 =
    // 115200 bytes per picture.
    gchar* md5 = g_compute_checksum_for_data(G_CHECKSUM_MD5, map.data, map.size);
    md5s.push_back(md5);
    g_free(md5);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
  EXPECT_EQ(md5s, FrameMd5s(Fixture("clip.framemd5")));
}

// NAL units as the codec engine's client queues them, with the parameter
// sets only in the caps' "codec_data" (which h264parse refuses for a byte
// stream) and some chunks holding two units (on which h264parse, trusting a
// NAL alignment, aborts): the parser reads a plain byte stream with the
// parameter sets in-band and hands avdec_h264 whole frames.
TEST_F(CodecBinTest, H264ParserTakesNalChunksWithCodecDataInTheCaps) {
  std::vector<uint8_t> stream = ReadFile(Fixture("clip.h264"));
  std::vector<size_t> starts;
  // Searches for the three-byte start code. Where the stream uses the four-byte form, the extra
  // zero ends up at the tail of the unit before, where a byte stream allows trailing zeros.
  for (size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) starts.push_back(i);
  }
  std::vector<uint8_t> codec_data;
  std::vector<std::vector<uint8_t>> chunks;
  bool sliceSeen = false;
  for (size_t n = 0; n < starts.size(); ++n) {
    size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
    std::vector<uint8_t> unit(stream.begin() + starts[n], stream.begin() + end);
    // unit[3] is the NAL header right after the start code, and the search bound guarantees that
    // it exists. The low five bits give the type: 0x67 gives 7 (sequence parameter set), 0x68
    // gives 8 (picture parameter set), 0x65 gives 5 (a slice of an IDR picture).
    int type = unit[3] & 0x1F;
    if (type == 7 || type == 8) {
      // Parameter sets ahead of the first slice are gathered for the caps. Any repeated later are
      // dropped altogether, so no chunk carries them and decoding depends on the copy in
      // "codec_data".
      if (!sliceSeen) codec_data.insert(codec_data.end(), unit.begin(), unit.end());
      continue;  // parameter sets travel in the caps only
    }
    sliceSeen = sliceSeen || type == 1 || type == 5;
    // The index n counts every unit, including the parameter sets that were skipped. A unit whose
    // index is a multiple of 3 is glued to the chunk before it: unit 6 joins the chunk that unit 5
    // opened, while units 7 and 8 open chunks of their own.
    if (!chunks.empty() && n % 3 == 0) {
      chunks.back().insert(chunks.back().end(), unit.begin(), unit.end());  // two units in one chunk
    } else {
      chunks.push_back(unit);
    }
  }
  ASSERT_FALSE(codec_data.empty());

  GstElement* src = Make("appsrc", "source");
  GstBuffer* data = gst_buffer_new_memdup(codec_data.data(), codec_data.size());
  GstCaps* caps = gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream", "alignment",
                                      G_TYPE_STRING, "nal", "codec_data", GST_TYPE_BUFFER, data, nullptr);
  // The caps hold their own reference to the buffer, so the local one is dropped as soon as they
  // are built.
  gst_buffer_unref(data);
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", G_GUINT64_CONSTANT(0), nullptr);
  gst_caps_unref(caps);
  GstElement* sink = Make("appsink", "sink");
  caps = gst_caps_from_string("video/x-raw,format=I420");
  g_object_set(sink, "caps", caps, nullptr);
  gst_caps_unref(caps);
  g_object_set(NewBin(), "type", 1, "coder-name", "avdec_h264", "use-software", TRUE, "parser", TRUE, "src", src,
               "sink", sink, nullptr);
  ASSERT_NE(Start(), GST_STATE_CHANGE_FAILURE);
  EXPECT_EQ(FactoryOf(Child("parser")), "h264parse");
  EXPECT_EQ(PeerOfSink(Child("coder")), "parser");
  // These buffers carry no timestamps, unlike those in the plain decoding test. A chunk is not a
  // whole picture, and the comparison at the end rests on picture content and order alone.
  for (size_t n = 0; n < chunks.size(); ++n) {
    GstBuffer* buffer = gst_buffer_new_memdup(chunks[n].data(), chunks[n].size());
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  std::vector<std::string> md5s;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    gchar* md5 = g_compute_checksum_for_data(G_CHECKSUM_MD5, map.data, map.size);
    md5s.push_back(md5);
    g_free(md5);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
  EXPECT_EQ(md5s, FrameMd5s(Fixture("clip.framemd5")));
}

TEST_F(CodecBinTest, AudioEncoderGetsAnAudioSourceConverter) {
  GstElement* src = AacEncoder();
  ASSERT_NE(Start(), GST_STATE_CHANGE_FAILURE);
  GstElement* convert = Child("src_convert");
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(FactoryOf(convert), "audioconvert");
  EXPECT_EQ(PeerOfSink(convert), "source");
  EXPECT_EQ(PeerOfSink(Child("coder")), "src_convert");
  // The parts that were not asked for must be absent from the bin, not merely unlinked.
  EXPECT_EQ(Child("sink_convert"), nullptr);
  EXPECT_EQ(Child("parser"), nullptr);
  // The chain was inspected before any sample was pushed, so the shape checks do not depend on how
  // far encoding has got.
  PushPcm(src);
  size_t bytes = 0;
  GstElement* sink = Child("sink");
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    bytes += gst_buffer_get_size(gst_sample_get_buffer(sample));
    gst_sample_unref(sample);
  }
  EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
  // A loose floor: it shows that coded audio came out without tying the test to an exact size,
  // which can differ between encoder builds.
  EXPECT_GT(bytes, 1000u);
}

// FLAC decoding: flacparse between source and coder; with a source converter
// as well, the parser is in the bin but unlinked.
TEST_F(CodecBinTest, FlacParserPlacement) {
  {
    FlacDecoder(true, false, false);
    ASSERT_NE(Go(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstElement* parser = Child("parser");
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(FactoryOf(parser), "flacparse");
    EXPECT_EQ(PeerOfSink(parser), "source");
    EXPECT_EQ(PeerOfSink(Child("coder")), "parser");
    guint64 bytes = 0;
    GstElement* sink = Child("sink");
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
      bytes += gst_buffer_get_size(gst_sample_get_buffer(sample));
      gst_sample_unref(sample);
    }
    EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
    // 3 s of 44.1 kHz mono S16.
    EXPECT_EQ(bytes, 3u * 44100u * 2u);
    // The first pipeline has to go before the next FlacDecoder call, because NewBin overwrites the
    // pointers. The null assignment keeps the framework's closing TearDown correct should the
    // second build stop early.
    TearDown();
    pipeline_ = nullptr;
  }
  // Not a working chain (audioconvert cannot take FLAC): only its shape.
  FlacDecoder(true, true, false);
  // The state is set directly and not through Go, which would wait for a preroll this chain cannot
  // reach. The immediate result is enough, as the bin has added and linked its elements by then.
  ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  GstElement* parser = Child("parser");
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(PeerOfSink(parser), "");
  // Both sides of the parser are checked: an unlinked sink pad alone would not show that nothing
  // hangs on its output.
  GstPad* parser_src = gst_element_get_static_pad(parser, "src");
  EXPECT_FALSE(gst_pad_is_linked(parser_src));
  gst_object_unref(parser_src);
  EXPECT_EQ(PeerOfSink(Child("src_convert")), "source");
  EXPECT_EQ(PeerOfSink(Child("coder")), "src_convert");
}

TEST_F(CodecBinTest, ConverterFactoryPerType) {
  const std::pair<int, const char*> cases[] = {
      {0, "videoconvert"}, {1, "videoconvert"}, {2, "audioconvert"}, {3, "audioconvert"}};
  for (const auto& [type, factory] : cases) {
    GstElement* bin = RecordingBin(type);
    // The flags can be added after RecordingBin because the chain is not built until the state
    // change below. With "use-software" set, the hardware settings stay out of the picture and the
    // test is about converters alone.
    g_object_set(bin, "use-software", TRUE, "src-convert", TRUE, "sink-convert", TRUE, nullptr);
    ASSERT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE) << type;
    EXPECT_EQ(FactoryOf(Child("src_convert")), factory) << type;
    EXPECT_EQ(FactoryOf(Child("sink_convert")), factory) << type;
    EXPECT_EQ(PeerOfSink(Child("coder")), "src_convert") << type;
    EXPECT_EQ(PeerOfSink(sink_), "sink_convert") << type;
    TearDown();
    pipeline_ = nullptr;
  }
}

// What the bin sets on the coder and the sink, in order, by type and flags.
TEST_F(CodecBinTest, HardwareSettings) {
  // One round of the table: "configure" sets properties on the bin before it is started,
  // "coder_log" is the comma-joined list of properties the coder should have recorded in the order
  // they were set, and "check" looks at the values. A null "check" means that the log alone
  // decides.
  struct Case {
    const char* what;
    int type;
    std::function<void(GstElement*)> configure;
    const char* coder_log;
    std::function<void(GstElement* coder, GstElement* sink)> check;
  };
  static int vendor_data = 0;
  // Static storage lets the capture-free lambdas below use its address. Only the address matters:
  // it stands in for a pool and shows that the pointer arrives at the coder unchanged.
  static int pool_data = 0;
  const Case cases[] = {
      {"encoder, surface input and a bit rate: unset values keep the coder's defaults", 0,
       [](GstElement* bin) {
         g_object_set(bin, "use-surface-input", TRUE, "bitrate", 4000000u, nullptr);
       },
       "enable-surface,codec-profile,bitrate",
       [](GstElement* coder, GstElement*) {
         gboolean surface = FALSE;
         guint bitrate = 0;
         // -2 is none of the expected results, so a getter that wrote nothing would be noticed.
         // The expected 0, 0 and 1000 are the recording coder's own defaults: these three
         // properties are missing from the log, while "codec-profile" is in it although it was not
         // configured.
         gint mode = -2, quality = -2, interval = -2;
         g_object_get(coder, "enable-surface", &surface, "bitrate", &bitrate, "bitrate-mode", &mode, "codec-quality",
                      &quality, "i-frame-interval-new", &interval, nullptr);
         EXPECT_TRUE(surface);
         EXPECT_EQ(bitrate, 4000000u);
         EXPECT_EQ(mode, 0);
         EXPECT_EQ(quality, 0);
         EXPECT_EQ(interval, 1000);
       }},
      {"encoder with every value: the order and i-frame-interval-new", 0,
       [](GstElement* bin) {
         g_object_set(bin, "bitrate-mode", 1, "codec-quality", 2, "i-frame-interval", 3, "codec-profile", 4, nullptr);
       },
       "enable-surface,bitrate-mode,codec-quality,i-frame-interval-new,codec-profile,bitrate",
       [](GstElement* coder, GstElement*) {
         // Surface input and bit rate were not configured in this case, yet both are in the log.
         // Starting from TRUE and 1 shows that FALSE and 0 were really read back from the coder.
         gboolean surface = TRUE;
         guint bitrate = 1;
         gint mode = 0, quality = 0, interval = 0, profile = 0;
         g_object_get(coder, "enable-surface", &surface, "bitrate", &bitrate, "bitrate-mode", &mode, "codec-quality",
                      &quality, "i-frame-interval-new", &interval, "codec-profile", &profile, nullptr);
         EXPECT_FALSE(surface);
         EXPECT_EQ(bitrate, 0u);
         EXPECT_EQ(mode, 1);
         EXPECT_EQ(quality, 2);
         EXPECT_EQ(interval, 3);
         EXPECT_EQ(profile, 4);
       }},
      {"decoder with surface output: performance mode, the sink's caps and pool", 1,
       [](GstElement* bin) {
         g_object_set(bin, "use-surface-output", TRUE, nullptr);
       },
       "performance-mode,sink-caps,surface-pool",
       [](GstElement* coder, GstElement* sink) {
         gboolean coder_mode = FALSE, sink_mode = FALSE;
         GstCaps* caps = nullptr;
         gpointer pool = nullptr;
         g_object_get(coder, "performance-mode", &coder_mode, "sink-caps", &caps, "surface-pool", &pool, nullptr);
         g_object_get(sink, "performance-mode", &sink_mode, nullptr);
         EXPECT_TRUE(coder_mode);
         EXPECT_TRUE(sink_mode);
         // An assertion inside a lambda returns from the lambda and not from the test, which still
         // goes on to tear the pipeline down.
         ASSERT_NE(caps, nullptr);
         EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/x-raw");
         gst_caps_unref(caps);
         EXPECT_EQ(pool, &pool_data);
         // The first two entries come from the loop below, which sets caps and pool on the sink
         // before the start. What the bin adds is the last one, "performance-mode".
         EXPECT_EQ(StringProperty(sink, "set-log"), "caps,surface-pool,performance-mode");
       }},
      {"decoder without surface output: nothing", 1, [](GstElement*) {}, "", nullptr},
      {"software encoder: nothing", 0, [](GstElement* bin) { g_object_set(bin, "use-software", TRUE, nullptr); },
       "", nullptr},
      {"audio encoder: nothing", 2, [](GstElement* bin) { g_object_set(bin, "bitrate-mode", 1, nullptr); }, "",
       nullptr},
  };
  (void)vendor_data;
  for (const auto& c : cases) {
    GstElement* bin = RecordingBin(c.type);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12");
    // Caps and pool are given to the sink in every round. The empty logs expected further up
    // therefore show that the bin chose not to pass them on, not that there was nothing to pass.
    g_object_set(sink_, "caps", caps, "surface-pool", &pool_data, nullptr);
    gst_caps_unref(caps);
    c.configure(bin);
    // GObject warns in this domain when a property is set that the object does not have. The
    // capture begins after "configure", so what it sees comes from the bin's own work during the
    // state change.
    GLogCapture warnings("GLib-GObject");
    ASSERT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE) << c.what;
    EXPECT_TRUE(warnings.Take().empty()) << c.what;
    GstElement* coder = Child("coder");
    ASSERT_NE(coder, nullptr);
    EXPECT_EQ(StringProperty(coder, "set-log"), c.coder_log) << c.what;
    gboolean sync = TRUE;
    g_object_get(sink_, "sync", &sync, nullptr);
    EXPECT_FALSE(sync) << c.what;
    if (c.check) c.check(coder, sink_);
    TearDown();
    pipeline_ = nullptr;
  }
}

// The same settings reach the hardware codec elements (over the codec
// interface stand-in); the encoder's unset values keep its own defaults.
TEST_F(CodecBinTest, HardwareCodecElements) {
  // A throwaway instance serves two purposes: null means that the element is not in this build and
  // the test is skipped, and otherwise its fields supply the defaults to compare with. They are
  // copied out because the instance is released before the codec bin is built.
  GstElement* probe = gst_element_factory_make("omx_vna_video_encoder_avc", nullptr);
  if (probe == nullptr) {
    GTEST_SKIP() << "no hardware codec elements in this build";
  }
  GstVencBase* defaults = GST_VENC_BASE(probe);
  const gint default_mode = defaults->bitrate_mode;
  const gint default_quality = defaults->codec_quality;
  const gint default_interval = defaults->i_frame_interval_new;
  // The later check expects a memtype of 0 once surface input is on. That says something only if
  // the encoder does not start out at 0, which is settled here.
  EXPECT_NE(defaults->memtype, 0);
  gst_object_unref(probe);

  {
    GstElement* src = Make("fakesrc", "source");
    g_object_set(src, "num-buffers", 0, nullptr);
    g_object_set(NewBin(), "type", 0, "coder-name", "omx_vna_video_encoder_avc", "use-software", FALSE,
                 "use-surface-input", TRUE, "bitrate", 4000000u, "src", src, "sink", Make("fakesink", "sink"),
                 nullptr);
    GLogCapture warnings("GLib-GObject");
    // Without a surface source the encoder refuses to start on surface
    // input; the bin has configured it by then.
    Go(GST_STATE_PAUSED);
    EXPECT_TRUE(warnings.Take().empty());
    GstElement* coder = Child("coder");
    ASSERT_NE(coder, nullptr);
    guint bitrate = 0;
    g_object_get(coder, "bitrate", &bitrate, nullptr);
    EXPECT_EQ(bitrate, 4000000u);
    GstVencBase* venc = GST_VENC_BASE(coder);
    EXPECT_EQ(venc->memtype, 0);  // "enable-surface" TRUE
    // The bin was given no mode, quality or interval, so the encoder must still hold the values
    // read from the probe. If the bin wrote placeholders for unset properties, they would show up
    // here.
    EXPECT_EQ(venc->bitrate_mode, default_mode);
    EXPECT_EQ(venc->codec_quality, default_quality);
    EXPECT_EQ(venc->i_frame_interval_new, default_interval);
    EXPECT_EQ(venc->codec_profile, 0);
    TearDown();
    pipeline_ = nullptr;
  }

  GstElement* src = Make("fakesrc", "source");
  g_object_set(src, "num-buffers", 0, nullptr);
  sink_ = Make("recordingsink", "sink");
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12,width=320,height=240");
  // The test keeps its own references to the pool and the caps, so both are still valid for the
  // comparisons, and it releases them after the pipeline has gone.
  GstBufferPool* pool = gst_buffer_pool_new();
  g_object_set(sink_, "caps", caps, "surface-pool", pool, nullptr);
  g_object_set(NewBin(), "type", 1, "coder-name", "omx_vna_video_decoder_avc", "use-software", FALSE,
               "use-surface-output", TRUE, "src", src, "sink", sink_, nullptr);
  ASSERT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  GstVdecBase* vdec = GST_VDEC_BASE(Child("coder"));
  EXPECT_TRUE(vdec->performance_mode);
  ASSERT_NE(vdec->sink_caps, nullptr);
  EXPECT_TRUE(gst_caps_is_equal(vdec->sink_caps, caps));
  // Compared by address: the decoder has to hold the very pool the sink offered, not one
  // configured alike.
  EXPECT_EQ(vdec->outpool, pool);
  gboolean sink_mode = FALSE;
  g_object_get(sink_, "performance-mode", &sink_mode, nullptr);
  EXPECT_TRUE(sink_mode);
  TearDown();
  pipeline_ = nullptr;
  gst_caps_unref(caps);
  gst_object_unref(pool);
}

// Returns what the command wrote to standard output, with trailing newlines and spaces removed so
// that it can be compared with a plain literal. The exit status is not looked at; a command that
// fails or cannot be started gives other or empty text, and the caller's comparison fails on that.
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

// Surface input as the codec engine sets it up: "surfacesrc" as the source,
// the hardware encoder taking the surface's frames as they are. Every frame
// drawn into the surface ends up in the stream.
TEST_F(CodecBinTest, HardwareEncoderEncodesTheSurfacesFrames) {
#ifndef MIVO_HAVE_ACCEL_CODEC
  GTEST_SKIP() << "no hardware codec elements in this build";
#endif
  const std::string path = dumps_.File("surface.h264");
  GstElement* src = Make("surfacesrc", "source");
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12,width=320,height=240,framerate=30/1");
  g_object_set(src, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Unbuffered: filesink's own queue would hold every small coded unit
  // until 64 kB gather, more than the encoder's output pool has.
  GstElement* sink = Make("filesink", "sink");
  g_object_set(sink, "location", path.c_str(), nullptr);
  // Sets the enumeration from its text form, so the test does not need the numeric value behind
  // filesink's "unbuffered".
  gst_util_set_object_arg(G_OBJECT(sink), "buffer-mode", "unbuffered");
  g_object_set(NewBin(), "type", 0, "coder-name", "omx_vna_video_encoder_avc", "use-software", FALSE,
               "use-surface-input", TRUE, "bitrate", 1000000u, "src", src, "sink", sink, nullptr);
  // The bin adds its source at ready to paused: the surface exists then.
  ASSERT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  gpointer surface = nullptr;
  g_object_get(src, "surface", &surface, nullptr);
  ASSERT_NE(surface, nullptr);
  {
    // The braces limit the producer's lifetime, so its reference to the surface is dropped before
    // TearDown releases the source that supplied it.
    MIVO::testing::TestProducer producer(MIVO::sptr<MIVO::Surface>(static_cast<MIVO::Surface*>(surface)));
    ASSERT_NE(Start(), GST_STATE_CHANGE_FAILURE);
    MIVO::testing::TestFrame frame;
    frame.width = 320;
    frame.height = 240;
    frame.fill = 60;
    producer.Start(frame, 30, 45, 0);
    producer.Join();
    // End-of-stream is requested after Join, when the producer has finished drawing. Asking
    // earlier could cut off frames that were still to come, and the count of 45 would no longer
    // hold.
    g_object_set(src, "notify-eos", TRUE, nullptr);
    EXPECT_TRUE(WaitEos());
    // Going to NULL makes filesink close its file, so ffprobe below reads the complete stream.
    Go(GST_STATE_NULL);
  }
  // With -count_frames ffprobe decodes the stream to count pictures, so the 45 are frames that can
  // be decoded and not just packets. The output has the codec, width, height and count on a single
  // line.
  EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + path + "'"),
            "h264,320,240,45");
}

// Takes every buffer shown on the surface: the MD5 of its visible
// 320x240 picture as planar 4:2:0 (ffmpeg's framemd5 of yuv420p).
class PictureConsumer : public MIVO::IBufferConsumerListener {
 public:
  explicit PictureConsumer(MIVO::IConsumerSurface* surface) : surface_(surface) {}
  void OnBufferAvailable() override {
    MIVO::sptr<MIVO::SurfaceBuffer> buffer;
    int32_t fence = -1;
    int64_t timestamp = 0;
    MIVO::Rect damage;
    // When acquiring fails there is no buffer to hand back, so returning early is correct. Every
    // acquired buffer is released at the end of this function; without that the surface's queue
    // would run out of buffers.
    if (surface_->AcquireBuffer(buffer, fence, timestamp, damage) != MIVO::GSERROR_OK) return;
    const auto* data = static_cast<const uint8_t*>(buffer->GetVirAddr());
    const size_t stride = static_cast<size_t>(buffer->GetStride());
    std::vector<uint8_t> planar;
    // Copies 320 bytes from each row and steps by the stride, which leaves out any padding at the
    // end of a row. Hashing the padding would make the result depend on the allocator.
    for (size_t row = 0; row < kHeight; ++row) planar.insert(planar.end(), data + row * stride, data + row * stride + kWidth);
    // The chroma plane begins after the buffer's own height in rows, which may be larger than the
    // 240 visible ones, so kHeight cannot be used here.
    const uint8_t* uv = data + stride * static_cast<size_t>(buffer->GetHeight());
    // Chroma is stored as interleaved pairs: plane 0 picks the even bytes and plane 1 the odd
    // ones, so row 0, column 1 reads uv[2] and then uv[3]. Writing one plane after the other gives
    // 76800 + 2 * 19200 = 115200 bytes, the layout behind the expected hashes.
    for (size_t plane = 0; plane < 2; ++plane) {
      for (size_t row = 0; row < kHeight / 2; ++row) {
        for (size_t col = 0; col < kWidth / 2; ++col) planar.push_back(uv[row * stride + 2 * col + plane]);
      }
    }
    gchar* md5 = g_compute_checksum_for_data(G_CHECKSUM_MD5, planar.data(), planar.size());
    {
      // The test polls Md5s while buffers may still be arriving, so the list is guarded. The
      // hashing happens before the lock is taken, which keeps the locked part short.
      std::lock_guard<std::mutex> lock(mutex_);
      md5s_.push_back(md5);
    }
    g_free(md5);
    (void)surface_->ReleaseBuffer(buffer, -1);
  }
  // Returns a copy made under the lock, so the caller can compare it while further pictures come
  // in.
  std::vector<std::string> Md5s() {
    std::lock_guard<std::mutex> lock(mutex_);
    return md5s_;
  }

 private:
  static constexpr size_t kWidth = 320;
  static constexpr size_t kHeight = 240;
  // A plain pointer without a reference; the test holds the consumer surface in its own strong
  // pointer for as long as pictures are delivered.
  MIVO::IConsumerSurface* surface_;
  std::mutex mutex_;
  std::vector<std::string> md5s_;
};

// Surface output as the player sets it up: the hardware decoder writes its
// pictures straight into the buffers of "surfacememsink"'s surface pool
// (no copy), and what the surface shows equals ffmpeg's pictures.
TEST_F(CodecBinTest, HardwareDecoderRendersIntoTheSurface) {
#ifndef MIVO_HAVE_ACCEL_CODEC
  GTEST_SKIP() << "no hardware codec elements in this build";
#endif
  MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("codecbin", false);
  MIVO::sptr<PictureConsumer> pictures = new PictureConsumer(consumer.GetRefPtr());
  MIVO::sptr<MIVO::IBufferConsumerListener> listener = pictures;
  // The listener is registered before the pipeline exists, so the first picture cannot arrive
  // unobserved.
  ASSERT_EQ(consumer->RegisterConsumerListener(listener), MIVO::GSERROR_OK);
  MIVO::sptr<MIVO::Surface> producer = consumer->GetProducer();

  GstElement* src = Make("appsrc", "source");
  // As a parser gives it to this decoder: NAL-aligned, with the size.
  GstCaps* caps = gst_caps_from_string(
      "video/x-h264,stream-format=byte-stream,alignment=nal,width=320,height=240,framerate=30/1");
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", G_GUINT64_CONSTANT(0), nullptr);
  gst_caps_unref(caps);
  GstElement* sink = Make("surfacememsink", "sink");
  ASSERT_NE(sink, nullptr);
  caps = gst_caps_from_string("video/x-raw,format=NV12,width=320,height=240");
  // The sink keeps its last sample, as by default: the decoder's drain
  // before its output pool changes makes the sink copy it.
  g_object_set(sink, "caps", caps, "surface", static_cast<gpointer>(producer.GetRefPtr()), nullptr);
  // Collects messages that GStreamer itself logs during the run. The last check of the test
  // expects none, which covers the restart of the output pool and the shutdown as well.
  GLogCapture core("GStreamer");
  // The counters are raised in the sink's callback, on a streaming thread, and read by the test
  // thread, hence atomics. The struct lives on the test's stack; the pipeline is set to NULL
  // before the counters are read.
  struct Seen {
    std::atomic<int> samples{0};
    std::atomic<int> surfaceMemory{0};
  } seen;
  // A lambda without captures converts to the C function pointer the sink expects, and the
  // counters travel through the data argument. The callback passes each buffer on to
  // gst_mem_sink_app_render, so counting does not keep the picture from the surface.
  GstMemSinkCallbacks callbacks = {nullptr, nullptr, [](GstMemSink* memsink, GstBuffer* buffer, gpointer data) {
    auto* counts = static_cast<Seen*>(data);
    counts->samples++;
    // Surface memory at the sink means that the decoder wrote into a buffer of the surface pool.
    // The checks expect this for all 30 samples; a copy into ordinary memory on the way would
    // lower this count but not the other.
    if (gst_is_surface_memory(gst_buffer_peek_memory(buffer, 0))) counts->surfaceMemory++;
    return gst_mem_sink_app_render(memsink, buffer);
  }};
  gst_mem_sink_set_callback(GST_MEM_SINK(sink), &callbacks, &seen, nullptr);
  gst_caps_unref(caps);
  g_object_set(NewBin(), "type", 1, "coder-name", "omx_vna_video_decoder_avc", "use-software", FALSE,
               "use-surface-output", TRUE, "src", src, "sink", sink, nullptr);
  ASSERT_NE(Start(), GST_STATE_CHANGE_FAILURE);
  auto units = SplitAccessUnits(ReadFile(Fixture("clip.h264")));
  ASSERT_EQ(units.size(), 30u);
  for (size_t n = 0; n < units.size(); ++n) {
    GstBuffer* buffer = gst_buffer_new_memdup(units[n].data(), units[n].size());
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(n, GST_SECOND, 30);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  EXPECT_TRUE(WaitEos());
  // Waiting for end-of-stream does not wait for the consumer to handle the last pictures. This
  // allows up to 200 * 10 ms = 2 s for them and stops as soon as all are in.
  for (int i = 0; i < 200 && pictures->Md5s().size() < units.size(); i++) g_usleep(10000);
  Go(GST_STATE_NULL);
  (void)consumer->UnregisterConsumerListener();
  EXPECT_EQ(seen.samples.load(), 30);
  EXPECT_EQ(seen.surfaceMemory.load(), 30);
  EXPECT_EQ(pictures->Md5s(), FrameMd5s(Fixture("clip.framemd5")));
  EXPECT_EQ(core.Take(), std::vector<std::string>{});
}

// Hardware settings on elements without those properties (a software coder
// picked without "use-software", a plain sink): skipped, no GObject warnings.
TEST_F(CodecBinTest, SettingsSkipPropertiesTheElementsLack) {
  // Both surface flags and "bitrate-mode" are set for each pair, so the encoder and the decoder
  // settings both get a chance to meet elements that lack them. avdec_h264 adds a real decoder to
  // the two identity cases.
  const std::pair<int, const char*> cases[] = {{0, "identity"}, {1, "identity"}, {1, "avdec_h264"}};
  for (const auto& [type, coder] : cases) {
    GstElement* src = Make("fakesrc", "source");
    g_object_set(src, "num-buffers", 0, nullptr);
    g_object_set(NewBin(), "type", type, "coder-name", coder, "use-surface-output", TRUE, "use-surface-input", TRUE,
                 "bitrate-mode", 1, "src", src, "sink", Make("fakesink", "sink"), nullptr);
    GLogCapture warnings("GLib-GObject");
    EXPECT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE) << coder;
    EXPECT_TRUE(warnings.Take().empty()) << type << " " << coder;
    TearDown();
    pipeline_ = nullptr;
  }
}

// "req-i-frame", "bitrate" and "vendor" go to the coder at once; before it
// exists they are refused ("bitrate" still counts for the build).
TEST_F(CodecBinTest, ForwardingToTheCoder) {
  static int vendor_data = 0;
  GstElement* bin = RecordingBin(0);
  GLogCapture criticals("codecbin");
  // The three properties are set before a coder exists, so each raises a critical of its own. The
  // bit rate of 5 is nevertheless remembered and turns up on the coder after the build.
  g_object_set(bin, "req-i-frame", 1u, "bitrate", 5u, "vendor", &vendor_data, nullptr);
  auto lines = criticals.Take();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) {
    EXPECT_NE(line.find("assertion 'bin->coder != nullptr' failed"), std::string::npos) << line;
  }
  ASSERT_NE(Go(GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
  // Made, not yet in the chain: reach it through the forwarding itself.
  g_object_set(bin, "req-i-frame", 7u, "vendor", &vendor_data, nullptr);
  EXPECT_TRUE(criticals.Take().empty());
  ASSERT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  GstElement* coder = Child("coder");
  ASSERT_NE(coder, nullptr);
  // The order tells the story: "req-i-frame" and "vendor" were forwarded in READY, and the rest
  // was written when the chain was built on the way to PAUSED. The calls refused earlier left
  // nothing in the log.
  EXPECT_EQ(StringProperty(coder, "set-log"), "req-i-frame,vendor,enable-surface,codec-profile,bitrate");
  guint bitrate = 0, req = 0;
  gpointer vendor = nullptr;
  g_object_get(coder, "bitrate", &bitrate, "req-i-frame", &req, "vendor", &vendor, nullptr);
  EXPECT_EQ(bitrate, 5u);
  EXPECT_EQ(req, 7u);
  EXPECT_EQ(vendor, &vendor_data);
  // With the coder in place a new bit rate reaches it at once, without a state change.
  g_object_set(bin, "bitrate", 9u, nullptr);
  g_object_get(coder, "bitrate", &bitrate, nullptr);
  EXPECT_EQ(bitrate, 9u);

  // A software coder without such properties: logged and skipped.
  TearDown();
  pipeline_ = nullptr;
  FlacDecoder(false, false, false);
  // READY is enough here: the coder exists from that step on, so the bit rate below is directed at
  // avdec_flac, which has no such property.
  ASSERT_NE(Go(GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
  GLogCapture gobject("GLib-GObject");
  g_object_set(bin_, "bitrate", 64000u, nullptr);
  EXPECT_TRUE(gobject.Take().empty());
  EXPECT_TRUE(criticals.Take().empty());
}

// A second NULL to READY keeps the coder of the chain: forwarding still
// reaches it, and no second coder is made.
TEST_F(CodecBinTest, RestartKeepsTheChainCoder) {
  GstElement* bin = RecordingBin(0);
  ASSERT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  GstElement* coder = Child("coder");
  ASSERT_NE(coder, nullptr);
  ASSERT_NE(Go(GST_STATE_NULL), GST_STATE_CHANGE_FAILURE);
  ASSERT_NE(Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  // Compares addresses, so a coder rebuilt with the same name and settings would fail.
  EXPECT_EQ(Child("coder"), coder);
  g_object_set(bin, "bitrate", 123u, nullptr);
  guint bitrate = 0;
  g_object_get(coder, "bitrate", &bitrate, nullptr);
  EXPECT_EQ(bitrate, 123u);
  GstIterator* it = gst_bin_iterate_elements(GST_BIN(bin));
  int children = 0;
  GValue item = G_VALUE_INIT;
  // Each step puts a reference to the element into the value, and the reset drops it before the
  // next step. The expected three are the source, the coder and the sink; a second coder would
  // make four.
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    ++children;
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  EXPECT_EQ(children, 3);
}

// The type set back to unknown while the chain runs: every step down still
// reaches the children (a refused one would leave the source's streaming
// thread running into the pipeline's release), and going up is refused.
TEST_F(CodecBinTest, GoingDownStopsTheChainWhateverTheType) {
  GstElement* bin = RecordingBin(3);
  ASSERT_NE(Go(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  // From here on the bin's type is the one it refuses to start with, while its children are still
  // running.
  g_object_set(bin, "type", -1, nullptr);
  for (GstState target : {GST_STATE_PAUSED, GST_STATE_READY, GST_STATE_NULL}) {
    const char* step = gst_element_state_get_name(target);
    EXPECT_NE(Go(target), GST_STATE_CHANGE_FAILURE) << step;
    for (const char* name : {"source", "coder", "sink"}) {
      GstState state = GST_STATE_VOID_PENDING;
      // A timeout of 0 reads the child's state without waiting. That suffices because Go has
      // already waited for the pipeline to settle.
      gst_element_get_state(Child(name), &state, nullptr, 0);
      EXPECT_EQ(state, target) << step << ": " << name;
    }
  }
  GLogCapture criticals("codecbin");
  EXPECT_EQ(Go(GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
  auto lines = criticals.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("bin->type != CODEC_BIN_TYPE_UNKNOWN"), std::string::npos) << lines[0];
}

TEST_F(CodecBinTest, FailuresRaiseCriticalsAndErrors) {
  struct Case {
    const char* what;
    std::function<void()> build;
    GstState target;
    // "condition" is the text of the failed check as GLib prints it, so it has to match the bin's
    // source expression character by character. "error" is the message expected in the debug log,
    // or null when that is not looked at.
    const char* condition;
    const char* error;
  };
  const Case cases[] = {
      {"type never set", [&] { NewBin(); }, GST_STATE_READY,
       "bin != nullptr && bin->type != CODEC_BIN_TYPE_UNKNOWN", nullptr},
      {"coder name unset", [&] { g_object_set(NewBin(), "type", 1, nullptr); }, GST_STATE_READY,
       "bin->coder_name != nullptr", "Failed to create_coder"},
      {"unknown coder", [&] { g_object_set(NewBin(), "type", 1, "coder-name", "nosuchcoder", nullptr); },
       GST_STATE_READY, "bin->coder != nullptr", "Failed to create_coder"},
      {"no source", [&] {
         g_object_set(NewBin(), "type", 1, "coder-name", "recordingcoder", "sink", Make("fakesink", "sink"),
                      nullptr);
       },
       GST_STATE_PAUSED, "bin->src != nullptr && bin->coder != nullptr && bin->sink != nullptr",
       "Failed to add_element_to_bin"},
      {"a source without a src pad", [&] {
         g_object_set(NewBin(), "type", 1, "coder-name", "recordingcoder", "src", Make("fakesink", "notasource"),
                      "sink", Make("fakesink", "sink"), nullptr);
       },
       GST_STATE_PAUSED, "ret == TRUE", "Failed to connect_element"},
  };
  for (const auto& c : cases) {
    c.build();
    // Both captures start after the build, so messages from making the elements are not counted.
    // They end with the round, which keeps the next one separate.
    GLogCapture criticals("codecbin");
    DebugLogCapture log("default", GST_LEVEL_ERROR);
    EXPECT_EQ(Go(c.target), GST_STATE_CHANGE_FAILURE) << c.what;
    auto lines = criticals.Take();
    ASSERT_FALSE(lines.empty()) << c.what;
    // The first critical is the one compared, since a failed step can set off further ones in its
    // callers.
    EXPECT_NE(lines[0].find(std::string("assertion '") + c.condition + "' failed"), std::string::npos) << lines[0];
    if (c.error != nullptr) {
      EXPECT_EQ(log.Matching(c.error).size(), 1u) << c.what;
    }
    TearDown();
    pipeline_ = nullptr;
  }
  // The "no source" sink was never added: the test drops it.
}

// With the dump parameter set, the probed pads write one file per buffer;
// the source converter and the coder are never probed.
TEST_F(CodecBinTest, DumpProbePlacement) {
  struct Case {
    const char* what;
    const char* param;
    bool flac;  // else the AAC encoder with a source converter
    // The names have the form element_pad. A set folds the many files of one pad into a single
    // entry, so the test is about where probes sit and not about how many buffers passed.
    std::set<std::string> pads;
  };
  const Case cases[] = {
      {"parser and sink converter", "1", true,
       {"parser_sink", "parser_src", "source_src", "sink_convert_sink", "sink_convert_src", "sink_sink"}},
      {"source converter", "1", false, {"source_src", "sink_sink"}},
      {"parameter 0", "0", true, {}},
  };
  for (const auto& c : cases) {
    // The parameter is set before the chain is made, so it is in place when the bin decides about
    // its probes.
    ASSERT_TRUE(MIVO::system::SetParameter("sys.media.dump.gstbuffer", c.param));
    GstElement* src = nullptr;
    if (c.flac) {
      FlacDecoder(true, false, true);
    } else {
      src = AacEncoder();
    }
    ASSERT_NE(Start(), GST_STATE_CHANGE_FAILURE) << c.what;
    if (src != nullptr) PushPcm(src);
    GstElement* sink = Child("sink");
    // Pulling until null lets the whole stream run through the chain. TearDown then stops the
    // pipeline, so no file is being written while the directory is listed.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
      gst_sample_unref(sample);
    }
    TearDown();
    pipeline_ = nullptr;
    std::set<std::string> pads;
    for (const auto& entry : std::filesystem::directory_iterator(dumps_.File("dump"))) {
      std::string name = entry.path().filename().string();
      // pad_<element>_<pad>_buf_<n>
      auto buf = name.rfind("_buf_");
      ASSERT_EQ(name.rfind("pad_", 0), 0u) << name;
      ASSERT_NE(buf, std::string::npos) << name;
      // Cuts out the part between the prefix and the last "_buf_": in "pad_source_src_buf_12" that
      // marker is at 14, and substr(4, 10) gives "source_src".
      pads.insert(name.substr(4, buf - 4));
    }
    EXPECT_EQ(pads, c.pads) << c.what;
    // The files of this round would otherwise count for the next one; the last case in particular
    // expects an empty directory.
    std::filesystem::remove_all(dumps_.File("dump"));
    std::filesystem::create_directories(dumps_.File("dump"));
    // TearDown removed the two environment variables, so they are set again for the next round.
    // The other tests that loop over pipelines do without this step.
    SetUp();
  }
}

}  // namespace

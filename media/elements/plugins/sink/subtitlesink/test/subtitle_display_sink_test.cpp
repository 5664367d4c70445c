// "subtitledisplaysink" as the registry loads it from the plug-in directory:
// its registration, real subparse pipelines with the application callback,
// its log points and the criticals of its checks.
#include <dlfcn.h>
#include <gst/base/gstbasesink.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gst_subtitle_sink.h"
#include "gst_test_env.h"
#include "mivo_testing/temp_dir.h"

namespace {

using MIVO::Media::testing::DebugLogCapture;
using MIVO::Media::testing::GLogCapture;
using namespace std::chrono_literals;

// What the application callback saw: a text, or nullopt for a clear.
class Deliveries {
 public:
  // Copies the bytes out, so nothing kept here points into the buffer after the return. The sink's
  // streaming side calls this while the test thread waits, hence the lock around the list.
  static GstFlowReturn OnSample(GstBuffer* buffer, gpointer user_data) {
    auto* self = static_cast<Deliveries*>(user_data);
    std::optional<std::string> text;
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // Built from pointer and size, since the mapped bytes need not end in a zero.
      text.emplace(reinterpret_cast<const char*>(map.data), map.size);
      gst_buffer_unmap(buffer, &map);
    } else if (buffer != nullptr) {
      // A buffer that cannot be mapped is recorded as an empty string, which keeps it distinct
      // from the nullopt of a clear.
      text.emplace();
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->items_.push_back(text);
    self->cond_.notify_all();
    return GST_FLOW_OK;
  }
  void Install(GstElement* sink) {
    GstSubtitleSinkCallbacks callbacks = {&Deliveries::OnSample};
    gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), &callbacks, this, nullptr);
  }
  // Counts everything delivered since construction, not just what arrives during the call: with 6
  // items already there, WaitFor(6) returns true at once. False means the timeout passed first.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] { return items_.size() >= count; });
  }
  // Returns a copy made under the lock, so the caller can compare it while deliveries go on.
  std::vector<std::optional<std::string>> Items() {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::optional<std::string>> items_;
};

// Holds one pipeline and one scratch directory per test. Tests borrow the pipeline pointer and
// must not unref it, because TearDown does.
class SubtitleDisplaySinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }

  std::string WriteSrt(const std::string& text) {
    std::string path = dir_.File("c.srt");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before filesrc opens it.
    std::ofstream(path) << text;
    return path;
  }
  // filesrc ! subparse ! subtitledisplaysink name=sink, owned by the fixture.
  GstElement* Pipeline(const std::string& srt) {
    GError* error = nullptr;
    std::string description = "filesrc location=" + srt + " ! subparse ! subtitledisplaysink name=sink";
    // gst_parse_launch can return an element and still set the error, so the error is checked here
    // and the pointer by each test.
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    return pipeline_;
  }
  // The lookup returns a new reference, which the caller has to drop.
  GstElement* Sink() { return gst_bin_get_by_name(GST_BIN(pipeline_), "sink"); }
  bool WaitEos() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Waits at most 10 seconds. An error message ends the wait early, and both that and a timeout
    // (null message) make the result false.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    return eos;
  }
  void TearDown() override {
    if (pipeline_ != nullptr) {
      // An element must be in NULL before its last reference goes. TearDown also runs after a
      // failed ASSERT, so an aborted test is still shut down here.
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }

  MIVO::testing::TempDir dir_{"subtitle_display_sink"};
  GstElement* pipeline_ = nullptr;
};

TEST_F(SubtitleDisplaySinkTest, PluginRegistersOneFactory) {
  GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "_caption_sink");
  ASSERT_NE(plugin, nullptr);
  EXPECT_STREQ(gst_plugin_get_description(plugin), "GStreamer Subtitle Sink");
  EXPECT_STREQ(gst_plugin_get_version(plugin), "1.20.3");
  EXPECT_STREQ(gst_plugin_get_license(plugin), "LGPL");
  EXPECT_STREQ(gst_plugin_get_source(plugin), "gstreamer");
  EXPECT_STREQ(gst_plugin_get_package(plugin), "GStreamer source release");
  EXPECT_STREQ(gst_plugin_get_origin(plugin), "Unknown package origin");
  EXPECT_STREQ(gst_plugin_get_release_date_string(plugin), "2022-06-15");

  GList* features = gst_registry_get_feature_list_by_plugin(gst_registry_get(), "_caption_sink");
  // Fatal on mismatch, because the next line reads the first list entry.
  ASSERT_EQ(g_list_length(features), 1u);
  GstPluginFeature* feature = GST_PLUGIN_FEATURE(features->data);
  ASSERT_TRUE(GST_IS_ELEMENT_FACTORY(feature));
  GstElementFactory* factory = GST_ELEMENT_FACTORY(feature);
  EXPECT_STREQ(gst_plugin_feature_get_name(feature), "subtitledisplaysink");
  // 256 is the value of GST_RANK_PRIMARY, the rank plugin_init registers with.
  EXPECT_EQ(gst_plugin_feature_get_rank(feature), 256u);
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), "SutitlebDisplaySink");
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS), "Sink/Subtitle");
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION), " Subtitle Display Sink");
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_AUTHOR), "Mivora");
  bool found_template = false;
  // The factory lists inherited templates too, so the element's own one is searched for by name
  // rather than taken by position.
  for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l != nullptr; l = l->next) {
    auto* templ = static_cast<GstStaticPadTemplate*>(l->data);
    if (g_strcmp0(templ->name_template, "subtitledisplaysink") == 0) {
      found_template = true;
      EXPECT_EQ(templ->direction, GST_PAD_SINK);
      EXPECT_EQ(templ->presence, GST_PAD_ALWAYS);
      // Hands back a reference, dropped below once the caps are checked.
      GstCaps* caps = gst_static_caps_get(&templ->static_caps);
      EXPECT_TRUE(gst_caps_is_any(caps));
      gst_caps_unref(caps);
    }
  }
  EXPECT_TRUE(found_template);
  gst_plugin_feature_list_free(features);

  // The checks so far read registry data; making an instance also runs the type's registration and
  // class setup and shows that it derives from the subtitle sink.
  GstElement* sink = gst_element_factory_make("subtitledisplaysink", nullptr);
  ASSERT_NE(sink, nullptr);
  EXPECT_TRUE(GST_IS_SUBTITLE_SINK(sink));
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(sink), "GstSubtitleDisplaySink");
  gst_object_unref(sink);
  gst_object_unref(plugin);
}

// The cues run 100-400, 500-800 and 900-1200 ms. The 100 ms gaps let each text be cleared before
// the next starts, so three cues give three texts and three clears, six deliveries.
TEST_F(SubtitleDisplaySinkTest, CuesReachTheCallbackInOrderEachFollowedByAClear) {
  GstElement* pipeline = Pipeline(WriteSrt("1\n00:00:00,100 --> 00:00:00,400\none\n\n"
                                           "2\n00:00:00,500 --> 00:00:00,800\ntwo\n\n"
                                           "3\n00:00:00,900 --> 00:00:01,200\nthree\n"));
  ASSERT_NE(pipeline, nullptr);
  Deliveries deliveries;
  GstElement* sink = Sink();
  deliveries.Install(sink);
  gst_object_unref(sink);
  // Created before the pipeline starts, so that the single EOS line cannot be missed.
  DebugLogCapture log("subtitledisplaysink", GST_LEVEL_INFO);

  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  ASSERT_TRUE(WaitEos());
  // Waiting for the count as well as for EOS keeps the comparison independent of which of the two
  // is seen first.
  ASSERT_TRUE(deliveries.WaitFor(6, 5s));
  using Item = std::optional<std::string>;
  const std::vector<Item> expected = {Item("one"), std::nullopt, Item("two"), std::nullopt, Item("three"),
                                      std::nullopt};
  EXPECT_EQ(deliveries.Items(), expected);
  EXPECT_EQ(log.Matching("receiving EOS").size(), 1u);
  // EOS alone leaves the pipeline in PLAYING; the stop line belongs to PAUSED to READY, which is
  // first crossed by the change to NULL below.
  EXPECT_TRUE(log.Matching("subtitle display sink stop").empty());
  gst_element_set_state(pipeline, GST_STATE_NULL);
  EXPECT_EQ(log.Matching("subtitle display sink stop").size(), 1u);
}

// The property is the parent's: switching display off clears the screen at
// once, long before the cue's end.
TEST_F(SubtitleDisplaySinkTest, EnableDisplayFalseReachesTheParent) {
  // The cue lasts until 30 s while the second wait below allows 3 s, so a clear seen in time
  // cannot come from the cue running out.
  GstElement* pipeline = Pipeline(WriteSrt("1\n00:00:00,100 --> 00:00:30,000\nlong\n"));
  ASSERT_NE(pipeline, nullptr);
  Deliveries deliveries;
  GstElement* sink = Sink();
  deliveries.Install(sink);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  // The text must be on display before the property changes, otherwise there would be nothing to
  // clear.
  ASSERT_TRUE(deliveries.WaitFor(1, 5s));
  EXPECT_TRUE(GST_SUBTITLE_SINK(sink)->enable_display);
  g_object_set(sink, "enable-display", FALSE, nullptr);
  EXPECT_FALSE(GST_SUBTITLE_SINK(sink)->enable_display);
  ASSERT_TRUE(deliveries.WaitFor(2, 3s));
  auto items = deliveries.Items();
  EXPECT_EQ(items[0], std::optional<std::string>("long"));
  EXPECT_EQ(items[1], std::nullopt);
  gst_object_unref(sink);
}

// Calls the class slots directly with one bad argument each. The public GObject and GStreamer
// entry points do checks of their own, so a null passed through them would not reach the checks
// under test.
TEST_F(SubtitleDisplaySinkTest, ChecksRaiseCriticalsAndFail) {
  GType type = g_type_from_name("GstSubtitleDisplaySink");
  // The type name is unknown to GLib until the plug-in has registered it, so making and dropping
  // one element forces that.
  if (type == 0) {
    GstElement* probe = gst_element_factory_make("subtitledisplaysink", nullptr);
    ASSERT_NE(probe, nullptr);
    gst_object_unref(probe);
    type = g_type_from_name("GstSubtitleDisplaySink");
  }
  auto* klass = static_cast<GObjectClass*>(g_type_class_ref(type));
  GstElement* sink = gst_element_factory_make("subtitledisplaysink", nullptr);
  ASSERT_NE(sink, nullptr);
  // Found through the parent's properties and owned by the class, so it is not unreffed. The
  // set_property cases only need it to be non-null.
  GParamSpec* pspec = g_object_class_find_property(klass, "enable-display");
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_BOOLEAN);

  GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "_caption_sink");
  ASSERT_NE(plugin, nullptr);
  GstPlugin* loaded = gst_plugin_load(plugin);  // the registry may know it without loading it
  ASSERT_NE(loaded, nullptr);
  // RTLD_NOLOAD gives a handle only if the module is already in memory, so this is the copy
  // GStreamer loaded, not a second one. The handle counts as a reference, which dlclose returns
  // below.
  void* module = dlopen(gst_plugin_get_filename(loaded), RTLD_NOW | RTLD_NOLOAD);
  gst_object_unref(loaded);
  ASSERT_NE(module, nullptr);
  using GetDesc = const GstPluginDesc* (*)();
  // plugin_init is static and can be reached only through the descriptor. GST_PLUGIN_DEFINE
  // exports its getter as gst_plugin_, the plug-in name and _get_desc; the name itself starts with
  // an underscore, hence the double one.
  auto get_desc = reinterpret_cast<GetDesc>(dlsym(module, "gst_plugin__caption_sink_get_desc"));
  ASSERT_NE(get_desc, nullptr);

  struct Case {
    const char* function;
    const char* condition;
    // The void functions have no result to report, so their cases return true and rest on the
    // critical alone.
    std::function<bool()> call;  // true when the call reported failure
  };
  // Each case breaks a single condition and keeps the other arguments valid, so the check that
  // fires is known and exactly one critical is due.
  const Case cases[] = {
      {"gst_subtitle_display_sink_set_property", "object != nullptr",
       [&] { klass->set_property(nullptr, 1, &value, pspec); return true; }},
      {"gst_subtitle_display_sink_set_property", "value != nullptr",
       [&] { klass->set_property(G_OBJECT(sink), 1, nullptr, pspec); return true; }},
      {"gst_subtitle_display_sink_set_property", "pspec != nullptr",
       [&] { klass->set_property(G_OBJECT(sink), 1, &value, nullptr); return true; }},
      {"gst_subtitle_display_sink_dispose", "obj != nullptr",
       [&] { klass->dispose(nullptr); return true; }},
      {"gst_subtitle_display_sink_finalize", "obj != nullptr",
       [&] { klass->finalize(nullptr); return true; }},
      {"gst_subtitle_display_sink_change_state", "element != nullptr",
       [&] {
         // NULL_TO_READY would not write the stop line, so only the null check speaks.
         return GST_ELEMENT_CLASS(klass)->change_state(nullptr, GST_STATE_CHANGE_NULL_TO_READY) ==
                GST_STATE_CHANGE_FAILURE;
       }},
      {"gst_subtitle_display_sink_event", "event != nullptr",
       [&] { return !GST_BASE_SINK_CLASS(klass)->event(GST_BASE_SINK(sink), nullptr); }},
      {"gst_subtitle_display_sink_event", "subtitle_display_sink != nullptr",
       [&] {
         GstEvent* eos = gst_event_new_eos();
         bool failed = !GST_BASE_SINK_CLASS(klass)->event(nullptr, eos);
         // The refused call returned before handing the event to the parent, so this reference is
         // still the test's to drop.
         gst_event_unref(eos);
         return failed;
       }},
      {"plugin_init", "plugin != nullptr", [&] { return !get_desc()->plugin_init(nullptr); }},
  };
  // Created after the setup above, so only the table's calls are judged.
  GLogCapture criticals("subtitledisplaysink");
  // GLib's text: "<function>: assertion '<condition>' failed", the function
  // as the compiler spells it.
  for (const auto& c : cases) {
    EXPECT_TRUE(c.call()) << c.condition;
    auto lines = criticals.Take();
    ASSERT_EQ(lines.size(), 1u) << c.condition;
    EXPECT_NE(lines[0].find(c.function), std::string::npos) << lines[0];
    // For dispose, for example, the text searched for is ": assertion 'obj != nullptr' failed".
    EXPECT_NE(lines[0].find(std::string(": assertion '") + c.condition + "' failed"), std::string::npos) << lines[0];
  }
  // The object is left untouched by the refused calls.
  EXPECT_TRUE(GST_SUBTITLE_SINK(sink)->enable_display);

  // Gives back only the dlopen reference. GStreamer keeps its plug-in modules loaded, so the
  // sink's code is still there for the unref below.
  dlclose(module);
  gst_object_unref(plugin);
  g_value_unset(&value);
  gst_object_unref(sink);
  // Comes last because klass and pspec are valid only while the class is referenced.
  g_type_class_unref(klass);
}

}  // namespace

// Buffering thresholds and network settings that playbin hands down to its
// bins, sources and adaptive demuxers, the live-stream signal, the quiet
// reconnection time-out of the base source and appsrc's data-source mode.
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gst_test_env.h"
#include "test_elements.h"

namespace MIVO {
namespace Media {
namespace {

using testing::NetworkRecord;
using Records = std::vector<NetworkRecord>;

// Returns the first record with this URI, or null. The pointer goes into the given vector, so it
// is valid only as long as that vector lives unchanged. Callers outside a wait therefore keep a
// local copy of the records.
const NetworkRecord* SourceFor(const Records& records, const std::string& uri) {
  for (const auto& record : records) {
    if (record.uri == uri) return &record;
  }
  return nullptr;
}

bool Has(const NetworkRecord& record, const std::string& setting) {
  return std::find(record.settings.begin(), record.settings.end(), setting) != record.settings.end();
}

// First element inside `bin` (recursively) made by `factory`, with a reference.
GstElement* FindByFactory(GstElement* bin, const char* factory) {
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
  GValue item = G_VALUE_INIT;
  GstElement* found = nullptr;
  // Stops at the first match or at any result other than OK, so an iteration disturbed by a change
  // in the bin also ends with null.
  while (found == nullptr && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* f = gst_element_get_factory(element);
    // The iterator's value holds its own reference and drops it on reset, so the match needs one
    // more to outlive the loop. The caller releases it.
    if (f != nullptr && std::strcmp(GST_OBJECT_NAME(f), factory) == 0) found = GST_ELEMENT(gst_object_ref(element));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return found;
}

// Base of the tests here. A test stores its top element in pipeline_, and TearDown stops and
// releases it, so a test must not release that element itself.
class NetworkPropertiesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GStreamer has to be initialised before element types can be registered with it.
    testing::InitGstOnce();
    testing::RegisterTestElements();
  }
  void SetUp() override {
    // Starts each test with no records, and cuts off elements of an earlier test that may still be
    // finishing.
    testing::ResetNetworkRecords();
    char dir[] = "/tmp/mivo-netprops-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // Tests that only look at single elements never set pipeline_.
    if (pipeline_ != nullptr) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    for (const auto& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }

  GstElement* MakePlaybin(const std::string& uri) {
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    // Fake sinks let playbin run without a display or a sound device.
    g_object_set(pipeline_, "video-sink", gst_element_factory_make("fakesink", nullptr), "audio-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    // With an empty URI the property stays unset, which is enough for tests that never start
    // playback.
    if (!uri.empty()) g_object_set(pipeline_, "uri", uri.c_str(), nullptr);
    return pipeline_;
  }

  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone opens the returned URI.
    std::ofstream(path) << text;
    // Remembered for TearDown, which can remove the directory only once it is empty.
    files_.push_back(path);
    return "file://" + path;
  }

  // Errors and EOS posted so far.
  std::vector<std::string> Problems() {
    std::vector<std::string> seen;
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Doesn't wait, and takes the messages off the bus: messages of other types are dropped on the
    // way, and a second call reports only what arrived since.
    while (GstMessage* message = gst_bus_pop_filtered(
               bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
      seen.push_back(GST_MESSAGE_TYPE_NAME(message));
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    return seen;
  }

  GstElement* pipeline_ = nullptr;
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(NetworkPropertiesTest, AddedPropertiesHaveTheirTypesFlagsAndTexts) {
  // What a read gives after a write: the value written, zero or FALSE whatever was written, or
  // nothing because the property can't be read.
  enum Reads { kAnswers, kReadsZero, kWriteOnly };
  struct Row {
    const char* factory;
    const char* name;
    GType type;
    Reads reads;
    const char* nick;
    const char* blurb;
  };
  const char* kTimeoutBlurb = "Value in seconds to timeout reconnection";
  const char* kStateChange = "state-change from adaptive-demux";
  std::vector<Row> rows = {
      {"playbin", "buffering-flags", G_TYPE_BOOLEAN, kReadsZero, "Buffering Flags", "Flags to control behaviour"},
      {"playbin", "low-percent", G_TYPE_INT, kAnswers, "Low percent", "Low threshold for buffering to start"},
      {"playbin", "high-percent", G_TYPE_INT, kAnswers, "High percent", "High threshold for buffering to finish"},
      {"uridecodebin", "low-percent", G_TYPE_INT, kAnswers, "Low percent", "Low threshold for buffering to start"},
      {"uridecodebin", "high-percent", G_TYPE_INT, kAnswers, "High percent",
       "High threshold for buffering to finish"},
      {"appsrc", "datasrc-mode", G_TYPE_BOOLEAN, kReadsZero, "Datasrc-Mode", "Datasrc Mode"},
  };
  // The three network settings on every element that forwards them; dashdemux
  // is Debian's, loaded on our adaptive demuxer library.
  for (const char* factory : {"playbin", "uridecodebin", "decodebin", "hlsdemux", "dashdemux"}) {
    // Adds three rows for each of five factories to the six above, 21 in all.
    rows.push_back({factory, "state-change", G_TYPE_INT, kReadsZero, kStateChange, kStateChange});
    rows.push_back({factory, "exit-block", G_TYPE_INT, kWriteOnly, "EXIT BLOCK", "souphttpsrc exit block"});
    rows.push_back({factory, "reconnection-timeout", G_TYPE_UINT, kReadsZero, "Reconnection-timeout", kTimeoutBlurb});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.factory) + " " + row.name);
    GstElement* element = gst_element_factory_make(row.factory, nullptr);
    ASSERT_NE(element, nullptr);
    // A new element has a floating reference. Sinking it makes this loop the owner, matched by the
    // unref at the end.
    gst_object_ref_sink(element);
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), row.name);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->value_type, row.type);
    EXPECT_STREQ(g_param_spec_get_nick(spec), row.nick);
    EXPECT_STREQ(g_param_spec_get_blurb(spec), row.blurb);
    EXPECT_TRUE(spec->flags & G_PARAM_WRITABLE);
    EXPECT_EQ((spec->flags & G_PARAM_READABLE) != 0, row.reads != kWriteOnly);
    if (row.type == G_TYPE_UINT) {
      // The upper limit is above the largest signed 32-bit number, 2147483647, so the type has to
      // stay unsigned.
      EXPECT_EQ(G_PARAM_SPEC_UINT(spec)->maximum, 3600000000u);
      EXPECT_EQ(G_PARAM_SPEC_UINT(spec)->default_value, 3000000u);
    }
    if (row.reads != kWriteOnly) {
      // A value the getter would return if it answered.
      GValue value = G_VALUE_INIT;
      g_value_init(&value, row.type);
      // The values written are not zero, so that reading zero afterwards shows that the getter
      // ignored the write.
      if (row.type == G_TYPE_BOOLEAN) g_value_set_boolean(&value, TRUE);
      if (row.type == G_TYPE_INT) g_value_set_int(&value, 42);
      if (row.type == G_TYPE_UINT) g_value_set_uint(&value, 42);
      g_object_set_property(G_OBJECT(element), row.name, &value);
      GValue read = G_VALUE_INIT;
      g_value_init(&read, row.type);
      g_object_get_property(G_OBJECT(element), row.name, &read);
      if (row.reads == kAnswers) {
        EXPECT_EQ(gst_value_compare(&read, &value), GST_VALUE_EQUAL);
      } else {
        gchar* text = g_strdup_value_contents(&read);
        // The two spellings of zero cover the integer and the boolean rows. For
        // reconnection-timeout this also differs from the declared default of 3000000.
        EXPECT_TRUE(std::strcmp(text, "0") == 0 || std::strcmp(text, "FALSE") == 0) << text;
        g_free(text);
      }
      g_value_unset(&value);
      g_value_unset(&read);
    }
    gst_object_unref(element);
  }

  for (const char* factory : {"hlsdemux", "dashdemux"}) {
    // Looking the types up by name works because the loop above has already created both demuxers,
    // which loads their plugins and sets up their classes with the signals.
    guint id = g_signal_lookup("is-live-scene", g_type_from_name(factory == std::string("hlsdemux") ? "GstHLSDemux"
                                                                                                     : "GstDashDemux"));
    ASSERT_NE(id, 0u) << factory;
    GSignalQuery query;
    g_signal_query(id, &query);
    EXPECT_EQ(query.signal_flags & G_SIGNAL_RUN_LAST, G_SIGNAL_RUN_LAST);
    EXPECT_EQ(query.return_type, G_TYPE_NONE);
    // Must hold before param_types[0] is read.
    ASSERT_EQ(query.n_params, 1u);
    EXPECT_EQ(query.param_types[0], G_TYPE_BOOLEAN);
  }
}

TEST_F(NetworkPropertiesTest, BufferingFlagsOnlyAddsTheBufferingFlag) {
  const guint kBuffering = 0x100;
  GstElement* playbin = MakePlaybin("");
  guint flags = 0;
  g_object_get(playbin, "flags", &flags, nullptr);
  // The bit is cleared first. Were it already set, the check after TRUE would pass without the
  // property doing anything.
  g_object_set(playbin, "flags", flags & ~kBuffering, nullptr);

  g_object_set(playbin, "buffering-flags", TRUE, nullptr);
  g_object_get(playbin, "flags", &flags, nullptr);
  EXPECT_EQ(flags & kBuffering, kBuffering);
  // FALSE doesn't clear the bit again, so the property works in one direction only. Clearing goes
  // through `flags`, as above.
  g_object_set(playbin, "buffering-flags", FALSE, nullptr);
  g_object_get(playbin, "flags", &flags, nullptr);
  EXPECT_EQ(flags & kBuffering, kBuffering);
}

TEST_F(NetworkPropertiesTest, ThresholdsReachTheBinsWhenTheyAreMadeOnly) {
  GstElement* playbin = MakePlaybin("file://" + testing::FixturePath("t.mp4"));
  // Set before the state change, since the inner bins are created while playbin starts up.
  g_object_set(playbin, "low-percent", 20, "high-percent", 80, nullptr);
  ASSERT_NE(gst_element_set_state(playbin, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  // The change to PAUSED runs in the background. Once it has succeeded, the bins looked up below
  // exist.
  ASSERT_EQ(gst_element_get_state(playbin, nullptr, nullptr, 30 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);

  GstElement* uridecodebin = FindByFactory(playbin, "uridecodebin");
  GstElement* decodebin = FindByFactory(playbin, "decodebin");
  ASSERT_NE(uridecodebin, nullptr);
  ASSERT_NE(decodebin, nullptr);
  // Both start at -1, so a property that was not read can't pass for an expected value.
  auto expect = [](GstElement* element, int low, int high) {
    int l = -1;
    int h = -1;
    g_object_get(element, "low-percent", &l, "high-percent", &h, nullptr);
    EXPECT_EQ(l, low) << GST_OBJECT_NAME(element);
    EXPECT_EQ(h, high) << GST_OBJECT_NAME(element);
  };
  expect(uridecodebin, 20, 80);
  expect(decodebin, 20, 80);

  // Later changes do not reach bins that exist.
  g_object_set(playbin, "low-percent", 30, nullptr);
  expect(uridecodebin, 20, 80);
  // The same holds one level down: uridecodebin hands its value to decodebin when it makes it, not
  // later.
  g_object_set(uridecodebin, "low-percent", 40, nullptr);
  expect(decodebin, 20, 80);

  // A file source has none of the network settings: skipped, not warned about.
  testing::GLogCapture warnings("GLib-GObject");
  // The u suffix matters in a variable argument list, where the unsigned property reads its
  // argument by its own type.
  g_object_set(playbin, "reconnection-timeout", 15000000u, "state-change", 2, "exit-block", 1, nullptr);
  EXPECT_TRUE(warnings.Take().empty());
  // FindByFactory returned references of their own, separate from playbin's.
  gst_object_unref(uridecodebin);
  gst_object_unref(decodebin);
}

TEST_F(NetworkPropertiesTest, PlaybinForwardsNetworkSettingsToTheCurrentSource) {
  GstElement* playbin = MakePlaybin("mivotest://stall/main");
  // No source group is active yet: dropped.
  g_object_set(playbin, "reconnection-timeout", 1000u, nullptr);
  // The result is not waited for: the source blocks on its first read, so the change to PAUSED
  // can't complete. The record of the blocked source is the sign to go on.
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  ASSERT_TRUE(testing::WaitForRecords(
      [](const Records& r) {
        const NetworkRecord* source = SourceFor(r, "mivotest://stall/main");
        return source != nullptr && source->blocked;
      },
      5000));

  // The settings are applied in the order written. exit-block comes last because it lets the
  // source go, and the other two should arrive while it is still blocked.
  g_object_set(playbin, "state-change", 3, "reconnection-timeout", 15000000u, "exit-block", 1, nullptr);
  // No null check is needed: the wait above has seen this record, and records are removed only
  // between tests.
  ASSERT_TRUE(testing::WaitForRecords(
      [](const Records& r) { return SourceFor(r, "mivotest://stall/main")->exit_block_released; }, 5000));
  Records records = testing::NetworkRecords();
  const NetworkRecord* source = SourceFor(records, "mivotest://stall/main");
  // The exact list also proves that the value 1000, set before there was a source, was not kept
  // and passed on later.
  EXPECT_EQ(source->settings, (std::vector<std::string>{"state-change=3", "reconnection-timeout=15000000",
                                                        "exit-block=1"}));
  EXPECT_TRUE(Problems().empty());
}

TEST_F(NetworkPropertiesTest, DecodebinSetsOnlyDemuxersThatHaveTheProperty) {
  // Here decodebin itself is the top element, and its children are added by hand, so no stream is
  // needed.
  GstElement* decodebin = gst_element_factory_make("decodebin", nullptr);
  pipeline_ = decodebin;
  gst_object_ref_sink(decodebin);
  // Without demuxer children nothing happens (and nothing warns).
  testing::GLogCapture warnings("GLib-GObject");
  // Set while there are no test children. The lists below start with state-change=4, so this value
  // isn't handed to children added later.
  g_object_set(decodebin, "state-change", 1, nullptr);
  // The test demuxer and filter have the same three properties and differ in their element class,
  // while identity has none of them. The bin takes over the new elements.
  gst_bin_add_many(GST_BIN(decodebin), gst_element_factory_make("mivotestdemux", nullptr),
                   gst_element_factory_make("mivotestfilter", nullptr), gst_element_factory_make("identity", nullptr),
                   nullptr);
  g_object_set(decodebin, "state-change", 4, "exit-block", 1, "reconnection-timeout", 15000000u, nullptr);
  EXPECT_TRUE(warnings.Take().empty());

  Records records = testing::NetworkRecords();
  // identity doesn't record, so only the two test elements appear.
  ASSERT_EQ(records.size(), 2u);
  for (const auto& record : records) {
    if (record.element == "MivoTestDemux") {
      EXPECT_EQ(record.settings, (std::vector<std::string>{"state-change=4", "exit-block=1",
                                                           "reconnection-timeout=15000000"}));
    } else {
      // The filter could take the settings but isn't a demuxer, so it must be passed over.
      EXPECT_TRUE(record.settings.empty()) << record.element;
    }
  }
}

TEST_F(NetworkPropertiesTest, ReconnectionTimeoutFlowPausesTheSourceQuietly) {
  // Started before the pipeline, so that the message about pausing can't be missed.
  testing::DebugLogCapture log("basesrc", GST_LEVEL_DEBUG);
  pipeline_ = gst_pipeline_new(nullptr);
  // The scheme of the URI selects the test source, and its `timeout` part makes the first read
  // return the time-out result.
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, "mivotest://timeout/x", nullptr, nullptr);
  ASSERT_NE(source, nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  gst_bin_add_many(GST_BIN(pipeline_), source, sink, nullptr);
  ASSERT_TRUE(gst_element_link(source, sink));
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  // The flag is set just before the source returns, so the streaming task may not have paused yet
  // when this wait ends.
  ASSERT_TRUE(testing::WaitForRecords(
      [](const Records& r) { return !r.empty() && r[0].returned_timeout; }, 5000));

  GstPad* pad = gst_element_get_static_pad(source, "src");
  // Polls up to 100 times with 10 ms between, about 1 s, for the task to react to the returned
  // value.
  for (int i = 0; i < 100 && gst_pad_get_task_state(pad) != GST_TASK_PAUSED; ++i) g_usleep(10000);
  EXPECT_EQ(gst_pad_get_task_state(pad), GST_TASK_PAUSED);
  gst_object_unref(pad);
  // Leaves time for a late error, a second log line or another attempt to show up before the
  // checks.
  g_usleep(100000);
  EXPECT_TRUE(Problems().empty());
  EXPECT_EQ(log.Matching("reconnection timeout, pausing task").size(), 1u);
  // One attempt: the task stays paused.
  EXPECT_EQ(testing::NetworkRecords().size(), 1u);
}

// HLS whose fragments come from the stalling test source.
class AdaptiveDemuxTest : public NetworkPropertiesTest {
 protected:
  std::string Playlist(bool live) {
    std::string text =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
        "#EXTINF:2.0,\nmivotest://stall/seg0.ts\n#EXTINF:2.0,\nmivotest://stall/seg1.ts\n";
    // The end marker is what makes a playlist complete. Without it the demuxer treats the stream
    // as live and keeps reloading the list.
    if (!live) text += "#EXT-X-ENDLIST\n";
    return WriteFile(live ? "live.m3u8" : "vod.m3u8", text);
  }

  // Called for elements added at any depth. Connecting right here, as the demuxer is added,
  // catches a signal sent early in its life.
  static void OnElement(GstBin*, GstBin*, GstElement* element, gpointer data) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr && std::strcmp(GST_OBJECT_NAME(factory), "hlsdemux") == 0) {
      g_signal_connect(element, "is-live-scene", G_CALLBACK(OnLive), data);
    }
  }
  static void OnLive(GstElement*, gboolean live, gpointer data) {
    static_cast<AdaptiveDemuxTest*>(data)->live_signals_.push_back(live);
  }

  void StartUntilFragmentStalls(bool live) {
    GstElement* playbin = MakePlaybin(Playlist(live));
    // Has to be connected before the state change, which creates the inner elements.
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(OnElement), this);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // Returns once the first fragment's source is blocked. An assertion in a helper ends only the
    // helper, so the calling test goes on after a failure here.
    ASSERT_TRUE(testing::WaitForRecords(
        [](const Records& r) {
          const NetworkRecord* fragment = SourceFor(r, "mivotest://stall/seg0.ts");
          return fragment != nullptr && fragment->blocked;
        },
        10000));
  }

  std::vector<gboolean> live_signals_;  // written on the demuxer's thread before the stall
};

TEST_F(AdaptiveDemuxTest, SettingsReachTheFragmentSourceAndExitBlockStopsTheDownloads) {
  StartUntilFragmentStalls(false);
  // A playlist with an end marker sends no signal at all, not even one with FALSE.
  EXPECT_TRUE(live_signals_.empty());

  // Sent first, so that its absence from the recorded list shows that 0 is not forwarded.
  g_object_set(pipeline_, "exit-block", 0, nullptr);
  g_object_set(pipeline_, "reconnection-timeout", 15000000u, "state-change", 2, nullptr);
  // Comes after the other two because it ends the stall and with it the download.
  g_object_set(pipeline_, "exit-block", 1, nullptr);
  ASSERT_TRUE(testing::WaitForRecords(
      [](const Records& r) { return SourceFor(r, "mivotest://stall/seg0.ts")->exit_block_released; }, 5000));
  Records records = testing::NetworkRecords();
  // exit-block 0 stops at the demuxer.
  EXPECT_EQ(SourceFor(records, "mivotest://stall/seg0.ts")->settings,
            (std::vector<std::string>{"reconnection-timeout=15000000", "state-change=2", "exit-block=1"}));

  // The download task is stopped: no retry and no next fragment.
  g_usleep(300000);
  // A fresh copy is needed, since the earlier one can't show what happened during the pause.
  records = testing::NetworkRecords();
  EXPECT_EQ(SourceFor(records, "mivotest://stall/seg1.ts"), nullptr);
  size_t sources = std::count_if(records.begin(), records.end(),
                                 [](const NetworkRecord& r) { return r.element == "mivotestsrc"; });
  // Counts sources rather than URIs, so a second source made for the same fragment would be
  // noticed too.
  EXPECT_EQ(sources, 1u);
  EXPECT_TRUE(Problems().empty());

  // Measures the shutdown: waiting on a download that never ends would exceed the limit. TearDown
  // repeats the change to NULL, which then has nothing left to do.
  auto start = std::chrono::steady_clock::now();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(AdaptiveDemuxTest, LiveStreamAnnouncesItselfOnceItsUpdatesStart) {
  StartUntilFragmentStalls(true);
  // Compares the whole list, so a repeated signal fails as well as a missing one.
  EXPECT_EQ(live_signals_, (std::vector<gboolean>{TRUE}));
}

// appsrc in random-access mode, read in pull mode: after a read at offset 0
// it holds a queued buffer when a read at another offset arrives.
class DataSourceModeTest : public NetworkPropertiesTest {
 protected:
  // Only counts the request. TRUE tells appsrc that the seek worked, and Read supplies the data.
  static gboolean OnSeek(GstAppSrc*, guint64, gpointer data) {
    static_cast<DataSourceModeTest*>(data)->seeks_++;
    return TRUE;
  }
  // Each buffer is as long as one read and filled with a single value, so the first byte tells
  // which buffer a read was given.
  static GstBuffer* Filled(guint8 byte) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 100, nullptr);
    gst_buffer_memset(buffer, 0, byte, 100);
    return buffer;
  }

  // Reads 100 bytes at `offset`; `feed` is pushed once the read has asked
  // for the seek. Returns the first byte read, or -1.
  int Read(GstPad* pad, GstAppSrc* src, guint64 offset, guint8 feed) {
    // Taken before the thread starts, otherwise a quick seek could be counted already and the wait
    // below would run out.
    int seeks = seeks_;
    int first = -1;
    // The pull blocks until appsrc has data, so it needs its own thread while this one feeds it.
    // `first` is read only after the join.
    std::thread reader([&] {
      GstBuffer* buffer = nullptr;
      if (gst_pad_pull_range(pad, offset, 100, &buffer) == GST_FLOW_OK) {
        guint8 byte = 0;
        gst_buffer_extract(buffer, 0, &byte, 1);
        first = byte;
        gst_buffer_unref(buffer);
      }
    });
    // Waits up to 500 times 10 ms, about 5 s, for the seek. Pushing earlier could let the flush of
    // that seek throw the new buffer away.
    for (int i = 0; i < 500 && seeks_ == seeks; ++i) g_usleep(10000);
    EXPECT_EQ(seeks_, seeks + 1);
    // Pushed even if no seek came, so that the reader isn't left waiting for data and the join can
    // return. appsrc takes over the buffer.
    gst_app_src_push_buffer(src, Filled(feed));
    reader.join();
    return first;
  }

  // The first bytes of the reads at 0 and at 500.
  std::vector<int> Run(bool datasrc_mode) {
    GstElement* element = gst_element_factory_make("appsrc", nullptr);
    // The element stands alone, without a pipeline. The sunk reference is the one TearDown
    // releases.
    pipeline_ = GST_ELEMENT(gst_object_ref_sink(element));
    auto* src = GST_APP_SRC(element);
    // `size` is a 64-bit property, so its argument must be 64 bits wide in the variable argument
    // list.
    g_object_set(element, "stream-type", GST_APP_STREAM_TYPE_RANDOM_ACCESS, "format", GST_FORMAT_BYTES, "size",
                 G_GINT64_CONSTANT(1000), "datasrc-mode", datasrc_mode, nullptr);
    g_signal_connect(element, "seek-data", G_CALLBACK(OnSeek), this);
    gst_element_set_state(element, GST_STATE_READY);
    // A bare pad stands in for a downstream element, which lets the test choose the offset of each
    // read.
    GstPad* pad = gst_pad_new("sink", GST_PAD_SINK);
    GstPad* src_pad = gst_element_get_static_pad(element, "src");
    EXPECT_EQ(gst_pad_link(src_pad, pad), GST_PAD_LINK_OK);
    // Activating the sink pad in pull mode activates its linked peer too, so the link must come
    // first.
    EXPECT_TRUE(gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE));

    std::vector<int> firsts;
    firsts.push_back(Read(pad, src, 0, 1));
    gst_app_src_push_buffer(src, Filled(2));  // queued for offset 100
    // The buffer of 2s is queued when this read asks for offset 500. If the queue is flushed, the
    // read gets the 3 pushed after the seek; if not, it gets the 2.
    firsts.push_back(Read(pad, src, 500, 3));

    // Pull mode ends while the pads are still linked, so that the source's side is deactivated as
    // well.
    gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, FALSE);
    gst_pad_unlink(src_pad, pad);
    gst_object_unref(src_pad);
    gst_object_unref(pad);
    return firsts;
  }

  // Raised on the reading thread and polled by the test's thread, hence atomic.
  std::atomic<int> seeks_{0};
};

TEST_F(DataSourceModeTest, ReadAtANewOffsetDiscardsQueuedData) {
  testing::DebugLogCapture log("appsrc", GST_LEVEL_DEBUG);
  EXPECT_EQ(Run(true), (std::vector<int>{1, 3}));
  // One flush for each of the two reads, the first at offset 0 included.
  EXPECT_EQ(log.Matching("appsrc do seek, begin, flush").size(), 2u);
}

// The second read returns the 2 meant for offset 100 although it asked for 500.
TEST_F(DataSourceModeTest, WithoutTheModeQueuedDataIsKept) { EXPECT_EQ(Run(false), (std::vector<int>{1, 2})); }

}  // namespace
}  // namespace Media
}  // namespace MIVO

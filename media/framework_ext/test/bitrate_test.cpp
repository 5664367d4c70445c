// Bit-rate switching: the multiqueue's drop decisions on fragment tags, and
// the variant bit rates and connection speed travelling through playbin.
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "gst_test_env.h"
#include "mivo_testing/wait_until.h"
#include "test_elements.h"

namespace MIVO {
namespace Media {
namespace {

// One playlist fragment as the cases list it. The bandwidth doubles as the buffer's identity, and
// the position stays in seconds until Push scales it to nanoseconds.
struct Fragment {
  guint bandwidth;
  guint64 position;  // seconds
};

// Gives {2000, 4} as "2000@4", so a whole sequence of passed fragments can be compared as strings
// and reads well in a failure message.
std::string Name(const Fragment& f) { return std::to_string(f.bandwidth) + "@" + std::to_string(f.position); }

class MultiqueueSwitchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
  void SetUp() override {
    // "sink_%u" is a request pad template. Requesting it creates sink_0 together with its partner
    // src_0, which is why the source side can be named outright.
    harness_ = gst_harness_new_with_padnames("multiqueue", "sink_%u", "src_0");
    // A pad needs caps before it may carry buffers. The name inside is free here, as multiqueue
    // does not look at the media type.
    gst_harness_set_src_caps_str(harness_, "application/x-fragments");
  }
  void TearDown() override { gst_harness_teardown(harness_); }

  // A fragment tag, then one buffer standing for the fragment's data.
  void Push(const Fragment& f) {
    // The values go through varargs, so their C types must match the registered tag types: guint
    // for the bandwidth, guint64 nanoseconds for the position. Position 4 is sent as 4000000000.
    GstTagList* tags = gst_tag_list_new("bandwidth", f.bandwidth, "slice-position", f.position * GST_SECOND, nullptr);
    // The event takes over the tag list and the harness takes over the event, so neither is
    // released here. The tag has to go in ahead of the buffer, because the drop decision for the
    // buffer rests on it.
    ASSERT_TRUE(gst_harness_push_event(harness_, gst_event_new_tag(tags)));
    GstBuffer* buffer = gst_buffer_new();
    // PTS and offset carry the fragment's identity through the queue. Pull and Finish rebuild the
    // name from these two fields, without looking at tags.
    GST_BUFFER_PTS(buffer) = f.position * GST_SECOND;
    GST_BUFFER_OFFSET(buffer) = f.bandwidth;
    ASSERT_EQ(gst_harness_push(harness_, buffer), GST_FLOW_OK);
  }
  std::string Pull() {
    // Blocks until the queue's own thread has delivered a buffer or the harness gives up. A
    // timeout becomes "none", which fails the caller's comparison with readable text.
    GstBuffer* buffer = gst_harness_pull(harness_);
    if (buffer == nullptr) return "none";
    std::string name = Name({static_cast<guint>(GST_BUFFER_OFFSET(buffer)), GST_BUFFER_PTS(buffer) / GST_SECOND});
    gst_buffer_unref(buffer);
    return name;
  }
  // Reading this property is more than an observation. Once a switch is set, the read decides
  // whether old fragments up to the position may still pass, as the "no position requested" case
  // shows.
  guint64 SlicePosition() {
    guint64 position = 0;
    g_object_get(harness_->element, "slice-position", &position, nullptr);
    return position;
  }
  // Sends EOS and waits for it downstream; returns the buffers that passed.
  std::vector<std::string> Finish() {
    // EOS is serialized with the data, so it comes out behind the last buffer that was let
    // through. After it has arrived, no further buffer can be on its way.
    gst_harness_push_event(harness_, gst_event_new_eos());
    for (;;) {
      // Stream-start, caps, segment and tag events come out here too and are thrown away until EOS
      // turns up. A null event means the wait ran out; without the break the loop would keep
      // waiting.
      GstEvent* event = gst_harness_pull_event(harness_);
      if (event == nullptr) {
        ADD_FAILURE() << "no EOS";
        break;
      }
      bool eos = GST_EVENT_TYPE(event) == GST_EVENT_EOS;
      gst_event_unref(event);
      if (eos) break;
    }
    std::vector<std::string> passed;
    // The non-blocking pull is enough, since the EOS seen above proves that the queue has
    // finished. An empty result is valid and means that everything was dropped.
    while (GstBuffer* buffer = gst_harness_try_pull(harness_)) {
      passed.push_back(Name({static_cast<guint>(GST_BUFFER_OFFSET(buffer)), GST_BUFFER_PTS(buffer) / GST_SECOND}));
      gst_buffer_unref(buffer);
    }
    return passed;
  }

  GstHarness* harness_ = nullptr;
};

// In each case the stream moves from 1000 to 2000 with P at 2 seconds. With P requested, 1000@2
// still passes, 1000@4 is dropped, and the first 2000 fragment ends drop mode, so a later 2000@6
// passes as well.
TEST_F(MultiqueueSwitchTest, OldBandwidthPassesUpToThePositionAndTheNewOneEndsDropMode) {
  struct Case {
    const char* name;
    bool read_position;  // the decoding bin asks for the position first
    std::vector<Fragment> after;
    std::vector<std::string> passed;
  } cases[] = {
      {"old after P dropped, new passes", true, {{1000, 4}, {2000, 4}, {2000, 6}}, {"2000@4", "2000@6"}},
      {"old up to P passes", true, {{1000, 2}, {1000, 4}, {2000, 4}}, {"1000@2", "2000@4"}},
      {"no position requested: old dropped", false, {{1000, 2}, {2000, 2}}, {"2000@2"}},
      {"a third bandwidth is dropped", true, {{3000, 2}, {2000, 4}}, {"2000@4"}},
      {"EOS passes in drop mode", true, {{1000, 4}, {1000, 6}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest builds the fixture once per test, not per case. Replacing the harness gives every case
    // a queue without switch state; the last one is released by gtest's own TearDown.
    TearDown();
    SetUp();
    // G_MAXUINT64 stands for "no position", which keeps it apart from a real fragment at position
    // 0.
    EXPECT_EQ(SlicePosition(), G_MAXUINT64);  // no fragment tag seen yet
    // Two fragments of 1000 before the switch, each through the queue.
    Push({1000, 0});
    // Pulling after each push makes sure the buffer has left the queue. Otherwise it could still
    // be inside when allow-bitrate changes and be judged by the new rule.
    EXPECT_EQ(Pull(), "1000@0");
    Push({1000, 2});
    EXPECT_EQ(Pull(), "1000@2");

    g_object_set(harness_->element, "allow-bitrate", 2000, nullptr);
    // The read has to come after allow-bitrate is set and before the next fragment is pushed. Its
    // value is the newest position seen, 2 seconds from {1000, 2}.
    if (c.read_position) EXPECT_EQ(SlicePosition(), 2 * GST_SECOND);
    for (const Fragment& f : c.after) Push(f);
    EXPECT_EQ(Finish(), c.passed);
    // Every queue pushed EOS: the switch state starts afresh. The queue
    // resets it after its push returns, on its own thread.
    EXPECT_TRUE(MIVO::testing::WaitUntil([this] { return SlicePosition() == G_MAXUINT64; }))
        << SlicePosition();
  }
}

// Pushes position 4, then 2, then a tag that has a bandwidth but no position. The reported
// position must stay at 4 seconds throughout, and no buffer is dropped because allow-bitrate is
// not set.
TEST_F(MultiqueueSwitchTest, NewestPositionWinsAndTagsWithoutBothFieldsAreIgnored) {
  Push({1000, 4});
  EXPECT_EQ(Pull(), "1000@4");
  Push({1000, 2});  // older fragment: the newest position stays
  EXPECT_EQ(Pull(), "1000@2");
  GstTagList* only_bandwidth = gst_tag_list_new("bandwidth", 5000u, nullptr);
  ASSERT_TRUE(gst_harness_push_event(harness_, gst_event_new_tag(only_bandwidth)));
  GstBuffer* buffer = gst_buffer_new();
  // The PTS of 9 seconds is a decoy: the queue must take the position from complete tags, not from
  // buffer timestamps.
  GST_BUFFER_PTS(buffer) = 9 * GST_SECOND;
  GST_BUFFER_OFFSET(buffer) = 5000;
  gst_harness_push(harness_, buffer);
  EXPECT_EQ(Pull(), "5000@9");
  EXPECT_EQ(SlicePosition(), 4 * GST_SECOND);
  // Starts at 7 to show that the read really stores something. g_object_get hands back its
  // zero-initialized value when the getter leaves it untouched.
  int allow = 7;
  g_object_get(harness_->element, "allow-bitrate", &allow, nullptr);
  EXPECT_EQ(allow, 0);  // declared readable, not answered
}

// A master playlist whose variants' fragments stall in the test source.
class BitrateListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::InitGstOnce();
    testing::RegisterTestElements();
  }
  void SetUp() override {
    // The request records are shared by the tests in this process. A blocked request left from an
    // earlier test would end the wait in Play at once.
    testing::ResetNetworkRecords();
    // mkdtemp replaces the X characters in place, so this must be a writable array rather than a
    // pointer to a literal.
    char dir[] = "/tmp/mivo-bitrate-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (pipeline_) {
      // Going to NULL stops the streaming threads, so OnBitrates can no longer run on this fixture
      // while its members are destroyed.
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    // rmdir works on an empty directory alone, hence the list of written files is removed first.
    for (const auto& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }
  void Write(const std::string& name, const std::string& text) {
    files_.push_back(dir_ + "/" + name);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // playbin opens the file.
    std::ofstream(files_.back()) << text;
  }
  // Writes a master playlist with these bandwidths, each variant with one
  // stalling fragment, and plays it until a fragment is requested.
  void Play(const std::vector<guint>& bandwidths) {
    std::string master = "#EXTM3U\n";
    for (size_t i = 0; i < bandwidths.size(); ++i) {
      std::string name = "v" + std::to_string(i) + ".m3u8";
      master += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(bandwidths[i]) + "\n" + name + "\n";
      Write(name, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nmivotest://stall/" + std::to_string(i) +
                      ".ts\n#EXT-X-ENDLIST\n");
    }
    Write("master.m3u8", master);
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    g_object_set(pipeline_, "uri", ("file://" + dir_ + "/master.m3u8").c_str(), "video-sink",
                 gst_element_factory_make("fakesink", nullptr), "audio-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    // Connected before the pipeline starts, because the signal is emitted while the master
    // playlist is handled and would otherwise be missed.
    g_signal_connect(pipeline_, "bitrate-parse-complete", G_CALLBACK(OnBitrates), this);
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    // A stalled fragment gives the sinks nothing to preroll on, so the state change cannot serve
    // as the signal to go on. A blocked fragment request can: by then the playlists have been
    // read.
    ASSERT_TRUE(testing::WaitForRecords(
        [](const std::vector<testing::NetworkRecord>& r) {
          for (const auto& record : r) {
            if (record.blocked) return true;
          }
          return false;
        },
        10000));
  }
  // May run on a pipeline thread, hence the lock. The values are copied, so the test does not
  // depend on the emitter's array after the handler returns.
  static void OnBitrates(GstElement*, gpointer list, guint count, gpointer data) {
    auto* self = static_cast<BitrateListTest*>(data);
    const auto* values = static_cast<const guint32*>(list);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->reports_.emplace_back(values, values + count);
  }

  std::string dir_;
  std::vector<std::string> files_;
  GstElement* pipeline_ = nullptr;
  std::mutex mutex_;
  // One inner vector per emission, guarded by mutex_, so a repeated report shows up as a second
  // element.
  std::vector<std::vector<guint32>> reports_;
};

TEST_F(BitrateListTest, PlaybinReportsTheVariantBitRatesOnce) {
  Play({500000, 1500000, 3000000});
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], (std::vector<guint32>{500000, 1500000, 3000000}));
}

TEST_F(BitrateListTest, MoreThanAHundredVariantsReportNothing) {
  std::vector<guint> many;
  // 101 variants from 100000 to 10100000 bit/s, one more than the hundred in the test's name.
  // Playback must still start, since Play waits for a fragment request.
  for (guint i = 1; i <= 101; ++i) many.push_back(i * 100000);
  Play(many);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(BitrateListTest, ConnectionSpeedReachesTheDemuxerAndStartsASwitch) {
  // Both captures exist before Play, so the counts at the end include anything logged during
  // startup.
  testing::DebugLogCapture decodebin_log("decodebin", GST_LEVEL_WARNING);
  testing::DebugLogCapture demux_log("adaptivedemux", GST_LEVEL_WARNING);
  Play({500000, 1500000, 3000000});
  // 8 Mbit/s: above what the demuxer's kbps range once allowed
  g_object_set(pipeline_, "connection-speed", G_GUINT64_CONSTANT(8000000), nullptr);

  // The demuxer sits in nested bins below playbin, so a plain iteration over its direct children
  // would not find it.
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline_));
  GValue item = G_VALUE_INIT;
  guint speed = 0;
  bool found = false;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    GstElement* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(element);
    // Compares the factory name, because instance names get a number appended and change from run
    // to run.
    if (factory && std::strcmp(GST_OBJECT_NAME(factory), "hlsdemux") == 0) {
      g_object_get(element, "connection-speed", &speed, nullptr);
      found = true;
    }
    // Releases the reference to this element but keeps the value's type, ready for the next step
    // of the iterator.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  ASSERT_TRUE(found);
  // Kept as bits per second, read back divided by 1000.
  EXPECT_EQ(speed, 8000u);
  // The download runs: the position went to the demuxer.
  EXPECT_EQ(decodebin_log.Matching("slice-position set to").size(), 1u);
  EXPECT_EQ(demux_log.Matching("slice_position set to").size(), 1u);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

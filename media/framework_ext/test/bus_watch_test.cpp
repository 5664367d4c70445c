// Messages posted by qtdemux, the libav probes, decodebin and multiqueue, as
// gst_bus_watch prints them.
#include "bus_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

// Result of one run, with both output streams already copied out of their C buffers.
struct WatchRun {
  int result;
  std::vector<std::string> lines;
  std::string errors;
};

// Runs the whole bus watch in this process and returns when it does. Its two FILE outputs go to
// memory, so a test can check the printed lines and the errors apart.
WatchRun Watch(const std::string& description) {
  char* out_text = nullptr;
  size_t out_size = 0;
  char* err_text = nullptr;
  size_t err_size = 0;
  // The stream allocates and grows the text itself. The pointer and size become valid on flush or
  // close, and the text then belongs to the caller.
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  WatchRun run;
  run.result = RunBusWatch(description, out, err);
  // Closing must come before the texts are read: it flushes what is still buffered and sets
  // out_text and err_text.
  std::fclose(out);
  std::fclose(err);
  std::istringstream stream(out_text);
  for (std::string line; std::getline(stream, line);) {
    run.lines.push_back(line);
  }
  // Copied into the string before the buffer is freed below.
  run.errors = err_text;
  std::free(out_text);
  std::free(err_text);
  return run;
}

size_t CountPrefix(const WatchRun& run, const std::string& prefix) {
  size_t count = 0;
  for (const auto& line : run.lines) {
    // With a start of 0, rfind matches at the beginning of the line or not at all. The comparison
    // adds 1 or 0, so a prefix in the middle of a line does not count.
    count += line.rfind(prefix, 0) == 0;
  }
  return count;
}

class BusWatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
};

// Each message is counted twice, by its bare name and with its fields. One match for both means
// that the single message posted is also the one with the right values.
TEST_F(BusWatchTest, PlaybinReportsRotationAndSizeOnce) {
  struct Case {
    const char* fixture;
    // How many rotation messages the fixture should cause; 0 means that an unrotated file posts
    // none at all, not one with a neutral value.
    size_t rotations;
  } cases[] = {{"rot90.mp4", 1}, {"t.mp4", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    WatchRun run = Watch("playbin uri=file://" + testing::FixturePath(c.fixture) +
                    " video-sink=fakesink audio-sink=fakesink");
    EXPECT_EQ(run.result, kBusWatchEos) << run.errors;
    EXPECT_EQ(CountPrefix(run, "video-rotation"), c.rotations);
    if (c.rotations != 0) {
      EXPECT_EQ(CountPrefix(run, "video-rotation rotation=rotate-90"), 1u);
    }
    EXPECT_EQ(CountPrefix(run, "resolution-changed"), 1u);
    EXPECT_EQ(CountPrefix(run, "resolution-changed width=320 height=240"), 1u);
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "EOS");
  }
}

TEST_F(BusWatchTest, DecodebinBufferingCountAndTimes) {
  // Each decoded stream has its own queue, so one sink waiting for preroll does not hold up the
  // other. With sync=true the sinks consume at playback speed, which lets the multiqueue levels
  // rise and fall during the run.
  WatchRun run = Watch("filesrc location=" + testing::FixturePath("t.mp4") +
                  " ! decodebin use-buffering=true name=d d. ! queue ! fakesink sync=true"
                  " d. ! queue ! fakesink sync=true");
  ASSERT_EQ(run.result, kBusWatchEos) << run.errors;
  EXPECT_EQ(run.lines.back(), "EOS");
  ASSERT_GE(CountPrefix(run, "message-mq-num-use-buffering"), 1u);
  std::vector<long long> times;
  for (const auto& line : run.lines) {
    unsigned count = 0;
    // sscanf returns the number of converted fields, so a line of another kind fails the
    // comparison and is skipped.
    if (std::sscanf(line.c_str(), "message-mq-num-use-buffering mq_num_use_buffering=%u", &count) == 1) {
      EXPECT_GE(count, 1u);
    }
    long long time = 0;
    // 99 is a start value that cannot pass for the expected id 0. MultiQueueTest covers the other
    // case, an id set through mq-num-id.
    unsigned id = 99;
    if (std::sscanf(line.c_str(), "message-buffering-time buffering-time=%lld mq-num-id=%u", &time, &id) == 2) {
      EXPECT_EQ(id, 0u);
      times.push_back(time);
    }
  }
  ASSERT_GE(times.size(), 2u);
  EXPECT_GT(times.front(), 500000000);  // the last posted value starts at 0
  // The level can fall as well as rise here, so the distance is taken without its sign. After a
  // post at 600 ms, 1100 ms would be too close, while 50 ms would be far enough.
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(std::llabs(times[i] - times[i - 1]), 500000000) << i;
  }
}

// Covers an unknown element, a missing element between two links, an empty text and a bare pad
// reference. Each must end in the result code and also in a message on the error stream.
TEST_F(BusWatchTest, BadDescriptionIsAClearError) {
  // "d.:x.k" names links only: the parser used to dereference a missing bin.
  for (const char* description : {"no_such_element_xyz", "fakesrc ! ! fakesink", "", "fcer.:aesi.k"}) {
    SCOPED_TRACE(description);
    WatchRun run = Watch(description);
    EXPECT_EQ(run.result, kBusWatchBadDescription);
    EXPECT_NE(run.errors.find("bad pipeline description"), std::string::npos);
  }
}

// Multiqueue driven by hand: the queue's time level follows the pushed
// timestamps while its output is blocked by a prerolled sink.
class MultiQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }

  void SetUp() override {
    pipeline_ = gst_pipeline_new(nullptr);
    source_ = gst_element_factory_make("appsrc", nullptr);
    queue_ = gst_element_factory_make("multiqueue", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // The time format gives the stream a TIME segment, which the queue needs to turn buffer
    // timestamps into a time level.
    g_object_set(source_, "format", GST_FORMAT_TIME, "caps", gst_caps_new_empty_simple("video/x-raw"), nullptr);
    // Zero switches off the byte and buffer limits, leaving time as the one measure. The tests
    // push at most 3 seconds, so the 10 second limit is not reached and appsrc is not held back by
    // it.
    g_object_set(queue_, "max-size-time", 10 * GST_SECOND, "max-size-bytes", 0u, "max-size-buffers", 0u,
                 "mq-num-id", 7u, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source_, queue_, sink, nullptr);
    // Must come before the next link: requesting a sink pad is what creates src_0.
    ASSERT_TRUE(gst_element_link_pads(source_, "src", queue_, "sink_%u"));
    ASSERT_TRUE(gst_element_link_pads(queue_, "src_0", sink, "sink"));
    bus_ = gst_element_get_bus(pipeline_);
    // In PAUSED the sink keeps the first buffer as its preroll and blocks. Later buffers pile up
    // in the queue, so its level grows by what Push adds.
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  }

  void TearDown() override {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    // gst_element_get_bus returned a reference of its own, separate from the pipeline's.
    gst_object_unref(bus_);
    gst_object_unref(pipeline_);
  }

  void Push(GstClockTime pts, GstClockTime duration) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 8, nullptr);
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    GstFlowReturn ret;
    // The action signal leaves the buffer with the caller, unlike gst_app_src_push_buffer, so it
    // is released right after.
    g_signal_emit_by_name(source_, "push-buffer", buffer, &ret);
    gst_buffer_unref(buffer);
  }

  // Buffering-time values posted so far, after the queue had time to work.
  std::vector<gint64> Times() {
    std::vector<gint64> times;
    // Posting happens on streaming threads, so they get 50 ms to move the buffer and post before
    // the bus is read.
    g_usleep(50000);
    // Does not wait: it returns null once the bus is empty. Messages of other types are discarded
    // on the way, and since each call drains the bus, no value is returned twice by later calls.
    while (GstMessage* message = gst_bus_pop_filtered(bus_, GST_MESSAGE_ELEMENT)) {
      if (gst_structure_has_name(gst_message_get_structure(message), "message-buffering-time")) {
        gint64 time = -1;
        guint id = 0;
        gst_message_parse_buffering_time(message, &time, &id);
        // The id must be the mq-num-id given in SetUp, which shows that the property reaches the
        // message.
        EXPECT_EQ(id, 7u);
        times.push_back(time);
      }
      gst_message_unref(message);
    }
    return times;
  }

  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;
  GstElement* queue_ = nullptr;
  GstBus* bus_ = nullptr;
};

TEST_F(MultiQueueTest, BufferingTimeIsPostedOnlyForMovesAbove500ms) {
  g_object_set(queue_, "use-buffering", TRUE, nullptr);
  std::vector<gint64> posted;
  // Thirty steps of 100 ms queue up to 3 seconds. A move must exceed 500 ms, so with these steps
  // posts come at least 600 ms apart, which leaves ample room for the two that are required.
  for (int i = 0; i < 30; ++i) {
    Push(i * 100 * GST_MSECOND, 100 * GST_MSECOND);
    std::vector<gint64> times = Times();
    EXPECT_LE(times.size(), 1u) << "one 100 ms step posts at most once";
    posted.insert(posted.end(), times.begin(), times.end());
  }
  ASSERT_GE(posted.size(), 2u);
  EXPECT_GT(posted[0], 500000000);  // the last posted value starts at 0
  for (size_t i = 1; i < posted.size(); ++i) {
    // No absolute value, unlike in the decodebin test: the blocked sink takes nothing out, so the
    // level can only rise.
    EXPECT_GT(posted[i] - posted[i - 1], 500000000) << i;
  }
}

TEST_F(MultiQueueTest, NoBufferingTimeWithoutUseBuffering) {
  // Two seconds of data would be enough for several posts if use-buffering were on, so silence
  // here comes from the property and not from too little data.
  for (int i = 0; i < 20; ++i) {
    Push(i * 100 * GST_MSECOND, 100 * GST_MSECOND);
  }
  EXPECT_TRUE(Times().empty());
}

TEST(BusWatchSignalTest, EmissionsAreDecoded) {
  testing::InitGstOnce();
  // A plain bin serves as emitter, as the text takes just its name. Sinking the floating reference
  // makes this test the owner until the unref at the end.
  GstObject* emitter = GST_OBJECT(gst_object_ref_sink(gst_bin_new("demux0")));
  // Fills the (pointer, count) pair that the first two signals share. g_value_init needs zeroed
  // values, so this runs once; the second signal reuses the initialized pair through the setters.
  auto pair = [](gpointer data, guint count, GValue* args) {
    g_value_init(&args[0], G_TYPE_POINTER);
    g_value_set_pointer(&args[0], data);
    g_value_init(&args[1], G_TYPE_UINT);
    g_value_set_uint(&args[1], count);
  };
  guint32 rates[] = {300000, 800000, 1500000};
  GValue args[2] = {G_VALUE_INIT, G_VALUE_INIT};
  pair(rates, 3, args);
  EXPECT_EQ(DescribeSignal("bitrate-parse-complete", emitter, 2, args),
            "signal bitrate-parse-complete from demux0: 300000 800000 1500000");

  // Two DrmInfo entries of 2068 bytes: UUID, box, box length.
  std::vector<guint8> entries(2 * 2068, 0);
  // The first UUID counts up from 00 to 0f, which would expose swapped or skipped bytes in the
  // printed text.
  for (int i = 0; i < 16; ++i) entries[i] = static_cast<guint8>(i);
  // Sets just the first byte of the second entry, which checks the step of 2068 bytes from one
  // entry to the next.
  entries[2068] = 0xAB;
  guint32 lengths[] = {32, 40};
  // The length sits behind the 16-byte UUID and the 2048-byte box, at 16 + 2048 = 2064, in the
  // machine's byte order.
  std::memcpy(&entries[2064], &lengths[0], 4);
  std::memcpy(&entries[2068 + 2064], &lengths[1], 4);
  g_value_set_pointer(&args[0], entries.data());
  g_value_set_uint(&args[1], 2);
  EXPECT_EQ(DescribeSignal("drm-info-updated", emitter, 2, args),
            "signal drm-info-updated from demux0: count 2 uuid 000102030405060708090a0b0c0d0e0f box 32 "
            "uuid ab000000000000000000000000000000 box 40");
  g_value_unset(&args[0]);
  g_value_unset(&args[1]);

  GValue live = G_VALUE_INIT;
  g_value_init(&live, G_TYPE_BOOLEAN);
  g_value_set_boolean(&live, TRUE);
  EXPECT_EQ(DescribeSignal("is-live-scene", emitter, 1, &live), "signal is-live-scene from demux0: TRUE");
  gst_object_unref(emitter);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

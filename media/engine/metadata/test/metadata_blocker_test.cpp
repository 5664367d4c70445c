// The buffer blocker on small pipelines (one pad, two pads, a pad added
// later, subtitle pads, an upstream block, Hide then Remove), the element
// collector's stream and global tags, and the metadata collector's decoder
// bin limits and waits.
#include <gtest/gtest.h>

#include <gst/app/gstappsrc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "avmeta_buffer_blocker.h"
#include "avmeta_elem_meta_collector.h"
#include "avmeta_meta_collector.h"
#include "gst_test_env.h"

namespace {
using namespace MIVO::Media;
using Clock = std::chrono::steady_clock;

// Tries the predicate every 5 ms and gives up after the timeout, three seconds by default. The
// predicate comes before the clock, so a condition that already holds returns true without a
// sleep.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000))
{
  auto end = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// appsrc ! identity (name "mid") ! fakesink, counting what the sink gets.
class LinePipeline {
 public:
  LinePipeline()
  {
    // The sink takes no part in asynchronous state changes, so the pipeline can reach PLAYING
    // while a blocker holds back the buffer a preroll would need. With sync off, buffers are
    // counted as they arrive and not by their timestamps.
    pipeline_ = gst_parse_launch(
        "appsrc name=src format=time caps=application/x-test ! identity name=mid ! identity name=last ! "
        "fakesink name=sink signal-handoffs=true sync=false async=false",
        nullptr);
    // Each lookup returns a reference of its own, which the destructor drops. The sink's is
    // released right after the signal is connected, as the pipeline keeps the element alive.
    src_ = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
    mid_ = gst_bin_get_by_name(GST_BIN(pipeline_), "mid");
    last_ = gst_bin_get_by_name(GST_BIN(pipeline_), "last");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    // The handler runs on the streaming thread while the test reads the count, hence the atomic.
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                       static_cast<std::atomic<int>*>(data)->fetch_add(1);
                     }),
                     &handoffs_);
    gst_object_unref(sink);
  }
  ~LinePipeline()
  {
    // Going to NULL stops the streaming thread, also one that is waiting in a blocking probe. It
    // comes first because the handoff handler writes to a member of this object.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(src_);
    gst_object_unref(mid_);
    gst_object_unref(last_);
    gst_object_unref(pipeline_);
  }
  void Play() { gst_element_set_state(pipeline_, GST_STATE_PLAYING); }
  void Push()
  {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16, nullptr);
    GST_BUFFER_PTS(buffer) = 0;
    // The push takes over the buffer, so there is nothing to release here. A failed ASSERT leaves
    // only this method; the calling test runs on and fails at its next wait.
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src_), buffer), GST_FLOW_OK);
  }
  GstPad* Pad(GstElement* elem, const char* name) { return gst_element_get_static_pad(elem, name); }
  GstElement* pipeline_;
  GstElement* src_;
  GstElement* mid_;
  GstElement* last_;
  std::atomic<int> handoffs_{0};
};

class BlockerTest : public ::testing::Test {
 protected:
  void SetUp() override { MIVO::Media::testing::InitGstOnce(); }
};

// A stream thread waits on the pad's blocking probe.
bool PadBlocked(GstElement* elem, const char* name)
{
  GstPad* pad = gst_element_get_static_pad(elem, name);
  bool blocked = gst_pad_is_blocking(pad);
  gst_object_unref(pad);
  return blocked;
}

TEST_F(BlockerTest, OnePadIsHeldAtItsFirstBufferUntilRemove)
{
  LinePipeline line;
  std::atomic<int> calls{0};
  // The second argument picks the pads to watch: true for source pads, as here the src of mid, and
  // false for sink pads, as a later test does with last.
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*line.mid_, true, [&calls]() { calls++; });
  blocker->Init();
  EXPECT_EQ(blocker->GetElemName(), "mid");
  line.Play();
  // Nothing has been pushed yet, so playing alone must not count as a detected buffer.
  EXPECT_FALSE(blocker->IsBufferDetected());
  line.Push();
  ASSERT_TRUE(WaitUntil([&]() { return blocker->IsBufferDetected(); }));
  EXPECT_EQ(calls.load(), 1);
  // Caps and segment passed the blocking probe; the buffer stays held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(PadBlocked(line.mid_, "src"));
  EXPECT_EQ(line.handoffs_.load(), 0);

  blocker->Remove();
  EXPECT_TRUE(blocker->IsRemoved());
  // The held buffer is let go and not dropped, so it is the first handoff. The second push makes
  // two, and calls stays at 1 because the blocker no longer sees the pad.
  ASSERT_TRUE(WaitUntil([&]() { return line.handoffs_.load() == 1; }));
  line.Push();
  ASSERT_TRUE(WaitUntil([&]() { return line.handoffs_.load() == 2; }));
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(BlockerTest, HideKeepsTheBlockThroughRemove)
{
  LinePipeline line;
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*line.mid_, true, nullptr);
  blocker->Init();
  line.Play();
  line.Push();
  ASSERT_TRUE(WaitUntil([&]() { return blocker->IsBufferDetected(); }));
  blocker->Hide();
  blocker->Remove();
  // After Hide, Remove has no effect: the blocker does not report itself removed and the buffer
  // stays held. The pipeline's destructor ends the block by going to NULL.
  EXPECT_FALSE(blocker->IsRemoved());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(PadBlocked(line.mid_, "src"));
  EXPECT_EQ(line.handoffs_.load(), 0);
}

TEST_F(BlockerTest, EndOfStreamCountsAsTheFirstBuffer)
{
  LinePipeline line;
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*line.mid_, true, nullptr);
  blocker->Init();
  line.Play();
  // No buffer is pushed at all. An empty stream must still count as seen, or a wait for its first
  // buffer would not end.
  ASSERT_EQ(gst_app_src_end_of_stream(GST_APP_SRC(line.src_)), GST_FLOW_OK);
  EXPECT_TRUE(WaitUntil([&]() { return blocker->IsBufferDetected(); }));
}

TEST_F(BlockerTest, APadWaitingBehindAnotherBlockerCountsAsDetected)
{
  LinePipeline line;
  auto upstream = std::make_shared<AVMetaBufferBlocker>(*line.mid_, true, nullptr);
  upstream->Init();
  // The sink pad of "last" waits behind the pad "mid" holds.
  auto downstream = std::make_shared<AVMetaBufferBlocker>(*line.last_, false, nullptr);
  downstream->Init();
  line.Play();
  line.Push();
  ASSERT_TRUE(WaitUntil([&]() { return upstream->IsBufferDetected(); }));
  // Checked without polling: the pad in front of last is already blocking, so the answer has to be
  // there at once, though no data has reached last itself.
  EXPECT_TRUE(downstream->IsBufferDetected());
  // Its probe is gone: the buffer goes through once the upstream block is.
  upstream->Remove();
  // One push gives one handoff, through both elements. A block left on the sink pad of last would
  // keep the count at 0.
  ASSERT_TRUE(WaitUntil([&]() { return line.handoffs_.load() == 1; }));
}

TEST_F(BlockerTest, ALateCallbackAfterTheBlockerIsGoneLetsDataPass)
{
  LinePipeline line;
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*line.mid_, true, nullptr);
  blocker->Init();
  line.Play();
  // Destroyed without Remove and before the first buffer. Whatever a leftover probe does then, it
  // must neither touch the dead blocker nor hold the pad.
  blocker.reset();
  line.Push();
  EXPECT_TRUE(WaitUntil([&]() { return line.handoffs_.load() == 1; }));
}

// A bin whose ghost source pads take any name, each fed by one branch of a
// tee: "videotestsrc ! tee" inside, pads added on request.
class GhostBin {
 public:
  GhostBin()
  {
    pipeline_ = gst_pipeline_new(nullptr);
    bin_ = gst_bin_new("ghosts");
    src_ = gst_element_factory_make("audiotestsrc", nullptr);
    // Fifty buffers from a source that is not live, into sinks that do not sync, run through at
    // full speed. A test that needs later buffers relies on a block, or on acting early, to find
    // some left.
    g_object_set(src_, "num-buffers", 50, "is-live", FALSE, nullptr);
    tee_ = gst_element_factory_make("tee", nullptr);
    // The bin takes over the floating references, and the pipeline takes over the bin. The raw
    // pointers in this class are therefore borrowed, and the destructor releases the pipeline
    // alone.
    gst_bin_add_many(GST_BIN(bin_), src_, tee_, nullptr);
    gst_element_link(src_, tee_);
    gst_bin_add(GST_BIN(pipeline_), bin_);
  }
  ~GhostBin()
  {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  // A ghost pad `name` on a new tee branch, linked to a fakesink.
  void AddPad(const char* name)
  {
    GstPad* teePad = gst_element_request_pad_simple(tee_, "src_%u");
    GstPad* ghost = gst_ghost_pad_new(name, teePad);
    // The ghost pad holds its target itself, so the reference from the request can go.
    gst_object_unref(teePad);
    // A pad added to a bin that is already running is not activated by a state change any more, so
    // this is done by hand before the pad is exposed.
    gst_pad_set_active(ghost, TRUE);
    // Announces the pad to listeners before it is linked, so a blocker that is already watching
    // the bin can act before data reaches the new sink.
    gst_element_add_pad(bin_, ghost);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline_), sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(ghost, sinkPad);
    gst_object_unref(sinkPad);
    // A sink added while the pipeline plays would stay in the NULL state and refuse data. In a
    // pipeline that has not started yet the call changes nothing.
    gst_element_sync_state_with_parent(sink);
  }
  bool Blocked(const char* name)
  {
    // Looked up by name each time; a pad that does not exist counts as not blocked.
    GstPad* pad = gst_element_get_static_pad(bin_, name);
    bool blocked = pad != nullptr && gst_pad_is_blocking(pad);
    if (pad != nullptr) {
      gst_object_unref(pad);
    }
    return blocked;
  }
  GstElement* pipeline_;
  GstElement* bin_;
  GstElement* src_;
  GstElement* tee_;
};

TEST_F(BlockerTest, TwoPadsAtInitAreOnlyObserved)
{
  GhostBin ghosts;
  ghosts.AddPad("audio_0");
  ghosts.AddPad("audio_1");
  std::atomic<int> calls{0};
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*ghosts.bin_, true, [&calls]() { calls++; });
  blocker->Init();
  // The tee serves its branches from one thread, so a block on either pad would stall both. The
  // ten calls expected below can only be reached if neither pad is held.
  gst_element_set_state(ghosts.pipeline_, GST_STATE_PLAYING);
  ASSERT_TRUE(WaitUntil([&]() { return blocker->IsBufferDetected(); }));
  // Every buffer of both pads passes and reports.
  ASSERT_TRUE(WaitUntil([&]() { return calls.load() >= 10; }));
  EXPECT_FALSE(ghosts.Blocked("audio_0"));
  EXPECT_FALSE(ghosts.Blocked("audio_1"));
}

TEST_F(BlockerTest, ASecondPadReleasesTheBlockedFirstAndSubtitlePadsAreNeverWatched)
{
  GhostBin ghosts;
  ghosts.AddPad("video_0");
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*ghosts.bin_, true, nullptr);
  blocker->Init();
  gst_element_set_state(ghosts.pipeline_, GST_STATE_PLAYING);
  ASSERT_TRUE(WaitUntil([&]() { return ghosts.Blocked("video_0"); }));
  ASSERT_TRUE(blocker->IsBufferDetected());

  // A subtitle pad switches to observing, releases video_0, and is itself
  // never waited for.
  ghosts.AddPad("subtitle_0");
  // The release is polled, since the streaming thread has to wake up before the pad stops showing
  // as blocking.
  EXPECT_TRUE(WaitUntil([&]() { return !ghosts.Blocked("video_0"); }));
  EXPECT_FALSE(ghosts.Blocked("subtitle_0"));
  // The re-probed pad starts undetected and sees the next buffer.
  EXPECT_TRUE(WaitUntil([&]() { return blocker->IsBufferDetected(); }));
  blocker->Remove();
  EXPECT_TRUE(blocker->IsRemoved());
}

TEST_F(BlockerTest, ASubtitlePadAtInitCountsTowardsTheTwoPadRule)
{
  GhostBin ghosts;
  ghosts.AddPad("audio_0");
  // With the subtitle pad there are two pads at Init, so audio_0 is observed and not held,
  // although the subtitle pad itself is not watched.
  ghosts.AddPad("subtitle_0");
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*ghosts.bin_, true, nullptr);
  blocker->Init();
  gst_element_set_state(ghosts.pipeline_, GST_STATE_PLAYING);
  ASSERT_TRUE(WaitUntil([&]() { return blocker->IsBufferDetected(); }));
  // Leaves time for a wrong block to show. Detection alone proves little here, because a held pad
  // would report it too.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ghosts.Blocked("audio_0"));
}

// Events pushed by hand on the source pad of a lone, active identity.
class ElemCollectorTest : public BlockerTest {
 protected:
  void SetUp() override
  {
    BlockerTest::SetUp();
    elem_ = gst_element_factory_make("identity", "lone");
    // No bin owns this element, so the floating reference is turned into one that TearDown drops.
    gst_object_ref_sink(elem_);
    pad_ = gst_element_get_static_pad(elem_, "src");
  }
  void TearDown() override
  {
    gst_element_set_state(elem_, GST_STATE_NULL);
    gst_object_unref(pad_);
    gst_object_unref(elem_);
  }
  // Going to PAUSED activates the pads. Without it the source pad is flushing and refuses the
  // events the tests push.
  void Activate() { gst_element_set_state(elem_, GST_STATE_PAUSED); }
  GstElement* elem_ = nullptr;
  GstPad* pad_ = nullptr;
};

TEST_F(ElemCollectorTest, StreamTagsUpdateTheTrackOnlyTheFirstGlobalListCountsAndStopEndsIt)
{
  std::mutex mutex;
  Metadata merged;
  int reports = 0;
  // The callback may get a partial table, so each report is merged key by key and a newer value
  // replaces the older one.
  auto collector = AVMetaElemMetaCollector::Create(PARSER, [&](const Metadata& meta) {
    std::lock_guard<std::mutex> lock(mutex);
    reports++;
    for (const auto& [key, value] : meta.tbl_) {
      merged.SetMeta(key, value);
    }
  });
  collector->AddMetaSource(*elem_);
  Activate();
  // The pad has no peer, so the result of the push is ignored; probes still see the event. They
  // run on the test's own thread, which is why the checks below need no waiting.
  auto send = [&](GstEvent* event) { gst_pad_push_event(pad_, event); };
  auto read = [&](int32_t key) {
    std::lock_guard<std::mutex> lock(mutex);
    return merged.GetMeta(key);
  };
  send(gst_event_new_stream_start("s"));
  // A stream start announces a track but not its format. Until caps arrive the track is open and
  // the collection not complete.
  EXPECT_FALSE(collector->IsMetaCollected());
  send(gst_event_new_caps(gst_caps_from_string("audio/mpeg,mpegversion=4,rate=44100,channels=1")));
  EXPECT_EQ(read(AV_KEY_HAS_AUDIO), "yes");
  EXPECT_EQ(read(AV_KEY_TRACK_COUNT), "1");
  EXPECT_TRUE(collector->IsMetaCollected());

  // A new list has stream scope, so the second title replaces the first. The event takes over the
  // list, which is why the test does not free it.
  GstTagList* stream = gst_tag_list_new(GST_TAG_TITLE, "one", nullptr);
  send(gst_event_new_tag(stream));
  EXPECT_EQ(read(AV_KEY_TITLE), "one");
  stream = gst_tag_list_new(GST_TAG_TITLE, "two", nullptr);
  send(gst_event_new_tag(stream));
  EXPECT_EQ(read(AV_KEY_TITLE), "two");

  GstTagList* global = gst_tag_list_new(GST_TAG_ARTIST, "first", nullptr);
  gst_tag_list_set_scope(global, GST_TAG_SCOPE_GLOBAL);
  send(gst_event_new_tag(global));
  global = gst_tag_list_new(GST_TAG_ARTIST, "second", nullptr);
  gst_tag_list_set_scope(global, GST_TAG_SCOPE_GLOBAL);
  send(gst_event_new_tag(global));
  // Of two global lists only the first is used: the artist stays at first, where a title in stream
  // scope went from one to two.
  EXPECT_EQ(read(AV_KEY_ARTIST), "first");

  collector->Stop();
  int before = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Counted after Stop and compared after one more tag. An unchanged title alone would not show
    // whether the callback was still being called.
    before = reports;
  }
  send(gst_event_new_tag(gst_tag_list_new(GST_TAG_TITLE, "late", nullptr)));
  EXPECT_EQ(read(AV_KEY_TITLE), "two");
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(reports, before);
}

TEST_F(ElemCollectorTest, ATrackWithUnknownCapsIsCountedOutOnce)
{
  std::mutex mutex;
  std::string count;
  auto collector = AVMetaElemMetaCollector::Create(PARSER, [&](const Metadata& meta) {
    std::lock_guard<std::mutex> lock(mutex);
    // A report without a track count must not wipe out the last one seen.
    if (meta.HasMeta(AV_KEY_TRACK_COUNT)) {
      count = meta.GetMeta(AV_KEY_TRACK_COUNT);
    }
  });
  collector->AddMetaSource(*elem_);
  Activate();
  gst_pad_push_event(pad_, gst_event_new_stream_start("s"));
  // Caps of an unknown kind take the track out of the count, from one to 0. The second unknown
  // caps on the same pad must leave it at 0 and not subtract again.
  gst_pad_push_event(pad_, gst_event_new_caps(gst_caps_from_string("application/x-unknown")));
  gst_pad_push_event(pad_, gst_event_new_caps(gst_caps_from_string("application/x-other")));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(count, "0");
  }
  // An invalid track does not hold up collection.
  EXPECT_TRUE(collector->IsMetaCollected());
  collector->Stop();
}

TEST_F(ElemCollectorTest, CapsAndTagsAlreadyOnThePadAreReadWhenTheProbeComes)
{
  Activate();
  // Stream start, caps and tag are sticky events: the pad stores them although nothing is
  // listening. The collector added later has to read them from the pad, as they are not sent
  // again.
  gst_pad_push_event(pad_, gst_event_new_stream_start("s"));
  gst_pad_push_event(pad_, gst_event_new_caps(gst_caps_from_string("video/x-h264,width=320,height=240")));
  gst_pad_push_event(pad_, gst_event_new_tag(gst_tag_list_new(GST_TAG_TITLE, "early", nullptr)));
  std::mutex mutex;
  Metadata merged;
  auto collector = AVMetaElemMetaCollector::Create(PARSER, [&](const Metadata& meta) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [key, value] : meta.tbl_) {
      merged.SetMeta(key, value);
    }
  });
  collector->AddMetaSource(*elem_);
  // No event follows AddMetaSource, so this already has to hold when the call returns.
  EXPECT_TRUE(collector->IsMetaCollected());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(merged.GetMeta(AV_KEY_HAS_VIDEO), "yes");
  EXPECT_EQ(merged.GetMeta(AV_KEY_VIDEO_WIDTH), "320");
  EXPECT_EQ(merged.GetMeta(AV_KEY_TITLE), "early");
  collector->Stop();
}

// A demuxer that has exposed no pad yet has not shown its tracks.
TEST_F(BlockerTest, ABlockerWithoutPadsIsNotDoneYet)
{
  GstElement* demux = gst_element_factory_make("qtdemux", nullptr);
  gst_object_ref_sink(demux);
  auto blocker = std::make_shared<AVMetaBufferBlocker>(*demux, true, nullptr);
  blocker->Init();
  EXPECT_FALSE(blocker->IsBufferDetected());
  blocker->Remove();
  EXPECT_TRUE(blocker->IsRemoved());
  // The blocker was given this element by reference, so it goes before the test's last reference
  // does.
  blocker.reset();
  gst_object_unref(demux);
}

class MetaCollectorTest : public BlockerTest {};

// The field types match the properties of decodebin, two guint and one guint64. g_object_get
// writes through untyped pointers, so a narrower field would be overrun.
struct MqLimits {
  guint bytes;
  guint buffers;
  guint64 time;
};

MqLimits ReadLimits(GstElement* elem)
{
  MqLimits limits{};
  g_object_get(elem, "max-size-bytes", &limits.bytes, "max-size-buffers", &limits.buffers, "max-size-time",
               &limits.time, nullptr);
  return limits;
}

TEST_F(MetaCollectorTest, DecoderBinLimitsAreCutWhileCollectingAndRestoredOnlyByStopTrue)
{
  // Both ways of stopping are run on a fresh decodebin. The flag is streamed into each check, so a
  // failure shows which round it came from.
  for (bool remove : {true, false}) {
    GstElement* decodebin = gst_element_factory_make("decodebin", nullptr);
    gst_object_ref_sink(decodebin);
    MqLimits before = ReadLimits(decodebin);
    auto collector = std::make_shared<AVMetaMetaCollector>();
    collector->AddMetaSource(*decodebin);
    MqLimits during = ReadLimits(decodebin);
    // While collecting, the limits are 2 MiB, five buffers and two seconds, the time being given
    // in nanoseconds.
    EXPECT_EQ(during.bytes, 2097152u);
    EXPECT_EQ(during.buffers, 5u);
    EXPECT_EQ(during.time, 2000000000u);
    collector->Stop(remove);
    MqLimits after = ReadLimits(decodebin);
    // Stop(true) has to bring back the values read at the start; Stop(false) has to leave the cut
    // ones.
    MqLimits expected = remove ? before : during;
    EXPECT_EQ(after.bytes, expected.bytes) << remove;
    EXPECT_EQ(after.buffers, expected.buffers) << remove;
    EXPECT_EQ(after.time, expected.time) << remove;
    collector.reset();
    // Destroying the collector must not change the limits either: after Stop(false) they stay cut.
    EXPECT_EQ(ReadLimits(decodebin).bytes, expected.bytes) << remove;
    gst_object_unref(decodebin);
  }
}

TEST_F(MetaCollectorTest, WaitsEndAfterTwoSecondsWithEveryKeyOrAtOnceAfterStop)
{
  auto collector = std::make_shared<AVMetaMetaCollector>();
  auto start = Clock::now();
  Metadata meta = collector->GetMetadata();
  auto waited = Clock::now() - start;
  // The wait lasts two seconds when no element ever comes. The lower bound leaves 100 ms for timer
  // error, the upper one a second for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  // Every known key is in the table even when nothing was found, so its size says nothing about
  // success. IsCollecteCompleted does, and here it is false.
  EXPECT_EQ(meta.tbl_.size(), 18u);
  EXPECT_FALSE(collector->IsCollecteCompleted());

  collector->Stop(true);
  start = Clock::now();
  EXPECT_EQ(collector->GetMetadata(AV_KEY_TITLE), "");
  (void)collector->GetMetadata();
  // Stop has to end later waits at once, both for one key and for the whole table. 200 ms is far
  // below the two seconds a wait would otherwise take.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
}

// A play-bin that keeps setting up elements, or whose threads are busy
// between two elements, is still at work: the wait ends two seconds after
// the last element with the threads idle, or at the ten-second bound when
// elements never stop coming.
TEST_F(MetaCollectorTest, WaitsLastWhileTheCollectionMovesOrItsThreadsWorkUpToTheirBound)
{
  GstElement* elem = gst_element_factory_make("identity", nullptr);
  gst_object_ref_sink(elem);
  struct Case {
    int moves;  // one every 600 ms; -1: until the wait ends
    int busyMs;  // processor time used after the moves
    int atLeastMs;
    int belowMs;
  };
  // In the first case elements come at 600, 1200 and 1800 ms, and two quiet seconds put the end
  // near 3800 ms, above the 3700 checked. In the last one they keep coming, so only the ten-second
  // bound ends the wait. The middle one uses processor time after its single element to push the
  // end back.
  for (const Case& c : {Case{3, 0, 3700, 5500}, Case{1, 1500, 4400, 6500}, Case{-1, 0, 9900, 11500}}) {
    auto collector = std::make_shared<AVMetaMetaCollector>();
    std::atomic<bool> done{false};
    std::thread mover([&]() {
      for (int i = 0; (c.moves < 0 || i < c.moves) && !done; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // The same element is handed over each time. What counts is that AddMetaSource was called,
        // which restarts the quiet period.
        collector->AddMetaSource(*elem);
      }
      auto end = Clock::now() + std::chrono::milliseconds(c.busyMs);
      // volatile keeps the compiler from removing the loop, which has to burn real processor time
      // to look like a busy streaming thread.
      volatile uint64_t spins = 0;
      while (Clock::now() < end && !done) {
        spins = spins + 1;
      }
      // Idle, as a streaming thread waiting for data.
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    auto start = Clock::now();
    (void)collector->GetMetadata();
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    done = true;
    // The thread uses collector, done and c by reference, so it has to end before this round does.
    // Setting done also breaks off the endless case.
    mover.join();
    EXPECT_GE(waited, c.atLeastMs) << c.moves << " " << c.busyMs;
    EXPECT_LT(waited, c.belowMs) << c.moves << " " << c.busyMs;
    EXPECT_FALSE(collector->IsCollecteCompleted());
    collector->Stop(true);
  }
  gst_object_unref(elem);
}

TEST_F(MetaCollectorTest, AParserBehindADemuxerGetsNoCollectorAndASinkPadBlocker)
{
  LinePipeline line;
  GstElement* demux = gst_element_factory_make("qtdemux", "demux");
  GstElement* parser = gst_element_factory_make("h264parse", "parse");
  // Both elements share the pipeline as their parent, which also takes over their references. They
  // are not linked or started; the test is only about where the collector puts its probes.
  gst_bin_add_many(GST_BIN(line.pipeline_), demux, parser, nullptr);
  auto collector = std::make_shared<AVMetaMetaCollector>();
  // The demuxer has to be added first, since the parser is handled differently once a demuxer is
  // known.
  collector->AddMetaSource(*demux);
  collector->AddMetaSource(*parser);
  // The parser's blocker watches its sink pad: probes there, none on src.
  GstPad* sinkPad = gst_element_get_static_pad(parser, "sink");
  GstPad* srcPad = gst_element_get_static_pad(parser, "src");
  // Reads the probe count from the pad structure itself. Nothing else in this test installs
  // probes, so a non-zero count comes from the collector.
  EXPECT_EQ(srcPad->num_probes, 0u);
  EXPECT_GT(sinkPad->num_probes, 0u);
  // Removing an element of no blocker changes nothing; the parser's goes.
  collector->RemoveMetaSource(*line.mid_);
  // Takes the parser's blocker away while the element is still alive, as the unset callback of a
  // play-bin does.
  collector->RemoveMetaSource(*parser);
  collector->Stop(true);
  gst_object_unref(sinkPad);
  gst_object_unref(srcPad);
}

}  // namespace

namespace {
// id3demux ! mpegaudioparse runs in pull mode: the demuxer's source pad shows
// its buffers to no blocking probe, and counts once it is pulled from.
TEST_F(BlockerTest, ASourcePadPulledFromCountsAsDetected)
{
  std::string description = "filesrc location=" + std::string(METADATA_FIXTURE_DIR) +
                            "/song.mp3 ! id3demux name=d ! mpegaudioparse name=p ! fakesink sync=false";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* demux = gst_bin_get_by_name(GST_BIN(pipeline), "d");
  GstElement* parse = gst_bin_get_by_name(GST_BIN(pipeline), "p");
  auto demuxBlocker = std::make_shared<AVMetaBufferBlocker>(*demux, true, nullptr);
  demuxBlocker->Init();
  // false selects the parser's sink pad, the far end of the link that the demuxer's source pad
  // belongs to. The two blockers thus watch both ends of one link.
  auto parseBlocker = std::make_shared<AVMetaBufferBlocker>(*parse, false, nullptr);
  parseBlocker->Init();
  // Nothing has been pulled before the pipeline starts, so the source pad must not count yet.
  EXPECT_FALSE(demuxBlocker->IsBufferDetected());
  // PAUSED is enough, because the fakesink needs a first buffer to preroll and the parser pulls
  // data for it.
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  EXPECT_TRUE(WaitUntil([&]() { return parseBlocker->IsBufferDetected(); }));
  EXPECT_TRUE(WaitUntil([&]() { return demuxBlocker->IsBufferDetected(); }));
  // Both blockers let go before the pipeline is shut down and the elements they were given are
  // released.
  demuxBlocker->Remove();
  parseBlocker->Remove();
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(demux);
  gst_object_unref(parse);
  gst_object_unref(pipeline);
}
}  // namespace

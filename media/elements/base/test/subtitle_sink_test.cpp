/*
 * Checks a subtitle sink at three levels: its display-time arithmetic as a plain function, whole
 * playback of a fixture movie with six cues, and single events pushed by hand into a lone sink.
 * The playback tests drive SubtitlePlayback through states and seeks, then compare the recorded
 * shows and clears with the cue times. The hand-fed tests use SinkHarness, which sends the audio
 * segment, the report of it and the text segment in a chosen order, and reads back what the sink
 * made of them. Deliveries arrive on other threads, so the tests wait for a count with a time
 * limit, or sleep a fixed time where nothing must come.
 */
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gst_subtitle_sink.h"
#include "gst_test_env.h"
#include "subtitle_display_time.h"
#include "subtitle_playback.h"

namespace {

using MIVO::Media::kMaxSubtitleDisplayTime;
using MIVO::Media::SubtitleDisplayTime;
using MIVO::Media::testing::DebugLogCapture;
using MIVO::Media::testing::GLogCapture;
using MIVO::Media::testing::SubtitleDelivery;
using MIVO::Media::testing::SubtitlePlayback;
using namespace std::chrono_literals;

// In microseconds, like the monotonic times. Running times are in nanoseconds, so those checks
// multiply it by 1000: 50000 becomes 50000000 ns, still 50 ms.
constexpr gint64 kToleranceUs = 50000;

std::string Fixture(const char* name) { return std::string(MIVO_SUBTITLE_FIXTURE_DIR) + "/" + name; }

// The suite's set-up runs once before its first test, because no element can be created until
// GStreamer is initialised.
class SubtitleSinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }
};

// Copies the shows in their recorded order. Clears are left out, so an index into the result does
// not match an index into `all`.
std::vector<SubtitleDelivery> Shows(const std::vector<SubtitleDelivery>& all) {
  std::vector<SubtitleDelivery> shows;
  for (const auto& d : all) {
    if (d.show) shows.push_back(d);
  }
  return shows;
}

// The clear that follows delivery `index`, or null.
const SubtitleDelivery* ClearAfter(const std::vector<SubtitleDelivery>& all, size_t index) {
  // The loop never gets past its first step: just the delivery right after `index` counts. A show
  // there gives null, as the end of the list does. The result points into `all`, which must stay
  // alive and unchanged while it is used.
  for (size_t i = index + 1; i < all.size(); ++i) {
    if (!all[i].show) return &all[i];
    return nullptr;
  }
  return nullptr;
}

// The expected values follow one rule: the part of the cue from the reference on, divided by the
// rate without its sign. For a cue at 10 s lasting 4 s, a reference of 12 s leaves 2 s, and rate
// -2 makes that 1 s. A reference outside the cue counts the whole duration, and results too large
// to use end at kMaxSubtitleDisplayTime.
TEST_F(SubtitleSinkTest, DisplayTimeTable) {
  struct Case {
    const char* what;
    GstClockTime pts, duration, reference;
    gdouble rate;
    guint64 expected;
  };
  const GstClockTime s = GST_SECOND;
  const Case cases[] = {
      {"reference before the cue: whole duration", 10 * s, 4 * s, 0, 1.0, 4 * s},
      {"reference inside the cue (seek, track change): the rest", 10 * s, 4 * s, 12 * s, 1.0, 2 * s},
      {"reference at the cue's start", 10 * s, 4 * s, 10 * s, 1.0, 4 * s},
      {"reference past the end wraps: whole duration", 10 * s, 4 * s, 20 * s, 1.0, 4 * s},
      {"rate 2 halves", 10 * s, 4 * s, 0, 2.0, 2 * s},
      {"rate 0.5 doubles", 10 * s, 4 * s, 0, 0.5, 8 * s},
      {"rate -1 counts forward", 10 * s, 4 * s, 0, -1.0, 4 * s},
      {"rate -2 halves", 10 * s, 4 * s, 12 * s, -2.0, 1 * s},
      {"a tiny rate clamps", 10 * s, 4 * s, 0, 1e-300, kMaxSubtitleDisplayTime},
      {"rate 0 clamps", 10 * s, 4 * s, 0, 0.0, kMaxSubtitleDisplayTime},
      {"a huge rate rounds down to 0", 10 * s, 4 * s, 0, 1e300, 0},
      {"a huge duration at a small rate clamps", 0, G_MAXUINT64 / 2, 0, 0.25, kMaxSubtitleDisplayTime},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubtitleDisplayTime(c.pts, c.duration, c.reference, c.rate), c.expected) << c.what;
  }
  // NaN fails every ordered comparison, so a simple test for "greater than the maximum" would let
  // it through. The answer must still be the maximum.
  EXPECT_EQ(SubtitleDisplayTime(s, s, 0, std::nan("")), kMaxSubtitleDisplayTime);
}

TEST_F(SubtitleSinkTest, PropertiesTemplatesAndMetadata) {
  GstElement* sink = GST_ELEMENT(g_object_new(GST_TYPE_SUBTITLE_SINK, nullptr));
  // A new element has a floating reference. Taking it here makes the test the owner, so the unref
  // at the end frees the sink.
  gst_object_ref_sink(sink);
  GstElementClass* klass = GST_ELEMENT_GET_CLASS(sink);
  EXPECT_STREQ(gst_element_class_get_metadata(klass, GST_ELEMENT_METADATA_LONGNAME), "SubtitleSink");
  EXPECT_STREQ(gst_element_class_get_metadata(klass, GST_ELEMENT_METADATA_KLASS), "Sink/Subtitle");
  // The leading space belongs to the expected text.
  EXPECT_STREQ(gst_element_class_get_metadata(klass, GST_ELEMENT_METADATA_DESCRIPTION), " Subtitle sink");
  EXPECT_NE(gst_element_class_get_pad_template(klass, "subtitlesink"), nullptr);
  EXPECT_NE(gst_element_class_get_pad_template(klass, "sink"), nullptr);
  struct Prop {
    const char* name;
    const char* blurb;
  };
  for (const Prop& p : {Prop{"audio-sink", "audio sink"}, Prop{"segment-updated", "audio segment updated"},
                        Prop{"change-track", "select track change"}, Prop{"enable-display", "enable subtitle display"}}) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(sink), p.name);
    ASSERT_NE(spec, nullptr) << p.name;
    EXPECT_STREQ(g_param_spec_get_blurb(spec), p.blurb);
    // The properties can be written but not read, so the tests look at the struct's fields
    // instead.
    EXPECT_FALSE(spec->flags & G_PARAM_READABLE) << p.name;
  }
  GParamSpec* enable = g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "enable-display");
  EXPECT_TRUE(G_PARAM_SPEC_BOOLEAN(enable)->default_value);
  auto* subtitle = GST_SUBTITLE_SINK(sink);
  EXPECT_TRUE(subtitle->enable_display);
  EXPECT_DOUBLE_EQ(subtitle->rate, 1.0);
  // An undefined format marks that no audio segment has been stored yet.
  // WithoutAnAudioSinkSegmentsPassUnchanged relies on the same mark.
  EXPECT_EQ(subtitle->segment.format, GST_FORMAT_UNDEFINED);

  GLogCapture criticals("GLib-GObject");
  GLogCapture own("gst_element_base");
  g_object_set(sink, "audio-sink", nullptr, nullptr);
  GstSubtitleSinkCallbacks* none = nullptr;
  gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), none, nullptr, nullptr);
  GstElement* other = gst_element_factory_make("fakesink", nullptr);
  // The struct itself is valid even though its callback is null, so the type check on the first
  // argument is the one that has to fail in the next call.
  GstSubtitleSinkCallbacks callbacks = {nullptr};
  // GST_SUBTITLE_SINK would log a cast warning of its own for a fakesink. The plain cast hands the
  // wrong type over quietly, so the function's own check is what gets tested.
  gst_subtitle_sink_set_callback(reinterpret_cast<GstSubtitleSink*>(other), &callbacks, nullptr, nullptr);
  gst_object_unref(other);
  std::vector<std::string> lines = own.Take();
  // Each of the three bad calls must log exactly one line, and the lines are matched below in the
  // order of the calls.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("audio_sink != nullptr"), std::string::npos);
  EXPECT_NE(lines[1].find("callbacks != nullptr"), std::string::npos);
  EXPECT_NE(lines[2].find("GST_IS_SUBTITLE_SINK(subtitle_sink)"), std::string::npos);
  gst_object_unref(sink);
}

// Each cue shown within 50 ms of its start and cleared within 50 ms of its
// end on the running time; every callback on the sink's task queue.
TEST_F(SubtitleSinkTest, PlaybackShowsAndClearsEveryCueOnTime) {
  SubtitlePlayback playback(Fixture("av20.mp4"), Fixture("cues.srt"));
  ASSERT_TRUE(playback.SetState(GST_STATE_PAUSED));
  // PAUSED is reached with a preroll, yet the screen must stay empty. A show here would also shift
  // every index in the loop below.
  EXPECT_TRUE(playback.Deliveries().empty()) << "the first preroll after preparing shows nothing";
  ASSERT_TRUE(playback.SetState(GST_STATE_PLAYING));
  const GstClockTime starts[] = {1000, 6000, 7000, 8000, 10000, 16000};
  const GstClockTime ends[] = {5000, 6500, 7300, 8400, 14000, 17000};
  // Six cues with a show and a clear each make 12 deliveries. Cue i is then expected at 2 * i and
  // its clear at 2 * i + 1.
  ASSERT_TRUE(playback.WaitForDeliveries(12, 20s));
  std::vector<SubtitleDelivery> all = playback.Deliveries();
  ASSERT_EQ(all.size(), 12u);
  for (size_t i = 0; i < 6; ++i) {
    const SubtitleDelivery& show = all[2 * i];
    const SubtitleDelivery& clear = all[2 * i + 1];
    ASSERT_TRUE(show.show) << i;
    ASSERT_FALSE(clear.show) << i;
    EXPECT_EQ(show.pts, starts[i] * GST_MSECOND);
    // Playback starts at 0 with rate 1, so running time and cue time can be compared directly. The
    // cue at 6000 ms may come between 5950 and 6050 ms.
    EXPECT_NEAR(static_cast<double>(show.running_time), static_cast<double>(starts[i] * GST_MSECOND),
                static_cast<double>(kToleranceUs * 1000)) << "cue " << i;
    EXPECT_NEAR(static_cast<double>(clear.running_time), static_cast<double>(ends[i] * GST_MSECOND),
                static_cast<double>(kToleranceUs * 1000)) << "cue " << i;
    EXPECT_FALSE(show.on_streaming_thread);
    EXPECT_FALSE(clear.on_streaming_thread);
  }
  EXPECT_NE(all[0].text.find("four seconds"), std::string::npos);
}

// A flushing seek at rate 2: the 4 s cue goes 2 s after it was shown.
TEST_F(SubtitleSinkTest, RateTwoHalvesTheDisplayTime) {
  SubtitlePlayback playback(Fixture("av20.mp4"), Fixture("cues.srt"));
  ASSERT_TRUE(playback.SetState(GST_STATE_PLAYING));
  // Half a second before the first cue, which runs from 1 s to 5 s. At rate 2 it is due about 250
  // ms after the seek and lasts 2 s.
  ASSERT_TRUE(playback.Seek(2.0, 500 * GST_MSECOND));
  ASSERT_TRUE(playback.WaitForDeliveries(1, 5s));
  std::vector<SubtitleDelivery> all;
  // The flush clears first; wait for the show and its clear.
  for (int i = 0; i < 60; ++i) {
    // Polls for up to 6 s, because a plain count would not do: the flush may or may not add a
    // clear in front. The loop ends once there is a show and the newest delivery is a clear.
    // back() is not reached on an empty list, since the test for a show comes first.
    all = playback.Deliveries();
    size_t shows = Shows(all).size();
    if (shows >= 1 && !all.back().show) break;
    std::this_thread::sleep_for(100ms);
  }
  size_t show_index = 0;
  while (show_index < all.size() && !all[show_index].show) ++show_index;
  // Guards the indexing below if the polling ran out without a show.
  ASSERT_LT(show_index, all.size());
  const SubtitleDelivery* clear = ClearAfter(all, show_index);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(all[show_index].pts, GST_SECOND);
  EXPECT_NEAR(static_cast<double>(clear->monotonic_us - all[show_index].monotonic_us), 2e6, kToleranceUs);
}

// A speed change (a flushing seek at rate 4 from the current position) in
// the middle of a cue and between cues: every cue still to come is shown
// once when it is due and cleared at its end on the new time scale; the cue
// on screen at the change (cleared by the flush) may be shown again.
TEST_F(SubtitleSinkTest, SpeedChangeKeepsEveryCueAndItsClear) {
  // In milliseconds; starts[i] and ends[i] belong to the same cue, and both lists must match the
  // fixture.
  const GstClockTime starts[] = {1000, 6000, 7000, 8000, 10000, 16000};
  const GstClockTime ends[] = {5000, 6500, 7300, 8400, 14000, 17000};
  const gdouble rate = 4.0;
  // 2500 lies in the cue from 1000 to 5000, 5500 in the gap after it, and 6200 in the cue from
  // 6000 to 6500. The expectations below are worked out from `position`, the value last read, and
  // not from these marks.
  for (GstClockTime change_ms : {2500, 5500, 6200}) {
    SCOPED_TRACE("speed change at " + std::to_string(change_ms) + " ms");
    SubtitlePlayback playback(Fixture("av20.mp4"), Fixture("cues.srt"));
    ASSERT_TRUE(playback.SetState(GST_STATE_PLAYING));
    gint64 position = 0;
    for (int i = 0; i < 1000 && position < static_cast<gint64>(change_ms * GST_MSECOND); ++i) {
      std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(gst_element_query_position(playback.playbin(), GST_FORMAT_TIME, &position));
    }
    gint64 changed_at = g_get_monotonic_time();
    // Taken before the rate change, so that everything recorded at normal speed can be cut off
    // later and the flush's clear stays in the part that is examined.
    size_t before = playback.Deliveries().size();
    ASSERT_TRUE(playback.SetRate(rate));
    // The cue current at the change counts when it is shown again.
    size_t first = 0;
    while (ends[first] * GST_MSECOND <= static_cast<GstClockTime>(position)) ++first;
    // `first` is the first cue that ends after the position. At 2500 ms it is 0 and six cues
    // remain; at 5500 ms it is 1 and five remain.
    const size_t cues = G_N_ELEMENTS(starts) - first;
    // The time from the change to the end of the last cue on the new scale. From 2500 ms at rate 4
    // it is (17000 - 2500) / 4 = 3625 ms.
    gint64 last_end_us = static_cast<gint64>((ends[G_N_ELEMENTS(ends) - 1] * GST_MSECOND - position) / rate / 1000);
    // A fixed sleep with half a second to spare, and not a wait for a count: a cue shown twice or
    // a clear too many must have time to arrive and fail the size check.
    std::this_thread::sleep_for(std::chrono::microseconds(last_end_us + 500000));
    std::vector<SubtitleDelivery> all = playback.Deliveries();
    all.erase(all.begin(), all.begin() + before);
    // The flush clears the screen first.
    while (!all.empty() && !all.front().show) all.erase(all.begin());
    std::string listed;
    for (const auto& d : all) {
      listed += (d.show ? std::to_string(d.pts / GST_MSECOND) : std::string("clear")) + "@" +
                std::to_string((d.monotonic_us - changed_at) / 1000) + " ";
    }
    ASSERT_EQ(all.size(), 2 * cues) << listed;
    // Times count from the first cue that starts after the change: the seek
    // itself takes a while before the clock runs again.
    const bool current = starts[first] * GST_MSECOND <= static_cast<GstClockTime>(position);
    // A cue that was already running is shown again at once, so its show says nothing about the
    // new time scale. The next cue is the anchor then: a change at 2500 ms gives cue 1 and index
    // 2, one at 5500 ms gives cue 1 and index 0.
    const size_t anchor_cue = current ? first + 1 : first;
    const gint64 anchor_us = all[2 * (anchor_cue - first)].monotonic_us;
    // Microseconds from the anchor's show to a cue time at the new rate. With the anchor at 6000
    // ms, 8400 ms gives 600000. The casts to double keep times before the anchor negative: 5000 ms
    // gives -250000, the clear of the cue that was running.
    auto after_anchor = [&](GstClockTime ms) {
      return (static_cast<double>(ms) - static_cast<double>(starts[anchor_cue])) * 1000 / rate;
    };
    for (size_t i = 0; i < cues; ++i) {
      const SubtitleDelivery& show = all[2 * i];
      const SubtitleDelivery& clear = all[2 * i + 1];
      size_t cue = first + i;
      ASSERT_TRUE(show.show) << listed;
      ASSERT_FALSE(clear.show) << listed;
      EXPECT_NEAR(static_cast<double>(clear.monotonic_us - anchor_us), after_anchor(ends[cue]), kToleranceUs)
          << "cue " << cue << ": " << listed;
      if (i == 0 && current) {
        // Shown again at once, clipped by the parser to the seek position.
        EXPECT_GE(show.pts, starts[cue] * GST_MSECOND) << listed;
        // The position was read before the seek, and playback went on meanwhile, so the clipped
        // start may lie a little after it.
        EXPECT_LT(show.pts, static_cast<GstClockTime>(position) + 100 * GST_MSECOND) << listed;
        EXPECT_LT(show.monotonic_us - changed_at, 3 * kToleranceUs) << listed;
        continue;
      }
      EXPECT_EQ(show.pts, starts[cue] * GST_MSECOND) << listed;
      EXPECT_NEAR(static_cast<double>(show.monotonic_us - anchor_us), after_anchor(starts[cue]), kToleranceUs)
          << "cue " << cue << ": " << listed;
    }
    // The first cue to come is not shown before it is due from the position
    // of the change; the seek's own time (longer under sanitizers) may come
    // on top.
    double due_us = (static_cast<double>(starts[anchor_cue] * GST_MSECOND) - position) / rate / 1000;
    // From 5500 ms the cue at 6000 ms is due after 500 / 4 = 125 ms, so its show may come between
    // 75 ms and 1125 ms after the change.
    EXPECT_GT(static_cast<double>(anchor_us - changed_at), due_us - kToleranceUs) << listed;
    EXPECT_LT(static_cast<double>(anchor_us - changed_at), due_us + 1e6) << listed;
  }
}

// Seeking in PAUSED into a cue shows it at once; PLAYING clears it after
// exactly its remaining part and does not show it again.
TEST_F(SubtitleSinkTest, SeekInPausedShowsAtOnceAndPlayingClearsTheRest) {
  SubtitlePlayback playback(Fixture("av20.mp4"), Fixture("cues.srt"));
  ASSERT_TRUE(playback.SetState(GST_STATE_PAUSED));
  ASSERT_TRUE(playback.Seek(1.0, 12 * GST_SECOND));
  // Counts shows, because the clear from the flush may be cancelled by the show that follows it.
  ASSERT_TRUE(playback.WaitForShows(1, 3s));
  std::vector<SubtitleDelivery> paused = playback.Deliveries();
  ASSERT_TRUE(paused.back().show);
  EXPECT_EQ(paused.back().pts, 12 * GST_SECOND) << "the cue from 10 s, clipped by the parser";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(playback.Deliveries().size(), paused.size()) << "nothing is cleared while paused";

  gint64 playing_at = g_get_monotonic_time();
  ASSERT_TRUE(playback.SetState(GST_STATE_PLAYING));
  // `paused` was shown to be complete by the sleep above, so one more delivery must be the clear.
  ASSERT_TRUE(playback.WaitForDeliveries(paused.size() + 1, 4s));
  std::vector<SubtitleDelivery> all = playback.Deliveries();
  EXPECT_FALSE(all.back().show);
  // The cue ends at 14 s and the position is 12 s, which leaves 2 s counted from the switch to
  // PLAYING, however long the pause was.
  EXPECT_NEAR(static_cast<double>(all.back().monotonic_us - playing_at), 2e6, kToleranceUs);
  // The next cue is at 16 s: 4 s away. Nothing in between.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(playback.Deliveries().size(), all.size()) << "the prerolled cue is not shown again";

  // Stopping with a cue on screen clears it before the queue stops (the
  // base sink stops on READY to NULL).
  ASSERT_TRUE(playback.Seek(1.0, 12 * GST_SECOND));
  // Two, because the show from the paused part is still in the list.
  ASSERT_TRUE(playback.WaitForShows(2, 3s));
  size_t shown = playback.Deliveries().size();
  gst_element_set_state(playback.playbin(), GST_STATE_NULL);
  // Read straight after the state change, without waiting: the clear has to be delivered by the
  // time the call returns.
  std::vector<SubtitleDelivery> stopped = playback.Deliveries();
  ASSERT_EQ(stopped.size(), shown + 1);
  EXPECT_FALSE(stopped.back().show);
}

// A second flushing seek in PAUSED into the same cue shows it again, even
// when the new buffer takes the freed buffer's address.
TEST_F(SubtitleSinkTest, PrerollAfterEachFlushIsShown) {
  SubtitlePlayback playback(Fixture("av20.mp4"), Fixture("cues.srt"));
  ASSERT_TRUE(playback.SetState(GST_STATE_PAUSED));
  for (int round = 0; round < 3; ++round) {
    // Emptied before the seek, so the wait below can be met just by a show of this round. The
    // three positions, 11, 12 and 13 s, all lie in the cue from 10 s to 14 s.
    playback.ClearDeliveries();
    ASSERT_TRUE(playback.Seek(1.0, (11 + round) * GST_SECOND));
    ASSERT_TRUE(playback.WaitForShows(1, 3s)) << "round " << round;
    std::vector<SubtitleDelivery> all = playback.Deliveries();
    ASSERT_TRUE(all.back().show) << "round " << round;
    // The cue from 10 s, clipped by the parser to (at most) the position.
    EXPECT_GE(all.back().pts, 10 * GST_SECOND) << "round " << round;
    EXPECT_LE(all.back().pts, static_cast<GstClockTime>(11 + round) * GST_SECOND) << "round " << round;
  }
}

// Pausing halfway keeps the cue; PLAYING resumes the count.
TEST_F(SubtitleSinkTest, PauseHalfwayKeepsTheCueUntilResumed) {
  SubtitlePlayback playback(Fixture("av20.mp4"), Fixture("cues.srt"));
  ASSERT_TRUE(playback.SetState(GST_STATE_PLAYING));
  ASSERT_TRUE(playback.WaitForDeliveries(1, 3s));
  gint64 shown_at = playback.Deliveries()[0].monotonic_us;
  // Sleeps until two seconds after the show itself, so the delay in noticing the show is not added
  // to the time on screen.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                std::chrono::microseconds(shown_at + 2000000 - g_get_monotonic_time()));
  gint64 paused_at = g_get_monotonic_time();
  ASSERT_TRUE(playback.SetState(GST_STATE_PAUSED));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(playback.Deliveries().size(), 1u) << "the cue stays while paused";
  gint64 resumed_at = g_get_monotonic_time();
  ASSERT_TRUE(playback.SetState(GST_STATE_PLAYING));
  ASSERT_TRUE(playback.WaitForDeliveries(2, 4s));
  std::vector<SubtitleDelivery> all = playback.Deliveries();
  ASSERT_FALSE(all[1].show);
  double shown_before = static_cast<double>(paused_at - shown_at);
  // Uses the measured time before the pause, so an overlong sleep does not matter. If the cue was
  // up for 2.01 s of its 4 s, the clear is due 1.99 s after resuming.
  EXPECT_NEAR(static_cast<double>(all[1].monotonic_us - resumed_at), 4e6 - shown_before, kToleranceUs);
}

// "enable-display" FALSE: one clearing callback and none after (the cues
// are dropped as they come); TRUE and a seek, as a track switch does, show
// the next cue.
TEST_F(SubtitleSinkTest, DisablingDisplayClearsOnceAndEnablingShowsTheNextCue) {
  SubtitlePlayback playback(Fixture("av20.mp4"), Fixture("cues.srt"));
  ASSERT_TRUE(playback.SetState(GST_STATE_PAUSED));
  // Starts half a second before the cue at 6 s, so the display is switched off while that short
  // cue is on screen.
  ASSERT_TRUE(playback.Seek(1.0, 5500 * GST_MSECOND));
  ASSERT_TRUE(playback.SetState(GST_STATE_PLAYING));
  ASSERT_TRUE(playback.WaitForShows(1, 3s));  // the cue at 6 s
  // Drops the show at 6 s, so that the single delivery expected next is the clear caused by the
  // property.
  playback.ClearDeliveries();
  g_object_set(playback.sink(), "enable-display", FALSE, nullptr);
  std::this_thread::sleep_for(3s);  // past the cues at 7 and 8 s
  std::vector<SubtitleDelivery> disabled = playback.Deliveries();
  ASSERT_EQ(disabled.size(), 1u);
  EXPECT_FALSE(disabled[0].show);
  g_object_set(playback.sink(), "enable-display", TRUE, nullptr);
  ASSERT_TRUE(playback.Seek(1.0, 9500 * GST_MSECOND));
  ASSERT_TRUE(playback.WaitForShows(1, 3s));
  // The flush may have put a clear before the show, so the last delivery is the one examined.
  std::vector<SubtitleDelivery> enabled = playback.Deliveries();
  ASSERT_TRUE(enabled.back().show);
  EXPECT_EQ(enabled.back().pts, 10 * GST_SECOND);
}

}  // namespace

namespace {

// The subtitle sink fed from a pad of our own, with a standalone audio
// fakesink whose segment the test sets.
class SinkHarness {
 public:
  // The order matters: the callback is set before anything can be delivered, and pads are linked
  // and the elements paused before events are pushed, as an inactive pad refuses them.
  // Stream-start, caps and segment must follow each other in that order; the segments are left to
  // the tests.
  explicit SinkHarness(bool with_audio_sink = true) {
    sink_ = GST_ELEMENT(g_object_new(GST_TYPE_SUBTITLE_SINK, nullptr));
    gst_object_ref_sink(sink_);
    // Buffers are not held back for the clock, so a test sees the sink's own decisions and not
    // waiting time.
    g_object_set(sink_, "sync", FALSE, nullptr);
    GstSubtitleSinkCallbacks callbacks = {&SinkHarness::OnSample};
    gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink_), &callbacks, this, nullptr);
    audio_ = gst_element_factory_make("fakesink", nullptr);
    gst_object_ref_sink(audio_);
    // The audio sink never gets a buffer. Without this it would stay on its way to PAUSED, waiting
    // for a preroll.
    g_object_set(audio_, "async", FALSE, nullptr);
    gst_element_set_state(audio_, GST_STATE_PAUSED);
    audio_src_ = LinkedSource(audio_);
    gst_pad_push_event(audio_src_, gst_event_new_stream_start("audio"));
    if (with_audio_sink) g_object_set(sink_, "audio-sink", audio_, nullptr);
    src_ = LinkedSource(sink_);
    gst_element_set_state(sink_, GST_STATE_PAUSED);
    gst_pad_push_event(src_, gst_event_new_stream_start("text"));
    GstCaps* caps = gst_caps_from_string("text/x-raw,format=utf8");
    gst_pad_push_event(src_, gst_event_new_caps(caps));
    gst_caps_unref(caps);
  }
  // The flush releases a push that is blocked in preroll, so that its thread can be joined;
  // destroying a joinable std::thread ends the program. Both elements must be in NULL before their
  // last reference goes.
  ~SinkHarness() {
    Flush();
    JoinChain();
    gst_element_set_state(sink_, GST_STATE_NULL);
    gst_element_set_state(audio_, GST_STATE_NULL);
    gst_object_unref(src_);
    gst_object_unref(audio_src_);
    gst_object_unref(sink_);
    gst_object_unref(audio_);
  }
  SinkHarness(const SinkHarness&) = delete;
  SinkHarness& operator=(const SinkHarness&) = delete;

  GstSubtitleSink* sink() { return GST_SUBTITLE_SINK(sink_); }
  // The event is handled on the calling thread, so the audio sink holds the segment when this
  // returns. It does not tell the subtitle sink: a test sets "segment-updated" itself, or leaves
  // it out to provoke the wait. The stop stays unset.
  void AudioSegment(gdouble rate, gdouble applied_rate, GstClockTime start, GstClockTime time) {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.rate = rate;
    segment.applied_rate = applied_rate;
    segment.start = start;
    segment.time = time;
    gst_pad_push_event(audio_src_, gst_event_new_segment(&segment));
  }
  // Runs through the subtitle sink on the calling thread, so any wait for the audio report shows
  // as the length of this call. The tests measure exactly that.
  void TextSegment(GstClockTime start, GstClockTime time) {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = start;
    segment.time = time;
    gst_pad_push_event(src_, gst_event_new_segment(&segment));
  }
  // Copied under the object lock, because a streaming thread may be changing it.
  GstSegment SinkSegment() {
    GST_OBJECT_LOCK(sink_);
    GstSegment segment = GST_BASE_SINK(sink_)->segment;
    GST_OBJECT_UNLOCK(sink_);
    return segment;
  }
  // Flush-start makes a blocked push return, the join waits for its thread, and flush-stop then
  // opens the pad again. Stopping before the join could let new data meet the old push. The flush
  // also discards the text segment, so a test must send another before its next buffer.
  void Flush() {
    gst_pad_push_event(src_, gst_event_new_flush_start());
    JoinChain();
    gst_pad_push_event(src_, gst_event_new_flush_stop(TRUE));
  }
  // Pushes a text buffer on a thread of its own (prerolling blocks it).
  void PushAsync(GstClockTime pts, GstClockTime duration) {
    // Assigning to a thread that is still joinable ends the program. This waits without end if the
    // last buffer is held in preroll, so call Flush first in that case.
    JoinChain();
    GstBuffer* buffer = gst_buffer_new_memdup("cue", 3);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    // The push takes over the buffer, whatever its result.
    chain_ = std::thread([this, buffer] { last_result_ = gst_pad_push(src_, buffer); });
  }
  void JoinChain() {
    if (chain_.joinable()) chain_.join();
  }
  // Belongs to the latest push once that has been joined, which Flush does.
  GstFlowReturn last_result() { return last_result_; }
  // True stands for a show and false for a clear, in order of arrival.
  std::vector<bool> Deliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shows_;
  }
  bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] { return shows_.size() >= count; });
  }
  void ClearDeliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    shows_.clear();
  }

 private:
  // The caller owns the returned pad and must unref it. The link is checked with EXPECT, since
  // ASSERT cannot be used in a function that returns a value.
  static GstPad* LinkedSource(GstElement* element) {
    GstPad* src = gst_pad_new("src", GST_PAD_SRC);
    gst_pad_set_active(src, TRUE);
    GstPad* sinkpad = gst_element_get_static_pad(element, "sink");
    EXPECT_EQ(gst_pad_link(src, sinkpad), GST_PAD_LINK_OK);
    gst_object_unref(sinkpad);
    return src;
  }
  // Called from the sink's threads, so the list is changed under the mutex and waiters are woken
  // after each entry.
  static GstFlowReturn OnSample(GstBuffer* buffer, gpointer data) {
    auto* self = static_cast<SinkHarness*>(data);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->shows_.push_back(buffer != nullptr);
    self->cond_.notify_all();
    return GST_FLOW_OK;
  }

  GstElement* sink_;
  GstElement* audio_;
  GstPad* src_;
  GstPad* audio_src_;
  std::thread chain_;
  std::atomic<GstFlowReturn> last_result_{GST_FLOW_OK};
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<bool> shows_;
};

gint64 ElapsedUs(gint64 since) { return g_get_monotonic_time() - since; }

TEST_F(SubtitleSinkTest, SegmentRewriteFromTheAudioSegment) {
  SinkHarness harness;
  const GstClockTime s = GST_SECOND;
  // The audio segment's time (3 s) and the text segment's start (2 s) differ on purpose, so the
  // checks can tell which one was used where.
  harness.AudioSegment(1.0, 1.0, 0, 3 * s);
  harness.TextSegment(2 * s, 2 * s);
  GstSegment first = harness.SinkSegment();
  EXPECT_TRUE(harness.sink()->is_first_segment);
  EXPECT_EQ(harness.sink()->first_segment_start, 2 * s);
  EXPECT_EQ(first.start, 3 * s) << "the first segment starts at the audio segment's time";

  // A later segment with the report already made: no wait, the audio
  // segment with the text segment's stop.
  harness.AudioSegment(1.0, 2.0, 8 * s, 8 * s);  // a tempo converter's segment
  g_object_set(harness.sink(), "segment-updated", TRUE, nullptr);
  gint64 before = g_get_monotonic_time();
  harness.TextSegment(8 * s, 8 * s);
  // 300 ms lies well below the 500 ms wait, so a slow machine passes but a wait is noticed.
  EXPECT_LT(ElapsedUs(before), 300000);
  GstSegment later = harness.SinkSegment();
  EXPECT_FALSE(harness.sink()->is_first_segment);
  EXPECT_EQ(later.start, 8 * s);
  EXPECT_DOUBLE_EQ(later.rate, 2.0);
  EXPECT_DOUBLE_EQ(harness.sink()->rate, 2.0);

  // A sink that plays the rate itself: the rate stays.
  harness.AudioSegment(2.0, 1.0, 9 * s, 9 * s);
  g_object_set(harness.sink(), "segment-updated", TRUE, nullptr);
  harness.TextSegment(9 * s, 9 * s);
  EXPECT_DOUBLE_EQ(harness.sink()->rate, 2.0);

  // No report: 500 ms, then the audio segment anyway.
  harness.AudioSegment(1.0, 1.0, 12 * s, 12 * s);
  before = g_get_monotonic_time();
  harness.TextSegment(11 * s, 11 * s);
  gint64 waited = ElapsedUs(before);
  EXPECT_GE(waited, 490000);
  EXPECT_LT(waited, 900000);
  EXPECT_EQ(harness.SinkSegment().start, 12 * s);

  // The report arriving during the wait ends it.
  harness.AudioSegment(1.0, 1.0, 15 * s, 15 * s);
  std::thread reporter([&] {
    std::this_thread::sleep_for(100ms);
    g_object_set(harness.sink(), "segment-updated", TRUE, nullptr);
  });
  before = g_get_monotonic_time();
  harness.TextSegment(14 * s, 14 * s);
  waited = ElapsedUs(before);
  reporter.join();
  // The report comes after about 100 ms. Less than 400 ms proves that the wait did not run to its
  // full 500 ms.
  EXPECT_LT(waited, 400000);
  EXPECT_EQ(harness.SinkSegment().start, 15 * s);

  // During a track change the segment stays; its start is remembered.
  g_object_set(harness.sink(), "change-track", TRUE, nullptr);
  harness.AudioSegment(1.0, 1.0, 20 * s, 20 * s);
  before = g_get_monotonic_time();
  // No report was made for the 20 s audio segment, so a sink that ignored the track change would
  // wait here. The start stays at 15 s, and 17 s is kept for the drop test that HookAnswers makes.
  harness.TextSegment(17 * s, 17 * s);
  EXPECT_LT(ElapsedUs(before), 300000) << "no wait during a track change";
  EXPECT_EQ(harness.SinkSegment().start, 15 * s);
  EXPECT_EQ(harness.sink()->track_change_time, 17 * s);
}

TEST_F(SubtitleSinkTest, WithoutAnAudioSinkSegmentsPassUnchanged) {
  SinkHarness harness(false);
  harness.TextSegment(4 * GST_SECOND, 4 * GST_SECOND);
  EXPECT_EQ(harness.SinkSegment().start, 4 * GST_SECOND);
  EXPECT_FALSE(harness.sink()->have_first_segment);
  EXPECT_EQ(harness.sink()->segment.format, GST_FORMAT_UNDEFINED);
  // The out-of-segment test then works on the sink's own segment.
  GstBaseSinkClass* klass = GST_BASE_SINK_GET_CLASS(harness.sink());
  GstSegment segment = harness.SinkSegment();
  // The segment starts at 4 s: a cue from 1 s to 2 s is over by then, while one from 5 s to 6 s
  // lies inside.
  EXPECT_TRUE(klass->need_drop_buffer(GST_BASE_SINK(harness.sink()), &segment, GST_SECOND, 2 * GST_SECOND));
  EXPECT_FALSE(klass->need_drop_buffer(GST_BASE_SINK(harness.sink()), &segment, 5 * GST_SECOND, 6 * GST_SECOND));
}

TEST_F(SubtitleSinkTest, HookAnswers) {
  SinkHarness harness;
  const GstClockTime s = GST_SECOND;
  // The first text segment is treated differently, so one at 0 is sent before the one at 5 s that
  // the cases use.
  harness.AudioSegment(1.0, 1.0, 0, 0);
  harness.TextSegment(0, 0);
  harness.AudioSegment(1.0, 1.0, 5 * s, 5 * s);
  g_object_set(harness.sink(), "segment-updated", TRUE, nullptr);
  harness.TextSegment(5 * s, 5 * s);
  GstBaseSink* base = GST_BASE_SINK(harness.sink());
  GstBaseSinkClass* klass = GST_BASE_SINK_GET_CLASS(base);
  GstSegment segment = harness.SinkSegment();
  struct Case {
    const char* what;
    GstClockTime start, stop;
    gboolean drop;
  };
  // What counts is the cue's end against the start at 5 s: 6 s is kept, while an end at exactly 5
  // s leaves nothing to show and is dropped.
  for (const Case& c : {Case{"began before the start, still running: kept", 4 * s, 6 * s, FALSE},
                        Case{"over before the start: dropped", 1 * s, 2 * s, TRUE},
                        Case{"ends at the start: dropped", 3 * s, 5 * s, TRUE},
                        Case{"inside the segment: kept", 6 * s, 7 * s, FALSE}}) {
    EXPECT_EQ(klass->need_drop_buffer(base, &segment, c.start, c.stop), c.drop) << c.what;
  }
  gboolean drop = FALSE;
  // The time must come back unchanged; the decision to drop travels through the third argument.
  EXPECT_EQ(klass->update_reach_time(base, 1234, &drop), 1234u);
  EXPECT_FALSE(drop);
  GstBaseSinkClass* plain = GST_BASE_SINK_CLASS(g_type_class_peek(GST_TYPE_BASE_SINK));
  EXPECT_NE(klass->update_reach_time, plain->update_reach_time) << "overridden";
  // The base class leaves this hook null, so the answers above come from the subtitle sink's
  // class.
  EXPECT_EQ(plain->need_drop_buffer, nullptr);

  // Track change: the reference start is the new segment's start.
  g_object_set(harness.sink(), "change-track", TRUE, nullptr);
  harness.TextSegment(10 * s, 10 * s);
  // `segment` is still the old copy that starts at 5 s, so the 10 s reference must come from the
  // sink's own state. The cue from 7 s to 8 s lies inside the old segment and is dropped now.
  EXPECT_FALSE(klass->need_drop_buffer(base, &segment, 9 * s, 11 * s)) << "running across the new start";
  EXPECT_TRUE(klass->need_drop_buffer(base, &segment, 7 * s, 8 * s));
  g_object_set(harness.sink(), "change-track", FALSE, nullptr);

  // Display disabled: both hooks drop.
  g_object_set(harness.sink(), "enable-display", FALSE, nullptr);
  // The same cue from 6 s to 7 s was kept in the table above, so the property alone makes the
  // difference.
  EXPECT_TRUE(klass->need_drop_buffer(base, &segment, 6 * s, 7 * s));
  drop = FALSE;
  EXPECT_EQ(klass->update_reach_time(base, 1234, &drop), 1234u);
  EXPECT_TRUE(drop);
}

TEST_F(SubtitleSinkTest, PrerollCases) {
  SinkHarness harness;
  const GstClockTime s = GST_SECOND;
  harness.AudioSegment(1.0, 1.0, 0, 0);
  harness.TextSegment(0, 0);
  // The first preroll after preparing shows nothing.
  harness.PushAsync(0, s);
  // Nothing can be waited for when no delivery is expected, so the test allows 200 ms for a wrong
  // one.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(harness.Deliveries().empty());

  struct Case {
    const char* what;
    GstClockTime pts, duration;
    bool shown;
  };
  for (const Case& c : {Case{"starts at the position: shown", 5 * s, s, true},
                        Case{"began before the position: shown", 4 * s, 2 * s, true},
                        Case{"starts after the position: not yet", 6 * s, s, false},
                        Case{"no duration: skipped", 5 * s, GST_CLOCK_TIME_NONE, false}}) {
    harness.ClearDeliveries();
    // Also releases the buffer of the round before, which is still held in preroll on its own
    // thread.
    harness.Flush();  // clears the screen: one delivery
    ASSERT_TRUE(harness.WaitForDeliveries(1, 2s)) << c.what;
    EXPECT_FALSE(harness.Deliveries()[0]) << c.what;
    // Removes the flush's clear once it has arrived, so the next entry can come just from the
    // buffer pushed below.
    harness.ClearDeliveries();
    harness.AudioSegment(1.0, 1.0, 5 * s, 5 * s);
    // Reported before the text segment, which then passes without the 500 ms wait.
    g_object_set(harness.sink(), "segment-updated", TRUE, nullptr);
    harness.TextSegment(5 * s, 5 * s);
    // The position is 5 s. A cue from 4 s to 6 s covers it and is shown; one from 6 s to 7 s is
    // still to come and stays off.
    harness.PushAsync(c.pts, c.duration);
    if (c.shown) {
      ASSERT_TRUE(harness.WaitForDeliveries(1, 2s)) << c.what;
      EXPECT_TRUE(harness.Deliveries()[0]) << c.what;
    } else {
      std::this_thread::sleep_for(200ms);
      EXPECT_TRUE(harness.Deliveries().empty()) << c.what;
    }
  }
  harness.Flush();
  // The last buffer was not shown but still held the push in preroll, and the flush ended it. The
  // result can be read because Flush has joined the thread.
  EXPECT_EQ(harness.last_result(), GST_FLOW_FLUSHING);
}

}  // namespace

namespace {

// Deliveries racing with state changes, seek events and "enable-display"
// writes; after the stop nothing more is delivered. Meant for the asan
// build: the sink locks with GStreamer's object and preroll locks.
TEST_F(SubtitleSinkTest, DeliveriesRaceWithStateChangesSeeksAndDisplayWrites) {
  auto harness = std::make_unique<SinkHarness>();
  harness->AudioSegment(1.0, 1.0, 0, 0);
  harness->TextSegment(0, 0);
  std::atomic<bool> stop{false};
  GstPad* sinkpad = gst_element_get_static_pad(GST_ELEMENT(harness->sink()), "sink");
  // The harness's own source pad, with a reference of its own that is given back at the end.
  // Pushing on it directly allows a steady stream, where PushAsync waits for each buffer to
  // finish.
  GstPad* src = gst_pad_get_peer(sinkpad);
  gst_object_unref(sinkpad);
  std::thread pusher([&] {
    GstClockTime pts = 0;
    while (!stop) {
      GstBuffer* buffer = gst_buffer_new_memdup("cue", 3);
      GST_BUFFER_PTS(buffer) = pts;
      GST_BUFFER_DURATION(buffer) = 2 * GST_MSECOND;
      pts += 2 * GST_MSECOND;
      // A push fails at once while the sink is stopped, and the short sleep keeps the loop from
      // spinning. The buffer is gone either way, so nothing is freed here.
      if (gst_pad_push(src, buffer) != GST_FLOW_OK) std::this_thread::sleep_for(50us);
    }
  });
  GstElement* sink = GST_ELEMENT(harness->sink());
  for (int round = 0; round < 1000; ++round) {
    switch (round % 5) {
      case 0: gst_element_set_state(sink, GST_STATE_PLAYING); break;
      case 1: gst_element_set_state(sink, GST_STATE_PAUSED); break;
      case 2: g_object_set(sink, "enable-display", FALSE, nullptr); break;
      case 3: g_object_set(sink, "enable-display", TRUE, nullptr); break;
      default:
        // The rate changes from one seek to the next: round 4 is even and sends -1, round 9 is odd
        // and sends 2.
        gst_element_send_event(sink, gst_event_new_seek(round % 2 ? 2.0 : -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                                        GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, 0));
        break;
    }
    // Every hundredth round also takes the sink's pads down and up again while the pusher keeps
    // going.
    if (round % 100 == 99) {
      gst_element_set_state(sink, GST_STATE_READY);
      gst_element_set_state(sink, GST_STATE_PAUSED);
    }
    std::this_thread::sleep_for(100us);
  }
  // The base sink stops (and the sink's queue with it) on READY to NULL.
  gst_element_set_state(sink, GST_STATE_NULL);
  // Read right after the state change, with the pusher still running, so any later delivery shows
  // up as a larger count. The check for more than 0 makes sure that the race delivered something
  // at all.
  size_t at_stop = harness->Deliveries().size();
  EXPECT_GT(at_stop, 0u);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(harness->Deliveries().size(), at_stop) << "a delivery after the stop";
  stop = true;
  // With the sink in NULL a push cannot block in preroll, so the thread sees `stop` and the join
  // returns. The harness goes last, since the pusher works on its pad.
  pusher.join();
  gst_object_unref(src);
  harness.reset();
}

}  // namespace

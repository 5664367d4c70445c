// Base sink hooks, the first-frame segment and the render trace lines, on a
// small test sink driven through a harness or a real clock.
#include <gst/base/gstbasesink.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

// Test sink: records renders; optional hooks set per instance.
struct TestSink {
  GstBaseSink parent;
  std::atomic<int> rendered;
  std::atomic<int> drop_requests;
  GstClockTime delay;       // added by update_reach_time when valid
  gboolean drop_all;        // update_reach_time requests a drop
  gboolean use_reach_hook;
  GstClockTime keep_from;   // need_drop_buffer drops buffers starting before
  gboolean use_drop_hook;
  GstClockTime first_render_running_time;
};

struct TestSinkClass {
  GstBaseSinkClass parent_class;
};

G_DEFINE_TYPE(TestSink, test_sink, GST_TYPE_BASE_SINK)

GstClockTime TestSinkUpdateReachTime(GstBaseSink* sink, GstClockTime reach_time, gboolean* drop) {
  auto* self = reinterpret_cast<TestSink*>(sink);
  GstClockTime time = GST_BASE_SINK_CLASS(test_sink_parent_class)->update_reach_time(sink, reach_time, drop);
  if (!self->use_reach_hook) {
    return time;
  }
  if (self->drop_all) {
    self->drop_requests++;
    *drop = TRUE;
  }
  return GST_CLOCK_TIME_IS_VALID(self->delay) ? time + self->delay : time;
}

gboolean TestSinkNeedDropBuffer(GstBaseSink* sink, GstSegment*, GstClockTime start, GstClockTime) {
  auto* self = reinterpret_cast<TestSink*>(sink);
  return start < self->keep_from;
}

GstFlowReturn TestSinkRender(GstBaseSink* sink, GstBuffer*) {
  auto* self = reinterpret_cast<TestSink*>(sink);
  if (self->rendered++ == 0) {
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(sink));
    if (clock != nullptr) {
      self->first_render_running_time = gst_clock_get_time(clock) - gst_element_get_base_time(GST_ELEMENT(sink));
      gst_object_unref(clock);
    }
  }
  return GST_FLOW_OK;
}

void test_sink_class_init(TestSinkClass* klass) {
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  static GstStaticPadTemplate sink_template =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_set_static_metadata(element_class, "Test sink", "Sink", "records renders", "mivo");
  GstBaseSinkClass* sink_class = GST_BASE_SINK_CLASS(klass);
  sink_class->render = TestSinkRender;
  sink_class->update_reach_time = TestSinkUpdateReachTime;
}

void test_sink_init(TestSink* self) {
  self->rendered = 0;
  self->drop_requests = 0;
  self->delay = GST_CLOCK_TIME_NONE;
  self->first_render_running_time = GST_CLOCK_TIME_NONE;
}

// A second type with need_drop_buffer, since class hooks are per class.
struct DropSink {
  TestSink parent;
};
struct DropSinkClass {
  TestSinkClass parent_class;
};
G_DEFINE_TYPE(DropSink, drop_sink, test_sink_get_type())
void drop_sink_class_init(DropSinkClass* klass) { GST_BASE_SINK_CLASS(klass)->need_drop_buffer = TestSinkNeedDropBuffer; }
void drop_sink_init(DropSink*) {}

GstBuffer* MakeBuffer(GstClockTime pts, GstClockTime duration) {
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16, nullptr);
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DURATION(buffer) = duration;
  return buffer;
}

class BaseSinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }

  // Harness around a fresh sink, with caps and a time segment starting at 0.
  GstHarness* MakeHarness(GType type, const char* caps, gboolean sync) {
    GstElement* sink = GST_ELEMENT(g_object_new(type, nullptr));
    gst_base_sink_set_sync(GST_BASE_SINK(sink), sync);
    GstHarness* harness = gst_harness_new_with_element(sink, "sink", nullptr);
    gst_object_unref(sink);
    gst_harness_set_src_caps_str(harness, caps);
    return harness;
  }

  static TestSink* SinkOf(GstHarness* harness) { return reinterpret_cast<TestSink*>(harness->element); }

  static guint64 Stat(GstElement* sink, const char* field) {
    GstStructure* stats = nullptr;
    g_object_get(sink, "stats", &stats, nullptr);
    guint64 value = 0;
    gst_structure_get_uint64(stats, field, &value);
    gst_structure_free(stats);
    return value;
  }
};

TEST_F(BaseSinkTest, WithoutOverridesEveryBufferIsRendered) {
  GstHarness* harness = MakeHarness(test_sink_get_type(), "video/x-raw", FALSE);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(gst_harness_push(harness, MakeBuffer(i * 40 * GST_MSECOND, 40 * GST_MSECOND)), GST_FLOW_OK);
  }
  EXPECT_EQ(SinkOf(harness)->rendered, 5);
  EXPECT_EQ(Stat(harness->element, "dropped"), 0u);
  gst_harness_teardown(harness);
}

// update_reach_time runs only when the sink syncs on a clock; use a pipeline
// on the system clock.
TEST_F(BaseSinkTest, ReachTimeHookMovesAndDropsRenders) {
  struct Case {
    const char* name;
    gboolean drop_all;
    GstClockTime delay;
  } cases[] = {
      {"later reach time", FALSE, 300 * GST_MSECOND},
      {"drop every buffer", TRUE, GST_CLOCK_TIME_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    auto* sink = reinterpret_cast<TestSink*>(g_object_new(test_sink_get_type(), nullptr));
    sink->use_reach_hook = TRUE;
    sink->drop_all = c.drop_all;
    sink->delay = c.delay;
    g_object_set(source, "format", GST_FORMAT_TIME, "caps", gst_caps_new_empty_simple("video/x-raw"), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, GST_ELEMENT(sink), nullptr);
    ASSERT_TRUE(gst_element_link(source, GST_ELEMENT(sink)));
    for (int i = 0; i < 4; ++i) {
      GstFlowReturn ret;
      g_signal_emit_by_name(source, "push-buffer", MakeBuffer(i * 10 * GST_MSECOND, 10 * GST_MSECOND), &ret);
    }
    GstFlowReturn eos_ret;
    g_signal_emit_by_name(source, "end-of-stream", &eos_ret);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
    gst_message_unref(message);
    if (c.drop_all) {
      // The preroll buffer is not synchronised; every buffer that is, drops.
      EXPECT_EQ(sink->rendered, 0);
      EXPECT_EQ(Stat(GST_ELEMENT(sink), "dropped"), 4u);
      EXPECT_EQ(sink->drop_requests, 5);  // four buffers and the EOS, which is still synchronised
    } else {
      EXPECT_EQ(sink->rendered, 4);
      EXPECT_GE(sink->first_render_running_time, 300 * GST_MSECOND);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
  }
}

TEST_F(BaseSinkTest, NeedDropBufferReplacesTheSegmentTest) {
  GstHarness* harness = MakeHarness(drop_sink_get_type(), "video/x-raw", FALSE);
  SinkOf(harness)->keep_from = 100 * GST_MSECOND;
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.start = 200 * GST_MSECOND;  // buffers before this would be dropped upstream-style
  segment.time = segment.start;
  gst_harness_push_event(harness, gst_event_new_segment(&segment));
  // 0 ms: the hook drops; 120 ms: outside the segment but the hook keeps it.
  gst_harness_push(harness, MakeBuffer(0, 10 * GST_MSECOND));
  gst_harness_push(harness, MakeBuffer(120 * GST_MSECOND, 10 * GST_MSECOND));
  gst_harness_push(harness, MakeBuffer(250 * GST_MSECOND, 10 * GST_MSECOND));
  EXPECT_EQ(SinkOf(harness)->rendered, 2);
  gst_harness_teardown(harness);
}

TEST_F(BaseSinkTest, FirstFrameSegmentOnlyBeforeTheFirstBuffer) {
  GstHarness* harness = MakeHarness(test_sink_get_type(), "video/x-raw", FALSE);
  GstBaseSink* sink = GST_BASE_SINK(harness->element);
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.start = 500 * GST_MSECOND;
  segment.flags = GST_SEGMENT_FLAG_FIRST_FRAME;
  EXPECT_TRUE(gst_harness_push_event(harness, gst_event_new_segment(&segment)));
  GST_OBJECT_LOCK(sink);
  EXPECT_EQ(sink->segment.start, 500 * GST_MSECOND);
  GST_OBJECT_UNLOCK(sink);

  gst_harness_push(harness, MakeBuffer(600 * GST_MSECOND, 10 * GST_MSECOND));
  segment.start = 900 * GST_MSECOND;
  EXPECT_TRUE(gst_harness_push_event(harness, gst_event_new_segment(&segment)));
  GST_OBJECT_LOCK(sink);
  EXPECT_EQ(sink->segment.start, 500 * GST_MSECOND);
  GST_OBJECT_UNLOCK(sink);

  // An ordinary segment still applies.
  segment.flags = GST_SEGMENT_FLAG_NONE;
  EXPECT_TRUE(gst_harness_push_event(harness, gst_event_new_segment(&segment)));
  GST_OBJECT_LOCK(sink);
  EXPECT_EQ(sink->segment.start, 900 * GST_MSECOND);
  GST_OBJECT_UNLOCK(sink);
  gst_harness_teardown(harness);
}

// Renders `count` buffers in real time `interval_ms` apart, with one extra
// pause before the buffer at `pause_at`, and returns the sink's trace lines
// with the bounds of the real time the renders took (each render happens
// within its push; a loaded machine stretches the sleeps).
struct TraceLines {
  size_t first_recv;
  size_t first_render;
  size_t fps;
  size_t late;
  gint64 span_min_us;  // first render to last, at least
  gint64 span_max_us;  // and at most
  gint64 gap_max_us;   // longest time between two renders, at most
};

TraceLines RenderAndTrace(const char* caps, int count, int interval_ms, int pause_at, int pause_ms) {
  testing::DebugLogCapture log("basesink", GST_LEVEL_DEBUG);
  GstHarness* harness = gst_harness_new_with_element(GST_ELEMENT(g_object_new(test_sink_get_type(), nullptr)),
                                                     "sink", nullptr);
  gst_object_unref(harness->element);
  gst_base_sink_set_sync(GST_BASE_SINK(harness->element), FALSE);
  gst_harness_set_src_caps_str(harness, caps);
  gint64 first_before = 0, first_after = 0, last_before = 0, last_after = 0, gap_max = 0;
  for (int i = 0; i < count; ++i) {
    if (i == pause_at) {
      g_usleep(pause_ms * 1000);
    }
    gint64 before = g_get_monotonic_time();
    gst_harness_push(harness, MakeBuffer(i * interval_ms * GST_MSECOND, interval_ms * GST_MSECOND));
    gint64 after = g_get_monotonic_time();
    if (i == 0) {
      first_before = before;
      first_after = after;
    } else {
      gap_max = std::max(gap_max, after - last_before);
    }
    last_before = before;
    last_after = after;
    g_usleep(interval_ms * 1000);
  }
  gst_harness_teardown(harness);
  return {log.Matching("KPI-TRACE: recv first").size(), log.Matching("KPI-TRACE: render first").size(),
          log.Matching("KPI-TRACE: fps=").size(), log.Matching("KPI-TRACE: render_time_diff=").size(),
          last_before - first_after, last_after - first_before, gap_max};
}

TEST_F(BaseSinkTest, VideoRenderTraces) {
  // 1.4 s at 25 frames per second with one 150 ms gap.
  TraceLines lines = RenderAndTrace("video/x-raw", 35, 40, 20, 150);
  EXPECT_EQ(lines.first_recv, 1u);
  EXPECT_EQ(lines.first_render, 1u);
  // A line a second of rendering: reports are at least a second apart, and
  // less than a second and a gap, with less than a second after the last.
  // Unloaded that is exactly one line.
  const gint64 second = G_USEC_PER_SEC;
  EXPECT_GE(lines.fps, 1u);
  EXPECT_LE(static_cast<gint64>(lines.fps), lines.span_max_us / second) << lines.span_max_us;
  EXPECT_GT(static_cast<gint64>(lines.fps) * (second + lines.gap_max_us) + second, lines.span_min_us)
      << lines.span_min_us << " " << lines.gap_max_us;
  EXPECT_GE(lines.late, 1u);
}

TEST_F(BaseSinkTest, AudioSinkLogsFirstFramesButNoFrameRate) {
  TraceLines lines = RenderAndTrace("audio/x-raw", 30, 40, 10, 150);
  EXPECT_EQ(lines.first_recv, 1u);
  EXPECT_EQ(lines.first_render, 1u);
  EXPECT_EQ(lines.fps, 0u);
  EXPECT_EQ(lines.late, 0u);
}

TEST_F(BaseSinkTest, StreamGroupDoneLetsPlayingToPausedCompleteWithoutPreroll) {
  GstElement* sink = GST_ELEMENT(g_object_new(test_sink_get_type(), nullptr));
  gst_object_ref_sink(sink);
  gst_base_sink_set_stream_group_done(GST_BASE_SINK(sink), TRUE);
  gst_element_set_state(sink, GST_STATE_PAUSED);
  EXPECT_FALSE(gst_base_sink_get_stream_group_done(GST_BASE_SINK(sink)));  // cleared with eos
  gst_element_set_state(sink, GST_STATE_NULL);
  gst_object_unref(sink);

  // A rendered buffer leaves the sink without preroll in PLAYING.
  for (gboolean done : {gboolean(FALSE), gboolean(TRUE)}) {
    GstHarness* harness = MakeHarness(test_sink_get_type(), "audio/x-raw", FALSE);
    gst_harness_push(harness, MakeBuffer(0, 10 * GST_MSECOND));
    ASSERT_EQ(SinkOf(harness)->rendered, 1);
    gst_base_sink_set_async_enabled(GST_BASE_SINK(harness->element), TRUE);
    gst_base_sink_set_stream_group_done(GST_BASE_SINK(harness->element), done);
    EXPECT_EQ(gst_element_set_state(harness->element, GST_STATE_PAUSED),
              done ? GST_STATE_CHANGE_SUCCESS : GST_STATE_CHANGE_ASYNC);
    gst_harness_teardown(harness);
  }
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

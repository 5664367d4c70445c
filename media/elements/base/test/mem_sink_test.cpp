#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "element_base_test_elements.h"
#include "gst_mem_sink.h"
#include "gst_test_env.h"

namespace {

using MIVO::Media::testing::GLogCapture;

class MemSinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MIVO::Media::testing::InitGstOnce();
    RegisterElementBaseTestElements();
  }
};

GstElement* Launch(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  return pipeline;
}

// Plays until EOS or an error; true at EOS.
bool RunToEos(GstElement* pipeline) {
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return eos;
}

// What the application's callbacks saw.
struct AppRecord {
  std::mutex lock;
  int eos = 0;
  int prerolls = 0;
  std::vector<GstClockTime> samples;
  std::vector<GstFlowReturn> app_render_results;
  std::vector<guint64> sample_offsets;
};

void OnEos(GstMemSink*, gpointer data) {
  auto* record = static_cast<AppRecord*>(data);
  std::lock_guard<std::mutex> guard(record->lock);
  ++record->eos;
}

GstFlowReturn OnPreroll(GstMemSink* sink, GstBuffer* buffer, gpointer data) {
  auto* record = static_cast<AppRecord*>(data);
  GstFlowReturn ret = gst_mem_sink_app_preroll_render(sink, buffer);
  std::lock_guard<std::mutex> guard(record->lock);
  ++record->prerolls;
  record->app_render_results.push_back(ret);
  return GST_FLOW_OK;
}

GstFlowReturn OnSample(GstMemSink* sink, GstBuffer* buffer, gpointer data) {
  auto* record = static_cast<AppRecord*>(data);
  GstFlowReturn ret = gst_mem_sink_app_render(sink, buffer);
  std::lock_guard<std::mutex> guard(record->lock);
  record->samples.push_back(GST_BUFFER_PTS(buffer));
  record->sample_offsets.push_back(GST_BUFFER_OFFSET(buffer));
  record->app_render_results.push_back(ret);
  return GST_FLOW_OK;
}

GstMemSinkCallbacks kRecordingCallbacks = {OnEos, OnPreroll, OnSample};

TEST_F(MemSinkTest, DeliversPrerollSamplesAndEosThroughTheSubclass) {
  GstElement* pipeline = Launch(
      "videotestsrc num-buffers=100 ! video/x-raw,width=320,height=240 ! testmemsink name=sink caps=video/x-raw "
      "sync=false");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  AppRecord record;
  gst_mem_sink_set_callback(GST_MEM_SINK(sink), &kRecordingCallbacks, &record, nullptr);
  ASSERT_TRUE(RunToEos(pipeline));

  EXPECT_EQ(record.prerolls, 1);
  EXPECT_EQ(record.eos, 1);
  ASSERT_EQ(record.samples.size(), 100u);
  for (size_t i = 1; i < record.samples.size(); ++i) {
    EXPECT_LT(record.samples[i - 1], record.samples[i]) << i;
  }
  for (GstFlowReturn ret : record.app_render_results) EXPECT_EQ(ret, GST_FLOW_OK);

  // The subclass saw: one preroll app render, then per buffer a stream
  // render followed by the application's non-preroll app render.
  std::vector<TestMemSinkCall> calls = gst_test_mem_sink_calls(GST_TEST_MEM_SINK(sink));
  std::vector<TestMemSinkCall> renders;
  for (const auto& call : calls) {
    if (call.kind != TestMemSinkCall::PROPOSE_ALLOCATION) renders.push_back(call);
  }
  ASSERT_EQ(renders.size(), 201u);
  EXPECT_EQ(renders[0].kind, TestMemSinkCall::APP_RENDER);
  EXPECT_TRUE(renders[0].is_preroll);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(renders[1 + 2 * i].kind, TestMemSinkCall::STREAM_RENDER) << i;
    EXPECT_EQ(renders[2 + 2 * i].kind, TestMemSinkCall::APP_RENDER) << i;
    EXPECT_FALSE(renders[2 + 2 * i].is_preroll) << i;
    EXPECT_EQ(renders[2 + 2 * i].pts, record.samples[i]) << i;
  }
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

TEST_F(MemSinkTest, StreamRenderMayReplaceTheApplicationsBuffer) {
  GstElement* pipeline = Launch(
      "videotestsrc num-buffers=5 ! video/x-raw,width=64,height=48 ! testmemsink name=sink caps=video/x-raw "
      "replace-buffer=true sync=false");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  AppRecord record;
  gst_mem_sink_set_callback(GST_MEM_SINK(sink), &kRecordingCallbacks, &record, nullptr);
  ASSERT_TRUE(RunToEos(pipeline));
  ASSERT_EQ(record.sample_offsets.size(), 5u);
  for (guint64 offset : record.sample_offsets) EXPECT_EQ(offset, kTestMemSinkReplacementOffset);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

TEST_F(MemSinkTest, AppRenderBeforeStartIsFlushingWithoutTheSubclass) {
  GstElement* sink = gst_element_factory_make("testmemsink", nullptr);
  gst_object_ref_sink(sink);
  GstBuffer* buffer = gst_buffer_new();
  EXPECT_EQ(gst_mem_sink_app_render(GST_MEM_SINK(sink), buffer), GST_FLOW_FLUSHING);
  EXPECT_EQ(gst_mem_sink_app_preroll_render(GST_MEM_SINK(sink), buffer), GST_FLOW_FLUSHING);
  EXPECT_TRUE(gst_test_mem_sink_calls(GST_TEST_MEM_SINK(sink)).empty());
  // Started (the base sink starts leaving NULL) it reaches the subclass;
  // stopped again it does not.
  ASSERT_NE(gst_element_set_state(sink, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  EXPECT_EQ(gst_mem_sink_app_render(GST_MEM_SINK(sink), buffer), GST_FLOW_OK);
  gst_element_set_state(sink, GST_STATE_NULL);
  EXPECT_EQ(gst_mem_sink_app_render(GST_MEM_SINK(sink), buffer), GST_FLOW_FLUSHING);
  EXPECT_EQ(gst_test_mem_sink_calls(GST_TEST_MEM_SINK(sink)).size(), 1u);
  gst_buffer_unref(buffer);

  GLogCapture own("gst_element_base");
  EXPECT_EQ(gst_mem_sink_app_render(nullptr, nullptr), GST_FLOW_ERROR);
  EXPECT_EQ(gst_mem_sink_app_preroll_render(nullptr, nullptr), GST_FLOW_ERROR);
  std::vector<std::string> lines = own.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("mem_sink != nullptr"), std::string::npos);
  EXPECT_NE(lines[1].find("memsink != nullptr"), std::string::npos);
  gst_object_unref(sink);
}

struct NotifyCount {
  std::atomic<int> first{0};
  std::atomic<int> second{0};
};
void CountRelease(gpointer data) { ++*static_cast<std::atomic<int>*>(data); }

TEST_F(MemSinkTest, ReplacingCallbacksReleasesTheFirstUserDataOnce) {
  GstElement* sink = gst_element_factory_make("testmemsink", nullptr);
  gst_object_ref_sink(sink);
  NotifyCount count;
  GstMemSinkCallbacks callbacks = {nullptr, nullptr, nullptr};
  gst_mem_sink_set_callback(GST_MEM_SINK(sink), &callbacks, &count.first, CountRelease);
  gst_mem_sink_set_callback(GST_MEM_SINK(sink), &callbacks, &count.second, CountRelease);
  EXPECT_EQ(count.first, 1);
  EXPECT_EQ(count.second, 0);
  gst_object_unref(sink);  // dispose releases the second
  EXPECT_EQ(count.first, 1);
  EXPECT_EQ(count.second, 1);
}

TEST_F(MemSinkTest, PropertiesStartingValuesAndMetadata) {
  GstElement* sink = gst_element_factory_make("testmemsink", nullptr);
  gst_object_ref_sink(sink);
  guint capacity = 0;
  guint wait = 0;
  GstCaps* caps = nullptr;
  g_object_get(sink, "max-pool-capacity", &capacity, "wait-time", &wait, "caps", &caps, nullptr);
  EXPECT_EQ(capacity, 5u);
  EXPECT_EQ(wait, 5000u);
  EXPECT_EQ(caps, nullptr);
  GParamSpec* wait_spec = g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "wait-time");
  EXPECT_EQ(G_PARAM_SPEC_UINT(wait_spec)->default_value, 5u);
  EXPECT_STREQ(g_param_spec_get_blurb(wait_spec),
               "The longest waiting time for single try to acquire buffer from buffer pool (0 == meanlessly)");

  g_object_set(sink, "max-pool-capacity", 0u, "wait-time", 0u, nullptr);
  g_object_get(sink, "max-pool-capacity", &capacity, "wait-time", &wait, nullptr);
  EXPECT_EQ(capacity, 5u) << "0 is ignored";
  EXPECT_EQ(wait, 0u) << "0 is stored";
  g_object_set(sink, "max-pool-capacity", 9u, nullptr);
  g_object_get(sink, "max-pool-capacity", &capacity, nullptr);
  EXPECT_EQ(capacity, 9u);

  GstElementClass* klass = GST_ELEMENT_CLASS(g_type_class_peek(GST_TYPE_MEM_SINK));
  EXPECT_STREQ(gst_element_class_get_metadata(klass, GST_ELEMENT_METADATA_LONGNAME), "MemSink");
  EXPECT_STREQ(gst_element_class_get_metadata(klass, GST_ELEMENT_METADATA_DESCRIPTION),
               "Output to memory and allow the application to get access to the memory");
  EXPECT_TRUE(G_TYPE_IS_ABSTRACT(GST_TYPE_MEM_SINK));
  gst_object_unref(sink);
}

// get-caps against "caps" (filter order first), set-caps refused without
// "caps", SEEKING answered "not seekable".
TEST_F(MemSinkTest, CapsAndSeekingQueries) {
  GstElement* sink = gst_element_factory_make("testmemsink", nullptr);
  gst_object_ref_sink(sink);
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  GstCaps* any = gst_pad_query_caps(pad, nullptr);
  EXPECT_TRUE(gst_caps_is_any(any)) << "no caps: the template";
  gst_caps_unref(any);

  GstCaps* stored = gst_caps_from_string("video/x-raw,format=NV12; video/x-raw,format=I420");
  g_object_set(sink, "caps", stored, nullptr);
  GstCaps* filter = gst_caps_from_string("video/x-raw,format=I420; video/x-raw,format=NV12; audio/x-raw");
  GstCaps* result = gst_pad_query_caps(pad, filter);
  ASSERT_EQ(gst_caps_get_size(result), 2u);
  EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(result, 0), "format"), "I420");
  gst_caps_unref(result);
  gst_caps_unref(filter);
  GstCaps* read = nullptr;
  g_object_get(sink, "caps", &read, nullptr);
  EXPECT_TRUE(gst_caps_is_equal(read, stored));
  EXPECT_NE(read, stored) << "a copy is stored";
  gst_caps_unref(read);
  gst_caps_unref(stored);
  g_object_set(sink, "caps", nullptr, nullptr);
  g_object_get(sink, "caps", &read, nullptr);
  EXPECT_EQ(read, nullptr);

  GstQuery* seeking = gst_query_new_seeking(GST_FORMAT_TIME);
  EXPECT_TRUE(gst_pad_query(pad, seeking));
  GstFormat format;
  gboolean seekable = TRUE;
  gint64 start = 1, end = 1;
  gst_query_parse_seeking(seeking, &format, &seekable, &start, &end);
  EXPECT_EQ(format, GST_FORMAT_TIME);
  EXPECT_FALSE(seekable);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, -1);
  gst_query_unref(seeking);
  gst_object_unref(pad);
  gst_object_unref(sink);

  // Without "caps" every set-caps is refused: the stream does not negotiate.
  GstElement* pipeline = Launch("videotestsrc num-buffers=3 ! testmemsink sync=false");
  EXPECT_FALSE(RunToEos(pipeline));
  gst_object_unref(pipeline);
}

// Callbacks replaced 1,000 times while the sink renders: every destroy
// notify runs once, nothing crashes.
TEST_F(MemSinkTest, CallbackReplacementRacesWithRendering) {
  GstElement* pipeline = Launch(
      "videotestsrc is-live=false ! video/x-raw,width=64,height=48 ! testmemsink name=sink caps=video/x-raw "
      "sync=false");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  std::atomic<int> installed{0};
  std::atomic<int> released{0};
  struct Data {
    AppRecord record;
    std::atomic<int>* released;
  };
  auto release = [](gpointer data) {
    auto* d = static_cast<Data*>(data);
    ++*d->released;
    delete d;
  };
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
  for (int round = 0; round < 1000; ++round) {
    auto* data = new Data{{}, &released};
    ++installed;
    gst_mem_sink_set_callback(GST_MEM_SINK(sink), &kRecordingCallbacks, data, release);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  EXPECT_EQ(released.load(), installed.load());
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "element_base_test_elements.h"
#include "gst_mem_src.h"
#include "gst_test_env.h"

namespace {

using MIVO::Media::testing::GLogCapture;

constexpr int kFrames = 300;
constexpr const char* kCaps = "video/x-raw,format=NV12,width=320,height=240,framerate=30/1";

// A memory source subclass that fills none of the class functions.
struct GstBareMemSrc {
  GstMemSrc parent;
};
struct GstBareMemSrcClass {
  GstMemSrcClass parent_class;
};
G_DEFINE_TYPE(GstBareMemSrc, gst_bare_mem_src, GST_TYPE_MEM_SRC)
void gst_bare_mem_src_class_init(GstBareMemSrcClass*) {}
void gst_bare_mem_src_init(GstBareMemSrc*) {}

class MemSrcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MIVO::Media::testing::InitGstOnce();
    RegisterElementBaseTestElements();
  }
};

// The application side: woken by each availability report, it pulls a
// buffer, writes its frame number into every byte and pushes it back.
class Feeder {
 public:
  explicit Feeder(GstMemSrc* src, std::function<int()> delivered = nullptr)
      : src_(src), delivered_(std::move(delivered)) {}
  ~Feeder() { Stop(); }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

  void Start() { thread_ = std::thread([this] { Run(); }); }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    cond_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void Announce() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++available_;
    ++announcements_;
    cond_.notify_all();
  }
  int announcements() {
    std::lock_guard<std::mutex> lock(mutex_);
    return announcements_;
  }

  static GstFlowReturn Callback(GstMemSrc*, gpointer data) {
    static_cast<Feeder*>(data)->Announce();
    return GST_FLOW_OK;
  }
  static GstFlowReturn Signal(GstMemSrc*, gpointer data) {
    static_cast<Feeder*>(data)->Announce();
    return GST_FLOW_OK;
  }

 private:
  void Run() {
    int frame = 0;
    while (frame < kFrames) {
      std::unique_lock<std::mutex> lock(mutex_);
      cond_.wait(lock, [&] { return stopping_ || available_ > 0; });
      if (stopping_) return;
      --available_;
      lock.unlock();
      GstBuffer* buffer = gst_mem_src_pull_buffer(src_);
      if (buffer == nullptr) continue;  // the report raced with another pull
      GstMapInfo map;
      if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        memset(map.data, frame & 0xFF, map.size);
        gst_buffer_unmap(buffer, &map);
      }
      GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame, GST_SECOND, 30);
      GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(frame);
      ++frame;
      if (gst_mem_src_push_buffer(src_, buffer) != GST_FLOW_OK) return;
    }
    // EOS unlocks the source at once: send it once the queue has drained.
    while (delivered_ != nullptr && delivered_() < kFrames) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (cond_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stopping_; })) return;
    }
    gst_element_send_event(GST_ELEMENT(src_), gst_event_new_eos());
  }

  GstMemSrc* src_;
  std::function<int()> delivered_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cond_;
  int available_ = 0;
  int announcements_ = 0;
  bool stopping_ = false;
};

// What reached the sink: frame numbers and whether each buffer's bytes all
// carried its number.
struct Received {
  std::mutex lock;
  std::vector<guint64> frames;
  int bad_contents = 0;
};

void OnHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
  auto* received = static_cast<Received*>(data);
  GstMapInfo map;
  bool good = false;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    auto expected = static_cast<guint8>(GST_BUFFER_OFFSET(buffer) & 0xFF);
    good = map.size == 320 * 240 * 3 / 2;
    for (gsize i = 0; good && i < map.size; i += 97) good = map.data[i] == expected;
    gst_buffer_unmap(buffer, &map);
  }
  std::lock_guard<std::mutex> guard(received->lock);
  received->frames.push_back(GST_BUFFER_OFFSET(buffer));
  if (!good) ++received->bad_contents;
}

enum class Drive { CALLBACK, SIGNAL, BOTH };

// Runs testmemsrc ! fakesink with the feeder driven as asked; true at EOS.
bool Feed(Drive drive, Received* received, int* signal_emissions, int* announcements) {
  std::string description = std::string("testmemsrc name=src caps=\"") + kCaps +
                            "\" ! fakesink name=sink sync=false signal-handoffs=true";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  EXPECT_EQ(error, nullptr);
  g_clear_error(&error);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_signal_connect(sink, "handoff", G_CALLBACK(OnHandoff), received);
  Feeder feeder(GST_MEM_SRC(src), [received] {
    std::lock_guard<std::mutex> guard(received->lock);
    return static_cast<int>(received->frames.size());
  });
  std::atomic<int> emissions{0};
  struct SignalData {
    Feeder* feeder;
    std::atomic<int>* emissions;
  } signal_data{&feeder, &emissions};
  if (drive != Drive::CALLBACK) {
    g_object_set(src, "emit-signals", TRUE, nullptr);
    g_signal_connect(src, "buffer-available", G_CALLBACK(+[](GstElement*, gpointer data) -> GstFlowReturn {
                       auto* d = static_cast<SignalData*>(data);
                       ++*d->emissions;
                       d->feeder->Announce();
                       return GST_FLOW_OK;
                     }),
                     &signal_data);
  }
  if (drive != Drive::SIGNAL) {
    gst_mem_src_set_callback(GST_MEM_SRC(src), &Feeder::Callback, &feeder, nullptr);
  }
  feeder.Start();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  feeder.Stop();
  *signal_emissions = emissions.load();
  *announcements = feeder.announcements();
  gst_object_unref(src);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return eos;
}

TEST_F(MemSrcTest, ApplicationThreadFeedsBuffersWithTheirContents) {
  struct Case {
    const char* what;
    Drive drive;
    bool expect_signals;
  };
  for (const Case& c : {Case{"callback", Drive::CALLBACK, false}, Case{"emit-signals", Drive::SIGNAL, true},
                        Case{"both: only the callback", Drive::BOTH, false}}) {
    Received received;
    int emissions = 0;
    int announcements = 0;
    ASSERT_TRUE(Feed(c.drive, &received, &emissions, &announcements)) << c.what;
    ASSERT_EQ(received.frames.size(), static_cast<size_t>(kFrames)) << c.what;
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(received.frames[i], static_cast<guint64>(i)) << c.what;
    EXPECT_EQ(received.bad_contents, 0) << c.what;
    EXPECT_GE(announcements, kFrames) << c.what;
    if (c.expect_signals) {
      EXPECT_EQ(emissions, announcements) << c.what;
    } else {
      EXPECT_EQ(emissions, 0) << c.what;
    }
  }
}

TEST_F(MemSrcTest, StartingValuesAndDeclaredDefaults) {
  GstElement* src = gst_element_factory_make("testmemsrc", nullptr);
  gst_object_ref_sink(src);
  guint num = 0;
  guint size = 0;
  gboolean emit = TRUE;
  g_object_get(src, "buffer-num", &num, "buffer-size", &size, "emit-signals", &emit, nullptr);
  EXPECT_EQ(num, 8u);
  EXPECT_EQ(size, 41920u);
  EXPECT_FALSE(emit);
  for (const char* name : {"buffer-num", "buffer-size"}) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(src), name);
    EXPECT_EQ(G_PARAM_SPEC_UINT(spec)->default_value, 0u) << name;
    EXPECT_EQ(G_PARAM_SPEC_UINT(spec)->maximum, static_cast<guint>(G_MAXINT32)) << name;
  }
  GParamSpec* emit_spec = g_object_class_find_property(G_OBJECT_GET_CLASS(src), "emit-signals");
  EXPECT_STREQ(g_param_spec_get_blurb(emit_spec), "Emit new-preroll and new-sample signals");
  g_object_set(src, "buffer-num", 3u, "buffer-size", 1000u, "emit-signals", TRUE, nullptr);
  g_object_get(src, "buffer-num", &num, "buffer-size", &size, "emit-signals", &emit, nullptr);
  EXPECT_EQ(num, 3u);
  EXPECT_EQ(size, 1000u);
  EXPECT_TRUE(emit);
  EXPECT_TRUE(gst_base_src_is_live(GST_BASE_SRC(src)));
  EXPECT_TRUE(G_TYPE_IS_ABSTRACT(GST_TYPE_MEM_SRC));
  gst_object_unref(src);
}

TEST_F(MemSrcTest, AvailabilityWithNeitherCallbackNorSignalsIsOk) {
  GstElement* src = gst_element_factory_make("testmemsrc", nullptr);
  gst_object_ref_sink(src);
  std::atomic<int> emissions{0};
  g_signal_connect(src, "buffer-available", G_CALLBACK(+[](GstElement*, gpointer data) -> GstFlowReturn {
                     ++*static_cast<std::atomic<int>*>(data);
                     return GST_FLOW_EOS;
                   }),
                   &emissions);
  EXPECT_EQ(gst_mem_src_buffer_available(GST_MEM_SRC(src)), GST_FLOW_OK);
  EXPECT_EQ(emissions.load(), 0);
  g_object_set(src, "emit-signals", TRUE, nullptr);
  EXPECT_EQ(gst_mem_src_buffer_available(GST_MEM_SRC(src)), GST_FLOW_EOS) << "the handler's result";
  EXPECT_EQ(emissions.load(), 1);
  EXPECT_EQ(gst_mem_src_pull_buffer(GST_MEM_SRC(src)), nullptr) << "not started: no pool";

  GLogCapture own("gst_element_base");
  EXPECT_EQ(gst_mem_src_buffer_available(nullptr), GST_FLOW_ERROR);
  EXPECT_EQ(gst_mem_src_pull_buffer(nullptr), nullptr);
  EXPECT_EQ(gst_mem_src_push_buffer(nullptr, nullptr), GST_FLOW_ERROR);
  gst_mem_src_set_callback(nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> lines = own.Take();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("memsrc != nullptr && memsrc->priv != nullptr"), std::string::npos);
  EXPECT_NE(lines[1].find("memsrc != nullptr"), std::string::npos);
  gst_object_unref(src);
}

TEST_F(MemSrcTest, MissingClassFunctionsAreErrors) {
  GstElement* src = GST_ELEMENT(g_object_new(gst_bare_mem_src_get_type(), nullptr));
  gst_object_ref_sink(src);
  MIVO::Media::testing::DebugLogCapture errors("memsrc", GST_LEVEL_ERROR);
  EXPECT_EQ(gst_mem_src_pull_buffer(GST_MEM_SRC(src)), nullptr);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16, nullptr);
  // The reference is handed over either way: nothing leaks (asan).
  EXPECT_EQ(gst_mem_src_push_buffer(GST_MEM_SRC(src), buffer), GST_FLOW_ERROR);
  EXPECT_EQ(errors.Matching("there is no pull buffer function").size(), 1u);
  EXPECT_EQ(errors.Matching("there is no push buffer function").size(), 1u);
  GstBuffer* pulled = nullptr;
  g_signal_emit_by_name(src, "pull-buffer", &pulled);
  EXPECT_EQ(pulled, nullptr) << "the signal has the class handler, here none";

  GstCaps* caps = gst_caps_from_string(kCaps);
  g_object_set(src, "caps", caps, nullptr);
  GstCaps* read = nullptr;
  g_object_get(src, "caps", &read, nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(gst_caps_is_equal(read, caps));
  gst_caps_unref(read);
  gst_caps_unref(caps);
  gst_object_unref(src);
}

TEST_F(MemSrcTest, SetCallbackKeepsTheEarlierNotifyUntilDispose) {
  GstElement* src = gst_element_factory_make("testmemsrc", nullptr);
  gst_object_ref_sink(src);
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  auto count = [](gpointer data) { ++*static_cast<std::atomic<int>*>(data); };
  gst_mem_src_set_callback(GST_MEM_SRC(src), &Feeder::Callback, &first, count);
  gst_mem_src_set_callback(GST_MEM_SRC(src), &Feeder::Callback, &second, count);
  EXPECT_EQ(first.load(), 0);
  gst_object_unref(src);
  EXPECT_EQ(first.load(), 0);
  EXPECT_EQ(second.load(), 1);
}

TEST_F(MemSrcTest, PushOnlyNeverSeekableCapsSetDirectly) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      (std::string("testmemsrc name=src caps=\"") + kCaps + "\" ! fakesink name=sink").c_str(), &error);
  ASSERT_EQ(error, nullptr);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  GstPad* pad = gst_element_get_static_pad(src, "src");

  GstQuery* scheduling = gst_query_new_scheduling();
  ASSERT_TRUE(gst_pad_query(pad, scheduling));
  EXPECT_EQ(gst_query_get_n_scheduling_modes(scheduling), 1u);
  EXPECT_EQ(gst_query_parse_nth_scheduling_mode(scheduling, 0), GST_PAD_MODE_PUSH);
  EXPECT_FALSE(gst_query_has_scheduling_mode(scheduling, GST_PAD_MODE_PULL));
  GstSchedulingFlags flags;
  gint minsize = 0, maxsize = 0, align = 7;
  gst_query_parse_scheduling(scheduling, &flags, &minsize, &maxsize, &align);
  EXPECT_EQ(flags, GST_SCHEDULING_FLAG_SEQUENTIAL);
  EXPECT_EQ(minsize, 1);
  EXPECT_EQ(maxsize, -1);
  EXPECT_EQ(align, 0);
  gst_query_unref(scheduling);

  GstQuery* seeking = gst_query_new_seeking(GST_FORMAT_TIME);
  gboolean seekable = TRUE;
  if (gst_pad_query(pad, seeking)) gst_query_parse_seeking(seeking, nullptr, &seekable, nullptr, nullptr);
  EXPECT_FALSE(seekable);
  gst_query_unref(seeking);

  // Playing negotiates: the pad carries the "caps" property's caps as set.
  Feeder feeder(GST_MEM_SRC(src));
  gst_mem_src_set_callback(GST_MEM_SRC(src), &Feeder::Callback, &feeder, nullptr);
  feeder.Start();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstCaps* current = nullptr;
  for (int i = 0; i < 100 && current == nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    current = gst_pad_get_current_caps(pad);
  }
  ASSERT_NE(current, nullptr);
  GstCaps* expected = gst_caps_from_string(kCaps);
  EXPECT_TRUE(gst_caps_is_equal(current, expected));
  gst_caps_unref(expected);
  gst_caps_unref(current);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  feeder.Stop();
  gst_object_unref(pad);
  gst_object_unref(src);
  gst_object_unref(pipeline);
}

}  // namespace

// "surfacememsink" in a pipeline: system-memory frames reach the
// application as surface buffers, and an app render shows one on the
// surface with the frame's bytes.
#include <gtest/gtest.h>
#include <gst/app/gstappsrc.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "gst_mem_sink.h"
#include "gst_surface_allocator.h"
#include "gst_test_env.h"
#include "surface.h"
#include "surface_buffer.h"

namespace {
using namespace MIVO;

// Plays the display side: takes each buffer shown on the surface, notes its first byte and gives
// the buffer back to the surface.
class FirstByteConsumer : public IBufferConsumerListener {
 public:
  void OnBufferAvailable() override
  {
    sptr<SurfaceBuffer> buffer;
    int32_t fence = -1;
    int64_t timestamp = 0;
    Rect damage;
    if (surface_->AcquireBuffer(buffer, fence, timestamp, damage) == GSERROR_OK) {
      std::lock_guard<std::mutex> lock(mutex_);
      firstBytes_.push_back(static_cast<const uint8_t*>(buffer->GetVirAddr())[0]);
      (void)surface_->ReleaseBuffer(buffer, -1);
    }
  }
  std::vector<uint8_t> Bytes()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return firstBytes_;
  }
  // Borrowed, and set before the listener is registered, so no notification finds it null. The
  // test's consumer keeps the surface alive.
  IConsumerSurface* surface_ = nullptr;
  std::mutex mutex_;
  std::vector<uint8_t> firstBytes_;
};

// Atomic because the sample callback may count on another thread than the test's.
struct Seen {
  std::atomic<int> samples{0};
  std::atomic<int> surfaceMemory{0};
};

GstFlowReturn OnSample(GstMemSink* sink, GstBuffer* buffer, gpointer data)
{
  auto* seen = static_cast<Seen*>(data);
  seen->samples++;
  if (gst_is_surface_memory(gst_buffer_peek_memory(buffer, 0))) {
    seen->surfaceMemory++;
  }
  // The memory kind is counted first, as the buffer is not touched after this call. The render's
  // result becomes the callback's own.
  return gst_mem_sink_app_render(sink, buffer);
}

TEST(SurfaceMemSinkTest, SystemFramesArriveAsSurfaceBuffersAndShowOnTheSurface)
{
  Media::testing::InitGstOnce();
  sptr<IConsumerSurface> consumer = IConsumerSurface::Create("surfacememsink", false);
  sptr<FirstByteConsumer> listener = new FirstByteConsumer;
  listener->surface_ = consumer.GetRefPtr();
  sptr<IBufferConsumerListener> asListener = listener;
  ASSERT_EQ(consumer->RegisterConsumerListener(asListener), GSERROR_OK);
  sptr<Surface> producer = consumer->GetProducer();

  GstElement* pipeline = gst_pipeline_new("surfacemem");
  GstElement* source = gst_element_factory_make("appsrc", nullptr);
  GstElement* sink = gst_element_factory_make("surfacememsink", nullptr);
  ASSERT_NE(sink, nullptr);
  GstCaps* caps = gst_caps_from_string("video/x-raw, format=RGBA, width=16, height=8, framerate=25/1");
  g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
  g_object_set(sink, "caps", caps, "surface", static_cast<gpointer>(producer.GetRefPtr()), "sync", FALSE, nullptr);
  gst_caps_unref(caps);
  gpointer pool = nullptr;
  g_object_get(sink, "surface-pool", &pool, nullptr);
  EXPECT_NE(pool, nullptr);
  Seen seen;
  GstMemSinkCallbacks callbacks = {nullptr, nullptr, OnSample};
  gst_mem_sink_set_callback(GST_MEM_SINK(sink), &callbacks, &seen, nullptr);
  // The bin takes over the floating references of both elements, so only the pipeline is
  // unreferenced at the end.
  gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
  ASSERT_TRUE(gst_element_link(source, sink));
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  for (int i = 1; i <= 3; i++) {
    // One RGBA frame is 16 * 8 * 4 = 512 bytes, filled with 10, 20 or 30, so its first byte
    // identifies it on the consumer's side.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16 * 8 * 4, nullptr);
    gst_buffer_memset(buffer, 0, static_cast<guint8>(i * 10), 16 * 8 * 4);
    // 40, 80 and 120 ms match the 25 frames a second of the caps; with sync off the sink does not
    // wait for these times.
    GST_BUFFER_PTS(buffer) = i * 40 * GST_MSECOND;
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(source));
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* done =
      gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_EOS);
  gst_message_unref(done);
  gst_object_unref(bus);
  // The end of stream may be seen before the consumer has taken the last frame, so allow up to 200
  // * 10 ms = 2 s more.
  for (int i = 0; i < 200 && listener->Bytes().size() < 3; i++) {
    g_usleep(10000);
  }
  // Stopped before the counts are compared and before seen, a local that the callback points at,
  // goes out of scope.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  (void)consumer->UnregisterConsumerListener();
  EXPECT_EQ(seen.samples.load(), 3);
  EXPECT_EQ(seen.surfaceMemory.load(), 3);
  EXPECT_EQ(listener->Bytes(), (std::vector<uint8_t>{10, 20, 30}));
}

}  // namespace

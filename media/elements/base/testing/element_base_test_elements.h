// Test subclasses of the element bases: "testmemsink", a memory sink that
// records its class calls, and "testmemsrc", a memory source over a small
// buffer pool that announces each free buffer. Built into the test plug-in
// (build/gst-env --test-plugins) and linked by the tests.
#ifndef MIVO_ELEMENT_BASE_TEST_ELEMENTS_H
#define MIVO_ELEMENT_BASE_TEST_ELEMENTS_H

#include <gst/gst.h>

#include <mutex>
#include <vector>

#include "gst_mem_sink.h"
#include "gst_mem_src.h"

#define GST_TYPE_TEST_MEM_SINK (gst_test_mem_sink_get_type())
#define GST_TEST_MEM_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_TEST_MEM_SINK, GstTestMemSink))
#define GST_TYPE_TEST_MEM_SRC (gst_test_mem_src_get_type())
#define GST_TEST_MEM_SRC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_TEST_MEM_SRC, GstTestMemSrc))

// One class call of the memory sink, in order of arrival.
struct TestMemSinkCall {
  enum Kind { PROPOSE_ALLOCATION, STREAM_RENDER, APP_RENDER } kind;
  GstClockTime pts;
  gboolean is_preroll;  // APP_RENDER only
};

struct GstTestMemSink {
  GstMemSink parent;
  std::mutex *lock;
  std::vector<TestMemSinkCall> *calls;
  // "replace-buffer": do_stream_render hands the application `replacement`
  // (owned here) in place of the rendered buffer.
  gboolean replace_buffer;
  GstBuffer *replacement;
};

struct GstTestMemSinkClass {
  GstMemSinkClass parent_class;
};

// Offset stamped on the replacement buffer of "replace-buffer".
constexpr guint64 kTestMemSinkReplacementOffset = 0xABC;

struct GstTestMemSrc {
  GstMemSrc parent;
  GstBufferPool *pool;
  GMutex lock;
  GCond cond;
  GQueue *filled;  // pushed buffers waiting for create
  gboolean flushing;
};

struct GstTestMemSrcClass {
  GstMemSrcClass parent_class;
};

GType gst_test_mem_sink_get_type(void);
GType gst_test_mem_src_get_type(void);

// A copy of the sink's recorded calls.
std::vector<TestMemSinkCall> gst_test_mem_sink_calls(GstTestMemSink *sink);

// Registers "testmemsink" and "testmemsrc" in-process (once), for tests
// that do not load the plug-in.
void RegisterElementBaseTestElements();

#endif

// A source element of "_buffer_source" in a small pipeline ending in an
// appsink: state changes, pulls with a time-out, the bus's errors.
#ifndef MIVO_BUFFER_SOURCE_TEST_UTIL_H
#define MIVO_BUFFER_SOURCE_TEST_UTIL_H

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "gst_buffer_type_meta.h"
#include "gst_test_env.h"
#include "surface.h"

namespace buffer_source_testing {

class SourcePipeline {
 public:
  // `source` is the source element's launch text, e.g. "surfacesrc".
  // The sink hands every buffer to the test and keeps none itself (no
  // preroll copy, no last sample).
  explicit SourcePipeline(const std::string& source,
                          const std::string& tail = "fakesink name=sink sync=false async=false "
                                                    "enable-last-sample=false signal-handoffs=true") {
    MIVO::Media::testing::InitGstOnce();
    GError* error = nullptr;
    pipeline_ = gst_parse_launch((source + " name=src ! " + tail).c_str(), &error);
    if (error != nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    src = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
    sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    if (sink != nullptr && g_signal_lookup("handoff", G_OBJECT_TYPE(sink)) != 0) {
      g_signal_connect(sink, "handoff", G_CALLBACK(OnHandoff), this);
    }
  }
  ~SourcePipeline() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    for (GstBuffer* buffer : buffers_) gst_buffer_unref(buffer);
    if (src != nullptr) gst_object_unref(src);
    if (sink != nullptr) gst_object_unref(sink);
    gst_object_unref(pipeline_);
  }
  SourcePipeline(const SourcePipeline&) = delete;
  SourcePipeline& operator=(const SourcePipeline&) = delete;

  // Without waiting: a live pipeline's sink completes PLAYING only with the
  // first buffer.
  GstStateChangeReturn Play() { return gst_element_set_state(pipeline_, GST_STATE_PLAYING); }

  GstStateChangeReturn SetState(GstState state) {
    GstStateChangeReturn ret = gst_element_set_state(pipeline_, state);
    if (ret == GST_STATE_CHANGE_ASYNC) {
      ret = gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
    }
    return ret;
  }

  // The producer surface the source made at ready.
  MIVO::sptr<MIVO::Surface> Producer() {
    gpointer surface = nullptr;
    g_object_get(src, "surface", &surface, nullptr);
    return MIVO::sptr<MIVO::Surface>(static_cast<MIVO::Surface*>(surface));
  }

  // The next buffer (owned by the caller) or null after `ms`.
  GstBuffer* Pull(int ms = 2000) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !buffers_.empty(); })) {
      return nullptr;
    }
    GstBuffer* buffer = buffers_.front();
    buffers_.pop_front();
    return buffer;
  }

  // Whether the pipeline ended its stream within `ms`.
  bool IsEos(int ms = 2000) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(ms) * GST_MSECOND, GST_MESSAGE_EOS);
    gst_object_unref(bus);
    if (message == nullptr) return false;
    gst_message_unref(message);
    return true;
  }

  // The first error on the bus within `ms`, or "" (text, then debug text).
  std::pair<std::string, std::string> Error(int ms) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(ms) * GST_MSECOND, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (message == nullptr) return {};
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::pair<std::string, std::string> result{error->message, debug != nullptr ? debug : ""};
    errorSource = GST_MESSAGE_SRC(message) == GST_OBJECT(src);
    errorDomainCode = {error->domain == GST_RESOURCE_ERROR, error->code};
    g_error_free(error);
    g_free(debug);
    gst_message_unref(message);
    return result;
  }

  GstElement* pipeline() { return pipeline_; }

  GstElement* src = nullptr;
  GstElement* sink = nullptr;
  bool errorSource = false;
  std::pair<bool, int> errorDomainCode{false, 0};

 private:
  static void OnHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
    auto self = static_cast<SourcePipeline*>(data);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->buffers_.push_back(gst_buffer_ref(buffer));
    self->cond_.notify_all();
  }
  GstElement* pipeline_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<GstBuffer*> buffers_;
};

inline GstBufferTypeMeta* TypeMeta(GstBuffer* buffer) { return gst_buffer_get_buffer_type_meta(buffer); }

// Makes the element's sink pad answer allocation queries with `pool`
// (and the buffer-type meta API when `typeMeta`).
struct PoolProposal {
  GstBufferPool* pool;
  bool typeMeta;
};

inline void ProposePool(GstElement* element, PoolProposal* proposal) {
  GstPad* pad = gst_element_get_static_pad(element, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
                    [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                      GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
                      if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
                      auto p = static_cast<PoolProposal*>(data);
                      gst_query_add_allocation_pool(query, p->pool, 4096, 2, 2);
                      if (p->typeMeta) gst_query_add_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, nullptr);
                      return GST_PAD_PROBE_HANDLED;
                    },
                    proposal, nullptr);
  gst_object_unref(pad);
}

}  // namespace buffer_source_testing

#endif

#include "protection_carry.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace MIVO {
namespace Media {
namespace {

// Inputs kept while the parser holds back data; more means the counts no
// longer match (it dropped bytes), so the oldest go.
constexpr size_t kMaxInputs = 64;

// Input buffers still being pushed out, by their place in the byte stream.
// A clear stream only counts bytes: the records start with its first
// protected input, which is when the counts are first needed.
struct Carry {
  struct Input {
    guint64 end = 0;             // one past its last byte
    GstStructure* info = nullptr;  // owned; null for a clear buffer
  };
  std::atomic<bool> armed{false};
  std::atomic<guint64> in{0};   // bytes received
  std::atomic<guint64> out{0};  // bytes pushed
  std::mutex mutex;
  std::deque<Input> inputs;  // once armed

  ~Carry() { Clear(); }
  void Clear() {
    for (auto& input : inputs) {
      if (input.info != nullptr) gst_structure_free(input.info);
    }
    inputs.clear();
    in = 0;
    out = 0;
  }
  void PushLocked(guint64 end, GstStructure* info) {
    inputs.push_back({end, info});
    while (inputs.size() > kMaxInputs) {
      if (inputs.front().info != nullptr) gst_structure_free(inputs.front().info);
      inputs.pop_front();
    }
  }
};

const char kCarryKey[] = "mivo-protection-carry";

GstPadProbeReturn OnInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* carry = static_cast<Carry*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstProtectionMeta* meta = gst_buffer_get_protection_meta(buffer);
  guint64 size = gst_buffer_get_size(buffer);
  if (!carry->armed.load(std::memory_order_acquire)) {
    if (meta == nullptr) {
      carry->in.fetch_add(size, std::memory_order_relaxed);
      return GST_PAD_PROBE_OK;
    }
    std::lock_guard<std::mutex> lock(carry->mutex);
    // The clear bytes the parser may still hold push out without metadata.
    carry->PushLocked(carry->in.load(), nullptr);
    carry->armed.store(true, std::memory_order_release);
  }
  std::lock_guard<std::mutex> lock(carry->mutex);
  guint64 end = carry->in.fetch_add(size) + size;
  carry->PushLocked(end, meta != nullptr ? gst_structure_copy(meta->info) : nullptr);
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnInputEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
    auto* carry = static_cast<Carry*>(data);
    std::lock_guard<std::mutex> lock(carry->mutex);
    carry->Clear();  // the parser drops what it held
  }
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* carry = static_cast<Carry*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  guint64 size = gst_buffer_get_size(buffer);
  if (!carry->armed.load(std::memory_order_acquire)) {
    carry->out.fetch_add(size, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
  }
  GstStructure* copy = nullptr;
  {
    std::lock_guard<std::mutex> lock(carry->mutex);
    guint64 start = carry->out.fetch_add(size);
    while (!carry->inputs.empty() && carry->inputs.front().end <= start) {
      if (carry->inputs.front().info != nullptr) gst_structure_free(carry->inputs.front().info);
      carry->inputs.pop_front();
    }
    if (!carry->inputs.empty() && carry->inputs.front().info != nullptr &&
        gst_buffer_get_protection_meta(buffer) == nullptr) {
      copy = gst_structure_copy(carry->inputs.front().info);
    }
  }
  if (copy != nullptr) {
    buffer = gst_buffer_make_writable(buffer);
    gst_buffer_add_protection_meta(buffer, copy);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

bool IsProtectionDroppingParser(const char* factoryName) {
  return factoryName != nullptr && (std::strcmp(factoryName, "h264parse") == 0 ||
                                    std::strcmp(factoryName, "h265parse") == 0);
}

void CarryProtectionAcrossParser(GstElement* parser) {
  GstPad* sink = gst_element_get_static_pad(parser, "sink");
  GstPad* src = gst_element_get_static_pad(parser, "src");
  if (sink != nullptr && src != nullptr && g_object_get_data(G_OBJECT(parser), kCarryKey) == nullptr) {
    auto* carry = new Carry();
    g_object_set_data_full(G_OBJECT(parser), kCarryKey, carry, [](gpointer p) { delete static_cast<Carry*>(p); });
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, OnInput, carry, nullptr);
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_FLUSH, OnInputEvent, carry, nullptr);
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, OnOutput, carry, nullptr);
  }
  if (sink != nullptr) gst_object_unref(sink);
  if (src != nullptr) gst_object_unref(src);
}

}  // namespace Media
}  // namespace MIVO

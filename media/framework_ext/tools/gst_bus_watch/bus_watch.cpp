/*
 * Turns a launch description into a running pipeline and its activity into lines of text.
 * RunBusWatch parses the description, hooks up signal handlers while the pipeline is still idle,
 * then pops bus messages until EOS or an error. Bus lines are written by the calling thread, while
 * signal lines are written from whichever thread emits. The describing functions only build
 * strings, so they can be used without a running pipeline.
 */
#include "bus_watch.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "libav_ext/libav_ext.h"

namespace MIVO {
namespace Media {
namespace {

// Declared apart from the definition because GCC rejects the attribute on a definition; it makes
// the compiler check arguments against the format.
std::string Format(const char* fmt, ...) G_GNUC_PRINTF(1, 2);

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gchar* text = g_strdup_vprintf(fmt, args);
  va_end(args);
  std::string result(text);
  g_free(text);
  return result;
}

std::string DescribeElementMessage(GstMessage* message) {
  // The structure belongs to the message and is not freed here.
  const GstStructure* structure = gst_message_get_structure(message);
  if (structure == nullptr) {
    return "element";
  }
  if (gst_structure_has_name(structure, "message-buffering-time")) {
    gint64 time = -1;
    guint id = 0;
    gst_message_parse_buffering_time(message, &time, &id);
    return Format("message-buffering-time buffering-time=%" G_GINT64_FORMAT " mq-num-id=%u", time, id);
  }
  if (gst_structure_has_name(structure, "message-mq-num-use-buffering")) {
    guint count = 0;
    gst_message_parse_mq_num_use_buffering(message, &count);
    return Format("message-mq-num-use-buffering mq_num_use_buffering=%u", count);
  }
  if (gst_structure_has_name(structure, "resolution-changed")) {
    gint width = 0;
    gint height = 0;
    gst_message_parse_resulution_changed(message, &width, &height);
    return Format("resolution-changed width=%d height=%d", width, height);
  }
  if (gst_structure_has_name(structure, "video-rotation")) {
    const gchar* rotation = nullptr;
    gst_message_parse_video_rotation(message, &rotation);
    // Passing null to %s is undefined in standard C, hence the substitute text.
    return Format("video-rotation rotation=%s", rotation != nullptr ? rotation : "(null)");
  }
  return Format("element %s", gst_structure_get_name(structure));
}

}  // namespace

// An empty result tells RunBusWatch to print nothing. A new message type needs its own case here
// to become visible.
std::string DescribeMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
      return DescribeElementMessage(message);
    case GST_MESSAGE_EOS:
      return "EOS";
    case GST_MESSAGE_BUFFERING: {
      gint percent = 0;
      gst_message_parse_buffering(message, &percent);
      return Format("buffering percent=%d", percent);
    }
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      // The parser hands over a copy of the error, so it is cleared after its text has gone into
      // the line. The debug string is not requested.
      gst_message_parse_error(message, &error, nullptr);
      std::string line = Format("ERROR %s", error != nullptr ? error->message : "");
      g_clear_error(&error);
      return line;
    }
    case GST_MESSAGE_WARNING: {
      GError* error = nullptr;
      gst_message_parse_warning(message, &error, nullptr);
      std::string line = Format("WARNING %s", error != nullptr ? error->message : "");
      g_clear_error(&error);
      return line;
    }
    case GST_MESSAGE_STATE_CHANGED: {
      // Every element posts its state changes, so without this test each transition would print
      // once per child as well.
      if (!GST_IS_PIPELINE(GST_MESSAGE_SRC(message))) {
        return "";
      }
      GstState old_state;
      GstState new_state;
      gst_message_parse_state_changed(message, &old_state, &new_state, nullptr);
      return Format("state-changed %s->%s", gst_element_state_get_name(old_state),
                    gst_element_state_get_name(new_state));
    }
    default:
      return "";
  }
}

// `error` is written only on failure and must not be null. The caller owns the returned element.
GstElement* ParseDescription(const std::string& description, std::string* error) {
  GError* parse_error = nullptr;
  GstElement* element =
      gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &parse_error);
  // An element may come back together with an error; it counts as a failure and is released. The
  // text is copied out before the error that holds it is cleared.
  if (element == nullptr || parse_error != nullptr) {
    *error = parse_error != nullptr ? parse_error->message : "no element";
    g_clear_error(&parse_error);
    if (element != nullptr) {
      gst_object_unref(element);
    }
    return nullptr;
  }
  return element;
}

// `args` starts after the instance. Known pointer-and-count signals are decoded; other signals,
// and those with a null array, fall through to GLib's generic text for each value.
std::string DescribeSignal(const char* signal, GstObject* emitter, guint n_args, const GValue* args) {
  std::string line = std::string("signal ") + signal + " from " + (emitter ? GST_OBJECT_NAME(emitter) : "?") + ":";
  // (array pointer, count) pairs of the platform's signals
  if (n_args == 2 && G_VALUE_HOLDS_POINTER(&args[0]) && G_VALUE_HOLDS_UINT(&args[1])) {
    const void* data = g_value_get_pointer(&args[0]);
    guint count = g_value_get_uint(&args[1]);
    if (std::strcmp(signal, "bitrate-parse-complete") == 0 && data != nullptr) {
      for (guint i = 0; i < count; ++i) line += " " + std::to_string(static_cast<const guint32*>(data)[i]);
      return line;
    }
    if (std::strcmp(signal, "drm-info-updated") == 0 && data != nullptr) {
      // DrmInfo: 16-byte UUID, 2048-byte box, guint32 box length
      const auto* entry = static_cast<const guint8*>(data);
      line += " count " + std::to_string(count);
      // One entry is 16 + 2048 + 4 = 2068 bytes, which puts the box length at offset 2064. This
      // stride must match the emitter's struct layout.
      for (guint i = 0; i < count; ++i, entry += 2068) {
        gchar uuid[33];
        // Each call writes two digits and a terminator that the next call overwrites; 32 digits
        // and the last terminator fill the 33 bytes.
        for (int b = 0; b < 16; ++b) g_snprintf(uuid + 2 * b, 3, "%02x", entry[b]);
        guint32 length = 0;
        std::memcpy(&length, entry + 2064, sizeof(length));
        line += std::string(" uuid ") + uuid + " box " + std::to_string(length);
      }
      return line;
    }
  }
  for (guint i = 0; i < n_args; ++i) {
    gchar* text = g_strdup_value_contents(&args[i]);
    line += std::string(" ") + text;
    g_free(text);
  }
  return line;
}

namespace {

// Shared by raw pointer with every connected closure, so it has to outlive the emissions.
// `signals` is filled before the first connection and only read afterwards.
struct SignalWatch {
  std::vector<std::string> signals;
  FILE* out;
  std::mutex mutex;  // emissions arrive on streaming threads
};

// Installed as the closure's marshaller instead of a typed callback, so it receives the raw values
// and one function serves signals of any signature. param_values[0] is the emitter, the rest the
// arguments: three values mean two arguments.
void PrintEmission(GClosure* closure, GValue* return_value, guint n_param_values, const GValue* param_values,
                   gpointer hint, gpointer) {
  auto* watch = static_cast<SignalWatch*>(closure->data);
  auto* invocation = static_cast<GSignalInvocationHint*>(hint);
  GObject* emitter = G_OBJECT(g_value_get_object(&param_values[0]));
  // The line is built before locking, which keeps the time other streaming threads may wait down
  // to the write itself.
  std::string line = DescribeSignal(g_signal_name(invocation->signal_id), GST_IS_OBJECT(emitter) ? GST_OBJECT(emitter) : nullptr,
                                    n_param_values - 1, param_values + 1);
  {
    std::lock_guard<std::mutex> lock(watch->mutex);
    std::fprintf(watch->out, "%s\n", line.c_str());
    std::fflush(watch->out);
  }
  // Signals that return an int get 0 from this handler.
  if (return_value != nullptr && G_VALUE_HOLDS_INT(return_value)) g_value_set_int(return_value, 0);
}

// Connects one closure per name, so a name listed twice prints each emission twice.
void WatchElement(GstElement* element, SignalWatch* watch) {
  for (const auto& name : watch->signals) {
    guint id = g_signal_lookup(name.c_str(), G_OBJECT_TYPE(element));
    // The element's type has no such signal. That is normal, since the same list is offered to
    // every element.
    if (id == 0) continue;
    GClosure* closure = g_closure_new_simple(sizeof(GClosure), watch);
    g_closure_set_marshal(closure, PrintEmission);
    g_signal_connect_closure_by_id(element, id, 0, closure, FALSE);
  }
}

}  // namespace

int RunBusWatch(const std::string& description, FILE* out, FILE* err) {
  return RunBusWatch(description, {}, out, err);
}

int RunBusWatch(const std::string& description, const std::vector<std::string>& signals, FILE* out, FILE* err) {
  std::string error;
  GstElement* element = ParseDescription(description, &error);
  if (element == nullptr) {
    std::fprintf(err, "gst_bus_watch: bad pipeline description: %s\n", error.c_str());
    return kBusWatchBadDescription;
  }
  // A single element description yields that element; run it in a pipeline.
  GstElement* pipeline = element;
  // The calls below need a bin, and the bus is read from a pipeline. The bin takes over the
  // element's floating reference, so only `pipeline` is released at the end.
  if (!GST_IS_PIPELINE(element)) {
    pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipeline), element);
  }
  mivo_libav_ext_watch_bin(GST_BIN(pipeline));
  SignalWatch watch;
  watch.signals = signals;
  watch.out = out;
  if (!signals.empty()) {
    // The recursive iterator yields the pipeline's children but not the pipeline, so it is
    // connected separately.
    WatchElement(pipeline, &watch);
    GstIterator* all = gst_bin_iterate_recurse(GST_BIN(pipeline));
    gst_iterator_foreach(
        all, [](const GValue* value, gpointer data) {
          WatchElement(GST_ELEMENT(g_value_get_object(value)), static_cast<SignalWatch*>(data));
        },
        &watch);
    gst_iterator_free(all);
    // Covers elements created later, such as those a demuxer or decodebin adds while running. The
    // handlers are in place before PLAYING, so emissions during start-up are caught too.
    g_signal_connect(pipeline, "deep-element-added",
                     G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer data) {
                       WatchElement(element, static_cast<SignalWatch*>(data));
                     }),
                     &watch);
  }
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  gst_iterator_foreach(
      it, [](const GValue* value, gpointer) { mivo_libav_ext_attach(GST_ELEMENT(g_value_get_object(value))); },
      nullptr);
  gst_iterator_free(it);

  GstBus* bus = gst_element_get_bus(pipeline);
  // Starts as the error code, so leaving the loop without seeing EOS still reports failure.
  int result = kBusWatchPipelineError;
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    std::fprintf(err, "gst_bus_watch: the pipeline does not start\n");
  }
  for (bool running = true; running;) {
    GstMessage* message = gst_bus_timed_pop(bus, GST_CLOCK_TIME_NONE);
    if (message == nullptr) {
      break;
    }
    std::string line = DescribeMessage(message);
    if (!line.empty()) {
      std::fprintf(out, "%s\n", line.c_str());
      std::fflush(out);
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
      result = kBusWatchEos;
      running = false;
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      result = kBusWatchPipelineError;
      running = false;
    }
    // Each popped message is owned by this loop; `line` is its own copy, so nothing refers to the
    // message any more.
    gst_message_unref(message);
  }
  // Elements must be in NULL before their last reference goes. Stopping here also ends the
  // streaming threads while `watch`, a local of this function, still exists.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return result;
}

}  // namespace Media
}  // namespace MIVO

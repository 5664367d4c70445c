// Pipeline runner behind gst_bus_watch: builds a pipeline from a launch
// description, plays it and prints one line per bus message, the platform's
// element messages through their parsers.
#ifndef MIVO_GST_BUS_WATCH_H
#define MIVO_GST_BUS_WATCH_H

#include <gst/gst.h>

#include <string>
#include <vector>

namespace MIVO {
namespace Media {

// Exit codes of the tool.
enum BusWatchResult {
  kBusWatchEos = 0,
  kBusWatchPipelineError = 1,
  kBusWatchBadDescription = 2,
};

// One line for `message`, or an empty string for messages the tool does not
// show (state changes of children, stream status, ...).
std::string DescribeMessage(GstMessage* message);

// The pipeline `description` describes, or null with the reason in `error`.
GstElement* ParseDescription(const std::string& description, std::string* error);

// Builds and runs `description` until EOS or an error, writing each line to
// `out` (error text to `err`). gst_init must have been called.
int RunBusWatch(const std::string& description, FILE* out, FILE* err);

// The same, also printing each emission of the named signals by any element
// of the pipeline (elements added later included), arguments decoded:
// "signal bitrate-parse-complete from hlsdemux0: 300000 800000 1500000".
int RunBusWatch(const std::string& description, const std::vector<std::string>& signals, FILE* out, FILE* err);

// The line for one emission of `signal` with its arguments after the
// instance (bit-rate arrays and DRM-info entries decoded).
std::string DescribeSignal(const char* signal, GstObject* emitter, guint n_args, const GValue* args);

}  // namespace Media
}  // namespace MIVO

#endif

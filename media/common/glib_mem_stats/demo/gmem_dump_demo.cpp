// gmem_dump_demo [--runs N] [--size S --count C [--start X]]
// Switches GLib memory accounting on ("sys.media.dump.mem.open" TRUE, then a
// first dump), plays "videotestsrc num-buffers=100 ! fakesink" N times (20),
// prints "run <i>: <live records>" to standard error after each run and the
// final dump to standard output. --size/--count/--start set the stack
// selection parameters first.
#include <cstdio>
#include <cstring>
#include <string>

#include <gst/gst.h>

#include "glib_mem_dfx.h"
#include "parameters.h"

namespace {

size_t LiveRecords(const std::string& dump)
{
    size_t n = 0;
    for (size_t pos = dump.find("count:"); pos != std::string::npos; pos = dump.find("count:", pos + 1)) {
        if (pos == 0 || dump[pos - 1] == '\n') {
            ++n;
        }
    }
    return n;
}

bool PlayOnce()
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch("videotestsrc num-buffers=100 ! fakesink", &error);
    if (pipeline == nullptr) {
        std::fprintf(stderr, "gmem_dump_demo: %s\n", error != nullptr ? error->message : "no pipeline");
        g_clear_error(&error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            std::fprintf(stderr, "usage: %s [--runs N] [--size S --count C [--start X]]\n", argv[0]);
            return 2;
        }
        if (arg == "--runs") {
            runs = std::atoi(value);
        } else if (arg == "--size" || arg == "--count" || arg == "--start") {
            MIVO::system::SetParameter("sys.media.dump.mem." + arg.substr(2), value);
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--size S --count C [--start X]]\n", argv[0]);
            return 2;
        }
        ++i;
    }
    if (!MIVO::system::SetParameter("sys.media.dump.mem.open", "TRUE")) {
        std::fprintf(stderr, "gmem_dump_demo: cannot set sys.media.dump.mem.open\n");
        return 1;
    }
    std::string first;
    GetGMemDump(first);  // reads the parameters: accounting starts here
    gst_init(&argc, &argv);
    for (int run = 1; run <= runs; ++run) {
        if (!PlayOnce()) {
            std::fprintf(stderr, "gmem_dump_demo: run %d failed\n", run);
            return 1;
        }
        std::string dump;
        GetGMemDump(dump);
        std::fprintf(stderr, "run %d: %zu\n", run, LiveRecords(dump));
    }
    std::string dump;
    GetGMemDump(dump);
    std::fputs(dump.c_str(), stdout);
    return 0;
}

// Stands for the profiler service: loads one plug-in library, prints its
// descriptor, hands it a writer when it takes one, and runs one session.
#include <dlfcn.h>
#include <getopt.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "lumots_plugin_config.pb.h"
#include "plugin_module_api.h"
#include "vuebpf_plugin_config.pb.h"

namespace {
// The plug-in is given only the address of base, and the callbacks cast that pointer back to
// HostWriter. base therefore has to stay the first member; anything placed before it would make
// the casts point at the wrong memory.
struct HostWriter {
    WriterStruct base;
    FILE* file = nullptr;
    unsigned long long bytes = 0;
    unsigned long long writes = 0;
    unsigned long long flushes = 0;
};

// Each write lands in the file as a 4-byte little-endian length and the bytes.
long HostWrite(WriterStruct* writer, const void* data, size_t size)
{
    auto* host = reinterpret_cast<HostWriter*>(writer);
    // The counters move before the file is touched, so they also cover writes made without a file
    // and writes that fail.
    host->writes++;
    host->bytes += size;
    if (host->file != nullptr) {
        uint32_t length = static_cast<uint32_t>(size);
        // A 5-byte message takes 9 bytes in the file. An empty one stores only its length: fwrite
        // returns 0 for a zero size, which would look like an error without the size check.
        if (fwrite(&length, sizeof(length), 1, host->file) != 1 ||
            (size > 0 && fwrite(data, size, 1, host->file) != 1)) {
            return -1;
        }
    }
    return static_cast<long>(size);
}

// Without a file there is nothing to push out, so the flush is counted and reported as successful.
bool HostFlush(WriterStruct* writer)
{
    auto* host = reinterpret_cast<HostWriter*>(writer);
    host->flushes++;
    return host->file == nullptr || fflush(host->file) == 0;
}

struct Options {
    std::string plugin;
    std::string cmdLine;
    std::string outFile;
    std::string split;
    std::string writerFile;
    double seconds = 1;
    int pid = 0;
    std::string type = "SNAPSHOT";
    unsigned interval = 0;
    bool cpuProfiler = false;
    unsigned cpuInterval = 0;
    bool captureNumeric = false;
    bool trackAllocations = false;
};

void Usage()
{
    fprintf(stderr,
            "usage: profiler_host --plugin LIB [--seconds S] [--split TRACE]\n"
            "  eBPF plug-in:   --cmd-line TEXT --outfile FILE\n"
            "  script runtime: --pid P [--type SNAPSHOT|TIMELINE|INVALID] [--interval S]\n"
            "                  [--cpu-profiler] [--cpu-interval N] [--capture-numeric-value]\n"
            "                  [--track-allocations] [--writer-file FILE]\n");
}

// Returns false for an unknown option, a missing argument, an absent plug-in path or a negative
// time. Numbers are not validated: text that does not start with a number becomes 0.
bool ParseOptions(int argc, char** argv, Options& options)
{
    // The values run from 1 to 13, which keeps them clear of the '?' that getopt_long returns for
    // a bad option and the -1 that ends the loop.
    enum { PLUGIN = 1, CMD, OUT, SPLIT, SECONDS, PID, TYPE, INTERVAL, CPU, CPU_INTERVAL, NUMERIC, TRACK, WFILE };
    static const struct option longOptions[] = {
        {"plugin", required_argument, nullptr, PLUGIN},
        {"cmd-line", required_argument, nullptr, CMD},
        {"outfile", required_argument, nullptr, OUT},
        {"split", required_argument, nullptr, SPLIT},
        {"seconds", required_argument, nullptr, SECONDS},
        {"pid", required_argument, nullptr, PID},
        {"type", required_argument, nullptr, TYPE},
        {"interval", required_argument, nullptr, INTERVAL},
        {"cpu-profiler", no_argument, nullptr, CPU},
        {"cpu-interval", required_argument, nullptr, CPU_INTERVAL},
        {"capture-numeric-value", no_argument, nullptr, NUMERIC},
        {"track-allocations", no_argument, nullptr, TRACK},
        {"writer-file", required_argument, nullptr, WFILE},
        {nullptr, 0, nullptr, 0},
    };
    int option;
    while ((option = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (option) {
            case PLUGIN: options.plugin = optarg; break;
            case CMD: options.cmdLine = optarg; break;
            case OUT: options.outFile = optarg; break;
            case SPLIT: options.split = optarg; break;
            case SECONDS: options.seconds = strtod(optarg, nullptr); break;
            case PID: options.pid = atoi(optarg); break;
            case TYPE: options.type = optarg; break;
            case INTERVAL: options.interval = static_cast<unsigned>(strtoul(optarg, nullptr, 10)); break;
            case CPU: options.cpuProfiler = true; break;
            case CPU_INTERVAL: options.cpuInterval = static_cast<unsigned>(strtoul(optarg, nullptr, 10)); break;
            case NUMERIC: options.captureNumeric = true; break;
            case TRACK: options.trackAllocations = true; break;
            case WFILE: options.writerFile = optarg; break;
            default: return false;
        }
    }
    return !options.plugin.empty() && options.seconds >= 0;
}

// Waits the given time, or less when SIGINT or SIGTERM arrives.
void WaitSession(double seconds)
{
    // sigtimedwait only collects these signals reliably while they are blocked, so main has to
    // block them before this runs.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    struct timespec timeout {};
    timeout.tv_sec = static_cast<time_t>(seconds);
    // The fraction becomes nanoseconds: 2.5 seconds gives tv_sec 2 and tv_nsec 500000000.
    timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
    struct timespec end {};
    // The end is a fixed point on the monotonic clock, so changes to the wall clock neither
    // stretch nor shorten the session.
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += timeout.tv_sec;
    end.tv_nsec += timeout.tv_nsec;
    // Carries the overflow into the seconds: 800000000 plus 500000000 nanoseconds becomes one more
    // second and 300000000.
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec++;
        end.tv_nsec -= 1000000000L;
    }
    while (true) {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Worked out afresh on each pass, so a wait that was cut short resumes with only the time
        // that remains.
        long long left = (end.tv_sec - now.tv_sec) * 1000000000LL + (end.tv_nsec - now.tv_nsec);
        if (left <= 0) {
            return;
        }
        struct timespec wait { static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL) };
        // Returns -1 on timeout or when another signal's handler interrupts it. Both cases go
        // round the loop, where the remaining time decides whether to stop.
        int sig = sigtimedwait(&set, nullptr, &wait);
        if (sig == SIGINT || sig == SIGTERM) {
            printf("signal %d\n", sig);
            return;
        }
    }
}
}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Done before the library is loaded, because threads started later inherit this mask. A thread
    // with the signals unblocked could receive SIGTERM and end the process before the plug-in's
    // stop callback has run.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    // RTLD_NOW resolves the library's functions here, so a missing one is reported by dlopen and
    // not in the middle of a session.
    void* handle = dlopen(options.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "dlopen %s failed: %s\n", options.plugin.c_str(), dlerror());
        return 1;
    }
    // The symbol is the descriptor structure itself, not a pointer to one, so the address from
    // dlsym is used directly.
    auto* module = static_cast<PluginModuleStruct*>(dlsym(handle, "g_pluginModule"));
    if (module == nullptr || module->callbacks == nullptr) {
        fprintf(stderr, "%s has no g_pluginModule\n", options.plugin.c_str());
        dlclose(handle);
        return 1;
    }
    // The descriptor and its callbacks live in the loaded library and may be used only until
    // dlclose.
    PluginModuleCallbacks* callbacks = module->callbacks;
    // The descriptor is the plug-in's: read its texts within their fields.
    printf("name: %.*s\n", static_cast<int>(sizeof(module->name)), module->name);
    printf("version: %.*s\n", static_cast<int>(sizeof(module->version)), module->version);
    printf("result buffer size: %u\n", module->resultBufferSizeHint);
    printf("standalone: %s\n", module->isStandaloneFileData ? "true" : "false");
    printf("output file: %.*s\n", static_cast<int>(sizeof(module->outFileName)), module->outFileName);
    printf("callbacks:");
    // The position in this array gives the printed number, counted from 1. The end-to-end test
    // matches the resulting line literally, so the order must not change.
    void* slots[] = {reinterpret_cast<void*>(callbacks->onPluginSessionStart),
                     reinterpret_cast<void*>(callbacks->onPluginReportResult),
                     reinterpret_cast<void*>(callbacks->onPluginSessionStop),
                     reinterpret_cast<void*>(callbacks->onRegisterWriterStruct),
                     reinterpret_cast<void*>(callbacks->onReportBasicDataCallback),
                     reinterpret_cast<void*>(callbacks->reserved)};
    for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); i++) {
        printf(" %zu=%s", i + 1, slots[i] != nullptr ? "set" : "null");
    }
    printf("\n");

    // The plug-in may keep the pointer it is given, so the writer lives in main for the whole
    // session, until after the stop callback.
    HostWriter writer {};
    writer.base.write = HostWrite;
    writer.base.flush = HostFlush;
    if (!options.writerFile.empty()) {
        // Opened before the writer is registered, so that even the first write finds the file in
        // place.
        writer.file = fopen(options.writerFile.c_str(), "wb");
        if (writer.file == nullptr) {
            fprintf(stderr, "cannot open %s\n", options.writerFile.c_str());
            dlclose(handle);
            return 1;
        }
    }
    if (callbacks->onRegisterWriterStruct != nullptr) {
        printf("register writer: %d\n", callbacks->onRegisterWriterStruct(&writer.base));
    }

    std::string config;
    // The name may fill its field without a terminator, so strnlen bounds the copy by the size of
    // the field.
    std::string name(module->name, strnlen(module->name, sizeof(module->name)));
    // The descriptor's name selects the configuration message. A plug-in with any other name
    // receives the script runtime's configuration.
    if (name == "vuebpf-plugin") {
        VuebpfConfig vuebpf;
        vuebpf.set_cmd_line(options.cmdLine);
        vuebpf.set_outfile_name(options.outFile);
        vuebpf.set_split_outfile_name(options.split);
        config = vuebpf.SerializeAsString();
    } else {
        LumoTSConfig lumo;
        LumoTSConfig_HeapType type = LumoTSConfig_HeapType_SNAPSHOT;
        if (!LumoTSConfig_HeapType_Parse(options.type, &type)) {
            fprintf(stderr, "unknown type %s\n", options.type.c_str());
            dlclose(handle);
            return 2;
        }
        lumo.set_pid(options.pid);
        lumo.set_type(type);
        lumo.set_interval(options.interval);
        lumo.set_capture_numeric_value(options.captureNumeric);
        lumo.set_track_allocations(options.trackAllocations);
        lumo.set_enable_cpu_profiler(options.cpuProfiler);
        lumo.set_cpu_profiler_interval(options.cpuInterval);
        lumo.set_split_outfile_name(options.split);
        config = lumo.SerializeAsString();
    }

    // Stays -1 when the plug-in has no start callback, which also makes the exit status 1.
    int startResult = -1;
    if (callbacks->onPluginSessionStart != nullptr) {
        startResult = callbacks->onPluginSessionStart(reinterpret_cast<const uint8_t*>(config.data()),
                                                      static_cast<uint32_t>(config.size()));
    }
    printf("session start: %d\n", startResult);
    // Printed a second time because the start callback can change the field. The eBPF test looks
    // for the path it passed as --outfile directly after the start result.
    printf("output file: %.*s\n", static_cast<int>(sizeof(module->outFileName)), module->outFileName);
    // Output to a pipe is buffered, so without this a reader would not see the start result until
    // the session is over.
    fflush(stdout);
    WaitSession(options.seconds);
    // Stop is called even when start returned an error; each result is reported on its own.
    int stopResult = callbacks->onPluginSessionStop != nullptr ? callbacks->onPluginSessionStop() : -1;
    printf("session stop: %d\n", stopResult);
    // Read after the stop callback, so that data written while stopping is counted.
    printf("writer: bytes %llu, writes %llu, flushes %llu\n", writer.bytes, writer.writes, writer.flushes);
    if (writer.file != nullptr) {
        fclose(writer.file);
    }
    dlclose(handle);
    // The exit status is 0 only if both start and stop returned 0. A missing callback counts as a
    // failure because its result is -1.
    return startResult == 0 && stopResult == 0 ? 0 : 1;
}

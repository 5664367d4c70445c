// Media support libraries against their peers:
//   ParseCodecXml's read of a 500-codec file vs libxml2 reading it alone;
//   a 64-byte g_malloc/g_free pair on the prefix's GLib (hooks present,
//   accounting off, then on) vs Debian's libglib in a child process;
//   BufferManager put/get between two threads vs std::mutex + condition
//   variable + deque; FindVideoDecoder over 500 codecs (reported).
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <glib.h>
#include <libxml/parser.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "avcodec_xml_parser.h"
#include "avcodeclist_engine_gst_impl.h"
#include "codec_buffer_manager.h"
#include "glib_mem_dfx.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

namespace {

using MIVO::Media::AVCodecListEngineGstImpl;
using MIVO::Media::AVCodecXmlParser;
using MIVO::Media::CapabilityData;
using MIVO::Media::Format;

// RunDebianPeer sets this in the child. main tests for its presence, not its value, and then runs
// PeerMain instead of the full benchmark.
constexpr const char* PEER_ENV = "MIVO_BENCH_GLIB_PEER";
constexpr const char* DEBIAN_LIBDIR = "/usr/lib/x86_64-linux-gnu";
// The labels passed to PrintRatio spell out "fastest of 10" as text, so they have to change
// together with this count.
constexpr int kPairRounds = 10;
// Goes both into MinTime and into the run name built by PairRunName, which keeps registration and
// lookup in step.
constexpr double kPairRoundSeconds = 0.2;

// The run name Google Benchmark gives the short g_malloc rounds.
std::string PairRunName(int threads)
{
    // With 0.2 seconds and one thread this gives "BM_GMallocFree/min_time:0.200/threads:1". The
    // text has to equal the library's own run name, because the results are looked up by it.
    char name[96];
    std::snprintf(name, sizeof(name), "BM_GMallocFree/min_time:%0.3f/threads:%d", kPairRoundSeconds, threads);
    return name;
}
std::string g_dir;
// BM_XmlReadFile opens this path directly, while the codec parser is pointed at it through
// MIVO_CODEC_CAPS_FILE. Both must name the same file for the ratio to mean anything.
std::string g_capsFile;

// Entries differ only in name and mime type. With 500 codecs, indexes 0 to 498 get "video/mime-0"
// to "video/mime-498" and index 499 gets "video/mime-avc", the one BM_FindVideoDecoder asks for.
// The stream's destructor flushes and closes the file on return, before a benchmark reads it.
void WriteCapsFile(const std::string& path, int codecs)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Codecs>\n<VideoCodecs>\n";
    for (int i = 0; i < codecs; ++i) {
        out << "<VideoDecoder>\n"
            << "<Item codecName=\"video_decoder_" << i << "\"/>\n"
            << "<Item codecType=\"VIDEO_DECODER\"/>\n"
            << "<Item mimeType=\"video/mime-" << (i == codecs - 1 ? std::string("avc") : std::to_string(i)) << "\"/>\n"
            << "<Item isVendor=\"false\"/>\n"
            << "<Item bitrate=\"1-300000000\"/>\n"
            << "<Item width=\"2-8192\"/>\n"
            << "<Item height=\"2-8192\"/>\n"
            << "<Item frameRate=\"1-240\"/>\n"
            << "<Item alignment=\"2-2\"/>\n"
            << "<Item format=\"YUVI420,NV12\"/>\n"
            << "<Item profiles=\"AVCBaseline,AVCMain,AVCHigh\"/>\n"
            << "<Item blockSize=\"16x16\"/>\n"
            << "<Item measuredFrameRate=\"320x240@1-960,1280x720@1-240,1920x1080@1-120\"/>\n"
            << "</VideoDecoder>\n";
    }
    out << "</VideoCodecs>\n</Codecs>\n";
}

void BM_ParseCodecXml(benchmark::State& state)
{
    for (auto _ : state) {
        // What the registry's ParseCodecXml does with the file.
        AVCodecXmlParser parser;
        // The parser is built inside the loop, so loading and parsing are paid again in each
        // iteration. After SkipWithError the function has to leave the loop itself, hence the
        // return.
        if (!parser.LoadConfiguration() || !parser.Parse()) {
            state.SkipWithError("parse failed");
            return;
        }
        std::vector<CapabilityData> table;
        auto records = std::move(parser).GetCapabilityDataArray();
        // Move iterators let the table take over the strings and containers of the records, so
        // this step does not add a deep copy of 500 entries to the measured time.
        table.insert(table.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        benchmark::DoNotOptimize(table.data());
    }
}

// The baseline for BM_ParseCodecXml: libxml2 builds the tree of the same file and frees it, with
// no capability records made from it.
void BM_XmlReadFile(benchmark::State& state)
{
    for (auto _ : state) {
        xmlDoc* doc = xmlReadFile(g_capsFile.c_str(), nullptr, 0);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}

// Parsing happens before the loop, so the timing covers the lookup and the name it returns. The
// request fits the last entry of the file: 1920 and 1080 lie within 2-8192, and 30.0 lies within
// 1-240.
void BM_FindVideoDecoder(benchmark::State& state)
{
    AVCodecXmlParser parser;
    parser.LoadConfiguration();
    parser.Parse();
    std::vector<CapabilityData> table = parser.GetCapabilityDataArray();
    Format format;
    format.PutStringValue("codec_mime", "video/mime-avc");
    format.PutIntValue("width", 1920);
    format.PutIntValue("height", 1080);
    format.PutDoubleValue("frame_rate", 30.0);
    for (auto _ : state) {
        std::string name = AVCodecListEngineGstImpl::FindTargetCodec(format, table,
                                                                    MIVO::Media::AVCODEC_TYPE_VIDEO_DECODER);
        benchmark::DoNotOptimize(name.data());
    }
}

// Registered in the child, in the interleaved rounds and again as BM_GMallocFreeAccounted. What it
// measures depends on the GLib loaded into the process and on whether accounting is on at that
// moment.
void BM_GMallocFree(benchmark::State& state)
{
    for (auto _ : state) {
        gpointer block = g_malloc(64);
        // Makes the pointer visible to the outside, so the compiler cannot drop the allocation and
        // its release as a pair without effect.
        benchmark::DoNotOptimize(block);
        g_free(block);
    }
}

// Round trips through two queues: this thread puts into the first, a
// partner moves each buffer to the second, this thread takes it back.
void BM_BufferManagerRoundTrip(benchmark::State& state)
{
    BufferManagerWrapper* table = GetBufferManager();
    // The two addresses are mere tags and are never dereferenced, as the queues just store
    // pointers. They must be non-null, because the Put functions refuse null and the getters
    // return null for "nothing taken", and they must differ so that the partner can recognise the
    // end.
    auto* token = reinterpret_cast<CodecBuffer*>(0x100);
    auto* stop = reinterpret_cast<CodecBuffer*>(0x200);
    std::thread partner([table, stop] {
        for (;;) {
            CodecBuffer* buffer = table->GetInputDataBuffer(table, BUFFER_WAIT_FOREVER);
            if (buffer == nullptr) {
                continue;  // one wait: a spurious wake-up comes back empty
            }
            // The stop tag is passed on as well before the partner returns. It stays in the used
            // queue, which does no harm because deleting the manager leaves the buffers alone.
            table->PutUsedInputDataBuffer(table, buffer);
            if (buffer == stop) {
                return;
            }
        }
    });
    for (auto _ : state) {
        table->PutInputDataBuffer(table, token);
        // A null result means the single wait ended without a buffer, so the call is repeated.
        // Leaving early would let the next iteration put a second token in flight and the count of
        // round trips would no longer hold.
        while (table->GetUsedInputDataBuffer(table, BUFFER_WAIT_FOREVER) == nullptr) {
        }
    }
    // The order matters: the stop tag ends the partner's endless loop, the join waits until it no
    // longer uses the table, and then the table can be freed.
    table->PutInputDataBuffer(table, stop);
    partner.join();
    DeleteBufferManager(&table);
}

// The standard-library counterpart of one manager queue: unbounded, first in first out, holding
// raw pointers it does not own.
class StdQueue {
public:
    void Put(void* item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
        cond_.notify_one();
    }
    void* Get()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked again after every wake-up, so front() is never reached on an
        // empty deque. Unlike the BufferManager getters, Get therefore needs no retry by its
        // caller.
        cond_.wait(lock, [this] { return !items_.empty(); });
        void* item = items_.front();
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<void*> items_;
};

// Follows the same protocol as BM_BufferManagerRoundTrip, with one token in flight and a stop tag
// at the end. The partner holds references to both queues, so it must be joined before they go out
// of scope.
void BM_StdQueueRoundTrip(benchmark::State& state)
{
    StdQueue in;
    StdQueue out;
    void* token = reinterpret_cast<void*>(0x100);
    void* stop = reinterpret_cast<void*>(0x200);
    std::thread partner([&] {
        for (;;) {
            void* item = in.Get();
            out.Put(item);
            if (item == stop) {
                return;
            }
        }
    });
    for (auto _ : state) {
        in.Put(token);
        out.Get();
    }
    in.Put(stop);
    partner.join();
}

// Tells the two GLib builds apart by a symbol looked up among the libraries loaded in the process.
// main needs it present to run the comparison, PeerMain needs it absent.
bool PrefixGlibInUse()
{
    return dlsym(RTLD_DEFAULT, "g_mem_dfx_hooks_reload") != nullptr;
}

// CPU time per pair of Debian's libglib, at 1 and 8 threads, from a child
// process that runs this binary on Debian's library directory.
bool RunDebianPeer(double& oneThread, double& eightThreads)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output becomes the pipe, which is to carry the "peer" line alone.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        // Set after the fork, so the parent's own environment stays unchanged.
        setenv(PEER_ENV, "1", 1);
        setenv("LD_LIBRARY_PATH", DEBIAN_LIBDIR, 1);
        // A fresh exec is needed because the dynamic loader reads LD_LIBRARY_PATH at program
        // start. No arguments are passed, so the parent's benchmark flags do not reach the child.
        execl("/proc/self/exe", "media_support_bench", static_cast<char*>(nullptr));
        // Reached when exec fails. _exit skips the exit handlers and does not flush the stdio
        // buffers copied from the parent, which could otherwise print pending output twice.
        _exit(127);
    }
    // The parent has to drop its copy of the write end, or the read loop below would never see end
    // of file.
    close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child after its output is drained. The exit status is not consulted: success means
    // that both numbers could be read from the text.
    waitpid(pid, &status, 0);
    return std::sscanf(text.c_str(), "peer %lf %lf", &oneThread, &eightThreads) == 2;
}

int PeerMain(int argc, char** argv)
{
    if (PrefixGlibInUse()) {
        std::fprintf(stderr, "peer: Debian's libglib expected\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_GMallocFree", BM_GMallocFree)->Threads(1)->Threads(8)->MinTime(kPairRoundSeconds);
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    // Both report streams go to stderr, since the parent parses stdout from its first character
    // and a report table there would break the match.
    collector.SetOutputStream(&std::cerr);
    collector.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto* one = collector.Fastest(PairRunName(1), &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
    const auto* eight = collector.Fastest(PairRunName(8), &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
    if (one == nullptr || eight == nullptr) {
        return 1;
    }
    // One line in the form RunDebianPeer scans, for example "peer 12.500000 14.000000": CPU time
    // per pair at 1 thread, then at 8.
    std::printf("peer %.6f %.6f\n", one->GetAdjustedCPUTime(), eight->GetAdjustedCPUTime());
    return 0;
}

// Lower is better for the subject. 30 against 20 with limit 1.2 prints 1.500 and "OVER"; a limit
// of 0 prints the ratio without a verdict. The verdict is text and does not affect the exit code.
void PrintRatio(const char* what, double subject, double peer, double limit)
{
    // The lookups in main hand over 0.0 for a run that does not exist, so a missing side prints
    // nothing instead of dividing by zero.
    if (subject <= 0 || peer <= 0) {
        return;
    }
    double ratio = subject / peer;
    if (limit > 0) {
        std::printf("ratio %s = %.3f (limit %.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "OVER");
    } else {
        std::printf("ratio %s = %.3f (reported)\n", what, ratio);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Tested before anything else, so the child makes no temporary directory and starts no peers
    // of its own.
    if (getenv(PEER_ENV) != nullptr) {
        return PeerMain(argc, argv);
    }
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/media_support_bench_XXXXXX";
    g_dir = mkdtemp(pattern);
    setenv("MIVO_PARAM_DIR", g_dir.c_str(), 1);
    // Debug lines are not sent, as on a device at its default level.
    MIVO::system::SetParameter("persist.vulog.level", "4");
    g_capsFile = g_dir + "/codec_caps.xml";
    WriteCapsFile(g_capsFile, 500);
    setenv("MIVO_CODEC_CAPS_FILE", g_capsFile.c_str(), 1);

    bool prefixGlib = PrefixGlibInUse();

    // Interleaved repetitions share the machine's load alike; the fastest
    // of each counts.
    for (int i = 0; i < 5; ++i) {
        // Registering the pair five times gives the order parse, read, parse, read. Repetitions(5)
        // would run each benchmark's five in a row and add "/repeats:5" to the run name used for
        // the lookup.
        benchmark::RegisterBenchmark("BM_ParseCodecXml", BM_ParseCodecXml);
        benchmark::RegisterBenchmark("BM_XmlReadFile", BM_XmlReadFile);
    }
    benchmark::RegisterBenchmark("BM_FindVideoDecoder", BM_FindVideoDecoder);
    for (int i = 0; i < 5; ++i) {
        // Much of a round trip is spent waiting for the partner, which this thread's CPU time
        // would miss. UseRealTime also appends "/real_time" to the run name, and the lookup below
        // includes it.
        benchmark::RegisterBenchmark("BM_BufferManagerRoundTrip", BM_BufferManagerRoundTrip)->UseRealTime();
        benchmark::RegisterBenchmark("BM_StdQueueRoundTrip", BM_StdQueueRoundTrip)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    // The same collector receives the runs of all later calls in main, so Fastest can choose
    // across the ten separate rounds.
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // The pair against Debian's GLib: a child on Debian's library, then
    // this process, in short rounds, so that both sides meet the same load
    // (a run on a shared machine is often half again as slow as the one
    // before it); the fastest of each side counts.
    double peerOne = 0;
    double peerEight = 0;
    bool peer = false;
    for (int i = 0; i < kPairRounds && prefixGlib; ++i) {
        double one = 0;
        double eight = 0;
        if (RunDebianPeer(one, eight)) {
            // The first successful round sets the values and later ones can only lower them: 21.0,
            // a failed round, then 20.5 leaves 20.5. The minima for 1 and 8 threads may come from
            // different rounds.
            peerOne = peer ? std::min(peerOne, one) : one;
            peerEight = peer ? std::min(peerEight, eight) : eight;
            peer = true;
        }
        // Without this, the next run would repeat the codec and queue benchmarks, or the
        // registration of the previous round.
        benchmark::ClearRegisteredBenchmarks();
        benchmark::RegisterBenchmark("BM_GMallocFree", BM_GMallocFree)->Threads(1)->Threads(8)->MinTime(kPairRoundSeconds);
        benchmark::RunSpecifiedBenchmarks(&collector);
    }

    // Accounting on: the switch, then the first dump reads it.
    benchmark::ClearRegisteredBenchmarks();
    MIVO::system::SetParameter("sys.media.dump.mem.open", "TRUE");
    std::string dump;
    // The dump text is not used; the call is made for its effect on accounting. It has to follow
    // SetParameter and precede the accounted runs, and the plain pairs have to be finished before
    // it.
    GetGMemDump(dump);
    // The separate name keeps these runs out of the lookups for the plain pair. Repetitions(5)
    // gives names such as "BM_GMallocFreeAccounted/repeats:5/threads:1", as used below.
    benchmark::RegisterBenchmark("BM_GMallocFreeAccounted", BM_GMallocFree)->Threads(1)->Threads(8)->Repetitions(5);
    benchmark::RunSpecifiedBenchmarks(&collector);

    {
        const auto* parse = collector.Fastest("BM_ParseCodecXml", &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
        const auto* read = collector.Fastest("BM_XmlReadFile", &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
        if (parse != nullptr && read != nullptr) {
            PrintRatio("BM_ParseCodecXml / BM_XmlReadFile (fastest of 5)", parse->GetAdjustedCPUTime(),
                       read->GetAdjustedCPUTime(), 1.5);
        }
    }
    auto time = [&](const std::string& name) {
        const auto* run = collector.Fastest(name, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
        return run == nullptr ? 0.0 : run->GetAdjustedRealTime();
    };
    PrintRatio("BM_BufferManagerRoundTrip / BM_StdQueueRoundTrip (real time, fastest of 5)",
               time("BM_BufferManagerRoundTrip/real_time"), time("BM_StdQueueRoundTrip/real_time"), 1.2);
    // One successful child round is enough for the comparison.
    if (peer) {
        // The fastest of five repetitions on both sides: load only adds time.
        auto cpu = [&](const std::string& name) {
            const auto* run = collector.Fastest(name, &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
            return run == nullptr ? 0.0 : run->GetAdjustedCPUTime();
        };
        PrintRatio("BM_GMallocFree/threads:1 / Debian libglib (fastest of 10, interleaved)", cpu(PairRunName(1)),
                   peerOne, 1.2);
        PrintRatio("BM_GMallocFree/threads:8 / Debian libglib (fastest of 10, interleaved)", cpu(PairRunName(8)),
                   peerEight, 1.2);
        PrintRatio("BM_GMallocFreeAccounted/threads:1 / Debian libglib", cpu("BM_GMallocFreeAccounted/repeats:5/threads:1"),
                   peerOne, 4.0);
        // The limit of 0 means this ratio is reported without being judged.
        PrintRatio("BM_GMallocFreeAccounted/threads:8 / Debian libglib", cpu("BM_GMallocFreeAccounted/repeats:5/threads:8"),
                   peerEight, 0);
    } else {
        std::printf("g_malloc ratios skipped: %s\n",
                    prefixGlib ? "the Debian peer did not run" : "the prefix's GLib is not in use");
    }
    // The error_code overload does not throw, so a failed clean-up cannot end the program after
    // the results are printed.
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}

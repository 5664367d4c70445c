// Runs profiler_host with the eBPF plug-in and the real vuebpf; needs root
// with BPF and skips otherwise.
#include <gtest/gtest.h>

#include <bpf/libbpf.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mivo_testing/child_process.h"
#include "profiler_plugin_data.pb.h"
#include "trace_file_reader.h"

namespace {
namespace fs = std::filesystem;

// Needs root with BPF: the real tracer runs for five seconds.
TEST(VuebpfHostTest, TraceFileHoldsConfigAndTracerData)
{
    // The probe returns 1 only when the kernel supports the program type; 0 and negative errors
    // both lead to the skip.
    if (geteuid() != 0 || libbpf_probe_bpf_prog_type(BPF_PROG_TYPE_RAW_TRACEPOINT, nullptr) != 1) {
        GTEST_SKIP() << "BPF is refused here (needs root with BPF rights); eBPF session skipped";
    }
    char pattern[] = "/tmp/profiler_vuebpf_XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string root = dir + "/root";
    for (const char* d : {"", "/data", "/data/local", "/data/local/tmp", "/dev", "/dev/unix", "/dev/unix/socket"}) {
        fs::create_directories(root + d);
    }
    // Set before the host is started, because a child process takes its environment from the
    // parent at that moment.
    setenv("VUEBPF_ROOT", root.c_str(), 1);
    // The tracer is asked for 60 seconds while the session lasts 5, so it is the stop callback
    // that has to end it.
    std::string cmdLine = std::string(VUEBPF_BIN) + " --events fs,bio --duration 60";
    MIVO::testing::ChildOutput run =
        MIVO::testing::RunChild({HOST_BIN, "--plugin", VUEBPF_SO, "--cmd-line", cmdLine, "--outfile",
                                 dir + "/vuebpf.data", "--split", dir + "/trace.bin", "--seconds", "5"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("session start: 0\noutput file: " + dir + "/vuebpf.data\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("session stop: 0"), std::string::npos);

    ParsedTraceFile parsed = ParseTraceFile(dir + "/trace.bin");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // The magic is compared as exactly 8 bytes, so it needs no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.magic), 8), "MIVOPROF");
    // The unary plus hands over a copy of the value. EXPECT_EQ takes its arguments by reference,
    // which cannot be bound to a field of a packed structure.
    EXPECT_EQ(+parsed.header.data.segments, 2u);
    ASSERT_EQ(parsed.records.size(), 1u);
    LITE::ProfilerPluginData record;
    ASSERT_TRUE(record.ParseFromString(parsed.records[0]));
    EXPECT_EQ(record.name(), "vuebpf-plugin_config");
    // The digest is recomputed over the record bytes as read from the file, so a changed byte in
    // the records fails the test.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.sha256), 32), Sha256(parsed.recordBytes));
    EXPECT_NE(+parsed.header.data.boottime, 0u);
    EXPECT_NE(+parsed.header.data.realtime, 0u);
    double seconds = static_cast<double>(parsed.header.data.durationNs) / 1e9;
    // The recorded duration has to be near the 5 seconds of the session. The upper bound leaves
    // time for slow starts but stays well under the tracer's own 60 seconds.
    EXPECT_GT(seconds, 4.5);
    EXPECT_LT(seconds, 30.0);
    ASSERT_TRUE(parsed.hasStandalone);
    EXPECT_EQ(+parsed.standaloneHeader.data.dataType, 1000u);
    EXPECT_STREQ(parsed.standaloneHeader.data.standalonePluginName, "vuebpf-plugin");
    EXPECT_STREQ(parsed.standaloneHeader.data.pluginVersion, "");
    std::string data = ReadWholeFile(dir + "/vuebpf.data");
    // The stored length counts 1024 bytes on top of the data, so a 5000-byte data file gives 6024.
    EXPECT_EQ(+parsed.standaloneHeader.data.length, 1024u + data.size());
    EXPECT_TRUE(parsed.standaloneData == data);
    EXPECT_EQ(data.substr(0, 8), "EBPFFILE");
    fs::remove_all(dir);
}
}  // namespace

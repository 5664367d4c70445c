// Runs profiler_host as the profiler service would be run, against the
// debugger server stand-in and the real vuebpf, and checks what arrives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumots_plugin_config.pb.h"
#include "mivo_testing/child_process.h"
#include "profiler_plugin_data.pb.h"
#include "trace_file_reader.h"

namespace {
namespace fs = std::filesystem;

// The log lines are compared with this as whole strings, so the order of the JSON keys matters as
// well as their values.
constexpr char SNAPSHOT_CMD[] =
    "{\"id\":1,\"method\":\"HeapProfiler.takeHeapSnapshot\",\"params\":{\"reportProgress\":true,"
    "\"captureNumericValue\":false,\"exposeInternals\":false}}";

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The messages the host's writer stored: 4-byte length, serialised result.
std::vector<std::string> WriterMessages(const std::string& path)
{
    std::string file = ReadWholeFile(path);
    std::vector<std::string> messages;
    size_t pos = 0;
    // Comparing the bytes that remain avoids overflow in pos. A tail of one to three bytes ends
    // the loop and then fails the comparison with the file size below.
    while (file.size() - pos >= 4) {
        uint32_t size = 0;
        memcpy(&size, file.data() + pos, 4);
        pos += 4;
        if (file.size() - pos < size) {
            break;
        }
        LumoTSResult result;
        EXPECT_TRUE(result.ParseFromArray(file.data() + pos, static_cast<int>(size)));
        messages.push_back(result.result());
        pos += size;
    }
    EXPECT_EQ(pos, file.size());
    return messages;
}

// Each test gets its own temporary directory for the server log and the output files. A test calls
// StartServer first, because that fills in the pid Host passes on, and StopServer before it reads
// the log.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/profiler_host_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override
    {
        // Also covers a test that left early on a failed assertion; after a normal stop the call
        // does nothing.
        StopServer();
        fs::remove_all(dir_);
    }
    // The server listens on "<pid>QolmaDebugger" for a pid of our own.
    void StartServer()
    {
        // The test's own pid is certain to exist and differs between test processes running at the
        // same time, so their server names do not clash.
        pid_ = std::to_string(getpid());
        int in[2];
        int out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        serverPid_ = fork();
        if (serverPid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            std::string name = pid_ + "QolmaDebugger";
            std::string log = dir_ + "/server.log";
            execl(SERVER_BIN, SERVER_BIN, "--name", name.c_str(), "--log", log.c_str(), nullptr);
            // Reached only if execl fails. _exit leaves without running the exit handlers and
            // stream flushes copied from the test process.
            _exit(127);
        }
        // The parent drops the child's pipe ends. If it kept out[1], the read below would never
        // see end of file when the server dies early.
        close(in[0]);
        close(out[1]);
        serverIn_ = in[1];
        std::string seen;
        char c;
        // Reads one byte at a time until "ready" has appeared, so the host is not started before
        // the server reports itself. If the server exits first, read returns 0 and the assertion
        // below fails.
        while (seen.find("ready") == std::string::npos && read(out[0], &c, 1) == 1) {
            seen += c;
        }
        close(out[0]);
        ASSERT_NE(seen.find("ready"), std::string::npos);
    }
    void StopServer()
    {
        if (serverPid_ > 0) {
            close(serverIn_);
            kill(serverPid_, SIGTERM);
            // Waiting until the process is gone means that nothing more can be added to the log
            // when the test reads it.
            waitpid(serverPid_, nullptr, 0);
            // Marks the server as stopped, so that the second call from TearDown does not signal a
            // pid that may have been reused.
            serverPid_ = -1;
        }
    }
    MIVO::testing::ChildOutput Host(std::vector<std::string> args)
    {
        args.insert(args.begin(), {HOST_BIN, "--plugin", LUMOTS_SO, "--pid", pid_});
        return MIVO::testing::RunChild(args);
    }

    std::string dir_;
    std::string pid_;
    pid_t serverPid_ = -1;
    int serverIn_ = -1;
};

TEST_F(HostTest, SnapshotsEveryIntervalReachTheWriter)
{
    StartServer();
    // Five seconds with an interval of two leave room for at least two snapshots, which is the
    // lower bound checked below. The exact number depends on timing.
    MIVO::testing::ChildOutput run = Host({"--type", "SNAPSHOT", "--interval", "2", "--seconds", "5", "--writer-file",
                          dir_ + "/writer.bin"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("name: lumots-plugin\nversion: 1.01\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("callbacks: 1=set 2=null 3=set 4=set 5=null 6=null"), std::string::npos);
    StopServer();
    auto messages = WriterMessages(dir_ + "/writer.bin");
    int snapshots = 0;
    for (const auto& m : messages) {
        snapshots += m == "{\"id\":1,\"result\":{}}";
    }
    EXPECT_GE(snapshots, 2);
    ASSERT_FALSE(messages.empty());
    // The last stored message has to be a complete reply, so a session that stops halfway through
    // a snapshot fails here.
    EXPECT_EQ(messages.back(), "{\"id\":1,\"result\":{}}");
    auto received = Lines(dir_ + "/server.log");
    EXPECT_GE(received.size(), 2u);
    for (const auto& line : received) {
        EXPECT_EQ(line, SNAPSHOT_CMD);
    }
}

TEST_F(HostTest, CpuProfilerAndRefusedSnapshot)
{
    StartServer();
    MIVO::testing::ChildOutput run = Host({"--type", "INVALID", "--cpu-profiler", "--interval", "0", "--seconds", "0.5",
                          "--writer-file", dir_ + "/writer.bin"});
    EXPECT_EQ(run.status, 0) << run.out;
    // An interval of 0 makes the snapshot session fail to start. This run has no --writer-file, so
    // the file from the first run is left as it was.
    MIVO::testing::ChildOutput refused = Host({"--type", "SNAPSHOT", "--interval", "0", "--seconds", "0"});
    EXPECT_NE(refused.out.find("session start: -1"), std::string::npos) << refused.out;
    StopServer();
    // The list holds the commands of the first run only, which also proves that the refused run
    // sent nothing. No --cpu-interval is given, and the plug-in is expected to send 1000.
    std::vector<std::string> expected = {
        "{\"id\":3,\"method\":\"Profiler.setSamplingInterval\",\"params\":{\"interval\":1000}}",
        "{\"id\":3,\"method\":\"Profiler.start\",\"params\":{}}",
        "{\"id\":3,\"method\":\"Profiler.stop\",\"params\":{}}",
    };
    EXPECT_EQ(Lines(dir_ + "/server.log"), expected);
    auto messages = WriterMessages(dir_ + "/writer.bin");
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("\"profile\""), std::string::npos);
}

TEST_F(HostTest, TimelineIntoTraceFile)
{
    StartServer();
    MIVO::testing::ChildOutput run = Host({"--type", "TIMELINE", "--seconds", "0.5", "--split", dir_ + "/trace.bin"});
    EXPECT_EQ(run.status, 0) << run.out;
    StopServer();
    std::vector<std::string> expected = {
        "{\"id\":1,\"method\":\"HeapProfiler.startTrackingHeapObjects\",\"params\":{\"trackAllocations\":false}}",
        "{\"id\":2,\"method\":\"HeapProfiler.stopTrackingHeapObjects\",\"params\":{\"reportProgress\":true}}",
    };
    EXPECT_EQ(Lines(dir_ + "/server.log"), expected);
    ParsedTraceFile parsed = ParseTraceFile(dir_ + "/trace.bin");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // At least two records are needed for the loop below to check anything, since it starts at
    // index 1 and leaves the first record out.
    ASSERT_GE(parsed.records.size(), 2u);
    for (size_t i = 1; i < parsed.records.size(); i++) {
        LITE::ProfilerPluginData record;
        ASSERT_TRUE(record.ParseFromString(parsed.records[i]));
        EXPECT_EQ(record.name(), "lumots-plugin");
        EXPECT_EQ(record.version(), "1.01");
    }
}

}  // namespace

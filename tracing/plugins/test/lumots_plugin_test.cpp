#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "debugger_server/fake_debugger_server.h"
#include "lumots_plugin.h"
#include "mivo_testing/wait_until.h"
#include "plugin_loader.h"
#include "profiler_plugin_data.pb.h"
#include "trace_file_reader.h"
#include "vulog/testing/log_capture.h"

namespace {
namespace fs = std::filesystem;
using MIVO::DebuggerServer::FakeDebuggerServer;

constexpr char SNAPSHOT_FALSE[] =
    "{\"id\":1,\"method\":\"HeapProfiler.takeHeapSnapshot\",\"params\":{\"reportProgress\":true,"
    "\"captureNumericValue\":false,\"exposeInternals\":false}}";
constexpr char SNAPSHOT_END[] = "{\"id\":1,\"result\":{}}";

// The service's writer as the host would have it: every delivered message,
// plus byte and call counts.
struct RecordingWriter {
    WriterStruct base {&RecordingWriter::Write, &RecordingWriter::Flush};
    std::mutex mutex;
    std::vector<std::string> messages;
    size_t bytes = 0;
    int flushes = 0;

    static long Write(WriterStruct* writer, const void* data, size_t size)
    {
        auto* self = reinterpret_cast<RecordingWriter*>(writer);
        LumoTSResult result;
        std::lock_guard<std::mutex> lock(self->mutex);
        if (result.ParseFromArray(data, static_cast<int>(size))) {
            self->messages.push_back(result.result());
        }
        self->bytes += size;
        return static_cast<long>(size);
    }
    static bool Flush(WriterStruct* writer)
    {
        auto* self = reinterpret_cast<RecordingWriter*>(writer);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->flushes++;
        return true;
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
};

class LumoTSPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.ListenName(std::to_string(getpid()) + "QolmaDebugger"));
        server_.Start();
        char pattern[] = "/tmp/lumots_plugin_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override
    {
        server_.Stop();
        fs::remove_all(dir_);
    }
    static int Start(const LumoTSConfig& config)
    {
        std::string bytes = config.SerializeAsString();
        return LumoTSPluginSessionStart(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<uint32_t>(bytes.size()));
    }
    LumoTSConfig BaseConfig(LumoTSConfig_HeapType type)
    {
        LumoTSConfig config;
        config.set_pid(getpid());
        config.set_type(type);
        return config;
    }

    FakeDebuggerServer server_;
    RecordingWriter writer_;
    std::string dir_;
};

TEST_F(LumoTSPluginTest, PeriodicSnapshotsReachTheWriter)
{
    ASSERT_EQ(LumoTSPluginRegisterWriterStruct(&writer_.base), 0);
    LumoTSConfig config = BaseConfig(LumoTSConfig_HeapType_SNAPSHOT);
    config.set_interval(1);
    ASSERT_EQ(Start(config), 0);
    auto countEnds = [this]() {
        int ends = 0;
        for (const auto& m : writer_.Messages()) {
            ends += m == SNAPSHOT_END;
        }
        return ends;
    };
    EXPECT_TRUE(MIVO::testing::WaitUntil([&]() { return countEnds() >= 2; }));
    ASSERT_EQ(LumoTSPluginSessionStop(), 0);
    auto messages = writer_.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), SNAPSHOT_END);
    EXPECT_EQ(messages.front().rfind("{\"method\":\"HeapProfiler.addHeapSnapshotChunk\"", 0), 0u) << messages.front();
    for (const auto& text : server_.Received()) {
        EXPECT_EQ(text, SNAPSHOT_FALSE);
    }
    EXPECT_GE(server_.Received().size(), 2u);
    EXPECT_EQ(writer_.flushes, static_cast<int>(messages.size()));
}

TEST_F(LumoTSPluginTest, CpuProfilerCommandsAndProfile)
{
    ASSERT_EQ(LumoTSPluginRegisterWriterStruct(&writer_.base), 0);
    LumoTSConfig config = BaseConfig(LumoTSConfig_HeapType_INVALID);
    config.set_enable_cpu_profiler(true);
    ASSERT_EQ(Start(config), 0);
    ASSERT_EQ(LumoTSPluginSessionStop(), 0);
    std::vector<std::string> expected = {
        "{\"id\":3,\"method\":\"Profiler.setSamplingInterval\",\"params\":{\"interval\":1000}}",
        "{\"id\":3,\"method\":\"Profiler.start\",\"params\":{}}",
        "{\"id\":3,\"method\":\"Profiler.stop\",\"params\":{}}",
    };
    EXPECT_EQ(server_.Received(), expected);
    auto messages = writer_.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "{\"id\":3,\"result\":{}}");
    EXPECT_NE(messages[2].find("\"profile\""), std::string::npos);
}

TEST_F(LumoTSPluginTest, TimelineIntoTraceFile)
{
    ASSERT_EQ(LumoTSPluginRegisterWriterStruct(&writer_.base), 0);
    LumoTSConfig config = BaseConfig(LumoTSConfig_HeapType_TIMELINE);
    config.set_track_allocations(true);
    config.set_split_outfile_name(dir_ + "/trace.bin");
    ASSERT_EQ(Start(config), 0);
    ASSERT_EQ(LumoTSPluginSessionStop(), 0);
    std::vector<std::string> expected = {
        "{\"id\":1,\"method\":\"HeapProfiler.startTrackingHeapObjects\",\"params\":{\"trackAllocations\":true}}",
        "{\"id\":2,\"method\":\"HeapProfiler.stopTrackingHeapObjects\",\"params\":{\"reportProgress\":true}}",
    };
    EXPECT_EQ(server_.Received(), expected);
    EXPECT_TRUE(writer_.Messages().empty());
    ParsedTraceFile parsed = ParseTraceFile(dir_ + "/trace.bin");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_GE(parsed.records.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.sha256), 32), Sha256(parsed.recordBytes));
    LITE::ProfilerPluginData record;
    ASSERT_TRUE(record.ParseFromString(parsed.records[0]));
    EXPECT_EQ(record.name(), "lumots-plugin_config");
    std::string last;
    for (size_t i = 1; i < parsed.records.size(); i++) {
        ASSERT_TRUE(record.ParseFromString(parsed.records[i]));
        EXPECT_EQ(record.name(), "lumots-plugin");
        EXPECT_EQ(record.version(), "1.01");
        EXPECT_GT(record.tv_sec(), 0u);
        LumoTSResult result;
        ASSERT_TRUE(result.ParseFromString(record.data()));
        last = result.result();
    }
    EXPECT_EQ(last, "{\"id\":2,\"result\":{}}");
}

TEST_F(LumoTSPluginTest, RefusedStarts)
{
    MIVO::testing::LogCapture capture;
    EXPECT_EQ(Start(BaseConfig(LumoTSConfig_HeapType_SNAPSHOT)), -1);  // no writer registered
    EXPECT_EQ(LumoTSPluginSessionStop(), -1);

    ASSERT_EQ(LumoTSPluginRegisterWriterStruct(&writer_.base), 0);
    EXPECT_EQ(Start(BaseConfig(LumoTSConfig_HeapType_SNAPSHOT)), -1);  // interval 0
    EXPECT_EQ(LumoTSPluginSessionStop(), 0);
    EXPECT_TRUE(server_.Received().empty());

    struct Case {
        const char* what;
        std::string bytes;
    };
    LumoTSConfig otherPid = BaseConfig(LumoTSConfig_HeapType_INVALID);
    otherPid.set_pid(0x7ffffff0);
    LumoTSConfig badType = BaseConfig(LumoTSConfig_HeapType_INVALID);
    badType.set_type(static_cast<LumoTSConfig_HeapType>(5));
    const Case cases[] = {
        {"garbage", std::string("\x08\xff\xff", 3)},
        {"pid 0", LumoTSConfig().SerializeAsString()},
        {"no server", otherPid.SerializeAsString()},
        {"unknown type", badType.SerializeAsString()},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(LumoTSPluginRegisterWriterStruct(&writer_.base), 0);
        EXPECT_EQ(LumoTSPluginSessionStart(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                           static_cast<uint32_t>(c.bytes.size())),
                  -1)
            << c.what;
    }
    EXPECT_EQ(LumoTSPluginSessionStop(), 0);
    EXPECT_TRUE(writer_.Messages().empty());
    bool sawParse = false;
    bool sawPid = false;
    for (const auto& record : capture.Take()) {
        sawParse |= record.message == "Start:parseFromArray failed!";
        sawPid |= record.message == "Start: pid is less than or equal to 0";
    }
    EXPECT_TRUE(sawParse);
    EXPECT_TRUE(sawPid);
}

// The frame reader against bytes a server could send, over a socket pair.
class FrameReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        plugin_.AdoptSocket(fds_[0], LumoTSPlugin::CONNECTED);
    }
    void TearDown() override
    {
        if (fds_[1] >= 0) {
            close(fds_[1]);
        }
    }
    void Feed(const std::string& bytes)
    {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseServer()
    {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2] = {-1, -1};
    LumoTSPlugin plugin_;
};

TEST_F(FrameReaderTest, MessagesAcrossFrameKinds)
{
    Feed(FakeDebuggerServer::TextFrame("hello"));
    Feed(FakeDebuggerServer::TextFrame("frag-", 0x1, false) + FakeDebuggerServer::TextFrame("ment", 0x0, true));
    Feed(FakeDebuggerServer::TextFrame("ping!", 0x9));
    Feed(FakeDebuggerServer::TextFrame(std::string("\x01\x02", 2), 0x2));
    Feed(FakeDebuggerServer::TextFrame(std::string(300, 'm')));
    // A masked text frame from the server.
    std::string masked = "\x81\x83" "abcd";
    masked += static_cast<char>('x' ^ 'a');
    masked += static_cast<char>('y' ^ 'b');
    masked += static_cast<char>('z' ^ 'c');
    Feed(masked);
    Feed(FakeDebuggerServer::TextFrame("tail", 0x0));  // continuation without a start
    Feed(FakeDebuggerServer::TextFrame("after"));

    EXPECT_EQ(plugin_.Decode(), "hello");
    EXPECT_EQ(plugin_.Decode(), "frag-ment");
    EXPECT_EQ(plugin_.Decode(), "");  // ping: payload consumed, loop ends
    EXPECT_EQ(plugin_.Decode(), "");  // binary
    EXPECT_EQ(plugin_.Decode(), std::string(300, 'm'));
    EXPECT_EQ(plugin_.Decode(), "xyz");
    EXPECT_EQ(plugin_.Decode(), "");
    EXPECT_EQ(plugin_.Decode(), "after");
    EXPECT_EQ(plugin_.State(), LumoTSPlugin::CONNECTED);
    CloseServer();
    EXPECT_EQ(plugin_.Decode(), "");
    EXPECT_EQ(plugin_.State(), LumoTSPlugin::INITED);
}

TEST_F(FrameReaderTest, HugeLengthClosesTheConnection)
{
    MIVO::testing::LogCapture capture;
    Feed(std::string("\x81\x7f\xff\xff\xff\xff\xff\xff\xff\xff", 10));
    EXPECT_EQ(plugin_.Decode(), "");
    EXPECT_EQ(plugin_.State(), LumoTSPlugin::UNINITED);
    bool logged = false;
    for (const auto& record : capture.Take()) {
        logged |= record.message.find("exceeds") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(FrameReaderTest, CloseFrameEndsFlushLoopAndKeepsConnection)
{
    MIVO::testing::LogCapture capture;
    ASSERT_EQ(LumoTSPluginRegisterWriterStruct(nullptr), 0);
    Feed(FakeDebuggerServer::TextFrame("chunk"));
    Feed(FakeDebuggerServer::TextFrame("{\"id\":1, \"result\":{}}"));  // not the exact end text
    Feed(FakeDebuggerServer::TextFrame(std::string("\x03\xe8", 2), 0x8));
    plugin_.FlushData(SNAPSHOT_FALSE);
    EXPECT_EQ(plugin_.State(), LumoTSPlugin::CONNECTED);
    bool logged = false;
    for (const auto& record : capture.Take()) {
        logged |= record.message == "FlushData: recv is empty" && record.level == 6;
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(LumoTSPluginSessionStop(), 0);
}

TEST_F(FrameReaderTest, LongCommandUsesEightByteLength)
{
    std::string payload(70000, 'c');
    ASSERT_TRUE(plugin_.ClientSendReq(payload));
    std::string frame(14 + payload.size(), '\0');
    size_t got = 0;
    while (got < frame.size()) {
        ssize_t n = read(fds_[1], frame.data() + got, frame.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x81);
    EXPECT_EQ(static_cast<uint8_t>(frame[1]), 0xff);
    EXPECT_EQ(frame.substr(2, 8), std::string("\0\0\0\0\0\x01\x11\x70", 8));
    EXPECT_EQ(frame.substr(10, 4), "Prof");
    EXPECT_EQ(frame[14], static_cast<char>('c' ^ 'P'));
    EXPECT_EQ(frame[15], static_cast<char>('c' ^ 'r'));
    std::string small = LumoTSPlugin::BuildClientFrame(std::string(126, 'a'));
    EXPECT_EQ(small.substr(0, 4), std::string("\x81\xfe\x00\x7e", 4));
    EXPECT_EQ(LumoTSPlugin::BuildClientFrame("ab").substr(0, 2), std::string("\x81\x82", 2));
}

TEST(HandshakeCheckTest, ResponsesAcceptedOrRefused)
{
    const std::string good = FakeDebuggerServer::UpgradeResponse(LumoTSPlugin::WEB_SOCKET_KEY);
    const std::string goodHeader = good.substr(0, good.find("\r\n\r\n") + 2);
    EXPECT_TRUE(LumoTSPlugin::CheckUpgradeResponse(goodHeader));
    struct Case {
        const char* what;
        std::string header;
    };
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = goodHeader;
        size_t pos = text.find(from);
        return pos == std::string::npos ? std::string("missing ") + from : text.replace(pos, from.size(), to);
    };
    const Case refused[] = {
        {"status 200", replace("101", "200")},
        {"status 1010", replace("101", "1010")},
        {"no upgrade", replace("Upgrade:", "X-Up:")},
        {"other protocol", replace("websocket", "h2c")},
        {"wrong accept", replace("Sec-WebSocket-Accept: ", "Sec-WebSocket-Accept: x")},
        {"other key's accept", FakeDebuggerServer::UpgradeResponse("dGhlIHNhbXBsZSBub25jZQ==")},
        {"empty", ""},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(LumoTSPlugin::CheckUpgradeResponse(c.header)) << c.what;
    }
}

TEST(HandshakeCheckTest, BytesBehindTheAnswerReachTheFrameReader)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LumoTSPlugin plugin;
    plugin.AdoptSocket(fds[0], LumoTSPlugin::INITED);
    std::string bytes = FakeDebuggerServer::UpgradeResponse(LumoTSPlugin::WEB_SOCKET_KEY) +
                        FakeDebuggerServer::TextFrame("early");
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(plugin.ClientRecvWSUpgradeRsp());
    EXPECT_EQ(plugin.State(), LumoTSPlugin::CONNECTED);
    EXPECT_EQ(plugin.Decode(), "early");
    close(fds[1]);
}
}  // namespace

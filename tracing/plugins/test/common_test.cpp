#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "logging.h"
#include "lumots_plugin_config.pb.h"
#include "plugin_module_api.h"
#include "profiler_plugin_config.pb.h"
#include "profiler_plugin_data.pb.h"
#include "schedule_task_manager.h"
#include "trace_file_reader.h"
#include "trace_file_writer.h"
#include "vuebpf_plugin_config.pb.h"
#include "vulog/testing/log_capture.h"

namespace {
namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/profiler_common_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool HasMessage(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    for (const auto& record : records) {
        if (record.message.find(text) != std::string::npos && record.domain == logging::PROFILER_DOMAIN &&
            record.tag == logging::PROFILER_TAG) {
            return true;
        }
    }
    return false;
}

TEST(PluginDescriptorTest, FieldOffsetsFollowNaturalAlignment)
{
    EXPECT_EQ(offsetof(PluginModuleStruct, callbacks), 0u);
    EXPECT_EQ(offsetof(PluginModuleStruct, name), 8u);
    EXPECT_EQ(offsetof(PluginModuleStruct, version), 136u);
    EXPECT_EQ(offsetof(PluginModuleStruct, resultBufferSizeHint), 144u);
    EXPECT_EQ(offsetof(PluginModuleStruct, isStandaloneFileData), 148u);
    EXPECT_EQ(offsetof(PluginModuleStruct, outFileName), 149u);
    EXPECT_EQ(sizeof(PluginModuleStruct), 4248u);
    EXPECT_EQ(sizeof(PluginModuleCallbacks), 6 * sizeof(void*));
}

TEST(ProfilerMessagesTest, EmptyBytesParseToDefaults)
{
    LumoTSConfig lumo;
    ASSERT_TRUE(lumo.ParseFromArray(nullptr, 0));
    EXPECT_EQ(lumo.pid(), 0);
    EXPECT_EQ(lumo.type(), LumoTSConfig_HeapType_SNAPSHOT);
    EXPECT_EQ(lumo.interval(), 0u);
    EXPECT_FALSE(lumo.enable_cpu_profiler());
    EXPECT_TRUE(lumo.split_outfile_name().empty());
    VuebpfConfig vuebpf;
    ASSERT_TRUE(vuebpf.ParseFromArray(nullptr, 0));
    EXPECT_TRUE(vuebpf.cmd_line().empty());
    EXPECT_TRUE(vuebpf.outfile_name().empty());
}

TEST(ProfilerMessagesTest, EnumerationRangesAndUnknownValues)
{
    LumoTSConfig config;
    config.set_type(LumoTSConfig_HeapType_INVALID);
    std::string bytes = config.SerializeAsString();
    LumoTSConfig parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.type(), LumoTSConfig_HeapType_INVALID);
    // Field 2 as varint 7: kept as an unknown value by proto3.
    const std::string unknownType("\x10\x07", 2);
    ASSERT_TRUE(parsed.ParseFromString(unknownType));
    EXPECT_EQ(static_cast<int>(parsed.type()), 7);
    EXPECT_FALSE(LumoTSConfig_HeapType_IsValid(parsed.type()));

    EXPECT_EQ(LITE::ProfilerPluginState_State_Name(static_cast<LITE::ProfilerPluginState_State>(4)), "");
    EXPECT_EQ(LITE::ProfilerPluginData_ClockId_Name(static_cast<LITE::ProfilerPluginData_ClockId>(12)), "");
    EXPECT_EQ(LITE::ProfilerPluginData_ClockId_Name(LITE::ProfilerPluginData_ClockId_CLOCKID_TAI), "CLOCKID_TAI");
    LITE::ProfilerPluginState_State state;
    EXPECT_TRUE(LITE::ProfilerPluginState_State_Parse("IN_SESSION", &state));
    EXPECT_EQ(state, 3);
}

TEST(ProfilerMessagesTest, StringFieldsRefuseInvalidUtf8)
{
    // Field 1 (string) with the bytes 0xff 0xfe.
    const std::string badName("\x0a\x02\xff\xfe", 4);
    VuebpfConfig config;
    EXPECT_FALSE(config.ParseFromString(badName));
    // The same bytes in a bytes field are fine.
    LumoTSResult result;
    const std::string badResult("\x0a\x02\xff\xfe", 4);
    EXPECT_TRUE(result.ParseFromString(badResult));
}

TEST(StringFormatTest, PublicMarkersLimitAndReplace)
{
    EXPECT_EQ(logging::StringFormat("%{public}s=%{public}d", "pid", 7), "pid=7");
    EXPECT_EQ(logging::StringFormat(nullptr), "");
    std::string exact(1023, 'a');
    EXPECT_EQ(logging::StringFormat("%s", exact.c_str()), exact);
    std::string tooLong(1024, 'a');
    EXPECT_EQ(logging::StringFormat("%s", tooLong.c_str()), "");
    EXPECT_EQ(logging::StringReplace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(logging::StringReplace("x%{public}y%{public}", "%{public}", "%"), "x%y%");
}

TEST(StringFormatTest, OverlongLogTextIsLoggedEmpty)
{
    MIVO::testing::LogCapture capture;
    std::string tooLong(2000, 'b');
    PROFILER_LOG_ERROR(LOG_CORE, "%s", tooLong.c_str());
    PROFILER_LOG_INFO(LOG_CORE, "short %d", 1);
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "");
    EXPECT_EQ(records[0].level, 6);
    EXPECT_EQ(records[0].domain, logging::PROFILER_DOMAIN);
    EXPECT_EQ(records[0].tag, "Vuprofiler");
    EXPECT_EQ(records[1].message, "short 1");
}

int CheckHelper(bool ok)
{
    CHECK_TRUE(ok, -1, "value %d bad", 5);
    return 0;
}

TEST(StringFormatTest, CheckMessageForm)
{
    MIVO::testing::LogCapture capture;
    EXPECT_EQ(CheckHelper(false), -1);
    EXPECT_EQ(CheckHelper(true), 0);
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_EQ(records[0].message.rfind("CHECK_TRUE(value 5 bad) in CheckHelper:", 0), 0u) << records[0].message;
    EXPECT_EQ(records[0].message.substr(records[0].message.size() - 6), "FAILED");
    EXPECT_NE(records[0].message[records[0].message.size() - 7], ' ');
}

TEST(TraceFileWriterTest, EmptyFileAfterFinish)
{
    TempDir dir;
    {
        TraceFileWriter writer(dir.File("empty.bin"));
        writer.SetTimeSource();
        writer.SetDurationTime();
        ASSERT_TRUE(writer.Finish());
    }
    ParsedTraceFile parsed = ParseTraceFile(dir.File("empty.bin"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.magic), 8), "MIVOPROF");
    EXPECT_EQ(+parsed.header.data.length, 1024u);
    EXPECT_EQ(+parsed.header.data.version, 0x00010000u);
    EXPECT_EQ(+parsed.header.data.segments, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.sha256), 32), Sha256(""));
    EXPECT_NE(+parsed.header.data.boottime, 0u);
    EXPECT_NE(+parsed.header.data.monotonicRaw, 0u);
    EXPECT_EQ(fs::file_size(dir.File("empty.bin")), 1024u);
}

TEST(TraceFileWriterTest, RecordsAreHashedWithTheirPrefixes)
{
    TempDir dir;
    const std::string first(300, 'x');
    {
        TraceFileWriter writer(dir.File("t.bin"));
        EXPECT_EQ(writer.Write(first.data(), first.size()), 304);
        EXPECT_GT(writer.WriteStandalonePluginData("p_config", std::string("\0\1", 2)), 0);
        EXPECT_GT(writer.WriteStandalonePluginData("p", "payload", "1.01"), 0);
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(writer.WriteCount(), 3u);
    }
    ParsedTraceFile parsed = ParseTraceFile(dir.File("t.bin"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.records.size(), 3u);
    EXPECT_EQ(parsed.records[0], first);
    EXPECT_EQ(+parsed.header.data.segments, 6u);
    EXPECT_EQ(+parsed.header.data.length, 1024u + parsed.recordBytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.sha256), 32), Sha256(parsed.recordBytes));
    std::string prefix("\x2c\x01\0\0", 4);
    EXPECT_EQ(parsed.recordBytes.substr(0, 4), prefix);

    LITE::ProfilerPluginData config;
    ASSERT_TRUE(config.ParseFromString(parsed.records[1]));
    EXPECT_EQ(config.name(), "p_config");
    EXPECT_EQ(config.data(), std::string("\0\1", 2));
    EXPECT_EQ(config.tv_sec(), 0u);
    LITE::ProfilerPluginData versioned;
    ASSERT_TRUE(versioned.ParseFromString(parsed.records[2]));
    EXPECT_EQ(versioned.version(), "1.01");
    EXPECT_EQ(versioned.clock_id(), LITE::ProfilerPluginData_ClockId_CLOCKID_REALTIME);
    EXPECT_GT(versioned.tv_sec(), 0u);
}

TEST(TraceFileWriterTest, RecordsOfAnySizeKeepTheirOrder)
{
    // Small records are gathered and large ones written through: the file
    // must still hold them in the order written, around a flush.
    TempDir dir;
    std::vector<std::string> written = {"a", std::string(3 << 20, 'L')};
    for (int i = 0; i < 300; i++) {
        written.push_back(std::string(4096, static_cast<char>('0' + i % 10)));
    }
    written.push_back(std::string((1 << 20) - 4, 'E'));
    written.push_back("z");
    {
        TraceFileWriter writer(dir.File("t.bin"));
        for (size_t i = 0; i < written.size(); i++) {
            ASSERT_EQ(writer.Write(written[i].data(), written[i].size()), static_cast<long>(written[i].size() + 4));
            if (i == 100) {
                ASSERT_TRUE(writer.Flush());
            }
        }
        ASSERT_TRUE(writer.Finish());
    }
    ParsedTraceFile parsed = ParseTraceFile(dir.File("t.bin"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.records == written);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.sha256), 32), Sha256(parsed.recordBytes));
}

TEST(TraceFileWriterTest, DestroyedWithoutFinishKeepsInitialHeader)
{
    TempDir dir;
    {
        TraceFileWriter writer(dir.File("t.bin"));
        writer.Write("abc", 3);
    }
    std::string file = ReadWholeFile(dir.File("t.bin"));
    ASSERT_EQ(file.size(), 1024u + 7u);
    TraceFileHeader header {};
    memcpy(&header, file.data(), sizeof(header));
    EXPECT_EQ(+header.data.length, 1024u);
    EXPECT_EQ(+header.data.segments, 0u);
}

TEST(TraceFileWriterTest, StandaloneBlockNamesAndData)
{
    struct Case {
        size_t nameLength;
        std::string version;
        size_t dataSize;
        bool nameStored;
        bool versionStored;
    };
    const Case cases[] = {
        {13, "", 5000, true, false},
        {127, "1.01", 0, true, true},
        {128, "12345678", 17, false, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string data(c.dataSize, '\0');
        for (size_t i = 0; i < data.size(); i++) {
            data[i] = static_cast<char>(i * 7);
        }
        std::ofstream(dir.File("data.in"), std::ios::binary).write(data.data(), data.size());
        std::string name(c.nameLength, 'n');
        MIVO::testing::LogCapture capture;
        {
            TraceFileWriter writer(dir.File("t.bin"));
            writer.WriteStandalonePluginFile(dir.File("data.in"), name, c.version, STANDALONE_DATA);
            ASSERT_TRUE(writer.Finish());
        }
        ParsedTraceFile parsed = ParseTraceFile(dir.File("t.bin"));
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(+parsed.header.data.length, 1024u);
        ASSERT_TRUE(parsed.hasStandalone);
        const auto& block = parsed.standaloneHeader.data;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.magic), 8), "MIVOPROF");
        EXPECT_EQ(+block.length, 1024u + c.dataSize);
        EXPECT_EQ(+block.dataType, 1000u);
        EXPECT_EQ(+block.segments, 0u);
        EXPECT_EQ(std::string(block.standalonePluginName), c.nameStored ? name : "") << c.nameLength;
        EXPECT_EQ(std::string(block.pluginVersion), c.versionStored ? c.version : "");
        EXPECT_EQ(parsed.standaloneData, data);
        auto records = capture.Take();
        EXPECT_EQ(HasMessage(records, "size(128) is greater than 127!"), c.nameLength == 128);
        EXPECT_EQ(HasMessage(records, "pluginVersion(12345678) size(8) is greater than 7!"), c.version == "12345678");
    }
}

TEST(TraceFileWriterTest, FailuresOnlyLog)
{
    TempDir dir;
    MIVO::testing::LogCapture capture;
    TraceFileWriter writer(dir.File("missing/t.bin"));
    EXPECT_EQ(writer.Write("abc", 3), 0);
    EXPECT_FALSE(writer.Finish());
    auto records = capture.Take();
    EXPECT_TRUE(HasMessage(records, "open " + dir.File("missing/t.bin") + " failed, 2!"));
    EXPECT_TRUE(HasMessage(records, "LogDiskUsage() return -1, path:" + dir.File("missing")));
    EXPECT_TRUE(HasMessage(records, "not open or open failed!"));

    TraceFileWriter good(dir.File("t.bin"));
    good.WriteStandalonePluginFile(dir.File("absent"), "p", "", STANDALONE_DATA);
    good.Finish();
    EXPECT_TRUE(HasMessage(capture.Take(), "open file(" + dir.File("absent") + ") failed: 2"));
    EXPECT_EQ(fs::file_size(dir.File("t.bin")), 1024u);
}

TEST(TraceFileWriterTest, PathWithoutSlashReportsDefaultDirectory)
{
    TempDir dir;
    auto old = fs::current_path();
    fs::current_path(dir.Path());
    MIVO::testing::LogCapture capture;
    {
        TraceFileWriter writer("plain.bin");
    }
    fs::current_path(old);
    auto records = capture.Take();
    bool reported = HasMessage(records, "path:/data/local/tmp/,") || HasMessage(records, "LogDiskUsage() freePercent");
    EXPECT_TRUE(reported);
    if (!fs::exists("/data/local/tmp/")) {
        EXPECT_TRUE(HasMessage(records, "LogDiskUsage() return -1, path:/data/local/tmp/, msg:"));
    }
}

TEST(ScheduleTaskManagerTest, RepeatingTaskRunsAtOnceThenPeriodically)
{
    ScheduleTaskManager manager;
    std::atomic<int> runs {0};
    auto start = std::chrono::steady_clock::now();
    std::atomic<int64_t> firstMs {-1};
    int id = manager.ScheduleTask(
        [&]() {
            if (runs++ == 0) {
                firstMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                              .count();
            }
        },
        1500);
    ASSERT_GE(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    ASSERT_TRUE(manager.UnscheduleTask(id));
    int seen = runs.load();
    EXPECT_GE(seen, 1);
    EXPECT_LE(seen, 3);
    EXPECT_LT(firstMs.load(), 1000);  // not waiting a period first
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(runs.load(), seen);
    EXPECT_FALSE(manager.UnscheduleTask(id));
}

TEST(ScheduleTaskManagerTest, SingleTasks)
{
    MIVO::testing::LogCapture capture;
    ScheduleTaskManager manager;
    EXPECT_EQ(manager.ScheduleTask([]() {}, 0, true), -1);
    EXPECT_TRUE(HasMessage(capture.Take(), "the interval parameters of a single execution cannot be 0"));
    std::atomic<int> runs {0};
    auto start = std::chrono::steady_clock::now();
    int id = manager.ScheduleTask([&]() { runs++; }, 200, true);
    ASSERT_GE(id, 0);
    for (int i = 0; i < 200 && runs.load() == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(manager.UnscheduleTask(id));
    EXPECT_FALSE(manager.UnscheduleTask(12345));
}

TEST(ScheduleTaskManagerTest, ShutdownTwiceAndNothingRunsAfter)
{
    ScheduleTaskManager manager;
    std::atomic<int> runs {0};
    ASSERT_GE(manager.ScheduleTask([&]() { runs++; }, 100), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    manager.Shutdown();
    int seen = runs.load();
    manager.Shutdown();
    EXPECT_EQ(manager.ScheduleTask([&]() { runs++; }, 10), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(runs.load(), seen);
}
}  // namespace

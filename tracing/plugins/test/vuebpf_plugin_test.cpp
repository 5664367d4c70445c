#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plugin_loader.h"
#include "profiler_plugin_data.pb.h"
#include "trace_file_reader.h"
#include "vuebpf_plugin.h"
#include "vuebpf_plugin_config.pb.h"
#include "vulog/testing/log_capture.h"

namespace {
namespace fs = std::filesystem;

// A stand-in tracer: records its arguments one per line, writes the data
// file on start, and answers as the real launcher does.
constexpr char FAKE_TRACER[] = R"(#!/bin/sh
dir=$(dirname "$0")
for a in "$@"; do printf '%s\n' "$a"; done >> "$dir/args.txt"
echo "--" >> "$dir/args.txt"
if [ -e "$dir/fail" ]; then echo "vuebpf server start failed"; exit 255; fi
if [ "$1" = "--stop" ]; then exit 0; fi
while [ $# -gt 0 ]; do
  if [ "$1" = "--output_file" ]; then printf 'EBPFFILE-fake-data' > "$2"; fi
  shift
done
echo "vuebpf server has started."
)";

class VuebpfPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vuebpf_plugin_XXXXXX";
        dir_ = mkdtemp(pattern);
        tracer_ = dir_ + "/vuebpf";
        std::ofstream(tracer_) << FAKE_TRACER;
        chmod(tracer_.c_str(), 0755);
        ASSERT_NE(loader_.Module(), nullptr);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Start(const VuebpfConfig& config)
    {
        std::string bytes = config.SerializeAsString();
        return loader_.Callbacks()->onPluginSessionStart(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                         static_cast<uint32_t>(bytes.size()));
    }
    std::string Args() { return ReadWholeFile(dir_ + "/args.txt"); }

    std::string dir_;
    std::string tracer_;
    PluginLoader loader_ {VUEBPF_PLUGIN_SO};
};

TEST_F(VuebpfPluginTest, DescriptorAtLoad)
{
    PluginModuleStruct* module = loader_.Module();
    EXPECT_STREQ(module->name, "vuebpf-plugin");
    EXPECT_STREQ(module->version, "");
    EXPECT_EQ(module->resultBufferSizeHint, 4194304u);
    EXPECT_TRUE(module->isStandaloneFileData);
    EXPECT_NE(module->callbacks->onPluginSessionStart, nullptr);
    EXPECT_EQ(module->callbacks->onPluginReportResult, nullptr);
    EXPECT_NE(module->callbacks->onPluginSessionStop, nullptr);
    EXPECT_EQ(module->callbacks->onRegisterWriterStruct, nullptr);
    EXPECT_EQ(module->callbacks->onReportBasicDataCallback, nullptr);
    EXPECT_EQ(module->callbacks->reserved, nullptr);
}

TEST_F(VuebpfPluginTest, SessionWithTraceFile)
{
    VuebpfConfig config;
    config.set_cmd_line(tracer_ + " --events fs,bio  --duration 60");
    config.set_outfile_name(dir_ + "/out file.data");
    config.set_split_outfile_name(dir_ + "/trace.bin");
    std::string bytes = config.SerializeAsString();
    ASSERT_EQ(Start(config), 0);
    EXPECT_EQ(std::string(loader_.Module()->outFileName), dir_ + "/out file.data");
    ASSERT_EQ(loader_.Callbacks()->onPluginSessionStop(), 0);

    // The blank stays inside one argument; no shell is involved.
    EXPECT_EQ(Args(), "--events\nfs,bio\n--duration\n60\n--start\ntrue\n--output_file\n" + dir_ +
                          "/out file.data\n--\n--stop\ntrue\n--\n");
    ParsedTraceFile parsed = ParseTraceFile(dir_ + "/trace.bin");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_EQ(+parsed.header.data.segments, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parsed.header.data.sha256), 32), Sha256(parsed.recordBytes));
    LITE::ProfilerPluginData record;
    ASSERT_TRUE(record.ParseFromString(parsed.records[0]));
    EXPECT_EQ(record.name(), "vuebpf-plugin_config");
    EXPECT_EQ(record.data(), bytes);
    EXPECT_NE(+parsed.header.data.realtime, 0u);
    ASSERT_TRUE(parsed.hasStandalone);
    EXPECT_EQ(+parsed.standaloneHeader.data.dataType, 1000u);
    EXPECT_STREQ(parsed.standaloneHeader.data.standalonePluginName, "vuebpf-plugin");
    EXPECT_EQ(parsed.standaloneData, "EBPFFILE-fake-data");
}

TEST_F(VuebpfPluginTest, WithoutTraceFileOnlyTheTracerRuns)
{
    VuebpfConfig config;
    config.set_cmd_line(tracer_);
    config.set_outfile_name(dir_ + "/v.data");
    ASSERT_EQ(Start(config), 0);
    ASSERT_EQ(loader_.Callbacks()->onPluginSessionStop(), 0);
    EXPECT_EQ(Args(), "--start\ntrue\n--output_file\n" + dir_ + "/v.data\n--\n--stop\ntrue\n--\n");
    EXPECT_FALSE(fs::exists(dir_ + "/trace.bin"));
}

TEST_F(VuebpfPluginTest, RefusedConfigurations)
{
    struct Case {
        const char* what;
        std::string cmdLine;
        std::string outFile;
    };
    const Case cases[] = {
        {"not the tracer", "/bin/sh -c true", dir_ + "/v.data"},
        {"tracer name as a suffix only", dir_ + "/myvuebpf", dir_ + "/v.data"},
        {"empty command", "   ", dir_ + "/v.data"},
        {"output name too long", tracer_, dir_ + "/" + std::string(4096, 'a')},
    };
    strcpy(loader_.Module()->outFileName, "unchanged");
    for (const auto& c : cases) {
        VuebpfConfig config;
        config.set_cmd_line(c.cmdLine);
        config.set_outfile_name(c.outFile);
        EXPECT_EQ(Start(config), -1) << c.what;
        EXPECT_STREQ(loader_.Module()->outFileName, "unchanged") << c.what;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/args.txt"));
    // A name of 4095 characters plus its NUL fits.
    VuebpfConfig fits;
    fits.set_cmd_line(tracer_);
    std::string longName = dir_ + "/" + std::string(4094 - dir_.size(), 'b');
    ASSERT_EQ(longName.size(), 4095u);
    fits.set_outfile_name(longName);
    (void)Start(fits);  // the file system refuses the name; the descriptor does not
    EXPECT_EQ(std::string(loader_.Module()->outFileName), longName);
}

TEST_F(VuebpfPluginTest, FailingTracerAndBadBytes)
{
    MIVO::testing::LogCapture capture;
    std::ofstream(dir_ + "/fail") << "1";
    VuebpfConfig config;
    config.set_cmd_line(tracer_);
    config.set_outfile_name(dir_ + "/v.data");
    EXPECT_EQ(Start(config), -1);
    EXPECT_EQ(loader_.Callbacks()->onPluginSessionStop(), -1);

    EXPECT_EQ(loader_.Callbacks()->onPluginSessionStart(nullptr, 0), -1);
    const uint8_t garbage[] = {0x0a, 0xff, 0xff, 0xff};
    EXPECT_EQ(loader_.Callbacks()->onPluginSessionStart(garbage, sizeof(garbage)), -1);
    bool sawCheck = false;
    bool sawParamError = false;
    for (const auto& record : capture.Take()) {
        sawCheck |= record.message.rfind("CHECK_TRUE(Parameter parsing failed) in VuebpfSessionStart:", 0) == 0;
        sawParamError |= record.message == "Parameter error";
    }
    EXPECT_TRUE(sawCheck);
    EXPECT_TRUE(sawParamError);
}

TEST(VuebpfCommandLineTest, SplitAndTracerWord)
{
    EXPECT_EQ(SplitCommandLine("  vuebpf --events  fs "), (std::vector<std::string> {"vuebpf", "--events", "fs"}));
    EXPECT_TRUE(SplitCommandLine("").empty());
    EXPECT_TRUE(IsTracerWord("vuebpf"));
    EXPECT_TRUE(IsTracerWord("/usr/bin/vuebpf"));
    EXPECT_FALSE(IsTracerWord("/vuebpf/sh"));
    EXPECT_FALSE(IsTracerWord("vuebpf;rm"));
    EXPECT_FALSE(IsTracerWord("xvuebpf"));
}
}  // namespace

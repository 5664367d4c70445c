// The demo on the prefix: accounting of a real GStreamer workload.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

struct Record {
    uint64_t sequence;
    unsigned long size;
    // True when at least one non-empty line follows the record's header in the dump.
    bool stack;
};

struct Result {
    int status = -1;
    std::vector<size_t> live;    // after each run
    std::vector<Record> records;  // final dump
};

// Runs the demo through the shell with a fresh parameter directory. Its stderr holds the live
// count after each run and its stdout the final dump; both go to files in that directory, which
// are parsed before it is removed.
Result RunDemo(const std::string& args)
{
    char pattern[] = "/tmp/gmem_demo_XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string command = "MIVO_PARAM_DIR=" + dir + " " GST_ENV_PATH " " GMEM_DEMO_PATH " " + args + " 2>" + dir +
                          "/runs > " + dir + "/dump";
    Result result;
    result.status = std::system(command.c_str());
    std::ifstream runs(dir + "/runs");
    std::string line;
    while (std::getline(runs, line)) {
        // A line such as "run 3: 1520" yields 1520: the number starts two characters after the
        // colon.
        size_t colon = line.find(": ");
        if (line.rfind("run ", 0) == 0 && colon != std::string::npos) {
            result.live.push_back(std::stoul(line.substr(colon + 2)));
        }
    }
    std::ifstream dump(dir + "/dump");
    while (std::getline(dump, line)) {
        if (line.rfind("count:", 0) == 0) {
            Record r{};
            sscanf(line.c_str(), "count:%lu;size:%lu", &r.sequence, &r.size);
            result.records.push_back(r);
        } else if (!line.empty() && !result.records.empty()) {
            result.records.back().stack = true;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}

}  // namespace

TEST(GmemDumpDemoTest, LiveRecordsStayFlatOverTwentyRuns)
{
    Result result = RunDemo("--runs 20");
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(result.live.size(), 20u);
    // The baseline is run 2, so that what the first run allocates once and keeps does not count as
    // growth. With 2000 records there, run 20 must stay between 1980 and 2020.
    ASSERT_GT(result.live[1], 100u) << "GLib reported too few allocations to the hooks";
    double growth = static_cast<double>(result.live[19]) / static_cast<double>(result.live[1]);
    EXPECT_LT(growth, 1.01) << result.live[1] << " after run 2, " << result.live[19] << " after run 20";
    EXPECT_GT(growth, 0.99) << result.live[1] << " after run 2, " << result.live[19] << " after run 20";
    ASSERT_FALSE(result.records.empty());
    for (size_t i = 1; i < result.records.size(); ++i) {
        ASSERT_LT(result.records[i - 1].sequence, result.records[i].sequence) << "not oldest first";
    }
    for (const auto& r : result.records) {
        EXPECT_FALSE(r.stack) << "count:" << r.sequence;
    }
}

TEST(GmemDumpDemoTest, ExactlyTheChosenRecordsCarryStacks)
{
    Result result = RunDemo("--runs 2 --size 64 --count 7 --start 3");
    ASSERT_EQ(result.status, 0);
    size_t chosen = 0;
    for (const auto& r : result.records) {
        // The unsigned distance wraps as in the hooks' own test: besides 3, 10 and 17, number 1 is
        // chosen, since 2^64 - 2 is a multiple of 7.
        bool wanted = r.size == 64 && (r.sequence - 3u) % 7u == 0;
        EXPECT_EQ(r.stack, wanted) << "count:" << r.sequence << ";size:" << r.size;
        chosen += wanted ? 1 : 0;
    }
    // Without a chosen record among the live ones, the loop above would prove nothing about
    // stacks.
    EXPECT_GT(chosen, 0u);
}

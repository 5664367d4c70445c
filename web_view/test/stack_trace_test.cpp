// Stack traces printed against the mapped files, and the symbolisation a
// host tool makes of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "port/base/debug/stack_trace_mivo.h"
#include "support/kit_log.h"

// C linkage keeps the symbol name unmangled, so the addr2line test can compare it as written here.
extern "C" int web_port_stack_marker(int value);

namespace {

using base::debug::MappedMemoryRegion;

TEST(StackTraceTest, FramesPrintRelativeToTheirMappedFile)
{
    const uintptr_t lib = 0x7f0000000000;
    const uintptr_t apk = 0x7f1000000000;
    std::vector<MappedMemoryRegion> regions = {
        {0x1000, 0x5000, 0, "rw-p", ""},  // anonymous: never a match
        {lib, lib + 0x10000, 0, "r-xp", "/system/lib64/libpexa_engine.so"},
        {apk, apk + 0x8000, 0x3000, "r-xp", "/data/app/base.apk"},
    };
    // Return addresses point past the call, so one is subtracted before printing: 4661 is 0x1235
    // and prints as 0x1234, and 0x101 prints as 0x100. 0x2001 lies inside the anonymous region,
    // which has no path, and 0x900001 lies in no region; both print as absolute addresses with
    // <unknown>.
    std::vector<uintptr_t> frames = {lib + 4661, apk + 0x101, 0x2001, 0x900001};
    std::ostringstream out;
    base::debug::OutputFrames(frames, regions, "  ", &out);
    EXPECT_EQ(out.str(),
              "  #00 pc 0x0000000000001234 /system/lib64/libpexa_engine.so\n"
              "  #01 pc 0x0000000000000100 /data/app/base.apk (offset 0x3000)\n"
              "  #02 pc 0x0000000000002000 <unknown>\n"
              "  #03 pc 0x0000000000900000 <unknown>\n");
    std::ostringstream bare;
    // A null prefix means no indentation. Offset 1 is the smallest that still lands in the file
    // after the subtraction, giving 0.
    base::debug::OutputFrames({lib + 1}, regions, nullptr, &bare);
    EXPECT_EQ(bare.str(), "#00 pc 0x0000000000000000 /system/lib64/libpexa_engine.so\n");
}

TEST(StackTraceTest, SuffixTest)
{
    EXPECT_TRUE(base::debug::EndsWith("/a/base.apk", ".apk"));
    EXPECT_TRUE(base::debug::EndsWith(".apk", ".apk"));
    // A string shorter than the suffix must give false and not read before its start.
    EXPECT_FALSE(base::debug::EndsWith("apk", ".apk"));
    EXPECT_FALSE(base::debug::EndsWith("/a/base.APK", ".apk"));
    EXPECT_TRUE(base::debug::EndsWith("x", ""));
}

TEST(StackTraceTest, TheWalkStopsAtItsMaximum)
{
    EXPECT_EQ(base::debug::StackTrace(1).frames().size(), 1u);
    EXPECT_TRUE(base::debug::StackTrace(0).frames().empty());
    base::debug::StackTrace trace;
    EXPECT_GT(trace.frames().size(), 2u);
    EXPECT_LE(trace.frames().size(), base::debug::StackTrace::kMaxTraces);
    // Every line has the form; the test binary's own frames name it.
    std::string text = trace.ToString();
    std::istringstream lines(text);
    std::string line;
    // regex_match has to cover the whole line, so stray text before or after the form fails as
    // well.
    std::regex form("#[0-9]{2} pc 0x[0-9a-f]{16} .+");
    size_t count = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, form)) << line;
        ++count;
    }
    EXPECT_EQ(count, trace.frames().size());
    EXPECT_NE(text.find("web_port_test"), std::string::npos) << text;
    // Created just before Print so that it captures only that call. The whole trace must arrive as
    // one log record, not one per frame.
    web_view_test::KitLog log;
    trace.Print();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].severity, logging::LOGGING_WARNING);
    EXPECT_EQ(log.Lines()[0].text, "backtrace:\n" + text);
}

TEST(StackTraceTest, AddressToLineNamesTheFunction)
{
    ASSERT_EQ(web_port_stack_marker(2), 7);
    uintptr_t function = reinterpret_cast<uintptr_t>(&web_port_stack_marker);
    std::string maps;
    std::vector<MappedMemoryRegion> regions;
    ASSERT_TRUE(base::debug::ReadProcMaps(&maps));
    ASSERT_TRUE(base::debug::ParseProcMaps(maps, &regions));
    // OutputFrames subtracts one from the address, so function + 1 resolves to the function's own
    // first byte.
    std::ostringstream out;
    // A return address just after the function's first instruction.
    base::debug::OutputFrames({function + 1}, regions, nullptr, &out);
    unsigned long pc = 0;
    char path[4096] = {};
    // The width 4095 leaves room for the terminating zero in path. A result of 2 means both the
    // address and the path were read.
    ASSERT_EQ(std::sscanf(out.str().c_str(), "#00 pc 0x%lx %4095s", &pc, path), 2) << out.str();
    std::string library(path);
    ASSERT_NE(library.find("libweb_port_stack_marker.so"), std::string::npos) << library;
    // With -f, addr2line prints the function name on a line of its own before the source position,
    // so reading a single line is enough.
    std::string command = "addr2line -f -e " + library + " 0x" + [&] {
        char hex[32];
        std::snprintf(hex, sizeof(hex), "%lx", pc);
        return std::string(hex);
    }();
    FILE* tool = popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    char name[256] = {};
    ASSERT_NE(fgets(name, sizeof(name), tool), nullptr);
    pclose(tool);
    // fgets keeps the newline, so the expected text has one too.
    EXPECT_EQ(std::string(name), "web_port_stack_marker\n");
}

TEST(StackTraceTest, MalformedMapsKeepWhatParsed)
{
    std::vector<MappedMemoryRegion> regions;
    // The second line ends after the inode, as anonymous mappings do. It still counts as a region,
    // with an empty path.
    EXPECT_TRUE(base::debug::ParseProcMaps("1000-2000 r-xp 00000000 08:01 42 /lib/a.so\n"
                                            "3000-4000 rw-p 00001000 00:00 0\n",
                                            &regions));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].path, "/lib/a.so");
    EXPECT_EQ(regions[1].path, "");
    EXPECT_EQ(regions[1].offset, 0x1000u);
    // Parsing stops at the bad line: the region before it is kept and the valid one after it is
    // not added. The size of 1 also shows that the two regions from the first call were replaced.
    EXPECT_FALSE(base::debug::ParseProcMaps("1000-2000 r-xp 0 08:01 42 /a\nnot a line\n5000-6000 r-xp 0 0:0 1 /b\n", &regions));
    EXPECT_EQ(regions.size(), 1u);
    // A range whose end lies below its start is rejected, although each field on its own is well
    // formed.
    EXPECT_FALSE(base::debug::ParseProcMaps("2000-1000 r-xp 0 08:01 42 /backwards\n", &regions));
}

}  // namespace

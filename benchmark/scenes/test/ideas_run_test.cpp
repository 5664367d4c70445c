// fenbench end to end with the ideas scene in the run list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using fenbench_test::Lines;
using fenbench_test::RunResult;

namespace {

// Runs the benchmark program as a child process and counts matching lines in its output, for the
// ideas scene alone, in validation mode and within the default list.
RunResult Fenbench(const std::vector<std::string>& args)
{
    return fenbench_test::RunFenbench(FENBENCH_BIN, args);
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int CountLines(const std::string& out, const std::string& needle)
{
    int n = 0;
    for (const std::string& line : Lines(out)) {
        if (line.find(needle) != std::string::npos) n++;
    }
    return n;
}

TEST(IdeasRun, AloneAndInTheWholeDefaultList)
{
    RunResult alone = Fenbench({"-b", "ideas:duration=0.5"});
    ASSERT_EQ(0, alone.status) << alone.err;
    // Options given with the scene are repeated in its result label.
    EXPECT_EQ(1, CountLines(alone.out, "[ideas] duration=0.5: FPS: ")) << alone.out;
    EXPECT_EQ(std::string::npos, alone.out.find(" Set up failed")) << alone.out;

    RunResult validate = Fenbench({"--validate", "-b", "ideas:speed=duration"});
    ASSERT_EQ(0, validate.status) << validate.err;
    EXPECT_EQ(1, CountLines(validate.out, "[ideas] speed=duration: Validation: Unknown")) << validate.out;

    // Every scene of the default list now exists and sets up.
    RunResult all = Fenbench({"-b", ":duration=0.5"});
    ASSERT_EQ(0, all.status) << all.err;
    EXPECT_EQ(33, CountLines(all.out, " FPS: ")) << all.out;
    EXPECT_EQ(1, CountLines(all.out, "[ideas] speed=duration: FPS: ")) << all.out;
    EXPECT_EQ(0, CountLines(all.out + all.err, "Warning: ")) << all.out << all.err;
    EXPECT_EQ(std::string::npos, all.out.find("Set up failed")) << all.out;
}

}  // namespace

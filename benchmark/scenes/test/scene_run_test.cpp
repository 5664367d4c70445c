// fenbench end to end with these scenes: validation of the default list
// and short runs on screen and off screen.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

using fenbench_test::Lines;
using fenbench_test::RunResult;

namespace {

// Runs the built program, whose path is fixed at compile time, and hands back its status and both
// output streams. The tests in this file see the scenes only through that text.
RunResult Fenbench(const std::vector<std::string>& args)
{
    return fenbench_test::RunFenbench(FENBENCH_BIN, args);
}

// "[scene] options: Validation: Result" lines, counted per scene and result.
std::map<std::string, std::map<std::string, int>> ValidationResults(const std::string& out)
{
    // A line such as "[build] use-vbo=false: Validation: Success" adds one to
    // results["build"]["Success"]. The 14 below is the length of ": Validation: ", so the key is
    // the bare result word. Lines that lack any of the marks are skipped.
    std::map<std::string, std::map<std::string, int>> results;
    for (const std::string& line : Lines(out)) {
        size_t close = line.find("] ");
        size_t mark = line.find(": Validation: ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || mark == std::string::npos) continue;
        results[line.substr(1, close - 1)][line.substr(mark + 14)]++;
    }
    return results;
}

TEST(SceneRun, DefaultListValidates)
{
    RunResult r = Fenbench({"--validate"});
    ASSERT_EQ(0, r.status) << r.err;
    auto results = ValidationResults(r.out);
    const std::map<std::string, int> successes = {{"build", 2},   {"bump", 3},         {"effect2d", 2},
                                                  {"desktop", 2}, {"buffer", 3},       {"conditionals", 3},
                                                  {"function", 2}};
    for (const auto& s : successes) {
        // Looking up a missing scene or result creates a count of 0, so a scene that never ran
        // fails here with 0 against its expected number.
        EXPECT_EQ(s.second, results[s.first]["Success"]) << s.first << "\n" << r.out;
        EXPECT_EQ(0, results[s.first]["Failure"]) << s.first;
    }
    EXPECT_EQ(1, results["jellyfish"]["Unknown"]) << r.out;

    RunResult extra = Fenbench({"--validate", "-b", "effect2d:kernel=0,1,0;1,-4,1;0,1,0;", "-b",
                                "desktop:windows=4:effect=shadow"});
    ASSERT_EQ(0, extra.status) << extra.err;
    results = ValidationResults(extra.out);
    // Exactly one success each: the scenes given with -b replace the default list, which on its
    // own has two for either scene.
    EXPECT_EQ(1, results["effect2d"]["Success"]) << extra.out;
    EXPECT_EQ(1, results["desktop"]["Success"]) << extra.out;
}

TEST(SceneRun, ShortRunsOnScreenAndOffScreen)
{
    std::vector<std::string> args{"-b", "buffer:nframes=3", "-b", "build:nframes=3:use-vbo=false",
                                  "-b", "bump:bump-render=normals-tangent:nframes=3",
                                  "-b", "conditionals:nframes=3", "-b", "function:nframes=3",
                                  "-b", "effect2d:nframes=3", "-b", "desktop:nframes=3",
                                  "-b", "desktop:effect=shadow:windows=0:nframes=3",
                                  "-b", "jellyfish:nframes=3:show-fps=true"};
    // The same nine scenes run in both modes, and each must print one FPS line, which gives the 9
    // below. The output is also searched for setup failures and unsupported scenes, so the exit
    // status is not the only evidence.
    for (bool offscreen : {false, true}) {
        std::vector<std::string> run = args;
        if (offscreen) run.push_back("--off-screen");
        RunResult r = Fenbench(run);
        ASSERT_EQ(0, r.status) << r.err;
        int fps_lines = 0;
        for (const std::string& line : Lines(r.out)) {
            if (line.find(" FPS: ") != std::string::npos) fps_lines++;
        }
        EXPECT_EQ(9, fps_lines) << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("Set up failed")) << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("Unsupported")) << r.out;
    }
}

}  // namespace

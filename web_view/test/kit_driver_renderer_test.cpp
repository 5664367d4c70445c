// `kit_driver renderer`: the renderer stub started through the kit's
// launcher answers on its three channels, sees its arguments and is reaped
// with status 0; a program that is not there or does not answer fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>

#include "support/driver_run.h"

namespace {

using web_view_test::DriverRun;
using web_view_test::RunDriver;

TEST(KitDriverRendererTest, TheStubStartsAnswersAndIsReaped)
{
    DriverRun run = RunDriver("renderer");
    EXPECT_EQ(run.status, 0) << run.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m,
                                  std::regex("command line '[^']*pexa_renderer_stub#--type=renderer#--lang=en', "
                                             "pid ([0-9]+), launch result [0-9]+, answers 'shared' 'ipc' 'crash', "
                                             "arguments ok, exit status 0, reaped: ok")))
        << run.out;
    EXPECT_GT(std::stoi(m[1]), 1);
}

TEST(KitDriverRendererTest, NoProgramOrNoAnswerFails)
{
    struct Case {
        const char* stub;
        const char* pid;
        const char* exit;
    } cases[] = {
        {"/nonexistent/renderer", "pid 0,", "exit status -1"},
        {"/bin/true", "", "exit status 0"},  // starts and ends, answers nothing
    };
    for (const Case& c : cases) {
        DriverRun run = RunDriver(std::string("renderer --stub ") + c.stub);
        EXPECT_EQ(run.status, 1) << c.stub << "\n" << run.out;
        EXPECT_NE(run.out.find("answers '' '' ''"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.pid), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.exit), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("reaped: FAILED"), std::string::npos) << run.out;
    }
    EXPECT_EQ(RunDriver("renderer --stub").status, 2);
}

}  // namespace

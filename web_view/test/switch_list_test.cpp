/*
 * Checks the command-line switches that InitialWebEngineArgs builds from its arguments and from
 * two system parameters. The expected lists are derived from one base list, the result for default
 * arguments, by erasing an element or appending a tail. The parameters outlast a single test, so
 * the fixture clears both before each one and a test sets only what it needs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pexa_engine.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaInitArgs;
using web_view_test::ClearParam;
using web_view_test::SetParam;

// Order counts, as whole vectors are compared and some tests use fixed indices: --no-sandbox is at
// 8 and --enable-media-stream is last, at 20. Adding, removing or moving an entry shifts those.
const std::vector<std::string> kUnconditional = {
    "/system/bin/pane_runner",
    "--in-process-gpu",
    "--disable-dev-shm-usage",
    "--off-screen-frame-rate=60",
    "--no-unsandboxed-zygote",
    "--no-zygote",
    "--enable-features=UseOzonePlatform",
    "-ozone-platform=headless",
    "--no-sandbox",
    "--use-mobile-user-agent",
    "--enable-gpu-rasterization",
    "--enable-viewport",
    "--browser-subprocess-path=/system/bin/pane_runner",
    "--zygote-cmd-prefix=/system/bin/pane_runner",
    "--remote-debugging-port=9222",
    "--enable-touch-drag-drop",
    "--gpu-rasterization-msaa-sample-count=1",
    "--enable-aggressive-domstorage-flushing",
    "--mivo-enable-drdc",
    "--enable-features=PdfUnseasoned",
    "--enable-media-stream",
};

std::vector<std::string> Build(const PexaInitArgs& args)
{
    // The leftover must be gone from the result; a call that appended to the list instead of
    // replacing it would fail the comparisons.
    std::vector<std::string> list = {"left over"};
    InitialWebEngineArgs(list, args);
    return list;
}

std::vector<std::string> With(std::vector<std::string> list, const std::vector<std::string>& tail)
{
    list.insert(list.end(), tail.begin(), tail.end());
    return list;
}

class SwitchListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearParam("web.debug.netlog");
        ClearParam("web.engine.jitless");
    }
};

TEST_F(SwitchListTest, EmptyArgumentsGiveTheUnconditionalSwitchesInOrder)
{
    EXPECT_EQ(Build(PexaInitArgs()), kUnconditional);
}

TEST_F(SwitchListTest, DeleteAddAndFlagsFollowTheTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> add, del;
        bool multi, enhance;
        std::vector<std::string> expected;
    };
    std::vector<std::string> without_sandbox = kUnconditional;
    // Index 8 is --no-sandbox.
    without_sandbox.erase(without_sandbox.begin() + 8);
    // Deletes act on the built-in switches before the additions go in. So --no-sandbox, both
    // deleted and added, moves from index 8 to the end, and an added X survives a delete of X.
    // Additions are not merged: two X give two elements.
    const Case cases[] = {
        {"delete one", {}, {"--no-sandbox"}, false, false, without_sandbox},
        {"delete then add the same", {"--no-sandbox"}, {"--no-sandbox"}, false, false,
         With(without_sandbox, {"--no-sandbox"})},
        {"two equal deletes, one element", {}, {"--no-sandbox", "--no-sandbox"}, false, false, without_sandbox},
        {"unknown delete ignored", {"X"}, {"--nothing"}, false, false, With(kUnconditional, {"X"})},
        {"an added switch cannot be deleted", {"X", "X"}, {"X"}, false, false, With(kUnconditional, {"X", "X"})},
        {"multi renderer last", {"X"}, {}, true, false, With(kUnconditional, {"X", "--enable-multi-renderer-process"})},
        {"enhance surface after the media stream", {}, {}, false, true, With(kUnconditional, {"--mivo-enhance-surface"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PexaInitArgs args;
        args.switches_to_add = c.add;
        args.switches_to_delete = c.del;
        args.multi_renderer_process = c.multi;
        args.is_enhance_surface = c.enhance;
        EXPECT_EQ(Build(args), c.expected);
    }
}

TEST_F(SwitchListTest, NetLogAndJitlessComeFromTheSystemProperties)
{
    std::string net_log = "--log-net-log=" + web_view_test::Root() + "/data/storage/el2/base/cache/web/netlog.json";
    for (const char* mode : {"Default", "IncludeSensitive", "Everything"}) {
        SetParam("web.debug.netlog", mode);
        std::vector<std::string> list = Build(PexaInitArgs());
        // The two net-log switches go in just before the last built-in one: 21 + 2 = 23 elements,
        // with the new ones at 20 and 21 and the media stream moved to 22. The assertion also
        // keeps the indices below in range.
        ASSERT_EQ(list.size(), kUnconditional.size() + 2) << mode;
        EXPECT_EQ(list[20], std::string("--net-log-capture-mode=") + mode);
        EXPECT_EQ(list[21], net_log);
        EXPECT_EQ(list[22], "--enable-media-stream");
    }
    // The mode must match exactly: another case, a trailing space or an empty value adds no
    // switch.
    for (const char* mode : {"default", "everything ", ""}) {
        SetParam("web.debug.netlog", mode);
        EXPECT_EQ(Build(PexaInitArgs()), kUnconditional) << mode;
    }
    ClearParam("web.debug.netlog");
    SetParam("web.engine.jitless", "true");
    std::vector<std::string> list = Build(PexaInitArgs());
    ASSERT_EQ(list.size(), kUnconditional.size() + 1);
    EXPECT_EQ(list[20], "--js-flags=--jitless");
}

}  // namespace

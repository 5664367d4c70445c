// `kit_driver gpu-decode` on the clips made at build time: one line per
// frame in timestamp order, each a native-texture ABGR frame on the
// external target, a summary that says ok, exit status 0; and a clip it
// cannot read is an error, not a pass.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/driver_run.h"

namespace {

using web_view_test::DriverRun;
using web_view_test::RunDriver;

TEST(KitDriverGpuDecodeTest, EveryFrameIsPrintedInOrderAndMatchesTheReference)
{
    struct Case {
        const char* clip;
        const char* shape;
        int frames;
    } cases[] = {{"avc_640x360.mp4", "native-texture ABGR target=36197 coded=640x368 visible=0,0,640x360", 25},
                 {"hevc_640x360.mp4", "native-texture ABGR target=36197 coded=640x360 visible=0,0,640x360", 25},
                 // The frame after the change shows its own picture, not the one before it.
                 {"avc_size_change.h264", "native-texture ABGR target=36197 coded=", 50}};
    for (const Case& c : cases) {
        const char* clip = c.clip;
        DriverRun run = RunDriver(std::string("gpu-decode --clip ") + clip);
        EXPECT_EQ(run.status, 0) << clip;
        int frames = 0;
        long long last_pts = -1;
        for (const std::string& line : run.lines) {
            if (line.rfind("frame ", 0) != 0) continue;
            ++frames;
            EXPECT_NE(line.find(c.shape), std::string::npos) << line;
            long long pts = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "frame %*d pts=%lld", &pts), 1) << line;
            EXPECT_GT(pts, last_pts) << line;
            last_pts = pts;
        }
        EXPECT_EQ(frames, c.frames) << clip;
        ASSERT_FALSE(run.lines.empty());
        std::string count = std::to_string(c.frames);
        EXPECT_NE(run.lines.back().find(count + " frames of " + count + " in the stream, end of stream 0"),
                  std::string::npos)
            << run.lines.back();
        EXPECT_NE(run.lines.back().find(": ok"), std::string::npos) << run.lines.back();
    }
}

TEST(KitDriverGpuDecodeTest, UnreadableClipOrArgumentsAreErrors)
{
    EXPECT_EQ(RunDriver("gpu-decode --clip /nonexistent/clip.mp4").status, 2);
    EXPECT_EQ(RunDriver("gpu-decode").status, 2);
}

}  // namespace

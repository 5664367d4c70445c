// `kit_driver media play` on the clip made at build time, the frames
// crossing to a forked renderer process: the renderer's Initialize line,
// one duration, frames that match the clip, each paint giving back the frame
// before it in order with the newest kept, descriptors of both processes
// back to their start count; a clip that does not exist fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct DriverRun {
    int status = -1;
    std::vector<std::string> lines;
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const auto& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
    std::string Line(const std::string& prefix) const
    {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return std::string();
    }
};

// The player paces frames in real time and drops those that come late, as
// many do when ASan slows decoding on a busy machine: there the painted
// frames must still match, but fewer of them are painted.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLeastMatching = 25;
#else
constexpr int kLeastMatching = 45;
#endif

DriverRun RunDriver(const std::string& arguments)
{
    DriverRun run;
    std::string command = std::string(KIT_DRIVER) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[1024];
    while (fgets(line, sizeof(line), pipe)) run.lines.emplace_back(line);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(KitDriverMediaPlayTest, TheClipPlaysThroughTheRendererAndEveryFrameGoesBack)
{
    DriverRun run = RunDriver("media play --clip h264_aac_2s.mp4");
    EXPECT_EQ(run.Count("media player Initialize ok"), 1);
    EXPECT_EQ(run.Count("duration "), 1);
    EXPECT_EQ(run.Line("duration "), "duration 2000 ms\n");
    int painted = -1, pictures = -1, matching = -1, finish = -1, out_of_order = -1, held = -1;
    double psnr = 0;
    std::string frames = run.Line("frames painted ");
    ASSERT_EQ(std::sscanf(frames.c_str(), "frames painted %d of %d, matching the clip %d (lowest luma PSNR %lf dB), "
                                          "FinishPaint %d, out of order %d, held at the end %d",
                          &painted, &pictures, &matching, &psnr, &finish, &out_of_order, &held), 7)
        << frames;
    EXPECT_EQ(pictures, 50);
    EXPECT_GE(matching, kLeastMatching);
    EXPECT_EQ(matching, painted);
    // The driver's own verdict: nine in ten frames must match.
    EXPECT_EQ(run.status, matching >= 45 ? 0 : 1);
    EXPECT_EQ(finish, painted - 1);
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(held, 1);
    int start = -1, end = -2;
    ASSERT_EQ(std::sscanf(run.Line("descriptors ").c_str(), "descriptors at start %d, at end %d", &start, &end), 2);
    EXPECT_EQ(start, end);
    ASSERT_EQ(std::sscanf(run.Line("renderer process descriptors ").c_str(),
                          "renderer process descriptors at start %d, at end %d", &start, &end), 2);
    EXPECT_LE(end, start);
    EXPECT_EQ(run.Count("still open: "), 0);
    if (matching >= 45) EXPECT_EQ(run.Count("renderer process ok"), 1);
}

TEST(KitDriverMediaPlayTest, AMissingClipFails)
{
    DriverRun run = RunDriver("media play --clip /nonexistent/clip.mp4");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.Count(": ok"), 0);
}

}  // namespace

// `kit_driver media play` on the clip made at build time: a forked renderer
// process asks for the platform-player renderer and drives it over the
// message renderer, the frames crossing back: the renderer's Initialize
// line, one duration, the end and the media time reported back, frames that
// match the clip, each paint giving back the frame before it in order with
// the newest kept, descriptors of both processes back to their start count;
// rate, start and volume sent from the renderer process take effect in the
// browser's player; a clip that does not exist fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/driver_run.h"

namespace {

using web_view_test::DriverRun;
using web_view_test::RunDriver;

// The player paces frames in real time and drops those that come late, as
// many do when ASan slows decoding on a busy machine: there the painted
// frames must still match, but fewer of them are painted.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLeastMatching = 25;
#else
constexpr int kLeastMatching = 45;
#endif

struct Played {
    bool parsed = false;
    int painted = -1, pictures = -1, matching = -1, first_picture = -1, held = -1;
    double psnr = 0;
    int sent = -1, finish = -1, out_of_order = -1, held_by_bridge = -1, made = -1;
    double volume = -1;
    long long time_at_start_ms = -1, time_at_end_ms = -1, span_ms = -1;
    int ended = -1, buffering = -1;
};

Played Parse(const DriverRun& run)
{
    Played p;
    std::string frames = run.Line("frames painted ");
    std::string browser = run.Line("browser: ");
    std::string times = run.Line("media time at the start ");
    bool ok = std::sscanf(frames.c_str(), "frames painted %d of %d, matching the clip %d (lowest luma PSNR %lf dB), "
                                          "first picture %d, held at the end %d",
                          &p.painted, &p.pictures, &p.matching, &p.psnr, &p.first_picture, &p.held) == 6;
    ok = std::sscanf(browser.c_str(), "browser: renderers made %d, volume %lf, buffers held at the end %d, "
                                      "frames sent %d, FinishPaint %d, out of order %d",
                     &p.made, &p.volume, &p.held_by_bridge, &p.sent, &p.finish, &p.out_of_order) == 6 && ok;
    ok = std::sscanf(times.c_str(), "media time at the start %lld ms, at the end %lld ms, ended %d, "
                                    "buffering reports %d",
                     &p.time_at_start_ms, &p.time_at_end_ms, &p.ended, &p.buffering) == 4 && ok;
    ok = std::sscanf(run.Line("paints span ").c_str(), "paints span %lld ms", &p.span_ms) == 1 && ok;
    EXPECT_TRUE(ok) << frames << browser << times;
    p.parsed = ok;
    return p;
}

TEST(KitDriverMediaPlayTest, TheClipPlaysThroughTheRendererAndEveryFrameGoesBack)
{
    DriverRun run = RunDriver("media play --clip h264_aac_2s.mp4");
    EXPECT_EQ(run.Count("media player Initialize ok"), 1);
    EXPECT_EQ(run.Count("duration "), 1);
    EXPECT_EQ(run.Line("duration "), "duration 2000 ms\n");
    Played played = Parse(run);
    ASSERT_TRUE(played.parsed);
    EXPECT_EQ(played.pictures, 50);
    EXPECT_GE(played.matching, kLeastMatching);
    EXPECT_EQ(played.matching, played.painted);
    EXPECT_EQ(played.first_picture, 0);
    // The driver's own verdict: nine in ten frames must match.
    EXPECT_EQ(run.status, played.matching >= 45 ? 0 : 1);
    EXPECT_EQ(played.sent, played.painted);
    EXPECT_EQ(played.finish, played.painted - 1);
    EXPECT_EQ(played.out_of_order, 0);
    EXPECT_EQ(played.held, 1);
    EXPECT_EQ(played.held_by_bridge, 1);
    EXPECT_EQ(played.ended, 1);
    EXPECT_EQ(played.time_at_start_ms, 0);
    EXPECT_EQ(played.time_at_end_ms, 2000);
    int start = -1, end = -2;
    ASSERT_EQ(std::sscanf(run.Line("descriptors ").c_str(), "descriptors at start %d, at end %d", &start, &end), 2);
    EXPECT_EQ(start, end);
    ASSERT_EQ(std::sscanf(run.Line("renderer process descriptors ").c_str(),
                          "renderer process descriptors at start %d, at end %d", &start, &end), 2);
    EXPECT_LE(end, start);
    EXPECT_EQ(run.Count("still open: "), 0);
    if (played.matching >= 45) EXPECT_EQ(run.Count("renderer process ok"), 1);
}

// What the renderer process sends reaches the browser's player: a start
// at 1 s skips the first 25 pictures, rate 2 halves the wall time, the
// volume is the renderer's.
TEST(KitDriverMediaPlayTest, StartRateAndVolumeCrossToTheBrowser)
{
    struct Case {
        const char* options;
        int64_t start_ms;
        int first_picture_least, first_picture_most;
        int span_least_ms, span_most_ms;
        double volume;
    } cases[] = {
        {"--rate 1", 0, 0, 0, 1700, 2300, 1.0},
        {"--rate 2", 0, 0, 0, 700, 1300, 1.0},
        {"--start-ms 1000 --volume 0.25", 1000, 24, 26, 800, 1200, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        DriverRun run = RunDriver(std::string("media play --clip h264_aac_2s.mp4 ") + c.options);
        Played played = Parse(run);
        ASSERT_TRUE(played.parsed);
        EXPECT_EQ(played.ended, 1);
        EXPECT_EQ(played.time_at_start_ms, c.start_ms);
        EXPECT_EQ(played.time_at_end_ms, 2000);
        EXPECT_GE(played.first_picture, c.first_picture_least);
        EXPECT_LE(played.first_picture, c.first_picture_most);
        EXPECT_EQ(played.matching, played.painted);
        EXPECT_GE(played.span_ms, c.span_least_ms);
        EXPECT_LE(played.span_ms, c.span_most_ms);
        EXPECT_DOUBLE_EQ(played.volume, c.volume);
        EXPECT_EQ(played.finish, played.painted - 1);
    }
}

TEST(KitDriverMediaPlayTest, AMissingClipFails)
{
    DriverRun run = RunDriver("media play --clip /nonexistent/clip.mp4");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.Count(": ok"), 0);
}

}  // namespace

// `kit_driver frame`: the page the browser painted, drawn on begin frames
// into the X window, reads back from the window pixel for pixel, and its
// quarters hold the page's colours; a page that does not load, or a bad
// size, is an error, not a pass.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "support/driver_run.h"

namespace {

using web_view_test::DriverRun;
using web_view_test::RunDriver;

// Red, blue and green quarters over a white page.
const char kQuarters[] =
    "'data:text/html,<body style=\"margin:0\">"
    "<div style=\"position:absolute;left:0;top:0;width:50%;height:50%;background:%23f00\"></div>"
    "<div style=\"position:absolute;right:0;top:0;width:50%;height:50%;background:%2300f\"></div>"
    "<div style=\"position:absolute;left:0;bottom:0;width:50%;height:50%;background:%230f0\"></div></body>'";

TEST(KitDriverFrameTest, TheWindowShowsTheBrowsersFrame)
{
    struct Case {
        int width, height;
    } cases[] = {{64, 48}, {201, 97}};
    for (const Case& c : cases) {
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        DriverRun run = RunDriver(std::string("frame --url ") + kQuarters + " --size " + size);
        EXPECT_EQ(run.status, 0) << run.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m,
                                      std::regex("frame " + size +
                                                 ": \\d+ begin frames, (\\d+) draws \\(0 failed\\), window matches the "
                                                 "browser frame in (\\d+) of (\\d+) pixels, quarters (.*): ok")))
            << run.out;
        EXPECT_GE(std::stoi(m[1]), 10);
        EXPECT_EQ(std::stoul(m[3]), static_cast<unsigned long>(c.width) * c.height);
        EXPECT_EQ(m[2], m[3]);
        // The frame is the page's, not a blank one: red, blue, green, white.
        std::string quarters = m[4];
        std::regex rgb("rgb\\((\\d+),(\\d+),(\\d+)\\)");
        const int expected[4][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}};
        int i = 0;
        for (auto it = std::sregex_iterator(quarters.begin(), quarters.end(), rgb); it != std::sregex_iterator();
             ++it, ++i) {
            ASSERT_LT(i, 4);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::stoi((*it)[k + 1]), expected[i][k], 4) << size << " " << quarters;
        }
        EXPECT_EQ(i, 4);
    }
}

TEST(KitDriverFrameTest, NoPageOrABadSizeIsAnError)
{
    DriverRun refused = RunDriver("frame --url http://127.0.0.1:1/ --size 32x32");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.out.find("did not load"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find(": ok"), std::string::npos) << refused.out;
    for (const char* size : {"0x10", "10x", "64x48x2", "-5x5", "5000x10"}) {
        DriverRun run = RunDriver(std::string("frame --url about:blank --size ") + size);
        EXPECT_EQ(run.status, 2) << size;
        EXPECT_NE(run.out.find("bad size"), std::string::npos) << size << run.out;
    }
}

}  // namespace

// Native embeds through pexa_host on the real browser, GL under Xvfb: the
// host hears each embed's lifecycle, fills its surface through the native
// window the surface id names, sees that colour in the view's frames at the
// embed's device box, and gets the touches that land on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "support/test_root.h"

namespace {

using web_view_test::HostRun;

class NativeEmbedHostTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = web_view_test::Root() + "/"; }
    // Runs pexa_host at ratio 2 with the events given (one a line).
    HostRun Host(const std::string& arguments, const std::vector<std::string>& events)
    {
        std::string events_file = dir_ + "events.txt";
        std::ofstream(events_file) << [&] {
            std::string text;
            for (const std::string& e : events) text += e + "\n";
            return text;
        }();
        std::string command = std::string(PEXA_HOST) + " --ratio 2 --size 1080x2340 --events " + events_file + " " +
                              arguments + " 2>/dev/null";
        return web_view_test::RunHost(command);
    }
    // The dumped frame (rows of red, green, blue; top row first).
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> bytes;
        bool Red(int x, int y) const { return At(x, y, 0) > 200 && At(x, y, 1) < 50 && At(x, y, 2) < 50; }
        bool Blue(int x, int y) const { return At(x, y, 0) < 50 && At(x, y, 1) < 50 && At(x, y, 2) > 200; }
        int At(int x, int y, int channel) const
        {
            size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
            return bytes[54 + y * row + x * 3 + channel];
        }
    };
    Frame Dumped()
    {
        Frame frame;
        std::ifstream in(dir_ + "frame1.bmp", std::ios::binary);
        frame.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (frame.bytes.size() < 54) return Frame();
        frame.width = 1080;
        frame.height = 2340;
        return frame;
    }
    std::string dir_;
};

const char kEmbedPage[] = "--url https://e.test.invalid/embed.html ";

TEST_F(NativeEmbedHostTest, AnEmbedIsReportedFilledAndDrawnAtItsDeviceBox)
{
    HostRun run = Host(std::string(kEmbedPage) + "--native-embed on --embed-fill red --dump-path " + dir_ + "frame",
                       {"wait 2000"});
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> records = run.With("OnNativeEmbedLifecycle");
    ASSERT_EQ(records.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(records[0], match,
                                 std::regex("OnNativeEmbedLifecycle status 0 embed 1 surface ([0-9]+) element cam "
                                            "type native/camera source x://cam size 151 x 101 "
                                            "url https://e\\.test\\.invalid/embed\\.html")))
        << records[0];
    EXPECT_EQ(run.With("embed fill"), std::vector<std::string>{"embed fill " + match[1].str() + " ok"});

    // 301 x 201 CSS pixels at the top left are 602 x 402 device pixels.
    Frame frame = Dumped();
    ASSERT_EQ(frame.bytes.size(), 54 + (1080u * 3) * 2340u);
    const int inside[][2] = {{301, 201}, {2, 2}, {599, 399}};
    for (const auto& p : inside) EXPECT_TRUE(frame.Red(p[0], p[1])) << p[0] << "," << p[1];
    const int outside[][2] = {{606, 201}, {301, 406}, {900, 1500}};
    for (const auto& p : outside) EXPECT_TRUE(frame.Blue(p[0], p[1])) << p[0] << "," << p[1];
}

TEST_F(NativeEmbedHostTest, WithTheModeOffNothingIsReportedOrDrawn)
{
    HostRun run = Host(std::string(kEmbedPage) + "--native-embed off --embed-fill red --dump-path " + dir_ + "frame",
                       {"wait 2000"});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.With("OnNativeEmbed").empty());
    EXPECT_TRUE(run.With("embed fill").empty());
    Frame frame = Dumped();
    ASSERT_EQ(frame.bytes.size(), 54 + (1080u * 3) * 2340u);
    for (int x : {2, 301, 599}) EXPECT_FALSE(frame.Red(x, 201)) << x;
}

TEST_F(NativeEmbedHostTest, AResizeAndARemovalAreReportedOnceEach)
{
    HostRun run = Host(std::string(kEmbedPage) + "--native-embed on --embed-fill red",
                       // Generous waits: each record crosses four threads, and the
                       // host ends after the last wait, slow machine or not.
                       {"wait 3000", "op ExecuteJavaScript document.getElementById('cam').style.width='401px'",
                        "wait 3000", "op ExecuteJavaScript document.getElementById('cam').remove()", "wait 3000"});
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> records = run.With("OnNativeEmbedLifecycle");
    ASSERT_EQ(records.size(), 3u);
    const std::regex record("OnNativeEmbedLifecycle status ([0-9]) embed 1 surface ([0-9]+) element cam type native/camera "
                            "source x://cam size ([0-9]+ x [0-9]+) url https://e\\.test\\.invalid/embed\\.html");
    const char* const expected[][2] = {{"0", "151 x 101"}, {"1", "201 x 101"}, {"2", "201 x 101"}};
    std::string surface;
    for (size_t i = 0; i < 3; ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(records[i], match, record)) << records[i];
        EXPECT_EQ(match[1].str(), expected[i][0]);
        EXPECT_EQ(match[3].str(), expected[i][1]);
        // Every record names the one surface, the destroy too (its texture
        // may be gone by then).
        if (i == 0) surface = match[2].str();
        EXPECT_EQ(match[2].str(), surface);
    }
}

// Fifty resizes in a burst: the host hears the creation once, the changes
// it is told of in the order the page made them, ending at the last size,
// and the removal once.
TEST_F(NativeEmbedHostTest, ABurstOfResizesEndsAtTheLastSizeWithOneCreationAndOneRemoval)
{
    HostRun run = Host(std::string(kEmbedPage) + "--native-embed on",
                       {"wait 3000",
                        "op ExecuteJavaScript for (let i = 1; i <= 50; i++) setTimeout(() => "
                        "{ document.getElementById('cam').style.width = (301 + 2 * i) + 'px'; }, i)",
                        "wait 3000", "op ExecuteJavaScript document.getElementById('cam').remove()", "wait 3000"});
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> records = run.With("OnNativeEmbedLifecycle");
    ASSERT_GE(records.size(), 3u);
    const std::regex record("OnNativeEmbedLifecycle status ([0-9]) embed 1 surface [0-9]+ element cam type native/camera "
                            "source x://cam size ([0-9]+) x 101 url https://e\\.test\\.invalid/embed\\.html");
    std::vector<int> statuses, widths;
    for (const std::string& line : records) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, record)) << line;
        statuses.push_back(std::stoi(match[1].str()));
        widths.push_back(std::stoi(match[2].str()));
    }
    EXPECT_EQ(statuses.front(), 0);
    EXPECT_EQ(widths.front(), 151);
    EXPECT_EQ(statuses.back(), 2);
    EXPECT_EQ(widths.back(), 201);
    for (size_t i = 1; i + 1 < records.size(); ++i) {
        EXPECT_EQ(statuses[i], 1) << records[i];
        EXPECT_GT(widths[i], widths[i - 1]) << records[i];
    }
    EXPECT_EQ(widths[widths.size() - 2], 201);
}

TEST_F(NativeEmbedHostTest, TouchesOnTheEmbedReachTheHostAndNotThePage)
{
    // Ratio 2: the owner is at CSS (100, 50), a press at device (221, 120)
    // is CSS (110.5, 60).
    // Generous first and last waits: the embed must be known before the
    // first press, and the host ends after the last wait.
    const std::vector<std::string> events = {"wait 3000", "press 0 221 120", "move 0 241 140", "release 0 241 140",
                                             "wait 300", "press 1 221 120", "move 1 231 130", "move 1 20 20",
                                             "move 1 30 30", "release 1 30 30", "wait 3000"};
    HostRun on = Host("--url https://e.test.invalid/touch.html --native-embed on", events);
    ASSERT_EQ(on.status, 0);
    const std::vector<std::string> expected = {
        "OnNativeEmbedTouch embed 1 id 0 type 0 x 10.5 y 10 scale 2",
        "OnNativeEmbedTouch embed 1 id 0 type 2 x 20.5 y 20 scale 2",
        "OnNativeEmbedTouch embed 1 id 0 type 1 x 20.5 y 20 scale 2",
        "OnNativeEmbedTouch embed 1 id 1 type 0 x 10.5 y 10 scale 2",
        "OnNativeEmbedTouch embed 1 id 1 type 2 x 15.5 y 15 scale 2",
        // Leaving the embed: one cancel, then nothing.
        "OnNativeEmbedTouch embed 1 id 1 type 3 x -90 y -40 scale 2",
    };
    EXPECT_EQ(on.With("OnNativeEmbedTouch"), expected);
    // The page's pointerdown and touchstart listeners heard nothing of the
    // touches on the embed.
    for (const std::string& line : on.With("OnConsoleMessage")) {
        EXPECT_EQ(line.find("down"), std::string::npos) << line;
        EXPECT_EQ(line.find("touchstart"), std::string::npos) << line;
    }

    HostRun off = Host("--url https://e.test.invalid/touch.html --native-embed off", events);
    ASSERT_EQ(off.status, 0);
    EXPECT_TRUE(off.With("OnNativeEmbed").empty());
    std::vector<std::string> page = off.With("OnConsoleMessage 2 page ");
    EXPECT_NE(std::find(page.begin(), page.end(), "OnConsoleMessage 2 page pointerdown"), page.end());
    EXPECT_NE(std::find(page.begin(), page.end(), "OnConsoleMessage 2 page touchstart"), page.end());
}

}  // namespace

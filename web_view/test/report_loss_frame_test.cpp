/*
 * Feeds swap times and a vsync period to the process-wide ReportLossFrame and checks how gaps
 * become lost frames, how these fall into buckets and how a report reaches the system event file.
 * The fixture resets the shared object around each test and marks it as flinging, because swaps
 * outside a fling count nothing. A period has to be set before a loss can be counted. Reporting
 * empties the buckets, and its line may reach the file later, so the test polls for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "port/base/report_loss_frame.h"
#include "support/test_root.h"

namespace {

using Buckets = std::array<uint16_t, base::ReportLossFrame::kBuckets>;

class ReportLossFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stats_->Reset();
        // Zero stands for no known period; a test that needs losses sets its own.
        stats_->SetVsyncPeriod(0);
        stats_->SetFlinging(true);
    }
    void TearDown() override
    {
        stats_->SetFlinging(false);
        stats_->Reset();
    }
    std::vector<std::string> JankLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line :
             web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl"))) {
            if (line.find("JANK_STATS_APP") != std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    base::ReportLossFrame* stats_ = base::ReportLossFrame::GetInstance();
};

TEST_F(ReportLossFrameTest, BucketsFollowTheLostFrames)
{
    // Each bucket includes its lower bound: 5.99 is still in bucket 0 and 6 is in bucket 1. NaN
    // compares false with every bound and is expected in the last bucket.
    struct Case {
        double lost;
        int bucket;
    } cases[] = {{2.5, 0}, {5.99, 0}, {6, 1}, {15, 2}, {19.9, 2}, {20, 3}, {36, 4}, {48, 5},
                 {60, 6}, {120, 7}, {180, 8}, {1e9, 8}, {std::nan(""), 8}};
    for (const Case& c : cases) EXPECT_EQ(base::ReportLossFrame::BucketOf(c.lost), c.bucket) << c.lost;
}

TEST_F(ReportLossFrameTest, SwapGapsOfATwentyMillisecondPeriodFillTheBuckets)
{
    stats_->SetVsyncPeriod(20000000);
    int64_t t = 1000000;
    stats_->RecordSwap(t);        // only the start
    stats_->RecordSwap(t += 40);  // two periods: no loss
    // The loss is the gap divided by the 20 ms period: 50 / 20 = 2.5 goes to bucket 0 and 300 / 20
    // = 15 to bucket 2.
    stats_->RecordSwap(t += 50);  // 2.5 lost frames
    stats_->RecordSwap(t += 300); // 15 lost frames
    Buckets expected{};
    expected[0] = 1;
    expected[2] = 1;
    EXPECT_EQ(stats_->Buckets(), expected);
    // The file may hold lines of earlier tests, so only the increase counts.
    size_t before = JankLines().size();
    stats_->SetFlinging(false);
    stats_->Report(t + 10);
    EXPECT_EQ(stats_->Buckets(), Buckets{});
    std::vector<std::string> lines;
    for (int i = 0; i < 200 && (lines = JankLines()).size() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(lines.size(), before + 1);
    const std::string& line = lines.back();
    EXPECT_NE(line.find("\"STARTTIME\":1000000"), std::string::npos) << line;
    // The swaps end at 1000390 and the report comes 10 ms later, 400 ms after the first swap.
    EXPECT_NE(line.find("\"DURATION\":400"), std::string::npos) << line;
    EXPECT_NE(line.find("\"JANK_STATS_VER\":1"), std::string::npos) << line;
    // Not flinging: swaps count nothing.
    stats_->RecordSwap(t + 1000);
    stats_->RecordSwap(t + 5000);
    EXPECT_EQ(stats_->Buckets(), Buckets{});
}

TEST_F(ReportLossFrameTest, WithoutAPeriodNoLossIsCounted)
{
    stats_->RecordSwap(100);
    stats_->RecordSwap(400);
    stats_->RecordSwap(900);
    EXPECT_EQ(stats_->Buckets(), Buckets{});
    size_t before = JankLines().size();
    stats_->Report(1000);  // nothing to report
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(JankLines().size(), before);
}

TEST_F(ReportLossFrameTest, ConcurrentSwapsAndPeriodWrites)
{
    stats_->SetVsyncPeriod(16666666);
    std::thread vsync([&] {
        for (int i = 0; i < 2000; ++i) stats_->SetVsyncPeriod(16666666);
    });
    // Gaps of 100 ms are about six periods, so they count as losses while the other thread keeps
    // writing the period.
    for (int i = 0; i < 2000; ++i) stats_->RecordSwap(10000 + i * 100);
    vsync.join();
    Buckets b = stats_->Buckets();
    int total = 0;
    for (uint16_t v : b) total += v;
    EXPECT_GT(total, 0);
}

}  // namespace

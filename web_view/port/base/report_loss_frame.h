// Frames lost while a fling scrolls the page: buffer swaps timed against the
// vsync period, intervals over two periods sorted into nine buckets and
// reported as "JANK_STATS_APP" when the fling ends.
#ifndef MIVO_PEXA_PORT_REPORT_LOSS_FRAME_H
#define MIVO_PEXA_PORT_REPORT_LOSS_FRAME_H

#include <array>
#include <cstdint>
#include <mutex>

namespace base {

class ReportLossFrame {
public:
    static constexpr int kBuckets = 9;
    // The process-wide statistic, made on first use, never destroyed.
    static ReportLossFrame* GetInstance();

    // Every vsync (frame source thread).
    void SetVsyncPeriod(int64_t period_ns);
    // A fling started (state 0) or ended (state 1, then Report).
    void SetFlinging(bool flinging);
    // At the start of each buffer swap; now_ms is the wall clock in ms.
    void RecordSwap(int64_t now_ms);
    void RecordSwap();
    // Writes the buckets as one system event (from a pool thread) when a
    // loss was counted, and clears them.
    void Report(int64_t now_ms);
    void Report();
    void Reset();

    std::array<uint16_t, kBuckets> Buckets();
    // The bucket of a number of lost frames.
    static int BucketOf(double lost_frames);

private:
    ReportLossFrame() = default;
    std::mutex lock_;
    uint32_t state_ = 1;
    int64_t start_ = 0;
    int64_t last_swap_ = 0;
    int64_t vsync_period_ns_ = 0;
    bool has_data_ = false;
    std::array<uint16_t, kBuckets> buckets_{};
};

// The "JANK_STATS_APP" system event.
void ReportJankStats(int64_t start_ms, int32_t duration_ms, const std::array<uint16_t, ReportLossFrame::kBuckets>& jank,
                     int32_t version);

}  // namespace base

#endif  // MIVO_PEXA_PORT_REPORT_LOSS_FRAME_H

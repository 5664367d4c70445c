/*
 * Times the gaps between buffer swaps during a fling and counts, by size, those longer than two
 * vsync periods. RecordSwap returns early in state 1; in state 0 the first swap only sets the
 * start, and later ones are measured against the swap before. Report hands a copy of the counts to
 * a one-thread pool and clears them for the next fling. One mutex guards all of this state.
 */
#include "port/base/report_loss_frame.h"

#include <sys/time.h>

#include <cmath>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "base/trace_event/trace_event.h"
#include "mivo_adapter_helper.h"

namespace base {
namespace {

int64_t NowMillis()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return (static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec) / 1000;
}

int32_t Low32Difference(int64_t later, int64_t earlier)
{
    // Unsigned subtraction stays right when the low 32 bits wrap: from 4294967290 to 4294967300
    // the low words are 4294967290 and 4, and the result is 10.
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

ThreadPool* ReportPool()
{
    static ThreadPool* pool = new ThreadPool(1);
    return pool;
}

}  // namespace

ReportLossFrame* ReportLossFrame::GetInstance()
{
    static ReportLossFrame* instance = new ReportLossFrame();
    return instance;
}

int ReportLossFrame::BucketOf(double lost)
{
    // The bounds are exclusive: 5.9 falls in bucket 0, 6 in bucket 1, and 180 or more in bucket 8.
    static const double kUpper[] = {6, 15, 20, 36, 48, 60, 120, 180};
    if (std::isnan(lost)) return 8;
    for (int i = 0; i < 8; ++i) {
        if (lost < kUpper[i]) return i;
    }
    return 8;
}

void ReportLossFrame::SetVsyncPeriod(int64_t period_ns)
{
    std::lock_guard<std::mutex> lock(lock_);
    vsync_period_ns_ = period_ns;
}

void ReportLossFrame::SetFlinging(bool flinging)
{
    std::lock_guard<std::mutex> lock(lock_);
    state_ = flinging ? 0 : 1;
}

void ReportLossFrame::RecordSwap() { RecordSwap(NowMillis()); }

void ReportLossFrame::RecordSwap(int64_t now)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (state_ == 1) return;
    // A start of 0 means no swap has been seen yet, so there is no earlier one to measure from.
    if (start_ == 0) {
        start_ = now;
        last_swap_ = now;
        return;
    }
    int32_t interval = Low32Difference(now, last_swap_);
    // Updated before the period check, so that once a period is known the next interval starts at
    // the latest swap.
    last_swap_ = now;
    // Until a vsync gave the period nothing can be judged: every interval
    // would count as a loss of the largest size.
    if (vsync_period_ns_ <= 0) return;
    double period = static_cast<double>(vsync_period_ns_) / 1000000.0;
    // With a period of 16.67 ms, a 33 ms interval is below 33.33 and passes, while 50 ms counts as
    // about 3 lost frames in bucket 0.
    if (2 * period >= interval) return;
    double lost = interval / period;
    LOG(DEBUG) << "ReportLossFrame: period: " << period << " duration:" << interval << " loss_frame: " << lost;
    TRACE_EVENT2("base", "WEBVIEW::JANK_STATS_APP", "DURATION", interval, "LOSS_FRAME", lost);
    uint16_t& bucket = buckets_[static_cast<size_t>(BucketOf(lost))];
    // Stops at 65535 instead of wrapping to 0.
    if (bucket < UINT16_MAX) ++bucket;
    has_data_ = true;
}

void ReportLossFrame::Report() { Report(NowMillis()); }

void ReportLossFrame::Report(int64_t now)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!has_data_) {
        start_ = 0;
        return;
    }
    int64_t start = start_;
    int32_t duration = Low32Difference(now, start_);
    std::array<uint16_t, kBuckets> buckets = buckets_;
    // The task captures copies because the members are cleared right below, and it writes the
    // event without needing the lock.
    ReportPool()->PostTask([start, duration, buckets] { ReportJankStats(start, duration, buckets, 1); });
    start_ = 0;
    buckets_.fill(0);
    has_data_ = false;
}

void ReportLossFrame::Reset()
{
    std::lock_guard<std::mutex> lock(lock_);
    start_ = 0;
    buckets_.fill(0);
    has_data_ = false;
}

std::array<uint16_t, ReportLossFrame::kBuckets> ReportLossFrame::Buckets()
{
    std::lock_guard<std::mutex> lock(lock_);
    return buckets_;
}

void ReportJankStats(int64_t start_ms, int32_t duration_ms, const std::array<uint16_t, ReportLossFrame::kBuckets>& jank,
                     int32_t version)
{
    MIVO::Pexa::VuSysEventAdapter* events = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetVuSysEventAdapterInstance();
    if (!events) return;
    events->Write("JANK_STATS_APP", static_cast<MIVO::Pexa::VuSysEventAdapter::EventType>(1),
                  {"STARTTIME", start_ms, "DURATION", duration_ms, "JANK_STATS",
                   std::vector<uint16_t>(jank.begin(), jank.end()), "JANK_STATS_VER", version});
}

}  // namespace base

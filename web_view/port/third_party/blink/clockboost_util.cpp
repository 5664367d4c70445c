/*
 * Requests processor boosts from the platform for page scripts and for flings. Script runs enter
 * through TryJsClockboostThreadBoost, which records the first run's time and then lets
 * JsClockboostThreadBoost decide between a boost, nothing, or closing the window. Flings switch
 * configurations on and off separately, guided by the video and layer counters. The state is
 * process-wide and atomic, as several threads may enter at once.
 */
#include "port/third_party/blink/clockboost_util.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/time.h"
#include "base/trace_event/trace_event.h"
#include "mivo_adapter_helper.h"
#include "third_party/blink/v8_script_runner.h"

namespace ClockboostUtil {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

// Zero is "not yet": the first script run stores its time once, and the
// first boost is due at once because the last boost time starts at zero.
std::atomic<bool> g_finished{false};
std::atomic<int64_t> g_script_start{0};
std::atomic<int64_t> g_last_boost{0};

std::atomic<int32_t> g_video_layouts{0};
std::atomic<int32_t> g_layers{0};

std::mutex g_clock_mutex;
std::shared_ptr<std::function<int64_t()>> g_clock;

int64_t NowMicros()
{
    // The copied pointer keeps the clock alive while it runs outside the lock, even if a test
    // replaces it meanwhile.
    std::shared_ptr<std::function<int64_t()>> clock;
    {
        std::lock_guard<std::mutex> lock(g_clock_mutex);
        clock = g_clock;
    }
    return clock && *clock ? (*clock)() : base::Time::Now().ToInternalValue();
}

// One adapter a request, as the service expects.
void Switch(int32_t config, bool on)
{
    std::unique_ptr<MIVO::Pexa::ClockboostClientAdapter> client =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateClockboostClientAdapter();
    if (client) client->ApplyConfigSwitch(config, on);
}

}  // namespace

void EnableFlingBoost()
{
    int32_t videos = g_video_layouts.load(std::memory_order_relaxed);
    int32_t layers = g_layers.load(std::memory_order_relaxed);
    TRACE_EVENT2("power", "ClockboostUtil::EnableFlingBoost2", "layout_num", videos, "layer_num", layers);
    Switch(kFlingExclusiveConfig, false);
    Switch(kFlingBoostConfig, true);
    // One video is enough; without any, 49 layers do not count as heavy and 50 do.
    if (videos > 0 || layers >= kHeavyPageLayers) Switch(kHeavyPageConfig, true);
}

void DisableFlingBoost()
{
    TRACE_EVENT0("power", "ClockboostUtil::DisableFlingBoost");
    Switch(kFlingBoostConfig, false);
    Switch(kHeavyPageConfig, false);
    Switch(kFlingExclusiveConfig, false);
}

void AddVideoLayout(int32_t delta) { g_video_layouts.fetch_add(delta, std::memory_order_relaxed); }
void SetLayerCount(int32_t count) { g_layers.store(count, std::memory_order_relaxed); }
int32_t VideoLayoutCount() { return g_video_layouts.load(std::memory_order_relaxed); }
int32_t LayerCount() { return g_layers.load(std::memory_order_relaxed); }

void TryJsClockboostThreadBoost()
{
    if (g_finished.load(std::memory_order_acquire)) return;
    int64_t unset = 0;
    // Succeeds only while the start is still zero, so later scripts, or threads racing with the
    // first, leave the stored time alone.
    g_script_start.compare_exchange_strong(unset, NowMicros(), std::memory_order_acq_rel);
    JsClockboostThreadBoost();
}

void JsClockboostThreadBoost()
{
    int64_t now = NowMicros();
    int64_t start = g_script_start.load(std::memory_order_acquire);
    // The division drops fractions: 9.9 seconds counts as 9 and stays open, 10.0 closes without a
    // boost. The start must be set before this is called; with zero, the whole clock value would
    // count as elapsed and close the window.
    if ((now - start) / kMicrosPerSecond >= kBoostWindowSeconds) {
        TRACE_EVENT0("power", "ClockboostUtil::JsClockboostFinished");
        g_finished.store(true, std::memory_order_release);
        return;
    }
    int64_t last = g_last_boost.load(std::memory_order_acquire);
    // Scripts at 0, 1.5, 2, 3.9 and 4 seconds give boosts at 0, 2 and 4. If the clock is set back,
    // the difference is negative and no boost is due until it passes the last one by 2 seconds.
    if ((now - last) / kMicrosPerSecond < kBoostIntervalSeconds) return;
    // Of threads that see the same boost due, one takes it.
    if (!g_last_boost.compare_exchange_strong(last, now, std::memory_order_acq_rel)) return;
    TRACE_EVENT0("power", "ClockboostUtil::JsClockboostThreadBoost");
    std::unique_ptr<MIVO::Pexa::ClockboostClientAdapter> client =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateClockboostClientAdapter();
    if (client) client->ApplyConfig(kScriptBoostConfig);
}

bool WantsScriptEvents()
{
    if (g_finished.load(std::memory_order_acquire)) return false;
    int64_t start = g_script_start.load(std::memory_order_acquire);
    if (start == 0) return true;
    // The same whole-second test as the boost's, so a clock set back keeps it open.
    return (NowMicros() - start) / kMicrosPerSecond < kBoostWindowSeconds;
}

void InstallScriptRunHook()
{
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(&TryJsClockboostThreadBoost, &WantsScriptEvents);
}

void SetClockForTesting(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    // An empty function is stored as a null pointer, which sends NowMicros back to the wall clock.
    g_clock = clock ? std::make_shared<std::function<int64_t()>>(std::move(clock)) : nullptr;
}

void ResetForTesting()
{
    // The fields are reset one by one, so no script should be running meanwhile. A clock set for
    // testing stays in place.
    g_finished = false;
    g_script_start = 0;
    g_last_boost = 0;
    g_video_layouts = 0;
    g_layers = 0;
}

bool IsFinishedForTesting() { return g_finished.load(); }

}  // namespace ClockboostUtil

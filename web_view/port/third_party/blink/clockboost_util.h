// Processor boosts in a renderer. Page script: every compiled classic
// script asks, a boost (configuration 10020) is taken at most every 2 whole
// seconds, and 10 whole seconds after the first script the window closes
// for the rest of the process. Scrolling: the browser's fling messages hold
// configuration 10025 on (and 10020 on heavy pages) until it ends.
#ifndef MIVO_PORT_CLOCKBOOST_UTIL_H
#define MIVO_PORT_CLOCKBOOST_UTIL_H

#include <cstdint>
#include <functional>

namespace ClockboostUtil {

constexpr int32_t kScriptBoostConfig = 10020;
constexpr int64_t kBoostIntervalSeconds = 2;
constexpr int64_t kBoostWindowSeconds = 10;
constexpr int32_t kFlingBoostConfig = 10025;
constexpr int32_t kHeavyPageConfig = 10020;
constexpr int32_t kFlingExclusiveConfig = 10012;
// A page with at least this many composited layers counts as heavy.
constexpr int32_t kHeavyPageLayers = 50;

// The widget input handler's messages: 10012 off, 10025 on, and 10020 on
// when the page has a video or kHeavyPageLayers layers.
void EnableFlingBoost();
// 10025, 10020 and 10012 off, whatever was switched on.
void DisableFlingBoost();
// The page's counters: a video element's layout object made (+1) or
// destroyed (-1); the layer count of the compositor's last update.
void AddVideoLayout(int32_t delta);
void SetLayerCount(int32_t count);
int32_t VideoLayoutCount();
int32_t LayerCount();

// The script runner's hook (several script threads may call it at once).
void TryJsClockboostThreadBoost();
// The platform step: requests a boost or closes the window.
void JsClockboostThreadBoost();
// False once no later script can boost: the window closed, or 10 whole
// seconds passed since the first script (a later script only closes it).
bool WantsScriptEvents();
// Installs TryJsClockboostThreadBoost as the kit script runner's hook, with
// WantsScriptEvents as its test.
void InstallScriptRunHook();

// Tests: the wall clock in microseconds (null: base::Time::Now) and a
// fresh process state (counters included).
void SetClockForTesting(std::function<int64_t()> clock);
void ResetForTesting();
bool IsFinishedForTesting();

}  // namespace ClockboostUtil

#endif

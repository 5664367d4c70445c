// Processor boosts while a renderer starts running page script: every
// compiled classic script asks, a boost (configuration 10020) is taken at
// most every 2 whole seconds, and 10 whole seconds after the first script
// the window closes for the rest of the process.
#ifndef MIVO_PORT_CLOCKBOOST_UTIL_H
#define MIVO_PORT_CLOCKBOOST_UTIL_H

#include <cstdint>
#include <functional>

namespace ClockboostUtil {

constexpr int32_t kScriptBoostConfig = 10020;
constexpr int64_t kBoostIntervalSeconds = 2;
constexpr int64_t kBoostWindowSeconds = 10;

// The script runner's hook (several script threads may call it at once).
void TryJsClockboostThreadBoost();
// The platform step: requests a boost or closes the window.
void JsClockboostThreadBoost();
// Installs TryJsClockboostThreadBoost as the kit script runner's hook.
void InstallScriptRunHook();

// Tests: the wall clock in microseconds (null: base::Time::Now) and a
// fresh process state.
void SetClockForTesting(std::function<int64_t()> clock);
void ResetForTesting();
bool IsFinishedForTesting();

}  // namespace ClockboostUtil

#endif

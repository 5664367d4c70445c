// The kit's UI loop driven from a test's own thread, for tests with one
// browser.
#ifndef MIVO_WEB_VIEW_TEST_RUN_LOOP_H
#define MIVO_WEB_VIEW_TEST_RUN_LOOP_H

#include <chrono>
#include <functional>
#include <thread>

#include "include/cef_app.h"

namespace web_view_test {

// Runs the loop until pred holds; false when the time ran out first. A
// pause of zero spins, for benchmarks that time the wake-up itself.
inline bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                     std::chrono::microseconds pause = std::chrono::milliseconds(1))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        CefDoMessageLoopWork();
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return true;
}

inline void RunFor(std::chrono::milliseconds time)
{
    auto end = std::chrono::steady_clock::now() + time;
    RunUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

}  // namespace web_view_test

#endif  // MIVO_WEB_VIEW_TEST_RUN_LOOP_H

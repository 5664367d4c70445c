// The kit's UI loop driven from a test's own thread, for tests with one
// browser.
#ifndef MIVO_WEB_VIEW_TEST_RUN_LOOP_H
#define MIVO_WEB_VIEW_TEST_RUN_LOOP_H

#include <chrono>
#include <functional>
#include <thread>

#include "include/cef_app.h"

namespace web_view_test {

// Runs the loop until pred holds; false when the time ran out first.
inline bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        CefDoMessageLoopWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

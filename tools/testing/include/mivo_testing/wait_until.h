// Waiting in tests for something another thread or process does.
#ifndef MIVO_TESTING_WAIT_UNTIL_H
#define MIVO_TESTING_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace MIVO {
namespace testing {

// Polls pred every poll until it holds (true) or timeout passes (false).
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               std::chrono::milliseconds poll = std::chrono::milliseconds(2))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace testing
}  // namespace MIVO

#endif

/*
 * Runs posted events on a thread of their own and sets the defaults that the shared StandInState
 * starts from and returns to. Post hands closures to Loop through a queue under mutex_, and cond_
 * wakes Loop for new work or for the stop flag.
 */
#include "stand_in_state.h"

#include <cstdlib>
#include <cstring>

namespace MIVO {
namespace AudioStandard {

// The thread is the last member, so the mutex, queue and stop flag exist before Loop touches them.
EventThread::EventThread() : thread_(&EventThread::Loop, this) {}

EventThread::~EventThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cond_.notify_all();
    thread_.join();
}

void EventThread::Post(std::function<void()> event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    cond_.notify_all();
}

void EventThread::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cond_.wait(lock, [this] { return stop_ || !events_.empty(); });
        // After the wait an empty queue means stop_ is set; events still queued at shutdown
        // therefore run first.
        if (events_.empty()) {
            return;
        }
        auto event = std::move(events_.front());
        events_.pop_front();
        // Running the event unlocked lets it call Post itself without deadlocking on mutex_.
        lock.unlock();
        event();
        lock.lock();
    }
}

StandInState& StandInState::Get()
{
    // Never destroyed: renderers may outlive static destruction order.
    static StandInState* state = new StandInState();
    return *state;
}

// Takes no lock itself, and leaves the renderer set, file list and sequence number alone.
void StandInState::ResetLocked()
{
    static const std::vector<int32_t> kRates = {8000, 11025, 12000, 16000, 22050, 24000,
                                                32000, 44100, 48000, 64000, 96000};
    rendererCreateFails = false;
    rendererRates = kRates;
    rendererChannels = {1, 2};
    writeScript.clear();
    capturerCreateFails = false;
    capturerRates = kRates;
    capturerChannels = {1, 2};
    captureBufferSize = 0;
    captureBufferSizeFails = false;
    readScript.clear();
    timeScript.clear();
    readLimit = -1;
    readCount = 0;
    // Waiting readers must look again, because the limit and the count have both changed.
    readCond.notify_all();
}

bool FastMode()
{
    const char* fast = std::getenv("MIVO_AUDIO_FAST");
    return fast != nullptr && std::strcmp(fast, "1") == 0;
}

}  // namespace AudioStandard
}  // namespace MIVO

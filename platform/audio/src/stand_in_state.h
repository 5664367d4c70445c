// Process-wide state of the audio stand-in shared by renderers, capturers
// and the test hooks.
#ifndef MIVO_PLATFORM_AUDIO_STAND_IN_STATE_H
#define MIVO_PLATFORM_AUDIO_STAND_IN_STATE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio_info.h"

namespace MIVO {
namespace AudioStandard {

// A thread that runs posted events one at a time, in order.
class EventThread {
public:
    EventThread();
    // Runs what is queued, then joins.
    ~EventThread();
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;
    void Post(std::function<void()> event);

private:
    void Loop();
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> events_;
    bool stop_ = false;
    std::thread thread_;
};

class RendererImpl;

struct StandInState {
    static StandInState& Get();

    std::mutex mutex;
    std::condition_variable readCond;  // read limit changes
    bool rendererCreateFails = false;
    std::vector<int32_t> rendererRates;
    std::vector<int32_t> rendererChannels;
    std::deque<int32_t> writeScript;
    std::set<RendererImpl*> renderers;
    // Taken with a renderer's lock held, so apart from `mutex`.
    std::mutex filesMutex;
    std::vector<std::string> rendererFiles;
    uint32_t rendererSeq = 0;

    bool capturerCreateFails = false;
    std::vector<int32_t> capturerRates;
    std::vector<int32_t> capturerChannels;
    size_t captureBufferSize = 0;
    bool captureBufferSizeFails = false;
    std::deque<int32_t> readScript;
    std::deque<int64_t> timeScript;
    int64_t readLimit = -1;
    int64_t readCount = 0;

    void ResetLocked();

private:
    StandInState() { ResetLocked(); }
};

// Whether MIVO_AUDIO_FAST asks for unpaced rendering.
bool FastMode();

}  // namespace AudioStandard
}  // namespace MIVO

#endif  // MIVO_PLATFORM_AUDIO_STAND_IN_STATE_H

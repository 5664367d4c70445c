// Timer operation sequences on one poller with polls in between: every
// started timer runs at most once, a stopped pending one never.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sync/poller.h"

namespace {
// Reads the fuzz input as two-byte steps, the first byte choosing an operation modulo 4 and the
// second its argument, and applies them to one Poller. Three vectors share one index per timer:
// its handle, its run count and whether it was stopped while pending. The callbacks count through
// this global, and the last loop checks the counts.
std::vector<int>* g_runs;
void Count(void* data)
{
    // Goes through the vector, not a pointer to the element, because push_back may move the
    // elements.
    ++(*g_runs)[reinterpret_cast<uintptr_t>(data)];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qrun::Poller poller;
    std::vector<int> handles;
    std::vector<int> runs;
    std::vector<bool> stoppedPending;
    g_runs = &runs;
    // Writing i + 1 < size skips an odd last byte and does not wrap for empty input.
    for (size_t i = 0; i + 1 < size && i < 256; i += 2) {
        uint8_t arg = data[i + 1];
        switch (data[i] % 4) {
            case 0: {
                // runs.size() before the push_back is this timer's own index.
                int h = poller.RegisterTimer(arg % 3, reinterpret_cast<void*>(runs.size()), Count);
                if (h != static_cast<int>(handles.size())) {
                    abort();  // handles count up from 0
                }
                handles.push_back(h);
                runs.push_back(0);
                stoppedPending.push_back(false);
                break;
            }
            case 1:
                if (!handles.empty()) {
                    size_t k = arg % handles.size();
                    // Read before the stop: a timer that already ran may keep its count of 1.
                    bool pending = poller.GetTimerStatus(handles[k]) == 0;
                    poller.DeregisterTimer(handles[k]);
                    if (pending) {
                        stoppedPending[k] = true;
                    }
                }
                break;
            case 2:
                if (!handles.empty()) {
                    int st = poller.GetTimerStatus(handles[arg % handles.size()]);
                    if (st < -1 || st > 1) {
                        abort();
                    }
                }
                break;
            default:
                poller.PollOnce(0);
                break;
        }
    }
    poller.PollOnce(0);
    for (size_t k = 0; k < runs.size(); ++k) {
        if (runs[k] > 1 || (stoppedPending[k] && runs[k] != 0)) {
            abort();
        }
    }
    return 0;
}

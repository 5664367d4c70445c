// fd registration sequences on real pipes with polls in between: results
// follow the registration state and removed records are reclaimed.
#include <unistd.h>
#include <sys/epoll.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sync/poller.h"

// Drives a Poller with byte pairs, the first choosing add, delete, write or poll and the second
// the pipe, while registered[] models which read ends it should hold. Afterwards it deletes what
// is left, polls once more and expects an empty map.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int PIPES = 4;
    int fds[PIPES][2];
    bool registered[PIPES] = {};
    for (auto& p : fds) {
        if (pipe(p) != 0) {
            return 0;
        }
    }
    {
        qrun::Poller poller;
        for (size_t i = 0; i + 1 < size && i < 256; i += 2) {
            int k = data[i + 1] % PIPES;
            switch (data[i] % 4) {
                case 0: {
                    int ret = poller.AddFdEvent(EPOLLIN, fds[k][0], nullptr, [](void*, uint32_t) {});
                    // Adding a descriptor that is already registered must give -1, as must
                    // deleting one that is not.
                    if (ret != (registered[k] ? -1 : 0)) {
                        abort();
                    }
                    registered[k] = true;
                    break;
                }
                case 1: {
                    int ret = poller.DelFdEvent(fds[k][0]);
                    if (ret != (registered[k] ? 0 : -1)) {
                        abort();
                    }
                    registered[k] = false;
                    break;
                }
                case 2: {
                    char c = 'x';
                    // Pipes are never drained, but at most 128 operations run, so these single
                    // bytes cannot fill one and block.
                    if (write(fds[k][1], &c, 1) != 1) {
                        abort();
                    }
                    break;
                }
                default:
                    poller.PollOnce(0);
                    break;
            }
        }
        for (int k = 0; k < PIPES; ++k) {
            if (registered[k]) {
                poller.DelFdEvent(fds[k][0]);
            }
        }
        // The emptiness check comes after this poll, which gives the poller a pass in which to
        // reclaim deleted records.
        poller.PollOnce(0);
        if (!poller.DetermineEmptyMap()) {
            abort();  // a stale record survived the reclaim
        }
    }
    // The poller's scope has ended, so it is destroyed before its descriptors are closed.
    for (auto& p : fds) {
        close(p[0]);
        close(p[1]);
    }
    return 0;
}

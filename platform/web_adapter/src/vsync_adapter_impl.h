#ifndef MIVO_PEXA_SRC_VSYNC_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_VSYNC_ADAPTER_IMPL_H

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "vsync_adapter.h"

namespace MIVO {
namespace Pexa {

// A timerfd thread ticking at MIVO_WEB_VSYNC_HZ (default 60), started by
// the first request. Each tick hands every pending request its callback.
class VSyncAdapterImpl : public VSyncAdapter {
public:
    static VSyncAdapterImpl& GetInstance();
    VSyncErrorCode RequestVsync(void* data, std::function<void(int64_t, void*)> callback) override;
    int64_t QueryVSyncPeriod() override;

private:
    struct Request {
        void* data;
        std::function<void(int64_t, void*)> callback;
    };
    VSyncAdapterImpl() = default;
    static int64_t ConfiguredPeriod();
    bool EnsureStarted();
    void Loop();

    std::mutex mutex_;
    bool started_ = false;
    int timerFd_ = -1;
    int64_t startNs_ = 0;
    int64_t tickNs_ = 0;
    std::atomic<int64_t> period_ {0};
    std::vector<Request> pending_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif

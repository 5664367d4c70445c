// Helpers of the GPU decode tests: running a step on a thread and a
// texture owner that counts what it was asked.
#ifndef MIVO_WEB_VIEW_TEST_GPU_DECODE_SUPPORT_H
#define MIVO_WEB_VIEW_TEST_GPU_DECODE_SUPPORT_H

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "base/task.h"
#include "gpu/command_buffer/service/texture_owner.h"

namespace web_view_test {

// Runs fn on the thread and waits for it; also lets every task posted
// there before it run first.
template <class F>
auto RunOn(base::Thread& thread, F fn) -> decltype(fn())
{
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    auto shared = std::make_shared<decltype(task)>(std::move(task));
    thread.task_runner()->PostTask([shared] { (*shared)(); });
    return result.get();
}

class FakeTextureOwner : public gpu::TextureOwner {
public:
    FakeTextureOwner(bool binds, std::shared_ptr<base::TaskRunner> runner) : TextureOwner(binds, std::move(runner), 7) {}
    void* CreateOutputWindow() override { return &window_; }
    void UpdateTexImage() override { ++updates; }
    void ReleaseBackBuffers() override
    {
        ++back_buffer_releases;
        release_thread = std::this_thread::get_id();
    }
    void SetFrameAvailableCallback(base::RepeatingClosure callback) override { frame_available = std::move(callback); }

    std::atomic<int> updates{0};
    std::atomic<int> back_buffer_releases{0};
    std::thread::id release_thread;
    base::RepeatingClosure frame_available;

private:
    int window_ = 0;
};

}  // namespace web_view_test

#endif

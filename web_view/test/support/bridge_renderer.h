// A render process as the bridge's browser side sees one: what the browser
// sends to the renderer is kept (any thread), and replies can be awaited.
#ifndef MIVO_WEB_VIEW_TEST_BRIDGE_RENDERER_H
#define MIVO_WEB_VIEW_TEST_BRIDGE_RENDERER_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "content/browser/render_frames.h"

namespace web_view_test {

class BridgeRenderer {
public:
    explicit BridgeRenderer(int id)
        : process_(std::make_unique<content::RenderProcessHost>(nullptr, id, [this](IPC::Message m) {
              std::lock_guard<std::mutex> lock(mutex_);
              sent_.push_back(std::move(m));
              cv_.notify_all();
              return true;
          }))
    {
    }
    content::RenderProcessHost* process() { return process_.get(); }
    std::vector<IPC::Message> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<IPC::Message> out;
        out.swap(sent_);
        return out;
    }
    // The first message sent of that type, waiting up to 10 s.
    bool WaitFor(uint32_t type, IPC::Message* out)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        bool found = cv_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const IPC::Message& m : sent_) {
                if (m.type() == type) return true;
            }
            return false;
        });
        if (!found) return false;
        for (auto it = sent_.begin(); it != sent_.end(); ++it) {
            if (it->type() == type) {
                *out = *it;
                sent_.erase(it);
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<IPC::Message> sent_;
    std::unique_ptr<content::RenderProcessHost> process_;
};

}  // namespace web_view_test

#endif

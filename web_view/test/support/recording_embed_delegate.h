// A web contents delegate that keeps every native embed status update, for
// tests of the browser side of native embeds.
#ifndef MIVO_WEB_VIEW_TEST_RECORDING_EMBED_DELEGATE_H
#define MIVO_WEB_VIEW_TEST_RECORDING_EMBED_DELEGATE_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "port/content/browser/web_contents/web_contents_native_embed.h"

namespace web_view_test {

struct EmbedUpdate {
    content::NativeEmbedInfo info;
    int32_t status;
};

class RecordingEmbedDelegate : public content::NativeEmbedWebContentsDelegate {
public:
    void OnNativeEmbedStatusUpdate(const content::NativeEmbedInfo& info, int32_t status) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        updates_.push_back({info, status});
        changed_.notify_all();
    }
    // Waits (up to 5 s) until count updates arrived; returns them all.
    std::vector<EmbedUpdate> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return updates_.size() >= count; });
        return updates_;
    }
    std::vector<EmbedUpdate> Updates()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return updates_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EmbedUpdate> updates_;
};

}  // namespace web_view_test

#endif

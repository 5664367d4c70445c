// The coded size and visible rectangle of decoded buffers. A buffer of a
// new size is rendered once on the GPU main sequence to read them from the
// texture owner's transform; buffers of the size seen last reuse that
// answer. Requests are answered in order, on the decoder's sequence.
// Rendering latches the buffer, so it waits (bounded) until the frames made
// before it were drawn or given back: latched later, they could not show.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_FRAME_INFO_HELPER_H
#define PEXA_PORT_MEDIA_GPU_MIVO_FRAME_INFO_HELPER_H

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/synchronization.h"
#include "base/task.h"
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"
#include "port/media/gpu/mivo/codec_output_buffer_renderer.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

struct FrameInfo {
    gfx::Size coded_size;
    gfx::Rect visible_rect;
};

class FrameInfoHelper {
public:
    // The renderer comes back with the answer (null for a request without
    // one).
    using FrameInfoReadyCB = std::function<void(std::unique_ptr<CodecOutputBufferRenderer>, FrameInfo)>;

    // The GPU part is made on gpu_task_runner; get_stub runs there.
    FrameInfoHelper(std::shared_ptr<base::TaskRunner> gpu_task_runner, gpu::GetCommandBufferStubCB get_stub,
                    std::shared_ptr<base::RefCountedLock> drdc_lock);
    ~FrameInfoHelper();
    FrameInfoHelper(const FrameInfoHelper&) = delete;
    FrameInfoHelper& operator=(const FrameInfoHelper&) = delete;

    void GetFrameInfo(std::unique_ptr<CodecOutputBufferRenderer> renderer, FrameInfoReadyCB callback);

    struct OnGpu;

private:
    struct Request {
        std::unique_ptr<CodecOutputBufferRenderer> renderer;
        FrameInfoReadyCB callback;
    };
    void ProcessRequestsQueue();
    // Sends the front request's renderer to the GPU part.
    void RequestFrameInfoOnGpu();
    // Times out a wait for earlier buffers once none settles for the bound.
    static void WatchEarlierBuffers(std::shared_ptr<base::TaskRunner> runner,
                                    std::weak_ptr<CodecBufferWaitCoordinator> coordinator, uint64_t order,
                                    uint64_t settled, std::function<bool()> waiting,
                                    std::function<void(bool)> start);
    void OnFrameInfoReady(std::unique_ptr<CodecOutputBufferRenderer> renderer, bool has_info, FrameInfo info);

    std::shared_ptr<base::TaskRunner> gpu_task_runner_;
    std::shared_ptr<base::RefCountedLock> drdc_lock_;
    std::deque<Request> requests_;
    bool waiting_for_gpu_ = false;
    gfx::Size visible_size_;
    FrameInfo frame_info_;
    // Filled and emptied on the GPU sequence.
    std::shared_ptr<std::shared_ptr<OnGpu>> on_gpu_;
    std::shared_ptr<char> weak_token_ = std::make_shared<char>();
};

}  // namespace media

#endif

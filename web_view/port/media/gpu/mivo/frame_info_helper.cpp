/*
 * Answers size queries one at a time from a queue shared by the steps below. Null renderers,
 * renderers without a coordinator and repeats of the last measured size are answered on the
 * calling sequence; the rest pass through a wait for earlier buffers, a task on the GPU runner and
 * a reply task. While one request is in that path, waiting_for_gpu_ holds back those behind it,
 * which keeps the answers in order. The token and the guard let late tasks find out that the
 * helper or its GPU part has ended.
 */
#include "port/media/gpu/mivo/frame_info_helper.h"

#include "base/logging.h"

namespace media {

namespace {

// A client that holds frames undrawn until it has enough of them must not
// stall the stream for good: once no earlier buffer was drawn or given back
// for this long, the buffer is latched anyway. A compositor that draws
// slowly but steadily is waited for.
const base::TimeDelta kEarlierFramesWait = base::TimeDelta::FromMilliseconds(200);

// The fallback answer when the transform cannot be read: coded size and visible rectangle are the
// same, so a 1920x1080 buffer gives 1920x1080 and a rectangle of that size at the origin. Without
// a buffer both are empty.
FrameInfo SizeDerivedInfo(const CodecOutputBufferRenderer& renderer)
{
    const CodecOutputBuffer* buffer = renderer.output_buffer();
    gfx::Size size = buffer ? gfx::Size(buffer->width(), buffer->height()) : gfx::Size();
    return FrameInfo{size, gfx::Rect(size)};
}

}  // namespace

// The GPU part. Its work runs under the guard's mutex and only while the
// part lives, so a task posted before its end does nothing after it.
struct FrameInfoHelper::OnGpu : gpu::CommandBufferStub::DestructionObserver {
    struct Guard {
        std::mutex mutex;
        // Cleared under the mutex by the destructor. Whoever holds the guard must check it under
        // the same mutex before using the part.
        OnGpu* part = nullptr;
    };
    explicit OnGpu(gpu::GetCommandBufferStubCB get_stub) : guard(std::make_shared<Guard>())
    {
        stub = get_stub ? get_stub() : nullptr;
        if (stub) stub->AddDestructionObserver(this);
        guard->part = this;
    }
    ~OnGpu() override
    {
        std::lock_guard<std::mutex> lock(guard->mutex);
        guard->part = nullptr;
        if (stub) stub->RemoveDestructionObserver(this);
    }
    // Forgetting the stub keeps the destructor from unregistering at a destroyed object, and makes
    // later GetFrameInfo calls return false.
    void OnWillDestroyStub(bool) override { stub = nullptr; }

    // Renders without binding and reads the owner's transform.
    static bool GetFrameInfo(const std::shared_ptr<Guard>& guard, CodecOutputBufferRenderer* renderer,
                             FrameInfo* info)
    {
        std::lock_guard<std::mutex> lock(guard->mutex);
        // The checks run in this order because each one dereferences what the one before it found.
        // The context has to be current before the renderer draws into the texture owner.
        if (!guard->part || !guard->part->stub || !guard->part->stub->MakeCurrent()) return false;
        if (!renderer->RenderToTextureOwnerFrontBuffer(1, 0)) return false;
        const CodecOutputBuffer* buffer = renderer->output_buffer();
        gfx::Size size(buffer->width(), buffer->height());
        return renderer->coordinator()->texture_owner()->GetCodedSizeAndVisibleRect(size, &info->coded_size,
                                                                                      &info->visible_rect);
    }

    gpu::CommandBufferStub* stub = nullptr;
    std::shared_ptr<Guard> guard;
};

FrameInfoHelper::FrameInfoHelper(std::shared_ptr<base::TaskRunner> gpu_task_runner,
                                 gpu::GetCommandBufferStubCB get_stub, std::shared_ptr<base::RefCountedLock> drdc_lock)
    : gpu_task_runner_(std::move(gpu_task_runner)), drdc_lock_(std::move(drdc_lock)),
      on_gpu_(std::make_shared<std::shared_ptr<OnGpu>>())
{
    // The task holds the slot itself and not this, so it can still run after the helper was
    // destroyed.
    auto slot = on_gpu_;
    gpu_task_runner_->PostTask([slot, get_stub] { *slot = std::make_shared<OnGpu>(get_stub); });
}

FrameInfoHelper::~FrameInfoHelper()
{
    auto slot = on_gpu_;
    gpu_task_runner_->PostTask([slot] { slot->reset(); });
}

void FrameInfoHelper::GetFrameInfo(std::unique_ptr<CodecOutputBufferRenderer> renderer, FrameInfoReadyCB callback)
{
    requests_.push_back({std::move(renderer), std::move(callback)});
    // With more than one entry, the front request is either on its way through the GPU path or
    // being handled by a loop further up the stack, and both carry on with the queue themselves.
    if (requests_.size() == 1) {
        ProcessRequestsQueue();
    }
}

void FrameInfoHelper::ProcessRequestsQueue()
{
    while (!requests_.empty() && !waiting_for_gpu_) {
        Request& request = requests_.front();
        if (!request.renderer) {
            FrameInfoReadyCB callback = std::move(request.callback);
            // Here and below the request leaves the queue before its callback runs, so a callback
            // that calls GetFrameInfo again finds the queue consistent.
            requests_.pop_front();
            callback(nullptr, FrameInfo());
            continue;
        }
        if (!request.renderer->coordinator()) {
            FrameInfo info = SizeDerivedInfo(*request.renderer);
            Request done = std::move(request);
            requests_.pop_front();
            done.callback(std::move(done.renderer), info);
            continue;
        }
        const CodecOutputBuffer* buffer = request.renderer->output_buffer();
        gfx::Size size = buffer ? gfx::Size(buffer->width(), buffer->height()) : gfx::Size();
        // The comparison is with the buffer size of the last successful read, not with the visible
        // rectangle it gave. After a 1920x1080 read, another 1920x1080 buffer gets frame_info_ at
        // once, while a 1280x720 one goes to the GPU.
        if (!visible_size_.IsEmpty() && size == visible_size_) {
            LOG(DEBUG) << "OnGpu::ProcessRequestsQueue same size";
            Request done = std::move(request);
            requests_.pop_front();
            done.callback(std::move(done.renderer), frame_info_);
            continue;
        }
        LOG(DEBUG) << "OnGpu::ProcessRequestsQueue will GetFrameInfo";
        // Set before the wait for earlier buffers, not just before the GPU task, so requests that
        // arrive during the wait stay queued too.
        waiting_for_gpu_ = true;
        std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
        std::weak_ptr<char> token = weak_token_;
        // Shared by the coordinator's closure and the timeout. The first to arrive sets it and the
        // other then does nothing, so the front renderer is sent once.
        auto started = std::make_shared<bool>(false);
        auto start = [this, token, started](bool timed_out) {
            if (token.expired() || *started) return;
            *started = true;
            if (timed_out) {
                LOG(WARNING) << "FrameInfoHelper: earlier frames not drawn after "
                             << kEarlierFramesWait.InMilliseconds() << " ms, latching for frame info anyway";
            }
            RequestFrameInfoOnGpu();
        };
        std::shared_ptr<CodecBufferWaitCoordinator> coordinator = request.renderer->coordinator();
        // A false result means there is nothing to wait for. Otherwise the closure only posts,
        // which brings start back to this sequence wherever the closure is run.
        if (!coordinator->WaitForEarlierBuffers(request.renderer->order(),
                                                [runner, start] { runner->PostTask([start] { start(false); }); })) {
            start(false);
            return;
        }
        auto waiting = [token, started] { return !token.expired() && !*started; };
        WatchEarlierBuffers(runner, std::weak_ptr<CodecBufferWaitCoordinator>(coordinator), request.renderer->order(),
                            coordinator->settled_count(), waiting, start);
        return;
    }
}

// Looks again after each interval and gives up only if the settled count stood still. With a count
// of 5 at the start and 6 after 200 ms it waits on with 6; if it is still 6 at 400 ms, start(true)
// runs.
void FrameInfoHelper::WatchEarlierBuffers(std::shared_ptr<base::TaskRunner> runner,
                                          std::weak_ptr<CodecBufferWaitCoordinator> coordinator, uint64_t order,
                                          uint64_t settled, std::function<bool()> waiting,
                                          std::function<void(bool)> start)
{
    runner->PostDelayedTask(
        [runner, coordinator, order, settled, waiting, start] {
            if (!waiting()) return;
            std::shared_ptr<CodecBufferWaitCoordinator> alive = coordinator.lock();
            if (!alive) {
                start(true);
                return;
            }
            // The last earlier buffer settled: its closure is on its way.
            if (!alive->HasUnsettledBefore(order)) return;
            uint64_t now = alive->settled_count();
            if (now == settled) {
                start(true);
                return;
            }
            WatchEarlierBuffers(runner, coordinator, order, now, waiting, start);
        },
        kEarlierFramesWait);
}

void FrameInfoHelper::RequestFrameInfoOnGpu()
{
    // The renderer travels to the GPU sequence and back in a holder.
    auto renderer = std::make_shared<std::unique_ptr<CodecOutputBufferRenderer>>(std::move(requests_.front().renderer));
    std::shared_ptr<base::TaskRunner> reply_runner = base::GetCurrentTaskRunner();
    std::weak_ptr<char> token = weak_token_;
    auto slot = on_gpu_;
    gpu_task_runner_->PostTask([this, slot, renderer, reply_runner, token] {
        FrameInfo info;
        bool has_info = false;
        // An empty slot still produces a reply, with has_info false; without one the queue would
        // stay blocked.
        if (*slot) {
            std::shared_ptr<OnGpu::Guard> guard = (*slot)->guard;
            has_info = OnGpu::GetFrameInfo(guard, renderer->get(), &info);
        }
        reply_runner->PostTask([this, renderer, token, has_info, info] {
            if (!token.expired()) OnFrameInfoReady(std::move(*renderer), has_info, info);
        });
    });
}

void FrameInfoHelper::OnFrameInfoReady(std::unique_ptr<CodecOutputBufferRenderer> renderer, bool has_info,
                                       FrameInfo info)
{
    waiting_for_gpu_ = false;
    Request request = std::move(requests_.front());
    requests_.pop_front();
    // A failed read leaves the remembered size and info alone, so its fallback answer is not
    // reused and the next buffer of that size is measured again.
    if (has_info) {
        const CodecOutputBuffer* buffer = renderer->output_buffer();
        visible_size_ = gfx::Size(buffer->width(), buffer->height());
        frame_info_ = info;
    } else {
        info = SizeDerivedInfo(*renderer);
    }
    request.callback(std::move(renderer), info);
    ProcessRequestsQueue();
}

}  // namespace media

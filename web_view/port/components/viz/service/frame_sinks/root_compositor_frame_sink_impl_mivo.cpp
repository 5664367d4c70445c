/*
 * Keeps one compositor thread per root sink and touches the sink's begin-frame source only there,
 * so the source needs no lock here. Create starts the thread, then builds, registers and observes
 * the source before the sink joins the process-wide set; the destructor undoes these steps in
 * reverse. Begin frames come back through OnBeginFrame, which counts them per sink and per process
 * and passes them to the client's callback.
 */
#include "port/components/viz/service/frame_sinks/root_compositor_frame_sink_impl_mivo.h"

#include <future>
#include <mutex>
#include <set>

#include "base/logging.h"

namespace viz {
namespace {

// Blocks until fn has run on the thread, which is what lets the task capture fn and the promise by
// reference. Called from that same thread it would wait for itself forever.
template <typename Fn>
void RunOn(base::Thread& thread, Fn fn)
{
    std::promise<void> done;
    thread.task_runner()->PostTask([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

std::mutex g_sinks_mutex;
std::set<RootCompositorFrameSinkImpl*> g_sinks;
std::atomic<uint64_t> g_total_begin_frames{0};

}  // namespace

uint64_t RootCompositorFrameSinkImpl::TotalBeginFrames() { return g_total_begin_frames.load(); }

void RootCompositorFrameSinkImpl::SetSkipAlternateVSyncOnAll(bool skip)
{
    // The destructor takes the same lock to erase a sink before tearing it down, so a pointer
    // found here stays valid while the lock is held.
    std::lock_guard<std::mutex> lock(g_sinks_mutex);
    for (RootCompositorFrameSinkImpl* sink : g_sinks) sink->SetSkipAlternateVSync(skip);
}

FrameSinkManagerImpl* GetFrameSinkManager()
{
    static FrameSinkManagerImpl* manager = new FrameSinkManagerImpl();
    return manager;
}

RootCompositorFrameSinkImpl::RootCompositorFrameSinkImpl(CreateParams params, FrameSinkManagerImpl* manager)
    : params_(std::move(params)), manager_(manager)
{
}

std::unique_ptr<RootCompositorFrameSinkImpl> RootCompositorFrameSinkImpl::Create(CreateParams params,
                                                                                 FrameSinkManagerImpl* manager)
{
    std::unique_ptr<RootCompositorFrameSinkImpl> sink(new RootCompositorFrameSinkImpl(std::move(params), manager));
    if (!sink->compositor_.Start()) {
        LOG(ERROR) << "cannot start the compositor thread";
        return nullptr;
    }
    RootCompositorFrameSinkImpl* raw = sink.get();
    RunOn(sink->compositor_, [raw] {
        if (raw->params_.external_begin_frame_controller) {
            auto source = std::make_unique<ExternalBeginFrameSource>(raw, 0);
            raw->controller_source_ = source.get();
            raw->source_ = std::move(source);
        } else {
            auto source = std::make_unique<ExternalBeginFrameSourceMIVO>(0, raw->manager_);
            raw->vsync_source_ = source.get();
            raw->source_ = std::move(source);
        }
        if (raw->manager_) raw->manager_->RegisterRootSource(raw->params_.frame_sink_id, raw->source_.get());
        raw->source_->SetNotifiedFrameSinkId(raw->params_.frame_sink_id);
        raw->source_->AddObserver(raw);
    });
    std::lock_guard<std::mutex> lock(g_sinks_mutex);
    g_sinks.insert(raw);
    return sink;
}

RootCompositorFrameSinkImpl::~RootCompositorFrameSinkImpl()
{
    {
        std::lock_guard<std::mutex> lock(g_sinks_mutex);
        g_sinks.erase(this);
    }
    if (!compositor_.IsRunning()) return;
    RunOn(compositor_, [this] {
        if (!source_) return;
        source_->RemoveObserver(this);
        // The manager was given a raw pointer to the source, so its entry must go before the
        // source does.
        if (manager_) manager_->UnregisterRootSource(params_.frame_sink_id);
        source_.reset();
    });
    compositor_.Stop();
}

void RootCompositorFrameSinkImpl::SetSkipAlternateVSync(bool skip)
{
    compositor_.task_runner()->PostTask([this, skip] {
        if (source_) source_->SetSkipAlternateVSync(skip);
    });
}

void RootCompositorFrameSinkImpl::IssueExternalBeginFrame(const BeginFrameArgs& args)
{
    // args is copied into the task because the caller's reference need not outlive this call. A
    // vsync-driven sink has no controller source and drops the frame.
    compositor_.task_runner()->PostTask([this, args] {
        if (controller_source_) controller_source_->OnBeginFrame(args);
    });
}

void RootCompositorFrameSinkImpl::OnBeginFrame(const BeginFrameArgs& args)
{
    ++begin_frames_;
    ++g_total_begin_frames;
    if (params_.on_begin_frame) params_.on_begin_frame(args);
}

}  // namespace viz

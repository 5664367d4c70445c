// The root compositor frame sink of a view: its compositor thread and its
// begin-frame source, the platform's vsync-driven one unless the creation
// asks for an external begin-frame controller (then the kit's source that
// the controller drives). Every begin frame the sink receives goes to the
// sink's client, here the page's frame request.
#ifndef MIVO_PEXA_PORT_ROOT_COMPOSITOR_FRAME_SINK_IMPL_MIVO_H
#define MIVO_PEXA_PORT_ROOT_COMPOSITOR_FRAME_SINK_IMPL_MIVO_H

#include <atomic>
#include <functional>
#include <memory>

#include "base/task.h"
#include "port/components/viz/service/frame_sinks/external_begin_frame_source_mivo.h"

namespace viz {

// The process's frame-sink manager (the display compositor's).
FrameSinkManagerImpl* GetFrameSinkManager();

class RootCompositorFrameSinkImpl : public BeginFrameObserver, public ExternalBeginFrameSourceClient {
public:
    struct CreateParams {
        FrameSinkId frame_sink_id;
        bool external_begin_frame_controller = false;
        // Called on the compositor thread for each begin frame.
        std::function<void(const BeginFrameArgs&)> on_begin_frame;
    };
    // Starts the compositor thread and makes the source there; null when
    // the thread cannot start.
    static std::unique_ptr<RootCompositorFrameSinkImpl> Create(CreateParams params, FrameSinkManagerImpl* manager);
    ~RootCompositorFrameSinkImpl() override;

    bool uses_vsync_source() const { return vsync_source_ != nullptr; }
    uint64_t begin_frames() const { return begin_frames_.load(); }
    // Any thread; applied on the compositor thread.
    void SetSkipAlternateVSync(bool skip);
    // Controller-driven sinks: the controller's begin frame (any thread).
    void IssueExternalBeginFrame(const BeginFrameArgs& args);

    // Every live sink of the process (hosts and tools that speak for the
    // browser side): begin frames received by all, alternate skipping on all.
    static uint64_t TotalBeginFrames();
    static void SetSkipAlternateVSyncOnAll(bool skip);

    void OnBeginFrame(const BeginFrameArgs& args) override;
    void OnNeedsBeginFrames(bool) override {}

private:
    RootCompositorFrameSinkImpl(CreateParams params, FrameSinkManagerImpl* manager);
    CreateParams params_;
    FrameSinkManagerImpl* manager_;
    base::Thread compositor_{"VizCompositorThread"};
    std::unique_ptr<BeginFrameSource> source_;
    ExternalBeginFrameSourceMIVO* vsync_source_ = nullptr;
    ExternalBeginFrameSource* controller_source_ = nullptr;
    std::atomic<uint64_t> begin_frames_{0};
};

}  // namespace viz

#endif  // MIVO_PEXA_PORT_ROOT_COMPOSITOR_FRAME_SINK_IMPL_MIVO_H

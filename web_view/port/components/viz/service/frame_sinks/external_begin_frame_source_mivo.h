// Begin frames paced by the display's vsync as the platform reports it: one
// vsync request outstanding at a time while observers need begin frames,
// each vsync one begin frame (or every second one dropped when alternate
// skipping is on), and the browser told which frame sink was served.
#ifndef MIVO_PEXA_PORT_EXTERNAL_BEGIN_FRAME_SOURCE_MIVO_H
#define MIVO_PEXA_PORT_EXTERNAL_BEGIN_FRAME_SOURCE_MIVO_H

#include <cstdint>
#include <map>
#include <memory>

#include "base/task.h"
#include "viz/begin_frame_source.h"
#include "vsync_adapter.h"

namespace viz {

// The browser side of the frame-sink manager, as the display compositor
// reaches it (method 3 of its client interface: a vsync frame was delivered
// for this sink).
class FrameSinkManagerClient {
public:
    virtual ~FrameSinkManagerClient() = default;
    virtual void OnVSyncFrame(uint32_t client_id, uint32_t sink_id) = 0;
};

class FrameSinkManagerImpl {
public:
    void SetClient(FrameSinkManagerClient* client) { client_ = client; }
    FrameSinkManagerClient* client() const { return client_; }
    // The begin-frame sources of the root sinks, by their frame sink ids.
    void RegisterRootSource(const FrameSinkId& id, BeginFrameSource* source) { roots_[Key(id)] = source; }
    void UnregisterRootSource(const FrameSinkId& id) { roots_.erase(Key(id)); }
    BeginFrameSource* FindRootSource(const FrameSinkId& id) const
    {
        auto it = roots_.find(Key(id));
        return it == roots_.end() ? nullptr : it->second;
    }

private:
    static uint64_t Key(const FrameSinkId& id) { return static_cast<uint64_t>(id.client_id) << 32 | id.sink_id; }
    FrameSinkManagerClient* client_ = nullptr;
    std::map<uint64_t, BeginFrameSource*> roots_;
};

class ExternalBeginFrameSourceMIVO;

// The token lent to the adapter with each request.
struct VSyncUserData {
    std::shared_ptr<base::TaskRunner> task_runner;
    std::weak_ptr<ExternalBeginFrameSourceMIVO*> source;
};

class ExternalBeginFrameSourceMIVO : public ExternalBeginFrameSource, public ExternalBeginFrameSourceClient {
public:
    // On the compositor thread, which must have a task runner.
    ExternalBeginFrameSourceMIVO(uint32_t restart_id, FrameSinkManagerImpl* frame_sink_manager);
    ~ExternalBeginFrameSourceMIVO() override;

    void OnNeedsBeginFrames(bool needs_begin_frames) override { SetEnabled(needs_begin_frames); }
    virtual void SetEnabled(bool enabled);
    void SendInternalBeginFrame() override;
    void SetNotifiedFrameSinkId(const FrameSinkId& id) override { notified_frame_sink_id_ = id; }
    void SetSkipAlternateVSync(bool skip) override { skip_alternate_ = skip; }
    void SetDynamicBeginFrameDeadlineOffsetSource(DynamicBeginFrameDeadlineOffsetSource* source) override;

    // The adapter's callback, on its thread.
    static void OnVSync(int64_t timestamp, void* data);
    void OnVSyncImpl(int64_t timestamp, VSyncUserData* data);

    // The interval a vsync gap (ns) reads as when the platform has no period.
    static int64_t EstimateInterval(int64_t gap_ns);

    bool enabled() const { return enabled_; }
    bool holds_user_data() const { return user_data_ != nullptr; }
    int64_t interval_ns() const { return interval_; }
    const FrameSinkId& notified_frame_sink_id() const { return notified_frame_sink_id_; }
    bool skip_alternate() const { return skip_alternate_; }

private:
    void RequestVSync();

    BeginFrameArgsGenerator generator_;
    DynamicBeginFrameDeadlineOffsetSource* deadline_offset_source_ = nullptr;
    bool enabled_ = false;
    bool first_after_change_ = false;
    std::unique_ptr<VSyncUserData> user_data_;
    MIVO::Pexa::VSyncAdapter* vsync_adapter_ = nullptr;
    FrameSinkId notified_frame_sink_id_;
    FrameSinkManagerImpl* frame_sink_manager_ = nullptr;
    int64_t interval_ = 0;
    int64_t previous_vsync_time_ = 0;
    int64_t last_vsync_time_ = 0;
    base::TimeTicks last_deadline_;
    bool skip_alternate_ = false;
    // What the weak pointers point at; reset in the destructor.
    std::shared_ptr<ExternalBeginFrameSourceMIVO*> weak_anchor_;
};

}  // namespace viz

#endif  // MIVO_PEXA_PORT_EXTERNAL_BEGIN_FRAME_SOURCE_MIVO_H

// Begin frames: the pace of the display compositor. An external source is
// driven from outside (a platform's vsync) through OnBeginFrame and tells
// its client whether anyone needs begin frames.
#ifndef ENGINE_KIT_VIZ_BEGIN_FRAME_SOURCE_H
#define ENGINE_KIT_VIZ_BEGIN_FRAME_SOURCE_H

#include <cstdint>
#include <vector>

#include "base/time.h"

namespace viz {

struct FrameSinkId {
    uint32_t client_id = 0;
    uint32_t sink_id = 0;
    bool is_valid() const { return client_id != 0 || sink_id != 0; }
    bool operator==(const FrameSinkId& o) const { return client_id == o.client_id && sink_id == o.sink_id; }
};

struct BeginFrameArgs {
    enum Type { INVALID, NORMAL, MISSED };
    uint64_t source_id = 0;
    uint64_t sequence_number = 0;  // 0: invalid
    base::TimeTicks frame_time;
    base::TimeTicks deadline;
    base::TimeDelta interval;
    Type type = INVALID;
    // True only for a frame asked for outside the vsync rhythm.
    bool is_internal_begin_frame = false;
    bool IsValid() const { return type != INVALID && sequence_number != 0; }
};

// Makes arguments with increasing sequence numbers per source.
class BeginFrameArgsGenerator {
public:
    BeginFrameArgs GenerateBeginFrameArgs(uint64_t source_id, base::TimeTicks frame_time,
                                          base::TimeTicks next_frame_time, base::TimeDelta interval);

private:
    uint64_t next_sequence_ = 1;
};

class BeginFrameObserver {
public:
    virtual ~BeginFrameObserver() = default;
    virtual void OnBeginFrame(const BeginFrameArgs& args) = 0;
    virtual void OnBeginFrameSourcePausedChanged(bool /*paused*/) {}
};

class DynamicBeginFrameDeadlineOffsetSource {
public:
    virtual ~DynamicBeginFrameDeadlineOffsetSource() = default;
    virtual base::TimeDelta GetDeadlineOffset(base::TimeDelta interval) const = 0;
};

class BeginFrameSource {
public:
    explicit BeginFrameSource(uint32_t restart_id);
    virtual ~BeginFrameSource() = default;
    BeginFrameSource(const BeginFrameSource&) = delete;
    BeginFrameSource& operator=(const BeginFrameSource&) = delete;

    // Unique per process: the restart id in the high half, a counter below.
    uint64_t source_id() const { return source_id_; }
    virtual void AddObserver(BeginFrameObserver* observer) = 0;
    virtual void RemoveObserver(BeginFrameObserver* observer) = 0;
    virtual void SetDynamicBeginFrameDeadlineOffsetSource(DynamicBeginFrameDeadlineOffsetSource*) {}
    // Platform extensions; empty by default.
    virtual void SendInternalBeginFrame() {}
    virtual void SetNotifiedFrameSinkId(const FrameSinkId&) {}
    virtual void SetSkipAlternateVSync(bool) {}

private:
    uint64_t source_id_;
};

class ExternalBeginFrameSourceClient {
public:
    virtual ~ExternalBeginFrameSourceClient() = default;
    virtual void OnNeedsBeginFrames(bool needs_begin_frames) = 0;
};

class ExternalBeginFrameSource : public BeginFrameSource {
public:
    ExternalBeginFrameSource(ExternalBeginFrameSourceClient* client, uint32_t restart_id = 0);
    ~ExternalBeginFrameSource() override;

    // The first observer makes the client need begin frames; a late
    // observer gets the last frame again as MISSED.
    void AddObserver(BeginFrameObserver* observer) override;
    // The last one leaving makes the client stop.
    void RemoveObserver(BeginFrameObserver* observer) override;
    // Hands args to every observer (observers may add or remove observers
    // meanwhile). Invalid args are dropped.
    void OnBeginFrame(const BeginFrameArgs& args);
    void OnSetBeginFrameSourcePaused(bool paused);
    size_t observer_count() const { return observers_.size(); }
    const BeginFrameArgs& last_begin_frame_args() const { return last_args_; }

private:
    ExternalBeginFrameSourceClient* client_;
    std::vector<BeginFrameObserver*> observers_;
    BeginFrameArgs last_args_;
    bool paused_ = false;
};

}  // namespace viz

#endif

// The kit's media renderer role: one media element's playback, driven by
// the pipeline and reporting to its renderer client on one sequence.
#ifndef ENGINE_KIT_MEDIA_BASE_RENDERER_H
#define ENGINE_KIT_MEDIA_BASE_RENDERER_H

#include <cstdint>
#include <functional>
#include <string>

#include "base/task.h"
#include "base/time.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

enum PipelineStatus : int32_t {
    PIPELINE_OK = 0,
    PIPELINE_ERROR_INITIALIZATION_FAILED = 6,
    PIPELINE_ERROR_EXTERNAL_RENDERER_FAILED = 21,
    PIPELINE_ERROR_DISCONNECTED = 24,  // a renderer in another process went away
};
using PipelineStatusCallback = std::function<void(PipelineStatus)>;

enum BufferingState : int32_t { BUFFERING_HAVE_NOTHING = 0, BUFFERING_HAVE_ENOUGH = 1 };

enum class RendererType : int32_t {
    kRendererImpl = 0,
    kNativeRenderer = 12,  // a native embed's frames
    kMivoMediaPlayer = 13,  // the platform player behind a URL source
};
// The name in the renderer-name table; "" for a type the table lacks.
std::string GetRendererName(RendererType type);

// Where a renderer's media comes from: demuxed streams, or a URL that a
// player of its own opens.
class MediaResource {
public:
    enum class Type : int32_t { kStream = 0, kUrl = 1 };
    struct MediaUrlParams {
        std::string media_url;
        bool is_hls = false;
    };
    explicit MediaResource(Type type) : type_(type) {}
    MediaResource(Type type, MediaUrlParams params) : type_(type), params_(std::move(params)) {}
    Type GetType() const { return type_; }
    const MediaUrlParams& GetMediaUrlParams() const { return params_; }
    // The duration a renderer learns goes to the pipeline's demuxer host,
    // here a callback (may be empty).
    void set_demuxer_host_duration(std::function<void(base::TimeDelta)> host) { duration_host_ = std::move(host); }
    void ForwardDurationChangeToDemuxerHost(base::TimeDelta duration)
    {
        if (duration_host_) duration_host_(duration);
    }

private:
    Type type_;
    MediaUrlParams params_;
    std::function<void(base::TimeDelta)> duration_host_;
};

// The decoder behind a stream, as the pipeline's statistics name it.
struct PipelineDecoderInfo {
    int32_t decoder_type = 0;  // 4 and 9: the platform's audio and video decoders
    bool is_platform_decoder = false;
    bool has_decrypting_demuxer_stream = false;
    int32_t encryption_type = 0;  // 0: none
};

// Decoding counters of a renderer; kNoTimestamp averages mean none yet.
struct PipelineStatistics {
    static constexpr base::TimeDelta kNoTimestamp = base::TimeDelta::Min();
    uint64_t audio_bytes_decoded = 0;
    uint64_t video_bytes_decoded = 0;
    uint32_t video_frames_decoded = 0;
    uint32_t video_frames_dropped = 0;
    int64_t audio_memory_usage = 0;
    int64_t video_memory_usage = 0;
    base::TimeDelta video_keyframe_distance_average = kNoTimestamp;
    base::TimeDelta video_frame_duration_average = kNoTimestamp;
    PipelineDecoderInfo audio_pipeline_info;
    PipelineDecoderInfo video_pipeline_info;
};

class RendererClient {
public:
    virtual ~RendererClient() = default;
    virtual void OnStatisticsUpdate(const PipelineStatistics&) {}
    virtual void OnError(PipelineStatus status) = 0;
    virtual void OnEnded() = 0;
    virtual void OnBufferingStateChange(BufferingState state, int32_t reason) = 0;
    virtual void OnVideoNaturalSizeChange(const gfx::Size&) {}
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // The callback runs once, with PIPELINE_OK or the failure.
    virtual void Initialize(MediaResource* resource, RendererClient* client, PipelineStatusCallback callback) = 0;
    virtual void Flush(base::OnceClosure callback) = 0;
    virtual void StartPlayingFrom(base::TimeDelta time) = 0;
    virtual void SetPlaybackRate(double rate) = 0;
    virtual void SetVolume(float volume) = 0;
    virtual base::TimeDelta GetMediaTime() = 0;
    virtual RendererType GetRendererType() = 0;
};

}  // namespace media

#endif

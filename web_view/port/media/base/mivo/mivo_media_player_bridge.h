// One media URL played by the platform player. Every decoded frame is handed
// to the client as a shared buffer and stays acquired until the page says it
// painted a newer one (FinishPaint, first in first out). All state belongs
// to the sequence the first Start ran on; platform events only post there.
#ifndef MIVO_PEXA_PORT_MEDIA_BASE_MIVO_MEDIA_PLAYER_BRIDGE_H
#define MIVO_PEXA_PORT_MEDIA_BASE_MIVO_MEDIA_PLAYER_BRIDGE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/task.h"
#include "base/time.h"
#include "media_player_adapter.h"
#include "window_adapter.h"

namespace media {

class MivoMediaPlayerBridge {
public:
    class Client {
    public:
        virtual ~Client() = default;
        virtual void OnFrameAvailable(int32_t fd, uint32_t size, int32_t coded_width, int32_t coded_height,
                                      int32_t visible_width, int32_t visible_height, int32_t format) = 0;
        virtual void OnMediaDurationChanged(base::TimeDelta duration) = 0;
        virtual void OnPlaybackComplete() = 0;
        virtual void OnError(int32_t error) = 0;
        virtual void OnVideoSizeChanged(int32_t width, int32_t height) = 0;
        virtual void OnPlayerInterruptEvent(int32_t value) = 0;
        virtual void OnAudioStateChanged(bool audible) = 0;
    };

    // Tasks posted by platform threads hold this; the bridge clears it when
    // it goes, on its own sequence, so a queued task then does nothing.
    struct Alive {
        MivoMediaPlayerBridge* bridge;
    };
    using WeakBridge = std::weak_ptr<Alive>;

    MivoMediaPlayerBridge(const std::string& url, const std::string& user_agent, Client* client, bool is_hls);
    virtual ~MivoMediaPlayerBridge();
    MivoMediaPlayerBridge(const MivoMediaPlayerBridge&) = delete;
    MivoMediaPlayerBridge& operator=(const MivoMediaPlayerBridge&) = delete;

    int32_t Initialize();
    void Start();
    void Pause();
    void SeekTo(base::TimeDelta time);
    void SetVolume(bool muted, float volume);
    void SetPlaybackSpeed(int32_t mode);
    base::TimeDelta GetMediaTime();
    // Any sequence.
    void FinishPaint(int32_t fd);
    // Any sequence; the buffer moves with the call.
    void OnBufferAvailable(std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter> buffer);

    // Bridge sequence, from the callback's tasks.
    void OnSeekDone();
    void OnPlaybackCompleted();
    void OnPlayerStateChanged(int32_t state);
    void OnPlayerInterrupt(int32_t value);
    void OnPlayerError(int32_t error);
    void OnVideoSizeChanged(int32_t width, int32_t height);

    // Where the platform objects come from; empty makers restore the
    // adapter helper. For tests that stand in for the platform player.
    using PlayerMaker = std::function<std::unique_ptr<MIVO::Pexa::PlayerAdapter>()>;
    using SurfaceMaker = std::function<std::unique_ptr<MIVO::Pexa::ConsumerSurfaceAdapter>()>;
    static void SetPlatformForTesting(PlayerMaker player, SurfaceMaker surface);

    // The coded size the client is told of a frame.
    static void CodedSize(bool is_hls, int32_t width, int32_t height, int32_t stride, int32_t format,
                          int32_t* coded_width, int32_t* coded_height);

    size_t cached_buffer_count() const { return cached_buffers_.size(); }
    int32_t state() const { return player_state_; }
    bool prepared() const { return prepared_; }

private:
    void Prepare();
    bool PrepareStarted();
    int32_t SetSource();
    void SeekInternal(base::TimeDelta time);
    std::string Scheme() const;

    const std::string surface_format_key_ = "SURFACE_FORMAT";
    std::unique_ptr<MIVO::Pexa::PlayerAdapter> player_;
    std::deque<std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter>> cached_buffers_;
    std::unique_ptr<MIVO::Pexa::ConsumerSurfaceAdapter> consumer_surface_;
    std::shared_ptr<base::TaskRunner> task_runner_;
    Client* client_;
    std::string url_;
    bool prepared_ = false;
    bool pending_play_ = false;
    bool pending_seek_ = false;
    float pending_volume_ = 0;
    float volume_ = 0;
    bool muted_ = false;
    bool pending_volume_set_ = false;
    base::TimeDelta seek_time_;
    int32_t player_state_ = 0;
    bool seek_deferred_ = false;
    bool is_hls_;
    int32_t seeks_in_flight_ = 0;
    int32_t pending_speed_mode_ = -1;  // set before the player existed
    std::shared_ptr<Alive> alive_;
};

}  // namespace media

#endif

// The platform player and the consumer surface its decoded frames arrive
// on. Every int32 result is 0 on success.
#ifndef MIVO_PEXA_MEDIA_PLAYER_ADAPTER_H
#define MIVO_PEXA_MEDIA_PLAYER_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>

namespace MIVO {
namespace Pexa {

// A frame of the consumer surface, acquired until given back through
// ConsumerSurfaceAdapter::ReleaseBuffer. The descriptor is a memfd the
// buffer keeps; GetVirAddr is its mapping in this process.
class SurfaceBufferAdapter {
public:
    virtual ~SurfaceBufferAdapter() = default;
    virtual int32_t GetFileDescriptor() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    // Bytes per row of the first plane.
    virtual int32_t GetStride() = 0;
    // A PixelFormatAdapter value.
    virtual int32_t GetFormat() = 0;
    virtual uint32_t GetSize() = 0;
    virtual void* GetVirAddr() = 0;
};

class IBufferConsumerListenerAdapter {
public:
    virtual ~IBufferConsumerListenerAdapter() = default;
    // On the surface's thread, once per frame, the frame moving with the call.
    virtual void OnBufferAvailable(std::unique_ptr<SurfaceBufferAdapter> buffer) = 0;
};

// A buffer queue of memfd frames (three by default). "SURFACE_FORMAT" set to
// the decimal text of PIXEL_FMT_RGBA_8888 asks the player for RGBA frames;
// otherwise they are NV12 (PIXEL_FMT_YCBCR_420_SP).
class ConsumerSurfaceAdapter {
public:
    virtual ~ConsumerSurfaceAdapter() = default;
    virtual int32_t RegisterConsumerListener(std::unique_ptr<IBufferConsumerListenerAdapter> listener) = 0;
    // Gives the frame back to the queue; the queue owns fence (-1: none)
    // from here. GSERROR_OK or GSERROR_INVALID_ARGUMENTS.
    virtual int32_t ReleaseBuffer(std::unique_ptr<SurfaceBufferAdapter> buffer, int32_t fence) = 0;
    virtual int32_t SetUserData(const std::string& key, const std::string& value) = 0;
    virtual std::string GetUserData(const std::string& key) = 0;
    // 1 to 64.
    virtual int32_t SetQueueSize(uint32_t queueSize) = 0;
};

// OnInfo types, and the states the STATE_CHANGE type carries as extra.
enum PlayerOnInfoType : int32_t {
    INFO_TYPE_SEEKDONE = 1,       // value: the position reached, ms
    INFO_TYPE_EOS = 4,
    INFO_TYPE_STATE_CHANGE = 5,   // extra: a PlayerAdapterState
    INFO_TYPE_INTERRUPT_EVENT = 8,  // value: a PlayerInterruptHint
};

// Audio focus taken by another application (or an exclusive renderer of
// this process) pauses a playing player, which reports PAUSE; focus given
// back reports RESUME (playing again is the caller's call).
enum PlayerInterruptHint : int32_t {
    INTERRUPT_HINT_RESUME = 1,
    INTERRUPT_HINT_PAUSE = 2,
    INTERRUPT_HINT_STOP = 3,
};

enum PlayerAdapterState : int32_t {
    PLAYER_STATE_ERROR = 0,
    PLAYER_IDLE = 1,
    PLAYER_INITIALIZED = 2,
    PLAYER_PREPARING = 3,
    PLAYER_PREPARED = 4,
    PLAYER_STARTED = 5,
    PLAYER_PAUSED = 6,
    PLAYER_STOPPED = 7,
    PLAYER_PLAYBACK_COMPLETE = 8,
};

enum PlayerAdapterErrorType : int32_t {
    PLAYER_ERROR_UNKNOWN = 0,
    PLAYER_ERROR_UNSUPPORTED = 1,  // a stream no decoder here takes
    PLAYER_ERROR_IO = 2,           // the source cannot be read
};

enum class PlayerSeekMode : int32_t {
    SEEK_NEXT_SYNC = 0,
    SEEK_PREVIOUS_SYNC = 1,
    SEEK_CLOSEST_SYNC = 2,
    SEEK_CLOSEST = 3,
};

// Speeds 0.75, 1.0, 1.25, 1.75 and 2.0.
enum class PlaybackRateMode : int32_t {
    SPEED_FORWARD_0_75_X = 0,
    SPEED_FORWARD_1_00_X = 1,
    SPEED_FORWARD_1_25_X = 2,
    SPEED_FORWARD_1_75_X = 3,
    SPEED_FORWARD_2_00_X = 4,
};

// Called on the player's own thread, in the order things happen.
class MivoMediaPlayerCallback {
public:
    virtual ~MivoMediaPlayerCallback() = default;
    virtual void OnInfo(int32_t type, int32_t extra, int32_t value) = 0;
    virtual void OnError(int32_t errorType) = 0;
};

// Owned by the caller; destroy it from a thread other than its callbacks'.
class PlayerAdapter {
public:
    virtual ~PlayerAdapter() = default;
    virtual int32_t SetPlayerCallback(std::unique_ptr<MivoMediaPlayerCallback> callback) = 0;
    // A URL ("file:", "http:", ...) or an absolute path.
    virtual int32_t SetSource(const std::string& url) = 0;
    // The media is the size bytes of fd from offset on (offset 0 and size 0:
    // the whole file). The player keeps a duplicate of fd.
    virtual int32_t SetSource(int32_t fd, int64_t offset, int64_t size) = 0;
    // The caller keeps the surface alive while the player plays into it.
    virtual int32_t SetVideoSurface(ConsumerSurfaceAdapter* surface) = 0;
    // 0.0 to 1.0.
    virtual int32_t SetVolume(float leftVolume, float rightVolume) = 0;
    // After prepare; completion comes as INFO_TYPE_SEEKDONE.
    virtual int32_t Seek(int32_t mseconds, PlayerSeekMode mode) = 0;
    virtual int32_t Play() = 0;
    virtual int32_t Pause() = 0;
    // Completion comes as the state PLAYER_PREPARED.
    virtual int32_t Prepare() = 0;
    virtual int32_t GetCurrentTime(int32_t& currentTime) = 0;
    virtual int32_t GetDuration(int32_t& duration) = 0;
    virtual int32_t SetPlaybackSpeed(PlaybackRateMode mode) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_MEDIA_PLAYER_ADAPTER_H

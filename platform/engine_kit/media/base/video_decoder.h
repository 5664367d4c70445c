// The kit's video decoder role: decoder configurations and the ranges a
// decoder supports, decode status codes, and the interface the kit's media
// service drives a decoder through.
#ifndef ENGINE_KIT_MEDIA_BASE_VIDEO_DECODER_H
#define ENGINE_KIT_MEDIA_BASE_VIDEO_DECODER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/task.h"
#include "media/base/video_frame.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

// The kit's decode status codes.
enum DecoderStatus : int32_t {
    kDecoderOk = 0,
    kDecoderFailed = 1,
    kDecoderAborted = 2,
    kDecoderUnsupportedConfig = 202,
    kDecoderCannotChangeCodec = 204,
};

// The kit's decoder types (only the ones the port implements).
enum class VideoDecoderType : int32_t { kUnknown = 0, kMediaCodec = 9 };

// The kit's video codec numbers (as the codec bridge takes them).
enum VideoCodec : int32_t { kUnknownVideoCodec = 0, kCodecH264Video = 1, kCodecVP8Video = 2, kCodecHEVCVideo = 8 };

// The kit's profile numbers: 0..10 H.264, 16..18 HEVC, 20..28 Dolby
// Vision, Theora and AV1.
enum VideoCodecProfile : int32_t {
    VIDEO_CODEC_PROFILE_UNKNOWN = -1,
    H264PROFILE_MIN = 0,
    H264PROFILE_BASELINE = 0,
    H264PROFILE_MAIN = 1,
    H264PROFILE_HIGH = 4,
    H264PROFILE_MAX = 10,
    HEVCPROFILE_MIN = 16,
    HEVCPROFILE_MAIN = 16,
    HEVCPROFILE_MAX = 18,
    DOLBYVISION_PROFILE4 = 20,
    AV1PROFILE_PROFILE_MAIN = 24,
    DOLBYVISION_PROFILE9 = 28,
};

class VideoDecoderConfig {
public:
    VideoDecoderConfig() = default;
    VideoDecoderConfig(VideoCodec codec, VideoCodecProfile profile, const gfx::Size& coded_size,
                       const gfx::Rect& visible_rect, const gfx::Size& natural_size, bool encrypted = false)
        : codec_(codec), profile_(profile), coded_size_(coded_size), visible_rect_(visible_rect),
          natural_size_(natural_size), encrypted_(encrypted)
    {
    }

    // A known codec, sizes within VideoFrame::kMaxDimension, a visible
    // rectangle inside the coded size and a non-empty natural size.
    bool IsValidConfig() const;
    std::string AsHumanReadableString() const;

    VideoCodec codec() const { return codec_; }
    VideoCodecProfile profile() const { return profile_; }
    const gfx::Size& coded_size() const { return coded_size_; }
    void set_coded_size(const gfx::Size& size) { coded_size_ = size; }
    const gfx::Rect& visible_rect() const { return visible_rect_; }
    const gfx::Size& natural_size() const { return natural_size_; }
    bool is_encrypted() const { return encrypted_; }
    // The display aspect ratio's size for a picture of the given size: the
    // natural size's ratio over the visible rectangle's, applied to the
    // width (the size itself when the ratio is unknown).
    gfx::Size AspectRatioApplied(const gfx::Size& size) const;

private:
    VideoCodec codec_ = kUnknownVideoCodec;
    VideoCodecProfile profile_ = VIDEO_CODEC_PROFILE_UNKNOWN;
    gfx::Size coded_size_;
    gfx::Rect visible_rect_;
    gfx::Size natural_size_;
    bool encrypted_ = false;
};

// One range of configurations a decoder takes.
struct SupportedVideoDecoderConfig {
    VideoCodecProfile profile_min;
    VideoCodecProfile profile_max;
    gfx::Size coded_size_min;
    gfx::Size coded_size_max;
    bool allow_encrypted;
    bool require_encrypted;
    // Profile and both sides within the range, encryption allowed or
    // required as the range says.
    bool Matches(const VideoDecoderConfig& config) const;
};
using SupportedVideoDecoderConfigs = std::vector<SupportedVideoDecoderConfig>;

// "EOS" or the buffer's timestamp, duration, size and key-frame mark.
std::string AsHumanReadableString(const DecoderBuffer& buffer);

class VideoDecoder {
public:
    using InitCB = std::function<void(int32_t status)>;
    using DecodeCB = std::function<void(int32_t status)>;
    using OutputCB = std::function<void(std::shared_ptr<VideoFrame>)>;
    using WaitingCB = std::function<void(int32_t reason)>;

    virtual ~VideoDecoder() = default;
    virtual bool IsPlatformDecoder() const = 0;
    virtual bool SupportsDecryption() const = 0;
    // The answers come later on the calling sequence; low_delay and the
    // waiting callback are the kit's, a decoder may ignore them.
    virtual void Initialize(const VideoDecoderConfig& config, bool low_delay, InitCB init_cb, OutputCB output_cb,
                            WaitingCB waiting_cb) = 0;
    // A null buffer is refused with kDecoderFailed.
    virtual void Decode(std::shared_ptr<DecoderBuffer> buffer, DecodeCB decode_cb) = 0;
    // Ends every decode in flight (their callbacks get kDecoderAborted);
    // closure runs once the decoder takes buffers of the new position.
    virtual void Reset(base::OnceClosure closure) = 0;
    virtual bool NeedsBitstreamConversion() const = 0;
    virtual bool CanReadWithoutStalling() const = 0;
    virtual int GetMaxDecodeRequests() const = 0;
    virtual bool FramesHoldExternalResources() const = 0;
    virtual VideoDecoderType GetDecoderType() const = 0;
};

}  // namespace media

#endif

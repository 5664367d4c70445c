// Enumerations the media service passes to its engines as int32 values, and
// the buffer record of the codec engine.
#ifndef MIVO_MEDIA_MEDIA_TYPES_H
#define MIVO_MEDIA_MEDIA_TYPES_H

#include <cstdint>

namespace MIVO {
namespace Media {

// Playback speed; the rate each stands for is in the comment.
enum PlaybackRateMode : int32_t {
  SPEED_FORWARD_0_75_X = 0,  // 0.75
  SPEED_FORWARD_1_00_X = 1,  // 1.0
  SPEED_FORWARD_1_25_X = 2,  // 1.25
  SPEED_FORWARD_1_75_X = 3,  // 1.75
  SPEED_FORWARD_2_00_X = 4,  // 2.0
};

// Where a seek lands; the play-bin's seek modes use the same numbers.
enum PlayerSeekMode : int32_t {
  SEEK_NEXT_SYNC = 0,
  SEEK_PREVIOUS_SYNC = 1,
  SEEK_CLOSEST_SYNC = 2,
  SEEK_CLOSEST = 3,
};

// Recorder video source kinds.
enum VideoSourceType : int32_t {
  VIDEO_SOURCE_SURFACE_YUV = 0,
  VIDEO_SOURCE_SURFACE_ES = 1,
  VIDEO_SOURCE_SURFACE_RGBA = 2,
  VIDEO_SOURCE_BUTT,
};

// Recorder audio source kinds (0 is taken as the microphone).
enum AudioSourceType : int32_t {
  AUDIO_SOURCE_INVALID = -1,
  AUDIO_SOURCE_DEFAULT = 0,
  AUDIO_MIC = 1,
  AUDIO_SOURCE_VOICE_RECOGNITION = 2,
  AUDIO_SOURCE_VOICE_COMMUNICATION = 4,
};

// Recorder container formats (0 is taken as MPEG-4).
enum OutputFormatType : int32_t {
  FORMAT_DEFAULT = 0,
  FORMAT_MPEG_4 = 2,
  FORMAT_M4A = 6,
  FORMAT_BUTT,
};

namespace Plugins {
// How video fills the surface.
enum VideoScaleType : int32_t {
  VIDEO_SCALE_TYPE_FIT = 0,
  VIDEO_SCALE_TYPE_FIT_CROP = 1,
};
}  // namespace Plugins

// Raw video layouts a codec client names.
enum VideoPixelFormat : int32_t {
  YUVI420 = 1,
  NV12 = 2,
  NV21 = 3,
  SURFACE_FORMAT = 4,  // whatever the codec's surface holds
  RGBA = 5,
};

// Coding profiles a video codec client names.
enum AVCProfile : int32_t {
  AVC_PROFILE_BASELINE = 0,
  AVC_PROFILE_CONSTRAINED_BASELINE = 1,
  AVC_PROFILE_CONSTRAINED_HIGH = 2,
  AVC_PROFILE_EXTENDED = 3,
  AVC_PROFILE_HIGH = 4,
  AVC_PROFILE_HIGH_10 = 5,
  AVC_PROFILE_HIGH_422 = 6,
  AVC_PROFILE_HIGH_444 = 7,
  AVC_PROFILE_MAIN = 8,
};

enum HEVCProfile : int32_t {
  HEVC_PROFILE_MAIN = 0,
  HEVC_PROFILE_MAIN_10 = 1,
  HEVC_PROFILE_MAIN_STILL = 2,
};

// 0 advanced coding efficiency ... 15 simple scalable, in name order.
enum MPEG4Profile : int32_t {
  MPEG4_PROFILE_ADVANCED_CODING = 0,
  MPEG4_PROFILE_SIMPLE_SCALABLE = 15,
};

// One codec buffer as the client and the codec engine describe it.
struct AVCodecBufferInfo {
  int64_t presentationTimeUs = 0;
  int32_t size = 0;    // bytes
  int32_t offset = 0;  // bytes from the block's base
};

// Bit set.
enum AVCodecBufferFlag : uint32_t {
  AVCODEC_BUFFER_FLAG_NONE = 0,
  AVCODEC_BUFFER_FLAG_EOS = 1 << 0,
  AVCODEC_BUFFER_FLAG_SYNC_FRAME = 1 << 1,
  AVCODEC_BUFFER_FLAG_PARTIAL_FRAME = 1 << 2,
  AVCODEC_BUFFER_FLAG_CODEC_DATA = 1 << 3,
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_MEDIA_TYPES_H

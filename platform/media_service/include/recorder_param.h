// The parameter records the media service hands to the recorder engine. The
// caller fills a record of the derived kind; the engine looks at `type` and
// reads the payload of that kind.
#ifndef MIVO_MEDIA_RECORDER_PARAM_H
#define MIVO_MEDIA_RECORDER_PARAM_H

#include <cstdint>

// Users also need the graphics stand-in's headers (the surface record).
#include "refbase.h"
#include "surface.h"

namespace MIVO {
namespace Media {

enum RecorderParamType : int32_t {
  VIDEO_ENCODE_FORMAT = 2,
  VIDEO_SIZE = 3,
  VIDEO_BITRATE = 4,
  VIDEO_FRAMERATE = 5,
  VIDEO_HDR = 6,  // accepted for a video source; no element acts on it
  VIDEO_CAPTURE_RATE = 7,
  ROTATION_ANGLE = 9,
  AUDIO_ENCODE_FORMAT = 11,
  AUDIO_SAMPLERATE = 12,
  AUDIO_CHANNELS = 13,
  AUDIO_BITRATE = 14,
  MAX_RECORD_DURATION = 16,
  MAX_RECORD_SIZE = 17,
  OUT_FILE_DESCRIPTOR = 19,
  NEXT_OUT_FILE_DESCRIPTOR = 20,
  GEO_LOCATION = 21,
};

enum RecorderPrivateParamType : int32_t {
  SURFACE = 0x10001,
  OUTPUT_FORMAT = 0x10002,
  APP_INFO = 0x10003,
};

// Video encode formats of VIDEO_ENCODE_FORMAT.
enum VideoCodecFormat : int32_t {
  VIDEO_DEFAULT = 0,
  H264 = 2,
  MPEG4 = 6,
};

// Audio encode formats of AUDIO_ENCODE_FORMAT.
enum AudioCodecFormat : int32_t {
  AUDIO_DEFAULT = 0,
  AAC_LC = 3,
};

struct RecorderParam {
  explicit RecorderParam(int32_t t) : type(t) {}
  virtual ~RecorderParam() = default;
  int32_t type;
};

struct VideoEncodeFormatParam : RecorderParam {
  explicit VideoEncodeFormatParam(int32_t fmt) : RecorderParam(VIDEO_ENCODE_FORMAT), encFmt(fmt) {}
  int32_t encFmt;
};

struct VideoSizeParam : RecorderParam {
  VideoSizeParam(int32_t w, int32_t h) : RecorderParam(VIDEO_SIZE), width(w), height(h) {}
  int32_t width;
  int32_t height;
};

struct VideoBitRateParam : RecorderParam {
  explicit VideoBitRateParam(int32_t br) : RecorderParam(VIDEO_BITRATE), bitRate(br) {}
  int32_t bitRate;
};

struct VideoFrameRateParam : RecorderParam {
  explicit VideoFrameRateParam(int32_t r) : RecorderParam(VIDEO_FRAMERATE), frameRate(r) {}
  int32_t frameRate;
};

struct CaptureRateParam : RecorderParam {
  explicit CaptureRateParam(double r) : RecorderParam(VIDEO_CAPTURE_RATE), capRate(r) {}
  double capRate;
};

struct RotationParam : RecorderParam {
  explicit RotationParam(int32_t r) : RecorderParam(ROTATION_ANGLE), rotation(r) {}
  int32_t rotation;  // degrees
};

struct AudioEncodeFormatParam : RecorderParam {
  explicit AudioEncodeFormatParam(int32_t fmt) : RecorderParam(AUDIO_ENCODE_FORMAT), encFmt(fmt) {}
  int32_t encFmt;
};

struct AudioSampleRateParam : RecorderParam {
  explicit AudioSampleRateParam(int32_t sr) : RecorderParam(AUDIO_SAMPLERATE), sampleRate(sr) {}
  int32_t sampleRate;
};

struct AudioChannelsParam : RecorderParam {
  explicit AudioChannelsParam(int32_t n) : RecorderParam(AUDIO_CHANNELS), channels(n) {}
  int32_t channels;
};

struct AudioBitRateParam : RecorderParam {
  explicit AudioBitRateParam(int32_t br) : RecorderParam(AUDIO_BITRATE), bitRate(br) {}
  int32_t bitRate;
};

struct MaxDurationParam : RecorderParam {
  explicit MaxDurationParam(int32_t d) : RecorderParam(MAX_RECORD_DURATION), duration(d) {}
  int32_t duration;
};

struct MaxFileSizeParam : RecorderParam {
  explicit MaxFileSizeParam(int64_t s) : RecorderParam(MAX_RECORD_SIZE), size(s) {}
  int64_t size;
};

// The descriptor stays the caller's; the engine works on a duplicate.
struct OutputFdParam : RecorderParam {
  explicit OutputFdParam(int32_t f) : RecorderParam(OUT_FILE_DESCRIPTOR), fd(f) {}
  int32_t fd;
};

struct NextOutputFdParam : RecorderParam {
  explicit NextOutputFdParam(int32_t f) : RecorderParam(NEXT_OUT_FILE_DESCRIPTOR), fd(f) {}
  int32_t fd;
};

struct GeoLocationParam : RecorderParam {
  GeoLocationParam(float lat, float lng) : RecorderParam(GEO_LOCATION), latitude(lat), longitude(lng) {}
  float latitude;   // degrees
  float longitude;  // degrees
};

// Given on Configure (the consumer surface), filled on GetParameter (the
// surface the application draws into).
struct SurfaceParam : RecorderParam {
  SurfaceParam() : RecorderParam(SURFACE) {}
  sptr<Surface> surface;
};

struct OutputFormat : RecorderParam {
  explicit OutputFormat(int32_t f) : RecorderParam(OUTPUT_FORMAT), format(f) {}
  int32_t format;
};

struct AppInfo : RecorderParam {
  AppInfo(int32_t uid, int32_t pid, uint32_t tokenId, uint64_t fullTokenId)
      : RecorderParam(APP_INFO), appUid(uid), appPid(pid), appTokenId(tokenId), appFullTokenId(fullTokenId) {}
  int32_t appUid;
  int32_t appPid;
  uint32_t appTokenId;
  uint64_t appFullTokenId;
};

// Not filled by this engine; declared for the interface's inert operations.
struct AudioRecorderChangeInfo {};
struct EncoderCapabilityData {};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_RECORDER_PARAM_H

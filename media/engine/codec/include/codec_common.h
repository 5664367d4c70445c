// The codec engine's fixed tables between the media service's values and
// GStreamer's caps texts, and the small helpers built on them.
#ifndef MIVO_MEDIA_CODEC_COMMON_H
#define MIVO_MEDIA_CODEC_COMMON_H

#include <gst/gst.h>

#include <cstdint>
#include <string>

#include "audio_info.h"
#include "format.h"
#include "media_types.h"

namespace MIVO {
namespace Media {

// The codec kind the processors switch on.
enum InnerCodecMimeType : int32_t {
  CODEC_MIME_TYPE_VIDEO_H263 = 0,
  CODEC_MIME_TYPE_VIDEO_AVC = 1,
  CODEC_MIME_TYPE_VIDEO_MPEG2 = 2,
  CODEC_MIME_TYPE_VIDEO_HEVC = 3,
  CODEC_MIME_TYPE_VIDEO_MPEG4 = 4,
  CODEC_MIME_TYPE_AUDIO_MPEG = 5,
  CODEC_MIME_TYPE_AUDIO_AAC = 6,
  CODEC_MIME_TYPE_AUDIO_VORBIS = 7,
  CODEC_MIME_TYPE_AUDIO_FLAC = 8,
  CODEC_MIME_TYPE_AUDIO_OPUS = 9,
};

// Caps texts of the values; "Invalid" (and an error log) for a value not in
// the table, which callers put into caps as it is.
std::string PixelFormatToGst(VideoPixelFormat pixel);
std::string MPEG4ProfileToGst(MPEG4Profile profile);
std::string AVCProfileToGst(AVCProfile profile);
std::string HEVCProfileToGst(HEVCProfile profile);
std::string RawAudioFormatToGst(AudioStandard::AudioSampleFormat format);

// MSERR_OK with the kind of an exactly matching mime type, else
// MSERR_INVALID_VAL with `name` untouched.
int32_t MapCodecMime(const std::string& mime, InnerCodecMimeType& name);

// "width"/"height" of video caps, "sample_rate"/"channel_count" of others.
// Both keys are always written from one variable that starts at 0, so a
// missing field repeats the value read before it. MSERR_UNKNOWN for caps
// without a structure.
int32_t CapsToFormat(GstCaps* caps, Format& format);

// Bytes of one raw frame rounded up to `alignment` (a power of two), in
// unsigned 32-bit arithmetic; 0 when it cannot be computed.
uint32_t PixelBufferSize(VideoPixelFormat pixel, uint32_t width, uint32_t height, uint32_t alignment);

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_CODEC_COMMON_H

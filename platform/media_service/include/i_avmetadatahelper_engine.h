// The metadata and thumbnail engine as the media service drives it.
#ifndef MIVO_MEDIA_I_AVMETADATAHELPER_ENGINE_H
#define MIVO_MEDIA_I_AVMETADATAHELPER_ENGINE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "avsharedmemory.h"
#include "media_data_source.h"

namespace MIVO {
namespace Media {

// The metadata keys the engines produce; values are texts.
enum AVMetadataCode : int32_t {
  AV_KEY_ALBUM = 0,
  AV_KEY_ALBUM_ARTIST = 1,
  AV_KEY_ARTIST = 2,
  AV_KEY_AUTHOR = 3,
  AV_KEY_DATE_TIME = 4,
  AV_KEY_DATE_TIME_FORMAT = 5,
  AV_KEY_COMPOSER = 12,
  AV_KEY_DURATION = 15,
  AV_KEY_GENRE = 18,
  AV_KEY_HAS_AUDIO = 19,
  AV_KEY_HAS_VIDEO = 21,
  AV_KEY_MIME_TYPE = 29,
  AV_KEY_TRACK_COUNT = 30,
  AV_KEY_SAMPLE_RATE = 31,
  AV_KEY_TITLE = 33,
  AV_KEY_VIDEO_HEIGHT = 35,
  AV_KEY_VIDEO_WIDTH = 37,
  AV_KEY_VIDEO_ORIENTATION = 38,
};

// Key id -> public name, ascending ids (18 rows).
inline const std::map<int32_t, std::string_view>& AVMetadataKeyNames()
{
  static const std::map<int32_t, std::string_view> names = {
      {AV_KEY_ALBUM, "album"},
      {AV_KEY_ALBUM_ARTIST, "albumArtist"},
      {AV_KEY_ARTIST, "artist"},
      {AV_KEY_AUTHOR, "author"},
      {AV_KEY_DATE_TIME, "dateTime"},
      {AV_KEY_DATE_TIME_FORMAT, "dateTimeFormat"},
      {AV_KEY_COMPOSER, "composer"},
      {AV_KEY_DURATION, "duration"},
      {AV_KEY_GENRE, "genre"},
      {AV_KEY_HAS_AUDIO, "hasAudio"},
      {AV_KEY_HAS_VIDEO, "hasVideo"},
      {AV_KEY_MIME_TYPE, "mimeType"},
      {AV_KEY_TRACK_COUNT, "trackCount"},
      {AV_KEY_SAMPLE_RATE, "sampleRate"},
      {AV_KEY_TITLE, "title"},
      {AV_KEY_VIDEO_HEIGHT, "videoHeight"},
      {AV_KEY_VIDEO_WIDTH, "videoWidth"},
      {AV_KEY_VIDEO_ORIENTATION, "videoOrientation"},
  };
  return names;
}

enum PixelFormat : int32_t {
  RGB_565 = 2,
  RGBA_8888 = 3,
  RGB_888 = 5,
};

// The picture a frame request asks for; -1 keeps the frame's own width or
// height.
struct OutputConfiguration {
  int32_t dstWidth = -1;
  int32_t dstHeight = -1;
  PixelFormat colorFormat = PixelFormat::RGB_565;
};

// A frame the engine hands out: this header at the block's base, then
// `height` rows of `stride` bytes (`size` = stride x height). All fields are
// native-endian int32.
struct OutputFrame {
  int32_t width;
  int32_t height;
  int32_t stride;
  int32_t bytesPerPixel;
  int32_t size;
};

class IAVMetadataHelperEngine {
 public:
  virtual ~IAVMetadataHelperEngine() = default;
  // usage 0: metadata only; 1: metadata and frames.
  virtual int32_t SetSource(const std::string& uri, int32_t usage) = 0;
  virtual int32_t SetSource(const std::shared_ptr<IMediaDataSource>& dataSrc) = 0;
  // "" when the key is unknown or the source gave no value.
  virtual std::string ResolveMetadata(int32_t key) = 0;
  virtual std::unordered_map<int32_t, std::string> ResolveMetadata() = 0;
  // Null when there is none.
  virtual std::shared_ptr<AVSharedMemory> FetchArtPicture() = 0;
  // timeUs in microseconds; null on failure.
  virtual std::shared_ptr<AVSharedMemory> FetchFrameAtTime(int64_t timeUs, int32_t option,
                                                           const OutputConfiguration& param) = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_I_AVMETADATAHELPER_ENGINE_H

// Turns what GStreamer knows about a stream or a file (tag lists, stream
// caps, container caps) into Format keys. Static operations over tables
// built at library load; safe on any thread, each call on its own Format.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_GST_META_PARSER_H
#define MIVO_MEDIA_ENGINE_PLAYER_GST_META_PARSER_H

#include <gst/gst.h>

#include <functional>
#include <string_view>

#include "format.h"

namespace MIVO {
namespace Media {

inline constexpr std::string_view INNER_META_KEY_ALBUM = "album";
inline constexpr std::string_view INNER_META_KEY_ALBUM_ARTIST = "albumartist";
inline constexpr std::string_view INNER_META_KEY_ARTIST = "artist";
inline constexpr std::string_view INNER_META_KEY_COMPOSER = "composer";
inline constexpr std::string_view INNER_META_KEY_DATE_TIME = "datetime";
inline constexpr std::string_view INNER_META_KEY_GENRE = "genre";
inline constexpr std::string_view INNER_META_KEY_TITLE = "title";
inline constexpr std::string_view INNER_META_KEY_AUTHOR = "author";
inline constexpr std::string_view INNER_META_KEY_DURATION = "duration";
inline constexpr std::string_view INNER_META_KEY_BITRATE = "bitrate";
inline constexpr std::string_view INNER_META_KEY_IMAGE = "image";
inline constexpr std::string_view INNER_META_KEY_LANGUAGE = "language";
inline constexpr std::string_view INNER_META_KEY_VIDEO_ORIENTATION = "image-orientation";
inline constexpr std::string_view INNER_META_KEY_BANDWIDTH = "bandwidth";
inline constexpr std::string_view INNER_META_KEY_VIDEO_WIDTH = "width";
inline constexpr std::string_view INNER_META_KEY_VIDEO_HEIGHT = "height";
inline constexpr std::string_view INNER_META_KEY_SAMPLE_RATE = "samplerate";
inline constexpr std::string_view INNER_META_KEY_FRAMERATE = "frame-rate";
inline constexpr std::string_view INNER_META_KEY_CHANNEL_COUNT = "channel-count";
inline constexpr std::string_view INNER_META_KEY_TRACK_TYPE = "track-type";
inline constexpr std::string_view INNER_META_KEY_MIME_TYPE = "mime";

// One row of a parse table: the key written, the GType the source value
// must have, and a setter (empty: the generic conversion).
struct MetaParseItem {
  std::string_view toKey;
  GType valueType;
  std::function<bool(const GValue&, const std::string_view&, Format&)> setter;
};

class __attribute__((visibility("default"))) GstMetaParser {
 public:
  // Known tags under the keys above; unknown tags and wrongly typed values
  // are skipped (logged).
  static void ParseTagList(const GstTagList& tags, Format& out);
  // "track-type", "mime" and the known fields of each structure whose media
  // type is video, audio or text.
  static void ParseStreamCaps(const GstCaps& caps, Format& out);
  // "mime" of the container named by the first structure.
  static void ParseFileMimeType(const GstCaps& caps, Format& out);

  GstMetaParser() = delete;

 private:
  static void ParseGValue(const GValue& value, const MetaParseItem& item, Format& out);
  static void ParseSingleCapsStructure(const GstStructure& structure, Format& out);
};

}  // namespace Media
}  // namespace MIVO

#endif

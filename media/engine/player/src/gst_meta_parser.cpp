/*
 * Turns GStreamer tag lists and caps into entries of a Format, filed under INNER_META_KEY names.
 * ParseTagList and ParseSingleCapsStructure look each tag or field name up in a table, and a hit
 * goes with its GValue to ParseGValue. That checks the GType and then runs the row's own setter
 * or, if it has none, ParseGValueSimple. A value that fails is logged and left out, and the parse
 * goes on with the next one. The tables are the one shared state and do not change once built, but
 * gst_init has to come before the first parse.
 */
#include "gst_meta_parser.h"

#include <gst/tag/tag.h>

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("GstMetaParser");
// Smaller "images" are placeholders, not pictures.
constexpr gsize kMinImageSize = 32;

// Declared ahead because the tables below take their addresses. A setter returns false to have
// ParseGValue log a failure, and true also when it chose to ignore the value.
bool DateTimeMetaSetter(const GValue& value, const std::string_view& key, Format& out);
bool ImageMetaSetter(const GValue& value, const std::string_view& key, Format& out);
bool OrientationMetaSetter(const GValue& value, const std::string_view& key, Format& out);
bool FractionMetaSetter(const GValue& value, const std::string_view& key, Format& out);

// The two tables holding GTypes are built on first use: GST_TYPE_FRACTION,
// GST_TYPE_DATE_TIME and GST_TYPE_SAMPLE are 0 until gst_init registers them.
const std::unordered_map<std::string_view, MetaParseItem>& TagTable() {
  // Each row maps a tag name to the output key, the exact GType the value must have, and a setter.
  // A null setter leaves the value to ParseGValueSimple. The map keys are views, so a new row
  // needs a name that lives as long as the program, such as a string literal.
  static const std::unordered_map<std::string_view, MetaParseItem> table = {
      {GST_TAG_ALBUM, {INNER_META_KEY_ALBUM, G_TYPE_STRING, nullptr}},
      {GST_TAG_ALBUM_ARTIST, {INNER_META_KEY_ALBUM_ARTIST, G_TYPE_STRING, nullptr}},
      {GST_TAG_ARTIST, {INNER_META_KEY_ARTIST, G_TYPE_STRING, nullptr}},
      {GST_TAG_COMPOSER, {INNER_META_KEY_COMPOSER, G_TYPE_STRING, nullptr}},
      {GST_TAG_DATE_TIME, {INNER_META_KEY_DATE_TIME, GST_TYPE_DATE_TIME, DateTimeMetaSetter}},
      {GST_TAG_GENRE, {INNER_META_KEY_GENRE, G_TYPE_STRING, nullptr}},
      {GST_TAG_TITLE, {INNER_META_KEY_TITLE, G_TYPE_STRING, nullptr}},
      {"author", {INNER_META_KEY_AUTHOR, G_TYPE_STRING, nullptr}},
      {GST_TAG_DURATION, {INNER_META_KEY_DURATION, G_TYPE_UINT64, nullptr}},
      {GST_TAG_BITRATE, {INNER_META_KEY_BITRATE, G_TYPE_UINT, nullptr}},
      {GST_TAG_IMAGE, {INNER_META_KEY_IMAGE, GST_TYPE_SAMPLE, ImageMetaSetter}},
      {GST_TAG_LANGUAGE_CODE, {INNER_META_KEY_LANGUAGE, G_TYPE_STRING, nullptr}},
      {GST_TAG_IMAGE_ORIENTATION, {INNER_META_KEY_VIDEO_ORIENTATION, G_TYPE_STRING, OrientationMetaSetter}},
      {"bandwidth", {INNER_META_KEY_BANDWIDTH, G_TYPE_UINT, nullptr}},
  };
  return table;
}

const std::unordered_map<std::string_view, MetaParseItem>& CapsFieldTable() {
  // Caps fields that can be stored. A name listed in kMediaTypeFields has to have a row here too
  // before its value reaches the output.
  static const std::unordered_map<std::string_view, MetaParseItem> table = {
      {"width", {INNER_META_KEY_VIDEO_WIDTH, G_TYPE_INT, nullptr}},
      {"height", {INNER_META_KEY_VIDEO_HEIGHT, G_TYPE_INT, nullptr}},
      {"rate", {INNER_META_KEY_SAMPLE_RATE, G_TYPE_INT, nullptr}},
      {"framerate", {INNER_META_KEY_FRAMERATE, GST_TYPE_FRACTION, FractionMetaSetter}},
      {"channels", {INNER_META_KEY_CHANNEL_COUNT, G_TYPE_INT, nullptr}},
  };
  return table;
}

// What to record for one kind of stream: the number written as its track type, and the caps fields
// to look for, in the order they are parsed.
struct MediaTypeFields {
  int32_t trackType;
  std::vector<const char*> fields;
};

// Keyed by the part of the caps name ahead of the slash, so "video/x-h264" finds the "video" row
// and gets track type 1.
const std::unordered_map<std::string_view, MediaTypeFields> kMediaTypeFields = {
    {"video", {1, {"width", "height", "framerate", "format", "bandwidth"}}},
    {"audio", {0, {"rate", "channels"}}},
    {"text", {2, {"format"}}},
};

// Holds just the names that change. ParseSingleCapsStructure passes a stream name without a row
// through as it is.
const std::unordered_map<std::string_view, std::string_view> kStreamMimes = {
    {"video/x-h264", "video/avc"},
    {"video/mpeg", "video/mp4v-es"},
    {"audio/mpeg", "audio/mp4a-latm"},  // "audio/mpeg" for MPEG-1, see below
    {"text/x-raw", "subtitle/srt"},
};

// For containers, and kept apart from kStreamMimes because the same name can mean different
// things: "audio/mpeg" becomes "audio/aac-adts" for a file but "audio/mp4a-latm" for a stream. A
// name without a row yields no MIME type.
const std::unordered_map<std::string_view, std::string_view> kFileMimes = {
    {"application/x-3gp", "video/mp4"},   {"video/quicktime", "video/mp4"},
    {"video/x-matroska", "video/x-matroska"}, {"audio/x-matroska", "audio/x-matroska"},
    {"video/mpegts", "video/mp2ts"},      {"video/webm", "video/webm"},
    {"audio/webm", "audio/webm"},         {"audio/x-m4a", "audio/mp4"},
    {"audio/mpeg", "audio/aac-adts"},     {"application/x-id3", "audio/mpeg"},
    {"application/ogg", "audio/ogg"},     {"audio/ogg", "audio/ogg"},
    {"audio/x-flac", "audio/flac"},       {"audio/x-wav", "audio/wav"},
};

// Pads to at least two digits and never cuts: 7 gives "07" and 2024 gives "2024". The longest int
// takes 11 characters and a terminator, so 16 bytes are enough.
std::string Padded(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02d", value);
  return text;
}

// The text is as long as the tag is precise: "2021", "2021-03", "2021-03-09", "2021-03-09 07:05"
// or "2021-03-09 07:05:30". Hours and minutes are written as the value holds them, without its
// time zone offset.
bool DateTimeMetaSetter(const GValue& value, const std::string_view& key, Format& out) {
  // The dup gives this function its own reference, so each path past the null check has to reach
  // the unref at the end.
  GstDateTime* dateTime = static_cast<GstDateTime*>(g_value_dup_boxed(&value));
  if (dateTime == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "dateTime != nullptr", "false");
    return false;
  }
  std::string text;
  // GStreamer fills a date from the year downwards, so a finer part is there only when the coarser
  // ones are. That is why each later piece can bring its own separator without one ending up at
  // the start.
  if (gst_date_time_has_year(dateTime)) {
    text += Padded(gst_date_time_get_year(dateTime));
  }
  if (gst_date_time_has_month(dateTime)) {
    text += "-" + Padded(gst_date_time_get_month(dateTime));
  }
  if (gst_date_time_has_day(dateTime)) {
    text += "-" + Padded(gst_date_time_get_day(dateTime));
  }
  if (gst_date_time_has_time(dateTime)) {
    text += " " + Padded(gst_date_time_get_hour(dateTime)) + ":" + Padded(gst_date_time_get_minute(dateTime));
  }
  if (gst_date_time_has_second(dateTime)) {
    text += ":" + Padded(gst_date_time_get_second(dateTime));
  }
  bool ret = out.PutStringValue(std::string(key), text);
  MEDIA_LOGD("Key: %{public}s, value: %{public}s", std::string(key).c_str(), text.c_str());
  gst_date_time_unref(dateTime);
  return ret;
}

// Keeps one picture per key: the first usable one is stored, and a later one is written over it
// only if it is marked as the front cover. With a back cover followed by a front cover, both are
// put and the front cover comes last. An image already in the Format from an earlier parse counts
// as the first one.
bool ImageMetaSetter(const GValue& value, const std::string_view& key, Format& out) {
  // The sample, and the caps, info and buffer taken from it below, are borrowed from the GValue,
  // so nothing here is unreferenced.
  GstSample* sample = gst_value_get_sample(&value);
  MEDIA_CHECK_AND_RETURN_RET(sample != nullptr, false);
  GstCaps* caps = gst_sample_get_caps(sample);
  MEDIA_CHECK_AND_RETURN_RET(caps != nullptr, false);
  // Empty caps and ANY caps have no structure at index 0, so the size is asked first.
  const GstStructure* structure = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  MEDIA_CHECK_AND_RETURN_RET(structure != nullptr, false);
  const gchar* mime = gst_structure_get_name(structure);
  MEDIA_CHECK_AND_RETURN_RET(mime != nullptr, false);
  // Under a text type the buffer holds a link to the picture and not its bytes. Returning true
  // keeps ParseGValue from logging this as a failure.
  if (g_str_has_prefix(mime, "text")) {
    MEDIA_LOGI("image is uri, ignored, %{public}s", mime);
    return true;
  }
  GstBuffer* imageBuf = gst_sample_get_buffer(sample);
  MEDIA_CHECK_AND_RETURN_RET(imageBuf != nullptr, false);
  GstMapInfo mapInfo = GST_MAP_INFO_INIT;
  // From here on the buffer is mapped, and each way out has to unmap it.
  if (!gst_buffer_map(imageBuf, &mapInfo, GST_MAP_READ)) {
    MEDIA_LOGE("get buffer data failed");
    return false;
  }
  bool ret = false;
  // The bound is exclusive: 32 bytes are refused and 33 are accepted.
  if (!(mapInfo.data != nullptr && mapInfo.size > kMinImageSize)) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "mapInfo.data != nullptr && mapInfo.size > minImageSize",
               "false");
    gst_buffer_unmap(imageBuf, &mapInfo);
    return false;
  }
  std::string keyText(key);
  if (!out.ContainKey(keyText)) {
    ret = out.PutBuffer(keyText, mapInfo.data, mapInfo.size);
  } else {
    const GstStructure* info = gst_sample_get_info(sample);
    gint imageType = -1;
    // A sample may come without info, or with info that names no image type. Both end as -1, which
    // is not the front cover, so such a picture is ignored once the key is taken.
    if (info == nullptr || !gst_structure_get_enum(info, "image-type", GST_TYPE_TAG_IMAGE_TYPE, &imageType)) {
      imageType = -1;
    }
    if (imageType == GST_TAG_IMAGE_TYPE_FRONT_COVER) {
      MEDIA_LOGI("got front cover image");
      ret = out.PutBuffer(keyText, mapInfo.data, mapInfo.size);
    } else {
      MEDIA_LOGI("ignore the image type: %{public}d", imageType);
      ret = true;
    }
  }
  // Logged ahead of the unmap because the size is read from the map info.
  MEDIA_LOGD("Parse gvalue for %{public}s finish, ret = %{public}d, mime: %{public}s, size: %{public}lu",
             keyText.c_str(), ret, mime, static_cast<unsigned long>(mapInfo.size));
  gst_buffer_unmap(imageBuf, &mapInfo);
  return ret;
}

// The number after the first '-' of texts like "rotate-90"; false when
// there is none or it is not a number.
bool RotationOf(const char* text, int32_t& degrees) {
  // Only the first dash counts. "flip-rotate-90" leaves "rotate-90" to be read as a number, which
  // fails, so mirrored orientations give false.
  const char* dash = std::strchr(text, '-');
  if (dash == nullptr) {
    return false;
  }
  const char* digits = dash + 1;
  const char* end = digits + std::strlen(digits);
  // from_chars works on a range, hence the computed end. It stops at the first character that is
  // no digit and accepts a leading minus. A number too large for int32_t sets ec and leaves
  // degrees as it was.
  auto [stop, ec] = std::from_chars(digits, end, degrees);
  return ec == std::errc() && stop != digits;
}

// Stores the angle as an integer, so "rotate-90" is put as 90. Texts without a usable number store
// nothing, and ParseGValue logs them.
bool OrientationMetaSetter(const GValue& value, const std::string_view& key, Format& out) {
  const gchar* text = g_value_get_string(&value);
  std::string keyText(key);
  if (text == nullptr || text[0] == '\0') {
    MEDIA_LOGE("Parse key %{public}s failed", keyText.c_str());
    return false;
  }
  int32_t degrees = 0;
  if (!RotationOf(text, degrees)) {
    return false;
  }
  // strchr cannot return null here, because RotationOf succeeds only when the text has a dash.
  MEDIA_LOGI("Get rotate str is %{public}s", std::strchr(text, '-') + 1);
  MEDIA_LOGI("Get rotate is %{public}d", degrees);
  return out.PutIntValue(keyText, degrees);
}

// Stores the fraction times 100 as an integer, with the rest cut off and not rounded. 25/1 gives
// 2500, and 24000/1001 is about 23.976, which gives 2397. Readers have to divide by 100 to get the
// rate back.
bool FractionMetaSetter(const GValue& value, const std::string_view& key, Format& out) {
  gint numerator = gst_value_get_fraction_numerator(&value);
  gint denominator = gst_value_get_fraction_denominator(&value);
  std::string keyText(key);
  if (denominator == 0) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "denominator != 0", "false");
    return false;
  }
  float quotient = static_cast<float>(numerator) / static_cast<float>(denominator);
  float scaled = quotient * 100.0f;
  // Out-of-range fractions would make the conversion undefined.
  if (!(scaled >= static_cast<float>(INT32_MIN) && scaled < static_cast<float>(INT32_MAX))) {
    MEDIA_LOGE("Parse gvalue for %{public}s failed, num = %{public}d, den = %{public}d", keyText.c_str(), numerator,
               denominator);
    return false;
  }
  if (!out.PutIntValue(keyText, static_cast<int32_t>(scaled))) {
    MEDIA_LOGE("Parse gvalue for %{public}s failed, num = %{public}d, den = %{public}d", keyText.c_str(), numerator,
               denominator);
    return false;
  }
  MEDIA_LOGD("Parse gvalue for %{public}s ok, value = %{public}f", keyText.c_str(), static_cast<double>(quotient));
  return true;
}

// Copies a plain value by its fundamental type. Unsigned values go through the signed calls of the
// same width, so a guint bitrate is put as an int and a guint64 duration as a long, and they have
// to be read back that way.
bool ParseGValueSimple(const GValue& value, const MetaParseItem& item, Format& out) {
  std::string key(item.toKey);
  switch (G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(&value))) {
    case G_TYPE_INT: {
      gint v = g_value_get_int(&value);
      MEDIA_LOGD("toKey: %{public}s, value: %{public}d", key.c_str(), v);
      return out.PutIntValue(key, v);
    }
    case G_TYPE_UINT: {
      guint v = g_value_get_uint(&value);
      MEDIA_LOGD("toKey: %{public}s, value: %{public}u", key.c_str(), v);
      return out.PutIntValue(key, static_cast<int32_t>(v));
    }
    case G_TYPE_INT64: {
      gint64 v = g_value_get_int64(&value);
      MEDIA_LOGD("toKey: %{public}s, value: %{public}li", key.c_str(), static_cast<long>(v));
      return out.PutLongValue(key, v);
    }
    case G_TYPE_UINT64: {
      guint64 v = g_value_get_uint64(&value);
      MEDIA_LOGD("toKey: %{public}s, value: %{public}lu", key.c_str(), static_cast<unsigned long>(v));
      return out.PutLongValue(key, static_cast<int64_t>(v));
    }
    case G_TYPE_STRING: {
      const gchar* v = g_value_get_string(&value);
      // An empty string counts as a failure, so the key stays absent and is not stored as blank
      // text.
      if (v == nullptr || v[0] == '\0') {
        MEDIA_LOGE("Parse key %{public}s failed", key.c_str());
        return false;
      }
      MEDIA_LOGD("toKey: %{public}s, value: %{public}s", key.c_str(), v);
      return out.PutStringValue(key, v);
    }
    // A type without a case stores nothing and is not reported as a failure.
    default:
      return true;
  }
}

}  // namespace

// The gate between the tables and the setters. The GType has to equal the row's exactly, since the
// setters read the value with accessors for that one type and do not check again. Failures end
// here in a log line, and the caller is not told.
void GstMetaParser::ParseGValue(const GValue& value, const MetaParseItem& item, Format& out) {
  std::string key(item.toKey);
  if (G_VALUE_TYPE(&value) != item.valueType) {
    MEDIA_LOGE("value type for key %{public}s is expected, curr is %{public}s, but expect %{public}s", key.c_str(),
               g_type_name(G_VALUE_TYPE(&value)), g_type_name(item.valueType));
    return;
  }
  // The row's own setter wins. ParseGValueSimple handles only rows that have none.
  bool ret = item.setter ? item.setter(value, item.toKey, out) : ParseGValueSimple(value, item, out);
  if (!ret) {
    MEDIA_LOGE("parse gvalue failed for type: %{public}s, toKey: %{public}s", g_type_name(item.valueType),
               key.c_str());
  }
}

// Goes through the tags in list order and passes over names that have no row in TagTable.
void GstMetaParser::ParseTagList(const GstTagList& tags, Format& out) {
  const auto& table = TagTable();
  gint tagCount = gst_tag_list_n_tags(&tags);
  for (gint i = 0; i < tagCount; ++i) {
    const gchar* tag = gst_tag_list_nth_tag_name(&tags, static_cast<guint>(i));
    if (tag == nullptr) {
      continue;
    }
    MEDIA_LOGD("visit tag: %{public}s", tag);
    auto it = table.find(tag);
    if (it == table.end()) {
      continue;
    }
    guint size = gst_tag_list_get_tag_size(&tags, tag);
    // A tag can hold several values, and each is parsed in turn under the same key.
    // ImageMetaSetter depends on this to see all the pictures and choose among them.
    for (guint j = 0; j < size; ++j) {
      const GValue* value = gst_tag_list_get_value_index(&tags, tag, j);
      if (value == nullptr) {
        MEDIA_LOGW("get value index %{public}d from tag %{public}s failed", static_cast<int>(j), tag);
        continue;
      }
      ParseGValue(*value, it->second, out);
    }
  }
}

// Writes the track type, then the MIME type, then the fields. For "video/x-h264" with width 1920
// and framerate 30/1 it puts track type 1, "video/avc", 1920 and 3000.
void GstMetaParser::ParseSingleCapsStructure(const GstStructure& structure, Format& out) {
  const gchar* nameText = gst_structure_get_name(&structure);
  std::string name = nameText != nullptr ? nameText : "";
  size_t slash = name.find('/');
  if (slash == std::string::npos) {
    MEDIA_LOGE("unrecognizable mimetype, %{public}s", name.c_str());
    return;
  }
  MEDIA_LOGD("parse mimetype %{public}s's caps", name.c_str());
  auto mediaType = kMediaTypeFields.find(std::string_view(name).substr(0, slash));
  // Kinds other than video, audio and text, such as "application/x-id3", write nothing at all, not
  // even a MIME type.
  if (mediaType == kMediaTypeFields.end()) {
    return;
  }
  out.PutIntValue(std::string(INNER_META_KEY_TRACK_TYPE), mediaType->second.trackType);
  std::string mime = name;
  if (auto it = kStreamMimes.find(name); it != kStreamMimes.end()) {
    mime = std::string(it->second);
    // GStreamer uses this one name for MPEG-1 audio and for AAC, and mpegversion tells them apart.
    // Version 1 gives "audio/mpeg", while 2, 4 or a missing version keep the table's
    // "audio/mp4a-latm".
    if (name == "audio/mpeg") {
      gint version = 0;
      if (!gst_structure_get_int(&structure, "mpegversion", &version)) {
        version = 0;
      }
      if (version == 1) {
        mime = "audio/mpeg";
      }
    }
  }
  out.PutStringValue(std::string(INNER_META_KEY_MIME_TYPE), mime);

  const auto& fieldTable = CapsFieldTable();
  for (const char* field : mediaType->second.fields) {
    // Caps often lack some of the listed fields, so an absent one is skipped without a log line.
    // The null check after it is for a field that is present but gives no value.
    if (!gst_structure_has_field(&structure, field)) {
      continue;
    }
    const GValue* value = gst_structure_get_value(&structure, field);
    if (value == nullptr) {
      MEDIA_LOGE("get %{public}s filed's value failed", field);
      continue;
    }
    // A field that has no row in CapsFieldTable is passed over silently.
    if (auto it = fieldTable.find(field); it != fieldTable.end()) {
      ParseGValue(*value, it->second, out);
    }
  }
}

// All structures write to the same Format under the same keys, in caps order. Caps with two video
// structures therefore put the track type and MIME type twice.
void GstMetaParser::ParseStreamCaps(const GstCaps& caps, Format& out) {
  guint count = gst_caps_get_size(&caps);
  for (guint i = 0; i < count; ++i) {
    const GstStructure* structure = gst_caps_get_structure(&caps, i);
    if (structure != nullptr) {
      ParseSingleCapsStructure(*structure, out);
    }
  }
}

// Looks at the first structure only, and at its name, not its fields. It writes to the same MIME
// key as ParseStreamCaps, so file and stream results for one Format would meet there. On a name
// that is not in the table, the Format is left untouched.
void GstMetaParser::ParseFileMimeType(const GstCaps& caps, Format& out) {
  const GstStructure* structure = gst_caps_get_size(&caps) > 0 ? gst_caps_get_structure(&caps, 0) : nullptr;
  const gchar* name = structure != nullptr ? gst_structure_get_name(structure) : nullptr;
  if (name == nullptr) {
    MEDIA_LOGE("caps invalid");
    return;
  }
  auto it = kFileMimes.find(name);
  if (it == kFileMimes.end()) {
    MEDIA_LOGE("unrecognizable file mimetype: %{public}s", name);
    return;
  }
  std::string mime(it->second);
  MEDIA_LOGI("file caps mime type: %{public}s, mapping to %{public}s", name, mime.c_str());
  out.PutStringValue(std::string(INNER_META_KEY_MIME_TYPE), mime);
}

}  // namespace Media
}  // namespace MIVO

/*
 * Translates a GstMessage into the InnerMessage that the player passes on. ConvertToInnerMsg marks
 * the result as unknown, then tries the table of types that need no data, then the table of
 * functions that also fill in details. The return code and the type are read together: an error
 * code means the message could not be converted, while MSERR_OK with INNER_MSG_UNKNOWN means there
 * is nothing to tell. DefaultConverterConverts answers from the same two tables. Nothing here
 * changes after load, so the posting thread and the message thread can convert at the same time.
 */
#include "gst_msg_converter.h"

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>

#include "gst_state_name.h"
#include "media_errors.h"
#include "media_log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("GstMsgConvDefault");

using ConvertFunc = int32_t (*)(GstMessage&, InnerMessage&);
using PathParser = int32_t (*)(const char*);

// Declared here because the tables below name these functions ahead of their bodies.
int32_t ConvertErrorMessage(GstMessage& msg, InnerMessage& inner);
int32_t ConvertWarningMessage(GstMessage& msg, InnerMessage& inner);
int32_t ConvertInfoMessage(GstMessage& msg, InnerMessage& inner);
int32_t ConvertStateChangedMessage(GstMessage& msg, InnerMessage& inner);
int32_t ConvertAsyncDoneMessage(GstMessage& msg, InnerMessage& inner);
int32_t ConvertElementMessage(GstMessage& msg, InnerMessage& inner);
int32_t ConvertBufferingMessage(GstMessage& msg, InnerMessage& inner);
int32_t StreamDecErrorParse(const char* path);

// The five tables, built at load and never changed.
const std::unordered_map<int32_t, InnerMsgType> kSimpleMsgTypes = {
    {GST_MESSAGE_EOS, INNER_MSG_EOS},
    {GST_MESSAGE_DURATION_CHANGED, INNER_MSG_DURATION_CHANGED},
};

// ConvertToInnerMsg looks in kSimpleMsgTypes first, so a type listed in both would not get to its
// function here. A new row also makes DefaultConverterConverts return true for that type, which
// stops GstMsgProcessor from dropping it on the posting thread.
const std::unordered_map<int32_t, ConvertFunc> kConvertFuncs = {
    {GST_MESSAGE_ERROR, ConvertErrorMessage},
    {GST_MESSAGE_WARNING, ConvertWarningMessage},
    {GST_MESSAGE_INFO, ConvertInfoMessage},
    {GST_MESSAGE_STATE_CHANGED, ConvertStateChangedMessage},
    {GST_MESSAGE_ASYNC_DONE, ConvertAsyncDoneMessage},
    {GST_MESSAGE_ELEMENT, ConvertElementMessage},
    {GST_MESSAGE_BUFFERING, ConvertBufferingMessage},
};

// Stream errors whose code alone settles the result. GStreamer numbers the codes afresh in each
// error domain, so this table and kResourceErrors cannot be merged.
const std::unordered_map<int32_t, int32_t> kStreamErrors = {
    {GST_STREAM_ERROR_FORMAT, MSERR_STREAM_FORMAT_ERROR},
    {GST_STREAM_ERROR_TYPE_NOT_FOUND, MSERR_TYPE_NOT_FOUND},
    {GST_STREAM_ERROR_CODEC_NOT_FOUND, MSERR_CODEC_NOT_FOUND},
    {GST_STREAM_ERROR_DEMUX, MSERR_DEMUX_ERROR},
    {GST_STREAM_ERROR_WRONG_TYPE, MSERR_STREAM_WRONG_TYPE},
    {GST_STREAM_ERROR_FAILED, MSERR_STREAM_FAILED},
};

// Stream errors whose code does not say enough: a decode error does not tell audio from video, so
// the path of the posting element decides. This table is tried only after kStreamErrors has no
// match.
const std::unordered_map<int32_t, PathParser> kStreamErrorPathParsers = {
    {GST_STREAM_ERROR_DECODE, StreamDecErrorParse},
};

// Several causes share one result, for example a missing file and one that cannot be opened for
// reading.
const std::unordered_map<int32_t, int32_t> kResourceErrors = {
    {GST_RESOURCE_ERROR_NOT_FOUND, MSERR_SOURCE_OPEN_FAILED},
    {GST_RESOURCE_ERROR_OPEN_READ, MSERR_SOURCE_OPEN_FAILED},
    {GST_RESOURCE_ERROR_READ, MSERR_SOURCE_READ_FAILED},
    {GST_RESOURCE_ERROR_NOT_AUTHORIZED, MSERR_SOURCE_READ_FAILED},
    {GST_RESOURCE_ERROR_TIME_OUT, MSERR_SOURCE_TIMEOUT},
};

// Guesses the failing decoder from the element path, which holds the type and name of the element
// and its parents, as in "/GstPipeline:pipeline0/avdec_h264:avdec_h264-0". The match is a
// case-sensitive substring search. "aac" is tried first, so a path with both "aac" and "h264"
// counts as audio.
int32_t StreamDecErrorParse(const char* path) {
  if (std::strstr(path, "aac") != nullptr) {
    MEDIA_LOGE("tag: MSERR_AUD_DEC_FAILED");
    return MSERR_AUD_DEC_FAILED;
  }
  if (std::strstr(path, "h264") != nullptr || std::strstr(path, "h265") != nullptr) {
    MEDIA_LOGE("tag: MSERR_VID_DEC_FAILED");
    return MSERR_VID_DEC_FAILED;
  }
  MEDIA_LOGE("tag: MSERR_UNKNOWN");
  return MSERR_UNKNOWN;
}

// Picks the error table by domain. A GST_STREAM_ERROR_DECODE from an element with "h265" in its
// path misses kStreamErrors, goes to StreamDecErrorParse and comes back as MSERR_VID_DEC_FAILED.
int32_t ErrorCodeOf(const GError& error, GstObject* source) {
  if (error.domain == GST_STREAM_ERROR) {
    gchar* path = source != nullptr ? gst_object_get_path_string(source) : nullptr;
    int32_t code = MSERR_STREAM_FAILED;
    // Without a path the code is not looked up at all, and the general stream failure is returned.
    if (path == nullptr) {
      MEDIA_LOGE("name is nullptr");
      return code;
    }
    MEDIA_LOGE("domain: GST_STREAM_ERROR(%{public}d)", error.code);
    if (auto it = kStreamErrors.find(error.code); it != kStreamErrors.end()) {
      code = it->second;
    } else if (auto parser = kStreamErrorPathParsers.find(error.code); parser != kStreamErrorPathParsers.end()) {
      code = parser->second(path);
    }
    // gst_object_get_path_string allocates the text, so it is released here, after the parser has
    // read it.
    g_free(path);
    return code;
  }
  if (error.domain == GST_RESOURCE_ERROR) {
    MEDIA_LOGE("domain: GST_RESOURCE_ERROR");
    auto it = kResourceErrors.find(error.code);
    return it != kResourceErrors.end() ? it->second : MSERR_RESOURCE_FAILED;
  }
  // Errors from other domains, such as the core and library ones, are reported as a stream
  // failure.
  return MSERR_STREAM_FAILED;
}

// Fills detail1 with the player's error code and extra with the message text. The parse call hands
// over copies of the error and debug text, so both have to be freed on each path.
int32_t ConvertErrorMessage(GstMessage& msg, InnerMessage& inner) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(&msg, &error, &debug);
  // The type is still INNER_MSG_UNKNOWN at this point. The error code makes GstMsgProcessor log
  // the message and drop it.
  if (error == nullptr) {
    g_free(debug);
    return MSERR_UNKNOWN;
  }
  // Elements that post errors by hand may leave the debug text out; the
  // failure must still reach the owner.
  MEDIA_LOGE("[ERROR] %{public}s, %{public}s", error->message != nullptr ? error->message : "",
             debug != nullptr ? debug : "");
  inner.type = INNER_MSG_ERROR;
  inner.detail1 = ErrorCodeOf(*error, GST_MESSAGE_SRC(&msg));
  // Put into a std::string first, because the GError that owns the characters is freed on the next
  // line.
  inner.extra = std::string(error->message != nullptr ? error->message : "");
  g_error_free(error);
  g_free(debug);
  return MSERR_OK;
}

// Shared by warnings and infos, whose GStreamer parse functions have the same signature. The
// function is a template argument, and the type sets both the log level and the result.
template <void (*Parse)(GstMessage*, GError**, gchar**)>
int32_t ConvertNotice(GstMessage& msg, InnerMessage& inner, InnerMsgType type) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  Parse(&msg, &error, &debug);
  // Stricter than for errors: a notice without debug text is refused. g_error_free does not take
  // null, hence the check around it, while g_free does.
  if (error == nullptr || debug == nullptr) {
    if (error != nullptr) {
      g_error_free(error);
    }
    g_free(debug);
    return MSERR_UNKNOWN;
  }
  const char* text = error->message != nullptr ? error->message : "";
  if (type == INNER_MSG_WARNING) {
    MEDIA_LOGW("[WARNING] %{public}s, %{public}s", text, debug);
  } else {
    MEDIA_LOGI("[INFO] %{public}s, %{public}s", text, debug);
  }
  inner.type = type;
  // Notices carry no code or text of their own to the receiver. The wording goes to the log only.
  inner.detail1 = MSERR_UNKNOWN;
  g_error_free(error);
  g_free(debug);
  return MSERR_OK;
}

int32_t ConvertWarningMessage(GstMessage& msg, InnerMessage& inner) {
  return ConvertNotice<gst_message_parse_warning>(msg, inner, INNER_MSG_WARNING);
}

int32_t ConvertInfoMessage(GstMessage& msg, InnerMessage& inner) {
  return ConvertNotice<gst_message_parse_info>(msg, inner, INNER_MSG_INFO);
}

const char* StateName(gint state) { return GstStateName(state); }

// Reports the old state in detail1 and the new one in detail2. The pending state is parsed but not
// passed on.
int32_t ConvertStateChangedMessage(GstMessage& msg, InnerMessage& inner) {
  // Read as plain integers: a malformed message may carry values that are
  // no GstState at all.
  gint oldState = GST_STATE_VOID_PENDING;
  gint newState = GST_STATE_VOID_PENDING;
  gint pending = GST_STATE_VOID_PENDING;
  gst_message_parse_state_changed(&msg, reinterpret_cast<GstState*>(&oldState), reinterpret_cast<GstState*>(&newState),
                                  reinterpret_cast<GstState*>(&pending));
  GstObject* source = GST_MESSAGE_SRC(&msg);
  const char* name = source != nullptr && GST_OBJECT_NAME(source) != nullptr ? GST_OBJECT_NAME(source) : "unknown";
  MEDIA_LOGD("%{public}s change state from %{public}s to %{public}s", name, StateName(oldState),
             StateName(newState));
  inner.type = INNER_MSG_STATE_CHANGED;
  inner.detail1 = oldState;
  inner.detail2 = newState;
  // Only a pipeline's own change fills extra, so a receiver can tell it from that of a single
  // element. GST_PIPELINE is a cast and adds no reference.
  if (source != nullptr && GST_IS_PIPELINE(source)) {
    inner.extra = GST_PIPELINE(source);
  }
  return MSERR_OK;
}

int32_t ConvertAsyncDoneMessage(GstMessage& msg, InnerMessage& inner) {
  inner.type = INNER_MSG_ASYNC_DONE;
  GstObject* source = GST_MESSAGE_SRC(&msg);
  if (source != nullptr && GST_IS_PIPELINE(source)) {
    inner.extra = GST_PIPELINE(source);
  }
  return MSERR_OK;
}

// Reports the percentage for all sources except those whose name begins with "queue2". For these
// the type stays INNER_MSG_UNKNOWN and MSERR_OK is returned, so they vanish without an error line.
int32_t ConvertBufferingMessage(GstMessage& msg, InnerMessage& inner) {
  GstObject* source = GST_MESSAGE_SRC(&msg);
  gchar* name = source != nullptr ? gst_object_get_name(source) : nullptr;
  // Compares six characters, so the names GStreamer hands out by default, such as "queue20" and
  // "queue21", match as well.
  if (source != nullptr && name != nullptr && std::strncmp(name, "queue2", 6) == 0) {
    MEDIA_LOGD("buffering msg comes from queue2, do not handle it");
  } else {
    gint percent = 0;
    gst_message_parse_buffering(&msg, &percent);
    MEDIA_LOGD("multiqueue percent is %{public}d", percent);
    inner.type = INNER_MSG_BUFFERING;
    inner.detail1 = percent;
  }
  // gst_object_get_name returns a copy, which is freed on both branches. With no source the name
  // is null, which g_free accepts.
  g_free(name);
  return MSERR_OK;
}

void ConvertResolutionChangedMessage(GstMessage& msg, InnerMessage& inner) {
  gint width = 0;
  gint height = 0;
  gst_message_parse_resulution_changed(&msg, &width, &height);
  MEDIA_LOGI("resolution changed to width:%{public}d height:%{public}d", width, height);
  inner.type = INNER_MSG_RESOLUTION_CHANGED;
  inner.detail1 = width;
  inner.detail2 = height;
}

// detail1 identifies the queue and extra carries the time, which needs 64 bits.
void ConvertBufferingTimeMessage(GstMessage& msg, InnerMessage& inner) {
  gint64 bufferingTime = 0;
  guint mqNumId = 0;
  gst_message_parse_buffering_time(&msg, &bufferingTime, &mqNumId);
  MEDIA_LOGD("mqNumId = %{public}u, bufferingTime = %{public}li", mqNumId, static_cast<long>(bufferingTime));
  inner.type = INNER_MSG_BUFFERING_TIME;
  inner.detail1 = static_cast<int32_t>(mqNumId);
  inner.extra = static_cast<int64_t>(bufferingTime);
}

// GstMsgProcessor notifies this type without looking at the source's name, just as it does errors.
void ConvertUsedMqNumMessage(GstMessage& msg, InnerMessage& inner) {
  guint count = 0;
  gst_message_parse_mq_num_use_buffering(&msg, &count);
  MEDIA_LOGD("used multiqueue num for buffering is %{public}u", count);
  inner.type = INNER_MSG_USED_MQ_NUM;
  inner.detail1 = static_cast<int32_t>(count);
}

// Reads the angle from a text such as "rotate-90", which gives 90 in detail1. The text belongs to
// the message and is not freed. On failure the type stays unknown, and the returned code has the
// processor log the message.
int32_t ConvertVideoRotationMessage(GstMessage& msg, InnerMessage& inner) {
  const gchar* rotation = nullptr;
  gst_message_parse_video_rotation(&msg, &rotation);
  MEDIA_LOGI("Rotation is %{public}s", rotation != nullptr ? rotation : "(null)");
  const char* dash = rotation != nullptr ? std::strchr(rotation, '-') : nullptr;
  if (dash == nullptr) {
    return MSERR_INVALID_VAL;
  }
  // The posters write "rotate-<degrees>"; anything else after the dash is
  // not a rotation.
  const char* digits = dash + 1;
  const char* end = digits + std::strlen(digits);
  int32_t degrees = 0;
  auto [stop, ec] = std::from_chars(digits, end, degrees);
  // Catches "rotate-" with nothing behind it, text that is no number, and numbers beyond int32_t.
  // Digits with other characters after them still pass.
  if (ec != std::errc() || stop == digits) {
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGI("Get rotate is %{public}d", degrees);
  inner.type = INNER_MSG_VIDEO_ROTATION;
  inner.detail1 = degrees;
  return MSERR_OK;
}

// Element messages share one GStreamer type, so the structure name tells them apart. An unfamiliar
// name leaves the type unknown and returns MSERR_OK, since elements are free to post messages of
// their own. Of the four conversions only the rotation one can fail, so its code is passed on.
int32_t ConvertElementMessage(GstMessage& msg, InnerMessage& inner) {
  const GstStructure* structure = gst_message_get_structure(&msg);
  if (structure == nullptr) {
    return MSERR_OK;
  }
  if (gst_structure_has_name(structure, "resolution-changed")) {
    ConvertResolutionChangedMessage(msg, inner);
  } else if (gst_structure_has_name(structure, "message-buffering-time")) {
    ConvertBufferingTimeMessage(msg, inner);
  } else if (gst_structure_has_name(structure, "message-mq-num-use-buffering")) {
    ConvertUsedMqNumMessage(msg, inner);
  } else if (gst_structure_has_name(structure, "video-rotation")) {
    return ConvertVideoRotationMessage(msg, inner);
  }
  return MSERR_OK;
}

}  // namespace

// The type is the index into the array, so the order has to follow the values of InnerMsgType: 0
// gives "INNER_MSG_UNKNOWN" and 13 gives "INNER_MSG_VIDEO_ROTATION". Negative values and those
// from 14 up give "INNER_MSG_OTHER".
const char* InnerMsgTypeName(int32_t type) {
  static const char* const kNames[] = {
      "INNER_MSG_UNKNOWN", "INNER_MSG_ERROR", "INNER_MSG_WARNING", "INNER_MSG_INFO",
      "INNER_MSG_EOS", "INNER_MSG_STATE_CHANGED", "INNER_MSG_DURATION_CHANGED", "INNER_MSG_RESOLUTION_CHANGED",
      "INNER_MSG_ASYNC_DONE", "INNER_MSG_BUFFERING", "INNER_MSG_BUFFERING_TIME", "INNER_MSG_USED_MQ_NUM",
      "INNER_MSG_POSITION_UPDATE", "INNER_MSG_VIDEO_ROTATION",
  };
  if (type >= 0 && type < static_cast<int32_t>(G_N_ELEMENTS(kNames))) {
    return kNames[type];
  }
  return "INNER_MSG_OTHER";
}

// False promises that ConvertToInnerMsg would return MSERR_OK with an unknown type, so the message
// can be dropped unread. True promises less: GST_MESSAGE_ELEMENT gives true, although many element
// messages convert to nothing.
bool DefaultConverterConverts(GstMessageType type) {
  int32_t key = static_cast<int32_t>(type);
  return kSimpleMsgTypes.count(key) != 0 || kConvertFuncs.count(key) != 0;
}

int32_t GstMsgConverterDefault::ConvertToInnerMsg(GstMessage& msg, InnerMessage& inner) const {
  // Only the type is reset. The details and extra keep what the caller passed in, so each message
  // needs a fresh InnerMessage.
  inner.type = INNER_MSG_UNKNOWN;
  int32_t type = static_cast<int32_t>(GST_MESSAGE_TYPE(&msg));
  if (auto it = kSimpleMsgTypes.find(type); it != kSimpleMsgTypes.end()) {
    inner.type = it->second;
    MEDIA_LOGD("convert gst msg type: %{public}s", GST_MESSAGE_TYPE_NAME(&msg));
    return MSERR_OK;
  }
  if (auto it = kConvertFuncs.find(type); it != kConvertFuncs.end()) {
    return it->second(msg, inner);
  }
  // A type in neither table is not an error. The unknown type set above tells the caller to ignore
  // it.
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO

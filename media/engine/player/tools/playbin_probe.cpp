/*
 * Plays a URI in a playbin with three fakesinks and turns what the bus reports into a list of
 * messages and an outcome. Run builds the pipeline, hooks up the message processor and the two
 * element signals, starts it and sleeps until OnMessage has seen EOS or an error. The signal
 * handlers pass new and removed elements to the track parser and widen the message filter. mutex_
 * guards the message list and the two flags. Two functions at the end render messages and tracks
 * as text.
 */
#include "playbin_probe.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "libav_ext/libav_ext.h"

namespace MIVO {
namespace Media {
namespace {
constexpr guint kPlayFlagText = 0x4;  // GST_PLAY_FLAG_TEXT
}

PlaybinProbe::PlaybinProbe(const PlaybinProbeOptions& options) : options_(options) {}

PlaybinProbe::~PlaybinProbe() {
  // Going to NULL comes first because it stops the streaming threads, whose callbacks still use
  // processor_ and trackParse_. The playbin reference is dropped last. Each test covers a Run that
  // was never called or that returned early.
  if (playbin_ != nullptr) {
    gst_element_set_state(playbin_, GST_STATE_NULL);
  }
  if (processor_ != nullptr) {
    processor_->Reset();
  }
  if (trackParse_ != nullptr) {
    trackParse_->Stop();
  }
  processor_.reset();
  if (playbin_ != nullptr) {
    gst_object_unref(playbin_);
  }
}

void PlaybinProbe::OnElementSetup(GstElement* playbin, GstElement* element, gpointer userData) {
  (void)playbin;
  auto* self = static_cast<PlaybinProbe*>(userData);
  mivo_libav_ext_attach(element);
  const gchar* klass = gst_element_get_metadata(element, GST_ELEMENT_METADATA_KLASS);
  gchar* name = gst_element_get_name(element);
  // The class is matched as a substring, so "Codec/Decoder/Video" and longer forms of it count.
  // Demuxer and queue are known by the start of their names, since GStreamer appends a number, as
  // in multiqueue0.
  bool videoDecoder = klass != nullptr && std::strstr(klass, "Decoder/Video") != nullptr;
  if (name != nullptr && (videoDecoder || g_str_has_prefix(name, "multiqueue") || g_str_has_prefix(name, "qtdemux"))) {
    self->processor_->AddMsgFilter(name);
  }
  g_free(name);
  if (self->trackParse_ != nullptr) {
    self->trackParse_->OnElementSetup(*element);
  }
}

void PlaybinProbe::OnDeepElementRemoved(GstBin* bin, GstBin* subBin, GstElement* element, gpointer userData) {
  (void)bin;
  (void)subBin;
  auto* self = static_cast<PlaybinProbe*>(userData);
  if (self->trackParse_ != nullptr) {
    self->trackParse_->OnElementUnSetup(*element);
  }
}

void PlaybinProbe::OnMessage(const InnerMessage& msg) {
  // Called without the lock, so the callback may itself call Messages().
  if (options_.onMessage) {
    options_.onMessage(msg);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(msg);
  if (msg.type == INNER_MSG_EOS) {
    eos_ = true;
  } else if (msg.type == INNER_MSG_ERROR) {
    error_ = true;
  }
  cond_.notify_all();
}

std::vector<InnerMessage> PlaybinProbe::Messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

PlaybinProbe::Outcome PlaybinProbe::Run(int timeoutSeconds) {
  playbin_ = gst_element_factory_make("playbin", nullptr);
  if (playbin_ == nullptr) {
    return kError;
  }
  gst_object_ref_sink(playbin_);
  g_object_set(playbin_, "uri", options_.uri.c_str(), nullptr);
  if (!options_.suburi.empty()) {
    g_object_set(playbin_, "suburi", options_.suburi.c_str(), nullptr);
  }
  const char* sinks[] = {"video-sink", "audio-sink", "text-sink"};
  for (const char* property : sinks) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    g_object_set(playbin_, property, sink, nullptr);
  }
  if (!options_.text) {
    guint flags = 0;
    g_object_get(playbin_, "flags", &flags, nullptr);
    // Clears one bit and keeps the rest: 0x17 becomes 0x13.
    g_object_set(playbin_, "flags", flags & ~kPlayFlagText, nullptr);
  }
  if (options_.trackParser) {
    trackParse_ = PlayerTrackParse::Create();
  }
  GstBus* bus = gst_element_get_bus(playbin_);
  processor_ = std::make_unique<GstMsgProcessor>(*bus, [this](const InnerMessage& msg) { OnMessage(msg); });
  gst_object_unref(bus);
  if (processor_->Init() != 0) {
    return kError;
  }
  gchar* name = gst_element_get_name(playbin_);
  processor_->AddMsgFilter(name != nullptr ? name : "unknown");
  g_free(name);
  // Connected before the state change, as playbin creates its inner elements during it; a later
  // handler would miss some.
  g_signal_connect(playbin_, "element-setup", G_CALLBACK(&PlaybinProbe::OnElementSetup), this);
  g_signal_connect(playbin_, "deep-element-removed", G_CALLBACK(&PlaybinProbe::OnDeepElementRemoved), this);

  gst_element_set_state(playbin_, GST_STATE_PLAYING);
  // Taken only after the start, since OnMessage needs the same mutex. A message that came in
  // between is not lost: the predicate reads the flags before sleeping.
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cond_.wait_for(lock, std::chrono::seconds(timeoutSeconds), [this] { return eos_ || error_; })) {
    return kTimeout;
  }
  // When both flags are set, the error wins.
  return error_ ? kError : kEos;
}

// snprintf cuts the text at 511 characters, so a long error text is shortened. A payload of
// another type leaves out its part, except for the buffering time, which then prints -1.
std::string DescribeInnerMessage(const InnerMessage& msg) {
  char line[512];
  const char* name = InnerMsgTypeName(msg.type);
  switch (msg.type) {
    case INNER_MSG_ERROR: {
      const std::string* text = std::any_cast<std::string>(&msg.extra);
      std::snprintf(line, sizeof(line), "%s 0x%08X %s", name, static_cast<unsigned>(msg.detail1),
                    text != nullptr ? text->c_str() : "");
      break;
    }
    case INNER_MSG_STATE_CHANGED:
      std::snprintf(line, sizeof(line), "%s %s %s%s", name,
                    gst_element_state_get_name(static_cast<GstState>(msg.detail1)),
                    gst_element_state_get_name(static_cast<GstState>(msg.detail2)),
                    std::any_cast<GstPipeline*>(&msg.extra) != nullptr ? " pipeline" : "");
      break;
    case INNER_MSG_ASYNC_DONE:
      std::snprintf(line, sizeof(line), "%s%s", name,
                    std::any_cast<GstPipeline*>(&msg.extra) != nullptr ? " pipeline" : "");
      break;
    case INNER_MSG_RESOLUTION_CHANGED:
      std::snprintf(line, sizeof(line), "%s %d %d", name, msg.detail1, msg.detail2);
      break;
    case INNER_MSG_BUFFERING_TIME: {
      const int64_t* time = std::any_cast<int64_t>(&msg.extra);
      std::snprintf(line, sizeof(line), "%s %d %" PRId64, name, msg.detail1, time != nullptr ? *time : -1);
      break;
    }
    case INNER_MSG_VIDEO_ROTATION:
    case INNER_MSG_BUFFERING:
    case INNER_MSG_USED_MQ_NUM:
    case INNER_MSG_WARNING:
    case INNER_MSG_INFO:
      std::snprintf(line, sizeof(line), "%s %d", name, msg.detail1);
      break;
    default:
      std::snprintf(line, sizeof(line), "%s", name);
      break;
  }
  return line;
}

// Writes the map in its own order, for example {"a": 1, "b": "x"}; doubles get six decimals, so 25
// prints as 25.000000.
std::string DescribeTrack(const Format& track) {
  std::string text = "{";
  bool first = true;
  for (const auto& [key, data] : track.GetFormatMap()) {
    text += first ? "" : ", ";
    first = false;
    text += "\"" + key + "\": ";
    switch (data.type) {
      case FORMAT_TYPE_INT32:
        text += std::to_string(data.int32Val);
        break;
      case FORMAT_TYPE_INT64:
        text += std::to_string(data.int64Val);
        break;
      case FORMAT_TYPE_DOUBLE:
        text += std::to_string(data.doubleVal);
        break;
      case FORMAT_TYPE_STRING:
        text += "\"" + data.stringVal + "\"";
        break;
      default:
        text += "null";
        break;
    }
  }
  return text + "}";
}

}  // namespace Media
}  // namespace MIVO

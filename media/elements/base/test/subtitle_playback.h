// A playbin that plays an MP4 with an SRT through the subtitle sink, its
// audio sink as the subtitle sink's "audio-sink", and a probe reporting
// "segment-updated" whenever the audio sink has taken a new segment (as the
// play-bin controller does). Deliveries are recorded with their times.
#ifndef MIVO_SUBTITLE_PLAYBACK_H
#define MIVO_SUBTITLE_PLAYBACK_H

#include <gst/gst.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gst_subtitle_sink.h"

namespace MIVO {
namespace Media {
namespace testing {

struct SubtitleDelivery {
  bool show;                  // false: a clear
  std::string text;
  GstClockTime pts;           // of the shown buffer
  gint64 monotonic_us;        // g_get_monotonic_time at the callback
  GstClockTime running_time;  // of the pipeline at the callback
  bool on_streaming_thread;
};

class SubtitlePlayback {
 public:
  SubtitlePlayback(const std::string& media, const std::string& srt, bool with_audio_sink = true) {
    playbin_ = gst_element_factory_make("playbin", nullptr);
    subtitle_sink_ = GST_ELEMENT(g_object_new(GST_TYPE_SUBTITLE_SINK, nullptr));
    GstElement* video_sink = gst_element_factory_make("fakesink", nullptr);
    audio_sink_ = gst_element_factory_make("fakesink", "audiosink");
    g_object_set(video_sink, "sync", TRUE, nullptr);
    g_object_set(audio_sink_, "sync", TRUE, nullptr);
    gchar* uri = gst_filename_to_uri(media.c_str(), nullptr);
    gchar* suburi = gst_filename_to_uri(srt.c_str(), nullptr);
    g_object_set(playbin_, "uri", uri, "suburi", suburi, "video-sink", video_sink, "audio-sink", audio_sink_,
                 "text-sink", subtitle_sink_, nullptr);
    g_free(uri);
    g_free(suburi);
    if (with_audio_sink) {
      g_object_set(subtitle_sink_, "audio-sink", audio_sink_, nullptr);
    }
    GstPad* pad = gst_element_get_static_pad(audio_sink_, "sink");
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &SubtitlePlayback::AudioProbe, this, nullptr);
    gst_object_unref(pad);
    GstSubtitleSinkCallbacks callbacks = {&SubtitlePlayback::OnSample};
    gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(subtitle_sink_), &callbacks, this, nullptr);
  }
  ~SubtitlePlayback() {
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(playbin_);
  }
  SubtitlePlayback(const SubtitlePlayback&) = delete;
  SubtitlePlayback& operator=(const SubtitlePlayback&) = delete;

  GstElement* playbin() { return playbin_; }
  GstElement* sink() { return subtitle_sink_; }

  bool SetState(GstState state) {
    if (gst_element_set_state(playbin_, state) == GST_STATE_CHANGE_FAILURE) return false;
    return gst_element_get_state(playbin_, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
  }
  bool Seek(gdouble rate, GstClockTime position) {
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek(playbin_, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_NONE,
                          GST_CLOCK_TIME_NONE)) {
      return false;
    }
    return gst_element_get_state(playbin_, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
  }

  // A speed change as the player makes it: a flushing trick-mode seek from
  // the current position, not waited for.
  bool SetRate(gdouble rate) {
    gint64 position = 0;
    if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &position)) return false;
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_SNAP_AFTER);
    return gst_element_seek(playbin_, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_SET,
                            -1) != FALSE;
  }

  std::vector<SubtitleDelivery> Deliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_;
  }
  // Waits until `count` deliveries were recorded; false on time-out.
  bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] { return deliveries_.size() >= count; });
  }
  // Waits until `count` shows were recorded. A show cancels what is queued
  // before it, so the clear of a flush just before may never arrive.
  bool WaitForShows(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] {
      size_t shows = 0;
      for (const auto& d : deliveries_) shows += d.show ? 1 : 0;
      return shows >= count;
    });
  }
  void ClearDeliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.clear();
  }

 private:
  static GstFlowReturn OnSample(GstBuffer* buffer, gpointer user_data) {
    auto* self = static_cast<SubtitlePlayback*>(user_data);
    SubtitleDelivery delivery{buffer != nullptr, {}, GST_CLOCK_TIME_NONE, g_get_monotonic_time(), GST_CLOCK_TIME_NONE,
                              false};
    if (buffer != nullptr) {
      GstMapInfo map;
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        delivery.text.assign(reinterpret_cast<const char*>(map.data), map.size);
        gst_buffer_unmap(buffer, &map);
      }
      delivery.pts = GST_BUFFER_PTS(buffer);
    }
    GstClock* clock = gst_element_get_clock(self->playbin_);
    if (clock != nullptr) {
      delivery.running_time = gst_clock_get_time(clock) - gst_element_get_base_time(self->playbin_);
      gst_object_unref(clock);
    }
    delivery.on_streaming_thread = self->IsStreamingThread();
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->deliveries_.push_back(delivery);
    self->cond_.notify_all();
    return GST_FLOW_OK;
  }
  bool IsStreamingThread() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return std::string(name) != "GstSubtitleSink";
  }
  static GstPadProbeReturn AudioProbe(GstPad* pad, GstPadProbeInfo* info, gpointer user_data) {
    (void)pad;
    auto* self = static_cast<SubtitlePlayback*>(user_data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
      if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) self->audio_segment_pending_ = true;
    } else if (self->audio_segment_pending_) {
      // The sink handles events in order: it has taken the segment by now.
      self->audio_segment_pending_ = false;
      g_object_set(self->subtitle_sink_, "segment-updated", TRUE, nullptr);
    }
    return GST_PAD_PROBE_OK;
  }

  GstElement* playbin_;
  GstElement* subtitle_sink_;
  GstElement* audio_sink_;
  bool audio_segment_pending_ = false;  // streaming thread of the audio sink only
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<SubtitleDelivery> deliveries_;
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif

/*
 * Makes the audio and video sinks for a play-bin that reads metadata or grabs frames. Audio ends
 * in a fakesink; video gets an appsink when the usage is non-zero, so that pictures can be pulled
 * out. Each creator sinks the new element's floating reference and keeps it in a member, which the
 * destructor releases.
 */
#include "avmeta_sinkprovider.h"

#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVMetaSinkProvider");
}

namespace MIVO {
namespace Media {

AVMetaSinkProvider::AVMetaSinkProvider(int32_t usage) : usage_(usage)
{
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX, usage: %{public}d", MediaFakePointer(this), usage_);
}

AVMetaSinkProvider::~AVMetaSinkProvider()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  if (audSink_ != nullptr) {
    gst_object_unref(audSink_);
  }
  if (vidSink_ != nullptr) {
    gst_object_unref(vidSink_);
  }
}

PlayBinSinkProvider::SinkPtr AVMetaSinkProvider::CreateAudioSink()
{
  if (audSink_ != nullptr) {
    gst_object_unref(audSink_);
    audSink_ = nullptr;
  }
  audSink_ = gst_element_factory_make("fakesink", "avmeta_aud_sink");
  if (audSink_ == nullptr) {
    MEDIA_LOGE("audsink is nullptr");
    return nullptr;
  }
  (void)gst_object_ref_sink(audSink_);
  return audSink_;
}

PlayBinSinkProvider::SinkPtr AVMetaSinkProvider::CreateVideoSink()
{
  // A repeated call hands back the same element, so an earlier caller and a later one share one
  // sink. The audio creator replaces its sink instead.
  if (vidSink_ != nullptr) {
    return vidSink_;
  }
  vidSink_ = gst_element_factory_make(usage_ != 0 ? "appsink" : "fakesink", "avmeta_vid_sink");
  if (vidSink_ == nullptr) {
    MEDIA_LOGE("vidsink is nullptr");
    return nullptr;
  }
  (void)gst_object_ref_sink(vidSink_);
  return vidSink_;
}

}  // namespace Media
}  // namespace MIVO

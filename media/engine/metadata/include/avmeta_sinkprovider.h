// Sinks of the metadata play-bin: they discard everything, but with usage 1
// the video sink is an application sink the frame extractor pulls from.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETA_SINKPROVIDER_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETA_SINKPROVIDER_H

#include <gst/gst.h>

#include <cstdint>

#include "i_playbin_ctrler.h"
#include "nocopyable.h"

namespace MIVO {
namespace Media {

class AVMetaSinkProvider : public PlayBinSinkProvider, public NoCopyable {
 public:
  explicit AVMetaSinkProvider(int32_t usage);
  ~AVMetaSinkProvider() override;

  // One video sink per provider: every call returns the same element.
  SinkPtr CreateVideoSink() override;
  // A new "fakesink" each call.
  SinkPtr CreateAudioSink() override;
  SinkPtr CreateSubtitleSink() override { return nullptr; }
  void SetMsgNotifier(const PlayBinMsgNotifier& notifier) override { (void)notifier; }

 private:
  const int32_t usage_;
  GstElement* audSink_ = nullptr;
  GstElement* vidSink_ = nullptr;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETA_SINKPROVIDER_H

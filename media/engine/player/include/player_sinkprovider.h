// The player's sinks: "audioserversink", "videodisplaysink" into the
// application's producer surface and "subtitledisplaysink"; the first
// rendered video frame and each due (or cleared) subtitle text become
// play-bin messages for the engine.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYER_SINKPROVIDER_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYER_SINKPROVIDER_H

#include <gst/gst.h>

#include <cstdint>
#include <mutex>

#include "format.h"
#include "i_playbin_ctrler.h"
#include "nocopyable.h"
#include "refbase.h"

namespace MIVO {
class Surface;
namespace Media {

class __attribute__((visibility("default"))) PlayerSinkProvider : public PlayBinSinkProvider, public NoCopyable {
 public:
  // `surface` may be null: then no video sink can be made.
  explicit PlayerSinkProvider(const sptr<Surface>& surface);
  ~PlayerSinkProvider() override;

  // The elements stay the provider's; callers that keep one take their own
  // reference.
  SinkPtr CreateVideoSink() override;
  // A second call on one provider releases the first sink and makes none.
  SinkPtr CreateAudioSink() override;
  SinkPtr CreateSubtitleSink() override;
  void SetAppInfo(int32_t uid, int32_t pid, uint32_t tokenId) override;
  void SetVideoScaleType(uint32_t videoScaleType) override;
  // The first-frame report is sent with the provider lock held: the
  // notifier must not call back into SetMsgNotifier.
  void SetMsgNotifier(const PlayBinMsgNotifier& notifier) override;
  SinkPtr GetVideoSink() override;

  // The sinks' callbacks; public for the tests that call them directly.
  static GstPadProbeReturn SinkPadProbeCb(GstPad* pad, GstPadProbeInfo* info, gpointer userData);
  static GstFlowReturn SubtitleUpdated(GstBuffer* sample, gpointer userData);
  static void HandleSubtitleBuffer(GstBuffer* sample, Format& format);

 private:
  SinkPtr DoCreateAudioSink(const GstCaps* caps, gpointer userData);
  SinkPtr DoCreateVideoSink(const GstCaps* caps, gpointer userData);
  SinkPtr DoCreateSubtitleSink(gpointer userData);
  bool EnableOptRenderDelay() const;
  bool EnableKpiAVSyncLog() const;
  static void EosCb(GstElement* memSink, gpointer userData);
  static GstFlowReturn NewPrerollCb(GstElement* memSink, GstBuffer* sample, gpointer userData);
  static GstFlowReturn NewSampleCb(GstElement* memSink, GstBuffer* sample, gpointer userData);
  static void FirstRenderFrame(gpointer userData);
  void OnFirstRenderFrame();
  void OnSubtitleUpdated(const Format& format);

  GstElement* audioSink_ = nullptr;
  GstElement* videoSink_ = nullptr;
  GstElement* subtitleSink_ = nullptr;
  GstCaps* audioCaps_ = nullptr;
  GstCaps* videoCaps_ = nullptr;
  sptr<Surface> producerSurface_;
  uint32_t appTokenId_ = 0;
  int32_t appUid_ = 0;
  int32_t appPid_ = 0;
  uint32_t videoScaleType_ = 0;
  bool isFirstFrame_ = true;
  std::mutex mutex_;
  PlayBinMsgNotifier notifier_;
};

}  // namespace Media
}  // namespace MIVO

#endif

// What the player and metadata engines see of the play-bin controller: one
// playbin driven through commands, everything that happens reported back as
// PlayBinMessage records through one notifier.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_I_PLAYBIN_CTRLER_H
#define MIVO_MEDIA_ENGINE_PLAYER_I_PLAYBIN_CTRLER_H

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "format.h"
#include "media_key_session_service.h"
#include "playbin_msg.h"

namespace MIVO {
namespace Media {

class GstAppsrcEngine;

// Made by the engine; the controller calls the three element makers (each a
// new element or null) and SetMsgNotifier (an empty function removes it).
class PlayBinSinkProvider {
 public:
  using SinkPtr = GstElement*;
  virtual ~PlayBinSinkProvider() = default;
  virtual SinkPtr CreateVideoSink() = 0;
  virtual SinkPtr CreateAudioSink() = 0;
  virtual SinkPtr CreateSubtitleSink() = 0;
  virtual void SetAppInfo(int32_t uid, int32_t pid, uint32_t tokenId) {
    (void)uid;
    (void)pid;
    (void)tokenId;
  }
  virtual void SetVideoScaleType(uint32_t videoScaleType) { (void)videoScaleType; }
  virtual void SetMsgNotifier(const PlayBinMsgNotifier& notifier) = 0;
  virtual SinkPtr GetVideoSink() { return nullptr; }
};

using ElemSetupListener = std::function<void(GstElement&)>;
using AutoPlugSortListener = std::function<GValueArray*(GValueArray*)>;

class __attribute__((visibility("default"))) IPlayBinCtrler {
 public:
  enum class PlayBinKind : uint8_t {
    PLAYBIN2 = 0,
  };

  // Bit 0 of renderMode: native stream mode; bit 1: no subtitles.
  static constexpr uint8_t PLAYBIN_RENDER_MODE_NATIVE_STREAM = 1;
  static constexpr uint8_t PLAYBIN_RENDER_MODE_DISABLE_TEXT = 2;

  struct PlayBinCreateParam {
    uint8_t renderMode = 0;
    PlayBinMsgNotifier notifier;
    std::shared_ptr<PlayBinSinkProvider> sinkProvider;
  };

  enum PlayBinSeekMode : int32_t {
    NextSync = 0,
    PrevSync = 1,
    ClosestSync = 2,
    Closest = 3,
  };
  // The seek options and the GstSeekFlags each maps to.
  static const std::unordered_map<int32_t, int32_t>& SeekModeTable();

  // Null for another kind, without a sink provider, or when set-up fails.
  static std::shared_ptr<IPlayBinCtrler> Create(PlayBinKind kind, const PlayBinCreateParam& createParam);

  virtual ~IPlayBinCtrler() = default;

  virtual int32_t SetSource(const std::string& uri) = 0;
  virtual int32_t SetSource(const std::shared_ptr<GstAppsrcEngine>& appsrcWrap) = 0;
  virtual int32_t AddSubSource(const std::string& url) = 0;
  virtual int32_t PrepareAsync() = 0;
  virtual int32_t Play() = 0;
  virtual int32_t Pause() = 0;
  virtual int32_t Seek(int64_t timeUs, int32_t seekOption) = 0;
  virtual int32_t Stop(bool needWait) = 0;
  virtual int32_t SetRate(double rate) = 0;
  virtual int32_t SetLoop(bool loop) = 0;
  virtual void SetVolume(const float& leftVolume, const float& rightVolume) = 0;
  virtual int32_t SelectBitRate(uint32_t bandwidth) = 0;
  virtual int32_t SetDecryptConfig(const sptr<DrmStandard::IMediaKeySessionService>& keySessionProxy, bool svp) = 0;
  virtual void SetAudioInterruptMode(const int32_t interruptMode) = 0;
  virtual int32_t SetAudioRendererInfo(const uint32_t rendererInfo, const int32_t rendererFlag) = 0;
  virtual int32_t SetAudioEffectMode(const int32_t effectMode) = 0;
  virtual void SetElemSetupListener(ElemSetupListener listener) = 0;
  virtual void SetElemUnSetupListener(ElemSetupListener listener) = 0;
  virtual void SetAutoPlugSortListener(AutoPlugSortListener listener) = 0;
  virtual void RemoveGstPlaySinkVideoConvertPlugin() = 0;
  // Milliseconds.
  virtual int64_t QueryPosition() = 0;
  virtual void SetNotifier(PlayBinMsgNotifier notifier) = 0;
  virtual void SetAutoSelectBitrate(bool enable) = 0;
  virtual int32_t SelectTrack(int32_t index) = 0;
  virtual int32_t DeselectTrack(int32_t index) = 0;
  virtual int32_t GetCurrentTrack(int32_t trackType, int32_t& index) = 0;
  virtual int32_t GetVideoTrackInfo(std::vector<Format>& videoTrack) = 0;
  virtual int32_t GetAudioTrackInfo(std::vector<Format>& audioTrack) = 0;
  virtual int32_t GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack) = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif

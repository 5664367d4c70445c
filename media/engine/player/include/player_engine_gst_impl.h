// The player engine the media service gets from CreatePlayerEngine: it keeps
// what the service configures before a pipeline exists, builds the sink
// provider and the play-bin controller on prepare, forwards the controls and
// turns the controller's messages into observer reports.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYER_ENGINE_GST_IMPL_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYER_ENGINE_GST_IMPL_H

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gst_appsrc_engine.h"
#include "i_playbin_ctrler.h"
#include "i_player_engine.h"
#include "nocopyable.h"
#include "player_codec_ctrl.h"
#include "player_sinkprovider.h"
#include "task_queue.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) PlayerEngineGstImpl : public IPlayerEngine, public NoCopyable {
 public:
  PlayerEngineGstImpl(int32_t uid = 0, int32_t pid = 0, uint32_t tokenId = 0);
  ~PlayerEngineGstImpl() override;

  int32_t SetSource(const std::string& url) override;
  int32_t SetSource(const std::shared_ptr<IMediaDataSource>& dataSrc) override;
  int32_t SetObs(const std::weak_ptr<IPlayerEngineObs>& obs) override;
  int32_t AddSubSource(const std::string& url) override;
  int32_t Play() override;
  int32_t PrepareAsync() override;
  int32_t Pause() override;
  int32_t Stop() override;
  int32_t Reset() override;
  int32_t SetVolume(float leftVolume, float rightVolume) override;
  int32_t Seek(int32_t mSeconds, PlayerSeekMode mode) override;
  int32_t GetCurrentTime(int32_t& currentTime) override;
  int32_t GetVideoTrackInfo(std::vector<Format>& videoTrack) override;
  int32_t GetAudioTrackInfo(std::vector<Format>& audioTrack) override;
  int32_t GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack) override;
  int32_t GetVideoWidth() override;
  int32_t GetVideoHeight() override;
  int32_t GetDuration(int32_t& duration) override;
  int32_t SetPlaybackSpeed(PlaybackRateMode mode) override;
  int32_t GetPlaybackSpeed(PlaybackRateMode& mode) override;
  int32_t SetVideoSurface(sptr<Surface> surface) override;
  int32_t SetDecryptConfig(const sptr<DrmStandard::IMediaKeySessionService>& keySessionProxy, bool svp) override;
  int32_t SetLooping(bool loop) override;
  int32_t SetParameter(const Format& param) override;
  int32_t SelectBitRate(uint32_t bitRate) override;
  int32_t SetVideoScaleType(Plugins::VideoScaleType videoScaleType) override;
  int32_t SetAudioRendererInfo(const int32_t contentType, const int32_t streamUsage,
                               const int32_t rendererFlag) override;
  int32_t SetAudioInterruptMode(const int32_t interruptMode) override;
  int32_t SelectTrack(int32_t index) override;
  int32_t DeselectTrack(int32_t index) override;
  int32_t GetCurrentTrack(int32_t trackType, int32_t& index) override;
  int32_t SetAudioEffectMode(const int32_t effectMode) override;
  bool GetQVBCMode() override;
  int32_t HandleCodecBuffers(bool enable) override;
  int32_t SeekToCurrentTime(int32_t mSeconds, PlayerSeekMode mode) override;

  // The controller's notifier: one message at a time on its "PlaybinCtrl"
  // thread. A payload of another type than the sender's is logged and
  // reports nothing.
  void OnNotifyMessage(const PlayBinMessage& msg);
  // The element hooks of the controller, on streaming threads.
  void OnNotifyElemSetup(GstElement& elem);
  void OnNotifyElemUnSetup(GstElement& elem);
  // Null keeps the decoder bin's order; otherwise a new array the caller
  // owns.
  GValueArray* OnNotifyAutoPlugSort(GValueArray& factories);

  // The rate mode a rate stands for (SPEED_FORWARD_1_00_X when none).
  static PlaybackRateMode ChangeSpeedToMode(double rate);
  // "file://" urls and texts without "://".
  static bool IsFileUrl(const std::string& url);
  // MSERR_URL_PATH_INVALID, MSERR_FILE_NOT_READABLE or MSERR_OK.
  static int32_t GetRealPath(const std::string& url, std::string& realUrlPath);

 private:
  // The fuzz target and the benchmark reach the decoder-policy flag and the
  // video sink through it.
  friend class PlayerEngineTestPeer;
  using SubMsgHandler = void (PlayerEngineGstImpl::*)(const PlayBinMessage&);

  // The engine lock records its owner, so that a setter the prepare calls
  // runs under the caller's hold.
  class OwnedMutex {
   public:
    void lock();
    void unlock();
    bool HeldByMe() const { return owner_.load() == std::this_thread::get_id(); }

   private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
  };

  int32_t PlayBinCtrlerInit();
  int32_t PlayBinCtrlerPrepare();
  void PlayBinCtrlerDeInit();
  // Detaches the controller: listeners emptied, decoders forgotten,
  // controller and provider released. REQUIRES: engine lock held.
  void ReleaseController();
  void InitSubMsgHandlers();
  void OnCapsFixError();
  void ResetPlaybinToSoftDec();
  void StopResetTaskQueue();
  unsigned long InstanceId() const;

  void ReportInfo(int32_t type, int32_t extra, const Format& body);
  void HandleErrorMessage(const PlayBinMessage& msg);
  void HandleInfoMessage(const PlayBinMessage& msg);
  void HandleSeekDoneMessage(const PlayBinMessage& msg);
  void HandleSpeedDoneMessage(const PlayBinMessage& msg);
  void HandlePositionUpdateMessage(const PlayBinMessage& msg);
  void HandleSubTypeMessage(const PlayBinMessage& msg);
  void HandleAudioMessage(const PlayBinMessage& msg);
  void HandleBufferingStart(const PlayBinMessage& msg);
  void HandleBufferingEnd(const PlayBinMessage& msg);
  void HandleBufferingTime(const PlayBinMessage& msg);
  void HandleBufferingPercent(const PlayBinMessage& msg);
  void HandleBufferingUsedMqNum(const PlayBinMessage& msg);
  void HandleVideoSizeChanged(const PlayBinMessage& msg);
  void HandleVideoRenderingStart(const PlayBinMessage& msg);
  void HandleBitRateCollect(const PlayBinMessage& msg);
  void HandleIsLiveStream(const PlayBinMessage& msg);
  void HandleSubtitleUpdate(const PlayBinMessage& msg);
  void HandleTrackChanged(const PlayBinMessage& msg);
  void HandleDefaultTrack(const PlayBinMessage& msg);
  void HandleTrackDone(const PlayBinMessage& msg);
  void HandleAddSubDone(const PlayBinMessage& msg);
  void HandleOnError(const PlayBinMessage& msg);
  void HandleTrackNumUpdate(const PlayBinMessage& msg);
  void HandleTrackInfoUpdate(const PlayBinMessage& msg);
  void HandleDrmInfoUpdated(const PlayBinMessage& msg);
  void HandleSetDecryptConfigDone(const PlayBinMessage& msg);
  void HandleInterruptMessage(const PlayBinMessage& msg);
  void HandleAudioFirstFrameMessage(const PlayBinMessage& msg);
  void HandleDeviceChangeMessage(const PlayBinMessage& msg);

  OwnedMutex mutex_;
  std::mutex sinkProviderMutex_;
  std::shared_ptr<IPlayBinCtrler> playBinCtrler_;
  std::shared_ptr<PlayerSinkProvider> sinkProvider_;
  std::weak_ptr<IPlayerEngineObs> obs_;
  sptr<Surface> producerSurface_;
  std::string url_;
  std::shared_ptr<GstAppsrcEngine> appsrcWrap_;
  PlayerCodecCtrl codecCtrl_;
  std::atomic<int32_t> videoWidth_{0};
  std::atomic<int32_t> videoHeight_{0};
  std::atomic<int32_t> updatePercent_{-1};
  std::atomic<uint32_t> mqNumUsedBuffering_{0};
  std::atomic<uint64_t> lastCachedDuration_{0};
  int32_t appuid_ = 0;
  int32_t apppid_ = 0;
  uint32_t apptokenid_ = 0;
  std::map<uint32_t, uint64_t> mqBufferingTime_;
  int32_t videoScaleType_ = 0;
  int32_t contentType_ = 2;
  int32_t streamUsage_ = 1;
  int32_t rendererFlag_ = 0;
  std::atomic<int32_t> currentTime_{-1};
  std::atomic<int32_t> duration_{-1};
  std::atomic<bool> isPlaySinkFlagsSet_{false};
  std::atomic<bool> useSoftDec_{false};
  // Created and stopped under resetQueueMutex_.
  std::mutex resetQueueMutex_;
  std::unique_ptr<TaskQueue> taskQueue_;
  std::atomic<bool> isLiveStream_{false};
  std::map<int32_t, SubMsgHandler> subMsgHandler_;
};

}  // namespace Media
}  // namespace MIVO

#endif

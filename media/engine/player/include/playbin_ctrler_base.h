// The play-bin controller: one playbin, its nine states, the hooks on the
// elements playbin builds, cache control, tracks, bit rates and the audio
// sink's options, reported through PlayBinMessage records.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN_CTRLER_BASE_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN_CTRLER_BASE_H

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gst_msg_processor.h"
#include "i_playbin_ctrler.h"
#include "player_track_parse.h"
#include "state_machine.h"

namespace MIVO {
namespace Media {

// The user data of every signal handler the controller connects: only a
// weak reference, so a hook outliving the controller does nothing.
template <typename T>
class ThizWrapper {
 public:
  explicit ThizWrapper(const std::weak_ptr<T>& thiz) : thiz_(thiz) {}
  std::shared_ptr<T> Lock() const { return thiz_.lock(); }
  static void OnDestory(gpointer data, GClosure* closure) {
    (void)closure;
    delete static_cast<ThizWrapper<T>*>(data);
  }
  static std::shared_ptr<T> TakeStrongThiz(gpointer data) {
    return data == nullptr ? nullptr : static_cast<ThizWrapper<T>*>(data)->Lock();
  }

 private:
  std::weak_ptr<T> thiz_;
};

enum GstPlayerStatus : int32_t {
  GST_PLAYER_STATUS_BUFFERING = 1,
  GST_PLAYER_STATUS_STOPPING = 2,
  GST_PLAYER_STATUS_PAUSED = 3,
  GST_PLAYER_STATUS_PLAYING = 4,
};

class __attribute__((visibility("default"))) PlayBinCtrlerBase
    : public IPlayBinCtrler,
      public StateMachine,
      public std::enable_shared_from_this<PlayBinCtrlerBase> {
 public:
  explicit PlayBinCtrlerBase(const PlayBinCreateParam& createParam);
  ~PlayBinCtrlerBase() override;

  int32_t Init();

  int32_t SetSource(const std::string& uri) override;
  int32_t SetSource(const std::shared_ptr<GstAppsrcEngine>& appsrcWrap) override;
  int32_t AddSubSource(const std::string& url) override;
  int32_t PrepareAsync() override;
  int32_t Play() override;
  int32_t Pause() override;
  int32_t Seek(int64_t timeUs, int32_t seekOption) override;
  int32_t Stop(bool needWait) override;
  int32_t SetRate(double rate) override;
  int32_t SetLoop(bool loop) override;
  void SetVolume(const float& leftVolume, const float& rightVolume) override;
  int32_t SelectBitRate(uint32_t bandwidth) override;
  int32_t SetDecryptConfig(const sptr<DrmStandard::IMediaKeySessionService>& keySessionProxy, bool svp) override;
  void SetAudioInterruptMode(const int32_t interruptMode) override;
  int32_t SetAudioRendererInfo(const uint32_t rendererInfo, const int32_t rendererFlag) override;
  int32_t SetAudioEffectMode(const int32_t effectMode) override;
  void SetElemSetupListener(ElemSetupListener listener) override;
  void SetElemUnSetupListener(ElemSetupListener listener) override;
  void SetAutoPlugSortListener(AutoPlugSortListener listener) override;
  void RemoveGstPlaySinkVideoConvertPlugin() override;
  int64_t QueryPosition() override;
  void SetNotifier(PlayBinMsgNotifier notifier) override;
  void SetAutoSelectBitrate(bool enable) override;
  int32_t SelectTrack(int32_t index) override;
  int32_t DeselectTrack(int32_t index) override;
  int32_t GetCurrentTrack(int32_t trackType, int32_t& index) override;
  int32_t GetVideoTrackInfo(std::vector<Format>& videoTrack) override;
  int32_t GetAudioTrackInfo(std::vector<Format>& audioTrack) override;
  int32_t GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack) override;

  // The signal handlers, reachable for the tests that drive them with
  // chosen arguments.
  static void OnInterruptEventCb(const GstElement* audioSink, const uint32_t eventType, const uint32_t forceType,
                                 const uint32_t hintType, gpointer userData);
  static void OnAudioFirstFrameEventCb(const GstElement* audioSink, const uint64_t latency, gpointer userData);
  static void OnDeviceChangeEventCb(const GstElement* audioSink, gpointer deviceInfo, const int32_t reason,
                                    gpointer userData);
  static void OnAudioSegmentEventCb(const GstElement* audioSink, gpointer userData);
  static void OnAudioDiedEventCb(const GstElement* audioSink, gpointer userData);
  static void OnBitRateParseCompleteCb(const GstElement* playbin, uint32_t* bitrateInfo, uint32_t bitrateNum,
                                       gpointer userData);
  static void OnSelectBitrateDoneCb(const GstElement* playbin, uint32_t bandwidth, gpointer userData);
  static void OnIsLiveStream(const GstElement* demux, gboolean isLiveStream, gpointer userData);
  // "drm-info-updated": `drmInfoArray` holds `count` records of kDrmInfoSize
  // bytes. Waits up to 10 s for SetDecryptConfig; 0, or 1 for bad arguments.
  static gint OnDrmInfoUpdatedSignalReceived(const GstElement* demux, gpointer drmInfoArray, guint count,
                                             gpointer userData);
  // "media-decrypt": 0 decrypted, 1 bad arguments, 2 no decrypt module, 3
  // decryption failed.
  static gint OnMediaDecryptSignalReceived(const GstElement* elem, gint64 inputFd, gint64 outputFd, guint length,
                                           gpointer keyId, guint keyIdLength, gpointer iv, guint ivLength,
                                           guint subsampleCount, gpointer subsamples, guint mode, guint secureFlag,
                                           guint cryptByteBlock, guint skipByteBlock, gpointer userData);
  static constexpr size_t kDrmInfoSize = 2068;

 protected:
  // Makes the element and stores it in playbin_.
  virtual int32_t OnInit() = 0;

  GstElement* playbin_ = nullptr;

 private:
  class BaseState;
  class IdleState;
  class InitializedState;
  class PreparingState;
  class PreparedState;
  class PlayingState;
  class PausedState;
  class StoppingState;
  class StoppedState;
  class PlaybackCompletedState;

  // Reporting.
  void ReportMessage(const PlayBinMessage& msg);
  void OnError(int32_t errorCode, const std::string& message);
  void WakeWaiters();
  void ProcessEndOfStream();

  // Writes playbin's "flags"; bits its flags type does not define are
  // dropped, so the other bits still take effect.
  static void WritePlaybinFlags(GstElement* playbin, guint flags);

  // Pipeline set-up and teardown, with mutex_ held.
  int32_t PrepareAsyncInternal();
  int32_t EnterInitializedState();
  void ExitInitializedState();
  void Reset() noexcept;
  int32_t DoInitializeForDataSource();
  void SetupCustomElement();
  void SetupSourceSetupSignal();
  int32_t SetupSignalMessage();
  int32_t SetupElementUnSetupSignal();
  void DoInitializeForHttp();
  void SetupAudioSinkSignals();
  bool ConnectSignal(gpointer object, const char* signal, GCallback callback, GstElement* owner,
                     const char* wrapFailText);

  // External subtitles on a playbin without "add-suburi".
  int32_t LinkSubtitleSource(const std::string& url, const PlayBinMessage& done);
  static GstPadProbeReturn SubtitleSourceProbeCb(GstPad* pad, GstPadProbeInfo* info, gpointer userData);
  // The track count ("n-text" and our own subtitle files) and the track
  // lists; then the completion of the subtitle request.
  void ReportTrackInfoUpdate();
  void ReportSubtitleAdded();

  // Operations of the states.
  int32_t SeekInternal(int64_t timeUs, int32_t seekOption);
  int32_t SetRateInternal(double rate);
  void QueryDuration();
  bool IsLiveSource() const;
  void OnMessageReceived(const InnerMessage& msg);
  bool OnAppsrcMessageReceived(const InnerMessage& msg);
  void ReportTrackChange();
  void OnAudioChanged();
  void OnSubtitleChanged();
  void HandleCacheCtrl(int32_t percent);
  void HandleCacheCtrlCb(const InnerMessage& msg);
  void HandleCacheCtrlWhenNoBuffering(int32_t percent);
  void HandleCacheCtrlWhenBuffering(int32_t percent);
  bool SetPlayerState(GstPlayerStatus status);
  bool EnableBufferingBySysParam() const;
  int32_t DoSetAudioRendererInfo(uint32_t rendererInfo, int32_t rendererFlag);

  // The message processor, guarded for the threads that add ticks and
  // filters while the pipeline goes away.
  void ProcessorAddFilter(const std::string& name);
  void ProcessorAddTick(int32_t type, uint32_t intervalMs);
  void ProcessorRemoveTick(int32_t type);

  // Element hooks.
  static void ElementSetup(const GstElement* playbin, GstElement* elem, gpointer userData);
  static void ElementUnSetup(const GstElement* playbin, const GstElement* subbin, GstElement* child,
                             gpointer userData);
  static void SourceSetup(const GstElement* playbin, GstElement* src, gpointer userData);
  static void AudioChanged(const GstElement* playbin, gpointer userData);
  static GValueArray* AutoPlugSort(const GstElement* uriDecoder, GstPad* pad, GstCaps* caps, GValueArray* factories,
                                   gpointer userData);
  void OnElementSetup(GstElement& elem);
  void OnElementUnSetup(GstElement& elem);
  void OnSourceSetup(GstElement& src);
  GValueArray* OnAutoPlugSort(GValueArray& factories);
  bool OnVideoDecoderSetup(GstElement& elem);
  void OnAdaptiveElementSetup(GstElement& elem);
  void OnCodecElementSetup(GstElement& elem);
  void AddSignalIds(GstElement* element, gulong signalId);
  void RemoveSignalIds(GstElement* element);
  void DisconnectAllSignals();

  std::mutex mutex_;
  std::mutex cacheCtrlMutex_;
  std::mutex stopMutex_;
  std::mutex listenerMutex_;
  std::mutex appsrcMutex_;
  std::mutex processorMutex_;
  std::mutex signalIdsMutex_;
  std::mutex bitRateMutex_;

  PlayBinMsgReporter reporter_;
  uint8_t renderMode_ = 0;
  std::shared_ptr<PlayBinSinkProvider> sinkProvider_;
  ElemSetupListener elemSetupListener_;
  ElemSetupListener elemUnSetupListener_;
  AutoPlugSortListener autoPlugSortListener_;
  std::unique_ptr<GstMsgProcessor> msgProcessor_;
  std::string uri_;
  std::atomic<bool> isHttpSource_{false};
  std::shared_ptr<PlayerTrackParse> trackParse_;
  std::shared_ptr<GstAppsrcEngine> appsrcWrap_;
  GstElement* audioSink_ = nullptr;
  GstElement* videoSink_ = nullptr;
  GstElement* subtitleSink_ = nullptr;
  std::atomic<int64_t> duration_{0};
  std::atomic<int64_t> lastTime_{0};
  std::atomic<int64_t> seekPos_{0};
  std::atomic<double> rate_{1.0};
  bool isInitialized_ = false;
  std::atomic<bool> isStopping_{false};
  std::atomic<bool> isSeeking_{false};
  std::atomic<bool> isExactSeek_{false};
  std::atomic<bool> isRating_{false};
  // Set when a flushing seek leaves a pipeline settled in playing: its completion counts
  // only once the pipeline has reported losing its state for it, so that the
  // completion of an earlier flush still queued is not taken for this one.
  std::atomic<bool> awaitingFlush_{false};
  void MarkFlushStart();
  std::atomic<bool> isAddingSubtitle_{false};
  std::atomic<bool> isBuffering_{false};
  std::atomic<bool> isSelectBitRate_{false};
  std::atomic<bool> isPlayRequested_{false};
  std::atomic<bool> isPauseRequested_{false};
  std::atomic<bool> isReplayFromCompleted_{false};
  std::atomic<bool> isTrackChanging_{false};
  std::atomic<bool> isEos_{false};
  std::atomic<bool> isLooping_{false};
  std::atomic<uint32_t> subtitleTrackNum_{0};
  // Subtitle files parsed in a bin of our own (a playbin without
  // "add-suburi"); counted with "n-text".
  std::atomic<uint32_t> externalSubtitleNum_{0};
  std::future<int32_t> seekFuture_;
  std::condition_variable preparingCond_;
  std::condition_variable stoppingCond_;

  // Tracks and bit rates.
  std::atomic<int32_t> audioIndex_{-1};
  // The pipeline chose its audio track before the track parser saw any
  // data: the default track is reported once preroll is done.
  std::atomic<bool> defaultAudioPending_{false};
  std::atomic<bool> hasSubtitleTrackSelected_{true};
  std::atomic<int32_t> trackChangeType_{0};
  std::atomic<int64_t> trackChangeStartTime_{-1};
  std::vector<uint32_t> bitRateVec_;
  std::atomic<uint32_t> connectSpeed_{0};

  // Buffering and the audio sink.
  std::atomic<int32_t> cachePercent_{100};
  uint32_t rendererInfo_ = 0;
  int32_t rendererFlag_ = 0;

  std::map<GstElement*, std::vector<gulong>> signalIds_;

  // DRM: the key session and its module (the module is read on decoder
  // threads, so it is copied under decryptMutex_); the demuxer's wait.
  sptr<DrmStandard::IMediaKeySessionService> keySessionServiceProxy_;
  sptr<DrmStandard::IMediaDecryptModuleService> decryptModuleProxy_;
  std::mutex decryptMutex_;
  std::atomic<int32_t> svpMode_{-1};
  std::mutex drmMutex_;
  std::condition_variable drmPreparedCond_;
  bool isDrmPrepared_ = false;
  bool stopWait_ = false;

  std::shared_ptr<BaseState> idleState_;
  std::shared_ptr<BaseState> initializedState_;
  std::shared_ptr<BaseState> preparingState_;
  std::shared_ptr<BaseState> preparedState_;
  std::shared_ptr<BaseState> playingState_;
  std::shared_ptr<BaseState> pausedState_;
  std::shared_ptr<BaseState> stoppingState_;
  std::shared_ptr<BaseState> stoppedState_;
  std::shared_ptr<BaseState> playbackCompletedState_;
};

}  // namespace Media
}  // namespace MIVO

#endif

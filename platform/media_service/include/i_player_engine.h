// The player engine as the media service drives it, and the observer it
// reports to. Slots are in the order the engines implement them.
#ifndef MIVO_MEDIA_I_PLAYER_ENGINE_H
#define MIVO_MEDIA_I_PLAYER_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format.h"
#include "media_data_source.h"
#include "media_errors.h"
#include "media_types.h"
#include "refbase.h"

namespace MIVO {
class Surface;
namespace DrmStandard {
class IMediaKeySessionService;
}  // namespace DrmStandard

namespace Media {

// Implemented by the service. Observers are held weakly by the engines.
class IPlayerEngineObs {
 public:
  virtual ~IPlayerEngineObs() = default;
  // Not called by the engines.
  virtual void OnError(int32_t errorType, int32_t errorCode) = 0;
  virtual void OnErrorMessage(int32_t errorCode, const std::string& errorMsg) = 0;
  virtual void OnInfo(int32_t type, int32_t extra, const Format& infoBody) = 0;
};

// Every operation but GetVideoWidth, GetVideoHeight and GetQVBCMode returns
// a code of media_errors.h.
class IPlayerEngine {
 public:
  virtual ~IPlayerEngine() = default;
  virtual int32_t SetSource(const std::string& url) = 0;
  virtual int32_t SetSource(const std::shared_ptr<IMediaDataSource>& dataSrc) = 0;
  virtual int32_t SetObs(const std::weak_ptr<IPlayerEngineObs>& obs) = 0;
  virtual int32_t AddSubSource(const std::string& url) = 0;
  virtual int32_t Play() = 0;
  virtual int32_t Prepare() { return MSERR_OK; }
  virtual int32_t PrepareAsync() = 0;
  virtual int32_t Pause() = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t Reset() = 0;
  virtual int32_t SetVolume(float leftVolume, float rightVolume) = 0;
  virtual int32_t Seek(int32_t mSeconds, PlayerSeekMode mode) = 0;
  virtual int32_t GetCurrentTime(int32_t& currentTime) = 0;
  virtual int32_t GetVideoTrackInfo(std::vector<Format>& videoTrack) = 0;
  virtual int32_t GetAudioTrackInfo(std::vector<Format>& audioTrack) = 0;
  virtual int32_t GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack) = 0;
  virtual int32_t GetVideoWidth() = 0;
  virtual int32_t GetVideoHeight() = 0;
  virtual int32_t GetDuration(int32_t& duration) = 0;
  virtual int32_t SetPlaybackSpeed(PlaybackRateMode mode) = 0;
  virtual int32_t GetPlaybackSpeed(PlaybackRateMode& mode) = 0;
  virtual int32_t SetVideoSurface(sptr<Surface> surface) = 0;
  virtual int32_t SetDecryptConfig(const sptr<DrmStandard::IMediaKeySessionService>& keySessionProxy,
                                   bool svp) = 0;
  virtual int32_t SetLooping(bool loop) = 0;
  virtual int32_t SetParameter(const Format& param) = 0;
  virtual int32_t SelectBitRate(uint32_t bitRate) = 0;
  virtual int32_t SetVideoScaleType(Plugins::VideoScaleType videoScaleType) = 0;
  virtual int32_t SetAudioRendererInfo(const int32_t contentType, const int32_t streamUsage,
                                       const int32_t rendererFlag) = 0;
  virtual int32_t SetAudioInterruptMode(const int32_t interruptMode) = 0;
  virtual int32_t SelectTrack(int32_t index) = 0;
  virtual int32_t DeselectTrack(int32_t index) = 0;
  virtual int32_t GetCurrentTrack(int32_t trackType, int32_t& index) = 0;
  virtual int32_t SetAudioEffectMode(const int32_t effectMode) = 0;
  virtual int32_t GetAudioEffectMode(int32_t& effectMode)
  {
    (void)effectMode;
    return MSERR_OK;
  }
  virtual bool GetQVBCMode() = 0;
  virtual int32_t HandleCodecBuffers(bool enable) = 0;
  virtual int32_t SeekToCurrentTime(int32_t mSeconds, PlayerSeekMode mode) = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_I_PLAYER_ENGINE_H

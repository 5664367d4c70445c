// The recorder engine as the media service drives it, and its observer.
#ifndef MIVO_MEDIA_I_RECORDER_ENGINE_H
#define MIVO_MEDIA_I_RECORDER_ENGINE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "media_types.h"
#include "refbase.h"

namespace MIVO {
class Surface;
namespace Media {

// Defined by the recorder engine.
struct RecorderParam;
struct AudioRecorderChangeInfo;
struct EncoderCapabilityData;

class IRecorderEngineObs {
 public:
  virtual ~IRecorderEngineObs() = default;
  virtual void OnError(int32_t errorType, int32_t errorCode) = 0;
  virtual void OnInfo(int32_t type, int32_t extra) = 0;
};

// Results are codes of media_errors.h.
class IRecorderEngine {
 public:
  virtual ~IRecorderEngine() = default;
  virtual int32_t SetVideoSource(VideoSourceType source, int32_t& sourceId) = 0;
  virtual int32_t SetAudioSource(AudioSourceType source, int32_t& sourceId) = 0;
  virtual int32_t SetOutputFormat(OutputFormatType format) = 0;
  virtual int32_t SetObs(const std::weak_ptr<IRecorderEngineObs>& obs) = 0;
  virtual int32_t Configure(int32_t sourceId, const RecorderParam& recParam) = 0;
  // Null on failure.
  virtual sptr<Surface> GetSurface(int32_t sourceId) = 0;
  virtual int32_t Prepare() = 0;
  virtual int32_t Start() = 0;
  virtual int32_t Pause() = 0;
  virtual int32_t Resume() = 0;
  virtual int32_t Stop(bool isDrainAll) = 0;
  virtual int32_t Reset() = 0;
  virtual int32_t SetParameter(int32_t sourceId, const RecorderParam& recParam) = 0;
  virtual int32_t GetCurrentCapturerChangeInfo(AudioRecorderChangeInfo& changeInfo) = 0;
  virtual int32_t GetMaxAmplitude() = 0;
  virtual int32_t GetAvailableEncoder(std::vector<EncoderCapabilityData>& encoderInfo) = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_I_RECORDER_ENGINE_H

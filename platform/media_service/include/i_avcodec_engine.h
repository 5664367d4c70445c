// The codec engine as the media service drives it, and its observer.
#ifndef MIVO_MEDIA_I_AVCODEC_ENGINE_H
#define MIVO_MEDIA_I_AVCODEC_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>

#include "avcodec_info.h"
#include "avsharedmemory.h"
#include "format.h"
#include "media_types.h"
#include "refbase.h"

namespace MIVO {
class Surface;
namespace Media {

// Called on the media elements' streaming threads (errors on the thread that
// posts them), buffer reports with a port lock held: an observer must not
// call the engine from inside a callback; it queues the work instead.
class IAVCodecEngineObs {
 public:
  virtual ~IAVCodecEngineObs() = default;
  virtual void OnError(int32_t errorType, int32_t errorCode) = 0;
  virtual void OnOutputFormatChanged(const Format& format) = 0;
  virtual void OnInputBufferAvailable(uint32_t index) = 0;
  virtual void OnOutputBufferAvailable(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag) = 0;
};

// Results are codes of media_errors.h unless said otherwise.
class IAVCodecEngine {
 public:
  virtual ~IAVCodecEngine() = default;
  // name is a mime type when isMimeType, else a codec name of the registry.
  virtual int32_t Init(AVCodecType type, bool isMimeType, const std::string& name) = 0;
  virtual int32_t Configure(const Format& format) = 0;
  virtual int32_t Prepare() = 0;
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t Flush() = 0;
  virtual int32_t Reset() = 0;
  virtual int32_t NotifyEos() = 0;
  // Null on failure.
  virtual sptr<Surface> CreateInputSurface() = 0;
  virtual int32_t SetOutputSurface(const sptr<Surface>& surface) = 0;
  // Null on failure.
  virtual std::shared_ptr<AVSharedMemory> GetInputBuffer(uint32_t index) = 0;
  virtual int32_t QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag) = 0;
  // Null on failure.
  virtual std::shared_ptr<AVSharedMemory> GetOutputBuffer(uint32_t index) = 0;
  virtual int32_t GetOutputFormat(Format& format) = 0;
  virtual int32_t ReleaseOutputBuffer(uint32_t index, bool render) = 0;
  virtual int32_t SetParameter(const Format& format) = 0;
  virtual int32_t SetObs(const std::weak_ptr<IAVCodecEngineObs>& obs) = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_I_AVCODEC_ENGINE_H

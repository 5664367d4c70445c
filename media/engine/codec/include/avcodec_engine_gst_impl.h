// The codec engine: one decoder or encoder of a client, chosen by codec
// name or mime type through the capability registry.
#ifndef MIVO_MEDIA_AVCODEC_ENGINE_GST_IMPL_H
#define MIVO_MEDIA_AVCODEC_ENGINE_GST_IMPL_H

#include <memory>
#include <mutex>
#include <string>

#include "avcodec_engine_ctrl.h"
#include "avcodec_info.h"
#include "i_avcodec_engine.h"
#include "nocopyable.h"
#include "processor_base.h"

namespace MIVO {
namespace Media {

// Every operation holds one engine lock; the observer is called from the
// media elements' threads and must not call the engine back.
class AVCodecEngineGstImpl : public IAVCodecEngine, public NoCopyable {
 public:
  AVCodecEngineGstImpl();
  ~AVCodecEngineGstImpl() override;

  int32_t Init(AVCodecType type, bool isMimeType, const std::string& name) override;
  int32_t Configure(const Format& format) override;
  int32_t Prepare() override;
  int32_t Start() override;
  int32_t Stop() override;
  int32_t Flush() override;
  int32_t Reset() override;
  int32_t NotifyEos() override;
  sptr<Surface> CreateInputSurface() override;
  int32_t SetOutputSurface(const sptr<Surface>& surface) override;
  std::shared_ptr<AVSharedMemory> GetInputBuffer(uint32_t index) override;
  int32_t QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag) override;
  std::shared_ptr<AVSharedMemory> GetOutputBuffer(uint32_t index) override;
  int32_t GetOutputFormat(Format& format) override;
  int32_t ReleaseOutputBuffer(uint32_t index, bool render) override;
  int32_t SetParameter(const Format& format) override;
  int32_t SetObs(const std::weak_ptr<IAVCodecEngineObs>& obs) override;

 private:
  std::string FindMimeTypeByName(AVCodecType type, const std::string& name);
  int32_t HandleMimeType(AVCodecType type, const std::string& name);
  int32_t HandlePluginName(AVCodecType type, const std::string& name);
  int32_t QueryIsSoftPlugin(const std::string& name, bool& isSoftWare);

  AVCodecType type_ = AVCODEC_TYPE_VIDEO_ENCODER;
  bool useSoftWare_ = false;
  std::string pluginName_;
  std::unique_ptr<AVCodecEngineCtrl> ctrl_;
  std::unique_ptr<ProcessorBase> processor_;
  std::mutex mutex_;
  std::weak_ptr<IAVCodecEngineObs> obs_;
  Format format_;
  CapabilityData capData_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AVCODEC_ENGINE_GST_IMPL_H

// Runs one codec engine's pipeline "codec-pipeline": a codec bin between the
// input and output ports the controller owns.
#ifndef MIVO_MEDIA_AVCODEC_ENGINE_CTRL_H
#define MIVO_MEDIA_AVCODEC_ENGINE_CTRL_H

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "avcodec_engine_factory.h"
#include "i_avcodec_engine.h"

namespace MIVO {
namespace Media {

class AVCodecEngineCtrl {
 public:
  AVCodecEngineCtrl();
  ~AVCodecEngineCtrl();
  AVCodecEngineCtrl(const AVCodecEngineCtrl&) = delete;
  AVCodecEngineCtrl& operator=(const AVCodecEngineCtrl&) = delete;

  int32_t Init(AVCodecType type, bool useSoftware, const std::string& name);
  void SetObs(const std::weak_ptr<IAVCodecEngineObs>& obs);
  int32_t SetConfigParameter(const Format& format);
  sptr<Surface> CreateInputSurface(std::shared_ptr<ProcessorConfig> inputConfig);
  int32_t SetOutputSurface(const sptr<Surface>& surface);
  int32_t Prepare(std::shared_ptr<ProcessorConfig> inputConfig, std::shared_ptr<ProcessorConfig> outputConfig);
  int32_t Start();
  int32_t Stop();
  int32_t Flush();
  int32_t NotifyEos();
  // Always releases everything; the result is Stop's failure, if any.
  int32_t Release();
  std::shared_ptr<AVSharedMemory> GetInputBuffer(uint32_t index);
  int32_t QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag);
  std::shared_ptr<AVSharedMemory> GetOutputBuffer(uint32_t index);
  int32_t ReleaseOutputBuffer(uint32_t index, bool render);
  int32_t SetParameter(const Format& format);

  // The codec bin, to look at its elements; null before Init and after
  // Release.
  GstElement* GetCodecBin() const { return codecBin_; }

  static GstBusSyncReply BusSyncHandler(GstBus* bus, GstMessage* message, gpointer userData);

  // How long a state change may take before it counts as failed.
  static constexpr std::chrono::milliseconds STATE_CHANGE_TIMEOUT{3000};

 private:
  int32_t InnerFlush();
  // Moves the pipeline to `state` and waits until the codec bin reports it
  // or an error arrives; MSERR_UNKNOWN on failure, error or time-out.
  int32_t ChangeStateAndWait(GstState state, bool logWait);
  void UseFrameThreads();

  AVCodecType codecType_ = AVCODEC_TYPE_VIDEO_ENCODER;
  GstElement* gstPipeline_ = nullptr;
  GstBus* bus_ = nullptr;
  GstElement* codecBin_ = nullptr;
  bool useSurfaceInput_ = false;
  bool useSurfaceOutput_ = false;
  std::condition_variable gstPipeCond_;
  std::mutex gstPipeMutex_;
  // Under gstPipeMutex_: what the bus handler saw last, so that a wake-up
  // before the wait is not lost.
  GstState binState_ = GST_STATE_VOID_PENDING;
  bool errorSeen_ = false;
  std::mutex obsMutex_;
  std::weak_ptr<IAVCodecEngineObs> obs_;
  std::unique_ptr<SrcBase> src_;
  std::unique_ptr<SinkBase> sink_;
  bool isEncoder_ = false;
  bool eosSent_ = false;
  bool isStart_ = false;
  bool useSoftWare_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AVCODEC_ENGINE_CTRL_H

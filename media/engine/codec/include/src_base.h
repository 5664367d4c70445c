// Input ports of the codec pipeline.
#ifndef MIVO_MEDIA_SRC_BASE_H
#define MIVO_MEDIA_SRC_BASE_H

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gst_mem_src.h"
#include "sink_base.h"

namespace MIVO {
namespace Media {

// Defaults let a port override just what it supports: optional steps such as Start or SetParameter
// answer MSERR_OK, while requests that need real support answer null or MSERR_INVALID_OPERATION.
class SrcBase : public NoCopyable {
 public:
  virtual ~SrcBase();
  virtual int32_t Init() = 0;
  virtual int32_t Configure(std::shared_ptr<ProcessorConfig> config) = 0;
  virtual sptr<Surface> CreateInputSurface(std::shared_ptr<ProcessorConfig> inputConfig)
  {
    (void)inputConfig;
    return nullptr;
  }
  virtual int32_t Start() { return MSERR_OK; }
  virtual int32_t Stop() { return MSERR_OK; }
  virtual int32_t Flush() { return MSERR_OK; }
  // The byte-buffer port keeps this refusal: its stream ends with AVCODEC_BUFFER_FLAG_EOS on
  // QueueInputBuffer, after which the controller sends the end-of-stream event.
  virtual int32_t NotifyEos() { return MSERR_INVALID_OPERATION; }
  // False makes the controller's InnerFlush return MSERR_OK without flushing the ports or the
  // codec bin; a port that cannot tell whether it holds data keeps true.
  virtual bool Needflush() { return true; }
  virtual GstElement* GetElement() { return src_; }
  virtual std::shared_ptr<AVSharedMemory> GetInputBuffer(uint32_t index)
  {
    (void)index;
    return nullptr;
  }
  virtual int32_t QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag)
  {
    (void)index;
    (void)info;
    (void)flag;
    return MSERR_INVALID_OPERATION;
  }
  virtual int32_t SetParameter(const Format& format)
  {
    (void)format;
    return MSERR_OK;
  }
  virtual int32_t SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs)
  {
    (void)obs;
    return MSERR_OK;
  }
  // Installed callbacks point at the port: the owner removes them before the
  // element can outlive it.
  virtual void RemoveCallbacks() {}

 protected:
  // Null until a derived class sets it; the controller hands it to the codec bin as "src" in
  // Prepare, so Init has to come first.
  GstElement* src_ = nullptr;
};

// An index is a position in bufferList_, so a slot must keep its place as long as the client may
// use its index.
class SrcBytebufferImpl : public SrcBase {
 public:
  SrcBytebufferImpl() = default;
  ~SrcBytebufferImpl() override;
  int32_t Init() override;
  int32_t Configure(std::shared_ptr<ProcessorConfig> config) override;
  int32_t Start() override;
  int32_t Stop() override;
  int32_t Flush() override;
  bool Needflush() override;
  std::shared_ptr<AVSharedMemory> GetInputBuffer(uint32_t index) override;
  // Checks the region against the block before it touches the buffer.
  int32_t QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag) override;
  int32_t SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs) override;
  void RemoveCallbacks() override;

 private:
  static GstFlowReturn BufferAvailable(GstMemSrc* memSrc, gpointer userData);
  int32_t HandleBufferAvailable(GstBuffer* buffer);
  int32_t HandleCodecBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag);
  int32_t FindBufferIndex(uint32_t& index, AVSharedMemory* mem);

  bool needCodecData_ = false;
  GstCaps* caps_ = nullptr;
  std::mutex mutex_;
  std::vector<std::shared_ptr<BufferWrapper>> bufferList_;
  std::weak_ptr<IAVCodecEngineObs> obs_;
  bool isStarted_ = false;
};

// Leaves GetInputBuffer and QueueInputBuffer at the defaults, so calls by index get null or
// MSERR_INVALID_OPERATION; frames arrive through the Surface and NotifyEos ends the stream.
class SrcSurfaceImpl : public SrcBase {
 public:
  SrcSurfaceImpl() = default;
  ~SrcSurfaceImpl() override = default;
  int32_t Init() override;
  int32_t Configure(std::shared_ptr<ProcessorConfig> config) override;
  sptr<Surface> CreateInputSurface(std::shared_ptr<ProcessorConfig> inputConfig) override;
  int32_t NotifyEos() override;
  int32_t SetParameter(const Format& format) override;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_SRC_BASE_H

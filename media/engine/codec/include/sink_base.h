// Output ports of the codec pipeline, and the slot record all codec ports
// keep per buffer they have seen.
#ifndef MIVO_MEDIA_SINK_BASE_H
#define MIVO_MEDIA_SINK_BASE_H

#include <gst/gst.h>

#include <cstdint>
#include <vector>
#include <memory>
#include <mutex>

#include "avsharedmemory.h"
#include "format.h"
#include "gst_mem_sink.h"
#include "i_avcodec_engine.h"
#include "media_errors.h"
#include "nocopyable.h"
#include "processor_base.h"
#include "refbase.h"
#include "surface.h"
#include "surface_buffer.h"

namespace MIVO {
namespace Media {

// One buffer a port has seen; the index of a slot is its position in the
// port's list.
struct BufferWrapper {
  enum Owner : int32_t {
    APP = 0,       // lent to the client
    SERVER = 1,    // announced, not yet taken
    PIPELINE = 2,  // back with the element or pushed downstream
  };
  explicit BufferWrapper(Owner owner) : owner_(owner) {}
  ~BufferWrapper()
  {
    if (gstBuffer_ != nullptr) {
      gst_buffer_unref(gstBuffer_);
    }
  }
  BufferWrapper(const BufferWrapper&) = delete;
  BufferWrapper& operator=(const BufferWrapper&) = delete;

  GstBuffer* gstBuffer_ = nullptr;  // parked buffer, one reference owned
  AVSharedMemory* mem_ = nullptr;   // identity of the block, not owned
  sptr<SurfaceBuffer> surfaceBuffer_;
  Owner owner_;
};

class SinkBase : public NoCopyable {
 public:
  virtual ~SinkBase();
  virtual int32_t Init() = 0;
  virtual int32_t Configure(std::shared_ptr<ProcessorConfig> config) = 0;
  virtual int32_t Flush() = 0;
  virtual int32_t SetOutputSurface(sptr<Surface> surface)
  {
    (void)surface;
    return MSERR_INVALID_OPERATION;
  }
  virtual int32_t SetOutputBuffersCount(uint32_t number)
  {
    (void)number;
    return MSERR_INVALID_OPERATION;
  }
  virtual int32_t SetCacheBuffersCount(uint32_t number)
  {
    (void)number;
    return MSERR_INVALID_OPERATION;
  }
  virtual std::shared_ptr<AVSharedMemory> GetOutputBuffer(uint32_t index)
  {
    (void)index;
    return nullptr;
  }
  virtual GstElement* GetElement() { return sink_; }
  virtual int32_t ReleaseOutputBuffer(uint32_t index, bool render) = 0;
  virtual int32_t SetParameter(const Format& format)
  {
    (void)format;
    return MSERR_OK;
  }
  virtual int32_t SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs) = 0;
  virtual bool IsEos() { return false; }

  // The client's flag of the buffer's type metadata: 1, 2, 4 or 8 as they
  // are, 0 for anything else or no metadata.
  static void GetFlagFromBuffer(GstBuffer* buffer, AVCodecBufferFlag& flag);

  // The configured caps name no size or rate for decoded video: the caps
  // the element negotiated give them once the first frame is there.
  static void UpdateOutputFormat(GstElement* sink, Format& format);

  // Installed callbacks point at the port: the owner removes them before the
  // element can outlive it.
  void RemoveCallbacks();

 protected:
  // Makes the port's sink element from the factory, not waiting for a
  // preroll (the ports drive their own data).
  int32_t MakeSink(const char* factory);

  GstElement* sink_ = nullptr;
};

// Index of an end-of-stream report.
constexpr uint32_t EOS_BUFFER_INDEX = 1000;

class SinkBytebufferImpl : public SinkBase {
 public:
  SinkBytebufferImpl() = default;
  ~SinkBytebufferImpl() override;
  int32_t Init() override;
  int32_t Configure(std::shared_ptr<ProcessorConfig> config) override;
  int32_t Flush() override;
  std::shared_ptr<AVSharedMemory> GetOutputBuffer(uint32_t index) override;
  int32_t ReleaseOutputBuffer(uint32_t index, bool render) override;
  int32_t SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs) override;
  bool IsEos() override;

  // Writes the 7-byte ADTS header in front of the raw frame at the block's
  // base, moving the frame up inside the block.
  static int32_t AddAdtsHead(AVSharedMemory* mem, uint32_t rawSize, int32_t objectType, int32_t sampleRateIndex,
                             int32_t channelConfig);

 private:
  static void EosCb(GstMemSink* memSink, gpointer userData);
  static GstFlowReturn NewSampleCb(GstMemSink* memSink, GstBuffer* sample, gpointer userData);
  int32_t HandleNewSampleCb(GstBuffer* sample);
  int32_t FindBufferIndex(uint32_t& index, AVSharedMemory* mem);

  std::mutex mutex_;
  std::vector<std::shared_ptr<BufferWrapper>> bufferList_;
  std::weak_ptr<IAVCodecEngineObs> obs_;
  bool isFirstFrame_ = true;
  Format outputFormat_;
  bool isEos_ = false;
  bool addAdtsHeader_ = false;
  int32_t audioObjectType_ = 0;
  int32_t sampleRateIndex_ = 0;
  int32_t channelConfig_ = 0;
};

class SinkSurfaceImpl : public SinkBase {
 public:
  SinkSurfaceImpl() = default;
  ~SinkSurfaceImpl() override;
  int32_t Init() override;
  int32_t Configure(std::shared_ptr<ProcessorConfig> config) override;
  int32_t Flush() override;
  int32_t SetOutputSurface(sptr<Surface> surface) override;
  int32_t SetOutputBuffersCount(uint32_t number) override;
  int32_t SetCacheBuffersCount(uint32_t number) override;
  int32_t ReleaseOutputBuffer(uint32_t index, bool render) override;
  int32_t SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs) override;

 private:
  static void EosCb(GstMemSink* memSink, gpointer userData);
  static GstFlowReturn NewSampleCb(GstMemSink* memSink, GstBuffer* sample, gpointer userData);
  int32_t HandleNewSampleCb(GstBuffer* sample);
  int32_t FindBufferIndex(uint32_t& index, const sptr<SurfaceBuffer>& buffer);

  std::mutex mutex_;
  std::vector<std::shared_ptr<BufferWrapper>> bufferList_;
  std::weak_ptr<IAVCodecEngineObs> obs_;
  bool isFirstFrame_ = true;
  Format outputFormat_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_SINK_BASE_H

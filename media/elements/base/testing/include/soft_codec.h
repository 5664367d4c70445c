// An IGstCodec over the software codec core of platform/hw_codec: the
// parameter exchanges go through the decoder or encoder element's fields,
// buffers are matched to the core's registrations by their metadata, and
// surface output arrives through the pool's new-buffer callback.
#ifndef MIVO_GST_SOFT_CODEC_H
#define MIVO_GST_SOFT_CODEC_H

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gst_codec_interface.h"
#include "soft_codec_core.h"

namespace MIVO {
namespace Media {
namespace testing {

class SoftCodec : public IGstCodec {
 public:
  // Null when the role's codec is not available.
  static std::shared_ptr<SoftCodec> Create(HwCodec::CodecRole role, int threads = 0);
  explicit SoftCodec(HwCodec::CodecRole role);
  ~SoftCodec() override;
  SoftCodec(const SoftCodec&) = delete;
  SoftCodec& operator=(const SoftCodec&) = delete;

  // The core, for its test controls.
  HwCodec::SoftCodecCore* Core() { return core_.get(); }

  int32_t Init() override;
  int32_t SetParameter(GstCodecParamKey key, GstElement* element) override;
  int32_t GetParameter(GstCodecParamKey key, GstElement* element) override;
  int32_t Start() override;
  int32_t Stop() override;
  int32_t UseInputBuffers(std::vector<GstBuffer*> buffers) override;
  int32_t PushInputBuffer(GstBuffer* buffer) override;
  int32_t FreeInputBuffers() override;
  int32_t UseOutputBuffers(std::vector<GstBuffer*> buffers) override;
  int32_t PushOutputBuffer(GstBuffer* buffer) override;
  int32_t PullOutputBuffer(GstBuffer** buffer) override;
  int32_t FreeOutputBuffers() override;
  int32_t Flush(GstCodecDirect direct) override;
  int32_t ActiveBufferMgr(GstCodecDirect direct, bool active) override;
  void Deinit() override;
  void OnCodecDied() override;
  void SetOutputPool(GstBufferPool* pool) override;
  bool IsFormatChanged() override;

 private:
  struct Staging {
    std::vector<uint8_t> bytes;
    uint32_t id = 0;
    bool free = true;
  };
  struct Output {
    GstBuffer* buffer = nullptr;  // our reference while the core has it
    uint32_t id = 0;
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
  };
  struct Outcome {
    int32_t result;
    GstBuffer* buffer;  // a picture or coded unit for GST_CODEC_OK
  };

  void OnEvent(HwCodec::CoreEvent event, uint32_t data1);
  void OnEmptyDone(const HwCodec::CoreBufferHeader& header);
  void OnFillDone(const HwCodec::CoreBufferHeader& header);
  static GstFlowReturn OnSurfaceBuffer(GstBuffer* buffer, gpointer userdata);
  static intptr_t KeyOf(GstBuffer* buffer);
  // With mutex_ held. Registers or refreshes the buffer and queues it.
  int32_t GiveOutput(GstBuffer* buffer);
  void DropOutcomes();
  void DropOutputs();
  Staging* FreeStaging(size_t size);
  void GetDecoder(GstCodecParamKey key, GstElement* element);
  int32_t SetDecoder(GstCodecParamKey key, GstElement* element);
  void GetEncoder(GstCodecParamKey key, GstElement* element);
  int32_t SetEncoder(GstCodecParamKey key, GstElement* element);

  const HwCodec::CodecRole role_;
  const bool decoder_;
  std::unique_ptr<HwCodec::SoftCodecCore> core_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Staging> staging_;
  uint32_t staging_count_ = 4;
  uint32_t staging_size_ = 1 << 20;
  std::map<intptr_t, Output> outputs_;  // by buffer-type metadata (or memory)
  std::vector<GstBuffer*> spare_;       // surface buffers waiting for the core to start
  std::deque<Outcome> outcomes_;
  bool running_ = false;
  bool flush_pending_ = false;
  uint64_t flush_generation_ = 0;
  bool format_changed_ = false;
  bool surface_ = false;
  GstBufferPool* surface_pool_ = nullptr;
  std::vector<uint8_t> codec_config_;  // encoder: prepended to key frames
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif

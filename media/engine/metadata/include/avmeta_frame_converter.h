// Scales and converts one decoded frame into an output frame in shared
// memory: a private pipeline appsrc ! videoscale ! videoconvert !
// sharedmemsink, fed one buffer per Convert.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETA_FRAME_CONVERTER_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETA_FRAME_CONVERTER_H

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "avsharedmemory.h"
#include "gst_mem_sink.h"
#include "gst_msg_processor.h"
#include "i_avmetadatahelper_engine.h"

namespace MIVO {
namespace Media {

struct PixelFormatInfo {
  PixelFormat format;
  std::string_view gstVideoFormat;
  uint8_t bytesPerPixel;
};

// RGB_565, RGBA_8888 and RGB_888.
const std::unordered_map<int32_t, PixelFormatInfo>& PixelFormatInfos();

class AVMetaFrameConverter {
 public:
  static constexpr int32_t kFramePrefixSize = 20;
  static constexpr int kConvertWaitMs = 3000;

  AVMetaFrameConverter();
  virtual ~AVMetaFrameConverter();
  AVMetaFrameConverter(const AVMetaFrameConverter&) = delete;
  AVMetaFrameConverter& operator=(const AVMetaFrameConverter&) = delete;

  int32_t Init(const OutputConfiguration& config);
  // An output frame, or null on failure or after 3 s without a result.
  std::shared_ptr<AVSharedMemory> Convert(GstCaps& caps, GstBuffer& buffer);
  int32_t Reset();

 private:
  int32_t SetupConvPipeline();
  int32_t SetupConvSink(const OutputConfiguration& config);
  int32_t SetupMsgProcessor();
  int32_t PrepareConvert(std::unique_lock<std::mutex>& lock, GstCaps& caps);
  int32_t ChangeState(GstElement* pipeline, GstState state);
  std::shared_ptr<AVSharedMemory> GetConvertResult();
  void OnNotifyMessage(const InnerMessage& msg);
  static GstFlowReturn OnNotifyNewSample(GstMemSink* elem, GstBuffer* sample, gpointer userData);

  OutputConfiguration outConfig_;
  GstElement* pipeline_ = nullptr;
  GstElement* vidShMemSink_ = nullptr;
  GstElement* appSrc_ = nullptr;
  std::unique_ptr<GstMsgProcessor> msgProcessor_;
  GstState currState_ = GST_STATE_NULL;
  GstCaps* lastCaps_ = nullptr;
  GstBuffer* lastResult_ = nullptr;
  std::vector<GstBuffer*> allResults_;
  bool startConverting_ = false;
  std::mutex mutex_;
  std::condition_variable cond_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETA_FRAME_CONVERTER_H

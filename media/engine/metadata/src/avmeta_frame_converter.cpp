#include "avmeta_frame_converter.h"

#include <gst/video/video.h>

#include <chrono>

#include "gst_mem_sink.h"
#include "gst_shmem_allocator.h"
#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVMetaFrameConv");
}

namespace MIVO {
namespace Media {

const std::unordered_map<int32_t, PixelFormatInfo>& PixelFormatInfos()
{
  static const std::unordered_map<int32_t, PixelFormatInfo> infos = {
      {PixelFormat::RGB_565, {PixelFormat::RGB_565, "RGB16", 2}},
      {PixelFormat::RGBA_8888, {PixelFormat::RGBA_8888, "RGBA", 4}},
      {PixelFormat::RGB_888, {PixelFormat::RGB_888, "RGB", 3}},
  };
  return infos;
}

AVMetaFrameConverter::AVMetaFrameConverter()
{
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX", MediaFakePointer(this));
}

AVMetaFrameConverter::~AVMetaFrameConverter()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  (void)Reset();
}

int32_t AVMetaFrameConverter::Init(const OutputConfiguration& config)
{
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t ret = SetupConvPipeline();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  g_object_set(appSrc_, "is-live", TRUE, "stream-type", 0, "do-timestamp", TRUE, nullptr);
  ret = SetupConvSink(config);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  ret = SetupMsgProcessor();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  return MSERR_OK;
}

int32_t AVMetaFrameConverter::SetupConvPipeline()
{
  pipeline_ = gst_pipeline_new("conv_pipeline");
  MEDIA_CHECK_AND_RETURN_RET(pipeline_ != nullptr, MSERR_INVALID_OPERATION);
  (void)gst_object_ref_sink(pipeline_);
  GstBin* bin = GST_BIN_CAST(pipeline_);

  appSrc_ = gst_element_factory_make("appsrc", "conv_src");
  MEDIA_CHECK_AND_RETURN_RET(appSrc_ != nullptr, MSERR_INVALID_OPERATION);
  (void)gst_object_ref_sink(appSrc_);
  MEDIA_CHECK_AND_RETURN_RET(gst_bin_add(bin, appSrc_), MSERR_INVALID_OPERATION);

  GstElement* scale = gst_element_factory_make("videoscale", "conv_scale");
  MEDIA_CHECK_AND_RETURN_RET(scale != nullptr, MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(gst_bin_add(bin, scale), MSERR_INVALID_OPERATION);

  GstElement* conv = gst_element_factory_make("videoconvert", "conv_conv");
  MEDIA_CHECK_AND_RETURN_RET(conv != nullptr, MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(gst_bin_add(bin, conv), MSERR_INVALID_OPERATION);

  vidShMemSink_ = gst_element_factory_make("sharedmemsink", "conv_sink");
  MEDIA_CHECK_AND_RETURN_RET(vidShMemSink_ != nullptr, MSERR_INVALID_OPERATION);
  (void)gst_object_ref_sink(vidShMemSink_);
  MEDIA_CHECK_AND_RETURN_RET(gst_bin_add(bin, vidShMemSink_), MSERR_INVALID_OPERATION);

  gboolean ret = gst_element_link_pads_full(appSrc_, "src", scale, "sink", GST_PAD_LINK_CHECK_NOTHING);
  MEDIA_CHECK_AND_RETURN_RET(ret, MSERR_INVALID_OPERATION);
  ret = gst_element_link_pads_full(scale, "src", conv, "sink", GST_PAD_LINK_CHECK_NOTHING);
  MEDIA_CHECK_AND_RETURN_RET(ret, MSERR_INVALID_OPERATION);
  ret = gst_element_link_pads_full(conv, "src", vidShMemSink_, "sink", GST_PAD_LINK_CHECK_NOTHING);
  MEDIA_CHECK_AND_RETURN_RET(ret, MSERR_INVALID_OPERATION);
  MEDIA_LOGI("setup converter pipeline success");
  return MSERR_OK;
}

int32_t AVMetaFrameConverter::SetupConvSink(const OutputConfiguration& config)
{
  auto it = PixelFormatInfos().find(config.colorFormat);
  if (it == PixelFormatInfos().end()) {
    MEDIA_LOGE("pixelformat unsupported: %{public}d", config.colorFormat);
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGI("target out config: width: %{public}d, height: %{public}d, format: %{public}d", config.dstWidth,
             config.dstHeight, config.colorFormat);
  std::string format(it->second.gstVideoFormat);
  GstStructure* struc = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format.c_str(), nullptr);
  MEDIA_CHECK_AND_RETURN_RET(struc != nullptr, MSERR_NO_MEMORY);
  if (config.dstHeight != -1) {
    gst_structure_set(struc, "height", G_TYPE_INT, config.dstHeight, nullptr);
  }
  if (config.dstWidth != -1) {
    gst_structure_set(struc, "width", G_TYPE_INT, config.dstWidth, nullptr);
  }
  GstCaps* caps = gst_caps_new_full(struc, nullptr);
  MEDIA_CHECK_AND_RETURN_RET(caps != nullptr, MSERR_NO_MEMORY);
  g_object_set(vidShMemSink_, "caps", caps, "mem-prefix-size", static_cast<guint>(kFramePrefixSize), nullptr);
  gst_caps_unref(caps);

  GstMemSinkCallbacks callbacks = {nullptr, nullptr, OnNotifyNewSample};
  gst_mem_sink_set_callback(reinterpret_cast<GstMemSink*>(vidShMemSink_), &callbacks, this, nullptr);
  outConfig_ = config;
  return MSERR_OK;
}

int32_t AVMetaFrameConverter::SetupMsgProcessor()
{
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE_CAST(pipeline_));
  if (bus == nullptr) {
    MEDIA_LOGE("can not get bus");
    return MSERR_UNKNOWN;
  }
  msgProcessor_ = std::make_unique<GstMsgProcessor>(*bus, [this](const InnerMessage& msg) { OnNotifyMessage(msg); });
  gst_object_unref(bus);
  int32_t ret = msgProcessor_->Init();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  msgProcessor_->AddMsgFilter(GST_ELEMENT_NAME(pipeline_));
  return MSERR_OK;
}

std::shared_ptr<AVSharedMemory> AVMetaFrameConverter::Convert(GstCaps& caps, GstBuffer& buffer)
{
  std::unique_lock<std::mutex> lock(mutex_);
  if (appSrc_ == nullptr) {
    MEDIA_LOGE("prepare convert failed");
    return nullptr;
  }
  int32_t ret = PrepareConvert(lock, caps);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("prepare convert failed");
    return nullptr;
  }
  GstElement* src = GST_ELEMENT_CAST(gst_object_ref(appSrc_));
  GstFlowReturn flow = GST_FLOW_OK;
  // The push may wait for the pipeline's streaming thread, which takes our
  // lock to store its result.
  lock.unlock();
  g_signal_emit_by_name(src, "push-buffer", &buffer, &flow);
  gst_object_unref(src);
  lock.lock();
  if (flow != GST_FLOW_OK) {
    MEDIA_LOGE("push buffer failed");
    if (lastResult_ != nullptr) {
      gst_buffer_unref(lastResult_);
      lastResult_ = nullptr;
    }
    startConverting_ = false;
    return nullptr;
  }
  // Bounded: a result that never comes must not hold the caller for ever.
  bool arrived = cond_.wait_for(lock, std::chrono::milliseconds(kConvertWaitMs),
                                [this]() { return lastResult_ != nullptr || !startConverting_; });
  if (!arrived) {
    MEDIA_LOGE("convert timed out after %{public}d ms", kConvertWaitMs);
  }
  return GetConvertResult();
}

int32_t AVMetaFrameConverter::PrepareConvert(std::unique_lock<std::mutex>& lock, GstCaps& caps)
{
  if (lastCaps_ != nullptr && gst_caps_is_equal(lastCaps_, &caps)) {
    startConverting_ = true;
    return MSERR_OK;
  }
  MEDIA_LOGI("caps changed");
  gchar* text = gst_caps_to_string(&caps);
  MEDIA_LOGI("current caps: %{public}s", text);
  g_free(text);

  GstElement* pipeline = GST_ELEMENT_CAST(gst_object_ref(pipeline_));
  GstElement* src = GST_ELEMENT_CAST(gst_object_ref(appSrc_));
  // State changes wait for the streaming thread, which may be waiting for
  // our lock in the sample callback.
  lock.unlock();
  int32_t ret = ChangeState(pipeline, GST_STATE_READY);
  if (ret == MSERR_OK) {
    g_object_set(src, "caps", &caps, nullptr);
  }
  lock.lock();
  if (ret == MSERR_OK) {
    gst_caps_replace(&lastCaps_, &caps);
    lock.unlock();
    ret = ChangeState(pipeline, GST_STATE_PLAYING);
    lock.lock();
  }
  gst_object_unref(src);
  gst_object_unref(pipeline);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("%{public}s, check failed!", "ret == MSERR_OK");
    startConverting_ = false;
    if (lastResult_ != nullptr) {
      gst_buffer_unref(lastResult_);
      lastResult_ = nullptr;
    }
    return ret;
  }
  startConverting_ = true;
  return MSERR_OK;
}

int32_t AVMetaFrameConverter::ChangeState(GstElement* pipeline, GstState state)
{
  MEDIA_LOGI("begin change state to %{public}s", gst_element_state_get_name(state));
  GstStateChangeReturn ret = gst_element_set_state(pipeline, state);
  if (ret == GST_STATE_CHANGE_FAILURE) {
    MEDIA_LOGE("change conv pipeline to ready failed");
    return MSERR_INVALID_OPERATION;
  }
  return MSERR_OK;
}

GstFlowReturn AVMetaFrameConverter::OnNotifyNewSample(GstMemSink* elem, GstBuffer* sample, gpointer userData)
{
  if (sample == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "sample != nullptr", "GST_FLOW_ERROR");
    return GST_FLOW_ERROR;
  }
  if (userData == nullptr || elem == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", userData == nullptr ? "userData != nullptr" : "elem != nullptr",
               "GST_FLOW_ERROR");
    gst_buffer_unref(sample);
    return GST_FLOW_ERROR;
  }
  auto* thiz = static_cast<AVMetaFrameConverter*>(userData);
  {
    std::lock_guard<std::mutex> lock(thiz->mutex_);
    if (thiz->lastResult_ != nullptr) {
      gst_buffer_unref(thiz->lastResult_);
    }
    MEDIA_LOGI("sample buffer arrived, pts: %{public}lu", static_cast<unsigned long>(GST_BUFFER_PTS(sample)));
    thiz->lastResult_ = gst_buffer_ref(sample);
    thiz->allResults_.push_back(gst_buffer_ref(sample));
    thiz->cond_.notify_all();
  }
  gst_buffer_unref(sample);
  return GST_FLOW_OK;
}

std::shared_ptr<AVSharedMemory> AVMetaFrameConverter::GetConvertResult()
{
  startConverting_ = false;
  if (lastResult_ == nullptr) {
    MEDIA_LOGE("last result frame is nullptr");
    return nullptr;
  }
  GstBuffer* buffer = lastResult_;
  lastResult_ = nullptr;
  std::shared_ptr<AVSharedMemory> result;
  GstMapInfo info = GST_MAP_INFO_INIT;
  if (!gst_buffer_map(buffer, &info, GST_MAP_READ)) {
    MEDIA_LOGE("map failed, exit convert frame");
    gst_buffer_unref(buffer);
    return nullptr;
  }
  do {
    GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
    if (meta == nullptr) {
      MEDIA_LOGE("get video meta failed");
      break;
    }
    GstMemory* mem = info.memory;
    if (mem == nullptr) {
      MEDIA_LOGE("mem is nullptr");
      break;
    }
    if (!gst_is_shmem_memory(mem) || reinterpret_cast<GstShMemMemory*>(mem)->mem == nullptr) {
      MEDIA_LOGE("mem->mem is nullptr");
      break;
    }
    auto block = reinterpret_cast<GstShMemMemory*>(mem)->mem;
    uint8_t* addr = block->GetBase();
    if (addr == nullptr) {
      MEDIA_LOGE("addr is nullptr");
      break;
    }
    int32_t blockSize = block->GetSize();
    if (blockSize < 1 || blockSize < kFramePrefixSize) {
      MEDIA_LOGE("size is incorrect");
      break;
    }
    OutputFrame frame;
    frame.bytesPerPixel = PixelFormatInfos().at(outConfig_.colorFormat).bytesPerPixel;
    frame.width = static_cast<int32_t>(meta->width);
    frame.height = static_cast<int32_t>(meta->height);
    frame.stride = meta->stride[0];
    frame.size = frame.stride * frame.height;
    if (static_cast<int64_t>(blockSize) < static_cast<int64_t>(frame.size) + kFramePrefixSize) {
      MEDIA_LOGE("size is incorrect");
      break;
    }
    *reinterpret_cast<OutputFrame*>(addr) = frame;
    MEDIA_LOGI("======================Convert Frame Finished=========================");
    MEDIA_LOGI("output width = %{public}d, stride = %{public}d, height = %{public}d, format = %{public}d", frame.width,
               frame.stride, frame.height, outConfig_.colorFormat);
    result = block;
  } while (false);
  gst_buffer_unmap(buffer, &info);
  gst_buffer_unref(buffer);
  return result;
}

void AVMetaFrameConverter::OnNotifyMessage(const InnerMessage& msg)
{
  MEDIA_LOGD("msg: %{public}d", msg.type);
  std::lock_guard<std::mutex> lock(mutex_);
  if (msg.type == INNER_MSG_ERROR) {
    startConverting_ = false;
    MEDIA_LOGE("error happened");
    cond_.notify_all();
  } else if (msg.type == INNER_MSG_STATE_CHANGED) {
    MEDIA_LOGD("state is %{public}s", gst_element_state_get_name(currState_));
    currState_ = static_cast<GstState>(msg.detail2);
    cond_.notify_all();
  }
}

int32_t AVMetaFrameConverter::Reset()
{
  std::unique_ptr<GstMsgProcessor> processor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    processor = std::move(msgProcessor_);
  }
  if (processor != nullptr) {
    processor->FlushBegin();
    processor->Reset();
    processor.reset();
  }
  GstElement* pipeline = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pipeline = pipeline_;
    pipeline_ = nullptr;
  }
  // Outside the lock: the sink's streaming thread may be waiting for it.
  if (pipeline != nullptr) {
    (void)ChangeState(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (vidShMemSink_ != nullptr) {
    gst_object_unref(vidShMemSink_);
    vidShMemSink_ = nullptr;
  }
  if (appSrc_ != nullptr) {
    gst_object_unref(appSrc_);
    appSrc_ = nullptr;
  }
  currState_ = GST_STATE_NULL;
  if (lastResult_ != nullptr) {
    gst_buffer_unref(lastResult_);
    lastResult_ = nullptr;
  }
  gst_caps_replace(&lastCaps_, nullptr);
  for (GstBuffer* buffer : allResults_) {
    gst_buffer_unref(buffer);
  }
  allResults_.clear();
  startConverting_ = false;
  cond_.notify_all();
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO

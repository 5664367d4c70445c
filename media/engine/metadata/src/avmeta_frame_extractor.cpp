#include "avmeta_frame_extractor.h"

#include <chrono>

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVMetaFrameExtract");
}

namespace MIVO {
namespace Media {

const std::unordered_map<int32_t, int32_t>& FrameSeekModeTable()
{
  static const std::unordered_map<int32_t, int32_t> table = {
      {0, IPlayBinCtrler::NextSync},
      {1, IPlayBinCtrler::PrevSync},
      {2, IPlayBinCtrler::ClosestSync},
      {3, IPlayBinCtrler::Closest},
  };
  return table;
}

namespace {
int32_t SeekModeOf(int32_t option)
{
  auto it = FrameSeekModeTable().find(option);
  return it == FrameSeekModeTable().end() ? IPlayBinCtrler::PrevSync : it->second;
}
}  // namespace

AVMetaFrameExtractor::AVMetaFrameExtractor()
{
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX", MediaFakePointer(this));
}

AVMetaFrameExtractor::~AVMetaFrameExtractor()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  Reset();
}

int32_t AVMetaFrameExtractor::Init(const std::shared_ptr<IPlayBinCtrler>& playbin, GstElement& vidAppSink)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (playbin == nullptr) {
    MEDIA_LOGE("playbin is nullptr");
    return MSERR_INVALID_VAL;
  }
  playbin_ = playbin;
  if (vidAppSink_ != nullptr) {
    gst_object_unref(vidAppSink_);
  }
  vidAppSink_ = GST_ELEMENT_CAST(gst_object_ref(&vidAppSink));
  int32_t ret = SetupVideoSink();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  return MSERR_OK;
}

int32_t AVMetaFrameExtractor::SetupVideoSink()
{
  g_object_set(vidAppSink_, "emit-signals", TRUE, "max-buffers", 1, nullptr);
  gulong id = g_signal_connect(vidAppSink_, "new-preroll", G_CALLBACK(OnNewPrerollArrived), this);
  if (id == 0) {
    MEDIA_LOGE("listen to new-preroll failed");
    return MSERR_INVALID_OPERATION;
  }
  signalIds_.push_back(id);
  return MSERR_OK;
}

std::shared_ptr<AVSharedMemory> AVMetaFrameExtractor::ExtractFrame(int64_t timeUs, int32_t option,
                                                                   const OutputConfiguration& param)
{
  if (StartExtract(1, timeUs, option, param) != MSERR_OK) {
    MEDIA_LOGE("start extract failed");
    return nullptr;
  }
  auto frames = ExtractInternel();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    StopExtract();
  }
  if (frames.empty()) {
    MEDIA_LOGE("extract failed");
    return nullptr;
  }
  return frames.front();
}

int32_t AVMetaFrameExtractor::StartExtract(int32_t numFrames, int64_t timeUs, int32_t option,
                                           const OutputConfiguration& param)
{
  (void)numFrames;
  std::unique_lock<std::mutex> lock(mutex_);
  ClearCache();
  seekDone_ = false;
  startExtracting_ = true;
  auto fail = [this](int32_t code) {
    StopExtract();
    return code;
  };
  if (playbin_ == nullptr) {
    return fail(MSERR_INVALID_OPERATION);
  }
  auto playbin = playbin_;
  int32_t mode = SeekModeOf(option);
  // The seek flushes the streaming threads, one of which may be waiting for
  // our lock in the preroll handler.
  lock.unlock();
  int32_t ret = playbin->Seek(timeUs, mode);
  lock.lock();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("seek failed, cancel extract frames");
    return fail(ret);
  }
  frameConverter_ = std::make_unique<AVMetaFrameConverter>();
  ret = frameConverter_->Init(param);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("init failed, cancel extract frames");
    return fail(ret);
  }
  (void)cond_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this]() { return seekDone_ || !startExtracting_; });
  if (!startExtracting_) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "startExtracting_", "MSERR_INVALID_OPERATION");
    return fail(MSERR_INVALID_OPERATION);
  }
  if (option != 0 || !prerollFrames_.empty()) {
    return MSERR_OK;
  }
  seekDone_ = false;
  lock.unlock();
  ret = playbin->Seek(timeUs, IPlayBinCtrler::PrevSync);
  lock.lock();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("sek failed, cancel extract frames");
    return fail(ret);
  }
  return MSERR_OK;
}

std::vector<std::shared_ptr<AVSharedMemory>> AVMetaFrameExtractor::ExtractInternel()
{
  std::vector<std::shared_ptr<AVSharedMemory>> frames;
  std::unique_lock<std::mutex> lock(mutex_);
  (void)cond_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                       [this]() { return !prerollFrames_.empty() || !startExtracting_; });
  if (!startExtracting_) {
    MEDIA_LOGE("cancelled, exit frame extract");
    return frames;
  }
  if (prerollFrames_.empty()) {
    MEDIA_LOGE("no more frames");
    return frames;
  }
  auto item = prerollFrames_.front();
  prerollFrames_.pop_front();
  auto converter = std::move(frameConverter_);
  lock.unlock();
  std::shared_ptr<AVSharedMemory> frame;
  if (converter != nullptr) {
    frame = converter->Convert(*item.second, *item.first);
  }
  gst_buffer_unref(item.first);
  gst_caps_unref(item.second);
  if (frame != nullptr) {
    frames.push_back(frame);
    MEDIA_LOGD("extract frame success, frame number: %{public}zu", frames.size());
  } else {
    MEDIA_LOGE("convert frame failed");
  }
  converter.reset();
  return frames;
}

void AVMetaFrameExtractor::ClearCache()
{
  for (auto& item : prerollFrames_) {
    gst_buffer_unref(item.first);
    gst_caps_unref(item.second);
  }
  prerollFrames_.clear();
}

void AVMetaFrameExtractor::StopExtract()
{
  ClearCache();
  seekDone_ = false;
  startExtracting_ = false;
  cond_.notify_all();
  frameConverter_.reset();
}

void AVMetaFrameExtractor::NotifyPlayBinMsg(const PlayBinMessage& msg)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (msg.type == PlayBinMsgType::SeekDone) {
    seekDone_ = true;
    cond_.notify_all();
  }
}

void AVMetaFrameExtractor::Reset()
{
  std::vector<gulong> ids;
  GstElement* sink = nullptr;
  std::unique_ptr<AVMetaFrameConverter> converter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearCache();
    seekDone_ = false;
    startExtracting_ = false;
    cond_.notify_all();
    // Destroyed outside the lock: its teardown waits for its own threads.
    converter = std::move(frameConverter_);
    ids.swap(signalIds_);
    sink = vidAppSink_ != nullptr ? GST_ELEMENT_CAST(gst_object_ref(vidAppSink_)) : nullptr;
  }
  for (gulong id : ids) {
    if (sink != nullptr) {
      g_signal_handler_disconnect(sink, id);
    }
  }
  if (sink != nullptr) {
    gst_object_unref(sink);
  }
  converter.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  if (vidAppSink_ != nullptr) {
    gst_object_unref(vidAppSink_);
    vidAppSink_ = nullptr;
  }
  playbin_ = nullptr;
}

GstFlowReturn AVMetaFrameExtractor::OnNewPrerollArrived(GstElement* sink, gpointer userData)
{
  if (sink == nullptr || userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "sink != nullptr && userData != nullptr",
               "GST_FLOW_ERROR");
    return GST_FLOW_ERROR;
  }
  auto* thiz = static_cast<AVMetaFrameExtractor*>(userData);
  std::lock_guard<std::mutex> lock(thiz->mutex_);
  GstSample* sample = nullptr;
  g_signal_emit_by_name(sink, "pull-preroll", &sample);
  if (sample == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "sample != nullptr", "GST_FLOW_ERROR");
    return GST_FLOW_ERROR;
  }
  GstFlowReturn ret = GST_FLOW_OK;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  if (buffer == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "buffer != nullptr", "GST_FLOW_ERROR");
    ret = GST_FLOW_ERROR;
  } else {
    MEDIA_LOGI("preroll buffer arrived, pts: %{public}lu", static_cast<unsigned long>(GST_BUFFER_PTS(buffer)));
    if (!thiz->startExtracting_) {
      MEDIA_LOGI("not start extract, ignore");
    } else if (caps == nullptr) {
      MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "caps != nullptr", "GST_FLOW_ERROR");
      ret = GST_FLOW_ERROR;
    } else {
      thiz->prerollFrames_.emplace_back(gst_buffer_ref(buffer), gst_caps_ref(caps));
      thiz->cond_.notify_all();
    }
  }
  gst_sample_unref(sample);
  return ret;
}

}  // namespace Media
}  // namespace MIVO

#include "avcodec_engine_gst_impl.h"

#include "avcodeclist_engine_gst_impl.h"
#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVCodecEngineGstImpl");
}

namespace MIVO {
namespace Media {

AVCodecEngineGstImpl::AVCodecEngineGstImpl()
{
  MEDIA_LOG_INSTANCE_CREATE();
}

AVCodecEngineGstImpl::~AVCodecEngineGstImpl()
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (ctrl_ != nullptr) {
    (void)ctrl_->Release();
  }
  MEDIA_LOG_INSTANCE_DESTROY();
  processor_ = nullptr;
  ctrl_ = nullptr;
}

int32_t AVCodecEngineGstImpl::Init(AVCodecType type, bool isMimeType, const std::string& name)
{
  MEDIA_LOGI("Init AVCodecGstEngine: type:%{public}d, %{public}d, name:%{public}s", type, isMimeType, name.c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  type_ = type;
  InnerCodecMimeType codecName = static_cast<InnerCodecMimeType>(-1);
  std::string mime = isMimeType ? name : FindMimeTypeByName(type, name);
  MEDIA_CHECK_AND_RETURN_RET(MapCodecMime(mime, codecName) == MSERR_OK, MSERR_UNKNOWN);
  processor_ = AVCodecEngineFactory::CreateProcessor(type);
  ctrl_ = std::make_unique<AVCodecEngineCtrl>();
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_NO_MEMORY);
  ctrl_->SetObs(obs_);
  int32_t ret = isMimeType ? HandleMimeType(type, name) : HandlePluginName(type, name);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(processor_ != nullptr, MSERR_NO_MEMORY);
  MEDIA_CHECK_AND_RETURN_RET(processor_->Init(codecName, useSoftWare_) == MSERR_OK, MSERR_UNKNOWN);
  return MSERR_OK;
}

std::string AVCodecEngineGstImpl::FindMimeTypeByName(AVCodecType type, const std::string& name)
{
  (void)type;
  AVCodecListEngineGstImpl codecList;
  for (const CapabilityData& data : codecList.GetCodecCapabilityInfos()) {
    if (data.codecName == name) {
      return data.mimeType;
    }
  }
  MEDIA_LOGE("invalid avcodec mimetype name:%{public}s", name.c_str());
  return "error";
}

int32_t AVCodecEngineGstImpl::HandleMimeType(AVCodecType type, const std::string& name)
{
  AVCodecListEngineGstImpl codecList;
  Format format;
  (void)format.PutStringValue("codec_mime", name);
  std::string pluginName;
  switch (type) {
    case AVCODEC_TYPE_VIDEO_ENCODER:
      pluginName = codecList.FindVideoEncoder(format);
      break;
    case AVCODEC_TYPE_VIDEO_DECODER:
      pluginName = codecList.FindVideoDecoder(format);
      break;
    case AVCODEC_TYPE_AUDIO_ENCODER:
      pluginName = codecList.FindAudioEncoder(format);
      break;
    case AVCODEC_TYPE_AUDIO_DECODER:
      pluginName = codecList.FindAudioDecoder(format);
      break;
    default:
      MEDIA_LOGE("Unknown type");
      return MSERR_UNKNOWN;
  }
  MEDIA_LOGI("Found plugin name:%{public}s", pluginName.c_str());
  (void)QueryIsSoftPlugin(pluginName, useSoftWare_);
  pluginName_ = pluginName;
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_UNKNOWN);
  return ctrl_->Init(type, useSoftWare_, pluginName);
}

int32_t AVCodecEngineGstImpl::HandlePluginName(AVCodecType type, const std::string& name)
{
  bool isSoftWare = true;
  (void)QueryIsSoftPlugin(name, isSoftWare);
  useSoftWare_ = isSoftWare;
  pluginName_ = name;
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_UNKNOWN);
  return ctrl_->Init(type, useSoftWare_, name);
}

int32_t AVCodecEngineGstImpl::QueryIsSoftPlugin(const std::string& name, bool& isSoftWare)
{
  AVCodecListEngineGstImpl codecList;
  for (const CapabilityData& data : codecList.GetCodecCapabilityInfos()) {
    if (data.codecName == name) {
      isSoftWare = !data.isVendor;
      capData_ = data;
      return MSERR_OK;
    }
  }
  MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "plugin found", "MSERR_INVALID_VAL");
  return MSERR_INVALID_VAL;
}

int32_t AVCodecEngineGstImpl::Configure(const Format& format)
{
  MEDIA_LOGD("Enter Configure");
  std::lock_guard<std::mutex> lock(mutex_);
  format_ = format;
  int32_t pixel = 0;
  if (!useSoftWare_ && format_.GetIntValue("pixel_format", pixel) && pixel == SURFACE_FORMAT) {
    format_.RemoveKey("pixel_format");
    if (!capData_.format.empty()) {
      (void)format_.PutIntValue("pixel_format", capData_.format[0]);
    }
  }
  MEDIA_CHECK_AND_RETURN_RET(processor_ != nullptr, MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(processor_->DoProcess(format_) == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr && ctrl_->SetConfigParameter(format) == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_LOGD("Configure success");
  return MSERR_OK;
}

int32_t AVCodecEngineGstImpl::Prepare()
{
  MEDIA_LOGD("Enter Prepare");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(processor_ != nullptr, MSERR_UNKNOWN);
  std::shared_ptr<ProcessorConfig> inputConfig = processor_->GetInputPortConfig();
  MEDIA_CHECK_AND_RETURN_RET(inputConfig != nullptr, MSERR_NO_MEMORY);
  std::shared_ptr<ProcessorConfig> outputConfig = processor_->GetOutputPortConfig();
  MEDIA_CHECK_AND_RETURN_RET(outputConfig != nullptr, MSERR_NO_MEMORY);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_UNKNOWN);
  return ctrl_->Prepare(inputConfig, outputConfig);
}

int32_t AVCodecEngineGstImpl::Start()
{
  MEDIA_LOGD("Enter Start");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_UNKNOWN);
  return ctrl_->Start();
}

int32_t AVCodecEngineGstImpl::Stop()
{
  MEDIA_LOGD("Enter Stop");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_UNKNOWN);
  return ctrl_->Stop();
}

int32_t AVCodecEngineGstImpl::Flush()
{
  MEDIA_LOGD("Enter Flush");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_UNKNOWN);
  return ctrl_->Flush();
}

int32_t AVCodecEngineGstImpl::Reset()
{
  MEDIA_LOGD("Enter Reset");
  std::lock_guard<std::mutex> lock(mutex_);
  if (ctrl_ != nullptr) {
    (void)ctrl_->Release();
    ctrl_ = nullptr;
  }
  ctrl_ = std::make_unique<AVCodecEngineCtrl>();
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_NO_MEMORY);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_->Init(type_, useSoftWare_, pluginName_) == MSERR_OK, MSERR_UNKNOWN);
  ctrl_->SetObs(obs_);
  MEDIA_LOGD("Reset success");
  return MSERR_OK;
}

int32_t AVCodecEngineGstImpl::NotifyEos()
{
  MEDIA_LOGD("Enter NotifyEos");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_UNKNOWN);
  return ctrl_->NotifyEos();
}

sptr<Surface> AVCodecEngineGstImpl::CreateInputSurface()
{
  MEDIA_LOGD("Enter CreateInputSurface");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(processor_ != nullptr, nullptr);
  std::shared_ptr<ProcessorConfig> inputConfig = processor_->GetInputPortConfig();
  MEDIA_CHECK_AND_RETURN_RET(inputConfig != nullptr, nullptr);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, nullptr);
  return ctrl_->CreateInputSurface(inputConfig);
}

int32_t AVCodecEngineGstImpl::SetOutputSurface(const sptr<Surface>& surface)
{
  MEDIA_LOGD("Enter SetOutputSurface");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_NO_MEMORY);
  return ctrl_->SetOutputSurface(surface);
}

std::shared_ptr<AVSharedMemory> AVCodecEngineGstImpl::GetInputBuffer(uint32_t index)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, nullptr);
  return ctrl_->GetInputBuffer(index);
}

int32_t AVCodecEngineGstImpl::QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_NO_MEMORY);
  return ctrl_->QueueInputBuffer(index, info, flag);
}

std::shared_ptr<AVSharedMemory> AVCodecEngineGstImpl::GetOutputBuffer(uint32_t index)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, nullptr);
  return ctrl_->GetOutputBuffer(index);
}

int32_t AVCodecEngineGstImpl::GetOutputFormat(Format& format)
{
  std::lock_guard<std::mutex> lock(mutex_);
  (void)format_.PutStringValue("plugin_name", pluginName_);
  format = format_;
  return MSERR_OK;
}

int32_t AVCodecEngineGstImpl::ReleaseOutputBuffer(uint32_t index, bool render)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_NO_MEMORY);
  return ctrl_->ReleaseOutputBuffer(index, render);
}

int32_t AVCodecEngineGstImpl::SetParameter(const Format& format)
{
  MEDIA_LOGD("Enter SetParameter");
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(ctrl_ != nullptr, MSERR_NO_MEMORY);
  return ctrl_->SetParameter(format);
}

int32_t AVCodecEngineGstImpl::SetObs(const std::weak_ptr<IAVCodecEngineObs>& obs)
{
  std::lock_guard<std::mutex> lock(mutex_);
  obs_ = obs;
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO

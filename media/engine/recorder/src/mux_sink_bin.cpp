// "MuxSinkBin": a "splitmuxsink" with an "mp4mux" and an "fdsink" writing the
// MPEG-4 file to a duplicate of the caller's descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>

#include "media_errors.h"
#include "media_log.h"
#include "media_types.h"
#include "recorder_element.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("MuxSinkBin");
constexpr float kLocationScale = 10000.0f;
}  // namespace

namespace MIVO {
namespace Media {

class MuxSinkBin : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~MuxSinkBin() override
  {
    MEDIA_LOGD("enter, dtor");
    (void)Reset();
  }

  int32_t Init() override
  {
    gstElem_ = MakeElement("splitmuxsink", name_);
    if (gstElem_ == nullptr) {
      MEDIA_LOGE("Create splitmuxsink gst element failed !");
      return MSERR_INVALID_OPERATION;
    }
    sink_ = gst_element_factory_make("fdsink", "fdsink");
    if (sink_ == nullptr) {
      MEDIA_LOGE("Create fdsink gst element failed !");
      gst_object_unref(gstElem_);
      gstElem_ = nullptr;
      return MSERR_INVALID_OPERATION;
    }
    // The splitmuxsink takes the floating reference.
    g_object_set(gstElem_, "sink", sink_, nullptr);
    return MSERR_OK;
  }

  int32_t Configure(const RecorderParam& recParam) override
  {
    switch (recParam.type) {
      case OUTPUT_FORMAT:
        return ConfigureOutputFormat(recParam);
      case OUT_FILE_DESCRIPTOR:
        return ConfigureOutputTarget(recParam);
      case MAX_RECORD_DURATION:
        return ConfigureMaxDuration(recParam);
      case MAX_RECORD_SIZE:
        return ConfigureMaxFileSize(recParam);
      case GEO_LOCATION:
        (void)ConfigureGeoLocation(recParam);
        return MSERR_OK;
      case ROTATION_ANGLE:
        (void)ConfigureRotationAngle(recParam);
        return MSERR_OK;
      default:
        return MSERR_OK;
    }
  }

  int32_t CheckConfigReady() override
  {
    MEDIA_CHECK_AND_RETURN_RET(CheckAllParamsConfigured({OUTPUT_FORMAT, OUT_FILE_DESCRIPTOR}),
                               MSERR_INVALID_OPERATION);
    return MSERR_OK;
  }

  int32_t Reset() override
  {
    // 0 is a descriptor like any other.
    if (outFd_ >= 0) {
      (void)close(outFd_);
      outFd_ = -1;
    }
    return MSERR_OK;
  }

  void Dump() override
  {
    MEDIA_LOGI("file format = %{public}d, max duration = %{public}d, max size = %{public}ld, fd = %{public}d",
               format_, maxDuration_, static_cast<long>(maxSize_), outFd_);
  }

 private:
  int32_t ConfigureOutputFormat(const RecorderParam& recParam)
  {
    MEDIA_CHECK_AND_RETURN_RET(recParam.type == OUTPUT_FORMAT, MSERR_OK);
    int32_t format = static_cast<const OutputFormat&>(recParam).format;
    if (format != FORMAT_MPEG_4 && format != FORMAT_M4A) {
      MEDIA_LOGE("output format type unsupported currently, format: %{public}d", format);
      return MSERR_INVALID_VAL;
    }
    int32_t ret = CreateMuxerElement("mp4mux");
    MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
    MEDIA_LOGI("configure output format: %{public}d", format);
    format_ = format;
    configuredParams_.insert(OUTPUT_FORMAT);
    return MSERR_OK;
  }

  int32_t CreateMuxerElement(const std::string& name)
  {
    GstElement* muxer = gst_element_factory_make(name.c_str(), name.c_str());
    if (muxer == nullptr) {
      MEDIA_LOGE("Create %{public}s gst element failed !", name.c_str());
      return MSERR_INVALID_OPERATION;
    }
    muxer_ = muxer;
    g_object_set(gstElem_, "muxer", muxer_, nullptr);
    return MSERR_OK;
  }

  int32_t ConfigureOutputTarget(const RecorderParam& recParam)
  {
    int32_t fd = static_cast<const OutputFdParam&>(recParam).fd;
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1) {
      MEDIA_LOGE("Fail to get File Status Flags");
      return MSERR_INVALID_VAL;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
      MEDIA_LOGE("File descriptor is not in read-write mode or write-only mode");
      return MSERR_INVALID_VAL;
    }
    int32_t copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      MEDIA_LOGE("Fail to get File Status Flags");
      return MSERR_INVALID_VAL;
    }
    MEDIA_LOGI("Configure output fd ok");
    if (outFd_ >= 0) {
      (void)close(outFd_);
    }
    outFd_ = copy;
    g_object_set(sink_, "fd", outFd_, nullptr);
    configuredParams_.insert(OUT_FILE_DESCRIPTOR);
    return MSERR_OK;
  }

  // Kept for the dump; the recording does not stop at the limits.
  int32_t ConfigureMaxDuration(const RecorderParam& recParam)
  {
    int32_t duration = static_cast<const MaxDurationParam&>(recParam).duration;
    if (duration < 1) {
      MEDIA_LOGE("Invalid max record duration: %{public}d", duration);
      return MSERR_INVALID_VAL;
    }
    MEDIA_LOGI("Set max duration success: %{public}d", duration);
    configuredParams_.insert(MAX_RECORD_DURATION);
    maxDuration_ = duration;
    return MSERR_OK;
  }

  int32_t ConfigureMaxFileSize(const RecorderParam& recParam)
  {
    int64_t size = static_cast<const MaxFileSizeParam&>(recParam).size;
    if (size < 1) {
      MEDIA_LOGE("Invalid max record file size: (%{public}ld)", static_cast<long>(size));
      return MSERR_INVALID_VAL;
    }
    MEDIA_LOGI("Set max filesize success: (%{public}ld)", static_cast<long>(size));
    configuredParams_.insert(MAX_RECORD_SIZE);
    maxSize_ = size;
    return MSERR_OK;
  }

  int32_t ConfigureGeoLocation(const RecorderParam& recParam)
  {
    const auto& param = static_cast<const GeoLocationParam&>(recParam);
    configuredParams_.insert(GEO_LOCATION);
    // A value that is not finite is no location (and has no int32 value).
    if (!std::isfinite(param.latitude) || !std::isfinite(param.longitude) || param.latitude < -90.0f ||
        param.latitude > 90.0f || param.longitude < -180.0f || param.longitude > 180.0f) {
      MEDIA_LOGE("Invalid GeoLocation!");
      return MSERR_OK;
    }
    auto latitude = static_cast<int32_t>(param.latitude * kLocationScale);
    auto longitude = static_cast<int32_t>(param.longitude * kLocationScale);
    if (HasProperty(muxer_, "set-latitude")) {
      g_object_set(muxer_, "set-latitude", latitude, nullptr);
    }
    if (HasProperty(muxer_, "set-longitude")) {
      g_object_set(muxer_, "set-longitude", longitude, nullptr);
    }
    return MSERR_OK;
  }

  int32_t ConfigureRotationAngle(const RecorderParam& recParam)
  {
    int32_t rotation = static_cast<const RotationParam&>(recParam).rotation;
    configuredParams_.insert(ROTATION_ANGLE);
    if (rotation != 90 && rotation != 180 && rotation != 270) {
      MEDIA_LOGE("Invalid rotation: %{public}d, keep default 0", rotation);
      return MSERR_OK;
    }
    if (HasProperty(muxer_, "orientation-hint")) {
      g_object_set(muxer_, "orientation-hint", rotation, nullptr);
    }
    MEDIA_LOGI("set rotation: %{public}d", rotation);
    return MSERR_OK;
  }

  GstElement* muxer_ = nullptr;  // owned by the splitmuxsink
  GstElement* sink_ = nullptr;   // owned by the splitmuxsink
  int32_t outFd_ = -1;
  int32_t format_ = FORMAT_MPEG_4;
  int32_t maxDuration_ = -1;
  int64_t maxSize_ = -1;
};

REGISTER_RECORDER_ELEMENT(MuxSinkBin);

}  // namespace Media
}  // namespace MIVO

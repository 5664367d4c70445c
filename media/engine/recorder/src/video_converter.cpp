// "VideoConverter": a pass-through element ("videoconvert") that only creates its media element.
#include "media_errors.h"
#include "media_log.h"
#include "recorder_element.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("VideoConverter");
}

namespace MIVO {
namespace Media {

class VideoConverter : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~VideoConverter() override = default;

  int32_t Init() override
  {
    gstElem_ = MakeElement("videoconvert", name_);
    if (gstElem_ == nullptr) {
      MEDIA_LOGE("Create video converter gst element failed! sourceId: %{public}d", desc_.handle);
      return MSERR_INVALID_OPERATION;
    }
    return MSERR_OK;
  }
};

REGISTER_RECORDER_ELEMENT(VideoConverter);

}  // namespace Media
}  // namespace MIVO

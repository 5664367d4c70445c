// "AudioConverter": a pass-through element ("audioconvert") that only creates its media element.
#include "media_errors.h"
#include "media_log.h"
#include "recorder_element.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AudioConverter");
}

namespace MIVO {
namespace Media {

class AudioConverter : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~AudioConverter() override = default;

  int32_t Init() override
  {
    gstElem_ = MakeElement("audioconvert", name_);
    if (gstElem_ == nullptr) {
      MEDIA_LOGE("Create audio converter gst element failed! sourceId: %{public}d", desc_.handle);
      return MSERR_INVALID_OPERATION;
    }
    return MSERR_OK;
  }
};

REGISTER_RECORDER_ELEMENT(AudioConverter);

}  // namespace Media
}  // namespace MIVO

// "VideoParse": a pass-through element ("h264parse") that only creates its media element.
#include "media_errors.h"
#include "media_log.h"
#include "recorder_element.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("VideoParse");
}

namespace MIVO {
namespace Media {

class VideoParse : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~VideoParse() override = default;

  int32_t Init() override
  {
    gstElem_ = MakeElement("h264parse", name_);
    if (gstElem_ == nullptr) {
      MEDIA_LOGE("Create video parse gst element failed! sourceId: %{public}d", desc_.handle);
      return MSERR_INVALID_OPERATION;
    }
    return MSERR_OK;
  }
};

REGISTER_RECORDER_ELEMENT(VideoParse);

}  // namespace Media
}  // namespace MIVO

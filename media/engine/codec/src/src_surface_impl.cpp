/*
 * Wraps a "surfacesrc" GStreamer element as the input of a codec. Init has to succeed first,
 * because the other methods work on the element held in src_. CreateInputSurface sets the caps
 * through Configure, raises the element to READY and then reads the surface to hand out. End of
 * stream and runtime settings reach the element later as properties.
 */
#include "media_log.h"
#include "src_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("SrcSurfaceImpl");
}

namespace MIVO {
namespace Media {

int32_t SrcSurfaceImpl::Init()
{
  src_ = gst_element_factory_make("surfacesrc", "src");
  if (src_ == nullptr) {
    MEDIA_LOGE("Failed to make gstsurfacevideosrc");
    return MSERR_UNKNOWN;
  }
  // The floating reference is left for the codec bin to adopt.
  gst_object_ref(src_);
  return MSERR_OK;
}

int32_t SrcSurfaceImpl::Configure(std::shared_ptr<ProcessorConfig> config)
{
  MEDIA_CHECK_AND_RETURN_RET(config != nullptr && config->caps_ != nullptr && src_ != nullptr, MSERR_UNKNOWN);
  g_object_set(src_, "caps", config->caps_, nullptr);
  return MSERR_OK;
}

sptr<Surface> SrcSurfaceImpl::CreateInputSurface(std::shared_ptr<ProcessorConfig> inputConfig)
{
  // Configure also rejects a null config, null caps and a null src_, so src_ can be used on the
  // next line without a check of its own.
  MEDIA_CHECK_AND_RETURN_RET(Configure(inputConfig) == MSERR_OK, nullptr);
  MEDIA_CHECK_AND_RETURN_RET(gst_element_set_state(src_, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE, nullptr);
  gpointer surface = nullptr;
  g_object_get(src_, "surface", &surface, nullptr);
  if (surface == nullptr) {
    MEDIA_LOGE("Failed to get surface");
    return nullptr;
  }
  return sptr<Surface>(static_cast<Surface*>(surface));
}

int32_t SrcSurfaceImpl::NotifyEos()
{
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr, MSERR_UNKNOWN);
  g_object_set(src_, "notify-eos", TRUE, nullptr);
  return MSERR_OK;
}

int32_t SrcSurfaceImpl::SetParameter(const Format& format)
{
  // No element means nothing to set, and that counts as success here, while Configure and
  // NotifyEos return MSERR_UNKNOWN.
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr, MSERR_OK);
  int32_t value = 0;
  // Keys are independent and optional: a wrong type or an out-of-range value is skipped silently.
  // A suspend value of 2 changes nothing and the call still returns MSERR_OK.
  if (format.GetValueType("suspend_input_surface") == FORMAT_TYPE_INT32 &&
      format.GetIntValue("suspend_input_surface", value) && (value == 0 || value == 1)) {
    g_object_set(src_, "suspend", static_cast<gboolean>(value), nullptr);
  }
  if (format.GetValueType("max_encoder_fps") == FORMAT_TYPE_INT32 && format.GetIntValue("max_encoder_fps", value) &&
      value >= 0) {
    g_object_set(src_, "max-framerate", static_cast<guint>(value), nullptr);
  }
  if (format.GetValueType("repeat_frame_after") == FORMAT_TYPE_INT32 &&
      format.GetIntValue("repeat_frame_after", value) && value >= 0) {
    g_object_set(src_, "repeat", static_cast<guint>(value), nullptr);
  }
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO

// Names of pads and elements for the engine's log lines.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETA_GST_NAMES_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETA_GST_NAMES_H

#include <gst/gst.h>

#include <string>

namespace MIVO {
namespace Media {

inline std::string NameOf(const GstObject* object)
{
  if (object == nullptr || GST_OBJECT_NAME(object) == nullptr) {
    return "unknown";
  }
  return GST_OBJECT_NAME(object);
}

// The name of the element that holds pad.
inline std::string ParentNameOf(GstPad& pad)
{
  GstObject* parent = gst_pad_get_parent(&pad);
  std::string name = NameOf(parent);
  if (parent != nullptr) {
    gst_object_unref(parent);
  }
  return name;
}

}  // namespace Media
}  // namespace MIVO

#endif

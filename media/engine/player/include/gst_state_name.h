// A state's name for logs and dump names. gst_element_state_get_name makes
// (and leaks) a new text for values outside the enumeration, which a
// malformed message can carry.
#ifndef MIVO_MEDIA_ENGINE_GST_STATE_NAME_H
#define MIVO_MEDIA_ENGINE_GST_STATE_NAME_H

#include <gst/gst.h>

namespace MIVO {
namespace Media {

inline const char* GstStateName(gint state)
{
  return state >= GST_STATE_VOID_PENDING && state <= GST_STATE_PLAYING
             ? gst_element_state_get_name(static_cast<GstState>(state))
             : "UNKNOWN";
}

}  // namespace Media
}  // namespace MIVO

#endif

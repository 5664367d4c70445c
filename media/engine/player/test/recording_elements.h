// Elements that only record what is set on them: a video decoder with the
// decoder base's player properties and "caps-fix-error", and a video sink
// with the display sink's properties. Each property set is kept with its
// value, in order, for the codec control's tests.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_TEST_RECORDING_ELEMENTS_H
#define MIVO_MEDIA_ENGINE_PLAYER_TEST_RECORDING_ELEMENTS_H

#include <gst/gst.h>

#include <string>
#include <vector>

namespace MIVO {
namespace Media {
namespace testing {

// The pool the recording sink answers for "surface-pool".
gpointer RecordingSinkPool();

// New elements (the caller owns the reference, not floating).
GstElement* MakeRecordingDecoder();
GstElement* MakeRecordingVideoSink();

// The value last set for `property` as GLib prints it ("TRUE", "10",
// "video/x-raw, format=(string)NV12"), or "" when it was never set.
std::string Recorded(GstElement* element, const std::string& property);
// Names of the properties set, in order.
std::vector<std::string> RecordedNames(GstElement* element);
void ClearRecorded(GstElement* element);

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif

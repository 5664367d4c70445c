// Sinks for tests and tools, made from fakesink at run time: a video sink
// with "video-rotation" and "bandwidth-change", an audio sink with the audio
// service's five properties and five signals.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_TESTING_TEST_SINKS_H
#define MIVO_MEDIA_ENGINE_PLAYER_TESTING_TEST_SINKS_H

#include <gst/gst.h>

#include <functional>

#include "playbin_msg.h"

namespace MIVO {
namespace Media {
namespace testing {

using SinkReport = std::function<void(const PlayBinMessage&)>;

// `report` receives VideoRenderingStart at the first frame; it must outlive
// the element.
GstElement* MakeTestVideoSink(const char* name, bool sync, const SinkReport* report);
// Emits "audio-first-frame-event" at its first render and "segment-updated"
// at every segment; the other signals are emitted by whoever needs them.
GstElement* MakeTestAudioSink(const char* name, bool sync);

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif

// Elements that are only a class and pads: demuxers, parsers and input
// selectors as the track parser sees them, driven by pushing events.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_TEST_FAKE_ELEMENTS_H
#define MIVO_MEDIA_ENGINE_PLAYER_TEST_FAKE_ELEMENTS_H

#include <gst/gst.h>

#include <string>

namespace MIVO {
namespace Media {
namespace testing {

enum class FakeKind { kDemuxer, kParser, kSubtitleParser, kSelector };

// A floating-free element of that class ("Codec/Demuxer", "Codec/Parser/Video",
// "Codec/Parser/Subtitle", "Generic"); the caller owns the reference.
GstElement* MakeFakeElement(FakeKind kind, const std::string& name);

// An active source pad added to `element` (its "pad-added" fires).
GstPad* AddSourcePad(GstElement* element, const std::string& name);
// An active sink pad that accepts every event, added to `element`.
GstPad* AddSinkPad(GstElement* element, const std::string& name);

void PushStreamStart(GstPad* pad, const std::string& streamId);
void PushCaps(GstPad* pad, const std::string& caps);
void PushTags(GstPad* pad, GstTagList* tags);  // takes `tags`

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif

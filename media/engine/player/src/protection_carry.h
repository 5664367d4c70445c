// Keeps the demuxer's protection information on the buffers an H.264 or
// HEVC parser pushes. The parser splits each access unit into NAL units as
// sub-buffers, and GStreamer copies protection metadata only to whole-buffer
// copies, so without this the decoder never learns how to decrypt.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PROTECTION_CARRY_H
#define MIVO_MEDIA_ENGINE_PLAYER_PROTECTION_CARRY_H

#include <gst/gst.h>

namespace MIVO {
namespace Media {

// True for the parsers whose output loses the metadata.
bool IsProtectionDroppingParser(const char* factoryName);

// Probes on the parser's pads: every pushed buffer without protection
// metadata gets a copy of the metadata of the input buffer its bytes came
// from (the parser passes bytes through in order). Released with the element.
void CarryProtectionAcrossParser(GstElement* parser);

}  // namespace Media
}  // namespace MIVO

#endif

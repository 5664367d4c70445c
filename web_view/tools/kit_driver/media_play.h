// `kit_driver media play --clip <file>`: one URL media element through the
// platform-player renderer, its bridge and the real player.
#ifndef MIVO_PEXA_TOOLS_KIT_DRIVER_MEDIA_PLAY_H
#define MIVO_PEXA_TOOLS_KIT_DRIVER_MEDIA_PLAY_H

#include <cstdint>
#include <string>
#include <vector>

namespace kit_driver {

// Plays the clip to its end, painting in a forked renderer process;
// reference_luma names the clip's decoded luma
// planes (8-bit, one per picture at the video's size). Exit status: 0 when the duration
// came once, enough frames matched the clip and every descriptor was
// given back.
int MediaPlay(const std::string& clip_path, const std::string& reference_luma);

// What the renderer process painted: the count and the monotonic clock
// (shared by both processes) at its first and last paint.
struct CrossProcessPlay {
    bool ok = false;  // every check of MediaPlay passed
    int painted = 0;
    int64_t first_paint_ns = 0;
    int64_t last_paint_ns = 0;
};
// MediaPlay's work and lines, with the clip's luma planes in reference.
CrossProcessPlay PlayAcrossProcesses(const std::string& clip_path, const std::vector<uint8_t>& reference);

}  // namespace kit_driver

#endif

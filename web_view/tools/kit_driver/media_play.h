// `kit_driver media play --clip <file>`: one URL media element through the
// platform-player renderer, its bridge and the real player.
#ifndef MIVO_PEXA_TOOLS_KIT_DRIVER_MEDIA_PLAY_H
#define MIVO_PEXA_TOOLS_KIT_DRIVER_MEDIA_PLAY_H

#include <cstdint>
#include <string>
#include <vector>

namespace kit_driver {

// How the renderer process drives playback: the volume, the start and the
// playback rate it sends to the browser.
struct PlayControl {
    float volume = 1.0f;
    int64_t start_ms = 0;
    double rate = 1.0;
};

// Plays the clip to its end, driven and painted in a forked renderer
// process that asks the browser (this process) for a platform-player
// renderer; reference_luma names the clip's decoded luma planes (8-bit,
// one per picture at the video's size). Exit status: 0 when the duration
// came once, the end was reported, enough frames matched the clip and every
// descriptor was given back.
int MediaPlay(const std::string& clip_path, const std::string& reference_luma, const PlayControl& control = {});

// What the renderer process painted: the count and the monotonic clock
// (shared by both processes) at its first and last paint.
struct CrossProcessPlay {
    bool ok = false;  // every check of MediaPlay passed
    int painted = 0;
    int64_t first_paint_ns = 0;
    int64_t last_paint_ns = 0;
};
// MediaPlay's work and lines, with the clip's luma planes in reference.
CrossProcessPlay PlayAcrossProcesses(const std::string& clip_path, const std::vector<uint8_t>& reference,
                                     const PlayControl& control = {});

}  // namespace kit_driver

#endif

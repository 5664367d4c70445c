// How long a subtitle stays on screen, shared by the subtitle sink and its
// tests.
#ifndef MIVO_SUBTITLE_DISPLAY_TIME_H
#define MIVO_SUBTITLE_DISPLAY_TIME_H

#include <gst/gst.h>

#include <cmath>

namespace MIVO {
namespace Media {

// The longest display time; signed so that elapsed-time arithmetic on it
// cannot overflow.
constexpr guint64 kMaxSubtitleDisplayTime = static_cast<guint64>(G_MAXINT64);

// The part of [pts, pts + duration) after `reference`, at most `duration`,
// in unsigned 64-bit arithmetic (a reference past the end wraps and leaves
// the whole duration), divided by the magnitude of `rate`: reverse playback
// counts as forward, and a tiny or invalid rate gives the longest time.
inline guint64 SubtitleDisplayTime(GstClockTime pts, GstClockTime duration, GstClockTime reference, gdouble rate)
{
    guint64 left = pts + duration - reference;
    guint64 shown = duration < left ? duration : left;
    gdouble scaled = static_cast<gdouble>(shown) / std::fabs(rate);
    if (!(scaled < static_cast<gdouble>(kMaxSubtitleDisplayTime))) {
        return kMaxSubtitleDisplayTime;
    }
    return static_cast<guint64>(scaled);
}

}  // namespace Media
}  // namespace MIVO

#endif

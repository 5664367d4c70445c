// Runs a launch description with gst-launch-1.0 in a child process on one
// side: the rebuilt prefix ahead of Debian, or Debian's stock libraries.
#ifndef MIVO_MEDIA_BENCH_GST_LAUNCH_H
#define MIVO_MEDIA_BENCH_GST_LAUNCH_H

#include <string>

namespace MIVO {
namespace Media {
namespace bench {

// Wall time in seconds, or < 0 when the run failed. `registry` is the
// side's own registry file.
double Launch(bool patched, const std::string& description, const std::string& registry);

// One timed run: the child's wall time, the time gst-launch-1.0 reports from
// PLAYING to EOS (the data flow alone, without the process's start, the
// registry and the preroll), and the child's voluntary context switches
// (each a thread that found its queue empty or full and slept).
struct LaunchTimes {
    double wall {-1};
    double playing {-1};
    long switches {0};
};

// wall < 0 when the run failed; playing < 0 when no time was reported.
LaunchTimes LaunchTimed(bool patched, const std::string& description, const std::string& registry);

}  // namespace bench
}  // namespace Media
}  // namespace MIVO

#endif

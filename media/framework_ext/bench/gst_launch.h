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

}  // namespace bench
}  // namespace Media
}  // namespace MIVO

#endif

// Keeps fuzz runs quiet and cheap: log records go to a socket nobody
// listens on, so each line is refused at once.
#ifndef MIVO_MEDIA_COMMON_FUZZ_QUIET_H
#define MIVO_MEDIA_COMMON_FUZZ_QUIET_H

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

inline std::string FuzzScratchDirectory()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/media_common_fuzz_XXXXXX";
        std::string made = mkdtemp(pattern);
        setenv("MIVO_PARAM_DIR", made.c_str(), 1);
        setenv("VULOG_SOCKET", (made + "/no-log-daemon").c_str(), 1);
        return made;
    }();
    return dir;
}

}  // namespace

#endif

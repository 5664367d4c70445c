// Keeps fuzz runs quiet and cheap: log records go to a socket nobody
// listens on, so each line is refused at once.
#ifndef MIVO_MEDIA_COMMON_FUZZ_QUIET_H
#define MIVO_MEDIA_COMMON_FUZZ_QUIET_H

#include <stdlib.h>

#include <string>

#include "mivo_testing/temp_dir.h"

namespace {

inline std::string FuzzScratchDirectory()
{
    // Removed at exit.
    static const MIVO::testing::TempDir scratch("media_common_fuzz");
    static std::string dir = [] {
        const std::string& made = scratch.path();
        setenv("MIVO_PARAM_DIR", made.c_str(), 1);
        setenv("VULOG_SOCKET", (made + "/no-log-daemon").c_str(), 1);
        return made;
    }();
    return dir;
}

}  // namespace

#endif

// Fuzz targets keep their log lines off: without a log daemon they would go
// to stderr. The level lives in a parameter directory of their own, removed
// at exit.
#ifndef MIVO_MEDIA_DEMUXER_FUZZ_QUIET_LOGS_H
#define MIVO_MEDIA_DEMUXER_FUZZ_QUIET_LOGS_H

#include <cstdlib>
#include <filesystem>

#include "parameters.h"

// dirTemplate ends in "XXXXXX" and lives as long as the process.
inline void QuietLogsForFuzzing(char* dirTemplate)
{
    static char* dir = nullptr;
    if (mkdtemp(dirTemplate) == nullptr) {
        return;
    }
    dir = dirTemplate;
    setenv("MIVO_PARAM_DIR", dir, 1);
    MIVO::system::SetParameter("persist.vulog.level", "7");
    std::atexit([] { std::filesystem::remove_all(dir); });
}

#endif  // MIVO_MEDIA_DEMUXER_FUZZ_QUIET_LOGS_H

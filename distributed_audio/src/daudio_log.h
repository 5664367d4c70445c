// Log lines of the library: "[" tag "][" function "]:" text, at the
// distributed-hardware levels 0 (detail), 1 (progress) and 3 (failure).
#ifndef MIVO_DISTRIBUTED_AUDIO_DAUDIO_LOG_H
#define MIVO_DISTRIBUTED_AUDIO_DAUDIO_LOG_H

#include "dh_log/dh_log.h"

#define DAUDIO_LOG(level, tag, function, fmt, ...) DHLog(level, "[" tag "][" function "]:" fmt, ##__VA_ARGS__)
#define DAUDIO_LOGD(tag, function, fmt, ...) DAUDIO_LOG(DH_LOG_DEBUG, tag, function, fmt, ##__VA_ARGS__)
#define DAUDIO_LOGI(tag, function, fmt, ...) DAUDIO_LOG(DH_LOG_INFO, tag, function, fmt, ##__VA_ARGS__)
#define DAUDIO_LOGE(tag, function, fmt, ...) DAUDIO_LOG(DH_LOG_ERROR, tag, function, fmt, ##__VA_ARGS__)

#endif

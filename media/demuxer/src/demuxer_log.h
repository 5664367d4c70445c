// Logging of the demuxer plug-in: the platform log, core type, domain
// 0xD002B30, the class name as tag and "{function():line} " before the text.
// A source file (or class) names its label LABEL before using the macros.
#ifndef MIVO_MEDIA_DEMUXER_LOG_H
#define MIVO_MEDIA_DEMUXER_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace MediaAVCodec {

constexpr int DEMUXER_LOG_TYPE = 3;
constexpr unsigned int DEMUXER_LOG_DOMAIN = 0xD002B30;

constexpr VuviewDFX::VuLogLabel DemuxerLogLabel(const char* tag)
{
    return VuviewDFX::VuLogLabel{DEMUXER_LOG_TYPE, DEMUXER_LOG_DOMAIN, tag};
}

}  // namespace MediaAVCodec
}  // namespace MIVO

// The level is checked in line first: the pool and the queues trace every
// operation, several lines a sample, and a filtered line should cost no call.
#define DEMUXER_LOG_AT_(method, levelNumber, fmt, ...)                                                         \
    do {                                                                                                       \
        if (VuLogIsLoggable(LABEL.domain, LABEL.tag, levelNumber)) {                                           \
            ::MIVO::VuviewDFX::VuLog::method(LABEL, "{%{public}s():%{public}d} " fmt, __FUNCTION__, __LINE__,  \
                                             ##__VA_ARGS__);                                                   \
        }                                                                                                      \
    } while (0)
#define DEMUXER_LOGD(fmt, ...) DEMUXER_LOG_AT_(Debug, 3, fmt, ##__VA_ARGS__)
#define DEMUXER_LOGI(fmt, ...) DEMUXER_LOG_AT_(Info, 4, fmt, ##__VA_ARGS__)
#define DEMUXER_LOGW(fmt, ...) DEMUXER_LOG_AT_(Warn, 5, fmt, ##__VA_ARGS__)
#define DEMUXER_LOGE(fmt, ...) DEMUXER_LOG_AT_(Error, 6, fmt, ##__VA_ARGS__)

#endif  // MIVO_MEDIA_DEMUXER_LOG_H

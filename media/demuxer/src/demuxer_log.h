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

#define DEMUXER_LOG_AT_(method, fmt, ...) \
    ::MIVO::VuviewDFX::VuLog::method(LABEL, "{%{public}s():%{public}d} " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__)
#define DEMUXER_LOGD(fmt, ...) DEMUXER_LOG_AT_(Debug, fmt, ##__VA_ARGS__)
#define DEMUXER_LOGI(fmt, ...) DEMUXER_LOG_AT_(Info, fmt, ##__VA_ARGS__)
#define DEMUXER_LOGW(fmt, ...) DEMUXER_LOG_AT_(Warn, fmt, ##__VA_ARGS__)
#define DEMUXER_LOGE(fmt, ...) DEMUXER_LOG_AT_(Error, fmt, ##__VA_ARGS__)

#endif  // MIVO_MEDIA_DEMUXER_LOG_H

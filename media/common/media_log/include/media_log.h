// Logging of the media classes. Every line goes twice: to the platform log
// (core type, domain 0xD002B2B, the class name as tag, "{function():line} "
// before the message) and to the media service's dump log. A line below the
// platform log's level goes to neither, and is not formatted: the dump
// keeps what the log shows.
//
// A source file names its class once, before using the macros:
//   namespace { constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVCodecXmlParser"); }
#ifndef MIVO_MEDIA_COMMON_MEDIA_LOG_H
#define MIVO_MEDIA_COMMON_MEDIA_LOG_H

#include <cstdint>

#include "vulog/log.h"

namespace MIVO {
namespace Media {

constexpr int MEDIA_LOG_TYPE_CORE = 3;
constexpr unsigned int MEDIA_LOG_DOMAIN = 0xD002B2B;

constexpr VuviewDFX::VuLogLabel MediaLogLabel(const char* tag)
{
    return VuviewDFX::VuLogLabel{MEDIA_LOG_TYPE_CORE, MEDIA_LOG_DOMAIN, tag};
}

// Formats the message and appends it to the media dump log at level ("LOGD",
// "LOGI", "LOGW", "LOGE"). The privacy markers of the platform log
// ("%{public}s", "%{private}d") read as the plain conversions.
void MediaLogSave(const char* level, const VuviewDFX::VuLogLabel& label, const char* format, ...);

// An object's address as log texts show it: its low 24 bits.
inline unsigned long MediaFakePointer(const void* object)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFFu);
}

}  // namespace Media
}  // namespace MIVO

#define MEDIA_LOG_AT_(method, levelNumber, level, fmt, ...)                                                    \
    do {                                                                                                       \
        if (VuLogIsLoggable(LABEL.domain, LABEL.tag, levelNumber)) {                                           \
            ::MIVO::VuviewDFX::VuLog::method(LABEL, "{%{public}s():%{public}d} " fmt, __FUNCTION__, __LINE__,  \
                                             ##__VA_ARGS__);                                                   \
            ::MIVO::Media::MediaLogSave(level, LABEL, "{%s():%d} " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__); \
        }                                                                                                      \
    } while (0)

#define MEDIA_LOGD(fmt, ...) MEDIA_LOG_AT_(Debug, 3, "LOGD", fmt, ##__VA_ARGS__)
#define MEDIA_LOGI(fmt, ...) MEDIA_LOG_AT_(Info, 4, "LOGI", fmt, ##__VA_ARGS__)
#define MEDIA_LOGW(fmt, ...) MEDIA_LOG_AT_(Warn, 5, "LOGW", fmt, ##__VA_ARGS__)
#define MEDIA_LOGE(fmt, ...) MEDIA_LOG_AT_(Error, 6, "LOGE", fmt, ##__VA_ARGS__)

// "0x%06lX Instances create" and "... destroy", from a constructor or destructor.
#define MEDIA_LOG_INSTANCE_CREATE() MEDIA_LOGD("0x%{public}06lX Instances create", ::MIVO::Media::MediaFakePointer(this))
#define MEDIA_LOG_INSTANCE_DESTROY() \
    MEDIA_LOGD("0x%{public}06lX Instances destroy", ::MIVO::Media::MediaFakePointer(this))

// A failed check logs the expression and returns from the function.
#define MEDIA_CHECK_AND_RETURN(cond)                         \
    do {                                                     \
        if (!(cond)) {                                       \
            MEDIA_LOGE("%{public}s, check failed!", #cond);  \
            return;                                          \
        }                                                    \
    } while (0)

// A failed check logs the expression and the returned value as texts and
// returns that value.
#define MEDIA_CHECK_AND_RETURN_RET(cond, ret)                                       \
    do {                                                                            \
        if (!(cond)) {                                                              \
            MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", #cond, #ret); \
            return ret;                                                             \
        }                                                                           \
    } while (0)

#endif  // MIVO_MEDIA_COMMON_MEDIA_LOG_H

// The one log path of the request layer: type 3, domain 0xD001C50, tag
// "Requestkit", every text prefixed with the file's base name, the function
// and the line.
#ifndef MIVO_REQUEST_LOG_H
#define MIVO_REQUEST_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace Request {

constexpr VuviewDFX::VuLogLabel REQUEST_LOG_LABEL = {3, 0xD001C50, "Requestkit"};

constexpr const char* FileBaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            base = p + 1;
        }
    }
    return base;
}

}  // namespace Request
}  // namespace MIVO

#define REQUEST_LOG_AT(level, fmt, ...)                                                                    \
    MIVO::VuviewDFX::VuLog::level(MIVO::Request::REQUEST_LOG_LABEL, "[%{public}s %{public}s %{public}d] " fmt, \
                                  MIVO::Request::FileBaseName(__FILE__), __func__, __LINE__, ##__VA_ARGS__)

// The same with the function named by the caller (shared helpers).
#define REQUEST_LOGE_IN(function, fmt, ...)                                                                    \
    MIVO::VuviewDFX::VuLog::Error(MIVO::Request::REQUEST_LOG_LABEL, "[%{public}s %{public}s %{public}d] " fmt, \
                                  MIVO::Request::FileBaseName(__FILE__), function, __LINE__, ##__VA_ARGS__)

#define REQUEST_LOGD(fmt, ...) REQUEST_LOG_AT(Debug, fmt, ##__VA_ARGS__)
#define REQUEST_LOGI(fmt, ...) REQUEST_LOG_AT(Info, fmt, ##__VA_ARGS__)
#define REQUEST_LOGW(fmt, ...) REQUEST_LOG_AT(Warn, fmt, ##__VA_ARGS__)
#define REQUEST_LOGE(fmt, ...) REQUEST_LOG_AT(Error, fmt, ##__VA_ARGS__)

#endif  // MIVO_REQUEST_LOG_H

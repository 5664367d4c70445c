// Log macros of the base library: log type 3, domain 0xD003D00, tag
// "utils_base". Arguments are private unless marked "%{public}".
#ifndef MIVO_BASE_UTILS_LOG_H
#define MIVO_BASE_UTILS_LOG_H

#include "vulog_base.h"

#define UTILS_LOG_TYPE 3
#define UTILS_LOG_DOMAIN 0xD003D00u
#define UTILS_LOG_TAG "utils_base"

#define UTILS_LOGD(fmt, ...) \
  ((void)VuLogBasePrint(UTILS_LOG_TYPE, 3, UTILS_LOG_DOMAIN, UTILS_LOG_TAG, fmt, ##__VA_ARGS__))
#define UTILS_LOGI(fmt, ...) \
  ((void)VuLogBasePrint(UTILS_LOG_TYPE, 4, UTILS_LOG_DOMAIN, UTILS_LOG_TAG, fmt, ##__VA_ARGS__))
#define UTILS_LOGW(fmt, ...) \
  ((void)VuLogBasePrint(UTILS_LOG_TYPE, 5, UTILS_LOG_DOMAIN, UTILS_LOG_TAG, fmt, ##__VA_ARGS__))
#define UTILS_LOGE(fmt, ...) \
  ((void)VuLogBasePrint(UTILS_LOG_TYPE, 6, UTILS_LOG_DOMAIN, UTILS_LOG_TAG, fmt, ##__VA_ARGS__))
#define UTILS_LOGF(fmt, ...) \
  ((void)VuLogBasePrint(UTILS_LOG_TYPE, 7, UTILS_LOG_DOMAIN, UTILS_LOG_TAG, fmt, ##__VA_ARGS__))

#endif  // MIVO_BASE_UTILS_LOG_H

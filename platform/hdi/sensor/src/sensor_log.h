/*
 * Gives the sensor sources one error macro that logs under a shared label and puts the calling
 * function's name before the message.
 */
#ifndef MIVO_PLATFORM_ZOQA_SENSOR_LOG_H
#define MIVO_PLATFORM_ZOQA_SENSOR_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
constexpr VuviewDFX::VuLogLabel ZOQA_SENSOR_LABEL = {3, 0xD002503, "ZoqaSensor"};
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO

// fmt has to be a string literal, because it is joined to the prefix at compile time.
#define ZOQA_SENSOR_LOGE(fmt, ...) \
    ::MIVO::VuviewDFX::VuLog::Error(::MIVO::ZOQA::Sensor::ZOQA_SENSOR_LABEL, "%{public}s: " fmt, __func__, ##__VA_ARGS__)

#endif

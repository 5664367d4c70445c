/*
 * Gives the vibrator sources one log label and an error macro that puts the calling function's
 * name before each message.
 */
#ifndef MIVO_PLATFORM_ZOQA_VIBRATOR_LOG_H
#define MIVO_PLATFORM_ZOQA_VIBRATOR_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace ZOQA {
namespace Vibrator {
constexpr VuviewDFX::VuLogLabel ZOQA_VIBRATOR_LABEL = {3, 0xD002504, "ZoqaVibrator"};
}  // namespace Vibrator
}  // namespace ZOQA
}  // namespace MIVO

// fmt must be a string literal, since it is joined to the prefix at compile time.
#define ZOQA_VIBRATOR_LOGE(fmt, ...)                                                                      \
    ::MIVO::VuviewDFX::VuLog::Error(::MIVO::ZOQA::Vibrator::ZOQA_VIBRATOR_LABEL, "%{public}s: " fmt, __func__, \
                                    ##__VA_ARGS__)

#endif

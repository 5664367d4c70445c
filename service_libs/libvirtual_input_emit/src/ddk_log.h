// Log labels of the library: the manager logs as the HID driver kit, the
// device as the USB driver kit. Every format starts with "[%{public}s]" for
// the operation's name.
#ifndef MIVO_SERVICE_LIBS_DDK_LOG_H
#define MIVO_SERVICE_LIBS_DDK_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace ExternalDeviceManager {

constexpr int kLogTypeCore = 3;
constexpr int kLogDebug = 3;
constexpr int kLogInfo = 4;
constexpr int kLogWarn = 5;
constexpr int kLogError = 6;

struct DdkLabel {
  unsigned int domain;
  const char* tag;
};
constexpr DdkLabel kHidLabel{0xD002559, "ZazHidDdk"};
constexpr DdkLabel kUsbLabel{0xD002557, "ZazUsbDdk"};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#define EDM_LOG(label, level, fmt, ...) \
  VuLogPrint(::MIVO::ExternalDeviceManager::kLogTypeCore, level, (label).domain, (label).tag, fmt, ##__VA_ARGS__)
#define EDM_LOGE(label, fmt, ...) EDM_LOG(label, ::MIVO::ExternalDeviceManager::kLogError, fmt, ##__VA_ARGS__)

#endif  // MIVO_SERVICE_LIBS_DDK_LOG_H

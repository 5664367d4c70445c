// Device and engine switches read from the system parameters (keys: README.md).
#ifndef MIVO_PEXA_SYSTEM_PROPERTIES_ADAPTER_H
#define MIVO_PEXA_SYSTEM_PROPERTIES_ADAPTER_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace Pexa {

enum class ProductDeviceType : int32_t {
    DEVICE_TYPE_MOBILE = 0,
    DEVICE_TYPE_TABLET = 1,
    DEVICE_TYPE_2IN1 = 2,
    DEVICE_TYPE_UNKNOWN = 3,
};

class SystemPropertiesAdapter {
public:
    virtual ~SystemPropertiesAdapter() = default;
    // 0 mobile ("phone", the default), 1 tablet, 2 "2IN1".
    virtual int32_t GetDeviceType() = 0;
    virtual bool GetJitlessMode() = 0;
    virtual bool GetWebOptimizationValue() = 0;
    // "" when net logging is off.
    virtual std::string GetNetlogMode() = 0;
    // True when every trace category is switched on.
    virtual bool IsTraceDebugOn() = 0;
    virtual std::string GetDeviceInfoProductModel() = 0;
    std::string QueryDeviceModel() { return GetDeviceInfoProductModel(); }
    virtual std::string GetOsName() = 0;
    virtual std::string GetOsVersion() = 0;
    virtual ProductDeviceType GetProductDeviceType() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SYSTEM_PROPERTIES_ADAPTER_H

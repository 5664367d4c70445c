#ifndef MIVO_PEXA_SRC_SYSTEM_PROPERTIES_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_SYSTEM_PROPERTIES_ADAPTER_IMPL_H

#include "system_properties_adapter.h"

namespace MIVO {
namespace Pexa {

// Reads the parameters afresh on every call, so a changed switch is seen
// at once.
class SystemPropertiesAdapterImpl : public SystemPropertiesAdapter {
public:
    static SystemPropertiesAdapterImpl& GetInstance();
    int32_t GetDeviceType() override;
    bool GetJitlessMode() override;
    bool GetWebOptimizationValue() override;
    std::string GetNetlogMode() override;
    bool IsTraceDebugOn() override;
    std::string GetDeviceInfoProductModel() override;
    std::string GetOsName() override;
    std::string GetOsVersion() override;
    ProductDeviceType GetProductDeviceType() override;

private:
    SystemPropertiesAdapterImpl() = default;
};

}  // namespace Pexa
}  // namespace MIVO

#endif

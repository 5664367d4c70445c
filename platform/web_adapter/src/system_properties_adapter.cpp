/*
 * Answers questions about the device and the engine switches from system parameters. Each getter
 * asks the parameter store for one key and supplies the default to use when the key has no value,
 * so callers need no fallback of their own.
 */
#include "system_properties_adapter_impl.h"

#include "parameters.h"

namespace MIVO {
namespace Pexa {

SystemPropertiesAdapterImpl& SystemPropertiesAdapterImpl::GetInstance()
{
    // Never deleted, so it can still be used during static destruction at exit.
    static SystemPropertiesAdapterImpl* instance = new SystemPropertiesAdapterImpl();
    return *instance;
}

int32_t SystemPropertiesAdapterImpl::GetDeviceType()
{
    std::string type = system::GetParameter("const.product.devicetype", "phone");
    if (type == "tablet") {
        return static_cast<int32_t>(ProductDeviceType::DEVICE_TYPE_TABLET);
    }
    if (type == "2in1") {
        return static_cast<int32_t>(ProductDeviceType::DEVICE_TYPE_2IN1);
    }
    // Everything else counts as a phone, so a type such as "tv" gives MOBILE here, while
    // GetProductDeviceType gives UNKNOWN for it.
    return static_cast<int32_t>(ProductDeviceType::DEVICE_TYPE_MOBILE);
}

bool SystemPropertiesAdapterImpl::GetJitlessMode()
{
    return system::GetBoolParameter("web.engine.jitless", false);
}

bool SystemPropertiesAdapterImpl::GetWebOptimizationValue()
{
    // On by default, unlike the other switches here, so it takes an explicit false to turn it off.
    return system::GetBoolParameter("web.optimization", true);
}

std::string SystemPropertiesAdapterImpl::GetNetlogMode()
{
    return system::GetParameter("web.debug.netlog", "");
}

bool SystemPropertiesAdapterImpl::IsTraceDebugOn()
{
    return system::GetBoolParameter("persist.vutrace.debug.all", false);
}

std::string SystemPropertiesAdapterImpl::GetDeviceInfoProductModel()
{
    return system::GetParameter("const.product.model", "Mivo Device");
}

std::string SystemPropertiesAdapterImpl::GetOsName()
{
    return system::GetParameter("const.product.os.name", "Mivo");
}

std::string SystemPropertiesAdapterImpl::GetOsVersion()
{
    return system::GetParameter("const.product.os.version", "1.0.0");
}

// Stricter than GetDeviceType: only "phone" and "default" are mobile, and an unrecognised type is
// reported as unknown.
ProductDeviceType SystemPropertiesAdapterImpl::GetProductDeviceType()
{
    std::string type = system::GetParameter("const.product.devicetype", "phone");
    if (type == "phone" || type == "default") {
        return ProductDeviceType::DEVICE_TYPE_MOBILE;
    }
    if (type == "tablet") {
        return ProductDeviceType::DEVICE_TYPE_TABLET;
    }
    if (type == "2in1") {
        return ProductDeviceType::DEVICE_TYPE_2IN1;
    }
    return ProductDeviceType::DEVICE_TYPE_UNKNOWN;
}

}  // namespace Pexa
}  // namespace MIVO

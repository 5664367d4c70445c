// The callback through which a bus extension reports devices that appear or
// disappear; each report goes to the framework's device manager.
#ifndef MIVO_SERVICE_LIBS_DEV_CHANGE_CALLBACK_H
#define MIVO_SERVICE_LIBS_DEV_CHANGE_CALLBACK_H

#include <memory>

#include "ext_device_manager.h"

namespace MIVO {
namespace ExternalDeviceManager {

class DevChangeCallback : public IDevChangeCallback {
public:
    // The device manager's result, unchanged.
    int32_t OnDeviceAdd(std::shared_ptr<DeviceInfo> device) override;
    int32_t OnDeviceRemove(std::shared_ptr<DeviceInfo> device) override;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif

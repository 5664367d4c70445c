// Recording fake of the Bluetooth host client.
#ifndef MIVO_PLATFORM_BLUETOOTH_HOST_H
#define MIVO_PLATFORM_BLUETOOTH_HOST_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace Bluetooth {

class BluetoothHost {
public:
    static BluetoothHost& GetDefaultHost();
    bool IsBrEnabled() const;
    int32_t DisableBt();
    std::string GetLocalName() const;
    int32_t GetBtState() const;
    int32_t GetBtConnectionState() const;

private:
    BluetoothHost() = default;
};

}  // namespace Bluetooth
}  // namespace MIVO

#endif

// The cooperation plug-in's view of the host's input devices: for each,
// its dhid (a stable text identity of the physical device) and, for a
// device lent by a peer, the network id of the machine it belongs to.
#ifndef MIVO_COOPERATION_COORDINATION_DEVICE_MANAGER_H
#define MIVO_COOPERATION_COORDINATION_DEVICE_MANAGER_H

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "i_context.h"
#include "singleton.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationDeviceManager {
public:
    // One known device; its dhid and network id are computed once.
    class Device {
    public:
        explicit Device(std::shared_ptr<IDevice> dev);
        int32_t GetId() const;
        std::string GetName() const;
        int32_t GetProduct() const;
        int32_t GetVendor() const;
        std::string GetPhys() const;
        std::string GetUniq() const;
        bool IsPointerDevice() const;
        int32_t GetKeyboardType() const;
        bool IsKeyboard() const;
        std::string GetDhid() const { return dhid_; }
        std::string GetNetworkId() const { return networkId_; }
        // The name holds "DistributedInput " (with the space).
        bool IsRemote() const;

        // The second of exactly three "|" pieces, else empty.
        static std::string MakeNetworkId(const std::string& phys);
        // SHA-256 of text as 64 lower-case hex digits.
        static std::string Sha256(const std::string& text);
        // Appends the same 64 digits to out (nothing when hashing fails).
        static void AppendSha256(const std::string& text, std::string& out);
        // The dhid of the device; *raw, when given, receives the hashed text
        // of a local device.
        std::string GenerateDescriptor(std::string* raw = nullptr) const;

    private:
        void Populate();

        std::shared_ptr<IDevice> device_;
        std::string networkId_;
        std::string dhid_;
    };

    class DeviceObserver : public IDeviceObserver {
    public:
        explicit DeviceObserver(CoordinationDeviceManager& devMgr) : devMgr_(devMgr) {}
        void OnDeviceAdded(std::shared_ptr<IDevice> device) override { devMgr_.OnDeviceAdded(device); }
        void OnDeviceRemoved(std::shared_ptr<IDevice> device) override { devMgr_.OnDeviceRemoved(device); }

    private:
        CoordinationDeviceManager& devMgr_;
    };

    CoordinationDeviceManager() = default;
    ~CoordinationDeviceManager() = default;
    CoordinationDeviceManager(const CoordinationDeviceManager&) = delete;
    CoordinationDeviceManager& operator=(const CoordinationDeviceManager&) = delete;

    // Starts observing the host's devices (through the event manager's
    // context); the host's current devices are replayed.
    void Init();
    void OnDeviceAdded(std::shared_ptr<IDevice> device);
    void OnDeviceRemoved(std::shared_ptr<IDevice> device);

    // For a pointer: its dhid, then the type-2 keyboards of its origin.
    std::vector<std::string> GetCoordinationDhids(int32_t deviceId) const;
    std::vector<std::string> GetCoordinationDhids(const std::string& dhid, bool isRemote) const;
    bool IsRemote(int32_t id) const;
    // The device's network id, the local one for a local device.
    std::string GetOriginNetworkId(int32_t id) const;
    // The network id of the remote device with that dhid, else empty.
    std::string GetOriginNetworkId(const std::string& dhid) const;
    std::string GetDhid(int32_t deviceId) const;
    bool HasLocalPointerDevice() const;

    static std::shared_ptr<CoordinationDeviceManager> GetInstance()
    {
        return DelayedSingleton<CoordinationDeviceManager>::GetInstance();
    }

private:
    std::vector<std::string> GetCoordinationDhidsLocked(int32_t deviceId) const;

    mutable std::mutex mutex_;
    std::unordered_map<int32_t, std::shared_ptr<Device>> devices_;
    std::shared_ptr<DeviceObserver> devObserver_;
};

#define CooDevMgr ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::CoordinationDeviceManager>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif

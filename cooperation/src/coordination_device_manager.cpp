#include "coordination_device_manager.h"

#include <openssl/evp.h>

#include <algorithm>

#include "coordination_event_manager.h"
#include "coordination_sm.h"
#include "coordination_util.h"
#include "devicestatus_define.h"
#include "devicestatus_util.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationDeviceManager"};
constexpr const char* SPLIT_SYMBOL = "|";
constexpr const char* DH_ID_PREFIX = "Input_";
constexpr const char* REMOTE_NAME_MARK = "DistributedInput ";
constexpr size_t NETWORK_ID_NUMS = 3;
constexpr int32_t KEYBOARD_TYPE_ALPHABETIC = 2;

// printf's "%04x": lower-case hex, at least four digits.
void AppendHex4(uint32_t value, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = hex[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    for (int pad = count; pad < 4; ++pad) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

}  // namespace

CoordinationDeviceManager::Device::Device(std::shared_ptr<IDevice> dev) : device_(std::move(dev))
{
    Populate();
}

int32_t CoordinationDeviceManager::Device::GetId() const
{
    CHKPR(device_, -1);
    return device_->GetId();
}

std::string CoordinationDeviceManager::Device::GetName() const
{
    CHKPS(device_);
    return device_->GetName();
}

int32_t CoordinationDeviceManager::Device::GetProduct() const
{
    CHKPR(device_, -1);
    return device_->GetProduct();
}

int32_t CoordinationDeviceManager::Device::GetVendor() const
{
    CHKPR(device_, -1);
    return device_->GetVendor();
}

std::string CoordinationDeviceManager::Device::GetPhys() const
{
    CHKPS(device_);
    return device_->GetPhys();
}

std::string CoordinationDeviceManager::Device::GetUniq() const
{
    CHKPS(device_);
    return device_->GetUniq();
}

bool CoordinationDeviceManager::Device::IsPointerDevice() const
{
    CHKPF(device_);
    return device_->IsPointerDevice();
}

int32_t CoordinationDeviceManager::Device::GetKeyboardType() const
{
    CHKPR(device_, 0);
    return device_->GetKeyboardType();
}

bool CoordinationDeviceManager::Device::IsKeyboard() const
{
    CHKPF(device_);
    return device_->IsKeyboard();
}

bool CoordinationDeviceManager::Device::IsRemote() const
{
    return GetName().find(REMOTE_NAME_MARK) != std::string::npos;
}

void CoordinationDeviceManager::Device::Populate()
{
    CALL_DEBUG_ENTER;
    if (IsRemote()) {
        networkId_ = MakeNetworkId(GetPhys());
    }
    dhid_ = GenerateDescriptor();
}

std::string CoordinationDeviceManager::Device::MakeNetworkId(const std::string& phys)
{
    std::vector<std::string> idParts;
    StringSplit(phys, SPLIT_SYMBOL, idParts);
    return idParts.size() == NETWORK_ID_NUMS ? idParts[1] : std::string();
}

std::string CoordinationDeviceManager::Device::GenerateDescriptor(std::string* rawOut) const
{
    const std::string phys = GetPhys();
    const std::string name = GetName();
    if (name.find(REMOTE_NAME_MARK) != std::string::npos && !phys.empty()) {
        FI_LOGD("Generate descriptor, physicalPath:%{public}s", phys.c_str());
        std::vector<std::string> idParts;
        StringSplit(phys, SPLIT_SYMBOL, idParts);
        return idParts.size() == NETWORK_ID_NUMS ? idParts[2] : std::string();
    }
    const std::string uniq = GetUniq();
    // ":%04x:%04x:" of vendor and product, without printf's cost.
    std::string rawDescriptor;
    rawDescriptor.reserve(uniq.size() + phys.size() + name.size() + 64);
    rawDescriptor.push_back(':');
    AppendHex4(static_cast<uint32_t>(GetVendor()), rawDescriptor);
    rawDescriptor.push_back(':');
    AppendHex4(static_cast<uint32_t>(GetProduct()), rawDescriptor);
    rawDescriptor.push_back(':');
    if (!uniq.empty()) {
        rawDescriptor.append("uniqueId:").append(uniq);
    }
    if (!phys.empty()) {
        rawDescriptor.append("physicalPath:").append(phys);
    }
    if (!name.empty()) {
        // Every U+0020 goes (other white space stays), as a replacement of
        // the pattern " " by "" would do.
        rawDescriptor.append("name:");
        for (char c : name) {
            if (c != ' ') {
                rawDescriptor.push_back(c);
            }
        }
    }
    std::string descriptor = DH_ID_PREFIX;
    AppendSha256(rawDescriptor, descriptor);
    FI_LOGD("Generate descriptor, created descriptor raw:%{public}s", rawDescriptor.c_str());
    if (rawOut != nullptr) {
        *rawOut = std::move(rawDescriptor);
    }
    return descriptor;
}

std::string CoordinationDeviceManager::Device::Sha256(const std::string& text)
{
    std::string out;
    AppendSha256(text, out);
    return out;
}

void CoordinationDeviceManager::Device::AppendSha256(const std::string& text, std::string& out)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        FI_LOGE("SHA-256 digest failed");
        return;
    }
    static const char hex[] = "0123456789abcdef";
    size_t start = out.size();
    out.resize(start + length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out[start + 2 * i] = hex[digest[i] >> 4];
        out[start + 2 * i + 1] = hex[digest[i] & 0x0F];
    }
}

void CoordinationDeviceManager::Init()
{
    CALL_INFO_TRACE;
    auto eventManager = CoordinationEventManager::GetInstance();
    IContext* context = eventManager == nullptr ? nullptr : eventManager->GetIContext();
    CHKPV(context);
    std::shared_ptr<DeviceObserver> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devObserver_ = std::make_shared<DeviceObserver>(*this);
        observer = devObserver_;
    }
    context->GetDeviceManager().AddDeviceObserver(observer);
    context->GetDeviceManager().RetriggerHotplug(observer);
}

void CoordinationDeviceManager::OnDeviceAdded(std::shared_ptr<IDevice> device)
{
    CALL_DEBUG_ENTER;
    CHKPV(device);
    auto dev = std::make_shared<Device>(device);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_[dev->GetId()] = dev;
    }
    // The state machine is called without the lock: it calls back here.
    if (device->IsKeyboard()) {
        CooSM->OnKeyboardOnline(dev->GetDhid());
    }
    FI_LOGD("Add device %{public}d:%{public}s, Dhid:\"%{public}s\", Network id:\"%{public}s\", "
            "local/remote:\"%{public}s\"",
            device->GetId(), device->GetDescription().c_str(), dev->GetDhid().c_str(), dev->GetNetworkId().c_str(),
            dev->IsRemote() ? "Remote Device" : "Local Device");
}

void CoordinationDeviceManager::OnDeviceRemoved(std::shared_ptr<IDevice> device)
{
    CALL_DEBUG_ENTER;
    CHKPV(device);
    std::shared_ptr<Device> dev;
    std::vector<std::string> keyboardDhids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = devices_.find(device->GetId());
        if (found == devices_.end()) {
            FI_LOGE("Failed to find the device, current id:%{public}d", device->GetId());
            return;
        }
        dev = found->second;
        keyboardDhids = GetCoordinationDhidsLocked(device->GetId());
        devices_.erase(found);
    }
    if (dev == nullptr) {
        return;
    }
    if (device->IsPointerDevice()) {
        CooSM->OnPointerOffline(dev->GetDhid(), keyboardDhids);
    } else if (device->IsKeyboard()) {
        if (!dev->IsRemote() && dev->GetKeyboardType() == KEYBOARD_TYPE_ALPHABETIC) {
            CooSM->OnKeyboardOffline(dev->GetDhid());
        }
    }
}

std::vector<std::string> CoordinationDeviceManager::GetCoordinationDhids(int32_t deviceId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return GetCoordinationDhidsLocked(deviceId);
}

std::vector<std::string> CoordinationDeviceManager::GetCoordinationDhidsLocked(int32_t deviceId) const
{
    VuviewDFX::VuLog::Info(LABEL, "in %{public}s, enter", "GetCoordinationDhids");
    std::vector<std::string> inputDeviceDhids;
    auto found = devices_.find(deviceId);
    if (found == devices_.end() || found->second == nullptr) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, Failed to search for the pointer id, id:%{public}d",
                               "GetCoordinationDhids", deviceId);
        VuviewDFX::VuLog::Info(LABEL, "in %{public}s, leave", "GetCoordinationDhids");
        return inputDeviceDhids;
    }
    std::shared_ptr<Device> pointer = found->second;
    if (!pointer->IsPointerDevice()) {
        VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, It is not pointer device", "GetCoordinationDhids");
        VuviewDFX::VuLog::Info(LABEL, "in %{public}s, leave", "GetCoordinationDhids");
        return inputDeviceDhids;
    }
    inputDeviceDhids.push_back(pointer->GetDhid());
    VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, unq:%{public}s, type:%{public}s", "GetCoordinationDhids",
                            pointer->GetDhid().c_str(), "pointer");
    const std::string localNetworkId = COORDINATION::GetLocalNetworkId();
    const std::string pointerNetworkId = pointer->IsRemote() ? pointer->GetNetworkId() : localNetworkId;
    for (const auto& entry : devices_) {
        const std::shared_ptr<Device>& dev = entry.second;
        if (dev == nullptr) {
            VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, CHKPC(%{public}s) is null, skip then continue",
                                   "GetCoordinationDhids", "dev");
            continue;
        }
        const std::string networkId = dev->IsRemote() ? dev->GetNetworkId() : localNetworkId;
        if (networkId == pointerNetworkId && dev->GetKeyboardType() == KEYBOARD_TYPE_ALPHABETIC) {
            inputDeviceDhids.push_back(dev->GetDhid());
            VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, type:%{public}s, unq:%{public}s", "GetCoordinationDhids",
                                    "supportkey", dev->GetDhid().c_str());
        }
    }
    VuviewDFX::VuLog::Info(LABEL, "in %{public}s, leave", "GetCoordinationDhids");
    return inputDeviceDhids;
}

std::vector<std::string> CoordinationDeviceManager::GetCoordinationDhids(const std::string& dhid,
                                                                         bool isRemote) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t deviceId = -1;
    for (const auto& entry : devices_) {
        const std::shared_ptr<Device>& dev = entry.second;
        if (dev == nullptr) {
            FI_LOGW("CHKPC(%{public}s) is null, skip then continue", "dev");
            continue;
        }
        if (dev->GetDhid() == dhid && dev->IsRemote() == isRemote) {
            deviceId = dev->GetId();
            break;
        }
    }
    return GetCoordinationDhidsLocked(deviceId);
}

bool CoordinationDeviceManager::IsRemote(int32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = devices_.find(id);
    if (found == devices_.end()) {
        return false;
    }
    CHKPF(found->second);
    return found->second->IsRemote();
}

std::string CoordinationDeviceManager::GetOriginNetworkId(int32_t id) const
{
    CALL_INFO_TRACE;
    std::string networkId;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = devices_.find(id);
        if (found == devices_.end() || found->second == nullptr) {
            FI_LOGE("Cannot find the device, id:%{public}d", id);
            return {};
        }
        networkId = found->second->GetNetworkId();
    }
    return networkId.empty() ? COORDINATION::GetLocalNetworkId() : networkId;
}

std::string CoordinationDeviceManager::GetOriginNetworkId(const std::string& dhid) const
{
    CALL_INFO_TRACE;
    if (!dhid.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : devices_) {
            const std::shared_ptr<Device>& dev = entry.second;
            if (dev == nullptr) {
                FI_LOGW("CHKPC(%{public}s) is null, skip then continue", "dev");
                continue;
            }
            if (dev->IsRemote() && dev->GetDhid() == dhid) {
                return dev->GetNetworkId();
            }
        }
    }
    FI_LOGD("The current network id is an empty string");
    return {};
}

std::string CoordinationDeviceManager::GetDhid(int32_t deviceId) const
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = devices_.find(deviceId);
    if (found != devices_.end() && found->second != nullptr) {
        return found->second->GetDhid();
    }
    return {};
}

bool CoordinationDeviceManager::HasLocalPointerDevice() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : devices_) {
        const std::shared_ptr<Device>& dev = entry.second;
        if (dev == nullptr) {
            FI_LOGW("CHKPC(%{public}s) is null, skip then continue", "dev");
            continue;
        }
        if (!dev->IsRemote() && dev->IsPointerDevice()) {
            FI_LOGD("Local pointer, it is currently a mouse device");
            return true;
        }
    }
    FI_LOGD("Local pointer, not currently a mouse device");
    return false;
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

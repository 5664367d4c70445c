#include "virtual_device_inject.h"

#include <utility>

namespace MIVO {
namespace ExternalDeviceManager {

VirtualDeviceInject::VirtualDeviceInject(std::shared_ptr<VirtualDevice> virtualDevice)
{
  if (!virtualDevice->SetUp()) {
    return;
  }
  auto thread = std::make_unique<InjectThread>(std::move(virtualDevice));
  if (thread->Start()) {
    injectThread_ = std::move(thread);
  }
}

VirtualDeviceInject::~VirtualDeviceInject()
{
  if (injectThread_ != nullptr) {
    injectThread_->Stop();
    injectThread_.reset();
  }
}

void VirtualDeviceInject::EmitEvent(const std::vector<Hid_EmitItem>& items)
{
  if (injectThread_ != nullptr) {
    injectThread_->WaitFunc(items);
  }
}

}  // namespace ExternalDeviceManager
}  // namespace MIVO

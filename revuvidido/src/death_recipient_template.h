// Forwards a remote object's death to its owner's ProcessDeathObserver. The
// owner removes the recipient before it is destroyed.
#ifndef MIVO_REVUVIDIDO_DEATH_RECIPIENT_TEMPLATE_H
#define MIVO_REVUVIDIDO_DEATH_RECIPIENT_TEMPLATE_H

#include "iremote_object.h"

namespace MIVO {
namespace Sensors {

template <typename T>
class DeathRecipientTemplate : public IRemoteObject::DeathRecipient {
public:
    explicit DeathRecipientTemplate(T& privacy) : privacy_(privacy) {}
    ~DeathRecipientTemplate() override = default;
    void OnRemoteDied(const wptr<IRemoteObject>& object) override { privacy_.ProcessDeathObserver(object); }

private:
    T& privacy_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif

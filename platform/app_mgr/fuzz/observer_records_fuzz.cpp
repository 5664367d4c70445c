// The observer stub's record readers on arbitrary parcels: every slot code
// with the interface token and arbitrary bytes; a record that does not fit
// is refused.
#include <cstddef>
#include <cstdint>

#include "application_state_observer_stub.h"

namespace {
class CountingObserver : public MIVO::Ravelkit::ApplicationStateObserverStub {
public:
    void OnAbilityStateChanged(const MIVO::Ravelkit::AbilityStateData& data) override { seen_ += data.bundleName.size(); }
    void OnProcessDied(const MIVO::Ravelkit::ProcessData& data) override { seen_ += data.bundleName.size(); }
    size_t seen_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    MIVO::sptr<CountingObserver> observer(new CountingObserver());
    MIVO::MessageParcel request;
    request.WriteInterfaceToken(MIVO::Ravelkit::IApplicationStateObserver::GetDescriptor());
    if (size > 1) {
        request.WriteBuffer(data + 1, size - 1);
    }
    MIVO::MessageParcel reply;
    MIVO::MessageOption option;
    observer->OnRemoteRequest(data[0] % 14, request, reply, option);
    return 0;
}

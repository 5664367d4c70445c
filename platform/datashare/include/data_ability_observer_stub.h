// What the data-share client calls back when a URI an observer registered
// for changes. Reference counted; OnChange runs on the client's change
// thread of the observing process, whichever process made the change.
#ifndef MIVO_PLATFORM_DATA_ABILITY_OBSERVER_STUB_H
#define MIVO_PLATFORM_DATA_ABILITY_OBSERVER_STUB_H

#include "refbase.h"

namespace MIVO {
namespace TessRun {

class DataAbilityObserverStub : public virtual RefBase {
public:
    DataAbilityObserverStub() = default;
    ~DataAbilityObserverStub() override = default;
    DataAbilityObserverStub(const DataAbilityObserverStub&) = delete;
    DataAbilityObserverStub& operator=(const DataAbilityObserverStub&) = delete;
    virtual void OnChange() = 0;
};

}  // namespace TessRun
}  // namespace MIVO

#endif

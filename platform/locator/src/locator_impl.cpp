/*
 * Fakes the locator client: values scripted in CallJournal decide whether an instance is handed
 * out and what switching returns, while refusals and switch calls are recorded there.
 */
#include "locator_impl.h"

#include <string>

#include "call_journal.h"

namespace MIVO {
namespace Location {

std::shared_ptr<LocatorImpl> LocatorImpl::GetInstance()
{
    // Asked before the static is reached, so a script can turn null on even after an instance was
    // made.
    if (CallJournal::BoolValue("locator.missing", false)) {
        CallJournal::Record("locator", "GetInstance -> null");
        return nullptr;
    }
    static std::shared_ptr<LocatorImpl> instance = std::make_shared<LocatorImpl>();
    return instance;
}

int32_t LocatorImpl::EnableAbility(bool enable)
{
    int32_t result = CallJournal::IntValue("locator.enable_result", 0);
    // With 5 scripted, "locator.enabled" keeps its former value and EnableAbility(true) is
    // recorded as "EnableAbility 1 -> 5".
    if (result == 0) {
        CallJournal::Store("locator.enabled", enable ? "1" : "0");
    }
    CallJournal::Record("locator", std::string("EnableAbility ") + (enable ? "1" : "0") + " -> " +
                                       std::to_string(result));
    return result;
}

}  // namespace Location
}  // namespace MIVO

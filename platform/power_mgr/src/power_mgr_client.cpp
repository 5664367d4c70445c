/*
 * Both calls only look up a scripted result, journal it together with the reason and return it to
 * the caller.
 */
#include "power_mgr_client.h"

#include "call_journal.h"

namespace MIVO {
namespace PowerMgr {

PowerMgrClient::PowerMgrClient()
{
    CallJournal::Record("power_mgr", "PowerMgrClient created");
}

int32_t PowerMgrClient::RebootDevice(const std::string& reason)
{
    // Fetched before the journal entry so that the entry can show it: reason "low" with result 5
    // is journalled as "RebootDevice low -> 5".
    int32_t result = CallJournal::IntValue("power_mgr.reboot_result", 0);
    CallJournal::Record("power_mgr", "RebootDevice " + reason + " -> " + std::to_string(result));
    return result;
}

int32_t PowerMgrClient::ShutDownDevice(const std::string& reason)
{
    int32_t result = CallJournal::IntValue("power_mgr.shutdown_result", 0);
    CallJournal::Record("power_mgr", "ShutDownDevice " + reason + " -> " + std::to_string(result));
    return result;
}

}  // namespace PowerMgr
}  // namespace MIVO

// Recording double of the state machine's device entries and of the local
// network id, until the state machine and the peer link are built.
#include <string>
#include <vector>

#include "call_journal.h"
#include "coordination_sm.h"
#include "coordination_util.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

void CoordinationSM::OnKeyboardOnline(const std::string& dhid)
{
    CallJournal::Record("CoordinationSM", "OnKeyboardOnline " + dhid);
}

void CoordinationSM::OnPointerOffline(const std::string& dhid, const std::vector<std::string>& inputDeviceDhids)
{
    std::string line = "OnPointerOffline " + dhid;
    for (const auto& keyboard : inputDeviceDhids) {
        line += " " + keyboard;
    }
    CallJournal::Record("CoordinationSM", line);
}

void CoordinationSM::OnKeyboardOffline(const std::string& dhid)
{
    CallJournal::Record("CoordinationSM", "OnKeyboardOffline " + dhid);
}

namespace COORDINATION {

std::string GetLocalNetworkId()
{
    return CallJournal::Value("local_network_id", "");
}

}  // namespace COORDINATION
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

/*
 * Answers Bluetooth queries from values held in CallJournal, with a fixed default for each key,
 * and records every call there. The host object keeps no state of its own, so its answers change
 * only through those keys. DisableBt is the one method that also writes a key, the one IsBrEnabled
 * reads.
 */
#include "bluetooth_host.h"

#include "call_journal.h"

namespace MIVO {
namespace Bluetooth {
namespace {
constexpr const char* COMPONENT = "bluetooth";
}

BluetoothHost& BluetoothHost::GetDefaultHost()
{
    static BluetoothHost host;
    return host;
}

bool BluetoothHost::IsBrEnabled() const
{
    bool enabled = CallJournal::BoolValue("bluetooth.br_enabled", true);
    CallJournal::Record(COMPONENT, std::string("IsBrEnabled -> ") + (enabled ? "1" : "0"));
    return enabled;
}

int32_t BluetoothHost::DisableBt()
{
    int32_t result = CallJournal::IntValue("bluetooth.disable_result", 0);
    // Only a result of 0 counts as switched off; with a preset result of 5 the enabled key stays
    // as it was.
    if (result == 0) {
        CallJournal::Store("bluetooth.br_enabled", "0");
    }
    CallJournal::Record(COMPONENT, "DisableBt -> " + std::to_string(result));
    return result;
}

std::string BluetoothHost::GetLocalName() const
{
    std::string name = CallJournal::Value("bluetooth.name", "mivo");
    CallJournal::Record(COMPONENT, "GetLocalName");
    return name;
}

int32_t BluetoothHost::GetBtState() const
{
    int32_t state = CallJournal::IntValue("bluetooth.state", 0);
    CallJournal::Record(COMPONENT, "GetBtState -> " + std::to_string(state));
    return state;
}

int32_t BluetoothHost::GetBtConnectionState() const
{
    int32_t state = CallJournal::IntValue("bluetooth.connection_state", 0);
    CallJournal::Record(COMPONENT, "GetBtConnectionState -> " + std::to_string(state));
    return state;
}

}  // namespace Bluetooth
}  // namespace MIVO

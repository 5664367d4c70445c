// Recording double of the state machine's entries that the device manager,
// the peer link and the state objects call, until the state machine is
// built. Calls go to the call journal; the script keys "sm_is_starting",
// "sm_is_stopping" and "sm_unchain_result" give the answers; the last
// pointer event and the prepared pair are set by the test
// (coordination_sm_double.h).
#include "coordination_sm_double.h"

#include <mutex>
#include <string>
#include <vector>

#include "call_journal.h"
#include "coordination_sm.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

// Guards both the event and the pair below. They are file-wide, so every CoordinationSM object in
// the process shares them, and a value set by one test stays until something overwrites it.
std::mutex g_pointerMutex;
std::shared_ptr<ZOD::PointerEvent> g_lastPointerEvent;
std::pair<std::string, std::string> g_preparedDevices;

// Journal lines are compared as text, so flags are spelled out as words; std::to_string(true)
// would give "1".
std::string Flag(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

// The event is shared, not copied: GetLastPointerEvent hands out the same object, so a later
// change by the test is visible to the caller. A null pointer is stored like any other value.
void SetLastPointerEvent(std::shared_ptr<ZOD::PointerEvent> event)
{
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    g_lastPointerEvent = std::move(event);
}

// Both halves change under one lock, so a reader on another thread cannot see a new remote id
// beside an old origin id.
void SetPreparedDevices(const std::string& remoteNetworkId, const std::string& originNetworkId)
{
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    g_preparedDevices = {remoteNetworkId, originNetworkId};
}

CoordinationSM::~CoordinationSM() = default;

void CoordinationSM::OnKeyboardOnline(const std::string& dhid)
{
    CallJournal::Record("CoordinationSM", "OnKeyboardOnline " + dhid);
}

// The keyboards follow the pointer on the same line, in the order given: "m" with {"a", "b"} gives
// "OnPointerOffline m a b". An empty list leaves just the name and the pointer's dhid.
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

void CoordinationSM::StartRemoteCoordination(const std::string& remoteNetworkId, bool buttonIsPressed)
{
    CallJournal::Record("CoordinationSM", "StartRemoteCoordination " + remoteNetworkId + " " + Flag(buttonIsPressed));
}

void CoordinationSM::StartRemoteCoordinationResult(bool isSuccess, const std::string& startDeviceDhid,
                                                   int32_t xPercent, int32_t yPercent)
{
    // Fields keep the argument order, as in "StartRemoteCoordinationResult true d 30 40". An empty
    // dhid still takes its place, which leaves two spaces in a row.
    CallJournal::Record("CoordinationSM", "StartRemoteCoordinationResult " + Flag(isSuccess) + " " + startDeviceDhid +
                                              " " + std::to_string(xPercent) + " " + std::to_string(yPercent));
}

void CoordinationSM::StopRemoteCoordination(bool isUnchained)
{
    CallJournal::Record("CoordinationSM", "StopRemoteCoordination " + Flag(isUnchained));
}

void CoordinationSM::StopRemoteCoordinationResult(bool isSuccess)
{
    CallJournal::Record("CoordinationSM", "StopRemoteCoordinationResult " + Flag(isSuccess));
}

void CoordinationSM::StartCoordinationOtherResult(const std::string& remoteNetworkId)
{
    CallJournal::Record("CoordinationSM", "StartCoordinationOtherResult " + remoteNetworkId);
}

void CoordinationSM::NotifyUnchainedResult(const std::string& remoteNetworkId, bool isSuccess)
{
    CallJournal::Record("CoordinationSM", "NotifyUnchainedResult " + remoteNetworkId + " " + Flag(isSuccess));
}

void CoordinationSM::OnMestrelSessionClosed(const std::string& networkId)
{
    CallJournal::Record("CoordinationSM", "OnMestrelSessionClosed " + networkId);
}

// Leaves no journal line, so tests that compare journal lines are not disturbed by reads. The
// shared pointer is copied while the lock is held.
std::shared_ptr<ZOD::PointerEvent> CoordinationSM::GetLastPointerEvent() const
{
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    return g_lastPointerEvent;
}

void CoordinationSM::OnStartFinish(bool isSuccess, const std::string& networkId, int32_t startDeviceId)
{
    CallJournal::Record("CoordinationSM",
                        "OnStartFinish " + Flag(isSuccess) + " " + networkId + " " + std::to_string(startDeviceId));
}

void CoordinationSM::OnStopFinish(bool isSuccess, const std::string& networkId)
{
    CallJournal::Record("CoordinationSM", "OnStopFinish " + Flag(isSuccess) + " " + networkId);
}

std::pair<std::string, std::string> CoordinationSM::GetPreparedDevices() const
{
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    return g_preparedDevices;
}

void CoordinationSM::UpdatePreparedDevices(const std::string& remoteNetworkId, const std::string& originNetworkId)
{
    // Journalled before the lock is taken, so g_pointerMutex is not held during the call into the
    // journal. The pair is then stored, so GetPreparedDevices gives back what the calling code
    // itself wrote.
    CallJournal::Record("CoordinationSM", "UpdatePreparedDevices " + remoteNetworkId + " " + originNetworkId);
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    g_preparedDevices = {remoteNetworkId, originNetworkId};
}

// The answer comes from the script alone. A journalled StartRemoteCoordination or OnStartFinish
// does not change it, so a test that needs a start in progress must script one.
bool CoordinationSM::IsStarting() const
{
    return CallJournal::BoolValue("sm_is_starting", false);
}

bool CoordinationSM::IsStopping() const
{
    return CallJournal::BoolValue("sm_is_stopping", false);
}

// The call is journalled whatever the scripted answer is, and the prepared pair is left as it was,
// even on success.
bool CoordinationSM::UnchainCoordination(const std::string& localNetworkId, const std::string& remoteNetworkId)
{
    CallJournal::Record("CoordinationSM", "UnchainCoordination " + localNetworkId + " " + remoteNetworkId);
    return CallJournal::BoolValue("sm_unchain_result", true);
}

void CoordinationSM::NotifyChainRemoved()
{
    CallJournal::Record("CoordinationSM", "NotifyChainRemoved");
}

void CoordinationSM::SetUnchainStatus(bool isUnchained)
{
    CallJournal::Record("CoordinationSM", "SetUnchainStatus " + Flag(isUnchained));
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

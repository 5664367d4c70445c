// Interleavings of peer commands, start and stop completions, session
// status, client requests and pointer positions against the state machine,
// with display sizes and positions at the int32 extremes. After each run
// a reset must leave both flags clear and no hook installed.
#include <cstdlib>
#include <string>
#include <vector>

#include "call_journal.h"
#include "coordination.h"
#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_sm.h"
#include "fuzz_input.h"
#include "host_context.h"

using namespace MIVO::Kovra::DeviceStatus;

namespace {

ICoordination* g_coordination = nullptr;

HostContext* Setup()
{
    static HostContext* context = [] {
        setenv("MIVO_MESTREL_NETWORK_ID", "LOCALNET", 1);
        auto* made = new HostContext;
        g_coordination = CreateICoordination(made);
        CooSM->Init();
        CooSM->RegisterNotifyDragCancel([] {});
        HostDeviceInfo mouse;
        mouse.id = 1;
        mouse.name = "mouse";
        mouse.phys = "m1";
        mouse.isPointer = true;
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(mouse));
        HostDeviceInfo remote;
        remote.id = 3;
        remote.name = "DistributedInput mouse";
        remote.phys = "x|ORIGIN|dhmouse";
        remote.isPointer = true;
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(remote));
        return made;
    }();
    return context;
}

std::shared_ptr<MIVO::ZOD::PointerEvent> Mouse(int32_t device, int32_t x, int32_t y)
{
    auto event = MIVO::ZOD::PointerEvent::Create();
    event->SetDeviceId(device);
    event->SetSourceType(MIVO::ZOD::PointerEvent::SOURCE_TYPE_MOUSE);
    MIVO::ZOD::PointerEvent::PointerItem item;
    item.SetDisplayX(x);
    item.SetDisplayY(y);
    event->AddPointerItem(item);
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    FuzzInput in(data, size);
    auto sm = CooSM;
    const std::vector<std::string> peers = {"ORIGIN", "PEERNET01", ""};
    for (int step = 0; step < 64; ++step) {
        int32_t op = in.Int32();
        if (op == 0 && step > 0) {
            break;
        }
        int32_t a = in.Int32();
        int32_t b = in.Int32();
        const std::string& peer = peers[static_cast<uint32_t>(a) % peers.size()];
        switch (static_cast<uint32_t>(op) % 14) {
            case 0: sm->StartRemoteCoordination(peer, (b & 1) != 0); break;
            case 1: sm->StartRemoteCoordinationResult((b & 1) != 0, CooDevMgr->GetDhid(3), a, b); break;
            case 2: sm->StopRemoteCoordination((b & 1) != 0); break;
            case 3: sm->StopRemoteCoordinationResult((b & 1) != 0); break;
            case 4: sm->StartCoordinationOtherResult(peer); break;
            case 5: sm->OnStartFinish((b & 1) != 0, peer, (a & 1) != 0 ? 1 : 3); break;
            case 6: sm->OnStopFinish((b & 1) != 0, peer); break;
            case 7: sm->DeactivateCoordination((b & 1) != 0); break;
            case 8: sm->GetCoordinationState(peer); break;
            case 9: sm->UpdatePreparedDevices(peer, "LOCALNET"); break;
            case 10:
                MIVO::CallJournal::Script("display_width", std::to_string(a));
                MIVO::CallJournal::Script("display_height", std::to_string(b));
                break;
            case 11:
                sm->OnPostMonitorInputEvent(Mouse(1 + (a & 2), a, b));
                sm->UpdateMouseLocation();
                break;
            case 12: sm->SetAbsolutionLocation(static_cast<double>(a), static_cast<double>(b)); break;
            default: sm->NotifyUnchainedResult(peer, (b & 1) != 0); break;
        }
    }
    sm->OnCloseCoordination("LOCALNET", true);
    sm->Reset(std::string(""));
    if (sm->IsStarting() || sm->IsStopping()) {
        abort();
    }
    MIVO::CallJournal::Reset();
    return 0;
}

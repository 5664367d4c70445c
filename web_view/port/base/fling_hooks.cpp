/*
 * Registers callbacks that bracket each fling with an async trace and feed its frames to the
 * ReportLossFrame singleton.
 */
#include "port/base/fling_hooks.h"

#include <mutex>

#include "kit/fling_controller.h"
#include "log_adapter.h"
#include "port/base/report_loss_frame.h"

namespace MIVO {
namespace Pexa {

void InstallFlingHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        cef_kit::FlingHooks hooks;
        hooks.on_start = [] {
            VuTraceAdapterImpl::GetInstance().StartAsyncTrace("WEB_LIST_FLING", 0, -1.0f);
            base::ReportLossFrame::GetInstance()->SetFlinging(true);
        };
        hooks.on_cancel = [] {
            // Name and id must equal those given to StartAsyncTrace, since the pair identifies the
            // trace to close. The flinging state is cleared before the report is made.
            VuTraceAdapterImpl::GetInstance().FinishAsyncTrace("WEB_LIST_FLING", 0);
            base::ReportLossFrame::GetInstance()->SetFlinging(false);
            base::ReportLossFrame::GetInstance()->Report();
        };
        hooks.on_frame = [] { base::ReportLossFrame::GetInstance()->RecordSwap(); };
        cef_kit::SetFlingHooks(hooks);
    });
}

}  // namespace Pexa
}  // namespace MIVO

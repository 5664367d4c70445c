#include "cef_delegate/multi_instance_stats.h"

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace MIVO {
namespace Pexa {

void ReportMultiInstanceStats(int32_t pexa_id, int32_t instance_count, int32_t max_count)
{
    VuSysEventAdapter* events = MivoAdapterHelper::GetInstance()->GetVuSysEventAdapterInstance();
    if (!events) return;
    int result = events->Write("MULTI_INSTANCE_STATISTICS", VuSysEventAdapter::STATISTIC,
                               {"INSTANCE_ID", pexa_id, "INSTANCE_COUNT", instance_count, "MAX_COUNT", max_count});
    if (result != 0) LOG(WARNING) << "MULTI_INSTANCE_STATISTICS not written: " << result;
}

}  // namespace Pexa
}  // namespace MIVO

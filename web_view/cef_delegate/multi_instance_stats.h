#ifndef MIVO_PEXA_MULTI_INSTANCE_STATS_H
#define MIVO_PEXA_MULTI_INSTANCE_STATS_H

#include <cstdint>

namespace MIVO {
namespace Pexa {

// System event "MULTI_INSTANCE_STATISTICS" (INSTANCE_ID, INSTANCE_COUNT, MAX_COUNT).
void ReportMultiInstanceStats(int32_t pexa_id, int32_t instance_count, int32_t max_count);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_MULTI_INSTANCE_STATS_H

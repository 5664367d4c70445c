/*
 * Turns device type and physical memory into a cap on saved frames; the form without arguments
 * reads both from the system and passes them to the other.
 */
#include "port/components/viz/client/frame_eviction_manager_mivo.h"

#include <unistd.h>

#include <algorithm>

#include "mivo_adapter_helper.h"
#include "system_properties_adapter.h"

namespace viz_mivo {

int32_t MaxNumberOfSavedFrames(int32_t device_type, int64_t physical_memory_mb)
{
    // Large screens switch among many views; evicting them would reload pages.
    if (device_type == 1 || device_type == 2) return 100000;
    // 512 MB gives 2 + 2 = 4, and 768 MB or more reaches the cap of 5. Zero or negative memory
    // gives 2.
    int64_t by_memory = 2 + std::max<int64_t>(physical_memory_mb, 0) / 256;
    return static_cast<int32_t>(std::min<int64_t>(5, by_memory));
}

int32_t MaxNumberOfSavedFrames()
{
    static const int32_t limit = [] {
        MIVO::Pexa::SystemPropertiesAdapter* properties =
            MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
        int32_t type = properties ? static_cast<int32_t>(properties->GetProductDeviceType()) : 0;
        long pages = sysconf(_SC_PHYS_PAGES);
        long page_size = sysconf(_SC_PAGESIZE);
        // Widened before multiplying, so a 32-bit long cannot overflow. A failed sysconf gives 0
        // MB.
        int64_t mb = pages > 0 && page_size > 0 ? static_cast<int64_t>(pages) * page_size / (1024 * 1024) : 0;
        return MaxNumberOfSavedFrames(type, mb);
    }();
    return limit;
}

}  // namespace viz_mivo

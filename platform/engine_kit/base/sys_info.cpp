#include "base/sys_info.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace base {
namespace {

std::atomic<int64_t> g_test_total_kib{-1};

}  // namespace

bool SysInfo::QueryTotalPhysicalMemoryKB(int64_t* kib)
{
    if (!kib) return false;
    int64_t forced = g_test_total_kib.load();
    if (forced >= 0) {
        if (forced == 0) return false;
        *kib = forced;
        return true;
    }
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), file)) {
        long long value = 0;
        if (std::strncmp(line, "MemTotal:", 9) == 0 && std::sscanf(line + 9, "%lld", &value) == 1 && value > 0) {
            *kib = value;
            found = true;
        }
    }
    std::fclose(file);
    return found;
}

void SysInfo::SetTotalPhysicalMemoryKBForTesting(int64_t kib)
{
    g_test_total_kib.store(kib < 0 ? -1 : kib);
}

}  // namespace base

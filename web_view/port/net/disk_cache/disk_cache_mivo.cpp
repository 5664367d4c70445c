/*
 * Picks the disk-cache backend for each creation: the first call's device type fixes the
 * process-wide default, while the current call's type decides whether block-file is allowed.
 */
#include "port/net/disk_cache/disk_cache_mivo.h"

#include <atomic>

#include "mivo_adapter_helper.h"

namespace disk_cache {
namespace {

// -1 undecided, 0 block-file default, 1 simple default.
std::atomic<int> g_simple_is_default{-1};

}  // namespace

int32_t QueryDeviceType()
{
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    return properties ? properties->GetDeviceType() : 0;
}

int CreateCacheBackend(BackendType requested, int32_t device_type, Backend* made)
{
    int expected = -1;
    // The exchange succeeds only from -1. If the first type is 1 and a later one 0, DEFAULT still
    // means block-file and returns kFailed.
    g_simple_is_default.compare_exchange_strong(expected, device_type == 0 ? 1 : 0);
    bool simple_default = g_simple_is_default.load() == 1;
    *made = Backend::kNone;
    if (requested == BackendType::CACHE_BACKEND_SIMPLE ||
        (requested == BackendType::CACHE_BACKEND_DEFAULT && simple_default)) {
        *made = Backend::kSimple;
        return kOk;
    }
    if (device_type == 0) return kFailed;
    *made = Backend::kBlockFile;
    return kOk;
}

void ResetForTesting()
{
    g_simple_is_default = -1;
}

}  // namespace disk_cache

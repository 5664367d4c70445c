// Web storage of a request context, through the browser's Storage domain:
// the quota manager and data removal the port's web storage builds on.
// Every callback runs once on the UI thread.
#ifndef ENGINE_KIT_CONTENT_STORAGE_PARTITION_H
#define ENGINE_KIT_CONTENT_STORAGE_PARTITION_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "include/cef_request_context.h"

namespace content {

// Removal kinds (bits).
enum StorageRemovalMask : uint32_t {
    REMOVE_DATA_MASK_COOKIES = 1 << 0,
    REMOVE_DATA_MASK_FILE_SYSTEMS = 1 << 2,
    REMOVE_DATA_MASK_INDEXEDDB = 1 << 3,
    REMOVE_DATA_MASK_LOCAL_STORAGE = 1 << 4,
    REMOVE_DATA_MASK_SHADER_CACHE = 1 << 5,
    REMOVE_DATA_MASK_WEBSQL = 1 << 6,
    REMOVE_DATA_MASK_SERVICE_WORKERS = 1 << 7,
    REMOVE_DATA_MASK_CACHE_STORAGE = 1 << 8,
};

// The protocol's storage types for a mask ("" when the mask names none).
std::string StorageTypesOf(uint32_t mask);

// Records that a page of the context showed origin (called by the kit on
// every main-frame commit), so that the context's origins can be listed:
// the browser has no command that lists them.
void NoteStorageOrigin(CefRefPtr<CefRequestContext> context, const std::string& origin);

// The origins that hold storage (usage > 0), as "scheme://host[:port]/",
// with their usage and quota in bytes.
struct OriginUsage {
    std::string origin;
    int64_t usage = 0;
    int64_t quota = 0;
};
void GetStorageOrigins(CefRefPtr<CefRequestContext> context, std::function<void(std::vector<OriginUsage>)> done);

// Usage and quota of one origin; -1 and -1 when the browser cannot say.
void GetUsageAndQuota(CefRefPtr<CefRequestContext> context, const std::string& origin,
                      std::function<void(int64_t usage, int64_t quota)> done);

// Removes the mask's kinds of storage of origin, or of every known origin
// when origin is "".
void ClearStorage(CefRefPtr<CefRequestContext> context, const std::string& origin, uint32_t mask,
                  std::function<void()> done);

}  // namespace content

#endif

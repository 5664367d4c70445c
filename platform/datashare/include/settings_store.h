// Direct access to the settings store for tools and tests, without a
// helper: the same file, the same change notification.
#ifndef MIVO_PLATFORM_SETTINGS_STORE_H
#define MIVO_PLATFORM_SETTINGS_STORE_H

#include <cstdint>
#include <optional>
#include <string>

namespace MIVO {
namespace DataShare {

// The store's file: MIVO_DATASHARE_DB, or /var/lib/mivo/settingsdata.db.
std::string SettingsStorePath();
// Each true on success; Get gives nothing for a missing key or a failure.
bool PutSetting(const std::string& key, const std::string& value);
std::optional<std::string> GetSetting(const std::string& key);
bool DeleteSetting(const std::string& key);
// Tells every process's observers of uri that it changed.
bool NotifyUriChange(const std::string& uri);

// For tests: queries run by this process's helpers, and faults a helper
// meets from now on in this process.
int64_t QueryCount();
enum class DataShareFault : uint32_t {
    CREATOR_NULL = 1,     // Creator gives null
    QUERY_NULL = 2,       // Query gives no result set
    GET_STRING_FAIL = 4,  // GetString fails
    RELEASE_FAIL = 8,     // Release reports failure
};
void SetDataShareFaults(uint32_t faults);

}  // namespace DataShare
}  // namespace MIVO

#endif

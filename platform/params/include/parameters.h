// System parameters: string values under dotted keys, shared by every
// process of the machine. One file per key under the parameter directory
// (MIVO_PARAM_DIR, default /var/lib/mivo/params); a write replaces the file
// atomically, so a reader sees the old or the new value, never a mix.
#ifndef MIVO_PLATFORM_PARAMETERS_H
#define MIVO_PLATFORM_PARAMETERS_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace system {

// The value of key, or def when it is unset, unreadable or the key is bad.
std::string GetParameter(const std::string& key, const std::string& def);

// Stores the value (or def when unset) in value. Returns 0 when the value
// was read or the key is unset, non-zero when the key is bad or the read
// failed (value is then def).
int32_t GetStringParameter(const std::string& key, std::string& value, const std::string& def);

// The value when the whole of it is a decimal integer within int32
// (optional sign, no blanks), else def.
int32_t GetIntParameter(const std::string& key, int32_t def);

// true for "true", false for "false", def for anything else.
bool GetBoolParameter(const std::string& key, bool def);

// Writes the value; false (with a log line) when the key or the value is
// refused or the write failed.
bool SetParameter(const std::string& key, const std::string& value);

// The directory that holds the parameters. Every write renames a file into
// it, so its modification time tells watchers that something changed.
std::string GetParameterDirectory();

// How many parameter writes this process has made: a watcher that caches
// values sees its own process's writes at once without touching the disk.
uint64_t GetParameterWriteCount();

// The parameter that holds the device type ("phone", "tablet", ...).
constexpr const char* DEVICE_TYPE_KEY = "const.product.devicetype";

// The device type; "unknown" when it is unset or unreadable.
std::string GetDeviceType();

}  // namespace system
}  // namespace MIVO

// The parameter that holds the device's security patch tag.
#define SECURITY_PATCH_TAG_KEY "const.mivo.security_patch_tag"

// The security patch tag, or null when it is unset or unreadable. The text
// belongs to the library and stays valid until the same thread calls again.
extern "C" const char* GetSecurityPatchTag(void);

#endif  // MIVO_PLATFORM_PARAMETERS_H

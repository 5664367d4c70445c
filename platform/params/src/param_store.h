// The parameter store behind parameters.h, shared with the param tool.
#ifndef MIVO_PLATFORM_PARAMS_PARAM_STORE_H
#define MIVO_PLATFORM_PARAMS_PARAM_STORE_H

#include <string>
#include <utility>
#include <vector>

namespace MIVO {
namespace system {

constexpr size_t kParamKeyMax = 128;
constexpr size_t kParamValueMax = 4095;

// MIVO_PARAM_DIR when set and not empty, else the default directory.
std::string ParamDirectory();

// Letters, digits, '.', '_', '-', ':'; 1..kParamKeyMax characters; no
// leading '.' (that space holds the writers' temporary files) and no "..".
bool IsValidKey(const std::string& key);

// At most kParamValueMax bytes, no NUL and no line break.
bool IsValidValue(const std::string& value);

// Every stored parameter whose key begins with prefix, sorted by key.
std::vector<std::pair<std::string, std::string>> ListParameters(const std::string& prefix);

}  // namespace system
}  // namespace MIVO

#endif  // MIVO_PLATFORM_PARAMS_PARAM_STORE_H

// For caches of parameter values (the platform log's switches): what a
// cache checks before it trusts itself, without a call into the parameter
// library. A cache is good while the binding it was built under is still
// the current one and the binding's change count has not moved.
#ifndef MIVO_PLATFORM_PARAMETER_WATCH_H
#define MIVO_PLATFORM_PARAMETER_WATCH_H

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace MIVO {
namespace system {

// The parameter directory a process reads, tied to the environment entry
// that named it. Made by the library, immutable, never freed.
struct ParameterBinding {
  // environ when the binding was made.
  char** environment;
  // environment[index] when MIVO_PARAM_DIR was set; null when it was not,
  // and then index is the number of entries and last the final one.
  const char* entry;
  size_t index;
  const char* last;
  // Moved by every parameter write of any process (shared is true), or,
  // when the shared area could not be mapped, by this process's writes
  // only (shared is false: such a cache must read afresh).
  const std::atomic<uint64_t>* changeCount;
  bool shared;
};

// Whether the environment still names the directory the binding was made
// for. setenv, putenv and unsetenv of the variable change what is compared
// here (a replaced entry, a new array or a moved end), so a change is
// never missed; an unrelated change may only cost a new binding.
inline bool IsCurrent(const ParameterBinding& binding) {
  char** environment = environ;
  if (environment != binding.environment) {
    return false;
  }
  if (environment == nullptr) {
    return true;
  }
  if (binding.entry != nullptr) {
    return environment[binding.index] == binding.entry;
  }
  return environment[binding.index] == nullptr &&
         (binding.index == 0 || environment[binding.index - 1] == binding.last);
}

// The current binding, or null before the first parameter call; written
// by the library only. A binding that is not current is replaced by the
// next parameter call.
extern std::atomic<const ParameterBinding*> g_parameterBinding;

// The current binding, made now when the environment changed.
const ParameterBinding* BindParameters();

// Reads key's file again into the shared area, for a writer that changed
// the file by other means than SetParameter (a test putting a file in
// place, removing it or making it unreadable). Every process sees the
// result at its next read. False when the key is refused.
bool ReloadParameter(const std::string& key);

}  // namespace system
}  // namespace MIVO

#endif  // MIVO_PLATFORM_PARAMETER_WATCH_H

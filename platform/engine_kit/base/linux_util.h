// The system's distribution name as the kit reports it (crash reports, the
// host name when gethostname fails): the PRETTY_NAME of the os-release
// file, else the platform's name "MIVO".
#ifndef ENGINE_KIT_BASE_LINUX_UTIL_H
#define ENGINE_KIT_BASE_LINUX_UTIL_H

#include <string>
#include <vector>

namespace base {

// Filled once per process from the first os-release file with a non-empty
// PRETTY_NAME (at most 128 characters kept).
std::string GetLinuxDistro();
// The value of PRETTY_NAME in an os-release text ("" when absent): one
// KEY=value a line, the value optionally in single or double quotes with
// backslash escapes.
std::string ParseOsReleasePrettyName(const std::string& text);
// Tests: the files read (default "/etc/os-release", "/usr/lib/os-release")
// and a fresh read on the next call.
void SetOsReleasePathsForTesting(const std::vector<std::string>& paths);

}  // namespace base

#endif

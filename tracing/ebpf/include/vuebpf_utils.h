// Text helpers shared by the command line and the symbol sources.
#ifndef VUEBPF_UTILS_H
#define VUEBPF_UTILS_H

#include <string>
#include <vector>

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
// Whole content of the file, or "" when it cannot be opened.
std::string ReadFileToString(const std::string& path);
// Pieces between separators; empty pieces are dropped.
std::vector<std::string> StringSplit(std::string text, const std::string& sep);
bool StringEndsWith(const std::string& text, const std::string& ending);
// Run-time root (VUEBPF_ROOT) in front of the built-in paths.
std::string RootedPath(const std::string& path);
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

#endif  // VUEBPF_UTILS_H

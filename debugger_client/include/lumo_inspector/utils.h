// Small helpers of the debugger client.
#ifndef MIVO_LUMO_INSPECTOR_UTILS_H
#define MIVO_LUMO_INSPECTOR_UTILS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

class Utils {
 public:
  // Local date "%Y%m%d" and time "%H%M%S", each into a buffer of size bytes.
  static bool GetCurrentTime(char* date, char* time, size_t size);
  // Decimal text, whole of it, into the low 32 bits of *out.
  static bool StrToUInt(const char* content, uint32_t* result);
  // Splits at any of the delimiter characters, dropping empty pieces; a
  // text that begins with a delimiter gives an empty list.
  static std::vector<std::string> SplitString(const std::string& str, const std::string& delimiters);
  // Resolves path; a missing file is fine (output = path) unless it must
  // exist.
  static bool RealPath(const std::string& path, std::string& realPath, bool readOnly);
  // Digits only, under 10 of them once leading zeros are gone ("" counts).
  static bool IsNumber(const std::string& str);
};

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_UTILS_H

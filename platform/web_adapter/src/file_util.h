// Small file helpers of the stand-in.
#ifndef MIVO_PEXA_SRC_FILE_UTIL_H
#define MIVO_PEXA_SRC_FILE_UTIL_H

#include <sys/types.h>

#include <string>

namespace MIVO {
namespace Pexa {
namespace FileUtil {

// Creates the directory and its parents with the mode; true when it exists.
bool MakeDirectories(const std::string& path, mode_t mode);
// The whole file; false when it cannot be read (content untouched).
bool ReadFile(const std::string& path, std::string& content);
// Writes through a temporary file and rename, with the mode.
bool WriteFileAtomic(const std::string& path, const std::string& content, mode_t mode);
// The directory part ("" for a bare name).
std::string DirName(const std::string& path);
// Lower-case hex of the bytes.
std::string Hex(const unsigned char* data, size_t size);

}  // namespace FileUtil
}  // namespace Pexa
}  // namespace MIVO

#endif

// Whole-file load and save helpers.
//
// Loaders refuse files above 32 MiB. A file's reported size is only a
// hint: pseudo files (/proc, sysfs) report 0 or a page and are read to
// their end all the same. Every function reports failure by its result and
// logs the details.
#ifndef MIVO_BASE_FILE_EX_H
#define MIVO_BASE_FILE_EX_H

#include <string>
#include <vector>

namespace MIVO {

// Replaces `content` with the file's text.
bool LoadStringFromFile(const std::string& filePath, std::string& content);
// The file behind `fd` (> 0). An empty regular file leaves `content` as it
// was; a descriptor that cannot seek (pipe, /proc) is loaded by its path.
bool LoadStringFromFd(int fd, std::string& content);
// Loads the file behind `fd` by the path it refers to.
bool LoadStringFromFdToFile(int fd, std::string& content);
// The path `fd` refers to, or the empty string.
std::string GetFileNameByFd(const int fd);
// truncated: replace the content (true) or append (false). Empty content
// succeeds without touching the file.
bool SaveStringToFile(const std::string& filePath, const std::string& content, bool truncated = true);
bool SaveStringToFd(int fd, const std::string& content);
// Replaces `content` with the file's bytes.
bool LoadBufferFromFile(const std::string& filePath, std::vector<char>& content);
// Appends the bytes of a file of a pseudo file system, read to its end.
bool LoadBufferFromNodeFile(const std::string& filePath, std::vector<char>& content);
bool SaveBufferToFile(const std::string& filePath, const std::vector<char>& content, bool truncated = true);
bool FileExists(const std::string& fileName);
bool StringExistsInFile(const std::string& fileName, const std::string& subStr, bool caseSensitive = true);
// Non-overlapping occurrences of `subStr` (0 when it is empty).
int CountStrInStr(const std::string& str, const std::string& subStr);
// -1 for an empty `subStr` or a file that cannot be loaded.
int CountStrInFile(const std::string& fileName, const std::string& subStr, bool caseSensitive = true);

}  // namespace MIVO

#endif

// Path strings and directory trees on the local file system. The separator
// is '/' only. Failures are reported by the result; errno is left as the
// system calls set it.
#ifndef MIVO_BASE_DIRECTORY_EX_H
#define MIVO_BASE_DIRECTORY_EX_H

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {

// One directory met while removing a tree, kept until the tree below it is
// empty.
struct DirectoryNode {
    DIR* dirHandle_;  // owned until the node is processed
    int parentFd_;    // borrowed from the parent's open stream
    char name_[256];
};

std::string GetCurrentProcFullFileName();
// With the trailing '/'.
std::string GetCurrentProcPath();
// Up to and including the last '/'; empty when there is none.
std::string ExtractFilePath(const std::string& fileFullName);
// After the last '/'; the whole text when there is none.
std::string ExtractFileName(const std::string& fileFullName);
// After the last '.'; empty when there is none.
std::string ExtractFileExt(const std::string& fileName);
// Drops one trailing '/'.
std::string ExcludeTrailingPathDelimiter(const std::string& path);
// Appends '/' unless present; the empty path stays empty.
std::string IncludeTrailingPathDelimiter(const std::string& path);

// Appends the full path of every non-directory entry below path, descending
// into directories; symbolic links are listed, never followed.
void GetDirFiles(const std::string& path, std::vector<std::string>& files);
bool IsEmptyFolder(const std::string& path);
uint64_t GetFolderSize(const std::string& path);
// Creates every missing directory along path with mode 0755.
bool ForceCreateDirectory(const std::string& path);
// Removes path and everything below it without following symbolic links; a
// link named as path is removed as a link.
bool ForceRemoveDirectory(const std::string& path);
// True when the name does not exist.
bool RemoveFile(const std::string& fileName);
bool ChangeMode(const std::string& fileName, const mode_t& mode);
bool ChangeModeFile(const std::string& fileName, const mode_t& mode);
// Applies mode to the whole tree. Symbolic links inside it are skipped and
// never descended through; path itself is followed.
bool ChangeModeDirectory(const std::string& path, const mode_t& mode);
// False for an empty path or one of 4096 bytes or more.
bool PathToRealPath(const std::string& path, std::string& realPath);

}  // namespace MIVO

#endif  // MIVO_BASE_DIRECTORY_EX_H

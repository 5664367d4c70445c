// The kit's file utilities. Paths that are platform datashare URIs are
// opened through the opener a platform installs (read-only descriptors);
// without one they behave as missing files.
#ifndef ENGINE_KIT_BASE_FILES_FILE_UTIL_H
#define ENGINE_KIT_BASE_FILES_FILE_UTIL_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/files/file_path.h"
#include "base/scoped_fd.h"

namespace base {

struct FileInfo {
    int64_t size = 0;
    bool is_directory = false;
    int64_t last_modified_s = 0;
};

using DatashareOpener = std::function<ScopedFD(const FilePath& uri)>;
void SetDatashareOpener(DatashareOpener opener);
// The installed opener's descriptor for a datashare URI (invalid without one).
ScopedFD OpenDatashareFile(const FilePath& uri);

bool PathExists(const FilePath& path);
// The whole file into contents, at most max_size bytes: false when it cannot
// be read or is longer (contents then holds the first max_size bytes).
bool ReadFileToStringWithMaxSize(const FilePath& path, std::string* contents, size_t max_size);
bool ReadFileToString(const FilePath& path, std::string* contents);
bool GetFileInfo(const FilePath& path, FileInfo* info);
// Copies from (a path or a datashare URI) to to, replacing it.
bool CopyFile(const FilePath& from, const FilePath& to);

}  // namespace base

#endif

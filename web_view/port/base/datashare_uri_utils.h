// Files behind the platform's datashare URIs, through the Datashare
// adapter: opened for reading, shown by their display names, resolved to
// real paths for upload data.
#ifndef MIVO_PEXA_PORT_DATASHARE_URI_UTILS_H
#define MIVO_PEXA_PORT_DATASHARE_URI_UTILS_H

#include <string>

#include "base/files/file_path.h"
#include "base/scoped_fd.h"

namespace base {

// A read-only descriptor owned by the caller, or an invalid one (logged).
ScopedFD OpenDatashareUri(const FilePath& path);
std::u16string GetDatashareDisplayName(const FilePath& path);
std::string GetDatashareRealPath(const FilePath& path);

// A file chooser's result: a datashare URI gives the real path the browser
// reads and the display name the page sees (false for a plain path, or a
// URI that resolves to nothing, logged).
bool ResolveChosenFile(const std::string& chosen, std::string* real_path, std::string* display_name);

// The kit's file handling, upload data and file choosers learn datashare
// URIs (once).
void InstallDatashareHooks();

}  // namespace base

#endif  // MIVO_PEXA_PORT_DATASHARE_URI_UTILS_H

// File-extension to MIME type lookup from the system's mime.types table
// (Debian's media-types package), read once.
#ifndef ENGINE_KIT_NET_BASE_MIME_UTIL_H
#define ENGINE_KIT_NET_BASE_MIME_UTIL_H

#include <string>

namespace net {

// ext without the dot, any case. False when the table does not know it.
bool GetMimeTypeFromExtension(const std::string& ext, std::string* mime_type);
// The type of a path's last extension ("a/b.tar.GZ" -> gz).
bool GetMimeTypeFromFile(const std::string& path, std::string* mime_type);
// The first extension the table lists for a type.
bool GetPreferredExtensionForMimeType(const std::string& mime_type, std::string* ext);
// Reads another table in place of "/etc/mime.types"; false when it cannot
// be read (the current table stays).
bool LoadMimeTypesFile(const std::string& path);

}  // namespace net

#endif

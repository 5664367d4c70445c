// The URL media_host hands an engine for a command-line source.
#ifndef MIVO_MEDIA_HOST_SOURCE_URL_H
#define MIVO_MEDIA_HOST_SOURCE_URL_H

#include <string>

namespace MIVO {
namespace Media {

// A URL (anything with "://") as given; a plain path becomes "file://" and
// its absolute path (relative to the working directory), whether or not it
// exists: the engine reports what it cannot open.
std::string SourceUrl(const std::string& argument);

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_HOST_SOURCE_URL_H

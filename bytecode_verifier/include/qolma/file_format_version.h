#ifndef QOLMA_FILE_FORMAT_VERSION_H
#define QOLMA_FILE_FORMAT_VERSION_H

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace qolma::qolma_file {

using Version = std::array<uint8_t, 4>;

constexpr Version VERSION = {11, 0, 2, 0};
constexpr Version MIN_VERSION = {0, 0, 0, 2};
const std::set<Version>& IncompatibleVersions();

// "a.b.c.d" in decimal.
std::string VersionToString(const Version& version);

// Returns for an accepted version; otherwise a fatal report.
void CheckFileVersion(const Version& version, std::string_view filename);

}  // namespace qolma::qolma_file

#endif  // QOLMA_FILE_FORMAT_VERSION_H

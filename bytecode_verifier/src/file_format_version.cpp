/*
 * Decides whether a file's format version can be loaded. CheckFileVersion accepts the current
 * version at once, then reports as fatal a version below the minimum, above the current one, or in
 * the set of versions excluded from within that range. It returns nothing, so callers learn of a
 * rejection through the fatal log and not through a result.
 */
#include "qolma/file_format_version.h"

#include "qolma/logger.h"

namespace qolma::qolma_file {

namespace {
// Built before the runtime's own start-up work.
const std::set<Version> g_incompatible_versions __attribute__((init_priority(2000))) = {
    {11, 0, 0, 0},
    {11, 0, 1, 0},
};
}  // namespace

// Hands out a reference to the one shared set, not a copy.
const std::set<Version>& IncompatibleVersions() { return g_incompatible_versions; }

std::string VersionToString(const Version& version)
{
    std::string text;
    for (size_t i = 0; i < version.size(); ++i) {
        if (i != 0) {
            text += '.';
        }
        text += std::to_string(static_cast<unsigned>(version[i]));
    }
    return text;
}

void CheckFileVersion(const Version& version, std::string_view filename)
{
    // The common case leaves before any set lookup, which also means that listing the current
    // version as incompatible would have no effect.
    if (version == VERSION) {
        return;
    }
    if (version < MIN_VERSION) {
        QOLMA_LOG(FATAL, QOLMAFILE) << "Unable to open file '" << filename << "' with qexo file version "
                                    << VersionToString(version)
                                    << ". Minimum supported qexo file version on the current system image is "
                                    << VersionToString(MIN_VERSION)
                                    << ". Please upgrade the sdk tools to generate supported version of qexo files "
                                    << "or execute the qexo file on former version of system image";
    }
    if (version > VERSION) {
        QOLMA_LOG(FATAL, QOLMAFILE) << "Unable to open file '" << filename << "' with qexo file version "
                                    << VersionToString(version)
                                    << ". Maximum supported qexo file version on the current system image is "
                                    << VersionToString(VERSION)
                                    << ". Please upgrade the system image or use former version of SDK tools to "
                                       "generate qexo files";
    }
    // Reached by versions from the minimum up to just below the current one; those not in the set
    // are accepted silently.
    if (g_incompatible_versions.count(version) != 0) {
        QOLMA_LOG(FATAL, QOLMAFILE) << "Unable to open file '" << filename << "' with  qexo file version "
                                    << VersionToString(version) << ". Current system image version is "
                                    << VersionToString(VERSION) << ", while qexo file version is "
                                    << VersionToString(version) << ". The version " << VersionToString(version)
                                    << " is not a compatible version, can't run on system image of version "
                                    << VersionToString(VERSION) << ". Please use sdk tools and system image in pairs "
                                    << "and make the version of sdk tools and system image consistent";
    }
}

}  // namespace qolma::qolma_file

/*
 * Answers path-service keys from the process's own executable link, the command line or fixed
 * directories. Once registered, PathProviderMivo is the entry point; it resolves executable paths
 * itself and leaves the assets directory to GetAssetsDirectory. A false return means that result
 * was not written.
 */
#include "port/base/base_paths_mivo.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>

#include "base/logging.h"
#include "base/path_service.h"

namespace base {
namespace {

constexpr char kSelfExe[] = "/proc/self/exe";

bool ReadSelfExe(FilePath* out)
{
    char buf[PATH_MAX];
    // readlink adds no terminating null, so the path is built from the returned length n rather
    // than read as a C string.
    ssize_t n = ::readlink(kSelfExe, buf, sizeof(buf) - 1);
    if (n <= 0) return false;
    *out = FilePath(std::string(buf, static_cast<size_t>(n)));
    return true;
}

}  // namespace

bool GetAssetsDirectory(CefRefPtr<CefCommandLine> command_line, FilePath* result)
{
    if (!command_line) {
        LOG(ERROR) << "CommandLine not init";
        return false;
    }
    // An empty value counts as no switch and falls through to the executable's directory. With
    // "/b" the result is "/b/pexa/entry/resources/rawfile", or "/b/entry/resources/rawfile" when
    // for-test is present.
    std::string bundle = command_line->GetSwitchValue("bundle-installation-dir").ToString();
    if (!bundle.empty()) {
        *result = FilePath(bundle + (command_line->HasSwitch("for-test") ? "/entry/resources/rawfile"
                                                                          : "/pexa/entry/resources/rawfile"));
        return true;
    }
    FilePath exe;
    if (!ReadSelfExe(&exe)) {
        LOG(ERROR) << "Unable to resolve " << kSelfExe << ".";
        return false;
    }
    *result = exe.DirName();
    return true;
}

bool PathProviderMivo(int key, FilePath* result)
{
    FilePath exe;
    switch (key) {
        case FILE_EXE:
            if (!ReadSelfExe(result)) {
                NOTREACHED() << "Unable to resolve " << kSelfExe << ".";
                return false;
            }
            return true;
        case DIR_EXE:
        // Shares the DIR_EXE answer: the directory of the running executable, even when this code
        // sits in a library loaded from elsewhere.
        case DIR_MODULE:
            if (!ReadSelfExe(&exe)) {
                NOTREACHED() << "Unable to resolve " << kSelfExe << ".";
                return false;
            }
            *result = exe.DirName();
            return true;
        case DIR_ASSETS:
            return GetAssetsDirectory(CefCommandLine::GetGlobalCommandLine(), result);
        case DIR_CACHE_MIVO:
            *result = FilePath("/data/storage/el2/base/cache/web");
            return true;
        case DIR_LOCAL_DATA_MIVO:
            *result = FilePath("/data/local");
            return true;
        default:
            return false;
    }
}

void RegisterPathProviderMivo()
{
    static std::once_flag once;
    std::call_once(once, [] { PathService::RegisterProvider(&PathProviderMivo, PATH_START, 1000); });
}

}  // namespace base

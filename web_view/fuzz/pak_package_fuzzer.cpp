// The package route of DataPack::LoadFromPath: the fuzz input is the
// package's "resources/rawfile/resources.pak" (stored), loaded for a path
// that is not on disk. A loaded pack answers its resources within its bytes.
#include <minizip/zip.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/ui/base/resource/data_pack_mivo.h"

namespace {

std::string g_dir;

void RemovePackage()
{
    std::remove((g_dir + "/entry.hap").c_str());
    rmdir(g_dir.c_str());
}

std::string PackagePath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/pak_package_fuzzer.XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir) std::abort();
        g_dir = dir;
        std::atexit(RemovePackage);
        std::string package = g_dir + "/entry.hap";
        setenv("MIVO_WEB_PACKAGE", package.c_str(), 1);
        ui::InstallDataPackPackageRoute();
        return package;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string package = PackagePath();
    zipFile zip = zipOpen64(package.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return 0;
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, "resources/rawfile/resources.pak", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipWriteInFileInZip(zip, data, static_cast<unsigned>(size));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    ui::DataPack pack(0);
    if (pack.LoadFromPath("/nonexistent/resources.pak")) {
        std::string piece;
        for (uint32_t id = 0; id < 64; ++id) {
            if (pack.GetStringPiece(static_cast<uint16_t>(id), &piece) != pack.HasResource(static_cast<uint16_t>(id))) std::abort();
        }
    }
    return 0;
}

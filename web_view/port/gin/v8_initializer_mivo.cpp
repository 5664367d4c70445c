/*
 * Maps the V8 snapshot once per process and hands out the mapping. The assets directory is tried
 * first, then the application package; g_mutex guards the shared pointer, so loading and reading
 * may happen on different threads.
 */
#include "port/gin/v8_initializer_mivo.h"

#include <unistd.h>

#include <memory>
#include <mutex>

#include "base/logging.h"
#include "base/path_service.h"
#include "port/base/files/package_mapper_mivo.h"

namespace gin {
namespace {

constexpr char kSnapshotFileName[] = "snapshot_blob.bin";
constexpr char kSnapshotPackagePath[] = "resources/rawfile/snapshot_blob.bin";

std::mutex g_mutex;
base::MemoryMappedFile* g_snapshot = nullptr;

}  // namespace

void LoadV8Snapshot(V8SnapshotFileType type)
{
    if (type != V8SnapshotFileType::kDefault) {
        NOTREACHED();
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // Later calls keep the first mapping, so pointers already handed out stay valid.
    if (g_snapshot) return;
    auto file = std::make_unique<base::MemoryMappedFile>();
    base::FilePath dir;
    if (base::PathService::Get(base::DIR_ASSETS, &dir)) {
        base::FilePath path = dir.Append(kSnapshotFileName);
        if (!path.empty() && ::access(path.value().c_str(), F_OK) == 0) {
            if (file->Initialize(path)) g_snapshot = file.release();
            return;
        }
    }
    if (!base::MapFromPackage(kSnapshotPackagePath, "snapshot_blob data file length: ", file.get())) {
        logging::CheckFailed(__FILE__, __LINE__, std::string("couldn't mmap snapshot_blob data file ") + kSnapshotPackagePath);
    }
    // Ownership is given up on purpose: nothing here unmaps the file, so GetMappedSnapshot's
    // result can be used after the lock is dropped.
    g_snapshot = file.release();
}

const base::MemoryMappedFile* GetMappedSnapshot()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_snapshot;
}

}  // namespace gin

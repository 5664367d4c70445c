// The script engine's start-up snapshot: mapped from the assets directory,
// else out of the application package, and held for the process's life.
// (The headless browser under the kit runs its own script engine; this blob
// is loaded and kept as the engine's start-up requires, and read by no one.)
#ifndef MIVO_PEXA_PORT_V8_INITIALIZER_MIVO_H
#define MIVO_PEXA_PORT_V8_INITIALIZER_MIVO_H

#include "base/files/memory_mapped_file.h"

namespace gin {

enum class V8SnapshotFileType { kDefault = 0, kWithAdditionalContext = 1 };

// Maps the snapshot once; a snapshot found in neither place stops the
// process.
void LoadV8Snapshot(V8SnapshotFileType type = V8SnapshotFileType::kDefault);
// The held snapshot, or null.
const base::MemoryMappedFile* GetMappedSnapshot();

}  // namespace gin

#endif  // MIVO_PEXA_PORT_V8_INITIALIZER_MIVO_H

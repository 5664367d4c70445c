// ICU's data and default time zone on this platform: the data file from the
// assets directory, else out of the application package; the zone from the
// platform's date-time settings.
#ifndef MIVO_PEXA_PORT_ICU_UTIL_MIVO_H
#define MIVO_PEXA_PORT_ICU_UTIL_MIVO_H

#include "base/files/memory_mapped_file.h"

namespace base {
namespace i18n {

// Once per process: true when ICU has data (later calls answer as the first
// one did, without loading again).
bool InitializeICU();
// The data ICU was given (null before a successful load).
const MemoryMappedFile* IcuDataFileForTesting();
// ICU's default zone becomes the platform's current one.
void InitializeIcuTimeZone();

}  // namespace i18n
}  // namespace base

#endif  // MIVO_PEXA_PORT_ICU_UTIL_MIVO_H

// The cross-process buffer handle check: the test sends a handle to the
// stub, which answers with what arrived.
#ifndef MIVO_MEDIA_HANDLE_STUB_PROTOCOL_H
#define MIVO_MEDIA_HANDLE_STUB_PROTOCOL_H

#include <cstdint>

constexpr int32_t HANDLE_STUB_SERVICE_ID = 4291;
// Request: a buffer handle. Reply: int32 0 (read) or -1 (refused); then
// bool mappedAddress is null, uint64 inode of fd (0 for none), the extra
// descriptors' inodes, the extra integers, int32 descriptors still open.
constexpr uint32_t HANDLE_STUB_CHECK = 1;

#endif

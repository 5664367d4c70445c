// Distributed-file daemon stand-in: opening and closing the peer-to-peer
// connection for a device, journalled, statuses programmable.
#ifndef MIVO_PLATFORM_DISTRIBUTED_FILE_DAEMON_MANAGER_H
#define MIVO_PLATFORM_DISTRIBUTED_FILE_DAEMON_MANAGER_H

#include <cstdint>

#include "device_manager.h"

namespace MIVO {
namespace Storage {
namespace DistributedFile {

class DistributedFileDaemonManager {
public:
    static DistributedFileDaemonManager& GetInstance();
    // The script's "dfs_open_status" / "dfs_close_status", 0 when unset.
    int32_t OpenP2PConnection(const DistributedHardware::DmDeviceInfo& deviceInfo);
    int32_t CloseP2PConnection(const DistributedHardware::DmDeviceInfo& deviceInfo);

private:
    DistributedFileDaemonManager() = default;
};

}  // namespace DistributedFile
}  // namespace Storage
}  // namespace MIVO

#endif

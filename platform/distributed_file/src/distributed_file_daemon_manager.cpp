/*
 * Reads a programmed status through CallJournal, journals the call with the device's network id
 * and that status, and returns the same status; no connection is opened or closed here.
 */
#include "distributed_file_daemon_manager.h"

#include <string>

#include "call_journal.h"

namespace MIVO {
namespace Storage {
namespace DistributedFile {
namespace {

std::string NetworkId(const DistributedHardware::DmDeviceInfo& info)
{
    // The field may come unterminated from a caller.
    size_t length = 0;
    // The bound is tested before the character, so a field filled to DM_MAX_DEVICE_ID_LEN with no
    // terminator is not read past that length.
    while (length < DistributedHardware::DM_MAX_DEVICE_ID_LEN && info.networkId[length] != '\0') {
        ++length;
    }
    return std::string(info.networkId, length);
}

}  // namespace

DistributedFileDaemonManager& DistributedFileDaemonManager::GetInstance()
{
    // Created on first use and never deleted, so the reference stays valid through static
    // destruction at exit.
    static DistributedFileDaemonManager* instance = new DistributedFileDaemonManager;
    return *instance;
}

int32_t DistributedFileDaemonManager::OpenP2PConnection(const DistributedHardware::DmDeviceInfo& deviceInfo)
{
    int32_t status = CallJournal::IntValue("dfs_open_status", 0);
    CallJournal::Record("distributed_file", "OpenP2PConnection \"" + NetworkId(deviceInfo) + "\" " +
                                                std::to_string(status));
    return status;
}

int32_t DistributedFileDaemonManager::CloseP2PConnection(const DistributedHardware::DmDeviceInfo& deviceInfo)
{
    int32_t status = CallJournal::IntValue("dfs_close_status", 0);
    CallJournal::Record("distributed_file", "CloseP2PConnection \"" + NetworkId(deviceInfo) + "\" " +
                                                std::to_string(status));
    return status;
}

}  // namespace DistributedFile
}  // namespace Storage
}  // namespace MIVO

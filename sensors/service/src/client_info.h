// The service's book of its clients: subscriptions per sensor, data
// channels and identities per process, callback objects, the last and the
// most recent events of every sensor, command lists and active-info
// listeners. Every store has its own lock; nested locks are taken in the
// order sensorClients_, appThreadInfos_, channelMap_, activeInfoCBPidSet_
// (and sensorClients_ before cmdLists_).
#ifndef MIVO_SENSORS_CLIENT_INFO_H
#define MIVO_SENSORS_CLIENT_INFO_H

#include <map>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "iremote_object.h"
#include "sensor_basic_data_channel.h"
#include "sensor_basic_info.h"
#include "sensor_channel_info.h"
#include "sensor_data.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

struct AppThreadInfo {
    int32_t pid = 0;
    int32_t uid = 0;
    uint32_t callerToken = 0;
    AppThreadInfo() = default;
    AppThreadInfo(int32_t pidValue, int32_t uidValue, uint32_t token) : pid(pidValue), uid(uidValue), callerToken(token)
    {
    }
};

class ClientInfo : public Singleton<ClientInfo> {
public:
    // Most channels and process identities kept.
    static constexpr size_t MAX_SUPPORT_CHANNEL = 200;
    // Most events kept per sensor for the dump.
    static constexpr size_t MAX_DUMP_DATA_SIZE = 10;

    ClientInfo() = default;
    virtual ~ClientInfo() = default;

    // Subscriptions.
    bool UpdateSensorInfo(int32_t sensorId, int32_t pid, const SensorBasicInfo& sensorInfo);
    void RemoveSubscriber(int32_t sensorId, uint32_t pid);
    void ClearSensorInfo(int32_t sensorId);
    void ClearCurPidSensorInfo(int32_t sensorId, int32_t pid);
    bool GetSensorState(int32_t sensorId);
    bool OnlyCurPidSensorEnabled(int32_t sensorId, int32_t pid);
    SensorBasicInfo GetBestSensorInfo(int32_t sensorId);
    SensorBasicInfo GetCurPidSensorInfo(int32_t sensorId, int32_t pid);
    std::vector<int32_t> GetSensorIdByPid(int32_t pid);
    void UpdatePermState(int32_t pid, int32_t sensorId, bool state);
    // Every process of the token gets the new state for the permission's
    // sensors.
    void ChangeSensorPerm(uint32_t tokenId, const std::string& permName, bool state);

    // Data channels.
    bool UpdateSensorChannel(int32_t pid, const sptr<SensorBasicDataChannel>& channel);
    sptr<SensorBasicDataChannel> GetSensorChannelByPid(int32_t pid);
    std::vector<sptr<SensorBasicDataChannel>> GetSensorChannelByUid(int32_t uid);
    std::vector<sptr<SensorBasicDataChannel>> GetSensorChannel(int32_t sensorId);
    bool DestroySensorChannel(int32_t pid);
    AppThreadInfo GetAppInfoByChannel(const sptr<SensorBasicDataChannel>& channel);
    uint64_t ComputeBestPeriodCount(int32_t sensorId, sptr<SensorBasicDataChannel>& channel);
    uint64_t ComputeBestFifoCount(int32_t sensorId, sptr<SensorBasicDataChannel>& channel);
    // True when the process has neither a channel nor an active-info
    // listener.
    bool CallingService(int32_t pid);

    // Process identities.
    bool UpdateAppThreadInfo(int32_t pid, int32_t uid, uint32_t callerToken);
    void DestroyAppThreadInfo(int32_t pid);
    int32_t GetUidByPid(int32_t pid);
    uint32_t GetTokenIdByPid(int32_t pid);
    int32_t GetPidByTokenId(uint32_t tokenId);

    // Client callback objects.
    bool SaveClientPid(const sptr<IRemoteObject>& sensorClient, int32_t pid);
    int32_t FindClientPid(const sptr<IRemoteObject>& sensorClient);
    void DestroyClientPid(const sptr<IRemoteObject>& sensorClient);

    // The last event of every sensor.
    void StoreEvent(const SensorData& event);
    int32_t GetStoreEvent(int32_t sensorId, SensorData& data);
    void ClearEvent();

    // The recent events of every sensor.
    void UpdateDataQueue(int32_t sensorId, SensorData& data);
    std::unordered_map<int32_t, std::queue<SensorData>> GetDumpQueue();
    void ClearDataQueue(int32_t sensorId);

    // Command lists.
    void UpdateCmd(int32_t sensorId, int32_t uid, int32_t cmdType);
    std::vector<int32_t> GetCmdList(int32_t sensorId, int32_t uid);
    // Drops the uid's lists under every sensor.
    void DestroyCmd(int32_t uid);

    // Active-info listeners.
    int32_t AddActiveInfoCBPid(int32_t pid);
    int32_t DelActiveInfoCBPid(int32_t pid);
    std::vector<int32_t> GetActiveInfoCBPid();

    void GetSensorChannelInfo(std::vector<SensorChannelInfo>& channelInfo);

private:
    int32_t ChannelPid(const sptr<SensorBasicDataChannel>& channel);

    std::mutex sensorClientsMutex_;
    std::mutex channelMutex_;
    std::mutex storedEventsMutex_;
    std::mutex appThreadInfoMutex_;
    std::mutex clientPidsMutex_;
    std::mutex cmdListsMutex_;
    std::mutex dumpQueuesMutex_;
    std::unordered_map<int32_t, std::unordered_map<int32_t, SensorBasicInfo>> sensorClients_;
    std::unordered_map<int32_t, sptr<SensorBasicDataChannel>> channelMap_;
    std::unordered_map<int32_t, SensorData> storedEvents_;
    std::unordered_map<int32_t, AppThreadInfo> appThreadInfos_;
    std::map<sptr<IRemoteObject>, int32_t> clientPids_;
    std::unordered_map<int32_t, std::unordered_map<int32_t, std::vector<int32_t>>> cmdLists_;
    std::unordered_map<int32_t, std::queue<SensorData>> dumpQueues_;
    std::mutex activeInfoCBMutex_;
    std::unordered_set<int32_t> activeInfoCBPidSet_;
    static const std::unordered_map<std::string, std::set<int32_t>> userGrantPermMap_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif

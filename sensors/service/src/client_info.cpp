/*
 * Keeps the records that tie sensors to the processes using them: subscriptions, data channels,
 * process identities and client objects, along with last events, dump queues and command lists.
 * The pid joins the main tables, so event delivery goes from a sensor to its subscribers and on to
 * their channels, while the hardware settings come from the smallest values subscribers ask for.
 * Each table has its own mutex. Where locks nest, the order is sensorClientsMutex_,
 * appThreadInfoMutex_, channelMutex_, activeInfoCBMutex_, and new code must keep it to avoid
 * deadlock. Results are handed out as copies, so callers hold no lock while using them.
 */
#include "client_info.h"

#include <cstring>

#include "permission_util.h"
#include "sensor_manager.h"
#include "sensor_zoqa_connection.h"
#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "ClientInfo"};
constexpr int32_t INVALID_SENSOR_ID = -1;
constexpr int32_t INVALID_PID = -1;
constexpr int32_t INVALID_UID = -1;
// The same id is listed under the health data permission in userGrantPermMap_, so a change to one
// needs the other changed too.
constexpr int32_t HEART_RATE_ID = 278;
constexpr int64_t MAX_TIME = INT64_MAX;

// Stands for "nothing requested". Every smaller value replaces it in a search for the minimum, and
// it is also the answer when no subscription is found.
SensorBasicInfo MaxTimeInfo()
{
    SensorBasicInfo info;
    info.SetSamplingPeriodNs(MAX_TIME);
    info.SetMaxReportDelayNs(MAX_TIME);
    return info;
}
}  // namespace

// Names the sensors each user-granted permission governs. ChangeSensorPerm rejects a permission
// missing here, so a newly protected sensor must be added or a revocation will not reach its
// subscribers.
const std::unordered_map<std::string, std::set<int32_t>> ClientInfo::userGrantPermMap_ = {
    {ACTIVITY_MOTION_PERMISSION, {265, 266}},
    {READ_HEALTH_DATA_PERMISSION, {278}},
};

// Accepts only an enabled subscription; turning one off means removing it, not storing a disabled
// record. A second call for the same process replaces the whole record, permission state included,
// so the caller must pass the current one.
bool ClientInfo::UpdateSensorInfo(int32_t sensorId, int32_t pid, const SensorBasicInfo& sensorInfo)
{
    if (sensorId == INVALID_SENSOR_ID || pid < 0 || !sensorInfo.GetSensorState()) {
        SEN_LOGE("Params are invalid");
        return false;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    // Creates the sensor's entry if it is new. It does not stay empty, because a pid not found in
    // it is added below.
    auto& clients = sensorClients_[sensorId];
    auto it = clients.find(pid);
    if (it != clients.end()) {
        it->second = sensorInfo;
        return true;
    }
    return clients.emplace(pid, sensorInfo).second;
}

// Leaves the sensor's entry in place even when its last client goes. Readers must therefore treat
// an empty client map as "not subscribed", as GetSensorState does.
void ClientInfo::RemoveSubscriber(int32_t sensorId, uint32_t pid)
{
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGW("sensorId not exist");
        return;
    }
    it->second.erase(static_cast<int32_t>(pid));
}

void ClientInfo::ClearSensorInfo(int32_t sensorId)
{
    if (sensorId == INVALID_SENSOR_ID) {
        SEN_LOGE("sensorId is invalid");
        return;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    if (sensorClients_.erase(sensorId) == 0) {
        SEN_LOGD("sensorId not exist, no need to clear it");
    }
}

void ClientInfo::ClearCurPidSensorInfo(int32_t sensorId, int32_t pid)
{
    if (sensorId == INVALID_SENSOR_ID || pid < 0) {
        SEN_LOGE("sensorId or pid is invalid");
        return;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGD("sensorId not exist, no need to clear it");
        return;
    }
    if (it->second.erase(pid) == 0) {
        SEN_LOGD("pid not exist, no need to clear it");
        return;
    }
    // Once the last client is gone the sensor's entry goes too, so later lookups report the sensor
    // as unknown.
    if (it->second.empty()) {
        sensorClients_.erase(it);
    }
}

bool ClientInfo::GetSensorState(int32_t sensorId)
{
    if (sensorId == INVALID_SENSOR_ID) {
        SEN_LOGE("sensorId is invalid");
        return false;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGE("Can't find sensorId:%{public}d", sensorId);
        return false;
    }
    // Finding the sensor is not enough, since its client map may be empty after RemoveSubscriber.
    for (const auto& [pid, info] : it->second) {
        if (info.GetSensorState()) {
            return true;
        }
    }
    SEN_LOGE("Can't find sensorInfo, sensorId:%{public}d", sensorId);
    return false;
}

// True only when this process has an enabled subscription and no other process has one; disabled
// records count for neither side.
bool ClientInfo::OnlyCurPidSensorEnabled(int32_t sensorId, int32_t pid)
{
    if (sensorId == INVALID_SENSOR_ID || pid < 0) {
        SEN_LOGE("sensorId or pid is invalid");
        return false;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGE("Can't find sensorId:%{public}d", sensorId);
        return false;
    }
    bool found = false;
    for (const auto& [clientPid, info] : it->second) {
        if (!info.GetSensorState()) {
            continue;
        }
        if (clientPid != pid) {
            SEN_LOGE("Current sensor is also used by other pid");
            return false;
        }
        // Remembered instead of returned at once, because a later entry may still belong to
        // another process.
        found = true;
    }
    return found;
}

// Takes the two minimums independently, so the result may match no single subscriber. With one
// client at a 10 ms period and 100 ms delay and another at 20 ms and 0, it is 10 ms and 0. Without
// subscribers both values stay at INT64_MAX.
SensorBasicInfo ClientInfo::GetBestSensorInfo(int32_t sensorId)
{
    SensorBasicInfo best = MaxTimeInfo();
    if (sensorId == INVALID_SENSOR_ID) {
        SEN_LOGE("sensorId is invalid");
        return best;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGE("Can't find sensorId:%{public}d", sensorId);
        return best;
    }
    for (const auto& [pid, info] : it->second) {
        if (info.GetSamplingPeriodNs() < best.GetSamplingPeriodNs()) {
            best.SetSamplingPeriodNs(info.GetSamplingPeriodNs());
        }
        if (info.GetMaxReportDelayNs() < best.GetMaxReportDelayNs()) {
            best.SetMaxReportDelayNs(info.GetMaxReportDelayNs());
        }
    }
    return best;
}

// Only the period and the delay are filled in. The enabled and permission flags of the result are
// not those of the subscription and must not be read from it.
SensorBasicInfo ClientInfo::GetCurPidSensorInfo(int32_t sensorId, int32_t pid)
{
    SensorBasicInfo result = MaxTimeInfo();
    if (sensorId == INVALID_SENSOR_ID || pid < 0) {
        SEN_LOGE("sensorId or channel is invalid");
        return result;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGE("Can't find sensorId:%{public}d", sensorId);
        return result;
    }
    auto found = it->second.find(pid);
    if (found == it->second.end()) {
        SEN_LOGE("Can't find pid:%{public}d", pid);
        return result;
    }
    result.SetSamplingPeriodNs(found->second.GetSamplingPeriodNs());
    result.SetMaxReportDelayNs(found->second.GetMaxReportDelayNs());
    return result;
}

// Includes subscriptions whose permission has been revoked, as only the presence of the pid is
// tested.
std::vector<int32_t> ClientInfo::GetSensorIdByPid(int32_t pid)
{
    std::vector<int32_t> sensorIds;
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    for (const auto& [sensorId, clients] : sensorClients_) {
        if (clients.find(pid) != clients.end()) {
            sensorIds.push_back(sensorId);
        }
    }
    return sensorIds;
}

// Changes the flag and keeps the subscription. GetSensorChannel skips the process while the flag
// is false, and granting the permission again resumes delivery without a new enable. Meanwhile the
// subscription still counts in GetBestSensorInfo.
void ClientInfo::UpdatePermState(int32_t pid, int32_t sensorId, bool state)
{
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGE("Cannot find sensorId:%{public}d", sensorId);
        return;
    }
    auto found = it->second.find(pid);
    if (found != it->second.end()) {
        found->second.SetPermState(state);
    }
}

void ClientInfo::ChangeSensorPerm(uint32_t tokenId, const std::string& permName, bool state)
{
    // Collected first, with appThreadInfoMutex_ released before UpdatePermState takes
    // sensorClientsMutex_. Holding both would reverse the order used by DestroySensorChannel and
    // could deadlock.
    std::vector<int32_t> pids;
    {
        std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
        for (const auto& [pid, info] : appThreadInfos_) {
            if (info.callerToken == tokenId) {
                pids.push_back(pid);
            }
        }
    }
    if (pids.empty()) {
        SEN_LOGE("Invalid pid:%{public}d", INVALID_PID);
        return;
    }
    auto permission = userGrantPermMap_.find(permName);
    if (permission == userGrantPermMap_.end()) {
        SEN_LOGE("Invalid permission name:%{public}s", permName.c_str());
        return;
    }
    // Every process of the token: a revocation must reach all of them.
    for (int32_t pid : pids) {
        if (pid < 0) {
            SEN_LOGE("Invalid pid:%{public}d", pid);
            continue;
        }
        for (int32_t sensorId : permission->second) {
            // A process need not subscribe to every sensor of the permission; for the others this
            // changes nothing.
            UpdatePermState(pid, sensorId, state);
        }
    }
}

bool ClientInfo::UpdateSensorChannel(int32_t pid, const sptr<SensorBasicDataChannel>& channel)
{
    CHKPR(channel, false);
    if (pid < 0) {
        SEN_LOGE("pid is invalid");
        return false;
    }
    std::lock_guard<std::mutex> lock(channelMutex_);
    auto it = channelMap_.find(pid);
    if (it != channelMap_.end()) {
        it->second = channel;
        return true;
    }
    // Checked after the lookup, so a process already in the map can replace its channel even when
    // the map is full.
    if (channelMap_.size() >= MAX_SUPPORT_CHANNEL) {
        SEN_LOGE("Max support channel size:%{public}d", static_cast<int32_t>(MAX_SUPPORT_CHANNEL));
        return false;
    }
    bool inserted = channelMap_.emplace(pid, channel).second;
    SEN_LOGD("ret.second:%{public}d", inserted);
    return inserted;
}

sptr<SensorBasicDataChannel> ClientInfo::GetSensorChannelByPid(int32_t pid)
{
    if (pid == INVALID_PID) {
        SEN_LOGE("pid is invalid");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(channelMutex_);
    auto it = channelMap_.find(pid);
    if (it == channelMap_.end()) {
        SEN_LOGE("There is no channel belong to the pid");
        return nullptr;
    }
    // The returned reference keeps the channel alive even if DestroySensorChannel drops it from
    // the map in the meantime.
    return it->second;
}

// One uid can cover several processes, so the result may hold several channels. Processes with an
// identity but no channel yet are left out.
std::vector<sptr<SensorBasicDataChannel>> ClientInfo::GetSensorChannelByUid(int32_t uid)
{
    std::vector<sptr<SensorBasicDataChannel>> channels;
    if (uid == INVALID_UID) {
        SEN_LOGE("uid is invalid");
        return channels;
    }
    std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
    for (const auto& [pid, info] : appThreadInfos_) {
        if (info.uid != uid) {
            continue;
        }
        // Taken while appThreadInfoMutex_ is held, so code that holds channelMutex_ must not go on
        // to take appThreadInfoMutex_.
        std::lock_guard<std::mutex> channelLock(channelMutex_);
        auto it = channelMap_.find(pid);
        if (it != channelMap_.end()) {
            channels.push_back(it->second);
        }
    }
    return channels;
}

// Picks the receivers of a sensor's events: processes that subscribe to it, have the permission
// flag set and own a channel. An empty result is normal, not an error.
std::vector<sptr<SensorBasicDataChannel>> ClientInfo::GetSensorChannel(int32_t sensorId)
{
    std::vector<sptr<SensorBasicDataChannel>> channels;
    if (sensorId == INVALID_SENSOR_ID) {
        SEN_LOGE("sensorId is invalid");
        return channels;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    auto it = sensorClients_.find(sensorId);
    if (it == sensorClients_.end()) {
        SEN_LOGD("There is no channel belong to sensorId:%{public}d", sensorId);
        return channels;
    }
    for (const auto& [pid, info] : it->second) {
        if (!info.GetPermState()) {
            continue;
        }
        std::lock_guard<std::mutex> channelLock(channelMutex_);
        auto found = channelMap_.find(pid);
        if (found != channelMap_.end()) {
            channels.push_back(found->second);
        }
    }
    return channels;
}

// Removes a process from three tables: its subscriptions, its identity and its channel. The client
// object, command list and active-info listener have their own removal methods. It returns true
// even if nothing was there; only a negative pid fails.
bool ClientInfo::DestroySensorChannel(int32_t pid)
{
    if (pid < 0) {
        SEN_LOGE("pid is invalid");
        return false;
    }
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    for (auto it = sensorClients_.begin(); it != sensorClients_.end();) {
        it->second.erase(pid);
        // Erasing invalidates the iterator, so the next position comes from erase itself when the
        // sensor has no clients left.
        it = it->second.empty() ? sensorClients_.erase(it) : std::next(it);
    }
    // Must come before the channel lock: this call takes appThreadInfoMutex_, and
    // GetSensorChannelByUid takes that one first and channelMutex_ second.
    DestroyAppThreadInfo(pid);
    std::lock_guard<std::mutex> channelLock(channelMutex_);
    if (channelMap_.erase(pid) == 0) {
        SEN_LOGD("There is no channel belong to pid, no need to destroy");
    }
    return true;
}

// Searches the whole map, as it is keyed by pid and not by channel. Channels match by object
// identity, and the result is -1 if no process holds this one. If several do, the last one visited
// wins.
int32_t ClientInfo::ChannelPid(const sptr<SensorBasicDataChannel>& channel)
{
    int32_t pid = INVALID_PID;
    std::lock_guard<std::mutex> lock(channelMutex_);
    for (const auto& [channelPid, held] : channelMap_) {
        if (held == channel) {
            pid = channelPid;
        }
    }
    return pid;
}

AppThreadInfo ClientInfo::GetAppInfoByChannel(const sptr<SensorBasicDataChannel>& channel)
{
    AppThreadInfo appThreadInfo;
    if (channel == nullptr) {
        SEN_LOGE("channel is nullptr");
        return appThreadInfo;
    }
    // ChannelPid has released channelMutex_ by the time it returns, so the identity lock below is
    // not nested inside it.
    int32_t pid = ChannelPid(channel);
    // A channel that no process holds is reported with pid 0, not -1.
    appThreadInfo.pid = pid == INVALID_PID ? 0 : pid;
    std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
    auto it = appThreadInfos_.find(appThreadInfo.pid);
    if (it != appThreadInfos_.end()) {
        appThreadInfo.uid = it->second.uid;
        appThreadInfo.callerToken = it->second.callerToken;
    }
    return appThreadInfo;
}

// Tells how many samples at the sensor's fastest requested rate make up one sample for this
// client. A client at 50 ms on a sensor running at 10 ms gets 5; one at 25 ms gets 2, as the
// division rounds down.
uint64_t ClientInfo::ComputeBestPeriodCount(int32_t sensorId, sptr<SensorBasicDataChannel>& channel)
{
    if (sensorId == INVALID_SENSOR_ID || channel == nullptr) {
        SEN_LOGE("sensorId is invalid or channel cannot be null");
        return 0;
    }
    int32_t pid = ChannelPid(channel);
    int64_t best = GetBestSensorInfo(sensorId).GetSamplingPeriodNs();
    // Without a subscription for this channel the period is INT64_MAX, and the count becomes very
    // large unless nobody else subscribes either.
    int64_t own = GetCurPidSensorInfo(sensorId, pid).GetSamplingPeriodNs();
    if (best == 0) {
        SEN_LOGE("Best sensor sampling period is 0");
        return 0;
    }
    int64_t count = own / best;
    // A negative count is cut to 0, because converting it to unsigned would turn it into a huge
    // number.
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}

// Tells how many of the client's own samples fit into its report delay: 100 ms of delay at a 20 ms
// period gives 5, and a delay shorter than the period gives 0. Other subscribers play no part.
// Without a subscription both values are INT64_MAX, so the result is 1.
uint64_t ClientInfo::ComputeBestFifoCount(int32_t sensorId, sptr<SensorBasicDataChannel>& channel)
{
    if (sensorId == INVALID_SENSOR_ID || channel == nullptr) {
        SEN_LOGE("sensorId is invalid or channel cannot be null");
        return 0;
    }
    int32_t pid = ChannelPid(channel);
    SensorBasicInfo own = GetCurPidSensorInfo(sensorId, pid);
    int64_t period = own.GetSamplingPeriodNs();
    if (period == 0) {
        SEN_LOGE("Best sensor fifo count is 0");
        return 0;
    }
    int64_t count = own.GetMaxReportDelayNs() / period;
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}

// True when the process has neither a data channel nor an active-info listener registered; either
// one alone makes it false.
bool ClientInfo::CallingService(int32_t pid)
{
    std::lock_guard<std::mutex> lock(channelMutex_);
    if (channelMap_.find(pid) != channelMap_.end()) {
        return false;
    }
    SEN_LOGD("Pid is not exists in channelMap");
    // The channel lock stays held here, so both absences are true at the same moment.
    std::lock_guard<std::mutex> listenerLock(activeInfoCBMutex_);
    if (activeInfoCBPidSet_.find(pid) != activeInfoCBPidSet_.end()) {
        return false;
    }
    SEN_LOGD("Pid is not exists in activeInfoCBPidSet");
    return true;
}

bool ClientInfo::UpdateAppThreadInfo(int32_t pid, int32_t uid, uint32_t callerToken)
{
    if (uid == INVALID_UID || pid < 0) {
        SEN_LOGE("uid or pid is invalid");
        return false;
    }
    std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
    auto it = appThreadInfos_.find(pid);
    if (it != appThreadInfos_.end()) {
        // Replaces the whole identity, so a pid that comes back with another uid or token does not
        // keep the old one.
        it->second = AppThreadInfo(pid, uid, callerToken);
        return true;
    }
    // Only a new pid is subject to the limit, which is the same one the channel map uses.
    if (appThreadInfos_.size() >= MAX_SUPPORT_CHANNEL) {
        SEN_LOGE("Max support channel size is %{public}d", static_cast<int32_t>(MAX_SUPPORT_CHANNEL));
        return false;
    }
    return appThreadInfos_.emplace(pid, AppThreadInfo(pid, uid, callerToken)).second;
}

void ClientInfo::DestroyAppThreadInfo(int32_t pid)
{
    if (pid == INVALID_PID) {
        SEN_LOGE("pid is invalid");
        return;
    }
    std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
    if (appThreadInfos_.erase(pid) == 0) {
        SEN_LOGD("pid not exist, no need to destroy it");
    }
}

int32_t ClientInfo::GetUidByPid(int32_t pid)
{
    std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
    auto it = appThreadInfos_.find(pid);
    return it == appThreadInfos_.end() ? INVALID_UID : it->second.uid;
}

uint32_t ClientInfo::GetTokenIdByPid(int32_t pid)
{
    std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
    auto it = appThreadInfos_.find(pid);
    // The token is unsigned, so an unknown pid is reported as UINT32_MAX here and not as -1.
    return it == appThreadInfos_.end() ? UINT32_MAX : it->second.callerToken;
}

// Returns one match even if several processes share the token. ChangeSensorPerm gathers its own
// list because it needs all of them.
int32_t ClientInfo::GetPidByTokenId(uint32_t tokenId)
{
    std::lock_guard<std::mutex> lock(appThreadInfoMutex_);
    for (const auto& [pid, info] : appThreadInfos_) {
        if (info.callerToken == tokenId) {
            return pid;
        }
    }
    return INVALID_PID;
}

bool ClientInfo::SaveClientPid(const sptr<IRemoteObject>& sensorClient, int32_t pid)
{
    CHKPF(sensorClient);
    std::lock_guard<std::mutex> lock(clientPidsMutex_);
    // An object that is already known keeps its first pid, and the method still returns true.
    clientPids_.emplace(sensorClient, pid);
    return true;
}

int32_t ClientInfo::FindClientPid(const sptr<IRemoteObject>& sensorClient)
{
    CHKPR(sensorClient, INVALID_PID);
    std::lock_guard<std::mutex> lock(clientPidsMutex_);
    auto it = clientPids_.find(sensorClient);
    if (it == clientPids_.end()) {
        SEN_LOGE("Cannot find client pid");
        return INVALID_PID;
    }
    return it->second;
}

void ClientInfo::DestroyClientPid(const sptr<IRemoteObject>& sensorClient)
{
    CHKPV(sensorClient);
    std::lock_guard<std::mutex> lock(clientPidsMutex_);
    if (clientPids_.erase(sensorClient) == 0) {
        SEN_LOGE("Cannot find client pid");
    }
}

void ClientInfo::StoreEvent(const SensorData& event)
{
    // Asked per event on the data thread: a membership query, not a copy of
    // the list.
    bool listed = false;
    if (SensorZoqaConnection::GetInstance().IsListed(event.sensorTypeId, listed) != SR_OK) {
        SEN_LOGE("GetSensorList is failed");
        return;
    }
    // Events of sensors the hardware does not list are dropped, so stray ids cannot add entries to
    // the map.
    if (listed) {
        std::lock_guard<std::mutex> lock(storedEventsMutex_);
        // One slot per sensor, created on the first event and overwritten by each later one, so
        // only the latest event is kept.
        memcpy(&storedEvents_[event.sensorTypeId], &event, sizeof(SensorData));
    }
}

int32_t ClientInfo::GetStoreEvent(int32_t sensorId, SensorData& data)
{
    std::lock_guard<std::mutex> lock(storedEventsMutex_);
    auto it = storedEvents_.find(sensorId);
    if (it == storedEvents_.end()) {
        SEN_LOGE("Can't get store event, sensorId:%{public}d", sensorId);
        // No event has been stored for this sensor; data is left as the caller passed it.
        return -2;
    }
    memcpy(&data, &it->second, sizeof(SensorData));
    return SR_OK;
}

void ClientInfo::ClearEvent()
{
    std::lock_guard<std::mutex> lock(storedEventsMutex_);
    storedEvents_.clear();
}

void ClientInfo::UpdateDataQueue(int32_t sensorId, SensorData& data)
{
    // Heart-rate readings are kept out of the dump queues, so GetDumpQueue has none to return.
    if (sensorId == HEART_RATE_ID) {
        return;
    }
    std::lock_guard<std::mutex> lock(dumpQueuesMutex_);
    std::queue<SensorData>& queue = dumpQueues_[sensorId];
    queue.push(data);
    // The new record goes in first and the oldest leaves afterwards, so the queue holds the latest
    // MAX_DUMP_DATA_SIZE records, oldest at the front.
    if (queue.size() > MAX_DUMP_DATA_SIZE) {
        queue.pop();
    }
}

std::unordered_map<int32_t, std::queue<SensorData>> ClientInfo::GetDumpQueue()
{
    std::lock_guard<std::mutex> lock(dumpQueuesMutex_);
    // Copies all queues under the lock, so the caller can pop from its copy while new events keep
    // arriving.
    return dumpQueues_;
}

void ClientInfo::ClearDataQueue(int32_t sensorId)
{
    std::lock_guard<std::mutex> lock(dumpQueuesMutex_);
    dumpQueues_.erase(sensorId);
}

void ClientInfo::UpdateCmd(int32_t sensorId, int32_t uid, int32_t cmdType)
{
    std::lock_guard<std::mutex> lock(cmdListsMutex_);
    // Appends without looking for duplicates, so the list keeps the order and number of the
    // commands. It stays until DestroyCmd is called for the uid.
    cmdLists_[sensorId][uid].push_back(cmdType);
}

std::vector<int32_t> ClientInfo::GetCmdList(int32_t sensorId, int32_t uid)
{
    std::lock_guard<std::mutex> lock(cmdListsMutex_);
    auto it = cmdLists_.find(sensorId);
    if (it == cmdLists_.end()) {
        return {};
    }
    auto found = it->second.find(uid);
    return found == it->second.end() ? std::vector<int32_t>() : found->second;
}

void ClientInfo::DestroyCmd(int32_t uid)
{
    std::lock_guard<std::mutex> lock(cmdListsMutex_);
    for (auto it = cmdLists_.begin(); it != cmdLists_.end();) {
        it->second.erase(uid);
        it = it->second.empty() ? cmdLists_.erase(it) : std::next(it);
    }
}

// Registrations are not counted: a second one for the same pid fails with -1, and a single
// DelActiveInfoCBPid ends the first.
int32_t ClientInfo::AddActiveInfoCBPid(int32_t pid)
{
    std::lock_guard<std::mutex> lock(activeInfoCBMutex_);
    if (!activeInfoCBPidSet_.insert(pid).second) {
        SEN_LOGE("Pid is duplicated");
        return -1;
    }
    return SR_OK;
}

int32_t ClientInfo::DelActiveInfoCBPid(int32_t pid)
{
    std::lock_guard<std::mutex> lock(activeInfoCBMutex_);
    if (activeInfoCBPidSet_.erase(pid) == 0) {
        SEN_LOGE("Pid is not exists");
        return -1;
    }
    return SR_OK;
}

std::vector<int32_t> ClientInfo::GetActiveInfoCBPid()
{
    std::lock_guard<std::mutex> lock(activeInfoCBMutex_);
    return std::vector<int32_t>(activeInfoCBPidSet_.begin(), activeInfoCBPidSet_.end());
}

// Appends one entry per subscription and does not clear the list it is given.
void ClientInfo::GetSensorChannelInfo(std::vector<SensorChannelInfo>& channelInfo)
{
    std::lock_guard<std::mutex> lock(sensorClientsMutex_);
    for (const auto& [sensorId, clients] : sensorClients_) {
        for (const auto& [pid, info] : clients) {
            // This lookup, like those of the token and the commands below, takes another mutex
            // while sensorClientsMutex_ is held. None of them may take sensorClientsMutex_ in
            // turn.
            int32_t uid = GetUidByPid(pid);
            if (uid == INVALID_UID) {
                SEN_LOGW("uid is invalid, uid:%{public}d", uid);
                continue;
            }
            SensorChannelInfo entry;
            entry.SetUid(uid);
            entry.SetSensorId(sensorId);
            std::string packageName;
            SensorManager::GetInstance().GetPackageName(GetTokenIdByPid(pid), packageName);
            entry.SetPackageName(packageName);
            entry.SetSamplingPeriodNs(info.GetSamplingPeriodNs());
            int64_t period = info.GetSamplingPeriodNs();
            // A zero period would divide by zero and is reported as 0 instead. A 100 ms delay at a
            // 20 ms period gives 5.
            entry.SetFifoCount(period == 0 ? 0 : static_cast<uint32_t>(info.GetMaxReportDelayNs() / period));
            // Commands are stored by uid, so processes sharing a uid show the same list for a
            // sensor.
            entry.SetCmdType(GetCmdList(sensorId, uid));
            channelInfo.push_back(entry);
        }
    }
}

}  // namespace Sensors
}  // namespace MIVO

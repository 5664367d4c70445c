#include "coordination_mestrel_adapter.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "coordination_dfx.h"
#include "coordination_sm.h"
#include "devicestatus_define.h"
#include "pointer_event.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationMestrelAdapter"};
constexpr size_t LOCAL_NAME_ID_LENGTH = 10;
constexpr size_t PEER_NAME_ID_LENGTH = 20;
constexpr size_t SHORT_ID_LENGTH = 6;
constexpr uint32_t NAME_BUF_LEN = 256;
constexpr uint32_t NETWORK_ID_BUF_LEN = 65;
constexpr uint32_t PKG_NAME_BUF_LEN = 64;
constexpr int32_t SOCKET_TYPE_LISTEN = 0;
constexpr int32_t SOCKET_TYPE_BIND = 1;
constexpr int32_t QOS_COUNT = 3;
constexpr int32_t SESSION_WAIT_TIMEOUT_SECOND = 5;
constexpr int32_t ACTIVATE_EVENT_TYPE = 1;

constexpr int32_t KEEP_ALIVE_IDLE_SECOND = 10;
constexpr int32_t KEEP_ALIVE_COUNT = 5;
constexpr int32_t KEEP_ALIVE_INTERVAL_SECOND = 1;
constexpr int32_t KEEP_ALIVE_ENABLE = 1;
constexpr int32_t USER_TIMEOUT_MS = 15000;

constexpr int32_t REMOTE_COORDINATION_START = 1;
constexpr int32_t REMOTE_COORDINATION_START_RES = 2;
constexpr int32_t REMOTE_COORDINATION_STOP = 3;
constexpr int32_t REMOTE_COORDINATION_STOP_RES = 4;
constexpr int32_t REMOTE_COORDINATION_STOP_OTHER_RES = 5;
constexpr int32_t NOTIFY_UNCHAINED_RES = 6;
constexpr int32_t NOTIFY_FILTER_ADDED = 7;

constexpr const char* FI_MESTREL_KEY_CMD_TYPE = "fi_mestrel_key_cmd_type";
constexpr const char* FI_MESTREL_KEY_LOCAL_DEVICE_ID = "fi_mestrel_key_local_device_id";
constexpr const char* FI_MESTREL_KEY_SESSION_ID = "fi_mestrel_key_session_id";
constexpr const char* FI_MESTREL_POINTER_BUTTON_IS_PRESS = "fi_mestrel_pointer_button_is_press";
constexpr const char* FI_MESTREL_KEY_RESULT = "fi_mestrel_key_result";
constexpr const char* FI_MESTREL_KEY_START_DHID = "fi_mestrel_key_start_dhid";
constexpr const char* FI_MESTREL_KEY_POINTER_X = "fi_mestrel_key_pointer_x";
constexpr const char* FI_MESTREL_KEY_POINTER_Y = "fi_mestrel_key_pointer_y";
constexpr const char* FI_MESTREL_KEY_OTHER_DEVICE_ID = "fi_mestrel_key_other_device_id";

const QosTV QOS[QOS_COUNT] = {
    {QOS_TYPE_MIN_BW, 80 * 1024 * 1024},
    {QOS_TYPE_MAX_LATENCY, 1600},
    {QOS_TYPE_MIN_LATENCY, 1600},
};

void BindLink(int32_t socket, PeerSocketInfo info)
{
    CoordinationMestrelAdapter::GetInstance()->OnBind(socket, info);
}

void ShutdownLink(int32_t socket, ShutdownReason reason)
{
    CoordinationMestrelAdapter::GetInstance()->OnShutdown(socket, reason);
}

void BytesReceived(int32_t socket, const void* data, uint32_t dataLen)
{
    CoordinationMestrelAdapter::GetInstance()->OnBytes(socket, data, dataLen);
}

const ISocketListener LISTENER = {BindLink, ShutdownLink, BytesReceived, nullptr, nullptr, nullptr, nullptr};

std::string ShortId(const std::string& networkId)
{
    return networkId.substr(0, SHORT_ID_LENGTH);
}

// A session name as logs show it: the prefix and the first characters of
// the network id it carries.
std::string ShortName(const std::string& sessionName)
{
    size_t prefix = strlen(CoordinationMestrelAdapter::SESSION_NAME);
    if (sessionName.compare(0, prefix, CoordinationMestrelAdapter::SESSION_NAME) != 0) {
        return ShortId(sessionName);
    }
    return sessionName.substr(0, prefix + SHORT_ID_LENGTH);
}

const char* OrEmpty(const char* text)
{
    return text == nullptr ? "" : text;
}

bool IsBool(const cJSON* item)
{
    return cJSON_IsBool(item);
}

bool IsNumber(const cJSON* item)
{
    return cJSON_IsNumber(item);
}

bool IsString(const cJSON* item)
{
    return cJSON_IsString(item) && item->valuestring != nullptr;
}

}  // namespace

std::shared_ptr<CoordinationMestrelAdapter> CoordinationMestrelAdapter::GetInstance()
{
    // Kept past exit: the mestrel callback thread may still deliver while
    // static objects are destroyed.
    static auto* instance =
        new std::shared_ptr<CoordinationMestrelAdapter>(std::make_shared<CoordinationMestrelAdapter>());
    return *instance;
}

CoordinationMestrelAdapter::~CoordinationMestrelAdapter()
{
    Release();
}

int32_t CoordinationMestrelAdapter::Init()
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    const std::string localNetworkId = COORDINATION::GetLocalNetworkId();
    if (localNetworkId.empty()) {
        FI_LOGE("Local network id is empty");
        return -1;
    }
    const std::string localSessionName = SESSION_NAME + localNetworkId.substr(0, LOCAL_NAME_ID_LENGTH);
    const std::string listenName = SESSION_NAME + localNetworkId.substr(0, PEER_NAME_ID_LENGTH);
    if (localSessionName == localSessionName_) {
        FI_LOGI("Mestrel session server has already created");
        return 0;
    }
    localSessionName_ = localSessionName;
    char name[NAME_BUF_LEN] = {};
    if (ChkAndCpyStr(name, NAME_BUF_LEN, listenName) != 0) {
        FI_LOGE("Invalid name:%{public}s", ShortName(listenName).c_str());
        return -1;
    }
    char pkgName[PKG_NAME_BUF_LEN] = {};
    ChkAndCpyStr(pkgName, PKG_NAME_BUF_LEN, PKG_NAME);
    SocketInfo info = {name, nullptr, nullptr, pkgName, DATA_TYPE_BYTES};
    int32_t ret = InitSocket(info, SOCKET_TYPE_LISTEN, socketFd_);
    if (ret != 0 || socketFd_ == -1) {
        FI_LOGE("Server set failed, ret:%{public}d", ret);
        Shutdown(socketFd_);
        return ret;
    }
    FI_LOGI("Server set ok");
    return ret;
}

int32_t CoordinationMestrelAdapter::InitSocket(SocketInfo info, int32_t socketType, int32_t& socket)
{
    socket = Socket(info);
    FI_LOGI("The socketType:%{public}d, name:%{public}s, peerName:%{public}s, peerNetworkId:%{public}s", socketType,
            ShortName(OrEmpty(info.name)).c_str(), ShortName(OrEmpty(info.peerName)).c_str(),
            ShortId(OrEmpty(info.peerNetworkId)).c_str());
    if (socketType == SOCKET_TYPE_BIND) {
        return Bind(socket, QOS, QOS_COUNT, &LISTENER);
    }
    if (socketType == SOCKET_TYPE_LISTEN) {
        return Listen(socket, QOS, QOS_COUNT, &LISTENER);
    }
    return -1;
}

int32_t CoordinationMestrelAdapter::OpenInputMestrel(const std::string& remoteNetworkId)
{
    CALL_INFO_TRACE;
    if (CheckDeviceSessionState(remoteNetworkId)) {
        FI_LOGD("InputMestrel session has already opened");
        return 0;
    }
    std::string localSessionName;
    {
        std::lock_guard<std::mutex> guard(operationMutex_);
        localSessionName = localSessionName_;
    }
    char name[NAME_BUF_LEN] = {};
    if (ChkAndCpyStr(name, NAME_BUF_LEN, localSessionName) != 0) {
        FI_LOGE("Invalid name:%{public}s", ShortName(localSessionName).c_str());
        return -1;
    }
    const std::string peerSessionName = SESSION_NAME + remoteNetworkId.substr(0, PEER_NAME_ID_LENGTH);
    char peerName[NAME_BUF_LEN] = {};
    if (ChkAndCpyStr(peerName, NAME_BUF_LEN, peerSessionName) != 0) {
        FI_LOGE("Invalid peerSessionName:%{public}s", ShortName(peerSessionName).c_str());
        return -1;
    }
    char peerNetworkId[NETWORK_ID_BUF_LEN] = {};
    if (ChkAndCpyStr(peerNetworkId, NETWORK_ID_BUF_LEN, remoteNetworkId) != 0) {
        FI_LOGE("Invalid peerNetworkId:%{public}s", ShortId(remoteNetworkId).c_str());
        return -1;
    }
    char pkgName[PKG_NAME_BUF_LEN] = {};
    ChkAndCpyStr(pkgName, PKG_NAME_BUF_LEN, PKG_NAME);
    SocketInfo info = {name, peerName, peerNetworkId, pkgName, DATA_TYPE_BYTES};
    int32_t socket = -1;
    int32_t ret = InitSocket(info, SOCKET_TYPE_BIND, socket);
    if (ret != 0 || socket == -1) {
        FI_LOGE("Bind failed, ret:%{public}d", ret);
        Shutdown(socket);
        return ret;
    }
    {
        std::lock_guard<std::mutex> guard(operationMutex_);
        // Another open (or the peer binding here) won the race while this
        // bind ran: keep the link already recorded.
        if (sessionDevMap_.find(remoteNetworkId) != sessionDevMap_.end()) {
            FI_LOGW("Session opened meanwhile, socket:%{public}d closed", socket);
            Shutdown(socket);
            return 0;
        }
        sessionDevMap_[remoteNetworkId] = socket;
    }
    ConfigTcpAlive(socket);
    return 0;
}

void CoordinationMestrelAdapter::CloseInputMestrel(const std::string& remoteNetworkId)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    auto it = sessionDevMap_.find(remoteNetworkId);
    if (it == sessionDevMap_.end()) {
        FI_LOGI("SessionDevIdMap is not found");
        return;
    }
    Shutdown(it->second);
    sessionDevMap_.erase(it);
}

bool CoordinationMestrelAdapter::CheckDeviceSessionState(const std::string& remoteNetworkId)
{
    std::lock_guard<std::mutex> guard(operationMutex_);
    if (sessionDevMap_.find(remoteNetworkId) == sessionDevMap_.end()) {
        FI_LOGE("Check session state error");
        return false;
    }
    return true;
}

int32_t CoordinationMestrelAdapter::WaitSessionOpend(const std::string& remoteNetworkId, int32_t socket)
{
    CALL_INFO_TRACE;
    std::unique_lock<std::mutex> lock(operationMutex_);
    sessionDevMap_[remoteNetworkId] = socket;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(SESSION_WAIT_TIMEOUT_SECOND);
    while (waitCond_.wait_until(lock, deadline) != std::cv_status::timeout) {
    }
    CoordinationDFX::WriteOpenMestrelResult(remoteNetworkId, 0, 2);
    FI_LOGE("Open session timeout");
    return -1;
}

int32_t CoordinationMestrelAdapter::ChkAndCpyStr(char* dest, uint32_t len, const std::string& source)
{
    if (dest == nullptr || source.size() + 1 > len) {
        FI_LOGE("Invalid src length");
        return -1;
    }
    memcpy(dest, source.c_str(), source.size() + 1);
    return 0;
}

void CoordinationMestrelAdapter::ConfigTcpAlive(int32_t socket)
{
    CALL_INFO_TRACE;
    if (socket < 0) {
        FI_LOGW("Config tcp alive, invalid sessionId");
        return;
    }
    int handle = -1;
    int32_t result = GetSessionHandle(socket, &handle);
    if (result != 0) {
        FI_LOGE("Failed to get the session handle, socketId:%{public}d, handle:%{public}d", socket, handle);
        return;
    }
    int32_t value = KEEP_ALIVE_IDLE_SECOND;
    int ret = setsockopt(handle, IPPROTO_TCP, TCP_KEEPIDLE, &value, sizeof(value));
    if (ret != 0) {
        FI_LOGE("Falied to enable setsockopt for ailve-timeout, %{public}d", ret);
        return;
    }
    value = KEEP_ALIVE_COUNT;
    ret = setsockopt(handle, IPPROTO_TCP, TCP_KEEPCNT, &value, sizeof(value));
    if (ret != 0) {
        FI_LOGE("Falied to enable setsockopt for ailve-count, %{public}d", ret);
        return;
    }
    value = KEEP_ALIVE_INTERVAL_SECOND;
    ret = setsockopt(handle, IPPROTO_TCP, TCP_KEEPINTVL, &value, sizeof(value));
    if (ret != 0) {
        FI_LOGE("Falied to enable setsockopt for interval, %{public}d", ret);
        return;
    }
    value = KEEP_ALIVE_ENABLE;
    ret = setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof(value));
    if (ret != 0) {
        FI_LOGE("Falied to enable setsockopt for keep-alive, %{public}d", ret);
        return;
    }
    value = USER_TIMEOUT_MS;
    ret = setsockopt(handle, IPPROTO_TCP, TCP_USER_TIMEOUT, &value, sizeof(value));
    if (ret != 0) {
        FI_LOGE("Falied to enable setsockopt for timeout, %{public}d", ret);
    }
}

std::string CoordinationMestrelAdapter::FindDevice(int32_t socket)
{
    std::lock_guard<std::mutex> guard(operationMutex_);
    return FindDeviceLocked(socket);
}

std::string CoordinationMestrelAdapter::FindDeviceLocked(int32_t socket)
{
    for (const auto& entry : sessionDevMap_) {
        if (entry.second == socket) {
            return entry.first;
        }
    }
    VuviewDFX::VuLog::Error(LABEL, "in %{public}s, Find device error", "FindDevice");
    return {};
}

void CoordinationMestrelAdapter::OnBind(int32_t socket, PeerSocketInfo info)
{
    CALL_INFO_TRACE;
    if (socket == -1) {
        std::string networkId = FindDevice(socket);
        std::lock_guard<std::mutex> guard(operationMutex_);
        sessionDevMap_.erase(networkId);
        return;
    }
    std::string networkId = OrEmpty(info.networkId);
    {
        std::lock_guard<std::mutex> guard(operationMutex_);
        sessionDevMap_[networkId] = socket;
    }
    ConfigTcpAlive(socket);
}

void CoordinationMestrelAdapter::OnShutdown(int32_t socket, ShutdownReason reason)
{
    CALL_INFO_TRACE;
    static_cast<void>(reason);
    std::string networkId = FindDevice(socket);
    std::lock_guard<std::mutex> guard(operationMutex_);
    sessionDevMap_.erase(networkId);
    CooSM->OnMestrelSessionClosed(networkId);
    // Only the listening socket's own shutdown forgets it, so Release still
    // closes it after a peer link went down.
    if (socket == socketFd_) {
        socketFd_ = -1;
    }
}

void CoordinationMestrelAdapter::OnBytes(int32_t socket, const void* data, uint32_t dataLen)
{
    FI_LOGD("dataLen:%{public}d", static_cast<int32_t>(dataLen));
    if (socket < 0 || data == nullptr || dataLen == 0) {
        FI_LOGE("Param check failed");
        return;
    }
    HandleSessionData(socket, std::string(static_cast<const char*>(data), dataLen));
}

void CoordinationMestrelAdapter::HandleSessionData(int32_t socket, const std::string& message)
{
    if (message.empty()) {
        FI_LOGE("Handle session data, message is empty");
        return;
    }
    JsonParser parser(cJSON_ParseWithLength(message.data(), message.size()));
    if (cJSON_IsObject(parser.json)) {
        HandleCoordinationSessionData(socket, parser);
        return;
    }
    FI_LOGI("Handle session data, parser json is not object");
    RecvDataCallback onRecvDataCallback;
    {
        std::lock_guard<std::mutex> guard(operationMutex_);
        onRecvDataCallback = onRecvDataCallback_;
    }
    if (!onRecvDataCallback) {
        FI_LOGE("CHKPV(%{public}s) is null", "onRecvDataCallback_");
        return;
    }
    onRecvDataCallback(message.data(), static_cast<uint32_t>(message.size()));
}

int32_t CoordinationMestrelAdapter::SendMsg(int32_t socket, const std::string& message)
{
    CALL_DEBUG_ENTER;
    if (message.size() > MSG_MAX_SIZE) {
        FI_LOGW("Error:the message size:%{public}zu beyond the maximum limit", message.size());
        return -1;
    }
    size_t length = strnlen(message.c_str(), message.size());
    return SendBytes(socket, message.data(), static_cast<uint32_t>(length));
}

int32_t CoordinationMestrelAdapter::SendData(const std::string& remoteNetworkId, const Parcel& parcel)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> guard(operationMutex_);
    auto it = sessionDevMap_.find(remoteNetworkId);
    if (it == sessionDevMap_.end()) {
        return -1;
    }
    int32_t ret = SendBytes(it->second, reinterpret_cast<const void*>(parcel.GetData()),
                            static_cast<uint32_t>(parcel.GetDataSize()));
    if (ret != 0) {
        FI_LOGE("Send bytes failed");
        return -1;
    }
    return 0;
}

void CoordinationMestrelAdapter::RegisterRecvFunc(RecvDataCallback callback)
{
    CALL_DEBUG_ENTER;
    if (!callback) {
        FI_LOGE("CHKPV(%{public}s) is null", "callback");
        return;
    }
    std::lock_guard<std::mutex> guard(operationMutex_);
    onRecvDataCallback_ = std::move(callback);
}

void CoordinationMestrelAdapter::Release()
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    for (const auto& entry : sessionDevMap_) {
        Shutdown(entry.second);
        FI_LOGD("Session closed successful");
    }
    Shutdown(socketFd_);
    sessionDevMap_.clear();
}

int32_t CoordinationMestrelAdapter::FindSocketLocked(const std::string& networkId, bool origin, const char* writer)
{
    auto it = sessionDevMap_.find(networkId);
    if (it == sessionDevMap_.end()) {
        VuviewDFX::VuLog::Error(LABEL, origin ? "in %{public}s, Failed to discover the original device"
                                              : "in %{public}s, Failed to discover the remote device",
                                writer);
        return -1;
    }
    return it->second;
}

int32_t CoordinationMestrelAdapter::SendJsonLocked(const char* writer, int32_t socket, cJSON* json,
                                                   const std::function<void()>& onFailure)
{
    if (json == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, CHKPR(%{public}s) is null, return value is %{public}d",
                                writer, "jsonStr", -1);
        return -1;
    }
    char* sendmsg = cJSON_Print(json);
    cJSON_Delete(json);
    if (sendmsg == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, CHKPR(%{public}s) is null, return value is %{public}d",
                                writer, "sendmsg", -1);
        return -1;
    }
    int32_t ret = SendMsg(socket, sendmsg);
    cJSON_free(sendmsg);
    if (ret != 0) {
        if (onFailure) {
            onFailure();
        }
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, Failed to send the sendMsg, ret:%{public}d", writer, ret);
        return -1;
    }
    return 0;
}

int32_t CoordinationMestrelAdapter::StartRemoteCoordination(const std::string& localNetworkId,
                                                            const std::string& remoteNetworkId,
                                                            bool checkButtonStates)
{
    CALL_INFO_TRACE;
    std::unique_lock<std::mutex> lock(operationMutex_);
    int32_t socket = FindSocketLocked(remoteNetworkId, false, __func__);
    if (socket == -1) {
        return -1;
    }
    bool isPointerButtonPressed = false;
    if (checkButtonStates) {
        auto pointerEvent = CooSM->GetLastPointerEvent();
        if (pointerEvent != nullptr) {
            const auto& buttons = pointerEvent->GetPressedButtons();
            isPointerButtonPressed = buttons.find(ZOD::PointerEvent::MOUSE_BUTTON_LEFT) != buttons.end();
        }
    }
    FI_LOGD("isPointerButtonPressed:%{public}d", isPointerButtonPressed);
    cJSON* json = cJSON_CreateObject();
    if (json != nullptr) {
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_CMD_TYPE, cJSON_CreateNumber(REMOTE_COORDINATION_START));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_LOCAL_DEVICE_ID, cJSON_CreateString(localNetworkId.c_str()));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_SESSION_ID, cJSON_CreateNumber(socket));
        cJSON_AddItemToObject(json, FI_MESTREL_POINTER_BUTTON_IS_PRESS, cJSON_CreateBool(isPointerButtonPressed));
    }
    int32_t ret = SendJsonLocked(__func__, socket, json, [&] {
        CoordinationDFX::WriteActivate(localNetworkId, remoteNetworkId, sessionDevMap_, ACTIVATE_EVENT_TYPE);
    });
    if (ret != 0 || !isPointerButtonPressed) {
        return ret;
    }
    FI_LOGD("Across with button down, waiting");
    // Only the awaited peer's command 7 ends the wait; a spurious wake-up
    // or another peer's answer does not.
    FilterWait wait;
    wait.networkId = remoteNetworkId;
    filterWaits_.push_back(&wait);
    bool added = waitCond_.wait_for(lock, std::chrono::seconds(FILTER_WAIT_TIMEOUT_SECOND),
                                    [&wait] { return wait.added; });
    filterWaits_.remove(&wait);
    if (!added) {
        CoordinationDFX::WriteActivate(localNetworkId, remoteNetworkId, sessionDevMap_, ACTIVATE_EVENT_TYPE);
        FI_LOGE("Add filter timeout");
        return -1;
    }
    return 0;
}

int32_t CoordinationMestrelAdapter::StartRemoteCoordinationResult(const std::string& remoteNetworkId, bool isSuccess,
                                                                  const std::string& startDeviceDhid,
                                                                  int32_t xPercent, int32_t yPercent)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    int32_t socket = FindSocketLocked(remoteNetworkId, false, __func__);
    if (socket == -1) {
        return -1;
    }
    cJSON* json = cJSON_CreateObject();
    if (json != nullptr) {
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_CMD_TYPE, cJSON_CreateNumber(REMOTE_COORDINATION_START_RES));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_RESULT, cJSON_CreateBool(isSuccess));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_START_DHID, cJSON_CreateString(startDeviceDhid.c_str()));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_POINTER_X, cJSON_CreateNumber(xPercent));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_POINTER_Y, cJSON_CreateNumber(yPercent));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_SESSION_ID, cJSON_CreateNumber(socket));
    }
    return SendJsonLocked(__func__, socket, json,
                          [&] { CoordinationDFX::WriteActivateResult(remoteNetworkId, isSuccess); });
}

int32_t CoordinationMestrelAdapter::StopRemoteCoordination(const std::string& remoteNetworkId, bool isUnchained)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    int32_t socket = FindSocketLocked(remoteNetworkId, false, __func__);
    if (socket == -1) {
        return -1;
    }
    cJSON* json = cJSON_CreateObject();
    if (json != nullptr) {
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_CMD_TYPE, cJSON_CreateNumber(REMOTE_COORDINATION_STOP));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_RESULT, cJSON_CreateBool(isUnchained));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_SESSION_ID, cJSON_CreateNumber(socket));
    }
    return SendJsonLocked(__func__, socket, json, [&] {
        CoordinationDFX::WriteDeactivate(remoteNetworkId, sessionDevMap_, ACTIVATE_EVENT_TYPE);
    });
}

int32_t CoordinationMestrelAdapter::StopRemoteCoordinationResult(const std::string& remoteNetworkId, bool isSuccess)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    int32_t socket = FindSocketLocked(remoteNetworkId, false, __func__);
    if (socket == -1) {
        return -1;
    }
    cJSON* json = cJSON_CreateObject();
    if (json != nullptr) {
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_CMD_TYPE, cJSON_CreateNumber(REMOTE_COORDINATION_STOP_RES));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_RESULT, cJSON_CreateBool(isSuccess));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_SESSION_ID, cJSON_CreateNumber(socket));
    }
    return SendJsonLocked(__func__, socket, json,
                          [&] { CoordinationDFX::WriteDeactivateResult(remoteNetworkId, sessionDevMap_); });
}

int32_t CoordinationMestrelAdapter::StartCoordinationOtherResult(const std::string& originNetworkId,
                                                                 const std::string& remoteNetworkId)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> guard(operationMutex_);
    int32_t socket = FindSocketLocked(originNetworkId, true, __func__);
    if (socket == -1) {
        return -1;
    }
    cJSON* json = cJSON_CreateObject();
    if (json != nullptr) {
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_CMD_TYPE, cJSON_CreateNumber(REMOTE_COORDINATION_STOP_OTHER_RES));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_OTHER_DEVICE_ID, cJSON_CreateString(remoteNetworkId.c_str()));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_SESSION_ID, cJSON_CreateNumber(socket));
    }
    return SendJsonLocked(__func__, socket, json, nullptr);
}

int32_t CoordinationMestrelAdapter::NotifyUnchainedResult(const std::string& localNetworkId,
                                                          const std::string& remoteNetworkId, bool result)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    int32_t socket = FindSocketLocked(remoteNetworkId, false, __func__);
    if (socket == -1) {
        return -1;
    }
    cJSON* json = cJSON_CreateObject();
    if (json != nullptr) {
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_CMD_TYPE, cJSON_CreateNumber(NOTIFY_UNCHAINED_RES));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_LOCAL_DEVICE_ID, cJSON_CreateString(localNetworkId.c_str()));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_RESULT, cJSON_CreateBool(result));
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_SESSION_ID, cJSON_CreateNumber(socket));
    }
    return SendJsonLocked(__func__, socket, json, nullptr);
}

int32_t CoordinationMestrelAdapter::NotifyFilterAdded(const std::string& remoteNetworkId)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> guard(operationMutex_);
    int32_t socket = FindSocketLocked(remoteNetworkId, false, __func__);
    if (socket == -1) {
        return -1;
    }
    cJSON* json = cJSON_CreateObject();
    if (json != nullptr) {
        cJSON_AddItemToObject(json, FI_MESTREL_KEY_CMD_TYPE, cJSON_CreateNumber(NOTIFY_FILTER_ADDED));
    }
    return SendJsonLocked(__func__, socket, json, nullptr);
}

void CoordinationMestrelAdapter::HandleCoordinationSessionData(int32_t socket, const JsonParser& parser)
{
    const cJSON* comType = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_CMD_TYPE);
    if (!IsNumber(comType)) {
        FI_LOGE("The data type of CJSON is incorrect");
        return;
    }
    FI_LOGD("valueint:%{public}d", comType->valueint);
    switch (comType->valueint) {
        case REMOTE_COORDINATION_START:
            ResponseStartRemoteCoordination(socket, parser);
            break;
        case REMOTE_COORDINATION_START_RES:
            ResponseStartRemoteCoordinationResult(parser);
            break;
        case REMOTE_COORDINATION_STOP:
            ResponseStopRemoteCoordination(parser);
            break;
        case REMOTE_COORDINATION_STOP_RES:
            ResponseStopRemoteCoordinationResult(parser);
            break;
        case REMOTE_COORDINATION_STOP_OTHER_RES:
            ResponseStartCoordinationOtherResult(parser);
            break;
        case NOTIFY_UNCHAINED_RES:
            ResponseNotifyUnchainedResult(socket, parser);
            break;
        case NOTIFY_FILTER_ADDED:
            ResponseNotifyFilterAdded(socket);
            break;
        default:
            FI_LOGE("The cmdType is undefined");
            break;
    }
}

bool CoordinationMestrelAdapter::CheckSender(const char* responder, int32_t socket, const std::string& named)
{
    std::string recorded = FindDevice(socket);
    if (recorded.empty() || recorded != named) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, The sender %{public}s is not the peer of socket %{public}d",
                                responder, ShortId(named).c_str(), socket);
        return false;
    }
    return true;
}

void CoordinationMestrelAdapter::ResponseStartRemoteCoordination(int32_t socket, const JsonParser& parser)
{
    CALL_INFO_TRACE;
    const cJSON* deviceId = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_LOCAL_DEVICE_ID);
    const cJSON* buttonIsPressed = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_POINTER_BUTTON_IS_PRESS);
    if (!IsString(deviceId) || !IsBool(buttonIsPressed)) {
        FI_LOGE("The data type of CJSON is incorrect");
        return;
    }
    if (!CheckSender(__func__, socket, deviceId->valuestring)) {
        return;
    }
    CooSM->StartRemoteCoordination(deviceId->valuestring, cJSON_IsTrue(buttonIsPressed));
}

void CoordinationMestrelAdapter::ResponseStartRemoteCoordinationResult(const JsonParser& parser)
{
    CALL_INFO_TRACE;
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_RESULT);
    const cJSON* dhid = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_START_DHID);
    const cJSON* x = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_POINTER_X);
    const cJSON* y = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_POINTER_Y);
    if (!IsBool(result) || !IsString(dhid) || !IsNumber(x) || !IsNumber(y)) {
        FI_LOGE("The data type of CJSON is incorrect");
        return;
    }
    CooSM->StartRemoteCoordinationResult(cJSON_IsTrue(result), dhid->valuestring, x->valueint, y->valueint);
}

void CoordinationMestrelAdapter::ResponseStopRemoteCoordination(const JsonParser& parser)
{
    CALL_INFO_TRACE;
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_RESULT);
    if (!IsBool(result)) {
        FI_LOGE("The data type of CJSON is incorrect");
        return;
    }
    CooSM->StopRemoteCoordination(cJSON_IsTrue(result));
}

void CoordinationMestrelAdapter::ResponseStopRemoteCoordinationResult(const JsonParser& parser)
{
    CALL_INFO_TRACE;
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_RESULT);
    if (!IsBool(result)) {
        FI_LOGE("The data type of CJSON is incorrect");
        return;
    }
    CooSM->StopRemoteCoordinationResult(cJSON_IsTrue(result));
}

void CoordinationMestrelAdapter::ResponseStartCoordinationOtherResult(const JsonParser& parser)
{
    CALL_INFO_TRACE;
    const cJSON* deviceId = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_OTHER_DEVICE_ID);
    if (!IsString(deviceId)) {
        FI_LOGE("The data type of CJSON is incorrect");
        return;
    }
    CooSM->StartCoordinationOtherResult(deviceId->valuestring);
}

void CoordinationMestrelAdapter::ResponseNotifyUnchainedResult(int32_t socket, const JsonParser& parser)
{
    CALL_INFO_TRACE;
    const cJSON* deviceId = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_LOCAL_DEVICE_ID);
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(parser.json, FI_MESTREL_KEY_RESULT);
    if (!IsString(deviceId) || !IsBool(result)) {
        FI_LOGE("The data type of CJSON is incorrect");
        return;
    }
    if (!CheckSender(__func__, socket, deviceId->valuestring)) {
        return;
    }
    CooSM->NotifyUnchainedResult(deviceId->valuestring, cJSON_IsTrue(result));
}

void CoordinationMestrelAdapter::ResponseNotifyFilterAdded(int32_t socket)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(operationMutex_);
    std::string networkId = FindDeviceLocked(socket);
    if (networkId.empty()) {
        return;
    }
    for (FilterWait* wait : filterWaits_) {
        if (wait->networkId == networkId) {
            wait->added = true;
        }
    }
    waitCond_.notify_all();
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

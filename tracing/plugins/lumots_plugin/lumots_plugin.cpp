#include "lumots_plugin.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <mutex>
#include <regex>

#include "bounds_checked.h"
#include "common.h"
#include "logging.h"

namespace {
constexpr char SOCKET_SUFFIX[] = "QolmaDebugger";
constexpr uint32_t CONNECT_TIMEOUT_S = 5;
constexpr uint64_t MS_PER_S = 1000;
constexpr uint32_t DEFAULT_CPU_INTERVAL = 1000;
constexpr uint8_t STARTED_TIMELINE = 1 << 0;
constexpr uint8_t STARTED_CPU = 1 << 1;
constexpr uint8_t FIN_BIT = 0x80;
constexpr uint8_t OPCODE_MASK = 0x0f;
constexpr uint8_t MASK_BIT = 0x80;
constexpr uint8_t LEN_MASK = 0x7f;
constexpr uint8_t OPCODE_CONTINUATION = 0x0;
constexpr uint8_t OPCODE_TEXT = 0x1;
constexpr uint8_t LEN_16 = 126;
constexpr uint8_t LEN_64 = 127;
constexpr uint64_t MAX_16 = 0xffff;
constexpr size_t KEY_SIZE = 4;
constexpr char WEB_SOCKET_GUID[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

constexpr char UPGRADE_REQUEST[] =
    "GET / HTTP/1.1\r\n"
    "Connection: Upgrade\r\n"
    "Pragma: no-cache\r\n"
    "Cache-Control: no-cache\r\n"
    "Upgrade: websocket\r\n"
    "Sec-WebSocket-Version: 13\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Sec-WebSocket-Key: Qm7xTr2WpLc9HsVa3ZuE1w==\r\n"
    "Sec-WebSocket-Extensions: permessage-deflate\r\n"
    "\r\n";
static_assert(sizeof(UPGRADE_REQUEST) == 257, "the upgrade request is 256 bytes");

std::mutex g_taskMutex;
std::unique_ptr<LumoTSPlugin> g_plugin;

std::string Lower(std::string text)
{
    for (auto& c : text) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::string ExpectedAccept()
{
    std::string input = std::string(LumoTSPlugin::WEB_SOCKET_KEY) + WEB_SOCKET_GUID;
    unsigned char digest[EVP_MAX_MD_SIZE] = {0};
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
        return "";
    }
    unsigned char encoded[64] = {0};
    int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
    return std::string(reinterpret_cast<char*>(encoded), length > 0 ? static_cast<size_t>(length) : 0);
}
}  // namespace

LumoTSPlugin::~LumoTSPlugin()
{
    // No snapshot may run while the socket and the writer go away.
    scheduleTaskManager_.Shutdown();
    if (client_ >= 0) {
        shutdown(client_, SHUT_RDWR);
        close(client_);
        client_ = -1;
    }
}

bool LumoTSPlugin::ParseConfig(const uint8_t* configData, uint32_t configSize, LumoTSConfig& config)
{
    if ((configData == nullptr && configSize != 0) || configSize > INT_MAX ||
        !config.ParseFromArray(configData, static_cast<int>(configSize))) {
        PROFILER_LOG_ERROR(LOG_CORE, "%s:parseFromArray failed!", "Start");
        return false;
    }
    return true;
}

int LumoTSPlugin::Start(const uint8_t* configData, uint32_t configSize)
{
    if (!ParseConfig(configData, configSize, protoConfig_)) {
        return -1;
    }
    if (!protoConfig_.split_outfile_name().empty()) {
        writer_ = std::make_shared<TraceFileWriter>(protoConfig_.split_outfile_name());
        writer_->WriteStandalonePluginData(std::string(g_pluginModule.name) + "_config",
                                           std::string(reinterpret_cast<const char*>(configData), configSize));
        writer_->SetTimeSource();
    }
    pid_ = protoConfig_.pid();
    if (pid_ <= 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "%s: pid is less than or equal to 0", "Start");
        return -1;
    }
    std::string sockName = std::to_string(pid_) + SOCKET_SUFFIX;
    if (!ClientConnectUnixWebSocket(sockName, CONNECT_TIMEOUT_S) || !ClientSendWSUpgradeReq() ||
        !ClientRecvWSUpgradeRsp()) {
        return -1;
    }
    if (protoConfig_.enable_cpu_profiler() && EnableCpuProfiler() != 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "lumots plugin cpu profiler start failed");
        return -1;
    }
    switch (protoConfig_.type()) {
        case LumoTSConfig_HeapType_INVALID:
            PROFILER_LOG_INFO(LOG_CORE, "lumots plugin memory type is INVALID");
            return 0;
        case LumoTSConfig_HeapType_TIMELINE:
            return EnableTimeline();
        case LumoTSConfig_HeapType_SNAPSHOT:
            return EnableSnapshot();
        default:
            PROFILER_LOG_ERROR(LOG_CORE, "lumots plugin start type error");
            return -1;
    }
}

int LumoTSPlugin::Stop()
{
    switch (protoConfig_.type()) {
        case LumoTSConfig_HeapType_TIMELINE:
            if ((startedFlags_ & STARTED_TIMELINE) != 0) {
                std::string command =
                    "{\"id\":2,\"method\":\"HeapProfiler.stopTrackingHeapObjects\",\"params\":{\"reportProgress\":true}}";
                if (ClientSendReq(command)) {
                    FlushData(command);
                }
            }
            break;
        case LumoTSConfig_HeapType_SNAPSHOT:
            scheduleTaskManager_.UnscheduleTask(snapshotTaskId_);
            break;
        case LumoTSConfig_HeapType_INVALID:
            break;
        default:
            PROFILER_LOG_ERROR(LOG_CORE, "lumots plugin stop type error");
            break;
    }
    if (protoConfig_.enable_cpu_profiler() && (startedFlags_ & STARTED_CPU) != 0) {
        if (ClientSendReq("{\"id\":3,\"method\":\"Profiler.stop\",\"params\":{}}")) {
            FlushData("");
        }
    }
    Close();
    if (!protoConfig_.split_outfile_name().empty()) {
        CHECK_NOTNULL(writer_, -1, "%s: writer is nullptr, WriteStandaloneFile failed", "Stop");
        writer_->SetDurationTime();
        writer_->Finish();
        writer_.reset();
    }
    return 0;
}

int LumoTSPlugin::EnableCpuProfiler()
{
    uint32_t interval = protoConfig_.cpu_profiler_interval();
    std::string intervalCmd = "{\"id\":3,\"method\":\"Profiler.setSamplingInterval\",\"params\":{\"interval\":" +
                              std::to_string(interval == 0 ? DEFAULT_CPU_INTERVAL : interval) + "}}";
    if (!ClientSendReq(intervalCmd)) {
        return -1;
    }
    FlushData(intervalCmd);
    std::string startCmd = "{\"id\":3,\"method\":\"Profiler.start\",\"params\":{}}";
    if (!ClientSendReq(startCmd)) {
        return -1;
    }
    FlushData(startCmd);
    startedFlags_ |= STARTED_CPU;
    return 0;
}

int LumoTSPlugin::EnableTimeline()
{
    std::string command = std::string("{\"id\":1,\"method\":\"HeapProfiler.startTrackingHeapObjects\",\"params\":"
                                      "{\"trackAllocations\":") +
                          (protoConfig_.track_allocations() ? "true" : "false") + "}}";
    if (!ClientSendReq(command)) {
        return -1;
    }
    FlushData(command);
    startedFlags_ |= STARTED_TIMELINE;
    return 0;
}

int LumoTSPlugin::EnableSnapshot()
{
    if (protoConfig_.interval() == 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "%s:scheduleTask interval == 0 error!", "EnableSnapshot");
        return -1;
    }
    snapshotCmd_ = std::string("{\"id\":1,\"method\":\"HeapProfiler.takeHeapSnapshot\",\"params\":{\"reportProgress\":"
                               "true,\"captureNumericValue\":") +
                   (protoConfig_.capture_numeric_value() ? "true" : "false") + ",\"exposeInternals\":false}}";
    snapshotTaskId_ = scheduleTaskManager_.ScheduleTask([this]() { Snapshot(); },
                                                        static_cast<uint64_t>(protoConfig_.interval()) * MS_PER_S);
    if (snapshotTaskId_ == -1) {
        PROFILER_LOG_ERROR(LOG_CORE, "%s:scheduleTask failed!", "EnableSnapshot");
        return -1;
    }
    return 0;
}

void LumoTSPlugin::Snapshot()
{
    CHECK_NOTNULL(resultWriter_, NO_RETVAL, "%s: resultWriter_ nullptr", "Snapshot");
    if (ClientSendReq(snapshotCmd_)) {
        FlushData(snapshotCmd_);
    }
}

void LumoTSPlugin::FlushData(const std::string& command)
{
    std::string endText;
    bool hasEnd = false;
    if (!command.empty()) {
        static const std::regex idPattern("\"id\":(\\d+)");
        std::smatch match;
        if (std::regex_search(command, match, idPattern)) {
            endText = "{\"id\":" + match[1].str() + ",\"result\":{}}";
            hasEnd = true;
        }
    }
    bool split = !protoConfig_.split_outfile_name().empty();
    if (split) {
        CHECK_NOTNULL(writer_, NO_RETVAL, "%s: writer is nullptr, WriteStandaloneFile failed", "FlushData");
    }
    while (true) {
        std::string message = Decode();
        if (message.empty()) {
            PROFILER_LOG_ERROR(LOG_CORE, "%s: recv is empty", "FlushData");
            break;
        }
        LumoTSResult result;
        result.set_result(message);
        buffer_.resize(result.ByteSizeLong());
        result.SerializeToArray(buffer_.data(), static_cast<int>(buffer_.size()));
        if (split) {
            writer_->WriteStandalonePluginData(g_pluginModule.name,
                                               std::string(reinterpret_cast<char*>(buffer_.data()), buffer_.size()),
                                               g_pluginModule.version);
        } else if (resultWriter_ != nullptr && resultWriter_->write != nullptr) {
            resultWriter_->write(resultWriter_, buffer_.data(), buffer_.size());
            if (resultWriter_->flush != nullptr) {
                resultWriter_->flush(resultWriter_);
            }
        }
        if (!hasEnd || message == endText) {
            break;
        }
    }
    if (split) {
        writer_->Flush();
    }
}

bool LumoTSPlugin::ClientConnectUnixWebSocket(const std::string& sockName, uint32_t timeoutLimit)
{
    if (socketState_ != UNINITED) {
        PROFILER_LOG_ERROR(LOG_CORE, "client has inited");
        return true;
    }
    client_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client_ < 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "client socket failed, error = %d, , desc = %s", errno,
                           COMMON::GetErrorMsg().c_str());
        return false;
    }
    auto fail = [this]() {
        close(client_);
        client_ = -1;
        return false;
    };
    if (timeoutLimit > 0) {
        struct timeval timeout {};
        timeout.tv_sec = static_cast<time_t>(timeoutLimit);
        if (setsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0 ||
            setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
            PROFILER_LOG_ERROR(LOG_CORE, "client SetWebSocketTimeOut failed, error = %d, desc = %s", errno,
                               COMMON::GetErrorMsg().c_str());
            return fail();
        }
    }
    struct sockaddr_un serverAddr;
    if (memset_s(&serverAddr, sizeof(serverAddr), 0, sizeof(serverAddr)) != EOK) {
        PROFILER_LOG_ERROR(LOG_CORE, "client memset_s serverAddr failed, error = %d, desc = %s", errno,
                           COMMON::GetErrorMsg().c_str());
        return fail();
    }
    serverAddr.sun_family = AF_UNIX;
    if (strcpy_s(serverAddr.sun_path + 1, sizeof(serverAddr.sun_path) - 1, sockName.c_str()) != EOK) {
        PROFILER_LOG_ERROR(LOG_CORE, "client strcpy_s serverAddr.sun_path failed, error = %d, , desc = %s", errno,
                           COMMON::GetErrorMsg().c_str());
        return fail();
    }
    socklen_t addrLen = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + sockName.size());
    if (connect(client_, reinterpret_cast<struct sockaddr*>(&serverAddr), addrLen) < 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "client connect failed, error, error = %d, , desc = %s", errno,
                           COMMON::GetErrorMsg().c_str());
        return fail();
    }
    socketState_ = INITED;
    PROFILER_LOG_INFO(LOG_CORE, "client connect success...");
    return true;
}

void LumoTSPlugin::CloseOnFailure()
{
    socketState_ = UNINITED;
    if (client_ >= 0) {
        shutdown(client_, SHUT_RDWR);
        close(client_);
        client_ = -1;
    }
    pending_.clear();
}

bool LumoTSPlugin::ClientSendWSUpgradeReq()
{
    if (socketState_ == UNINITED) {
        PROFILER_LOG_ERROR(LOG_CORE, "client has not inited");
        return false;
    }
    if (socketState_ == CONNECTED) {
        PROFILER_LOG_ERROR(LOG_CORE, "client has connected");
        return true;
    }
    ssize_t sent = send(client_, UPGRADE_REQUEST, sizeof(UPGRADE_REQUEST) - 1, MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(sizeof(UPGRADE_REQUEST) - 1)) {
        PROFILER_LOG_ERROR(LOG_CORE, "client send wsupgrade req failed, error = %d, desc = %s", errno,
                           COMMON::GetErrorMsg().c_str());
        CloseOnFailure();
        return false;
    }
    PROFILER_LOG_INFO(LOG_CORE, "client send wsupgrade req success");
    return true;
}

bool LumoTSPlugin::CheckUpgradeResponse(const std::string& header)
{
    size_t lineEnd = header.find("\r\n");
    std::string statusLine = header.substr(0, lineEnd);
    size_t firstSpace = statusLine.find(' ');
    if (statusLine.compare(0, 5, "HTTP/") != 0 || firstSpace == std::string::npos ||
        statusLine.compare(firstSpace + 1, 3, "101") != 0 ||
        (statusLine.size() > firstSpace + 4 && statusLine[firstSpace + 4] != ' ')) {
        return false;
    }
    std::string upgrade;
    std::string connection;
    std::string accept;
    size_t pos = lineEnd == std::string::npos ? header.size() : lineEnd + 2;
    while (pos < header.size()) {
        size_t end = header.find("\r\n", pos);
        if (end == std::string::npos) {
            end = header.size();
        }
        std::string line = header.substr(pos, end - pos);
        pos = end + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = Lower(Trim(line.substr(0, colon)));
        std::string value = Trim(line.substr(colon + 1));
        if (name == "upgrade") {
            upgrade = Lower(value);
        } else if (name == "connection") {
            connection = Lower(value);
        } else if (name == "sec-websocket-accept") {
            accept = value;
        }
    }
    std::string expected = ExpectedAccept();
    return upgrade == "websocket" && connection.find("upgrade") != std::string::npos && !expected.empty() &&
           accept == expected;
}

bool LumoTSPlugin::ClientRecvWSUpgradeRsp()
{
    if (socketState_ == UNINITED) {
        PROFILER_LOG_ERROR(LOG_CORE, "client has not inited");
        return false;
    }
    if (socketState_ == CONNECTED) {
        PROFILER_LOG_ERROR(LOG_CORE, "ClientRecvWSUpgradeRsp::client has connected");
        return true;
    }
    std::string received;
    size_t headerEnd = std::string::npos;
    char chunk[1024];
    while (headerEnd == std::string::npos && received.size() < MAX_HANDSHAKE_SIZE) {
        ssize_t got = recv(client_, chunk, std::min(sizeof(chunk), MAX_HANDSHAKE_SIZE - received.size()), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        received.append(chunk, static_cast<size_t>(got));
        headerEnd = received.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos || !CheckUpgradeResponse(received.substr(0, headerEnd + 2))) {
        PROFILER_LOG_ERROR(LOG_CORE, "client recv wsupgrade rsp failed, error = %d, desc = %s", errno,
                           COMMON::GetErrorMsg().c_str());
        CloseOnFailure();
        return false;
    }
    pending_ = received.substr(headerEnd + 4);
    socketState_ = CONNECTED;
    PROFILER_LOG_INFO(LOG_CORE, "client recv wsupgrade rsp success");
    return true;
}

std::string LumoTSPlugin::BuildClientFrame(const std::string& payload)
{
    std::string frame;
    uint64_t length = payload.size();
    frame.reserve(payload.size() + 14);
    frame.push_back(static_cast<char>(FIN_BIT | OPCODE_TEXT));
    if (length < LEN_16) {
        frame.push_back(static_cast<char>(MASK_BIT | length));
    } else if (length <= MAX_16) {
        frame.push_back(static_cast<char>(MASK_BIT | LEN_16));
        frame.push_back(static_cast<char>((length >> 8) & 0xff));
        frame.push_back(static_cast<char>(length & 0xff));
    } else {
        frame.push_back(static_cast<char>(MASK_BIT | LEN_64));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<char>((length >> shift) & 0xff));
        }
    }
    frame.append(MASK_KEY, KEY_SIZE);
    for (size_t i = 0; i < payload.size(); i++) {
        frame.push_back(static_cast<char>(payload[i] ^ MASK_KEY[i % KEY_SIZE]));
    }
    return frame;
}

bool LumoTSPlugin::ClientSendReq(const std::string& message)
{
    if (socketState_ != CONNECTED) {
        PROFILER_LOG_ERROR(LOG_CORE, "client has not connected");
        return false;
    }
    std::string frame = BuildClientFrame(message);
    size_t done = 0;
    while (done < frame.size()) {
        ssize_t sent = send(client_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            PROFILER_LOG_ERROR(LOG_CORE, "client send msg req failed, error = %d, desc = %s", errno,
                               COMMON::GetErrorMsg().c_str());
            return false;
        }
        done += static_cast<size_t>(sent);
    }
    PROFILER_LOG_INFO(LOG_CORE, "ClientRecvWSUpgradeRsp::client send msg req success...");
    return true;
}

std::string LumoTSPlugin::Decode()
{
    if (socketState_ != CONNECTED) {
        PROFILER_LOG_ERROR(LOG_CORE, "client has not connected");
        return "";
    }
    std::string message;
    bool inText = false;
    while (true) {
        char head[2] = {0};
        if (!Recv(client_, head, sizeof(head), 0)) {
            PROFILER_LOG_ERROR(LOG_CORE, "Decode failed, client websocket disconnect");
            socketState_ = INITED;
            shutdown(client_, SHUT_RDWR);
            close(client_);
            client_ = -1;
            pending_.clear();
            return "";
        }
        WebSocketFrame frame;
        frame.fin = static_cast<uint8_t>(head[0]) & FIN_BIT;
        frame.opcode = static_cast<uint8_t>(head[0]) & OPCODE_MASK;
        frame.mask = static_cast<uint8_t>(head[1]) & MASK_BIT;
        frame.payloadLen = static_cast<uint8_t>(head[1]) & LEN_MASK;
        if (!HandleFrame(frame)) {
            CloseOnFailure();
            return "";
        }
        if (message.size() + frame.payload.size() > MAX_MESSAGE_SIZE) {
            PROFILER_LOG_ERROR(LOG_CORE, "Decode: message larger than %llu bytes",
                               static_cast<unsigned long long>(MAX_MESSAGE_SIZE));
            CloseOnFailure();
            return "";
        }
        // Control, binary and stray continuation frames are read whole and
        // dropped; they end the caller's loop.
        if (frame.opcode == OPCODE_TEXT && !inText) {
            message = std::move(frame.payload);
            inText = true;
        } else if (frame.opcode == OPCODE_CONTINUATION && inText) {
            message += frame.payload;
        } else {
            return "";
        }
        if (frame.fin != 0) {
            return std::string(message.c_str());
        }
    }
}

bool LumoTSPlugin::HandleFrame(WebSocketFrame& frame)
{
    if (frame.payloadLen == LEN_16) {
        uint8_t bytes[2] = {0};
        if (!Recv(client_, reinterpret_cast<char*>(bytes), sizeof(bytes), 0)) {
            PROFILER_LOG_ERROR(LOG_CORE, "HandleFrame: Recv payloadLen == 126 failed");
            return false;
        }
        frame.payloadLen = (static_cast<uint64_t>(bytes[0]) << 8) | bytes[1];
    } else if (frame.payloadLen == LEN_64) {
        uint8_t bytes[8] = {0};
        if (!Recv(client_, reinterpret_cast<char*>(bytes), sizeof(bytes), 0)) {
            PROFILER_LOG_ERROR(LOG_CORE, "HandleFrame: Recv payloadLen > 127 failed");
            return false;
        }
        frame.payloadLen = 0;
        for (uint8_t byte : bytes) {
            frame.payloadLen = (frame.payloadLen << 8) | byte;
        }
    }
    return DecodeMessage(frame);
}

bool LumoTSPlugin::DecodeMessage(WebSocketFrame& frame)
{
    if (frame.payloadLen > MAX_MESSAGE_SIZE) {
        PROFILER_LOG_ERROR(LOG_CORE, "DecodeMessage: payload of %llu bytes exceeds %llu",
                           static_cast<unsigned long long>(frame.payloadLen),
                           static_cast<unsigned long long>(MAX_MESSAGE_SIZE));
        return false;
    }
    if (frame.mask != 0 && !Recv(client_, reinterpret_cast<char*>(frame.maskingKey), KEY_SIZE, 0)) {
        PROFILER_LOG_ERROR(LOG_CORE, "DecodeMessage: Recv maskingKey failed");
        return false;
    }
    if (frame.payloadLen == 0) {
        return true;
    }
    frame.payload.resize(frame.payloadLen);
    if (!Recv(client_, frame.payload.data(), frame.payload.size(), 0)) {
        PROFILER_LOG_ERROR(LOG_CORE, frame.mask != 0 ? "DecodeMessage: Recv message with mask failed" :
                                                       "DecodeMessage: Recv message failed");
        return false;
    }
    if (frame.mask != 0) {
        for (size_t i = 0; i < frame.payload.size(); i++) {
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ frame.maskingKey[i % KEY_SIZE]);
        }
    }
    return true;
}

bool LumoTSPlugin::Recv(int fd, char* buf, size_t totalLen, int flags)
{
    size_t done = 0;
    if (!pending_.empty()) {
        done = std::min(totalLen, pending_.size());
        (void)memcpy_s(buf, totalLen, pending_.data(), done);
        pending_.erase(0, done);
    }
    while (done < totalLen) {
        ssize_t got = recv(fd, buf + done, totalLen - done, flags);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            PROFILER_LOG_WARN(LOG_CORE, "Recv payload in while failed, websocket disconnect");
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

void LumoTSPlugin::Close()
{
    if (socketState_ == UNINITED) {
        PROFILER_LOG_ERROR(LOG_CORE, "client has not inited");
        return;
    }
    CloseOnFailure();
}

void LumoTSPlugin::AdoptSocket(int fd, SocketState state)
{
    client_ = fd;
    socketState_ = state;
}

int LumoTSPluginSessionStart(const uint8_t* configData, uint32_t configSize)
{
    std::lock_guard<std::mutex> guard(g_taskMutex);
    CHECK_NOTNULL(g_plugin, -1, "%s: register writer first", "LumoTSPluginSessionStart");
    return g_plugin->Start(configData, configSize);
}

int LumoTSPluginSessionStop()
{
    std::lock_guard<std::mutex> guard(g_taskMutex);
    CHECK_NOTNULL(g_plugin, -1, "%s: register writer first", "LumoTSPluginSessionStop");
    int ret = g_plugin->Stop();
    g_plugin.reset();
    return ret;
}

int LumoTSPluginRegisterWriterStruct(WriterStruct* writer)
{
    std::lock_guard<std::mutex> guard(g_taskMutex);
    g_plugin.reset();
    g_plugin = std::make_unique<LumoTSPlugin>();
    g_plugin->SetWriter(writer);
    return 0;
}

namespace {
PluginModuleCallbacks g_callbacks = {
    LumoTSPluginSessionStart,
    nullptr,
    LumoTSPluginSessionStop,
    LumoTSPluginRegisterWriterStruct,
    nullptr,
    nullptr,
};
}  // namespace

extern "C" {
__attribute__((visibility("default"))) PluginModuleStruct g_pluginModule = {
    &g_callbacks, "lumots-plugin", "1.01", PLUGIN_RESULT_BUFFER_SIZE_HINT, false, "",
};
}

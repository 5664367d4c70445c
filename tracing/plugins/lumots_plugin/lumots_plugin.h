// The script-runtime profiler plug-in: heap snapshots, allocation timelines
// and CPU profiles from the debugger server of one process, forwarded
// unchanged to the profiler service's writer or into a trace file.
#ifndef MIVO_PROFILER_LUMOTS_PLUGIN_H
#define MIVO_PROFILER_LUMOTS_PLUGIN_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumots_plugin_config.pb.h"
#include "plugin_module_api.h"
#include "schedule_task_manager.h"
#include "trace_file_writer.h"

extern "C" {
extern PluginModuleStruct g_pluginModule;
}

int LumoTSPluginSessionStart(const uint8_t* configData, uint32_t configSize);
int LumoTSPluginSessionStop();
int LumoTSPluginRegisterWriterStruct(WriterStruct* writer);

// One incoming frame.
class WebSocketFrame {
public:
    uint8_t fin = 0;
    uint8_t opcode = 0;
    uint8_t mask = 0;
    uint8_t maskingKey[4] = {0};
    uint64_t payloadLen = 0;
    std::string payload;
};

class LumoTSPlugin {
public:
    enum SocketState : uint8_t { UNINITED = 0, INITED = 1, CONNECTED = 2 };
    // Larger server messages close the connection instead of being allocated.
    static constexpr uint64_t MAX_MESSAGE_SIZE = 64ULL * 1024 * 1024;
    // The handshake answer is read up to its empty line, at most this much.
    static constexpr size_t MAX_HANDSHAKE_SIZE = 8192;
    static constexpr char MASK_KEY[] = "Prof";
    static constexpr char WEB_SOCKET_KEY[] = "Qm7xTr2WpLc9HsVa3ZuE1w==";

    LumoTSPlugin() = default;
    ~LumoTSPlugin();
    LumoTSPlugin(const LumoTSPlugin&) = delete;
    LumoTSPlugin& operator=(const LumoTSPlugin&) = delete;

    int Start(const uint8_t* configData, uint32_t configSize);
    // Parses configuration bytes; logs and returns false when they are bad.
    static bool ParseConfig(const uint8_t* configData, uint32_t configSize, LumoTSConfig& config);
    int Stop();
    void SetWriter(WriterStruct* writer) { resultWriter_ = writer; }

    int EnableSnapshot();
    int EnableTimeline();
    int EnableCpuProfiler();
    void Snapshot();

    bool ClientConnectUnixWebSocket(const std::string& sockName, uint32_t timeoutLimit);
    bool ClientSendWSUpgradeReq();
    bool ClientRecvWSUpgradeRsp();
    bool ClientSendReq(const std::string& message);
    // Forwards server messages until the final reply of command (or one
    // message when it has no id).
    void FlushData(const std::string& command = "");
    // One whole text message; empty for control, binary or stray
    // continuation frames and on failure.
    std::string Decode();
    void Close();

    // Takes over an already connected descriptor (tests and fuzzing).
    void AdoptSocket(int fd, SocketState state);
    SocketState State() const { return static_cast<SocketState>(socketState_.load()); }

    // The masked client frame for a text payload.
    static std::string BuildClientFrame(const std::string& payload);
    // True for a 101 answer that upgrades to websocket with the accept value
    // of WEB_SOCKET_KEY.
    static bool CheckUpgradeResponse(const std::string& header);

private:
    bool HandleFrame(WebSocketFrame& frame);
    bool DecodeMessage(WebSocketFrame& frame);
    bool Recv(int fd, char* buf, size_t totalLen, int flags);
    void CloseOnFailure();

    LumoTSConfig protoConfig_;
    WriterStruct* resultWriter_ = nullptr;
    int32_t pid_ = 0;
    std::vector<uint8_t> buffer_;
    std::string snapshotCmd_;
    int client_ = -1;
    std::atomic<uint8_t> socketState_ {UNINITED};
    uint8_t startedFlags_ = 0;
    ScheduleTaskManager scheduleTaskManager_;
    int snapshotTaskId_ = -1;
    std::shared_ptr<TraceFileWriter> writer_;
    std::string pending_;  // bytes received behind the handshake answer
};

#endif  // MIVO_PROFILER_LUMOTS_PLUGIN_H

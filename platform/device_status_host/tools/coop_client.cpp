// coop_client [--no-read] STEP...
//   STEP: listen | unlisten | hot-area | unhot-area | request TYPE USERDATA
//       | prepare | unprepare | activate USERDATA NETWORK_ID DEVICE_ID
//       | deactivate USERDATA true|false | query USERDATA NETWORK_ID
// The last five are requests of coop_host's plug-in (FORMAT.md).
// A client of the device-status host: sends its steps, prints the host's
// reply to each, then "ready", then one line for every packet it receives
// (client_packet.h) until the host hangs up or SIGTERM. With --no-read it
// stops reading after "ready", so its socket fills.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client_packet.h"
#include "stream_session.h"

using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;

namespace {

int Usage()
{
    fprintf(stderr,
            "usage: coop_client [--no-read] listen|unlisten|hot-area|unhot-area|request TYPE USERDATA|prepare|"
            "unprepare|activate USERDATA NETWORK_ID DEVICE_ID|deactivate USERDATA true|false|"
            "query USERDATA NETWORK_ID ...\n");
    return 2;
}

bool ParseInt(const char* text, int32_t& value)
{
    char* end = nullptr;
    long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

// Prints one received message; false when the host hung up.
bool ReadOne(int fd, std::vector<char>& buffer)
{
    ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0) {
        return false;
    }
    printf("%s\n", DescribeClientPacket(buffer.data(), static_cast<size_t>(got)).c_str());
    fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool read = true;
    std::vector<NetPacket> steps;
    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "--no-read") {
            read = false;
        } else if (step == "listen") {
            steps.emplace_back(MessageId::MSG_REGISTER_COORDINATION_LISTENER);
        } else if (step == "unlisten") {
            steps.emplace_back(MessageId::MSG_UNREGISTER_COORDINATION_LISTENER);
        } else if (step == "hot-area") {
            steps.emplace_back(MessageId::MSG_REGISTER_HOT_AREA_LISTENER);
        } else if (step == "unhot-area") {
            steps.emplace_back(MessageId::MSG_UNREGISTER_HOT_AREA_LISTENER);
        } else if (step == "request" && i + 2 < argc) {
            int32_t type = 0;
            int32_t userData = 0;
            if (!ParseInt(argv[i + 1], type) || !ParseInt(argv[i + 2], userData)) {
                return Usage();
            }
            i += 2;
            NetPacket packet(MessageId::MSG_COORDINATION_REQUEST);
            packet << type << userData;
            steps.push_back(packet);
        } else if (step == "prepare" || step == "unprepare") {
            NetPacket packet(MessageId::MSG_COORDINATION_REQUEST);
            packet << int32_t{1} << int32_t{-1} << (step == "prepare");
            steps.push_back(packet);
        } else if (step == "activate" && i + 3 < argc) {
            int32_t userData = 0;
            int32_t deviceId = 0;
            if (!ParseInt(argv[i + 1], userData) || !ParseInt(argv[i + 3], deviceId)) {
                return Usage();
            }
            NetPacket packet(MessageId::MSG_COORDINATION_REQUEST);
            packet << int32_t{2} << userData << std::string(argv[i + 2]) << deviceId;
            steps.push_back(packet);
            i += 3;
        } else if (step == "deactivate" && i + 2 < argc) {
            int32_t userData = 0;
            std::string unchained = argv[i + 2];
            if (!ParseInt(argv[i + 1], userData) || (unchained != "true" && unchained != "false")) {
                return Usage();
            }
            NetPacket packet(MessageId::MSG_COORDINATION_REQUEST);
            packet << int32_t{3} << userData << (unchained == "true");
            steps.push_back(packet);
            i += 2;
        } else if (step == "query" && i + 2 < argc) {
            int32_t userData = 0;
            if (!ParseInt(argv[i + 1], userData)) {
                return Usage();
            }
            NetPacket packet(MessageId::MSG_COORDINATION_REQUEST);
            packet << int32_t{4} << userData << std::string(argv[i + 2]);
            steps.push_back(packet);
            i += 2;
        } else {
            return Usage();
        }
    }
    signal(SIGPIPE, SIG_IGN);
    int fd = ConnectToHost(HostSocketPath());
    if (fd < 0) {
        fprintf(stderr, "coop_client: cannot reach the host at \"%s\"\n", HostSocketPath().c_str());
        return 1;
    }
    // The smallest receive buffer: a client that stops reading fills it soon.
    int small = 1;
    if (!read) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    }
    std::vector<char> buffer(MAX_STREAM_BUF_SIZE + PACKET_HEADER_SIZE + 1);
    for (const auto& step : steps) {
        if (!SendPacket(fd, step) || !ReadOne(fd, buffer)) {
            fprintf(stderr, "coop_client: the host hung up\n");
            return 1;
        }
    }
    printf("ready\n");
    fflush(stdout);
    if (!read) {
        pause();
        return 0;
    }
    while (ReadOne(fd, buffer)) {
    }
    return 0;
}

// mestrel_peer: one device's end of the mestrel socket API, driven by
// lines on stdin and reporting on stdout, for tests and benchmarks that
// need a peer in another process or network namespace.
//
// Commands (one a line; blocks in hex):
//   listen <name>                          -> "listen <rc> <socket>"
//   bind <name> <peerName> <peerNetworkId> -> "bind <rc> <socket>"
//   send <socket> <hex>                    -> "send <rc>"
//   echo <on|off>   sends every received block back on its socket
//   shutdown <socket>                      -> "shutdown <socket>"
// Reports: "ready", "onbind <socket> <networkId>",
// "onbytes <socket> <length> <hex>", "onshutdown <socket> <reason>".
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "socket.h"

namespace {

std::mutex g_outMutex;
bool g_echo = false;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outMutex);
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

std::string Hex(const void* data, uint32_t len)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(len * 2);
    for (uint32_t i = 0; i < len; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

bool Unhex(const std::string& hex, std::string& out)
{
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        if (sscanf(hex.c_str() + i, "%2x", &value) != 1) {
            return false;
        }
        out += static_cast<char>(value);
    }
    return true;
}

void OnBind(int32_t socket, PeerSocketInfo info)
{
    Say("onbind " + std::to_string(socket) + " " + (info.networkId != nullptr ? info.networkId : ""));
}

void OnShutdown(int32_t socket, ShutdownReason reason)
{
    Say("onshutdown " + std::to_string(socket) + " " + std::to_string(static_cast<int>(reason)));
}

void OnBytes(int32_t socket, const void* data, uint32_t dataLen)
{
    if (g_echo) {
        SendBytes(socket, data, dataLen);
        return;
    }
    Say("onbytes " + std::to_string(socket) + " " + std::to_string(dataLen) + " " + Hex(data, dataLen));
}

const ISocketListener LISTENER = {OnBind, OnShutdown, OnBytes, nullptr, nullptr, nullptr, nullptr};
const QosTV QOS[] = {{QOS_TYPE_MIN_BW, 83886080}, {QOS_TYPE_MAX_LATENCY, 1600}, {QOS_TYPE_MIN_LATENCY, 1600}};
char PKG[] = "mivo.kovra.crossglide";

}  // namespace

int main()
{
    Say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "listen") {
            std::string name;
            words >> name;
            SocketInfo info = {&name[0], nullptr, nullptr, PKG, DATA_TYPE_BYTES};
            int32_t socket = Socket(info);
            int32_t rc = Listen(socket, QOS, 3, &LISTENER);
            Say("listen " + std::to_string(rc) + " " + std::to_string(socket));
        } else if (command == "bind") {
            std::string name, peerName, peerNetworkId;
            words >> name >> peerName >> peerNetworkId;
            SocketInfo info = {&name[0], &peerName[0], &peerNetworkId[0], PKG, DATA_TYPE_BYTES};
            int32_t socket = Socket(info);
            int32_t rc = Bind(socket, QOS, 3, &LISTENER);
            Say("bind " + std::to_string(rc) + " " + std::to_string(socket));
        } else if (command == "send") {
            int32_t socket = -1;
            std::string hex, bytes;
            words >> socket >> hex;
            int32_t rc = Unhex(hex, bytes) ? SendBytes(socket, bytes.data(), static_cast<uint32_t>(bytes.size())) : -1;
            Say("send " + std::to_string(rc));
        } else if (command == "echo") {
            std::string mode;
            words >> mode;
            g_echo = mode == "on";
        } else if (command == "shutdown") {
            int32_t socket = -1;
            words >> socket;
            Shutdown(socket);
            Say("shutdown " + std::to_string(socket));
        } else if (!command.empty()) {
            Say("error unknown command " + command);
        }
    }
    return 0;
}

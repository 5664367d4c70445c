// Server bytes into the script-runtime plug-in's client: the first byte
// picks the handshake (then frames) or frames alone.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "lumots_plugin.h"

namespace {
constexpr size_t MAX_FUZZ_INPUT = 64 * 1024;
constexpr int MAX_MESSAGES = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MAX_FUZZ_INPUT) {
        return 0;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return 0;
    }
    // Raise the buffer so the whole input fits before the reader starts.
    int bufferSize = static_cast<int>(MAX_FUZZ_INPUT * 2);
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize));
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof(bufferSize));
    bool handshake = (data[0] & 1) != 0;
    size_t done = 0;
    while (done < size - 1) {
        ssize_t n = write(fds[1], data + 1 + done, size - 1 - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    close(fds[1]);
    {
        LumoTSPlugin plugin;
        plugin.AdoptSocket(fds[0], handshake ? LumoTSPlugin::INITED : LumoTSPlugin::CONNECTED);
        if (!handshake || plugin.ClientRecvWSUpgradeRsp()) {
            for (int i = 0; i < MAX_MESSAGES && plugin.State() == LumoTSPlugin::CONNECTED; i++) {
                (void)plugin.Decode();
            }
        }
    }
    return 0;
}

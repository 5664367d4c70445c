// coop_ctl WORD...
// Sends one scenario step to the device-status host and prints the text of
// its answer (a query's value, else the step's result). Steps (the plug-in
// glue):
//   dhid ID | dhids ID | origin ID | origin-dhid DHID | remote ID | has-local-pointer
//   message MSG [NETWORK_ID] | start|stop|enable MSG [NETWORK_ID] | state true|false
//   error TYPE MSG | size WIDTH HEIGHT | pointer X Y DX DY
// Exit status 1 when the host refuses the step or cannot be reached.
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client_packet.h"
#include "stream_session.h"

using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: coop_ctl WORD...\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    int fd = ConnectToHost(HostSocketPath());
    if (fd < 0) {
        fprintf(stderr, "coop_ctl: cannot reach the host at \"%s\"\n", HostSocketPath().c_str());
        return 1;
    }
    NetPacket command(MessageId::MSG_CTL_COMMAND);
    command << static_cast<uint32_t>(argc - 1);
    for (int i = 1; i < argc; ++i) {
        command << std::string(argv[i]);
    }
    std::vector<char> buffer(MAX_STREAM_BUF_SIZE + PACKET_HEADER_SIZE + 1);
    ssize_t got = -1;
    if (SendPacket(fd, command)) {
        got = recv(fd, buffer.data(), buffer.size(), 0);
    }
    NetPacket reply(MessageId::INVALID);
    int32_t result = 0;
    std::string text;
    bool answered = got > 0 && NetPacket::Decode(buffer.data(), static_cast<size_t>(got), reply) &&
                    reply.GetMsgId() == MessageId::MSG_HOST_REPLY;
    if (answered) {
        reply >> result >> text;
        answered = !reply.ChkRWError();
    }
    if (!answered) {
        fprintf(stderr, "coop_ctl: no answer from the host\n");
        return 1;
    }
    if (text.rfind("error: ", 0) == 0) {
        fprintf(stderr, "coop_ctl: %s\n", text.c_str() + 7);
        return 1;
    }
    printf("%s\n", text.c_str());
    return 0;
}

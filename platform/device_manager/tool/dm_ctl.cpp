// dm_ctl online|offline ID
// Announces a peer of the device network to the host process serving
// $MIVO_IPC_DIR/device_manager.sock, whose device-state callbacks then run.
// Exit status 0 once they ran, 1 when the host cannot be reached or refused.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || (strcmp(argv[1], "online") != 0 && strcmp(argv[1], "offline") != 0) || argv[2][0] == '\0') {
        fprintf(stderr, "usage: dm_ctl online|offline ID\n");
        return 2;
    }
    const char* dir = getenv("MIVO_IPC_DIR");
    sockaddr_un address = {};
    std::string path = dir == nullptr ? "" : std::string(dir) + "/device_manager.sock";
    std::string step = std::string(argv[1]) + " " + argv[2];
    if (path.empty() || path.size() >= sizeof(address.sun_path) || step.size() > 200) {
        fprintf(stderr, "dm_ctl: no device-manager socket (is MIVO_IPC_DIR set?) or the id is too long\n");
        return 1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size());
    char answer[16] = {};
    ssize_t got = -1;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, step.data(), step.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(step.size())) {
        got = recv(fd, answer, sizeof(answer) - 1, 0);
    }
    if (fd >= 0) {
        close(fd);
    }
    if (got <= 0 || strcmp(answer, "0") != 0) {
        fprintf(stderr, "dm_ctl: no answer from \"%s\"\n", path.c_str());
        return 1;
    }
    return 0;
}

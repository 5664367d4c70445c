// Gives the log client of a fuzz target a socket that nobody reads, so that
// malformed inputs do not spam stderr or reach a real daemon.
#ifndef MIVO_OBJECTS_FUZZ_QUIET_LOG_H
#define MIVO_OBJECTS_FUZZ_QUIET_LOG_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void QuietLogSink()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    char path[sizeof(sockaddr_un::sun_path)];
    snprintf(path, sizeof(path), "/tmp/objects_fuzz_log_%d", static_cast<int>(getpid()));
    unlink(path);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path, strlen(path) + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return;
    }
    setenv("VULOG_SOCKET", path, 1);
    // The path goes at exit; the socket stays open for the process.
    static char removeAtExit[sizeof(path)];
    memcpy(removeAtExit, path, sizeof(path));
    atexit([]() { unlink(removeAtExit); });
}

#endif  // MIVO_OBJECTS_FUZZ_QUIET_LOG_H

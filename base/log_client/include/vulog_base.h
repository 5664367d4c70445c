// Log client of the base library. Every call formats its message, masks the
// private arguments and sends one datagram to the log daemon over a socket
// of its own: no state, no thread, no initialisation, safe from any thread.
#ifndef MIVO_BASE_VULOG_BASE_H
#define MIVO_BASE_VULOG_BASE_H

#include <stdarg.h>
#include <stdbool.h>
#include <sys/socket.h>
#include <sys/un.h>

#ifdef __cplusplus
extern "C" {
#endif

// Datagram socket type with SOCK_NONBLOCK and SOCK_CLOEXEC (0x80802).
extern const int SOCKET_TYPE;
// What a failed socket() gives.
extern const int INVALID_SOCKET;
// The daemon's address: AF_UNIX, "/dev/unix/socket/vulogInput", 110 bytes.
// The environment variable VULOG_SOCKET, when set and not empty, replaces
// the path for the call that reads it.
extern const struct sockaddr_un SOCKET_ADDR;

// Returns -1 at once when level is outside 1..7 or tag is null, else
// VuLogBasePrintArgs. Conversions are private unless marked "%{public}".
int VuLogBasePrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...);

// Formats (cut to 4,095 characters; a format error sends an empty message)
// and sends. Returns the bytes written, or -1 when tag is null or the socket
// cannot be created, connected or written (a full daemon queue included).
int VuLogBasePrintArgs(int type, int level, unsigned int domain, const char* tag, const char* fmt,
                       va_list ap);

// True when tag is not null and level lies in 1..7; domain is not looked at.
bool VuLogBaseIsLoggable(unsigned int domain, const char* tag, int level);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_BASE_VULOG_BASE_H

// Stand-in for the mestrel socket API: sockets named by session names,
// linked over TCP, with one listener of callbacks per socket.
//
// Every call may come from any thread; the listener's callbacks run on the
// one callback thread of the process ("mestrel_cb"). A link that goes down
// (peer closed, keep-alive or user time-out expired, a malformed frame) is
// reported to the socket's listener as a shutdown; the local Shutdown of a
// socket reports nothing to its own listener. Wire format and discovery:
// FORMAT.md.
#ifndef MIVO_PLATFORM_MESTREL_SOCKET_H
#define MIVO_PLATFORM_MESTREL_SOCKET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    DATA_TYPE_MESSAGE = 1,
    DATA_TYPE_BYTES = 2,
} TransDataType;

// What a socket is: its own session name, for a client the peer's session
// name and network id, the package name and the data type. The texts are
// copied by Socket.
typedef struct {
    char* name;
    char* peerName;
    char* peerNetworkId;
    char* pkgName;
    TransDataType dataType;
} SocketInfo;

// The peer of a socket that bound to a listening socket; valid only during
// the bind callback.
typedef struct {
    char* name;
    char* networkId;
    char* pkgName;
    TransDataType dataType;
} PeerSocketInfo;

typedef enum {
    SHUTDOWN_REASON_UNKNOWN = 0,
    SHUTDOWN_REASON_PEER = 1,
    SHUTDOWN_REASON_LINK_LOST = 2,
    SHUTDOWN_REASON_BAD_FRAME = 3,
} ShutdownReason;

typedef enum {
    QOS_TYPE_MIN_BW = 0,
    QOS_TYPE_MAX_LATENCY = 1,
    QOS_TYPE_MIN_LATENCY = 2,
} QosType;

typedef struct {
    QosType qos;
    int32_t value;
} QosTV;

// Seven slots; only the first three are called here, the others may stay
// null.
typedef struct {
    void (*OnBind)(int32_t socket, PeerSocketInfo info);
    void (*OnShutdown)(int32_t socket, ShutdownReason reason);
    void (*OnBytes)(int32_t socket, const void* data, uint32_t dataLen);
    void (*OnMessage)(int32_t socket, const void* data, uint32_t dataLen);
    void (*OnStream)(int32_t socket, const void* data, uint32_t dataLen);
    void (*OnFile)(int32_t socket, const void* event);
    void (*OnQos)(int32_t socket, int32_t eventId, const QosTV* qos, uint32_t qosCount);
} ISocketListener;

// A new socket id (from 1), or -1 when info lacks its name or package name.
int32_t Socket(SocketInfo info);
// Makes socket the listening socket for its name: listens on
// MIVO_MESTREL_ADDRESS (default 127.0.0.1) and announces the address in the
// discovery directory. 0, or -1.
int32_t Listen(int32_t socket, const QosTV qos[], uint32_t qosCount, const ISocketListener* listener);
// Links socket to the listening socket named by its peer name and returns
// once the link is up (0) or has failed (-1). The listener gets the bytes
// and the shutdown of this socket.
int32_t Bind(int32_t socket, const QosTV qos[], uint32_t qosCount, const ISocketListener* listener);
// Sends one block, delivered to the peer as one bytes callback. 0, or -1.
int32_t SendBytes(int32_t socket, const void* data, uint32_t len);
// Closes socket (a listening socket withdraws its announcement); an unknown
// id is ignored.
void Shutdown(int32_t socket);
// Writes the operating-system descriptor of socket into handle. 0, or -1.
int32_t GetSessionHandle(int32_t socket, int* handle);

#ifdef __cplusplus
}
#endif

#endif

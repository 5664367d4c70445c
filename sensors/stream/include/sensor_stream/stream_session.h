// Client sessions and sockets of the sensor data stream.
//
// A session records one client connection (descriptor, uid, pid, token
// type, module type) and sends messages of up to 256 bytes without ever
// blocking inside send: a full socket is retried after 10 ms pauses, at
// most 32 attempts. A socket record owns one descriptor and closes it.
// Both delete functions free the record without closing the descriptor:
// owners close first. No function takes a lock.
#ifndef MIVO_SENSORS_STREAM_STREAM_SESSION_H
#define MIVO_SENSORS_STREAM_STREAM_SESSION_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Largest message StreamSessionSendMsg accepts.
#define MAX_PACKET_BUF_SIZE 256

typedef struct StreamSession StreamSession;
typedef struct StreamSocket StreamSocket;

// A new session with every field -1, or null when memory is exhausted.
StreamSession* StreamSessionCreate(void);
// Frees the record, leaving its descriptor open; null is ignored.
void StreamSessionDelete(StreamSession* session);

// Setters return 0, or the negative value for a null handle.
int32_t StreamSessionSetUid(StreamSession* session, int32_t uid);               // -9
int32_t StreamSessionSetFd(StreamSession* session, int32_t fd);                 // -10
int32_t StreamSessionSetPid(StreamSession* session, int32_t pid);               // -11
int32_t StreamSessionSetTokenType(StreamSession* session, int32_t tokenType);   // -6

// Getters return the field, or the negative value for a null handle.
int32_t StreamSessionGetUid(const StreamSession* session);         // -2
int32_t StreamSessionGetPid(const StreamSession* session);         // -3
int32_t StreamSessionGetModuleType(const StreamSession* session);  // -4, else always -1
int32_t StreamSessionGetFd(const StreamSession* session);          // -5
int32_t StreamSessionGetTokenType(const StreamSession* session);   // -7

// Closes the descriptor when there is one and sets it to -1. 0, or -8.
int32_t StreamSessionClose(StreamSession* session);

// Sends the size bytes of buf (1 to MAX_PACKET_BUF_SIZE) with MSG_DONTWAIT
// and MSG_NOSIGNAL, continuing at the offset already sent; a full socket or
// an interrupted call is retried after a 10 ms pause, at most 32 attempts
// in all. true once every byte is out; false on bad arguments, a failed
// send, too many attempts or a null handle. A failed message may have gone
// out in part.
bool StreamSessionSendMsg(StreamSession* session, const char* buf, size_t size);

// A new socket record with fd -1, or null when memory is exhausted.
StreamSocket* StreamSocketCreate(void);
// Frees the record, leaving its descriptor open; null is ignored.
void StreamSocketDelete(StreamSocket* socket);
// The descriptor, or -2 for a null handle.
int32_t StreamSocketGetFd(const StreamSocket* socket);
// Stores the descriptor. 0, or -9.
int32_t StreamSocketSetFd(StreamSocket* socket, int32_t fd);
// Closes the descriptor when there is one (a failure is logged) and sets
// it to -1. 0, or -8.
int32_t StreamSocketClose(StreamSocket* socket);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_SENSORS_STREAM_STREAM_SESSION_H

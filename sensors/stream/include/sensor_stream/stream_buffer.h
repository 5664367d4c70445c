// The stream buffer of the sensor data stream: 256 bytes of capacity with a
// read position and a write position, a sticky error status, compaction of
// unread bytes to the front and splitting of received bytes into packets.
//
// Every function takes a possibly null handle and reports a null handle by
// the result noted beside it. No function takes a lock: a handle is used by
// one thread at a time. The packet format is described in PACKET_FORMAT.md.
#ifndef MIVO_SENSORS_STREAM_STREAM_BUFFER_H
#define MIVO_SENSORS_STREAM_STREAM_BUFFER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opaque record behind a buffer handle.
typedef struct StreamBuffer StreamBuffer;

// Values of the error status.
typedef enum ErrorStatus {
  OK = 0,
  READ_ERROR = 1,
  WRITE_ERROR = 2,
} ErrorStatus;

// The 12-byte header in front of every packet body, packed, in the
// device's byte order (little-endian); size is at most 244.
typedef struct __attribute__((packed)) PacketHeader {
  int32_t msgId;
  uint64_t size;
} PacketHeader;

// One packet handed to a ClientPacketCallback; valid only during the call.
// buffer holds the body (wPos = body size) and belongs to the callback,
// which frees it with StreamBufferDelete.
typedef struct NetPacket {
  int32_t msgId;
  StreamBuffer* buffer;
} NetPacket;

// Called once per complete packet, on the caller's thread, in stream order.
// stream is the pointer given to ReadClientPackets; the result is ignored.
typedef int32_t (*ClientPacketCallback)(const void* stream, const NetPacket* packet);

// A new buffer with every field zero, or null when memory is exhausted.
StreamBuffer* StreamBufferCreate(void);
// Frees the buffer; null is ignored.
void StreamBufferDelete(StreamBuffer* buf);

// First byte of the 257-byte storage (the last byte always stays zero);
// null for a null handle.
char* StreamBufferData(StreamBuffer* buf);
// Same address as StreamBufferData.
char* StreamBufferGetSzBuff(StreamBuffer* buf);
// Storage byte at the read position, clamped to the last storage byte when
// the read position lies past it; null for a null handle.
char* StreamBufferReadBuf(StreamBuffer* buf);
// Bytes written so far (the write position); 0 for a null handle.
size_t StreamBufferSize(const StreamBuffer* buf);

// Status OK, counts and positions zero; the storage keeps its bytes.
// 0, or -2 for a null handle.
int32_t StreamBufferReset(StreamBuffer* buf);
// As StreamBufferReset, then every storage byte zeroed. 0, or -3.
int32_t StreamBufferClean(StreamBuffer* buf);

// Appends other's whole written content to buf (checked write into buf).
// false when either handle is null or the write fails.
bool StreamBufferWrite(StreamBuffer* buf, const StreamBuffer* other);
// Appends buf's whole written content to other (checked write into other:
// a failure marks other, not buf). false when either handle is null.
bool StreamBufferRead(const StreamBuffer* buf, StreamBuffer* other);

// Checked append of size bytes. Fails (false, error line, status
// WRITE_ERROR) on null data, size 0 or too little room; returns false at
// once while the status is not OK.
bool StreamBufferWriteChar(StreamBuffer* buf, const char* data, size_t size);
// Checked read of size bytes at the read position into out. Fails (false,
// error line, status READ_ERROR) on null out, size 0 or a read past the
// written bytes; returns false at once while the status is not OK.
bool StreamBufferReadChar(StreamBuffer* buf, char* out, size_t size);

// Moves the unread bytes to the front: read position 0, write position the
// count of unread bytes. Status and counts are kept. 0, or -9.
int32_t CircleStreamBufferCopyDataToBegin(StreamBuffer* buf);
// Compacts when the free tail is too short and bytes were read, then makes
// the checked write. Too little room even then gives false with an error
// line and leaves the status as it was.
bool CircleStreamBufferWrite(StreamBuffer* buf, const char* data, size_t size);
// true when size bytes fit, compacting first as CircleStreamBufferWrite
// does. The status is neither read nor changed.
bool StreamBufferCheckWrite(StreamBuffer* buf, size_t size);

// Hands every complete packet at the read position to callback, at most
// 100 per call, and resets the buffer once everything is consumed. An
// incomplete packet waits for the next call; a header announcing more than
// 244 body bytes cannot be completed and resets the buffer. 0, or -12 for a
// null handle or a null callback (nothing consumed).
int32_t ReadClientPackets(StreamBuffer* buf, const void* stream, ClientPacketCallback callback);

// true when the status is not OK; false for a null handle.
bool StreamBufferChkRWError(const StreamBuffer* buf);
// "OK", "READ_ERROR" or (any other value) "WRITE_ERROR"; constant text that
// stays valid. Null for a null handle.
const char* StreamBufferGetErrorStatusRemark(const StreamBuffer* buf);

// Low 32 bits of the field; the negative value for a null handle.
int32_t StreamBufferGetRcount(const StreamBuffer* buf);  // -14
int32_t StreamBufferGetWcount(const StreamBuffer* buf);  // -15
int32_t StreamBufferGetWpos(const StreamBuffer* buf);    // -16
int32_t StreamBufferGetRpos(const StreamBuffer* buf);    // -17

// Stores the status as given, without a range check. 0, or -18.
int32_t StreamBufferSetRwErrStatus(StreamBuffer* buf, int32_t status);
// Stores pos widened with its sign (a negative value lands past any data).
// 0, or -19.
int32_t StreamBufferSetRpos(StreamBuffer* buf, int32_t pos);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_SENSORS_STREAM_STREAM_BUFFER_H

/*
 * Keeps one descriptor in a heap record behind C functions. The record starts at -1, the setter
 * stores any value without closing the one it replaces, and closing puts -1 back, so a second
 * close returns 0 without touching a number the system may have reused. Deleting frees only the
 * record, so an open descriptor has to be closed first.
 */
#include <unistd.h>

#include <cstdlib>

#include "sensor_stream/stream_session.h"
#include "stream_log.h"
#include "stream_record_field.h"

using MIVO::SensorStream::kLogError;
using MIVO::SensorStream::LogEntry;
using MIVO::SensorStream::LogLine;
using MIVO::SensorStream::SetField;

struct StreamSocket {
  int32_t fd;
};

namespace {

constexpr char kEntryTag[] = "stream_socket_ffi";
constexpr char kTag[] = "EpollManager";

}  // namespace

extern "C" {

StreamSocket* StreamSocketCreate(void) {
  LogEntry(kEntryTag, "enter StreamSocketCreate");
  auto* socket = static_cast<StreamSocket*>(std::malloc(sizeof(StreamSocket)));
  if (socket != nullptr) {
    socket->fd = -1;
  }
  return socket;
}

void StreamSocketDelete(StreamSocket* socket) {
  LogEntry(kEntryTag, "enter StreamSocketDelete");
  std::free(socket);
}

int32_t StreamSocketGetFd(const StreamSocket* socket) {
  LogEntry(kEntryTag, "enter StreamSocketGetFd");
  return socket == nullptr ? -2 : socket->fd;
}

int32_t StreamSocketSetFd(StreamSocket* socket, int32_t fd) {
  LogEntry(kEntryTag, "enter StreamSocketSetFd");
  return SetField(socket, &StreamSocket::fd, fd, -9);
}

int32_t StreamSocketClose(StreamSocket* socket) {
  LogEntry(kEntryTag, "enter StreamSocketClose");
  if (socket == nullptr) {
    return -8;
  }
  if (socket->fd < 0) {
    return 0;
  }
  int result = close(socket->fd);
  // A failed close is only logged; the caller still gets 0, and the record is emptied as after a
  // success.
  if (result != 0) {
    LogLine(kLogError, kTag) << "Socket close failed result:" << result;
  }
  // Linux releases the descriptor even when close reports an error.
  socket->fd = -1;
  return 0;
}

}  // extern "C"

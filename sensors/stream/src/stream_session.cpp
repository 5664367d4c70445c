/*
 * Keeps a descriptor and some caller-set numbers in a heap record behind C functions, and sends
 * whole messages over that descriptor without blocking in the kernel. The record starts with every
 * field at -1; a descriptor has to be set before a send can work, and closing puts -1 back. A send
 * loops over partial writes and passing errors, with a pause between tries, until all bytes are
 * out or the attempts run out. Nothing here locks the record, so callers must order their own
 * calls.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "sensor_stream/stream_session.h"
#include "stream_log.h"
#include "stream_record_field.h"

using MIVO::SensorStream::kLogDebug;
using MIVO::SensorStream::kLogError;
using MIVO::SensorStream::LogEntry;
using MIVO::SensorStream::LogLine;
using MIVO::SensorStream::SetField;

struct StreamSession {
  int32_t moduleType;
  int32_t fd;
  int32_t uid;
  int32_t pid;
  int32_t tokenType;
};

namespace {

constexpr char kEntryTag[] = "stream_session_ffi";
constexpr char kTag[] = "StreamSession";
constexpr int kMaxSendAttempts = 32;
constexpr long kRetryPauseNs = 10 * 1000 * 1000;

void PauseBeforeRetry() {
  timespec pause{0, kRetryPauseNs};
  timespec left{};
  // A signal must not shorten the pause that bounds the retry window.
  while (nanosleep(&pause, &left) != 0 && errno == EINTR) {
    pause = left;
  }
}

}  // namespace

extern "C" {

StreamSession* StreamSessionCreate(void) {
  LogEntry(kEntryTag, "enter StreamSessionCreate");
  auto* session = static_cast<StreamSession*>(std::malloc(sizeof(StreamSession)));
  if (session != nullptr) {
    *session = StreamSession{-1, -1, -1, -1, -1};
  }
  return session;
}

// Frees the record alone and accepts null. A descriptor still stored in it stays open, so
// StreamSessionClose comes first when the session is to release it.
void StreamSessionDelete(StreamSession* session) {
  LogEntry(kEntryTag, "enter StreamSessionDelete");
  std::free(session);
}

int32_t StreamSessionSetUid(StreamSession* session, int32_t uid) {
  LogEntry(kEntryTag, "enter StreamSessionSetUid");
  return SetField(session, &StreamSession::uid, uid, -9);
}

int32_t StreamSessionSetFd(StreamSession* session, int32_t fd) {
  LogEntry(kEntryTag, "enter StreamSessionSetFd");
  return SetField(session, &StreamSession::fd, fd, -10);
}

int32_t StreamSessionSetPid(StreamSession* session, int32_t pid) {
  LogEntry(kEntryTag, "enter StreamSessionSetPid");
  return SetField(session, &StreamSession::pid, pid, -11);
}

// Null has its own code in each getter, distinct from the -1 of a fresh session. Setters store any
// value, so a stored -2 reads the same as a null session here.
int32_t StreamSessionGetUid(const StreamSession* session) {
  LogEntry(kEntryTag, "enter StreamSessionGetUid");
  return session == nullptr ? -2 : session->uid;
}

int32_t StreamSessionGetPid(const StreamSession* session) {
  LogEntry(kEntryTag, "enter StreamSessionGetPid");
  return session == nullptr ? -3 : session->pid;
}

int32_t StreamSessionGetFd(const StreamSession* session) {
  LogEntry(kEntryTag, "enter StreamSessionGetFd");
  return session == nullptr ? -5 : session->fd;
}

int32_t StreamSessionSetTokenType(StreamSession* session, int32_t tokenType) {
  LogEntry(kEntryTag, "enter StreamSessionSetTokenType");
  return SetField(session, &StreamSession::tokenType, tokenType, -6);
}

int32_t StreamSessionGetTokenType(const StreamSession* session) {
  LogEntry(kEntryTag, "enter StreamSessionGetTokenType");
  return session == nullptr ? -7 : session->tokenType;
}

int32_t StreamSessionGetModuleType(const StreamSession* session) {
  LogEntry(kEntryTag, "enter StreamSessionGetModuleType");
  return session == nullptr ? -4 : session->moduleType;
}

int32_t StreamSessionClose(StreamSession* session) {
  LogEntry(kEntryTag, "enter StreamSessionClose");
  if (session == nullptr) {
    return -8;
  }
  LogLine(kLogDebug, kTag) << "Enter fd_:" << session->fd << ".";
  if (session->fd >= 0) {
    close(session->fd);
    // Makes a second close do nothing, so it cannot hit a descriptor number the system has since
    // given to something else.
    session->fd = -1;
  }
  return 0;
}

bool StreamSessionSendMsg(StreamSession* session, const char* buf, size_t size) {
  LogEntry(kEntryTag, "enter StreamSessionSendMsg");
  if (session == nullptr) {
    return false;
  }
  if (buf == nullptr) {
    LogLine(kLogError, kTag) << "buf is null";
    return false;
  }
  if (size == 0 || size > MAX_PACKET_BUF_SIZE) {
    LogLine(kLogError, kTag) << "size is either equal to 0 or greater than MAX_PACKET_BUF_SIZE, size: " << size;
    return false;
  }
  if (session->fd < 0) {
    LogLine(kLogError, kTag) << "The fd is less than 0, fd: " << session->fd;
    return false;
  }
  // sent + remaining equals size throughout, so each try resumes at the first byte not yet
  // accepted.
  size_t sent = 0;
  size_t remaining = size;
  int attempt = 0;
  while (attempt < kMaxSendAttempts) {
    ++attempt;
    ssize_t count = send(session->fd, buf + sent, remaining, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count >= 0) {
      sent += static_cast<size_t>(count);
      remaining -= static_cast<size_t>(count);
      // Whatever the attempt: a message that went out whole must not be
      // reported as failed, or the caller may send it twice.
      if (remaining == 0) {
        return true;
      }
      // A partial send also uses up an attempt and a pause: 256 bytes taken 100 at a time go out
      // as 100, 100 and 56, in three attempts with two pauses.
      PauseBeforeRetry();
      continue;
    }
    // Copied at once, because the pause and the log calls below may change errno.
    int error = errno;
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
      PauseBeforeRetry();
      LogLine(kLogError, kTag) << "Continue for errno EAGAIN|EINTR|EWOULDBLOCK, errno:" << error;
      continue;
    }
    LogLine(kLogError, kTag) << "Send return failed,error:" << error << " fd:" << session->fd;
    return false;
  }
  // Reached after 32 attempts and 32 pauses of 10 ms, so at least about 320 ms. Part of the
  // message may already be out; the count appears only in this line.
  LogLine(kLogError, kTag) << "Send too many times:" << attempt << "/" << kMaxSendAttempts << ",size:" << sent << "/"
                           << size << " fd:" << session->fd;
  return false;
}

}  // extern "C"

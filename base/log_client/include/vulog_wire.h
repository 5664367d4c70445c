// The log datagram, shared by the writer here and the readers of the
// platform log (daemon, test capture). Layout in ../WIRE.md.
#ifndef MIVO_BASE_VULOG_WIRE_H
#define MIVO_BASE_VULOG_WIRE_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VULOG_HEADER_SIZE = 28,
  VULOG_TAG_MAX = 31,        // characters; the field adds a NUL
  VULOG_MESSAGE_MAX = 4095,  // characters; the field adds a NUL
  VULOG_RECORD_MAX = VULOG_HEADER_SIZE + VULOG_TAG_MAX + 1 + VULOG_MESSAGE_MAX + 1,
  // Offsets of the header fields.
  VULOG_OFF_LENGTH = 0,
  VULOG_OFF_BITS = 2,
  VULOG_OFF_WALL_SEC = 4,
  VULOG_OFF_WALL_NSEC = 8,
  VULOG_OFF_MONO_SEC = 12,
  VULOG_OFF_RESERVED = 16,
  VULOG_OFF_TID = 20,
  VULOG_OFF_DOMAIN = 24,
};

// Sends an already formatted message as one record (tag cut to 31
// characters, message to 4,095). The single encoder behind VuLogBasePrint
// and the platform log. Returns the bytes written or -1 (with the socket
// and connect messages on descriptor 2).
int VuLogBaseSendMessage(int type, int level, unsigned int domain, const char* tag,
                         const char* message);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_BASE_VULOG_WIRE_H

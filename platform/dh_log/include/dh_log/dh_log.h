// The distributed-hardware log call. A message is formatted here (plain
// printf conversions, every value shown) and sent as one platform log
// record with this library's domain and tag.
#ifndef MIVO_PLATFORM_DH_LOG_H
#define MIVO_PLATFORM_DH_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

// Levels of the distributed-hardware log: sent as debug, info, warning and
// error records of the platform log.
enum DHLogLevel {
    DH_LOG_DEBUG = 0,
    DH_LOG_INFO = 1,
    DH_LOG_WARN = 2,
    DH_LOG_ERROR = 3,
};

// Domain and tag of every record sent by DHLog.
#define DH_LOG_DOMAIN 0xD004100u
#define DH_LOG_TAG "DHFWK"

// Formats fmt (cut at 4095 bytes) and sends it at level. An unknown level
// or a null fmt sends nothing.
void DHLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif

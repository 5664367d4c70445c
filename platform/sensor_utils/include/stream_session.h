// The service's record of one client socket channel over the stream
// transport's session (libsensor_stream_ffi). Close and SendMsg take the
// session's lock, so a send never reaches a descriptor that Close released
// (and the number may have been reused meanwhile).
#ifndef MIVO_SENSORS_STREAM_SESSION_CXX_H
#define MIVO_SENSORS_STREAM_SESSION_CXX_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sensor_stream/stream_session.h"
#include "stream_buffer.h"

namespace MIVO {
namespace Sensors {

class StreamSession : public std::enable_shared_from_this<StreamSession> {
public:
    // Takes ownership of fd.
    StreamSession(const std::string& programName, int32_t fd, int32_t uid, int32_t pid);
    virtual ~StreamSession();
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    void SetTokenType(int32_t type);
    int32_t GetTokenType() const;
    // -1 once closed.
    int32_t GetFd() const;
    int32_t GetPid() const;
    int32_t GetUid() const;
    const std::string& GetProgramName() const { return programName_; }
    std::shared_ptr<StreamSession> GetSharedPtr() { return shared_from_this(); }
    // Closes the descriptor (once) and sets it to -1.
    void Close();
    // Sends the packet's 12-byte header (PACKET_FORMAT.md of the transport)
    // and body; false when closed, when the body does not fit one packet or
    // the send fails.
    bool SendMsg(const NetPacket& packet);
    bool SendMsg(const char* buf, size_t size);

private:
    const std::string programName_;
    mutable std::mutex mutex_;
    ::StreamSession* handle_;
};

// Base of the stream server: owns a listening descriptor when there is one.
class StreamSocket {
public:
    StreamSocket();
    virtual ~StreamSocket();
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;
    int32_t GetFd() const { return StreamSocketGetFd(handle_); }

private:
    ::StreamSocket* handle_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif

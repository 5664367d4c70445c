/*
 * Wraps the C stream transport's buffer, session and socket handles in objects that create them in
 * the constructor and delete them in the destructor. A message is built in a NetPacket, whose
 * failed appends stay recorded, and StreamSession::SendMsg refuses such a packet or joins header
 * and body and sends them. The session's mutex covers each use of its handle between construction
 * and deletion.
 */
#include "stream_session.h"

#include <cstring>
#include <vector>

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "StreamSession"};
}  // namespace

StreamBuffer::StreamBuffer() : handle_(StreamBufferCreate()) {}

StreamBuffer::~StreamBuffer()
{
    StreamBufferDelete(handle_);
}

bool StreamBuffer::Write(const char* data, size_t size)
{
    return StreamBufferWriteChar(handle_, data, size);
}

namespace {
constexpr VuviewDFX::VuLogLabel BUFFER_LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "StreamBuffer"};

template <typename T>
void WriteLogged(StreamBuffer& buffer, const T& value)
{
    if (!buffer.Write(value)) {
        // The count is one above the writes done so far, so it names the attempt that failed.
        VuviewDFX::VuLog::Error(BUFFER_LABEL, "in %{public}s, [%{public}s] size:%{public}zu,count:%{public}d", "Write",
                                StreamBufferGetErrorStatusRemark(buffer.GetHandle()), sizeof(T),
                                StreamBufferGetWcount(buffer.GetHandle()) + 1);
        VuviewDFX::VuLog::Warn(BUFFER_LABEL, "in %{public}s, Write data failed", "operator<<");
    }
}
}  // namespace

StreamBuffer& StreamBuffer::operator<<(int32_t value)
{
    WriteLogged(*this, value);
    return *this;
}

StreamBuffer& StreamBuffer::operator<<(int64_t value)
{
    WriteLogged(*this, value);
    return *this;
}

const char* StreamBuffer::Data() const
{
    return StreamBufferData(handle_);
}

size_t StreamBuffer::Size() const
{
    return StreamBufferSize(handle_);
}

StreamSession::StreamSession(const std::string& programName, int32_t fd, int32_t uid, int32_t pid)
    : programName_(programName), handle_(StreamSessionCreate())
{
    StreamSessionSetFd(handle_, fd);
    StreamSessionSetUid(handle_, uid);
    StreamSessionSetPid(handle_, pid);
}

StreamSession::~StreamSession()
{
    // Close takes and releases the mutex itself, and has to run before the handle it works on is
    // deleted.
    Close();
    StreamSessionDelete(handle_);
}

void StreamSession::SetTokenType(int32_t type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    StreamSessionSetTokenType(handle_, type);
}

int32_t StreamSession::GetTokenType() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return StreamSessionGetTokenType(handle_);
}

int32_t StreamSession::GetFd() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return StreamSessionGetFd(handle_);
}

int32_t StreamSession::GetPid() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return StreamSessionGetPid(handle_);
}

int32_t StreamSession::GetUid() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return StreamSessionGetUid(handle_);
}

void StreamSession::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The descriptor is negative after the first close, which makes repeated calls, including the
    // destructor's, harmless.
    if (handle_ != nullptr && StreamSessionGetFd(handle_) >= 0) {
        StreamSessionClose(handle_);
    }
}

bool StreamSession::SendMsg(const char* buf, size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_ == nullptr || StreamSessionGetFd(handle_) < 0) {
        SEN_LOGE("Session is closed");
        return false;
    }
    return StreamSessionSendMsg(handle_, buf, size);
}

// Takes no lock here, because the raw overload called at the end locks the same non-recursive
// mutex and would deadlock.
bool StreamSession::SendMsg(const NetPacket& packet)
{
    // One append that did not fit is enough to refuse the packet, so a body with a missing value
    // is not sent.
    if (packet.ChkRWError()) {
        SEN_LOGE("Packet has a read or write error");
        return false;
    }
    PacketHeader header {packet.GetMsgId(), packet.Size()};
    // With the 12-byte header, the largest body accepted is MAX_PACKET_BUF_SIZE - 12 bytes.
    if (sizeof(header) + packet.Size() > MAX_PACKET_BUF_SIZE) {
        SEN_LOGE("Packet too big, size:%{public}zu", packet.Size());
        return false;
    }
    // Header and body go out in one call under one lock, so another thread's message cannot land
    // between them.
    std::vector<char> bytes(sizeof(header) + packet.Size());
    memcpy(bytes.data(), &header, sizeof(header));
    // An empty body is valid and goes out as the header alone; the check keeps memcpy away from a
    // data pointer that has nothing behind it.
    if (packet.Size() > 0) {
        memcpy(bytes.data() + sizeof(header), packet.Data(), packet.Size());
    }
    return SendMsg(bytes.data(), bytes.size());
}

StreamSocket::StreamSocket() : handle_(StreamSocketCreate()) {}

StreamSocket::~StreamSocket()
{
    // A socket that never got a descriptor skips the close, but its handle is deleted either way.
    if (StreamSocketGetFd(handle_) >= 0) {
        StreamSocketClose(handle_);
    }
    StreamSocketDelete(handle_);
}

}  // namespace Sensors
}  // namespace MIVO

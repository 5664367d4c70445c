/*
 * Carries sensor records over a Unix packet socket pair. The side that creates the pair holds both
 * ends and passes the sending end through SendToBinder; the other side adopts it with the parcel
 * overload of CreateSensorBasicChannel and then calls SendData, while the creator polls
 * ReceiveData. One mutex guards both descriptors and the status flag, and -1 marks an end that is
 * not held.
 */
#include "sensor_basic_data_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorBasicDataChannel"};
constexpr int32_t TRANSFER_MAGIC = 0x53444331;

// Resetting to -1 makes a second call do nothing, so a number the system has since reused is not
// closed by mistake.
void CloseFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}
}  // namespace

SensorBasicDataChannel::~SensorBasicDataChannel()
{
    DestroySensorDataChannel();
}

int32_t SensorBasicDataChannel::CreateSensorBasicChannel(int32_t bufferSize)
{
    if (bufferSize < MIN_BUFFER_SIZE || bufferSize > MAX_BUFFER_SIZE) {
        SEN_LOGE("Buffer size %{public}d out of range", bufferSize);
        return ERR_CHANNEL_FIELDS;
    }
    int fds[2] = {-1, -1};
    // SOCK_SEQPACKET keeps each send as one unit, so a batch of records arrives whole and separate
    // from the next.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        SEN_LOGE("Socketpair failed, errno:%{public}d", errno);
        return ERR_CHANNEL_CREATE;
    }
    for (int fd : fds) {
        if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize)) != 0 ||
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof(bufferSize)) != 0) {
            SEN_LOGE("Setsockopt failed, errno:%{public}d", errno);
            close(fds[0]);
            close(fds[1]);
            return ERR_CHANNEL_CREATE;
        }
    }
    // The old ends are closed only once the new pair is fully set up; a failure above leaves the
    // existing channel as it was.
    std::lock_guard<std::mutex> lock(fdMutex_);
    CloseFd(sendFd_);
    CloseFd(receiveFd_);
    sendFd_ = fds[0];
    receiveFd_ = fds[1];
    bufferSize_ = bufferSize;
    return SR_OK;
}

bool SensorBasicDataChannel::SendToBinder(MessageParcel& data) const
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (sendFd_ < 0) {
        SEN_LOGE("No sending end");
        return false;
    }
    // The parcel overload of CreateSensorBasicChannel reads these three values in this order.
    return data.WriteInt32(TRANSFER_MAGIC) && data.WriteInt32(bufferSize_) && data.WriteFileDescriptor(sendFd_);
}

// Adopts only a sending end. The receiving end stays at -1, so ReceiveData on this object returns
// -1.
int32_t SensorBasicDataChannel::CreateSensorBasicChannel(MessageParcel& data)
{
    int32_t magic = 0;
    int32_t bufferSize = 0;
    if (!data.ReadInt32(magic) || magic != TRANSFER_MAGIC || !data.ReadInt32(bufferSize) ||
        bufferSize < MIN_BUFFER_SIZE || bufferSize > MAX_BUFFER_SIZE) {
        SEN_LOGE("Bad transfer fields, magic:%{public}d, size:%{public}d", magic, bufferSize);
        return ERR_CHANNEL_FIELDS;
    }
    // From here the descriptor belongs to this function, so a refusal has to close it until
    // sendFd_ takes it over.
    int fd = data.ReadFileDescriptor();
    if (fd < 0) {
        SEN_LOGE("No descriptor in the request");
        return ERR_CHANNEL_FD;
    }
    int type = 0;
    socklen_t length = sizeof(type);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
        SEN_LOGE("Descriptor is not a packet socket, errno:%{public}d", errno);
        close(fd);
        return ERR_CHANNEL_FD;
    }
    std::lock_guard<std::mutex> lock(fdMutex_);
    CloseFd(sendFd_);
    CloseFd(receiveFd_);
    sendFd_ = fd;
    bufferSize_ = bufferSize;
    return SR_OK;
}

int32_t SensorBasicDataChannel::SendData(const void* data, size_t size)
{
    if (data == nullptr || size == 0) {
        SEN_LOGE("Data is null or empty");
        return ERR_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (sendFd_ < 0) {
        SEN_LOGE("Channel is closed");
        return ERR_CHANNEL_CLOSED;
    }
    // The lock is held during the call, so it must not block on a slow reader. MSG_NOSIGNAL turns
    // a vanished peer into an error code instead of a SIGPIPE that could end the process.
    ssize_t sent = send(sendFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
        // A full socket is left unlogged and gets its own code, so the caller can tell it from a
        // broken channel.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return ERR_SEND_AGAIN;
        }
        SEN_LOGE("Send failed, errno:%{public}d", errno);
        return ERR_SEND_FAILED;
    }
    if (static_cast<size_t>(sent) != size) {
        SEN_LOGE("Short send, %{public}zd of %{public}zu", sent, size);
        return ERR_SEND_SHORT;
    }
    return SR_OK;
}

// Returns the byte count of one packet, 0 when nothing is waiting and -1 when the channel is
// closed or broken. The buffer should hold the largest packet sent, because the socket discards
// whatever does not fit.
ssize_t SensorBasicDataChannel::ReceiveData(void* buffer, size_t size)
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (receiveFd_ < 0 || buffer == nullptr) {
        return -1;
    }
    ssize_t received = recv(receiveFd_, buffer, size, MSG_DONTWAIT);
    if (received < 0) {
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }
    // A packet socket reads 0 only when the peer is gone.
    return received == 0 ? -1 : received;
}

int32_t SensorBasicDataChannel::GetSendDataFd() const
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    return sendFd_;
}

int32_t SensorBasicDataChannel::GetReceiveDataFd() const
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    return receiveFd_;
}

void SensorBasicDataChannel::DestroySensorDataChannel()
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    CloseFd(sendFd_);
    CloseFd(receiveFd_);
}

bool SensorBasicDataChannel::GetSensorStatus() const
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    return isActive_;
}

// The flag is independent of the descriptors: creating or destroying the channel does not change
// it.
void SensorBasicDataChannel::SetSensorStatus(bool isActive)
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    isActive_ = isActive;
}

}  // namespace Sensors
}  // namespace MIVO

// A client's data channel: one connected SOCK_SEQPACKET pair whose sending
// end lives in the service and whose receiving end stays in the client.
// The client makes the pair and writes its transfer fields and the sending
// end into a request (SendToBinder, format in CHANNEL_FORMAT.md); the
// service takes them with CreateSensorBasicChannel(MessageParcel&).
// The channel owns its descriptors and closes them when destroyed.
#ifndef MIVO_SENSORS_SENSOR_BASIC_DATA_CHANNEL_H
#define MIVO_SENSORS_SENSOR_BASIC_DATA_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "message_parcel.h"
#include "refbase.h"
#include "sensor_data.h"

namespace MIVO {
namespace Sensors {

class SensorBasicDataChannel : public RefBase {
public:
    // Bounds of the socket buffer size a client may ask for.
    static constexpr int32_t MIN_BUFFER_SIZE = 4096;
    static constexpr int32_t MAX_BUFFER_SIZE = 1 << 20;
    static constexpr int32_t DEFAULT_BUFFER_SIZE = 32 * 1024;
    // Results besides 0.
    enum : int32_t {
        ERR_CHANNEL_CREATE = -1,     // socketpair or setsockopt failed
        ERR_CHANNEL_FIELDS = -2,     // transfer fields missing or out of range
        ERR_CHANNEL_FD = -3,         // no usable descriptor in the request
        ERR_CHANNEL_CLOSED = -4,     // no sending end
        ERR_SEND_AGAIN = -5,         // the socket is full (EAGAIN)
        ERR_SEND_SHORT = -6,         // fewer bytes went out than asked
        ERR_SEND_FAILED = -7,        // any other send failure
        ERR_BAD_ARGUMENT = -8,       // null data or size 0
    };

    SensorBasicDataChannel() = default;
    ~SensorBasicDataChannel() override;
    SensorBasicDataChannel(const SensorBasicDataChannel&) = delete;
    SensorBasicDataChannel& operator=(const SensorBasicDataChannel&) = delete;

    // Client side: makes the pair with bufferSize on both ends. 0 or an
    // error code.
    int32_t CreateSensorBasicChannel(int32_t bufferSize = DEFAULT_BUFFER_SIZE);
    // Client side: writes the transfer fields and the sending end.
    bool SendToBinder(MessageParcel& data) const;
    // Service side: reads the transfer fields and the sending end from the
    // request. 0 when the channel took its socket; an error code (and no
    // descriptor kept) otherwise.
    int32_t CreateSensorBasicChannel(MessageParcel& data);

    // One non-blocking send of size bytes. 0 when all went out.
    int32_t SendData(const void* data, size_t size);
    // Client side: one non-blocking receive; the bytes read, 0 for nothing
    // to read, -1 when the peer is gone or the channel is closed.
    ssize_t ReceiveData(void* buffer, size_t size);

    int32_t GetSendDataFd() const;
    int32_t GetReceiveDataFd() const;
    // Closes both ends.
    void DestroySensorDataChannel();

    bool GetSensorStatus() const;
    void SetSensorStatus(bool isActive);
    // Records that could not be sent, by sensor id, for a later retry.
    std::unordered_map<int32_t, SensorData>& GetDataCacheBuf() { return dataCacheBuf_; }

private:
    mutable std::mutex fdMutex_;
    int sendFd_ = -1;
    int receiveFd_ = -1;
    int32_t bufferSize_ = DEFAULT_BUFFER_SIZE;
    bool isActive_ = false;
    std::unordered_map<int32_t, SensorData> dataCacheBuf_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif

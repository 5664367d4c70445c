// A packet body under construction over the stream transport's buffer
// (libsensor_stream_ffi): checked appends, the error status, the write
// count. One thread at a time.
#ifndef MIVO_SENSORS_STREAM_BUFFER_CXX_H
#define MIVO_SENSORS_STREAM_BUFFER_CXX_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "sensor_stream/stream_buffer.h"

namespace MIVO {
namespace Sensors {

class StreamBuffer {
public:
    StreamBuffer();
    virtual ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Checked append; false (and the error status set) when it does not fit.
    bool Write(const char* data, size_t size);
    template <typename T>
    bool Write(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "raw bytes only");
        return Write(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    // Appends the value's bytes; a failure is logged and stays recorded in
    // the error status, and the next value is still attempted.
    StreamBuffer& operator<<(int32_t value);
    StreamBuffer& operator<<(int64_t value);

    const char* Data() const;
    size_t Size() const;
    // The transport's handle, for StreamBufferChkRWError and its kin.
    ::StreamBuffer* GetHandle() const { return handle_; }
    bool ChkRWError() const { return StreamBufferChkRWError(handle_); }

private:
    ::StreamBuffer* handle_;
};

// A message: an id and a body.
class NetPacket : public StreamBuffer {
public:
    explicit NetPacket(int32_t msgId) : msgId_(msgId) {}
    int32_t GetMsgId() const { return msgId_; }

private:
    const int32_t msgId_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif

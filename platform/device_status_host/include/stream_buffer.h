// The device-status stream library's buffer and packet: fields appended
// and read in order (int32 as 4 bytes little-endian, bool as 1 byte, a
// string as a uint32 length and its bytes); a read or write that does not
// fit sets the error status ChkRWError reports. Wire form: ../FORMAT.md.
#ifndef MIVO_PLATFORM_DEVICE_STATUS_STREAM_BUFFER_H
#define MIVO_PLATFORM_DEVICE_STATUS_STREAM_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace MIVO {
namespace Kovra {

// Bytes a buffer may hold; a packet's body is at most this long.
constexpr size_t MAX_STREAM_BUF_SIZE = 64 * 1024;

class StreamBuffer {
public:
    enum class ErrorStatus { ERROR_STATUS_OK = 0, ERROR_STATUS_READ = 1, ERROR_STATUS_WRITE = 2 };

    StreamBuffer() = default;
    virtual ~StreamBuffer() = default;

    // Appends size bytes; false (and the write error set) when they do not
    // fit or an error is already set.
    bool Write(const char* data, size_t size);
    bool Write(const std::string& text);
    // Reads size bytes into data; false (and the read error set) when fewer
    // remain or an error is already set.
    bool Read(char* data, size_t size);
    bool Read(std::string& text);

    template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
    bool Write(T value)
    {
        char bytes[sizeof(T)];
        auto raw = static_cast<typename std::make_unsigned<T>::type>(value);
        for (size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
        }
        return Write(bytes, sizeof(T));
    }
    template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
    bool Read(T& value)
    {
        unsigned char bytes[sizeof(T)];
        if (!Read(reinterpret_cast<char*>(bytes), sizeof(T))) {
            return false;
        }
        typename std::make_unsigned<T>::type raw = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            raw |= static_cast<decltype(raw)>(static_cast<decltype(raw)>(bytes[i]) << (8 * i));
        }
        value = static_cast<T>(raw);
        return true;
    }
    bool Write(bool value) { return Write(static_cast<uint8_t>(value ? 1 : 0)); }
    bool Read(bool& value);

    template <typename T>
    StreamBuffer& operator<<(const T& value)
    {
        Write(value);
        return *this;
    }
    template <typename T>
    StreamBuffer& operator>>(T& value)
    {
        Read(value);
        return *this;
    }

    // True when a read or write on this buffer has failed.
    bool ChkRWError() const { return status_ != ErrorStatus::ERROR_STATUS_OK; }
    ErrorStatus GetErrorStatus() const { return status_; }
    // "OK", "READ_ERROR" or "WRITE_ERROR".
    const char* GetErrorStatusRemark() const;
    // Successful writes so far.
    int32_t GetWcount() const { return wcount_; }

    const char* Data() const { return data_.data(); }
    size_t Size() const { return data_.size(); }
    size_t UnreadSize() const { return data_.size() - rpos_; }
    void Reset();

protected:
    std::vector<char> data_;
    size_t rpos_ = 0;
    int32_t wcount_ = 0;
    ErrorStatus status_ = ErrorStatus::ERROR_STATUS_OK;
};

}  // namespace Kovra
}  // namespace MIVO

#endif

#include "net_packet.h"
#include "stream_buffer.h"

#include <cstring>

namespace MIVO {
namespace Kovra {

bool StreamBuffer::Write(const char* data, size_t size)
{
    if (ChkRWError() || (data == nullptr && size != 0) || size > MAX_STREAM_BUF_SIZE - data_.size()) {
        status_ = ErrorStatus::ERROR_STATUS_WRITE;
        return false;
    }
    data_.insert(data_.end(), data, data + size);
    ++wcount_;
    return true;
}

bool StreamBuffer::Write(const std::string& text)
{
    // Length and bytes go in together or not at all.
    if (ChkRWError() || text.size() > MAX_STREAM_BUF_SIZE || sizeof(uint32_t) + text.size() > MAX_STREAM_BUF_SIZE - data_.size()) {
        status_ = ErrorStatus::ERROR_STATUS_WRITE;
        return false;
    }
    Write(static_cast<uint32_t>(text.size()));
    --wcount_;
    return Write(text.data(), text.size());
}

bool StreamBuffer::Read(char* data, size_t size)
{
    if (ChkRWError() || (data == nullptr && size != 0) || size > UnreadSize()) {
        status_ = ErrorStatus::ERROR_STATUS_READ;
        return false;
    }
    if (size != 0) {
        memcpy(data, data_.data() + rpos_, size);
    }
    rpos_ += size;
    return true;
}

bool StreamBuffer::Read(std::string& text)
{
    size_t start = rpos_;
    uint32_t length = 0;
    if (!Read(length)) {
        return false;
    }
    if (length > UnreadSize()) {
        rpos_ = start;
        status_ = ErrorStatus::ERROR_STATUS_READ;
        return false;
    }
    text.assign(data_.data() + rpos_, length);
    rpos_ += length;
    return true;
}

bool StreamBuffer::Read(bool& value)
{
    uint8_t byte = 0;
    if (!Read(byte)) {
        return false;
    }
    value = byte != 0;
    return true;
}

const char* StreamBuffer::GetErrorStatusRemark() const
{
    switch (status_) {
        case ErrorStatus::ERROR_STATUS_OK:
            return "OK";
        case ErrorStatus::ERROR_STATUS_READ:
            return "READ_ERROR";
        default:
            return "WRITE_ERROR";
    }
}

void StreamBuffer::Reset()
{
    data_.clear();
    rpos_ = 0;
    wcount_ = 0;
    status_ = ErrorStatus::ERROR_STATUS_OK;
}

std::vector<char> NetPacket::MakeData() const
{
    std::vector<char> bytes;
    bytes.reserve(PACKET_HEADER_SIZE + data_.size());
    StreamBuffer header;
    header.Write(static_cast<int32_t>(msgId_));
    header.Write(static_cast<uint32_t>(data_.size()));
    bytes.insert(bytes.end(), header.Data(), header.Data() + header.Size());
    bytes.insert(bytes.end(), data_.begin(), data_.end());
    return bytes;
}

bool NetPacket::Decode(const char* data, size_t size, NetPacket& packet)
{
    if (data == nullptr || size < PACKET_HEADER_SIZE) {
        return false;
    }
    StreamBuffer header;
    header.Write(data, PACKET_HEADER_SIZE);
    int32_t msgId = 0;
    uint32_t length = 0;
    header.Read(msgId);
    header.Read(length);
    if (length > MAX_STREAM_BUF_SIZE || length != size - PACKET_HEADER_SIZE) {
        return false;
    }
    packet = NetPacket(static_cast<MessageId>(msgId));
    return packet.Write(data + PACKET_HEADER_SIZE, length);
}

}  // namespace Kovra
}  // namespace MIVO

// Reading fuzz data as fields: numbers, then texts cut at a 0xff byte.
#ifndef MIVO_COOPERATION_FUZZ_INPUT_H
#define MIVO_COOPERATION_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int32_t Int32()
    {
        uint32_t value = 0;
        size_t take = size_ - offset_ < sizeof(value) ? size_ - offset_ : sizeof(value);
        if (take != 0) {
            memcpy(&value, data_ + offset_, take);
        }
        offset_ += take;
        return static_cast<int32_t>(value);
    }
    // Bytes up to the next 0xff (NUL bytes and "|" runs included).
    std::string Text()
    {
        std::string text;
        while (offset_ < size_ && data_[offset_] != 0xff) {
            text.push_back(static_cast<char>(data_[offset_++]));
        }
        if (offset_ < size_) {
            ++offset_;
        }
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

#endif

#ifndef QOLMA_SPAN_H
#define QOLMA_SPAN_H

#include <cstddef>

namespace qolma {

// A non-owning view of count elements starting at data.
template <typename T>
class Span {
public:
    constexpr Span() = default;
    constexpr Span(T* data, size_t size) : data_(data), size_(size) {}

    constexpr T* data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr T& operator[](size_t index) const { return data_[index]; }
    constexpr T* begin() const { return data_; }
    constexpr T* end() const { return data_ + size_; }

    // REQUIRES: offset <= size().
    constexpr Span SubSpan(size_t offset) const { return Span(data_ + offset, size_ - offset); }
    // REQUIRES: offset + count <= size().
    constexpr Span SubSpan(size_t offset, size_t count) const { return Span(data_ + offset, count); }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace qolma

#endif  // QOLMA_SPAN_H

// A growable byte ring with its own lock. Capacity doubles on demand up to a
// ceiling; a Put that would pass the ceiling is refused (-1).
#ifndef VUEBPF_RING_BUFFER_H
#define VUEBPF_RING_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <mutex>

struct iovec;

class RingBuffer {
public:
    enum MemAlignShift : uint32_t { B_ALIGN_SHIFT = 0, H_ALIGN_SHIFT = 1, W_ALIGN_SHIFT = 2, D_ALIGN_SHIFT = 3 };
    static constexpr std::size_t MIN_CAPACITY = 256;
    // Sizes are computed as signed 32-bit values, so the ring stays below 2 GiB.
    static constexpr std::size_t MAX_CAPACITY = std::size_t(1) << 30;

    RingBuffer(std::size_t capacity, MemAlignShift shift, std::size_t maxCapacity = MAX_CAPACITY);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    explicit operator bool();
    // Stores len bytes; returns len, 0 for len 0, -1 on failure or at the ceiling.
    int Put(const char* src, std::size_t len);
    // Stores the parts back to back as one run under one lock (all or
    // nothing); returns their total length, 0 when it is 0, or -1.
    int Put(const struct iovec* parts, int count);
    // Takes exactly len bytes; returns len, or 0 when fewer are buffered.
    std::size_t Get(char* dest, std::size_t len);
    template <typename T>
    int Peek(T* val)
    {
        std::lock_guard<std::mutex> lk(mtx_);
        return PeekLocked(reinterpret_cast<char*>(val), sizeof(T));
    }
    // Writes up to len buffered bytes to fd with one writev.
    ssize_t Write(int fd, std::size_t len);
    std::size_t GetDataSize();
    std::size_t GetCapacity();
    // For callers holding the lock.
    std::size_t FreeSize() const;
    std::size_t DataSize() const;
    int Resize();
    char* Allocate(std::size_t size);

private:
    int PeekLocked(char* dest, std::size_t len);
    // Copies len bytes at the tail; the caller has made room.
    int AppendLocked(const char* src, std::size_t len);

    char* buffer_ {nullptr};
    std::size_t bufSize_ {0};
    MemAlignShift alignShift_;
    std::size_t maxCapacity_;
    std::size_t head_ {0};
    std::size_t tail_ {0};
    std::mutex mtx_;
};

#endif  // VUEBPF_RING_BUFFER_H

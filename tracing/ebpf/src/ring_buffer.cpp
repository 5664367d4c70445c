/*
 * A growable byte ring that passes data from writers to a reader, with one mutex guarding the
 * buffer and both positions. Put appends at tail_, doubling the storage up to maxCapacity_ when
 * needed; Get and Write consume from head_. Equal positions mean empty, so at least one byte
 * always stays free. The helpers that take no lock themselves expect the caller to hold it.
 */
#include "ring_buffer.h"

#include <new>
#include <sys/uio.h>
#include <unistd.h>

#include "bounds_checked.h"

RingBuffer::RingBuffer(std::size_t capacity, MemAlignShift shift, std::size_t maxCapacity)
    : alignShift_(shift), maxCapacity_(maxCapacity)
{
    if (capacity <= MIN_CAPACITY) {
        capacity = MIN_CAPACITY;
    }
    // An unsupported alignment leaves the object without a buffer, which callers can detect
    // through operator bool.
    if (shift > D_ALIGN_SHIFT) {
        return;
    }
    // Rounds down to a multiple of the alignment: with shift 3, 1027 becomes 128 * 8 = 1024.
    bufSize_ = (capacity >> shift) << shift;
    buffer_ = Allocate(bufSize_);
    if (buffer_ == nullptr) {
        bufSize_ = 0;
    }
}

RingBuffer::~RingBuffer()
{
    delete[] buffer_;
}

RingBuffer::operator bool()
{
    std::lock_guard<std::mutex> lk(mtx_);
    return buffer_ != nullptr;
}

char* RingBuffer::Allocate(std::size_t size)
{
    if (alignShift_ > D_ALIGN_SHIFT) {
        return nullptr;
    }
    size = (size >> alignShift_) << alignShift_;
    if (size == 0) {
        return nullptr;
    }
    return new (std::nothrow) char[size];
}

std::size_t RingBuffer::DataSize() const
{
    // When the data wraps, tail_ is below head_: with size 16, head_ 12 and tail_ 4 there are 4 +
    // 16 - 12 = 8 bytes.
    return tail_ >= head_ ? tail_ - head_ : tail_ + bufSize_ - head_;
}

std::size_t RingBuffer::FreeSize() const
{
    return bufSize_ - DataSize();
}

std::size_t RingBuffer::GetDataSize()
{
    std::lock_guard<std::mutex> lk(mtx_);
    return buffer_ == nullptr ? 0 : DataSize();
}

std::size_t RingBuffer::GetCapacity()
{
    std::lock_guard<std::mutex> lk(mtx_);
    return bufSize_;
}

// Doubles the storage and straightens the data so that it starts at 0. On failure the old buffer
// and positions are untouched. With size 16, head_ 12 and 8 bytes stored, 4 are copied from the
// end and 4 from the front, giving head_ 0 and tail_ 8.
int RingBuffer::Resize()
{
    if (bufSize_ * 2 > maxCapacity_) {
        return -1;
    }
    std::size_t newSize = bufSize_ * 2;
    char* newBuf = Allocate(newSize);
    if (newBuf == nullptr) {
        return -1;
    }
    newSize = (newSize >> alignShift_) << alignShift_;
    std::size_t data = DataSize();
    if (head_ + data <= bufSize_) {
        if (data > 0 && memcpy_s(newBuf, newSize, buffer_ + head_, data) != EOK) {
            delete[] newBuf;
            return -1;
        }
    } else {
        std::size_t first = bufSize_ - head_;
        if (memcpy_s(newBuf, newSize, buffer_ + head_, first) != EOK ||
            memcpy_s(newBuf + first, newSize - first, buffer_, data - first) != EOK) {
            delete[] newBuf;
            return -1;
        }
    }
    delete[] buffer_;
    buffer_ = newBuf;
    bufSize_ = newSize;
    head_ = 0;
    tail_ = data;
    return 0;
}

int RingBuffer::Put(const char* src, std::size_t len)
{
    if (src == nullptr) {
        return -1;
    }
    struct iovec part = {const_cast<char*>(src), len};
    return Put(&part, 1);
}

// Stores all parts as one block or none. A single lock spans them, so other writers cannot get in
// between.
int RingBuffer::Put(const struct iovec* parts, int count)
{
    if (parts == nullptr || count < 0) {
        return -1;
    }
    std::size_t len = 0;
    for (int i = 0; i < count; ++i) {
        if (parts[i].iov_base == nullptr && parts[i].iov_len != 0) {
            return -1;
        }
        len += parts[i].iov_len;
        // The total is returned as an int, so it has to fit in one.
        if (len > static_cast<std::size_t>(INT32_MAX)) {
            return -1;
        }
    }
    if (len == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lk(mtx_);
    if (buffer_ == nullptr) {
        return -1;
    }
    // Equality also grows the buffer: 16 bytes into an empty ring of 16 would bring tail_ back to
    // head_ and look empty.
    while (FreeSize() <= len) {
        if (Resize() != 0) {
            return -1;
        }
    }
    std::size_t tail = tail_;
    for (int i = 0; i < count; ++i) {
        if (AppendLocked(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len) != 0) {
            // Withdraws the parts already appended; their bytes lie beyond tail_ and are never
            // read.
            tail_ = tail;
            return -1;
        }
    }
    return static_cast<int>(len);
}

// The caller must have made room first, as nothing here checks for unread data. With size 16,
// tail_ 12 and 8 bytes, 4 go to the end, 4 to the front, and tail_ becomes 20 % 16 = 4.
int RingBuffer::AppendLocked(const char* src, std::size_t len)
{
    if (len == 0) {
        return 0;
    }
    if (tail_ + len < bufSize_) {
        if (memcpy_s(buffer_ + tail_, bufSize_ - tail_, src, len) != EOK) {
            return -1;
        }
    } else {
        std::size_t first = bufSize_ - tail_;
        if (memcpy_s(buffer_ + tail_, first, src, first) != EOK ||
            (len > first && memcpy_s(buffer_, bufSize_, src + first, len - first) != EOK)) {
            return -1;
        }
    }
    tail_ = (tail_ + len) % bufSize_;
    return 0;
}

// Copies without consuming, and only if all len bytes are present; Get moves head_ afterwards.
int RingBuffer::PeekLocked(char* dest, std::size_t len)
{
    if (buffer_ == nullptr || DataSize() < len) {
        return -1;
    }
    if (head_ + len <= bufSize_) {
        return memcpy_s(dest, len, buffer_ + head_, len) == EOK ? 0 : -1;
    }
    std::size_t first = bufSize_ - head_;
    if (memcpy_s(dest, len, buffer_ + head_, first) != EOK ||
        memcpy_s(dest + first, len - first, buffer_, len - first) != EOK) {
        return -1;
    }
    return 0;
}

std::size_t RingBuffer::Get(char* dest, std::size_t len)
{
    if (dest == nullptr || len == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lk(mtx_);
    if (PeekLocked(dest, len) != 0) {
        return 0;
    }
    head_ = (head_ + len) % bufSize_;
    return len;
}

// Unlike Get, takes whatever is available up to len. Wrapped data goes out as two pieces in a
// single writev, without an extra copy. The lock is held throughout, so no Put can replace the
// buffer meanwhile.
ssize_t RingBuffer::Write(int fd, std::size_t len)
{
    if (fd < 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lk(mtx_);
    if (buffer_ == nullptr) {
        return 0;
    }
    std::size_t n = DataSize() < len ? DataSize() : len;
    if (n == 0) {
        return 0;
    }
    struct iovec vec[2];
    int cnt = 1;
    if (head_ + n <= bufSize_) {
        vec[0] = {buffer_ + head_, n};
    } else {
        vec[0] = {buffer_ + head_, bufSize_ - head_};
        vec[1] = {buffer_, n - (bufSize_ - head_)};
        cnt = 2;
    }
    ssize_t written = writev(fd, vec, cnt);
    if (written < 0) {
        return -1;
    }
    // Advances only by what the descriptor accepted, so after a short write the rest stays queued
    // for the next call.
    head_ = (head_ + static_cast<std::size_t>(written)) % bufSize_;
    return written;
}

#ifndef QOLMA_OS_H
#define QOLMA_OS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qolma::os {

// An error of the operating-system layer: an errno value or a message.
class Error {
public:
    explicit Error(int error_number) : value_(error_number) {}
    explicit Error(std::string message) : value_(std::move(message)) {}

    // The strerror_r text of the number, or a copy of the message.
    std::string ToString() const;

private:
    std::variant<int, std::string> value_;
};

namespace unix::file {

// A file descriptor; -1 for none. Does not close on destruction.
class File {
public:
    explicit File(int fd) : fd_(fd) {}
    int GetFd() const { return fd_; }
    bool IsValid() const { return fd_ != -1; }
    void Close();

private:
    int fd_;
};

}  // namespace unix::file

namespace file {

enum class Mode : uint32_t { READONLY = 0, WRITEONLY = 1, READWRITE = 2, READWRITECREATE = 3 };

// open(2) with the flags of mode and permission bits 0664; -1 on failure.
unix::file::File Open(std::string_view path, Mode mode);

}  // namespace file

namespace mem {

using Deleter = void (*)(void* address, size_t length);

void MmapDeleter(void* address, size_t length);

// An owned file mapping: the address of the requested data, its size and the
// distance from the start of the mapping to it. Releases the whole mapping on
// destruction.
class MapPtr {
public:
    MapPtr() = default;
    MapPtr(uint8_t* address, size_t size, size_t page_offset, Deleter deleter)
        : address_(address), size_(size), page_offset_(page_offset), deleter_(deleter)
    {
    }
    ~MapPtr() { Reset(); }
    MapPtr(MapPtr&& other) noexcept { *this = std::move(other); }
    MapPtr& operator=(MapPtr&& other) noexcept;
    MapPtr(const MapPtr&) = delete;
    MapPtr& operator=(const MapPtr&) = delete;

    uint8_t* Get() const { return address_; }
    size_t GetSize() const { return size_; }
    size_t GetPageOffset() const { return page_offset_; }
    void Reset();

private:
    uint8_t* address_ = nullptr;
    size_t size_ = 0;
    size_t page_offset_ = 0;
    Deleter deleter_ = nullptr;
};

// mmap of size bytes of file from offset (rounded down to a page); a null
// MapPtr on failure.
MapPtr MapFile(unix::file::File file, uint32_t protection, uint32_t flags, size_t size, size_t file_offset = 0,
               void* hint = nullptr);

// The cached page size, fetched once.
uint32_t GetPageSize();
// sysconf(_SC_PAGESIZE); a failure is fatal.
uint32_t GetPageSizeFromOs();

}  // namespace mem

namespace thread {
int GetCurrentThreadId();
}  // namespace thread

}  // namespace qolma::os

namespace qolma::utf {
// Length in bytes of a NUL-terminated MUTF-8 string, without the NUL.
size_t Mutf8Size(const uint8_t* mutf8);
}  // namespace qolma::utf

#endif  // QOLMA_OS_H

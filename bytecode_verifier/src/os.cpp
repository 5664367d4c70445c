/*
 * Wraps the system services the rest of the program uses: error text, opening and closing files,
 * memory mapping, page size and thread ids. MapFile produces a MapPtr that owns its mapping and
 * gives it back through a stored deleter in Reset. The page size is asked for once, during static
 * initialisation, and then reused by each mapping.
 */
#include "qolma/os.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "qolma/logger.h"

namespace qolma::os {

namespace {

// glibc's GNU strerror_r may return a static string and leave the buffer
// untouched, so its result is the text; the XSI form fills the buffer.
[[maybe_unused]] const char* StrerrorResult(int result, const char* buffer)
{
    return result == 0 ? buffer : "Unknown error";
}
// The return type of strerror_r selects the overload at compile time, so one of the two stays
// unused.
[[maybe_unused]] const char* StrerrorResult(const char* result, const char* /* buffer */) { return result; }

}  // namespace

std::string Error::ToString() const
{
    if (const auto* message = std::get_if<std::string>(&value_)) {
        return *message;
    }
    char buffer[256] = {};
    return std::string(StrerrorResult(strerror_r(std::get<int>(value_), buffer, sizeof(buffer)), buffer));
}

namespace unix::file {
void File::Close()
{
    // -1 marks a closed file, which makes a second Close harmless to a descriptor number the
    // system has since reused.
    if (fd_ != -1) {
        ::close(fd_);
        fd_ = -1;
    }
}
}  // namespace unix::file

namespace file {

unix::file::File Open(std::string_view path, Mode mode)
{
    int flags = 0;
    switch (mode) {
        case Mode::READONLY:
            flags = O_RDONLY;
            break;
        case Mode::WRITEONLY:
            // This mode empties an existing file. READWRITECREATE keeps the contents, and
            // READWRITE fails if the file does not exist.
            flags = O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Mode::READWRITE:
            flags = O_RDWR;
            break;
        case Mode::READWRITECREATE:
            flags = O_RDWR | O_CREAT;
            break;
        default:
            Unreachable();
    }
    // A string_view need not end in a zero byte, which open requires. If open fails, the returned
    // File holds -1.
    std::string terminated(path);
    return unix::file::File(::open(terminated.c_str(), flags, 0664));
}

}  // namespace file

namespace mem {

void MmapDeleter(void* address, size_t length)
{
    if (address != nullptr) {
        ::munmap(address, length);
    }
}

MapPtr& MapPtr::operator=(MapPtr&& other) noexcept
{
    // Without this test a self-move would unmap the memory and lose it.
    if (this != &other) {
        Reset();
        address_ = other.address_;
        size_ = other.size_;
        page_offset_ = other.page_offset_;
        deleter_ = other.deleter_;
        // Emptying the source leaves one owner, so the mapping is released once.
        other.address_ = nullptr;
        other.size_ = 0;
        other.page_offset_ = 0;
        other.deleter_ = nullptr;
    }
    return *this;
}

void MapPtr::Reset()
{
    if (address_ != nullptr && deleter_ != nullptr) {
        // Undoes the shift made in MapFile: munmap needs the page-aligned start and the length
        // counted from there.
        deleter_(address_ - page_offset_, size_ + page_offset_);
    }
    address_ = nullptr;
    size_ = 0;
    page_offset_ = 0;
    deleter_ = nullptr;
}

MapPtr MapFile(unix::file::File file, uint32_t protection, uint32_t flags, size_t size, size_t file_offset,
               void* hint)
{
    size_t page_size = GetPageSize();
    // mmap accepts only page-aligned offsets. With 4096-byte pages, offset 5000 and size 100,
    // rounded is 4096 and page_offset is 904, so 1004 bytes are mapped and the caller's pointer
    // starts 904 bytes in.
    size_t rounded = file_offset - file_offset % page_size;
    size_t page_offset = file_offset - rounded;
    void* result = ::mmap(hint, page_offset + size, static_cast<int>(protection), static_cast<int>(flags),
                          file.GetFd(), static_cast<off_t>(rounded));
    if (result == MAP_FAILED) {
        // Callers detect failure by the null address, which Reset also skips.
        return MapPtr(nullptr, 0, 0, MmapDeleter);
    }
    return MapPtr(static_cast<uint8_t*>(result) + page_offset, size, page_offset, MmapDeleter);
}

uint32_t GetPageSizeFromOs()
{
    long size = ::sysconf(_SC_PAGESIZE);
    if (size == -1) {
        QOLMA_LOG(FATAL, RUNTIME) << "Can't get page size from OS";
    }
    return static_cast<uint32_t>(size);
}

uint32_t GetPageSize()
{
    // Initialised on first use, so it also works when called from another static initialiser
    // before main.
    static const uint32_t page_size = GetPageSizeFromOs();
    return page_size;
}

namespace {

// The code-allocation unit's start-up work: nothing here reads the value,
// but a page-size failure ends the program before main.
struct PageSizeLog2 {
    PageSizeLog2()
    {
        uint32_t size = GetPageSize();
        // Counts halvings down to 1: a size of 4096 gives 12.
        while (size > 1) {
            size >>= 1U;
            ++value;
        }
    }
    uint32_t value = 0;
};
PageSizeLog2 g_page_size_log2 __attribute__((init_priority(2001)));

}  // namespace

}  // namespace mem

namespace thread {
int GetCurrentThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }
}  // namespace thread

}  // namespace qolma::os

namespace qolma::utf {
// Counts bytes, not characters, up to the first zero byte, so the input must be zero-terminated.
size_t Mutf8Size(const uint8_t* mutf8) { return std::strlen(reinterpret_cast<const char*>(mutf8)); }
}  // namespace qolma::utf

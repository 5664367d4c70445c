/*
 * Maps a window of a file into memory, described by offset_ and size_. Map() first checks and
 * completes the parameters, then opens or creates the file, then calls mmap; isNormed_ and
 * isMapped_ record how far this has come. The Change methods unmap and clear isNormed_, so the
 * next Map() checks everything again. The window (data_, size_) can be smaller than the mapped
 * region (rStart_ to rEnd_, both inclusive), which lets TurnNext() slide inside it. Nothing here
 * takes a lock, so callers must serialize access to an object.
 */
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "file_ex.h"
#include "utils_log.h"

namespace MIVO {
namespace Utils {

const off_t MappedFile::PAGE_SIZE = static_cast<off_t>(sysconf(_SC_PAGESIZE));

// Rounds up to whole pages: with 4096-byte pages 5000 becomes 8192, while 4096 and 0 stay as they
// are.
off_t MappedFile::RoundSize(off_t input)
{
    return (input % PAGE_SIZE == 0) ? input : (input / PAGE_SIZE + 1) * PAGE_SIZE;
}

MappedFile::MappedFile(const std::string& path, MapMode mode, off_t offset, off_t size, const char* hint)
    : path_(path), size_(size), offset_(offset), mode_(mode), hint_(hint)
{
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_),
      rStart_(other.rStart_),
      rEnd_(other.rEnd_),
      isMapped_(other.isMapped_),
      isNormed_(other.isNormed_),
      isNewFile_(other.isNewFile_),
      path_(std::move(other.path_)),
      size_(other.size_),
      offset_(other.offset_),
      mode_(other.mode_),
      fd_(other.fd_),
      mapProt_(other.mapProt_),
      mapFlag_(other.mapFlag_),
      openFlag_(other.openFlag_),
      hint_(other.hint_)
{
    // The source must forget the mapping and the fd, or its destructor would unmap and close what
    // this object now owns.
    other.Reset();
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    // Forced, so that a failed unmapping does not stop the old fd from being closed before the
    // fields are overwritten.
    Clear(true);
    data_ = other.data_;
    rStart_ = other.rStart_;
    rEnd_ = other.rEnd_;
    isMapped_ = other.isMapped_;
    isNormed_ = other.isNormed_;
    isNewFile_ = other.isNewFile_;
    path_ = std::move(other.path_);
    size_ = other.size_;
    offset_ = other.offset_;
    mode_ = other.mode_;
    fd_ = other.fd_;
    mapProt_ = other.mapProt_;
    mapFlag_ = other.mapFlag_;
    openFlag_ = other.openFlag_;
    hint_ = other.hint_;
    other.Reset();
    return *this;
}

MappedFile::~MappedFile()
{
    if (isMapped_ && !ReleaseRegion()) {
        UTILS_LOGW("%{public}s: File unmapping failed, it will be automatically                         unmapped "
                   "when the process is terminated.",
                   "~MappedFile");
    }
    if (fd_ != -1 && close(fd_) == -1) {
        UTILS_LOGE("%{public}s: Failed. Cannot close the file: %{public}s.", "~MappedFile", strerror(errno));
    }
}

// Makes path_ absolute if the file exists. ENOENT counts as success, and OpenFile() calls this
// again once it has created the file.
bool MappedFile::NormalizePath()
{
    char canonicalPath[PATH_MAX] = {0};
    if (realpath(path_.c_str(), canonicalPath) == nullptr) {
        if (errno != ENOENT) {
            UTILS_LOGE("%{public}s get realpath failed.", "NormalizePath");
            return false;
        }
        return true;  // created later
    }
    path_ = canonicalPath;
    return true;
}

// Limits the size to the pages that the file occupies beyond offset_. With 4096-byte pages, a file
// of 10000 bytes and offset 4096, max is 12288 - 4096 = 8192, so a request for 20000 becomes 8192.
// An offset of 12288 leaves 0 and is refused, as is an empty file.
bool MappedFile::ValidMappedSize(off_t& targetSize, const struct stat& stb)
{
    off_t max = RoundSize(stb.st_size) - offset_;
    if (max <= 0) {
        UTILS_LOGE("%{public}s: Failed. Invalid params. Specified size: %{public}lld, File size: %{public}lld",
                   "NormalizeSize", static_cast<long long>(targetSize), static_cast<long long>(stb.st_size));
        return false;
    }
    if (targetSize > max) {
        targetSize = max;
    }
    return true;
}

bool MappedFile::NormalizeSize()
{
    if (size_ == 0 || size_ < DEFAULT_LENGTH) {
        UTILS_LOGE("%{public}s: Failed. Invalid mapping size: %{public}lld", "NormalizeSize",
                   static_cast<long long>(size_));
        return false;
    }
    errno = 0;
    if (!NormalizePath()) {
        UTILS_LOGE("%{public}s normalize path failed. %{public}s", "NormalizeSize", strerror(errno));
        return false;
    }
    if (!FileExists(path_)) {
        if ((static_cast<uint8_t>(mode_) & static_cast<uint8_t>(MapMode::CREATE_IF_ABSENT)) == 0) {
            UTILS_LOGE("%{public}s: Failed. %{public}s", "NormalizeSize", strerror(errno));
            return false;
        }
        // A new file has no length to go by, so the default becomes one page. isNewFile_ then has
        // OpenFile() extend the file to fit the window.
        if (size_ == DEFAULT_LENGTH) {
            size_ = PAGE_SIZE;
        }
        isNewFile_ = true;
        return true;
    }
    struct stat stb = {};
    if (stat(path_.c_str(), &stb) != 0) {
        UTILS_LOGW("%{public}s: Failed. Get file size failed! Mapped size will be that of a page.", "NormalizeSize");
        size_ = PAGE_SIZE;
    }
    if (size_ == DEFAULT_LENGTH) {
        size_ = stb.st_size;
    }
    return ValidMappedSize(size_, stb);
}

void MappedFile::NormalizeMode()
{
    // Bits outside this mask are dropped from mode_ for good. With none of the three set, the
    // mapping is shared and writable.
    uint8_t bits = static_cast<uint8_t>(mode_) & (2 | 4 | 8);
    mode_ = static_cast<MapMode>(bits);
    openFlag_ = O_CLOEXEC | O_RDONLY;
    if (bits == 0) {
        mapProt_ = PROT_READ | PROT_WRITE;
        mapFlag_ = MAP_SHARED;
        openFlag_ = O_RDWR | O_CLOEXEC;
        return;
    }
    // With MAP_PRIVATE, writes go to private copies of the pages and do not reach the file.
    mapFlag_ = (bits & static_cast<uint8_t>(MapMode::PRIVATE)) != 0 ? MAP_PRIVATE : MAP_SHARED;
    if ((bits & static_cast<uint8_t>(MapMode::READ_ONLY)) != 0) {
        mapProt_ = PROT_READ;
    } else {
        mapProt_ = PROT_READ | PROT_WRITE;
        openFlag_ = O_RDWR | O_CLOEXEC;
    }
    if ((bits & static_cast<uint8_t>(MapMode::CREATE_IF_ABSENT)) != 0) {
        openFlag_ |= O_CREAT;
    }
}

// ERR_INVALID_OPERATION here means that the parameters were already normalized; Map() takes it as
// success.
ErrCode MappedFile::Normalize()
{
    if (isNormed_) {
        return static_cast<ErrCode>(ERR_INVALID_OPERATION);
    }
    // mmap accepts only offsets that are multiples of the page size.
    if (offset_ < 0 || offset_ % PAGE_SIZE != 0) {
        UTILS_LOGE("%{public}s: Failed. Invalid offset: %{public}lld", "Normalize", static_cast<long long>(offset_));
        return static_cast<ErrCode>(ERR_INVALID_VALUE);
    }
    if (!NormalizeSize()) {
        UTILS_LOGE("%{public}s: Failed. Cannot normalize size.", "Normalize");
        return static_cast<ErrCode>(ERR_INVALID_VALUE);
    }
    NormalizeMode();
    isNormed_ = true;
    return MAPPED_FILE_ERR_OK;
}

bool MappedFile::OpenFile()
{
    int fd = open(path_.c_str(), openFlag_, S_IRWXU | S_IRGRP | S_IROTH);
    if (fd == -1) {
        UTILS_LOGE("%{public}s: Failed. Cannot open file - %{public}s.", "OpenFile", strerror(errno));
        return false;
    }
    if (!isNewFile_) {
        fd_ = fd;
        return true;
    }
    if (!NormalizePath()) {
        UTILS_LOGE("%{public}s normalize path failed. %{public}s", "OpenFile", strerror(errno));
        close(fd);
        return false;
    }
    // A new file is empty, and touching mapped pages beyond its end raises SIGBUS, so it is
    // extended to the end of the window: size 4096 at offset 8192 gives 12288 bytes.
    off_t length = (size_ == DEFAULT_LENGTH ? 0 : size_) + offset_;
    if (ftruncate(fd, length) == -1) {
        // close() and unlink() may overwrite errno, so the ftruncate error is kept for the caller.
        // Removing the file lets a later attempt start again from an absent one.
        int saved = errno;
        if (close(fd) == -1) {
            UTILS_LOGW("%{public}s: Failed. Cannot close the file: %{public}s.", "OpenFile", strerror(errno));
        }
        if (unlink(path_.c_str()) == -1) {
            UTILS_LOGW("%{public}s: Failed. Cannot unlink the file: %{public}s.", "OpenFile", strerror(errno));
        }
        errno = saved;
        return false;
    }
    isNewFile_ = false;
    fd_ = fd;
    return true;
}

ErrCode MappedFile::Map()
{
    if (isMapped_) {
        return static_cast<ErrCode>(ERR_INVALID_OPERATION);
    }
    ErrCode res = Normalize();
    if (res != MAPPED_FILE_ERR_OK && res != static_cast<ErrCode>(ERR_INVALID_OPERATION)) {
        return res;
    }
    if (fd_ == -1 && !OpenFile()) {
        return MAPPED_FILE_ERR_FAILED;
    }
    void* addr = mmap(const_cast<char*>(hint_), static_cast<size_t>(size_), mapProt_, mapFlag_, fd_, offset_);
    // The hint is only a wish for an address. If mapping with it fails, it is dropped for good and
    // the kernel chooses.
    if (addr == MAP_FAILED && hint_ != nullptr) {
        UTILS_LOGW("%{public}s: Mapping Failed. %{public}s, retry with a null hint.", "Map", strerror(errno));
        hint_ = nullptr;
        addr = mmap(nullptr, static_cast<size_t>(size_), mapProt_, mapFlag_, fd_, offset_);
    }
    if (addr == MAP_FAILED) {
        UTILS_LOGE("%{public}s: Mapping Failed. %{public}s", "Map", strerror(errno));
        return MAPPED_FILE_ERR_FAILED;
    }
    data_ = rStart_ = static_cast<char*>(addr);
    // Points at the last byte of the last page, not past it: for size 5000 and 4096-byte pages it
    // is rStart_ + 8191.
    rEnd_ = rStart_ + RoundSize(size_) - 1;
    isMapped_ = true;
    return MAPPED_FILE_ERR_OK;
}

// Takes the length from the region's bounds and not from size_, which may describe a smaller
// window within it. On failure the fields stay as they were, so the call can be repeated. The fd
// stays open, which lets a later Map() reuse it.
bool MappedFile::ReleaseRegion()
{
    if (!isNormed_) {
        UTILS_LOGW("%{public}s. Try unmapping with params changed.", "Unmap");
    }
    if (munmap(rStart_, static_cast<size_t>(rEnd_ - rStart_ + 1)) == -1) {
        return false;
    }
    data_ = rStart_ = rEnd_ = nullptr;
    isMapped_ = false;
    return true;
}

ErrCode MappedFile::Unmap()
{
    if (!isMapped_) {
        return static_cast<ErrCode>(ERR_INVALID_OPERATION);
    }
    return ReleaseRegion() ? MAPPED_FILE_ERR_OK : MAPPED_FILE_ERR_FAILED;
}

ErrCode MappedFile::TurnNext()
{
    if (!isNormed_) {
        return static_cast<ErrCode>(ERR_INVALID_OPERATION);
    }
    struct stat stb = {};
    if (stat(path_.c_str(), &stb) != 0) {
        return MAPPED_FILE_ERR_FAILED;
    }
    off_t next = offset_ + (size_ == DEFAULT_LENGTH ? 0 : size_);
    if (next >= stb.st_size) {
        return static_cast<ErrCode>(ERR_INVALID_OPERATION);
    }
    if (!isMapped_) {
        offset_ += PAGE_SIZE;
        isNormed_ = false;
        return MAPPED_FILE_ERR_OK;
    }
    // With size_ 1000 in a region of 4096 bytes, the window starts move through 1000, 2000 and
    // 3000 to 4000. There it would end at 4999, past 4095, so size_ is cut to 4095 - 3999 = 96.
    // The region's end is a page boundary, so the next call has an aligned offset for its new
    // mapping.
    char* windowEnd = data_ + size_ - 1;
    if (windowEnd < rEnd_) {
        // Still room in the region: slide without a system call.
        data_ += size_;
        offset_ += size_;
        if (data_ + size_ - 1 > rEnd_) {
            size_ = rEnd_ - windowEnd;
        }
        return MAPPED_FILE_ERR_OK;
    }

    off_t oldSize = size_;
    off_t oldOffset = offset_;
    const char* oldHint = hint_;
    // The last window shrinks to what the file has left: for 10000 bytes and next at 8192, a size
    // of 4096 becomes 1808.
    if (next + size_ > stb.st_size) {
        size_ = stb.st_size - next;
    }
    offset_ = next;
    // Asks for the same address again; it must be read before ReleaseRegion() sets rStart_ to
    // null.
    hint_ = rStart_;
    isNormed_ = false;
    ErrCode res = ReleaseRegion() ? Map() : MAPPED_FILE_ERR_FAILED;
    if (res == MAPPED_FILE_ERR_OK) {
        return res;
    }
    UTILS_LOGE("%{public}s Failed. Fail to UnMap/Resize.", "TurnNext");
    // Restores the description of the old window so that a later Map() can bring it back; the
    // region itself may already have been released.
    size_ = oldSize;
    offset_ = oldOffset;
    hint_ = oldHint;
    isNormed_ = true;
    return res;
}

ErrCode MappedFile::Resize()
{
    if (isMapped_) {
        return static_cast<ErrCode>(ERR_INVALID_OPERATION);
    }
    return Map();
}

// Resizes a mapped window in place. With sync the file is extended first when the window grows
// beyond it; without sync the new size is cut to the file's last page. Shrinking never shortens
// the file.
ErrCode MappedFile::Resize(off_t newSize, bool sync)
{
    if (newSize == DEFAULT_LENGTH) {
        struct stat stb = {};
        if (stat(path_.c_str(), &stb) != 0) {
            UTILS_LOGW("%{public}s: Failed. Get file size failed! Mapped size will be that of a page.", "Resize");
            newSize = PAGE_SIZE;
        } else {
            // The rest of the file: the window starts at offset_.
            newSize = stb.st_size - offset_;
        }
    }
    if (newSize <= 0 || newSize == size_ || !isMapped_) {
        return static_cast<ErrCode>(ERR_INVALID_OPERATION);
    }
    if (!sync) {
        struct stat stb = {};
        if (stat(path_.c_str(), &stb) != 0) {
            UTILS_LOGW("%{public}s: Failed. Cannot get file size: %{public}s.", "Resize", strerror(errno));
            return static_cast<ErrCode>(ERR_INVALID_OPERATION);
        }
        off_t max = RoundSize(stb.st_size) - offset_;
        if (max <= 0) {
            return static_cast<ErrCode>(ERR_INVALID_VALUE);
        }
        if (newSize > max) {
            newSize = max;
        }
    } else if (newSize > size_ && !SyncFileSize(newSize)) {
        return MAPPED_FILE_ERR_FAILED;
    }
    // A window slid inside its region keeps its place in it.
    off_t lead = data_ - rStart_;
    // The mapping starts lead bytes before the window, so it must cover both. With lead 1000 and
    // newSize 6000 it asks for 7000 bytes, and rEnd_ becomes rStart_ + 8191 for 4096-byte pages.
    // MREMAP_MAYMOVE may move the region, so pointers into it taken earlier become invalid.
    void* addr = mremap(rStart_, static_cast<size_t>(rEnd_ - rStart_ + 1), static_cast<size_t>(lead + newSize),
                        MREMAP_MAYMOVE);
    if (addr == MAP_FAILED) {
        return MAPPED_FILE_ERR_FAILED;
    }
    rStart_ = static_cast<char*>(addr);
    data_ = rStart_ + lead;
    size_ = newSize;
    rEnd_ = rStart_ + RoundSize(lead + newSize) - 1;
    return MAPPED_FILE_ERR_OK;
}

bool MappedFile::SyncFileSize(off_t newSize)
{
    if (newSize <= size_) {
        return true;
    }
    struct stat stb = {};
    if (stat(path_.c_str(), &stb) != 0) {
        return false;
    }
    if (stb.st_size >= newSize + offset_) {
        UTILS_LOGW("%{public}s: Failed. Unextend file size, no need to sync.", "SyncFileSize");
        return true;
    }
    // The window starts at offset_, so the file must reach beyond newSize: 8192 at offset 4096
    // needs 12288 bytes.
    return ftruncate(fd_, newSize + offset_) == 0;
}

ErrCode MappedFile::Clear(bool force)
{
    if (isMapped_ && !ReleaseRegion() && !force) {
        return MAPPED_FILE_ERR_FAILED;
    }
    if (fd_ != -1) {
        int ret = close(fd_);
        // Forgotten even if close() failed, since the number may soon belong to another open file
        // and must not be closed twice.
        fd_ = -1;
        if (ret == -1) {
            return MAPPED_FILE_ERR_FAILED;
        }
    }
    Reset();
    return MAPPED_FILE_ERR_OK;
}

// Only forgets state and releases nothing, so the mapping and the fd must have been released or
// handed over before.
void MappedFile::Reset()
{
    data_ = rStart_ = rEnd_ = nullptr;
    isMapped_ = isNormed_ = isNewFile_ = false;
    path_.clear();
    mode_ = MapMode::DEFAULT;
    size_ = DEFAULT_LENGTH;
    offset_ = 0;
    fd_ = -1;
    mapProt_ = mapFlag_ = openFlag_ = 0;
    hint_ = nullptr;
}

// Returns false from the method using it if unmapping fails, so it has to come before any
// parameter is changed.
#define MIVO_UNMAP_FOR_CHANGE(opName)                  \
    do {                                               \
        if (isMapped_ && !ReleaseRegion()) {           \
            UTILS_LOGW("%{public}s: Change params failed. Unmapping failed.", opName);  \
            return false;                              \
        }                                              \
    } while (0)

// False means that the offset was already set or that unmapping failed. The new value is not
// checked here but in the next Normalize().
bool MappedFile::ChangeOffset(off_t offset)
{
    if (offset == offset_) {
        return false;
    }
    MIVO_UNMAP_FOR_CHANGE("ChangeOffset");
    offset_ = offset;
    isNormed_ = false;
    return true;
}

bool MappedFile::ChangeSize(off_t size)
{
    if (size == size_ || (size <= 0 && size != DEFAULT_LENGTH)) {
        return false;
    }
    MIVO_UNMAP_FOR_CHANGE("ChangeSize");
    size_ = size;
    isNormed_ = false;
    return true;
}

bool MappedFile::ChangePath(const std::string& path)
{
    if (path == path_) {
        return false;
    }
    MIVO_UNMAP_FOR_CHANGE("ChangePath");
    // The fd belongs to the old path, and Map() opens a file only when fd_ is -1.
    if (fd_ != -1) {
        if (close(fd_) == -1) {
            UTILS_LOGW("%{public}s: Failed. Cannot close the file: %{public}s.", "ChangePath", strerror(errno));
            return false;
        }
        fd_ = -1;
    }
    path_ = path;
    isNormed_ = false;
    return true;
}

bool MappedFile::ChangeHint(const char* hint)
{
    if (hint == hint_) {
        return false;
    }
    MIVO_UNMAP_FOR_CHANGE("ChangeHint");
    hint_ = hint;
    isNormed_ = false;
    return true;
}

bool MappedFile::ChangeMode(MapMode mode)
{
    if (mode == mode_) {
        return false;
    }
    MIVO_UNMAP_FOR_CHANGE("ChangeMode");
    mode_ = mode;
    isNormed_ = false;
    return true;
}

#undef MIVO_UNMAP_FOR_CHANGE

}  // namespace Utils
}  // namespace MIVO

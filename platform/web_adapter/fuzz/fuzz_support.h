// The fuzz targets' scratch file: bytes written to a memfd, named by its
// /proc path, so no disk file is left behind.
#ifndef MIVO_PEXA_FUZZ_SUPPORT_H
#define MIVO_PEXA_FUZZ_SUPPORT_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace MIVO {
namespace Pexa {

class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("web_fuzz", MFD_CLOEXEC))
    {
        size_t done = 0;
        while (fd_ >= 0 && done < size) {
            ssize_t put = write(fd_, data + done, size - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<size_t>(put);
        }
    }
    ~MemoryFile()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif

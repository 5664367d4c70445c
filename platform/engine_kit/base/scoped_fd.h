// Owns one file descriptor and closes it.
#ifndef ENGINE_KIT_BASE_SCOPED_FD_H
#define ENGINE_KIT_BASE_SCOPED_FD_H

#include <unistd.h>

#include <utility>

namespace base {

class ScopedFD {
public:
    ScopedFD() = default;
    explicit ScopedFD(int fd) : fd_(fd) {}
    ~ScopedFD() { reset(); }
    ScopedFD(ScopedFD&& o) noexcept : fd_(o.release()) {}
    ScopedFD& operator=(ScopedFD&& o) noexcept
    {
        if (this != &o) reset(o.release());
        return *this;
    }
    ScopedFD(const ScopedFD&) = delete;
    ScopedFD& operator=(const ScopedFD&) = delete;

    int get() const { return fd_; }
    bool is_valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace base

#endif

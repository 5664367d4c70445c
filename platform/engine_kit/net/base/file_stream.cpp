/*
 * Opens and reads files for the network layer through owned descriptors. Plain paths go to open(2)
 * and datashare URIs to the platform's opener.
 */
#include "net/base/file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/files/file_util.h"

namespace net {

int FileStream::Open(const base::FilePath& path, int open_flags)
{
    if (path.IsDatashareUri()) {
        fd_ = base::OpenDatashareFile(path);
    } else {
        int fd;
        // A signal can interrupt the call before it has opened anything, so it is tried again.
        do {
            fd = ::open(path.value().c_str(), open_flags | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        fd_.reset(fd);
    }
    return fd_.is_valid() ? OK : ERR_FILE_NOT_FOUND;
}

int FileStream::Read(char* buffer, int length)
{
    // A negative length would turn into a huge size_t in the cast below.
    if (!fd_.is_valid() || length < 0) return ERR_FAILED;
    ssize_t n;
    do {
        n = ::read(fd_.get(), buffer, static_cast<size_t>(length));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? ERR_FAILED : static_cast<int>(n);
}

base::ScopedFD OpenFileForUpload(const base::FilePath& path)
{
    if (path.IsDatashareUri()) return base::OpenDatashareFile(path);
    return base::ScopedFD(::open(path.value().c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace net

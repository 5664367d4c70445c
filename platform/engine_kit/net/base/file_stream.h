// A file read by the network layer (file uploads, file URLs); a datashare
// URI opens through the platform's datashare opener.
#ifndef ENGINE_KIT_NET_BASE_FILE_STREAM_H
#define ENGINE_KIT_NET_BASE_FILE_STREAM_H

#include "base/files/file_path.h"
#include "base/scoped_fd.h"

namespace net {

constexpr int OK = 0;
constexpr int ERR_FAILED = -2;
constexpr int ERR_FILE_NOT_FOUND = -6;

class FileStream {
public:
    // open_flags as open(2) takes them; a datashare URI is always read-only.
    int Open(const base::FilePath& path, int open_flags);
    // Bytes read, 0 at the end, or a net error.
    int Read(char* buffer, int length);
    bool IsOpen() const { return fd_.is_valid(); }
    void Close() { fd_.reset(); }

private:
    base::ScopedFD fd_;
};

// The read-only descriptor of a file a request uploads.
base::ScopedFD OpenFileForUpload(const base::FilePath& path);

}  // namespace net

#endif

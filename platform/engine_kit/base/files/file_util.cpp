#include "base/files/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace base {
namespace {

std::mutex g_opener_mutex;
DatashareOpener g_opener;

ScopedFD OpenForRead(const FilePath& path)
{
    if (path.IsDatashareUri()) return OpenDatashareFile(path);
    int fd;
    do {
        fd = ::open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return ScopedFD(fd);
}

}  // namespace

void SetDatashareOpener(DatashareOpener opener)
{
    std::lock_guard<std::mutex> lock(g_opener_mutex);
    g_opener = std::move(opener);
}

ScopedFD OpenDatashareFile(const FilePath& uri)
{
    DatashareOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_opener_mutex);
        opener = g_opener;
    }
    return opener ? opener(uri) : ScopedFD();
}

bool PathExists(const FilePath& path)
{
    if (path.IsDatashareUri()) return OpenDatashareFile(path).is_valid();  // closed again here
    return ::access(path.value().c_str(), F_OK) == 0;
}

bool ReadFileToStringWithMaxSize(const FilePath& path, std::string* contents, size_t max_size)
{
    if (contents) contents->clear();
    FILE* file = nullptr;
    if (path.IsDatashareUri()) {
        ScopedFD fd = OpenDatashareFile(path);
        if (!fd.is_valid()) return false;
        file = ::fdopen(fd.get(), "rb");
        if (file) fd.release();
    } else {
        file = std::fopen(path.value().c_str(), "rbe");
    }
    if (!file) return false;
    char buffer[65536];
    size_t total = 0;
    bool ok = true;
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        if (n == 0) {
            ok = !std::ferror(file);
            break;
        }
        size_t keep = n;
        if (total + n > max_size) {
            keep = max_size - total;
            ok = false;
        }
        if (contents) contents->append(buffer, keep);
        total += keep;
        if (!ok) break;
    }
    std::fclose(file);
    return ok;
}

bool ReadFileToString(const FilePath& path, std::string* contents)
{
    return ReadFileToStringWithMaxSize(path, contents, static_cast<size_t>(-1));
}

bool GetFileInfo(const FilePath& path, FileInfo* info)
{
    struct stat st;
    if (path.IsDatashareUri()) {
        ScopedFD fd = OpenDatashareFile(path);
        if (!fd.is_valid() || ::fstat(fd.get(), &st) != 0) return false;
    } else if (::stat(path.value().c_str(), &st) != 0) {
        return false;
    }
    info->size = st.st_size;
    info->is_directory = S_ISDIR(st.st_mode);
    info->last_modified_s = st.st_mtime;
    return true;
}

bool CopyFile(const FilePath& from, const FilePath& to)
{
    ScopedFD in = OpenForRead(from);
    if (!in.is_valid()) return false;
    ScopedFD out(::open(to.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.is_valid()) return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

}  // namespace base

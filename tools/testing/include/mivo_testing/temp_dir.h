// A scratch directory for a test or a fuzz target: made fresh under
// $TMPDIR (/tmp when unset) and removed with all it holds when the object
// goes, also when an assertion ends the test early. Fuzz targets keep one
// in a function-local static, removed at exit. Only the process that made
// it removes it: a forked child that exits through destructors leaves its
// parent's directory alone.
#ifndef MIVO_TESTING_TEMP_DIR_H
#define MIVO_TESTING_TEMP_DIR_H

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace MIVO {
namespace testing {

class TempDir {
public:
    // The directory is <$TMPDIR>/<prefix>_XXXXXX. A failure throws
    // std::system_error naming the pattern and errno's text: GoogleTest
    // reports it as the test's failure, elsewhere it ends the process with
    // that text. Never an empty or null path.
    explicit TempDir(const std::string& prefix = "mivo_test")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (base != nullptr && base[0] != '\0') ? base : "/tmp";
        pattern += "/" + prefix + "_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "TempDir: mkdtemp " + pattern);
        }
        path_ = buffer.data();
        owner_ = ::getpid();
    }

    ~TempDir() { Remove(); }

    TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, std::string())), owner_(other.owner_) {}
    TempDir& operator=(TempDir&& other) noexcept
    {
        if (this != &other) {
            Remove();
            path_ = std::exchange(other.path_, std::string());
            owner_ = other.owner_;
        }
        return *this;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

    // The path of name inside the directory (nothing is made).
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    void Remove() noexcept
    {
        if (!path_.empty() && owner_ == ::getpid()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
            path_.clear();
        }
    }

    std::string path_;
    pid_t owner_ = 0;
};

}  // namespace testing
}  // namespace MIVO

#endif

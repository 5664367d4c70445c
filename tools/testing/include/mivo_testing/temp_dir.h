// A scratch directory for a test or a fuzz target: made fresh under
// $TMPDIR (/tmp when unset) and removed with all it holds when the object
// goes, also when an assertion ends the test early. Fuzz targets keep one
// in a function-local static, removed at exit.
#ifndef MIVO_TESTING_TEMP_DIR_H
#define MIVO_TESTING_TEMP_DIR_H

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
    }

    ~TempDir() { Remove(); }

    TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}
    TempDir& operator=(TempDir&& other) noexcept
    {
        if (this != &other) {
            Remove();
            path_ = std::exchange(other.path_, std::string());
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
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
            path_.clear();
        }
    }

    std::string path_;
};

}  // namespace testing
}  // namespace MIVO

#endif

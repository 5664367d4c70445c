// Runs MappedFile operation sequences on a temporary file and checks, after
// every step, that a mapped window shows the file's bytes at
// [offset, offset + size) (zeros past the end of file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mapped_file.h"
#include "mivo_testing/temp_dir.h"

using MIVO::Utils::MapMode;
using MIVO::Utils::MappedFile;

namespace {

// Decodes fuzzer bytes into a starting file, mapping parameters and up to 64 operations on one
// mapping object. Every choice comes from a single Input cursor; once it runs dry it yields zeros,
// so decoding cannot fail midway, and the step loop stops. Most results are ignored because a
// refused operation is a legal outcome; a wrong window ends in abort, which libFuzzer reports as a
// crash. The privateWrites flag carries knowledge from the write step to CheckWindow.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

const std::string& WorkDir()
{
    // Removed at exit.
    static const MIVO::testing::TempDir dir("mivo_mapped_fuzz");
    return dir.path();
}

// The -1 for a missing file makes the callers' comparisons treat no position as lying inside it.
off_t FileSize(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

void CheckWindow(const MappedFile& mf, const std::string& path, bool privateWrites)
{
    // After a write to a private mapping the file no longer predicts the window, so there is
    // nothing to compare with.
    if (!mf.IsMapped() || privateWrites) {
        return;
    }
    off_t fileSize = FileSize(path);
    std::vector<char> expected(static_cast<size_t>(mf.Size()), '\0');
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        abort();
    }
    // Bytes of the window backed by the file; the rest of expected stays zero. A 5000-byte file
    // seen at offset 4096 with size 4096 gives 904 file bytes and 3192 zeros.
    off_t inFile = fileSize - mf.StartOffset();
    if (inFile > mf.Size()) {
        inFile = mf.Size();
    }
    if (inFile > 0 && pread(fd, expected.data(), static_cast<size_t>(inFile), mf.StartOffset()) != inFile) {
        abort();
    }
    close(fd);
    if (mf.End() > mf.RegionEnd() || mf.Begin() < mf.RegionStart()) {
        fprintf(stderr, "window outside its region\n");
        abort();
    }
    if (memcmp(mf.Begin(), expected.data(), expected.size()) != 0) {
        fprintf(stderr, "window at %lld+%lld differs from the file\n", static_cast<long long>(mf.StartOffset()),
                static_cast<long long>(mf.Size()));
        abort();
    }
}

off_t PickSize(Input& in)
{
    switch (in.Byte() % 6) {
        case 0:
            return -1;
        case 1:
            return MappedFile::PAGE_SIZE * (1 + in.Byte() % 4);
        case 2:
            return 0;
        default:
            return 1 + in.Word() % 20000;
    }
}

off_t PickOffset(Input& in)
{
    uint8_t b = in.Byte();
    // Bytes such as 15 or 31 pass through as unaligned offsets; others give zero to four pages, so
    // 32 gives two.
    return b % 16 == 15 ? static_cast<off_t>(b) : MappedFile::PAGE_SIZE * (b % 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    std::string path = WorkDir() + "/file";
    // Drops the file left by the previous input, so a drawn size of 0 starts with no file at all.
    unlink(path.c_str());
    size_t fileSize = in.Word() % 20000;
    if (fileSize > 0) {
        std::string content(fileSize, '\0');
        for (size_t i = 0; i < fileSize; ++i) {
            // Neighbouring bytes differ, and so do equal positions in different pages, so a window
            // mapped at the wrong page shows up.
            content[i] = static_cast<char>('a' + (i * 31 + fileSize) % 26);
        }
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            abort();
        }
        close(fd);
    }
    // The mask keeps the PRIVATE, READ_ONLY and CREATE_IF_ABSENT bits in any combination.
    MapMode mode = static_cast<MapMode>(in.Byte() & 0xE);
    MappedFile mf(path, mode, PickOffset(in), PickSize(in));
    bool privateWrites = false;

    for (int step = 0; step < 64 && !in.Empty(); ++step) {
        switch (in.Byte() % 12) {
            case 0:
                if (mf.Map() == MIVO::Utils::MAPPED_FILE_ERR_OK) {
                    privateWrites = false;  // a fresh private copy
                }
                break;
            case 1:
                mf.Unmap();
                break;
            case 2:
                mf.TurnNext();
                break;
            case 3:
                mf.Resize(PickSize(in), (in.Byte() & 1) != 0);
                break;
            case 4:
                if (mf.Resize() == MIVO::Utils::MAPPED_FILE_ERR_OK) {
                    privateWrites = false;
                }
                break;
            case 5:
                mf.ChangeOffset(PickOffset(in));
                break;
            case 6:
                mf.ChangeSize(PickSize(in));
                break;
            case 7:
                mf.ChangeMode(static_cast<MapMode>(in.Byte() & 0xE));
                break;
            case 8:
                mf.ChangeHint(in.Byte() % 2 ? nullptr : reinterpret_cast<const char*>(0x7f0000000000));
                break;
            case 9: {
                // Write one byte through a writable window, inside the file.
                uint8_t m = static_cast<uint8_t>(mf.GetMode());
                // Drawn before the test so that the step uses the same input whether or not the
                // write happens.
                uint16_t at = in.Word();
                if (mf.IsMapped() && (m & 4) == 0 && mf.Size() > 0) {
                    off_t pos = at % mf.Size();
                    // A byte stored past the end of file would never reach the file, yet
                    // CheckWindow expects zero there.
                    if (mf.StartOffset() + pos < FileSize(mf.GetPath())) {
                        mf.Begin()[pos] = static_cast<char>('A' + at % 26);
                        privateWrites = privateWrites || (m & 2) != 0;
                    }
                }
                break;
            }
            case 10:
                mf.Normalize();
                break;
            default: {
                // Moves out and back, exercising both move operations; the check below then needs
                // the mapping intact.
                MappedFile moved(std::move(mf));
                mf = std::move(moved);
                break;
            }
        }
        if (mf.IsMapped()) {
            CheckWindow(mf, mf.GetPath(), privateWrites);
        }
    }
    return 0;
}

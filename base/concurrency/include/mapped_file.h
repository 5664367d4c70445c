// A window of a file mapped into memory.
//
// Parameters (path, mode, page-aligned offset, size or -1 for the rest of
// the file) are normalised lazily by the first Map. A missing file can be
// created at the requested size. The window can move forward (TurnNext),
// grow or shrink (Resize), and each Change* call unmaps it for new
// parameters. Movable, not copyable; one thread at a time.
#ifndef MIVO_BASE_MAPPED_FILE_H
#define MIVO_BASE_MAPPED_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "utils_errors.h"

namespace MIVO {
namespace Utils {

enum class MapMode : uint8_t {
    DEFAULT = 0,  // shared, read-write
    PRIVATE = 2,
    READ_ONLY = 4,
    CREATE_IF_ABSENT = 8,
};

inline MapMode operator|(MapMode a, MapMode b)
{
    return static_cast<MapMode>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

inline MapMode& operator|=(MapMode& a, MapMode b)
{
    return a = a | b;
}

constexpr off_t DEFAULT_LENGTH = -1;

class MappedFile {
public:
    static const off_t PAGE_SIZE;

    explicit MappedFile(const std::string& path, MapMode mode = MapMode::DEFAULT, off_t offset = 0,
                        off_t size = DEFAULT_LENGTH, const char* hint = nullptr);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    virtual ~MappedFile();

    // 0x20000 on success; 38 when mapped (Map) or not mapped (Unmap); 22
    // for bad parameters; 0x20001 when the system refuses.
    ErrCode Map();
    ErrCode Unmap();
    // Moves the window to the bytes right after it; 38 at the end of file.
    ErrCode TurnNext();
    ErrCode Resize();
    // newSize -1: the rest of the file from the window's offset. With sync
    // a larger window extends the file first.
    ErrCode Resize(off_t newSize, bool sync = false);
    // Unmaps and closes; back to an object with no path.
    ErrCode Clear(bool force = false);
    ErrCode Normalize();

    // Each returns false when nothing changes; true leaves the object
    // unmapped, to be normalised again.
    bool ChangeOffset(off_t offset);
    bool ChangeSize(off_t size);
    bool ChangePath(const std::string& path);
    bool ChangeHint(const char* hint);
    bool ChangeMode(MapMode mode);

    // Extends the file so that it holds offset + newSize bytes.
    bool SyncFileSize(off_t newSize);

    off_t Size() const { return size_; }
    off_t StartOffset() const { return offset_; }
    off_t EndOffset() const { return size_ == DEFAULT_LENGTH ? -1 : offset_ + size_ - 1; }
    char* Begin() const { return data_; }
    char* End() const { return data_ == nullptr ? nullptr : data_ + size_ - 1; }
    char* RegionStart() const { return rStart_; }
    char* RegionEnd() const { return rEnd_; }
    bool IsMapped() const { return isMapped_; }
    bool IsNormed() const { return isNormed_; }
    const std::string& GetPath() const { return path_; }
    const char* GetHint() const { return hint_; }
    MapMode GetMode() const { return mode_; }
    int GetFd() const { return fd_; }

    static off_t RoundSize(off_t input);

private:
    bool NormalizePath();
    bool NormalizeSize();
    void NormalizeMode();
    bool OpenFile();
    bool ValidMappedSize(off_t& targetSize, const struct stat& stb);
    // munmap of the whole region and the fields that go with it.
    bool ReleaseRegion();
    void Reset();

    char* data_ = nullptr;
    char* rStart_ = nullptr;
    char* rEnd_ = nullptr;
    bool isMapped_ = false;
    bool isNormed_ = false;
    bool isNewFile_ = false;
    std::string path_;
    off_t size_;
    off_t offset_;
    MapMode mode_;
    int fd_ = -1;
    int mapProt_ = 0;
    int mapFlag_ = 0;
    int openFlag_ = 0;
    const char* hint_;
};

}  // namespace Utils
}  // namespace MIVO

#endif

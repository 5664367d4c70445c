/*
 * Checks a class that maps part of a file into memory, comparing what is seen through the mapping
 * with the file's known bytes. The caller sees a window, given by StartOffset and Size, which lies
 * inside a mapped region made of whole pages. Tests map, step, resize, retarget and move such
 * windows and then look at the window, the region and the file itself. Calls made in the wrong
 * state give ERR_INVALID_OPERATION, and unusable parameters give ERR_INVALID_VALUE.
 */
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Utils {
namespace {

using MIVO::testing::TempDir;

#define PAGE (MappedFile::PAGE_SIZE)

// Letters step by 7 and so repeat every 26 bytes; the i / 251 term shifts the sequence every 251
// bytes, which helps a window at a wrong offset show up. Byte 4096 is (28672 + 16) % 26 = 10, the
// letter K.
std::string Pattern(size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s.push_back(static_cast<char>('A' + (i * 7 + i / 251) % 26));
    }
    return s;
}

void Write(const std::string& path, const std::string& content)
{
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

// Gives -1 when stat fails, so a missing file differs from an empty one.
off_t FileSize(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The window equals the file's bytes at [offset, offset + size).
void ExpectWindow(const MappedFile& mf, const std::string& content)
{
    ASSERT_TRUE(mf.IsMapped());
    // Keeps memcmp inside the expected content: a window reaching past it fails here and returns
    // first.
    ASSERT_LE(static_cast<size_t>(mf.StartOffset() + mf.Size()), content.size());
    EXPECT_EQ(memcmp(mf.Begin(), content.data() + mf.StartOffset(), static_cast<size_t>(mf.Size())), 0);
}

// A new fixture object is built for each test, so each starts with its own directory and an
// unmodified 10000-byte file.
class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(PAGE, 4096) << "the sizes below assume 4 KiB pages";
        path_ = dir_.File("data");
        content_ = Pattern(10000);
        Write(path_, content_);
    }

    TempDir dir_{"mivo_conc"};
    std::string path_;
    std::string content_;
};

TEST_F(MappedFileTest, WholeFileWindowAndItsRegion)
{
    MappedFile mf(path_);
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.Size(), 10000);
    // RegionEnd is the last byte, not one past it, hence the + 1. 10000 bytes need three pages, 3
    // * 4096 = 12288.
    EXPECT_EQ(mf.RegionEnd() - mf.RegionStart() + 1, 12288);
    ExpectWindow(mf, content_);
    EXPECT_EQ(mf.Map(), static_cast<ErrCode>(ERR_INVALID_OPERATION));

    // Shared and writable by default: changes reach the file.
    mf.Begin()[0] = '#';
    ASSERT_EQ(mf.Unmap(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.Unmap(), static_cast<ErrCode>(ERR_INVALID_OPERATION));
    std::string back(1, '\0');
    // Reads through a separate descriptor after unmapping, so the byte comes from the file and not
    // from the mapping.
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(read(fd, &back[0], 1), 1);
    close(fd);
    EXPECT_EQ(back, "#");
}

TEST_F(MappedFileTest, ParameterChecks)
{
    MIVO::testing::LogCapture capture;
    // Construction accepts any values; it is Map that reports them. 4097 fails because an offset
    // must be a multiple of the page size.
    MappedFile unaligned(path_, MapMode::DEFAULT, 4097);
    EXPECT_EQ(unaligned.Map(), static_cast<ErrCode>(ERR_INVALID_VALUE));
    bool logged = false;
    for (const auto& r : capture.Take()) {
        logged = logged || r.message == "Normalize: Failed. Invalid offset: 4097";
    }
    EXPECT_TRUE(logged);

    MappedFile missing(dir_.File("absent"));
    EXPECT_EQ(missing.Map(), static_cast<ErrCode>(ERR_INVALID_VALUE));
    MappedFile zero(path_, MapMode::DEFAULT, 0, 0);
    EXPECT_EQ(zero.Map(), static_cast<ErrCode>(ERR_INVALID_VALUE));
    // 3 * 4096 = 12288 lies behind the 10000 bytes, and even a page-rounded file ends exactly
    // there, so nothing is left to map.
    MappedFile pastEnd(path_, MapMode::DEFAULT, 3 * PAGE, 100);
    EXPECT_EQ(pastEnd.Map(), static_cast<ErrCode>(ERR_INVALID_VALUE));

    MappedFile mf(path_);
    // A change is refused when the value is invalid or equals the current one. The size starts at
    // -1, meaning the rest of the file, so -1 is accepted only after 100 has been set.
    EXPECT_FALSE(mf.ChangeSize(0));
    EXPECT_FALSE(mf.ChangeSize(-2));
    EXPECT_FALSE(mf.ChangeSize(-1));  // already -1
    EXPECT_TRUE(mf.ChangeSize(100));
    EXPECT_TRUE(mf.ChangeSize(-1));
    EXPECT_FALSE(mf.ChangeOffset(0));
    EXPECT_FALSE(mf.ChangePath(path_));
}

TEST_F(MappedFileTest, SizesAreCutToTheRoundedFileSize)
{
    std::string small = dir_.File("small");
    Write(small, Pattern(5000));
    // 5000 bytes round up to 8192, which limits offset plus size: from 4096 only 8192 - 4096 =
    // 4096 remain of the 8192 asked for. A size of -1 takes the true length, 5000, without
    // rounding.
    struct Case {
        off_t offset;
        off_t size;
        off_t mapped;
    } cases[] = {{0, 8192, 8192}, {4096, 8192, 4096}, {0, 100, 100}, {0, -1, 5000}};
    for (const Case& c : cases) {
        MappedFile mf(small, MapMode::DEFAULT, c.offset, c.size);
        ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK) << c.offset << "+" << c.size;
        EXPECT_EQ(mf.Size(), c.mapped) << c.offset << "+" << c.size;
    }
}

TEST_F(MappedFileTest, MissingFileIsCreatedAtTheRequestedSize)
{
    std::string fresh = dir_.File("fresh");
    // Creation permissions are filtered by the umask, so it is fixed for the mode check below and
    // then put back.
    mode_t old = umask(022);
    {
        MappedFile mf(fresh, MapMode::CREATE_IF_ABSENT);
        ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
        EXPECT_EQ(mf.Size(), PAGE);
        // Writing the last byte shows that the new file backs the whole page.
        mf.Begin()[PAGE - 1] = 'z';
    }
    umask(old);
    EXPECT_EQ(FileSize(fresh), PAGE);
    struct stat st = {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0744u);

    std::string sized = dir_.File("sized");
    // The new file has to reach the end of the window, not just its size: 4096 + 100 = 4196 bytes.
    MappedFile mf(sized, MapMode::CREATE_IF_ABSENT, PAGE, 100);
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(FileSize(sized), PAGE + 100);
}

TEST_F(MappedFileTest, TurnNextWalksThroughTheFile)
{
    MappedFile mf(path_, MapMode::DEFAULT, 0, 4096);
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    ASSERT_EQ(mf.TurnNext(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.StartOffset(), 4096);
    EXPECT_EQ(mf.Size(), 4096);
    ExpectWindow(mf, content_);
    ASSERT_EQ(mf.TurnNext(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.StartOffset(), 8192);
    // The last step is cut at the end of the file: 10000 - 8192 = 1808. A further step is refused
    // and leaves the window where it was.
    EXPECT_EQ(mf.Size(), 1808);
    ExpectWindow(mf, content_);
    EXPECT_EQ(mf.TurnNext(), static_cast<ErrCode>(ERR_INVALID_OPERATION));
    EXPECT_EQ(mf.StartOffset(), 8192);

    // Unmapped, the window steps one page.
    MappedFile idle(path_, MapMode::DEFAULT, 0, 100);
    ASSERT_EQ(idle.Normalize(), MAPPED_FILE_ERR_OK);
    ASSERT_EQ(idle.TurnNext(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(idle.StartOffset(), PAGE);
    EXPECT_FALSE(idle.IsNormed());
    // Stepping has cleared the normalized state, so a second step is refused although the file
    // goes on past this page.
    EXPECT_EQ(idle.TurnNext(), static_cast<ErrCode>(ERR_INVALID_OPERATION));
}

TEST_F(MappedFileTest, TurnNextSlidesInsideALargerRegion)
{
    std::string big = dir_.File("big");
    std::string content = Pattern(20000);
    Write(big, content);
    MappedFile mf(big, MapMode::DEFAULT, 0, 3000);  // region 4096
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    char* region = mf.RegionStart();
    ASSERT_EQ(mf.TurnNext(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.RegionStart(), region);  // no remap
    EXPECT_EQ(mf.StartOffset(), 3000);
    // The region is one page and the window covered its first 3000 bytes, so 4096 - 3000 = 1096
    // remain. Once they are used up, the next step moves on to the page at 4096.
    EXPECT_EQ(mf.Size(), 1096);           // cut at the region end
    ExpectWindow(mf, content);
    ASSERT_EQ(mf.TurnNext(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.StartOffset(), 4096);
    ExpectWindow(mf, content);

    // A window slid inside its region keeps its place when resized.
    MappedFile slid(big, MapMode::DEFAULT, 0, 3000);
    ASSERT_EQ(slid.Map(), MAPPED_FILE_ERR_OK);
    ASSERT_EQ(slid.TurnNext(), MAPPED_FILE_ERR_OK);
    // The window now ends at 3000 + 5000 = 8000, beyond the first page, so the region must grow
    // while the start stays at 3000, which is not page-aligned.
    ASSERT_EQ(slid.Resize(5000, false), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(slid.StartOffset(), 3000);
    EXPECT_EQ(slid.Size(), 5000);
    ExpectWindow(slid, content);
}

TEST_F(MappedFileTest, ResizeToTheRestOfTheFileFromAnOffset)
{
    std::string three = dir_.File("three");
    std::string content = Pattern(3 * 4096);
    Write(three, content);
    MappedFile mf(three, MapMode::DEFAULT, 4096, 4096);
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    ASSERT_EQ(mf.Resize(-1, true), MAPPED_FILE_ERR_OK);
    // The rest of the file from 4096 is 12288 - 4096 = 8192 bytes.
    EXPECT_EQ(mf.Size(), 8192);
    EXPECT_EQ(FileSize(three), 3 * 4096);  // not extended by the offset
    ExpectWindow(mf, content);

    // Growing with sync extends the file; without, the size is capped.
    ASSERT_EQ(mf.Resize(12288, true), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(FileSize(three), 4096 + 12288);
    // This is byte 16383 of the file, the last one after growing. Touching a mapped page wholly
    // behind the end of a file raises SIGBUS, so the extension has to be real.
    mf.Begin()[12287] = '!';
    ASSERT_EQ(mf.Resize(4096, false), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.Size(), 4096);
    EXPECT_EQ(mf.Resize(4096, false), static_cast<ErrCode>(ERR_INVALID_OPERATION));
    EXPECT_EQ(mf.Resize(0, false), static_cast<ErrCode>(ERR_INVALID_OPERATION));
    ASSERT_EQ(mf.Unmap(), MAPPED_FILE_ERR_OK);
    // After Unmap a given size is refused, while Resize without arguments maps the file again.
    EXPECT_EQ(mf.Resize(8192, false), static_cast<ErrCode>(ERR_INVALID_OPERATION));
    EXPECT_EQ(mf.Resize(), MAPPED_FILE_ERR_OK);  // maps again
}

TEST_F(MappedFileTest, ChangesUnmapAndTakeEffectOnTheNextMap)
{
    MappedFile mf(path_, MapMode::DEFAULT, 0, 100);
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    ASSERT_TRUE(mf.ChangeOffset(4096));
    EXPECT_FALSE(mf.IsMapped());
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    ExpectWindow(mf, content_);

    std::string other = dir_.File("other");
    std::string otherContent = Pattern(6000);
    // Written in reverse, so bytes left over from a mapping of the first file would not match.
    Write(other, std::string(otherContent.rbegin(), otherContent.rend()));
    ASSERT_TRUE(mf.ChangePath(other));
    EXPECT_EQ(mf.GetFd(), -1);
    // The offset 4096 was kept across the change of path and has to be reset separately.
    ASSERT_TRUE(mf.ChangeOffset(0));
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    ExpectWindow(mf, std::string(otherContent.rbegin(), otherContent.rend()));

    // Private: writes stay in this mapping.
    ASSERT_TRUE(mf.ChangeMode(MapMode::PRIVATE));
    ASSERT_EQ(mf.Map(), MAPPED_FILE_ERR_OK);
    mf.Begin()[0] = '@';
    // Clear ends the mapping and also forgets the parameters: the path becomes empty and the size
    // goes back to -1.
    ASSERT_EQ(mf.Clear(), MAPPED_FILE_ERR_OK);
    EXPECT_EQ(mf.GetPath(), "");
    EXPECT_EQ(mf.Size(), -1);
    std::string first(1, '\0');
    int fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(read(fd, &first[0], 1), 1);
    close(fd);
    EXPECT_NE(first, "@");
}

TEST_F(MappedFileTest, MovingHandsOverTheMapping)
{
    MappedFile a(path_);
    ASSERT_EQ(a.Map(), MAPPED_FILE_ERR_OK);
    char* begin = a.Begin();
    MappedFile b(std::move(a));
    // The moved-from object is read on purpose: it must hold neither mapping nor descriptor, or
    // both objects would release the same ones. The unchanged address shows that the file was not
    // mapped a second time.
    EXPECT_FALSE(a.IsMapped());
    EXPECT_EQ(a.GetFd(), -1);
    EXPECT_EQ(b.Begin(), begin);
    ExpectWindow(b, content_);

    MappedFile c(path_, MapMode::READ_ONLY, 0, 10);
    ASSERT_EQ(c.Map(), MAPPED_FILE_ERR_OK);
    // The target already has a mapping of 10 bytes, which must give way to the 10000-byte one
    // taken over from b.
    c = std::move(b);
    EXPECT_EQ(c.Begin(), begin);
    EXPECT_EQ(c.Size(), 10000);
    EXPECT_FALSE(b.IsMapped());
}

}  // namespace
}  // namespace Utils
}  // namespace MIVO

/*
 * Exercises the helpers that load, save, search and count text in files, using real temporary
 * files, procfs and sysfs entries, a pipe and /dev/full. MakeSparse produces files of an exact
 * size without writing data, and Logged searches the captured log records for a message. The
 * checks look at both the returned flag and what is left in the caller's buffer, because a refused
 * load keeps a string as it was but leaves a vector empty. Each test builds its own directory,
 * descriptors and capture, so no order between tests is needed.
 */
#include "file_ex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace {

using MIVO::testing::LogCapture;
using MIVO::testing::TempDir;

constexpr off_t LIMIT = 32 * 1024 * 1024;

bool Logged(LogCapture& capture, const std::string& text)
{
    for (const auto& r : capture.Take()) {
        if (r.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// ftruncate sets the length without writing data, so even a 32 MiB file costs almost no disk
// space. O_TRUNC lets a path be used again for another size. A failing ASSERT here leaves only
// this helper; the calling test goes on.
void MakeSparse(const std::string& path, off_t size)
{
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST(FileExTest, ThirtyTwoMebibytesLoadOneByteMoreDoesNot)
{
    TempDir dir("mivo_conc");
    struct Case {
        off_t size;
        bool ok;
    } cases[] = {{LIMIT, true}, {LIMIT + 1, false}};
    // The limit is inclusive: 33554432 bytes load and 33554433 are refused, by path into a string,
    // by path into a vector and by descriptor.
    for (const Case& c : cases) {
        std::string path = dir.File("big");
        MakeSparse(path, c.size);
        std::string text = "untouched";
        EXPECT_EQ(LoadStringFromFile(path, text), c.ok) << c.size;
        // A refused load must not touch the string, so "untouched" keeps its 9 characters.
        EXPECT_EQ(text.size(), c.ok ? static_cast<size_t>(c.size) : 9u);

        std::vector<char> bytes;
        EXPECT_EQ(LoadBufferFromFile(path, bytes), c.ok) << c.size;
        EXPECT_EQ(bytes.size(), c.ok ? static_cast<size_t>(c.size) : 0u);

        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string viaFd;
        EXPECT_EQ(LoadStringFromFd(fd, viaFd), c.ok) << c.size;
        EXPECT_EQ(viaFd.size(), c.ok ? static_cast<size_t>(c.size) : 0u);
        close(fd);
    }
}

// The two string loaders differ on an empty file. Loading by path succeeds and replaces the text
// with "", while loading by descriptor also succeeds but leaves "before" in place.
TEST(FileExTest, EmptyFiles)
{
    TempDir dir("mivo_conc");
    std::string path = dir.File("empty");
    MakeSparse(path, 0);
    std::string text = "before";
    EXPECT_TRUE(LoadStringFromFile(path, text));
    EXPECT_EQ(text, "");

    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    text = "before";
    EXPECT_TRUE(LoadStringFromFd(fd, text));
    EXPECT_EQ(text, "before");
    close(fd);

    std::vector<char> bytes = {'x'};
    EXPECT_TRUE(LoadBufferFromFile(path, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(FileExTest, PseudoFilesAreReadToTheirEnd)
{
    // /proc/self/cmdline reports size 0, /proc/self/status cannot seek, a
    // sysfs file reports a whole page.
    std::vector<char> cmdline;
    ASSERT_TRUE(LoadBufferFromFile("/proc/self/cmdline", cmdline));
    // Arguments in cmdline are separated by NUL bytes, so building the string from a plain pointer
    // stops after the program name. The next check therefore depends on the name of the test
    // binary.
    std::string argv0(cmdline.data());
    EXPECT_NE(argv0.find("concurrency_file_test"), std::string::npos);

    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    std::string viaFd;
    ASSERT_TRUE(LoadStringFromFd(fd, viaFd));
    // Building from iterators keeps the embedded NUL bytes, so all the arguments are compared and
    // not just the first.
    EXPECT_EQ(viaFd, std::string(cmdline.begin(), cmdline.end()));
    close(fd);

    fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    std::string status;
    ASSERT_TRUE(LoadStringFromFd(fd, status));
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(status.rfind("Name:", 0), 0u);
    close(fd);

    const std::string sysfs = "/sys/devices/system/cpu/online";
    // Not every system or container exposes this entry; where it is absent this part is skipped.
    if (FileExists(sysfs)) {
        std::vector<char> node;
        ASSERT_TRUE(LoadBufferFromNodeFile(sysfs, node));
        ASSERT_FALSE(node.empty());
        // The reported size is a full page of 4096 bytes, so a smaller result shows the buffer was
        // cut to the bytes really read.
        EXPECT_LT(node.size(), 4096u);
        std::vector<char> whole;
        ASSERT_TRUE(LoadBufferFromFile(sysfs, whole));
        EXPECT_EQ(whole, node);
        std::string text;
        ASSERT_TRUE(LoadStringFromFile(sysfs, text));
        EXPECT_EQ(text, std::string(node.begin(), node.end()));
    }
}

TEST(FileExTest, PipeIsLoadedByPathAndFails)
{
    LogCapture capture;
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    // Three bytes fit in the pipe's buffer, so this write returns although nobody is reading yet.
    ASSERT_EQ(write(p[1], "abc", 3), 3);
    std::string text = "kept";
    EXPECT_FALSE(LoadStringFromFd(p[0], text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(Logged(capture, "LoadStringFromFd get string from file failed!"));
    close(p[0]);
    close(p[1]);

    // Descriptor 0 is expected to be refused just like a negative one: no text is loaded and its
    // name is empty.
    EXPECT_FALSE(LoadStringFromFd(0, text));
    EXPECT_EQ(GetFileNameByFd(0), "");
    EXPECT_EQ(GetFileNameByFd(-1), "");
}

TEST(FileExTest, SavingAndAppending)
{
    TempDir dir("mivo_conc");
    std::string path = dir.File("text");
    EXPECT_TRUE(SaveStringToFile(path, "", true));
    EXPECT_FALSE(FileExists(path));  // empty content touches nothing

    ASSERT_TRUE(SaveStringToFile(path, "one"));
    ASSERT_TRUE(SaveStringToFile(path, "two", false));
    // Empty content is ignored even when truncation is asked for, so "onetwo" must survive this
    // call.
    EXPECT_TRUE(SaveStringToFile(path, "", true));
    std::string text;
    ASSERT_TRUE(LoadStringFromFile(path, text));
    EXPECT_EQ(text, "onetwo");
    ASSERT_TRUE(SaveStringToFile(path, "three", true));
    ASSERT_TRUE(LoadStringFromFile(path, text));
    EXPECT_EQ(text, "three");

    std::string bin = dir.File("bin");
    std::vector<char> data = {'\0', '\1', '\xff'};
    ASSERT_TRUE(SaveBufferToFile(bin, data));
    ASSERT_TRUE(SaveBufferToFile(bin, data, false));
    std::vector<char> back;
    ASSERT_TRUE(LoadBufferFromFile(bin, back));
    // Two saves of 3 bytes, the second one appending, give 6. The last byte is the \xff of the
    // second copy, which shows that NUL and high bytes pass through unchanged.
    EXPECT_EQ(back.size(), 6u);
    EXPECT_EQ(back[5], '\xff');

    // The node loader appends to what the caller has.
    std::vector<char> node = {'>'};
    ASSERT_TRUE(LoadBufferFromNodeFile(bin, node));
    // One byte already held plus 6 from the file.
    EXPECT_EQ(node.size(), 7u);
    EXPECT_FALSE(LoadBufferFromNodeFile(dir.File("missing"), node));

    int fd = open(dir.File("fd").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_TRUE(SaveStringToFd(fd, "via fd"));
    EXPECT_TRUE(SaveStringToFd(fd, ""));
    close(fd);
    EXPECT_FALSE(SaveStringToFd(0, "x"));
    ASSERT_TRUE(LoadStringFromFile(dir.File("fd"), text));
    EXPECT_EQ(text, "via fd");
}

TEST(FileExTest, FailedWritesAreReported)
{
    // /dev/full refuses every write with ENOSPC, as a full disk would.
    LogCapture capture;
    EXPECT_FALSE(SaveStringToFile("/dev/full", "lost"));
    EXPECT_TRUE(Logged(capture, "write content to file failed!"));
    EXPECT_FALSE(SaveBufferToFile("/dev/full", std::vector<char>(10000, 'x')));
    EXPECT_TRUE(Logged(capture, "write buffer to file failed!"));
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    EXPECT_FALSE(SaveStringToFd(fd, "lost"));
    EXPECT_TRUE(Logged(capture, "write file failed!errno:"));
    close(fd);
    // Creating a file does not create its parent directory, so here the open already fails, before
    // any write.
    EXPECT_FALSE(SaveStringToFile("/nonexistent-dir/x", "y"));
}

TEST(FileExTest, SearchingAndCounting)
{
    TempDir dir("mivo_conc");
    std::string path = dir.File("dogs");
    ASSERT_TRUE(SaveStringToFile(path, "hotdogs and HotDogs"));
    EXPECT_TRUE(StringExistsInFile(path, "DOG", false));
    EXPECT_FALSE(StringExistsInFile(path, "DOG", true));
    EXPECT_FALSE(StringExistsInFile(path, "", true));
    EXPECT_FALSE(StringExistsInFile(dir.File("missing"), "dog"));
    // In "hotdogs and HotDogs" only the first word contains a lower-case "dog"; ignoring case adds
    // "Dog" from the second. An empty search text or a missing file gives -1, which keeps an error
    // apart from a count of 0.
    EXPECT_EQ(CountStrInFile(path, "dog", true), 1);
    EXPECT_EQ(CountStrInFile(path, "dog", false), 2);
    EXPECT_EQ(CountStrInFile(path, "", true), -1);
    EXPECT_EQ(CountStrInFile(dir.File("missing"), "dog"), -1);

    // Matches do not overlap. "aaaa" holds "aa" at positions 0 and 2, giving 2, while "aaa" gives
    // 1 because a single character is left after the first match. An empty search text counts 0
    // here, unlike the -1 of the file variant.
    struct Case {
        const char* str;
        const char* sub;
        int count;
    } cases[] = {{"abab", "ab", 2}, {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"abc", "", 0}, {"", "a", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CountStrInStr(c.str, c.sub), c.count) << c.str << " / " << c.sub;
    }
}

}  // namespace
}  // namespace MIVO

/*
 * Exercises path-string helpers on plain strings and directory operations on real files. Tests
 * that touch the disk share a fixture that creates a fresh temporary root before the test body and
 * deletes it afterwards, so trees do not leak between tests. A typical test builds a tree with the
 * fixture's helpers, calls the function under test, then inspects the result with lstat, which
 * reports a symbolic link itself rather than its target. That distinction matters because much of
 * the checking concerns whether links are followed or left alone.
 */
#include "directory_ex.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace MIVO {
namespace {

class DirectoryExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset TMPDIR and an empty one both fall back to /tmp; an empty value would otherwise
        // put the root directly under "/".
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/objects_dir_XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer. root_ is assigned after success and stays empty if creation fails.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    void MakeDir(const std::string& name) const { ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name; }
    void MakeFile(const std::string& name, const std::string& content = "data") const
    {
        // The temporary stream closes at the end of the statement, so the content is on file
        // before the caller's next step.
        std::ofstream(Path(name)) << content;
    }
    void MakeLink(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
    }
    static bool Exists(const std::string& path)
    {
        // With lstat a dangling link still counts as existing, so a link left behind by a removal
        // is noticed.
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    static mode_t ModeOf(const std::string& path)
    {
        struct stat st;
        // Keeps the permission, set-id and sticky bits. A failed lstat gives 0, the same value as
        // a mode of 000.
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    std::string root_;
};

TEST(PathStringTest, SplitsAndDelimiters)
{
    struct Case {
        std::string path, filePath, fileName, ext, excluded, included;
    };
    // The extension is whatever follows the last dot of the whole path, even across a slash:
    // "/a.b/c" gives "b/c". Excluding strips a single slash, so "/a//" becomes "/a/", and
    // including adds none to an empty path.
    const std::vector<Case> cases = {
        {"/a/b.txt", "/a/", "b.txt", "txt", "/a/b.txt", "/a/b.txt/"},
        {"b.txt", "", "b.txt", "txt", "b.txt", "b.txt/"},
        {"/a/", "/a/", "", "", "/a", "/a/"},
        {"/a//", "/a//", "", "", "/a/", "/a//"},
        {"a.tar.gz", "", "a.tar.gz", "gz", "a.tar.gz", "a.tar.gz/"},
        {"/a.b/c", "/a.b/", "c", "b/c", "/a.b/c", "/a.b/c/"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(ExcludeTrailingPathDelimiter(c.path), c.excluded) << c.path;
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.included) << c.path;
    }
    const std::string self = GetCurrentProcFullFileName();
    // Tied to the name of the test executable; renaming the build target means changing this
    // string.
    EXPECT_EQ(ExtractFileName(self), "objects_directory_test");
    EXPECT_EQ(GetCurrentProcPath(), ExtractFilePath(self));
}

TEST_F(DirectoryExTest, CreateListAndMeasure)
{
    EXPECT_TRUE(ForceCreateDirectory(Path("x/y/z")));
    // Repeating the call on a tree that already exists must still succeed.
    EXPECT_TRUE(ForceCreateDirectory(Path("x/y/z")));
    EXPECT_EQ(ModeOf(Path("x/y")), 0755u);
    MakeFile("plain");
    // A regular file in the middle of the path cannot be descended into, so creation fails.
    EXPECT_FALSE(ForceCreateDirectory(Path("plain/sub")));

    EXPECT_TRUE(IsEmptyFolder(Path("x")));  // only empty directories
    EXPECT_TRUE(IsEmptyFolder(Path("missing")));
    MakeFile("x/y/f1", "12345");
    MakeFile("x/f2", "ab");
    MakeLink(Path("plain"), "x/link");
    // The seeded entry shows that results are appended. Sorting starts after it because directory
    // order is unspecified.
    std::vector<std::string> files = {"kept"};
    GetDirFiles(Path("x"), files);
    std::sort(files.begin() + 1, files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"kept", Path("x/f2"), Path("x/link"), Path("x/y/f1")}));
    EXPECT_FALSE(IsEmptyFolder(Path("x")));
    // The link counts with its target's size (4 bytes of "data").
    EXPECT_EQ(GetFolderSize(Path("x")), 5u + 2u + 4u);
    files.clear();
    GetDirFiles(Path("x/"), files);
    EXPECT_EQ(files.size(), 3u);
    // Matches the exact path, so a doubled slash such as "x//f2" from the trailing delimiter would
    // be caught.
    EXPECT_EQ(std::count(files.begin(), files.end(), Path("x/f2")), 1);
}

TEST_F(DirectoryExTest, ForceRemoveStaysInsideTheTree)
{
    MakeDir("outside");
    MakeFile("outside/keep");
    MakeFile("outside-file");
    MakeDir("tree");
    MakeDir("tree/a");
    MakeDir("tree/a/b");
    MakeFile("tree/a/b/f");
    MakeFile("tree/g");
    // Three kinds of link sit inside the tree: to a directory, to a file and to nothing. Removal
    // has to unlink them without touching their targets.
    MakeLink(Path("outside"), "tree/dirlink");
    MakeLink(Path("outside-file"), "tree/a/filelink");
    MakeLink(Path("nowhere"), "tree/dangling");

    EXPECT_TRUE(ForceRemoveDirectory(Path("tree")));
    EXPECT_FALSE(Exists(Path("tree")));
    EXPECT_TRUE(Exists(Path("outside/keep")));
    EXPECT_TRUE(Exists(Path("outside-file")));

    // A link named as the top is removed as a link, with or without a '/'.
    MakeLink(Path("outside"), "toplink");
    EXPECT_TRUE(ForceRemoveDirectory(Path("toplink")));
    EXPECT_FALSE(Exists(Path("toplink")));
    MakeLink(Path("outside"), "toplink2");
    EXPECT_TRUE(ForceRemoveDirectory(Path("toplink2/")));
    EXPECT_FALSE(Exists(Path("toplink2")));
    EXPECT_TRUE(Exists(Path("outside/keep")));

    EXPECT_FALSE(ForceRemoveDirectory(Path("missing")));
    // Missing targets are treated differently: directory removal reports failure, file removal
    // reports success.
    EXPECT_TRUE(RemoveFile(Path("missing")));
    EXPECT_TRUE(RemoveFile(Path("outside-file")));
    EXPECT_FALSE(Exists(Path("outside-file")));
}

TEST_F(DirectoryExTest, ForceRemoveWiderThanTheDescriptorLimit)
{
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    MakeDir("wide");
    // With 150 sibling directories and a soft limit of 48, holding one descriptor open per sibling
    // would run out before the end.
    for (int i = 0; i < 150; ++i) {
        const std::string name = "wide/d" + std::to_string(i);
        MakeDir(name);
        MakeFile(name + "/f");
    }
    struct rlimit low = saved;
    low.rlim_cur = 48;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool removed = ForceRemoveDirectory(Path("wide"));
    // Restored before the result is checked, so later steps run under the normal limit. The hard
    // limit was left alone, which is what permits raising the soft one again.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Exists(Path("wide")));
}

TEST_F(DirectoryExTest, ChangeModeStaysInsideTheTree)
{
    MakeDir("outside");
    MakeFile("outside-file");
    // Modes given at creation are filtered by the umask, so the starting values are set
    // explicitly.
    ASSERT_EQ(chmod(Path("outside").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("outside-file").c_str(), 0644), 0);
    MakeDir("tree");
    MakeDir("tree/sub");
    MakeFile("tree/sub/f");
    MakeFile("tree/g");
    MakeLink(Path("outside"), "tree/dirlink");
    MakeLink(Path("outside-file"), "tree/sub/filelink");

    EXPECT_TRUE(ChangeModeDirectory(Path("tree"), 0700));
    EXPECT_EQ(ModeOf(Path("tree")), 0700u);
    EXPECT_EQ(ModeOf(Path("tree/sub")), 0700u);
    // The one mode goes to files as well as directories, so the file becomes 0700 too.
    EXPECT_EQ(ModeOf(Path("tree/sub/f")), 0700u);
    EXPECT_EQ(ModeOf(Path("tree/g")), 0700u);
    EXPECT_EQ(ModeOf(Path("outside")), 0755u);
    EXPECT_EQ(ModeOf(Path("outside-file")), 0644u);

    // The top path itself is followed.
    MakeLink(Path("outside"), "toplink");
    EXPECT_TRUE(ChangeModeDirectory(Path("toplink"), 0711));
    EXPECT_EQ(ModeOf(Path("outside")), 0711u);

    EXPECT_FALSE(ChangeModeDirectory(Path("missing"), 0700));
    EXPECT_TRUE(ChangeModeFile(Path("tree/g"), 0600));
    EXPECT_EQ(ModeOf(Path("tree/g")), 0600u);
    EXPECT_FALSE(ChangeModeFile(Path("missing"), 0600));
    EXPECT_TRUE(ChangeMode(Path("tree/g"), 0640));
    EXPECT_EQ(ModeOf(Path("tree/g")), 0640u);
}

TEST_F(DirectoryExTest, ChangeModeReportsAnUnreadableSubdirectory)
{
    // Root bypasses permission checks, so the unreadable directory below would not cause a
    // failure.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root opens every directory";
    }
    MakeDir("tree");
    MakeDir("tree/a");
    MakeDir("tree/b");
    MakeFile("tree/b/f");
    ASSERT_EQ(chmod(Path("tree/a").c_str(), 0), 0);
    EXPECT_FALSE(ChangeModeDirectory(Path("tree"), 0755));
    // The failure on "a" is reported, yet its sibling's contents are still changed: the walk
    // carries on whichever directory is listed first.
    EXPECT_EQ(ModeOf(Path("tree/b/f")), 0755u);
    chmod(Path("tree/a").c_str(), 0755);
}

TEST_F(DirectoryExTest, PathToRealPath)
{
    std::string resolved = "untouched";
    EXPECT_FALSE(PathToRealPath("", resolved));
    // Linux limits a path to 4096 bytes including the terminator, so 4096 characters are one too
    // many.
    EXPECT_FALSE(PathToRealPath(std::string(4096, 'a'), resolved));
    EXPECT_FALSE(PathToRealPath(Path("missing"), resolved));
    EXPECT_EQ(resolved, "untouched");
    MakeDir("real");
    MakeLink(Path("real"), "alias");
    char expected[4096];
    // The temporary root may itself lie behind a link, so the expected text comes from realpath
    // instead of Path("real").
    ASSERT_NE(realpath(Path("real").c_str(), expected), nullptr);
    EXPECT_TRUE(PathToRealPath(Path("alias/../alias/."), resolved));
    EXPECT_EQ(resolved, expected);
}

}  // namespace
}  // namespace MIVO

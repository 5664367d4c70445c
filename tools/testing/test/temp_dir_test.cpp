/*
 * Checks the lifetime of TempDir directories on the real file system: their names and mode, what
 * removes them and what a failed creation throws. Tests that expect removal keep the path in a
 * string outside an inner scope, let the scope end, then look for the path. Two tests redirect
 * TMPDIR through a scoped override, which changes the environment of the whole process until it is
 * destroyed.
 */
#include "mivo_testing/temp_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace {

using MIVO::testing::TempDir;
namespace fs = std::filesystem;

// Sets TMPDIR for one test and puts the old value back.
class TmpdirOverride {
public:
    explicit TmpdirOverride(const std::string& value)
    {
        const char* old = std::getenv("TMPDIR");
        // Keeps an unset TMPDIR apart from an empty one, so the destructor can unset it again.
        had_ = old != nullptr;
        if (had_) {
            // Copied before setenv, which may invalidate the pointer getenv returned.
            old_ = old;
        }
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~TmpdirOverride()
    {
        if (had_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(TempDirTest, RemovesNestedContentAtDestruction)
{
    std::string path;
    {
        TempDir dir("temp_dir_test");
        path = dir.path();
        ASSERT_TRUE(fs::is_directory(path));
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(fs::path(path).filename().string().rfind("temp_dir_test_", 0), 0u) << path;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        fs::create_directories(dir.File("a/b"));
        // The unnamed stream closes at the end of the statement, so the file is written before the
        // directory goes.
        std::ofstream(dir.File("a/b/c")) << "x";
        std::ofstream(dir.File("top")) << "y";
        EXPECT_EQ(dir.File("top"), path + "/top");
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDirTest, TwoDirectoriesDiffer)
{
    TempDir first("temp_dir_test");
    TempDir second("temp_dir_test");
    EXPECT_NE(first.path(), second.path());
}

TEST(TempDirTest, MadeUnderTmpdir)
{
    TempDir outer("temp_dir_outer");
    std::string path;
    {
        TmpdirOverride tmpdir(outer.path());
        // Destroyed before tmpdir, so removal runs while TMPDIR still points at outer.
        TempDir inner("temp_dir_inner");
        path = inner.path();
        EXPECT_EQ(fs::path(path).parent_path().string(), outer.path());
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDirTest, FailureThrowsWithErrnoText)
{
    TempDir outer("temp_dir_outer");
    // "missing" is never created, so making a directory below it fails with ENOENT.
    TmpdirOverride tmpdir(outer.File("missing"));
    try {
        TempDir dir("temp_dir_test");
        FAIL() << "made " << dir.path();
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        std::string what = error.what();
        EXPECT_NE(what.find(outer.File("missing/temp_dir_test_XXXXXX")), std::string::npos) << what;
        EXPECT_NE(what.find(std::generic_category().message(ENOENT)), std::string::npos) << what;
    }
}

TEST(TempDirTest, ForkedChildLeavesItAlone)
{
    TempDir dir("temp_dir_test");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            // std::exit does not destroy locals; the inner scope makes the destructor run in the
            // child.
            TempDir copy = std::move(dir);
        }
        std::exit(0);
    }
    int status = 0;
    // Waits for the child's destructor to have run before looking at the directory.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST(TempDirTest, MoveHandsOverRemoval)
{
    std::string path;
    {
        TempDir moved;
        {
            TempDir source("temp_dir_test");
            path = source.path();
            // source is destroyed at the next brace, and must then leave the directory to moved.
            moved = std::move(source);
        }
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(moved.path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace

/*
 * Checks how paths are split and joined, and in which order the path service looks for an answer.
 * The path cases compare plain text and never touch the disk. The service keeps its providers,
 * cached answers and overrides for the whole process, so the steps of its test build on each other
 * and must stay in order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/files/file_path.h"
#include "base/path_service.h"

namespace {

using base::FilePath;

TEST(FilePathTest, ComponentOperations)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
        const char* ext;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt", ".txt"}, {"/a/b/", "/a", "b", ""},   {"c", ".", "c", ""},
        {"/", "/", "/", ""},                     {"/x.tar.gz", "/", "x.tar.gz", ".gz"},
        {"/d/.hidden", "/d", ".hidden", ""},     {"a//b", "a", "b", ""},
    };
    for (const Case& c : cases) {
        FilePath p(c.path);
        EXPECT_EQ(p.DirName().value(), c.dir) << c.path;
        EXPECT_EQ(p.BaseName().value(), c.base) << c.path;
        EXPECT_EQ(p.Extension(), c.ext) << c.path;
    }
    // Only the last extension goes, in line with ".gz" in the table above.
    EXPECT_EQ(FilePath("/x.tar.gz").RemoveExtension().value(), "/x.tar");
    EXPECT_EQ(FilePath("/a").Append("b").Append("c").value(), "/a/b/c");
    EXPECT_EQ(FilePath("/a/").Append("b").value(), "/a/b");
    // Append must not lead out of the base path: an absolute part, a parent reference or an empty
    // part gives an empty path.
    for (const char* bad : {"/etc", "..", "x/../y", ""}) EXPECT_TRUE(FilePath("/a").Append(bad).empty()) << bad;
    EXPECT_TRUE(FilePath("a/../b").ReferencesParent());
    // Only a whole component of two dots counts, not a name that starts with them.
    EXPECT_FALSE(FilePath("a/..b/c").ReferencesParent());
}

TEST(PathServiceTest, OverridesThenProvidersThenTheKit)
{
    FilePath exe, dir;
    ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &exe));
    EXPECT_TRUE(exe.IsAbsolute());
    ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &dir));
    EXPECT_EQ(dir, exe.DirName());

    int asked = 0;
    base::PathService::RegisterProvider(
        [&asked](int key, FilePath* out) {
            ++asked;
            // The provider covers the range but knows one key, so 1001 is asked for and still
            // fails.
            if (key != 1000) return false;
            *out = FilePath("/provided");
            return true;
        },
        1000, 1010);
    FilePath p;
    ASSERT_TRUE(base::PathService::Get(1000, &p));
    EXPECT_EQ(p.value(), "/provided");
    ASSERT_TRUE(base::PathService::Get(1000, &p));
    // Checked before 1001 is requested, since that calls the provider again.
    EXPECT_EQ(asked, 1);  // cached
    EXPECT_FALSE(base::PathService::Get(1001, &p));
    EXPECT_FALSE(base::PathService::Get(5000, &p));  // no provider covers it

    // The override wins even though the provider's answer is already cached.
    ASSERT_TRUE(base::PathService::Override(1000, FilePath("/override")));
    ASSERT_TRUE(base::PathService::Get(1000, &p));
    EXPECT_EQ(p.value(), "/override");
    EXPECT_FALSE(base::PathService::Override(base::DIR_ASSETS, FilePath("relative/dir")));
    EXPECT_FALSE(base::PathService::Override(base::DIR_ASSETS, FilePath("/a/../etc")));
    // With the override gone, the provider's path must come back and not the overridden one.
    base::PathService::RemoveOverrideForTests(1000);
    ASSERT_TRUE(base::PathService::Get(1000, &p));
    EXPECT_EQ(p.value(), "/provided");
}

}  // namespace

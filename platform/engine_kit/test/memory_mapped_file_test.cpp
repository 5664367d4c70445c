/*
 * Maps a temporary file by path, then loads the same MemoryMappedFile object from fake package
 * mappers, so the later steps also check what a new initialisation does to what the object held.
 * The fake reports its own destruction through a bool, which shows whether a mapper was kept or
 * let go.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/files/memory_mapped_file.h"

namespace {

struct FakeMapper : base::PackageMapper {
    FakeMapper(std::vector<uint8_t> bytes, bool compressed, bool* released)
        : bytes(std::move(bytes)), compressed(compressed), released(released) {}
    ~FakeMapper() override { *released = true; }
    bool IsCompressed() override { return compressed; }
    const uint8_t* DataPointer() override { return bytes.data(); }
    size_t DataLength() override { return bytes.size(); }
    bool Decompress(std::vector<uint8_t>* out) override
    {
        if (bytes.empty()) return false;
        // Reversing turns {1, 2, 3} into {3, 2, 1}, so the first byte alone tells the two paths
        // apart: 1 in place, 3 after decompressing.
        out->assign(bytes.rbegin(), bytes.rend());  // "decompressed" differs from the raw bytes
        return true;
    }
    std::vector<uint8_t> bytes;
    bool compressed;
    // Not owned. The destructor writes through it.
    bool* released;
};

TEST(MemoryMappedFileTest, FilesAndPackageMappers)
{
    // mkstemp overwrites the X's in place, so the path has to be a writable array.
    char path[] = "/tmp/mapped_file_test.XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "hello", 5), 5);
    ::close(fd);
    base::MemoryMappedFile file;
    ASSERT_TRUE(file.Initialize(base::FilePath(path)));
    ASSERT_EQ(file.length(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 5), "hello");
    EXPECT_FALSE(file.mapped_from_package());
    ::unlink(path);
    EXPECT_FALSE(file.Initialize(base::FilePath("/nonexistent/file")));
    EXPECT_FALSE(file.IsValid());
    EXPECT_FALSE(file.Initialize(base::FilePath("/tmp")));  // a directory

    bool released = false;
    ASSERT_TRUE(file.InitializeFromMapper(std::make_unique<FakeMapper>(std::vector<uint8_t>{1, 2, 3}, false, &released)));
    EXPECT_FALSE(released);  // used in place: the mapper is held
    EXPECT_EQ(file.data()[0], 1);
    bool released2 = false;
    ASSERT_TRUE(file.InitializeFromMapper(std::make_unique<FakeMapper>(std::vector<uint8_t>{1, 2, 3}, true, &released2)));
    EXPECT_TRUE(released);   // the previous mapper went with the re-initialise
    EXPECT_TRUE(released2);  // decompressed: the mapper is released at once
    EXPECT_EQ(file.data()[0], 3);
    EXPECT_TRUE(file.mapped_from_package());
    bool released3 = false;
    // Empty bytes make Decompress return false, and the failure must also clear the valid data
    // left by the call before.
    EXPECT_FALSE(file.InitializeFromMapper(std::make_unique<FakeMapper>(std::vector<uint8_t>{}, true, &released3)));
    EXPECT_FALSE(file.IsValid());
    EXPECT_FALSE(file.InitializeFromMapper(nullptr));
}

}  // namespace

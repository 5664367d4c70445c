/*
 * Checks the access rules of shared memory regions by trying what each mode forbids as well as
 * what it permits. A region starts as writable or unsafe; a writable one can be turned read-only
 * once, while an unsafe one can be duplicated. Descriptors from outside enter through Take, which
 * compares them with the claimed mode and size. Most checks go through the region's own methods,
 * but the read-only test also asks the kernel directly.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "base/memory/shared_memory.h"

namespace {

using base::PlatformSharedMemoryRegion;
using Mode = base::PlatformSharedMemoryRegion::Mode;

TEST(SharedMemoryTest, ReadOnlyConversionStopsEveryNewWrite)
{
    PlatformSharedMemoryRegion region = PlatformSharedMemoryRegion::Create(Mode::kWritable, 100);
    ASSERT_TRUE(region.IsValid());
    EXPECT_EQ(region.guid().ToString().size(), 32u);
    base::SharedMemoryMapping writer = region.MapAt(0, 100);
    ASSERT_TRUE(writer.IsValid());
    // Seven bytes are six letters and the terminating zero, which EXPECT_STREQ needs later.
    std::memcpy(writer.memory(), "before", 7);
    ASSERT_TRUE(region.ConvertToReadOnly());
    EXPECT_EQ(region.mode(), Mode::kReadOnly);
    std::memcpy(writer.memory(), "after!", 7);  // an existing mapping keeps working

    base::SharedMemoryMapping reader = region.MapAt(0, 100);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_STREQ(static_cast<char*>(reader.memory()), "after!");
    // Neither the descriptor nor a reopened one can write any more.
    EXPECT_EQ(::mmap(nullptr, 100, PROT_READ | PROT_WRITE, MAP_SHARED, region.fd(), 0), MAP_FAILED);
    // Opening through /proc/self/fd makes a new open file description with its own access mode, so
    // this tests the memory object itself and not only the flags of the old descriptor.
    std::string path = "/proc/self/fd/" + std::to_string(region.fd());
    base::ScopedFD reopened(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    // The open may fail outright, which is just as good; if it succeeds, writing and mapping must
    // still fail.
    if (reopened.is_valid()) {
        EXPECT_LT(::write(reopened.get(), "x", 1), 0);
        EXPECT_EQ(::mmap(nullptr, 100, PROT_READ | PROT_WRITE, MAP_SHARED, reopened.get(), 0), MAP_FAILED);
    }
    // The region is no longer writable, so there is nothing left to convert.
    EXPECT_FALSE(region.ConvertToReadOnly());
}

TEST(SharedMemoryTest, TakenDescriptorsMustFitTheirMode)
{
    PlatformSharedMemoryRegion writable = PlatformSharedMemoryRegion::Create(Mode::kWritable, 4096);
    PlatformSharedMemoryRegion read_only = PlatformSharedMemoryRegion::Create(Mode::kWritable, 4096);
    ASSERT_TRUE(read_only.ConvertToReadOnly());
    // Take becomes the owner of the descriptor it is given, so each row passes a duplicate and
    // both source regions stay usable.
    auto dup = [](const PlatformSharedMemoryRegion& r) { return base::ScopedFD(::fcntl(r.fd(), F_DUPFD_CLOEXEC, 0)); };
    base::UnguessableToken guid = base::UnguessableToken::Create();
    // A descriptor must match its claimed mode in both directions: a writable one offered as
    // read-only is refused too, since its holder could still write. Writable memory may be taken
    // as unsafe, and 8192 bytes cannot be claimed from 4096.
    struct Case {
        const char* what;
        const PlatformSharedMemoryRegion* from;
        Mode mode;
        size_t size;
        bool ok;
    } cases[] = {
        {"read-only as read-only", &read_only, Mode::kReadOnly, 4096, true},
        {"read-only as writable", &read_only, Mode::kWritable, 4096, false},
        {"writable as read-only", &writable, Mode::kReadOnly, 4096, false},
        {"writable as unsafe", &writable, Mode::kUnsafe, 4096, true},
        {"larger than the memory", &writable, Mode::kWritable, 8192, false},
        {"size 0", &writable, Mode::kWritable, 0, false},
    };
    for (const Case& c : cases) {
        PlatformSharedMemoryRegion taken = PlatformSharedMemoryRegion::Take(dup(*c.from), c.mode, c.size, guid);
        EXPECT_EQ(taken.IsValid(), c.ok) << c.what;
    }
    // A pipe is a valid descriptor but not shared memory. Ownership of the read end passes to
    // Take, so only the write end is closed by hand.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    EXPECT_FALSE(PlatformSharedMemoryRegion::Take(base::ScopedFD(fds[0]), Mode::kWritable, 1, guid).IsValid());
}

TEST(SharedMemoryTest, UnsafeDuplicatesShareAndBadRequestsAreRefused)
{
    PlatformSharedMemoryRegion unsafe = PlatformSharedMemoryRegion::Create(Mode::kUnsafe, 8192);
    PlatformSharedMemoryRegion copy = unsafe.Duplicate();
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.guid(), unsafe.guid());
    // Both map the second half of the 8192 bytes, so the offset is tested along with the sharing.
    base::SharedMemoryMapping a = unsafe.MapAt(4096, 4096), b = copy.MapAt(4096, 4096);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    std::memcpy(a.memory(), "shared", 7);
    EXPECT_STREQ(static_cast<char*>(b.memory()), "shared");

    PlatformSharedMemoryRegion writable = PlatformSharedMemoryRegion::Create(Mode::kWritable, 10);
    // Duplicating is refused for a writable region, unlike the unsafe one above.
    EXPECT_FALSE(writable.Duplicate().IsValid());
    EXPECT_FALSE(PlatformSharedMemoryRegion::Create(Mode::kWritable, 0).IsValid());
    EXPECT_FALSE(PlatformSharedMemoryRegion::Create(Mode::kWritable, PlatformSharedMemoryRegion::kMaxSize + 1).IsValid());
    EXPECT_FALSE(PlatformSharedMemoryRegion::Create(Mode::kReadOnly, 10).IsValid());
    EXPECT_FALSE(writable.MapAt(0, 11).IsValid());
    EXPECT_FALSE(writable.MapAt(1, 1).IsValid());   // not page aligned
    // 4096 + 8192 is 12288, beyond the region's 8192 bytes, although the offset alone is valid.
    EXPECT_FALSE(unsafe.MapAt(4096, 8192).IsValid());  // past the end
}

}  // namespace

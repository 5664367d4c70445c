#include "ashmem_device.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string LinkOf(int fd)
{
    char buf[512] = {};
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, n) : std::string();
}

class Region {
public:
    explicit Region(const char* name, uint64_t size = 4096) : fd_(AshmemDeviceOpen(name))
    {
        if (fd_ >= 0 && size != 0) {
            ok_ = AshmemDeviceSetSize(fd_, size) == 0;
        }
    }
    ~Region()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int fd() const { return fd_; }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

TEST(AshmemDeviceTest, RegionIsCloseOnExecNamedAndSizedOnce)
{
    Region region("frames");
    ASSERT_TRUE(region.ok());
    EXPECT_EQ(fcntl(region.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_NE(LinkOf(region.fd()).find("memfd:frames"), std::string::npos);
    EXPECT_EQ(AshmemDeviceGetSize(region.fd()), 4096);

    EXPECT_EQ(AshmemDeviceSetSize(region.fd(), 8192), -1);
    EXPECT_EQ(errno, EINVAL);
    // Sealed against both growing and shrinking.
    EXPECT_NE(ftruncate(region.fd(), 8192), 0);
    EXPECT_NE(ftruncate(region.fd(), 100), 0);
    EXPECT_EQ(AshmemDeviceGetSize(region.fd()), 4096);
}

TEST(AshmemDeviceTest, LongNameIsCutForTheKernelOnly)
{
    std::string name(300, 'n');
    Region region(name.c_str());
    ASSERT_GE(region.fd(), 0);
    std::string link = LinkOf(region.fd());
    EXPECT_NE(link.find(std::string(ASHMEM_DEVICE_NAME_MAX, 'n')), std::string::npos);
    EXPECT_EQ(link.find(std::string(ASHMEM_DEVICE_NAME_MAX + 1, 'n')), std::string::npos);

    Region unnamed(nullptr);
    EXPECT_GE(unnamed.fd(), 0);
}

TEST(AshmemDeviceTest, RemovingWriteKeepsExistingMappingsAndRefusesNewWriters)
{
    Region region("prot");
    ASSERT_TRUE(region.ok());
    EXPECT_EQ(AshmemDeviceGetProt(region.fd()), 3);
    void* rw = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, region.fd(), 0);
    ASSERT_NE(rw, MAP_FAILED);

    ASSERT_EQ(AshmemDeviceSetProt(region.fd(), PROT_READ | PROT_EXEC), 0);
    EXPECT_EQ(AshmemDeviceGetProt(region.fd()), 1);
    static_cast<char*>(rw)[0] = 'x';  // the old mapping keeps its rights

    EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, region.fd(), 0), MAP_FAILED);
    EXPECT_EQ(write(region.fd(), "y", 1), -1);
    void* ro = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, region.fd(), 0);
    ASSERT_NE(ro, MAP_FAILED);
    EXPECT_EQ(static_cast<char*>(ro)[0], 'x');
    // A read-only shared mapping cannot be turned writable either.
    EXPECT_NE(mprotect(ro, 4096, PROT_READ | PROT_WRITE), 0);
    munmap(ro, 4096);
    munmap(rw, 4096);
}

TEST(AshmemDeviceTest, RefusedProtectionChangesKeepTheMask)
{
    struct Case {
        unsigned int start;
        unsigned int request;
        int result;
        int maskAfter;
    } cases[] = {
        {3, 0, -1, 3},                      // read cannot go
        {3, PROT_WRITE, -1, 3},
        {3, PROT_READ | PROT_WRITE, 0, 3},  // no change
        {1, PROT_READ | PROT_WRITE, -1, 1}, // write cannot come back
        {1, PROT_READ, 0, 1},
    };
    for (const Case& c : cases) {
        Region region("table");
        ASSERT_TRUE(region.ok());
        if (c.start == 1) {
            ASSERT_EQ(AshmemDeviceSetProt(region.fd(), PROT_READ), 0);
        }
        EXPECT_EQ(AshmemDeviceSetProt(region.fd(), c.request), c.result) << c.start << "->" << c.request;
        EXPECT_EQ(AshmemDeviceGetProt(region.fd()), c.maskAfter) << c.start << "->" << c.request;
    }
}

TEST(AshmemDeviceTest, BadDescriptorFails)
{
    EXPECT_EQ(AshmemDeviceGetSize(-1), -1);
    EXPECT_EQ(AshmemDeviceGetProt(-1), -1);
    EXPECT_EQ(AshmemDeviceSetProt(-1, PROT_READ), -1);
    EXPECT_EQ(AshmemDeviceSetSize(-1, 4096), -1);
}

TEST(AshmemDeviceTest, PurgeDropsOnlyUnpinnedRangesAndPinReportsIt)
{
    Region region("discardable", 4 * 4096);
    ASSERT_TRUE(region.ok());
    int fd = region.fd();
    auto* bytes = static_cast<unsigned char*>(mmap(nullptr, 4 * 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(bytes, MAP_FAILED);
    memset(bytes, 0xAB, 4 * 4096);

    EXPECT_EQ(AshmemDevicePin(fd, 0, 0), ASHMEM_NOT_PURGED);  // never unpinned
    EXPECT_EQ(AshmemDeviceUnpin(fd, 4096, 2 * 4096), ASHMEM_IS_UNPINNED);
    // Pinned again before any pressure: nothing lost.
    EXPECT_EQ(AshmemDevicePin(fd, 4096, 4096), ASHMEM_NOT_PURGED);
    EXPECT_EQ(AshmemDevicePurge(fd), 4096);  // only the page still unpinned
    EXPECT_EQ(bytes[4096], 0xAB);
    EXPECT_EQ(bytes[2 * 4096], 0);  // a hole reads back as zeros
    EXPECT_EQ(bytes[3 * 4096], 0xAB);
    EXPECT_EQ(AshmemDevicePurge(fd), 0);  // already purged
    EXPECT_EQ(AshmemDevicePin(fd, 0, 0), ASHMEM_WAS_PURGED);
    EXPECT_EQ(AshmemDevicePin(fd, 0, 0), ASHMEM_NOT_PURGED);

    // Ranges past the end and bad descriptors fail.
    EXPECT_EQ(AshmemDeviceUnpin(fd, 4 * 4096, 1), -1);
    EXPECT_EQ(AshmemDevicePin(-1, 0, 0), -1);
    munmap(bytes, 4 * 4096);
}

}  // namespace

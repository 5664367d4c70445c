// Regions on the platform's ashmem: sizes, names, protection masks across
// processes, conversions and the discardable pinning.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ashmem_device.h"
#include "mojo/bindings.h"
#include "port/base/memory/platform_shared_memory_region_mivo.h"
#include "port/third_party/ashmem/mivo_ashmem.h"
#include "support/kit_log.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

using base::subtle::PlatformSharedMemoryRegionMivo;
using Mode = PlatformSharedMemoryRegionMivo::Mode;

std::string LinkOf(int fd)
{
    char buf[512] = {};
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, n) : std::string();
}

class SharedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { MIVO::Pexa::Testing::AdapterTestFace::Reset(); }
    void TearDown() override { MIVO::Pexa::Testing::AdapterTestFace::Reset(); }
};

TEST_F(SharedMemoryTest, CreateAlignsForThePlatformAndKeepsTheAskedSize)
{
    PlatformSharedMemoryRegionMivo region = PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 1);
    ASSERT_TRUE(region.IsValid());
    EXPECT_EQ(region.size(), 1u);
    EXPECT_EQ(AshmemDeviceGetSize(region.fd()), static_cast<int>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(ashmem_get_prot_region(region.fd()), PROT_READ | PROT_WRITE);
    std::string name = PlatformSharedMemoryRegionMivo::RegionName(region.guid());
    EXPECT_EQ(name, "shared_memory/" + region.guid().ToString());
    EXPECT_EQ(name.size(), std::strlen("shared_memory/") + 32);
    EXPECT_NE(LinkOf(region.fd()).find(name), std::string::npos) << LinkOf(region.fd());

    EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 0).IsValid());
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 0x7fffffff).IsValid());
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, SIZE_MAX).IsValid());
    EXPECT_TRUE(PlatformSharedMemoryRegionMivo::Create(Mode::kUnsafe, 0x7fffffff - 4095 - 4096).IsValid());
    MIVO::Pexa::Testing::AdapterTestFace::InjectFailure("ashmem.create");
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 10).IsValid());
    EXPECT_DEATH(PlatformSharedMemoryRegionMivo::Create(Mode::kReadOnly, 10), "read-only region");
}

TEST_F(SharedMemoryTest, TakeChecksTheMaskAgainstTheMode)
{
    web_view_test::KitLog log;
    PlatformSharedMemoryRegionMivo writable = PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 100);
    base::UnguessableToken guid = writable.guid();
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Take(base::ScopedFD(dup(writable.fd())), Mode::kReadOnly, 100, guid)
                     .IsValid());
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR,
                        "Ashmem region has a wrong protection mask: it is not read-only but it should be"));

    PlatformSharedMemoryRegionMivo read_only = PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 100);
    ASSERT_TRUE(read_only.ConvertToReadOnly());
    EXPECT_EQ(read_only.mode(), Mode::kReadOnly);
    EXPECT_EQ(ashmem_get_prot_region(read_only.fd()), PROT_READ);
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Take(base::ScopedFD(dup(read_only.fd())), Mode::kWritable, 100, guid)
                     .IsValid());
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR,
                        "Ashmem region has a wrong protection mask: it is read-only but it should not be"));

    struct Case {
        int fd;
        size_t size;
    } refused[] = {{-1, 100}, {dup(writable.fd()), 0}, {dup(writable.fd()), size_t{0x80000000}}};
    for (const Case& c : refused) {
        EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Take(base::ScopedFD(c.fd), Mode::kWritable, c.size, guid).IsValid());
    }
    PlatformSharedMemoryRegionMivo taken =
        PlatformSharedMemoryRegionMivo::Take(writable.PassPlatformHandle(), Mode::kWritable, 100, guid);
    ASSERT_TRUE(taken.IsValid());
    EXPECT_EQ(taken.guid(), guid);
}

TEST_F(SharedMemoryTest, ConversionsAndDuplicates)
{
    PlatformSharedMemoryRegionMivo region = PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 4096);
    EXPECT_DEATH(region.Duplicate(), "writable region cannot be duplicated");
    ASSERT_TRUE(region.ConvertToReadOnly());
    EXPECT_DEATH(region.ConvertToReadOnly(), "only a writable region");
    EXPECT_DEATH(region.ConvertToUnsafe(), "only a writable region");
    PlatformSharedMemoryRegionMivo copy = region.Duplicate();
    ASSERT_TRUE(copy.IsValid());
    EXPECT_NE(copy.fd(), region.fd());
    EXPECT_EQ(ashmem_get_prot_region(copy.fd()), PROT_READ);
    EXPECT_EQ(copy.mode(), Mode::kReadOnly);
    EXPECT_EQ(copy.guid(), region.guid());

    PlatformSharedMemoryRegionMivo unsafe = PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 4096);
    ASSERT_TRUE(unsafe.ConvertToUnsafe());
    PlatformSharedMemoryRegionMivo shared = unsafe.Duplicate();
    auto a = PlatformSharedMemoryRegionMivo::MapAt(unsafe.fd(), true, 0, 4096);
    auto b = PlatformSharedMemoryRegionMivo::MapAt(shared.fd(), true, 0, 4096);
    ASSERT_TRUE(a && b);
    static_cast<char*>(a->address)[10] = 'x';
    EXPECT_EQ(static_cast<char*>(b->address)[10], 'x');
    PlatformSharedMemoryRegionMivo::Unmap(*a);
    PlatformSharedMemoryRegionMivo::Unmap(*b);
    EXPECT_DEATH(PlatformSharedMemoryRegionMivo::MapAt(unsafe.fd(), false, -4096, 4096), "negative mapping offset");
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo().ConvertToReadOnly());
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo().Duplicate().IsValid());
}

TEST_F(SharedMemoryTest, AChildGivenAReadOnlyRegionCannotMapItWritable)
{
    PlatformSharedMemoryRegionMivo region = PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 4096);
    auto mapping = PlatformSharedMemoryRegionMivo::MapAt(region.fd(), true, 0, 4096);
    ASSERT_TRUE(mapping);
    std::strcpy(static_cast<char*>(mapping->address), "hello child");
    ASSERT_TRUE(region.ConvertToReadOnly());

    base::ScopedFD parent_end, child_end;
    ASSERT_TRUE(mojo::CreateMessagePipe(&parent_end, &child_end));
    pid_t pid = fork();
    if (pid == 0) {
        parent_end.reset();
        // The descriptor arrives with one message, as the kit sends regions.
        char data[256];
        char control[CMSG_SPACE(sizeof(int))];
        struct iovec iov {data, sizeof(data)};
        struct msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        if (recvmsg(child_end.get(), &msg, 0) <= 0) _exit(10);
        struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
        if (!c || c->cmsg_type != SCM_RIGHTS) _exit(11);
        int fd;
        std::memcpy(&fd, CMSG_DATA(c), sizeof(fd));
        if (PlatformSharedMemoryRegionMivo::Take(base::ScopedFD(dup(fd)), Mode::kWritable, 4096, {}).IsValid()) _exit(12);
        PlatformSharedMemoryRegionMivo got =
            PlatformSharedMemoryRegionMivo::Take(base::ScopedFD(fd), Mode::kReadOnly, 4096, {});
        if (!got.IsValid()) _exit(13);
        if (PlatformSharedMemoryRegionMivo::MapAt(got.fd(), true, 0, 4096)) _exit(14);
        auto read = PlatformSharedMemoryRegionMivo::MapAt(got.fd(), false, 0, 4096);
        if (!read || std::strcmp(static_cast<char*>(read->address), "hello child") != 0) _exit(15);
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    child_end.reset();
    mojo::Message message;
    message.name = 1;
    message.handles.push_back(base::ScopedFD(dup(region.fd())));
    ASSERT_TRUE(mojo::WriteMessage(parent_end.get(), message));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's writable mapping from before the conversion still works.
    static_cast<char*>(mapping->address)[0] = 'H';
    PlatformSharedMemoryRegionMivo::Unmap(*mapping);
}

TEST_F(SharedMemoryTest, APurgedRangeFailsTheLockAsPurged)
{
    web_view_test::KitLog log;
    PlatformSharedMemoryRegionMivo region = PlatformSharedMemoryRegionMivo::Create(Mode::kWritable, 3 * 4096);
    int fd = region.fd();
    EXPECT_EQ(ashmem_unpin_region(fd, 0, 0), 0);
    EXPECT_EQ(ashmem_pin_region(fd, 0, 0), 0);  // not purged meanwhile
    EXPECT_EQ(ashmem_unpin_region(fd, 4096, 4096), 0);
    EXPECT_EQ(AshmemDevicePurge(fd), 4096);
    EXPECT_EQ(ashmem_pin_region(fd, 4096, 4096), 1);  // the lock fails as purged
    EXPECT_EQ(log.Count(logging::LOGGING_INFO, "ashmem_pin_region"), 2);
    EXPECT_EQ(log.Count(logging::LOGGING_INFO, "ashmem_unpin_region"), 2);
}

TEST_F(SharedMemoryTest, ADescriptorThatIsNoRegionFailsTheDeviceCheck)
{
    web_view_test::KitLog log;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(ashmem_get_prot_region(fds[0]), -1);
    EXPECT_EQ(ashmem_set_prot_region(fds[0], PROT_READ), -1);
    EXPECT_EQ(ashmem_pin_region(fds[0], 0, 0), -1);
    EXPECT_EQ(log.Count(logging::LOGGING_ERROR, "ashmem_dev_fd_check failed"), 3);
    EXPECT_FALSE(PlatformSharedMemoryRegionMivo::Take(base::ScopedFD(fds[0]), Mode::kWritable, 10, {}).IsValid());
    close(fds[1]);
    // A closed descriptor is no ENOTTY: -1 without the device check.
    log.Clear();
    EXPECT_EQ(ashmem_get_prot_region(fds[1]), -1);
    EXPECT_EQ(log.Count(logging::LOGGING_ERROR, "ashmem_dev_fd_check failed"), 0);
}

}  // namespace

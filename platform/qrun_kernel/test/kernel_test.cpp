#include "qrun_kernel/kernel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using MIVO::QrunKernel::Kernel;
using MIVO::QrunKernel::StandIn;

pid_t Tid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MIVO::QrunKernel::UseStandIn();
        StandIn::Instance().Clear();
    }
    void TearDown() override { MIVO::QrunKernel::UseDevice(); }
};

TEST_F(StandInTest, QosApplyGetLeaveIsRecorded)
{
    int fd = Kernel().Open("/proc/thread-self/sched_qos_ctrl", O_RDWR);
    ASSERT_GE(fd, 0);
    int32_t record[7] = {Tid(), 1, 4, 0, 0, 0, 0};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC01CCC01UL, record), 0);
    EXPECT_EQ(StandIn::Instance().ThreadQos(Tid()), 4);
    int32_t get[7] = {Tid(), 3, 0, -1, -1, -1, 0};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC01CCC01UL, get), 0);
    EXPECT_EQ(get[4], 4);
    int32_t leave[7] = {Tid(), 2, 0, 0, 0, 0, 0};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC01CCC01UL, leave), 0);
    EXPECT_EQ(StandIn::Instance().ThreadQos(Tid()), -1);
    EXPECT_EQ(Kernel().Close(fd), 0);

    auto requests = StandIn::Instance().Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].node, "/proc/thread-self/sched_qos_ctrl");
    EXPECT_EQ(requests[0].command, 0xC01CCC01UL);
    ASSERT_EQ(requests[0].bytes.size(), 28u);
    EXPECT_EQ(std::memcmp(requests[0].bytes.data(), record, 28), 0);
    EXPECT_EQ(requests[0].caller, Tid());
}

TEST_F(StandInTest, UnknownOrMissingNodesFailToOpen)
{
    errno = 0;
    EXPECT_EQ(Kernel().Open("/dev/nonexistent_node", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    StandIn::Instance().SetMissing("/dev/auth_ctrl", true);
    EXPECT_EQ(Kernel().Open("/dev/auth_ctrl", O_RDWR), -1);
}

TEST_F(StandInTest, AuthRecordsPerUid)
{
    int fd = Kernel().Open("/dev/auth_ctrl", O_RDWR);
    ASSERT_GE(fd, 0);
    uint32_t enable[5] = {1000, 1, 0x7, 3, 2};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC014CD01UL, enable), 0);
    uint32_t get[5] = {1000, 3, 0, 0, 0};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC014CD01UL, get), 0);
    EXPECT_EQ(get[2], 0x7u);
    EXPECT_EQ(get[4], 2u);
    uint32_t del[5] = {1000, 2, 0, 0, 0};
    EXPECT_EQ(Kernel().Ioctl(fd, 0xC014CD01UL, del), 0);
    EXPECT_EQ(Kernel().Ioctl(fd, 0xC014CD01UL, get), -1);
    Kernel().Close(fd);
}

struct RtgMsg {
    uint32_t cmd;
    int32_t tgid;
    int64_t data;
    uint32_t inLen;
    uint32_t outLen;
    void* in;
    void* out;
};
static_assert(sizeof(RtgMsg) == 40, "RTG message layout");

TEST_F(StandInTest, RtgGroupLoadComesFromMembersRunTime)
{
    char path[4096];
    ASSERT_NE(Kernel().RealPath("/proc/self/qrun", path), nullptr);
    int fd = Kernel().Open(path, O_RDWR);
    ASSERT_GE(fd, 0);
    int32_t tgid = -1;
    RtgMsg create{0, 0, 0, 0, sizeof(tgid), nullptr, &tgid};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC028BCCDUL, &create), 0);
    ASSERT_GE(tgid, 0);
    RtgMsg join{2, tgid, Tid(), 0, 0, nullptr, nullptr};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC028BCCDUL, &join), 0);
    RtgMsg begin{9, tgid, 1, 0, 0, nullptr, nullptr};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC028BCCDUL, &begin), 0);
    volatile uint64_t spin = 0;
    for (int i = 0; i < 20000000; ++i) {
        spin = spin + static_cast<uint64_t>(i);
    }
    uint64_t load[2] = {0, 0};
    RtgMsg query{7, tgid, 0, 0, sizeof(load), nullptr, load};
    ASSERT_EQ(Kernel().Ioctl(fd, 0xC028BCCDUL, &query), 0);
    EXPECT_GT(load[0], 0u);
    EXPECT_GE(load[1], load[0]);
    auto groups = StandIn::Instance().Groups();
    ASSERT_EQ(groups.count(tgid), 1u);
    EXPECT_TRUE(groups[tgid].windowOpen);
    EXPECT_EQ(groups[tgid].members.count(Tid()), 1u);
    RtgMsg bad{12, tgid, 0, 0, 0, nullptr, nullptr};
    EXPECT_EQ(Kernel().Ioctl(fd, 0xC028BCCDUL, &bad), -1);
    Kernel().Close(fd);
}

TEST_F(StandInTest, WorkerGroupServerWaitEndsWithTheGivenReason)
{
    alignas(64) uint8_t record[64] = {};
    ASSERT_EQ(Kernel().Prctl(59, 1, 0, 0, 0), 0);
    StandIn::Instance().WakeServer(16);
    ASSERT_EQ(Kernel().Prctl(59, 6, reinterpret_cast<unsigned long>(record), 0, 0), 0);
    uint32_t reason = 0;
    std::memcpy(&reason, record + 24, sizeof(reason));
    EXPECT_EQ(reason, 16u);
    EXPECT_EQ(Kernel().Prctl(59, 4, 0, 0, 0), 0);
}

TEST(DeviceKernelTest, WorkerGroupPrctlNeverReachesAStockKernel)
{
    MIVO::QrunKernel::UseDevice();
    // On stock Linux this option would arm syscall user dispatch and kill
    // the process at its next system call.
    errno = 0;
    EXPECT_EQ(Kernel().Prctl(59, 1, 0, 0, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(getpid() > 0, true);
    EXPECT_LT(Kernel().Open("/proc/thread-self/sched_qos_ctrl_absent_here", O_RDWR), 0);
}

}  // namespace

// The supervisor in process: this test's thread is filtered once for the
// whole binary, as seccomp filters cannot be removed.
#include "uinput_emul/supervisor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace MIVO {
namespace UinputEmul {
namespace {

using namespace std::chrono_literals;

// The supervisor is shared by the tests and keeps the records of earlier ones, so first_ notes how
// many existed at the start and Device(0) is the first device the current test opened.
class SupervisorTest : public ::testing::Test {
 protected:
  SupervisorTest() : supervisor_(InProcessSupervisor()), first_(supervisor_.Devices().size()) {}

  DeviceRecord Device(size_t index) { return supervisor_.Devices().at(first_ + index); }

  // Has to stay declared before first_: members are initialised in declaration order, and first_
  // is computed from the supervisor.
  Supervisor& supervisor_;
  size_t first_;
};

uinput_user_dev SetupRecord(const char* name)
{
  uinput_user_dev setup;
  memset(&setup, 0, sizeof(setup));
  strncpy(setup.name, name, sizeof(setup.name));
  setup.id = {BUS_USB, 0x6006, 0x6008, 1};
  return setup;
}

TEST_F(SupervisorTest, ServesAWholeDeviceLifeInCallOrder)
{
  int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << strerror(errno);
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_FALSE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  ASSERT_EQ(ioctl(fd, UI_SET_EVBIT, EV_KEY), 0);
  ASSERT_EQ(ioctl(fd, UI_SET_KEYBIT, KEY_B), 0);
  ASSERT_EQ(ioctl(fd, UI_SET_KEYBIT, KEY_A), 0);
  // A refusal arrives as from a real system call, -1 with the code in errno, and adds no bit, so
  // the record below has three.
  EXPECT_EQ(ioctl(fd, UI_SET_KEYBIT, KEY_MAX + 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(ioctl(fd, UI_DEV_CREATE), -1) << "no setup record yet";
  uinput_user_dev setup = SetupRecord("VSoC keyboard");
  ASSERT_EQ(write(fd, &setup, sizeof(setup)), static_cast<ssize_t>(sizeof(setup)));
  ASSERT_EQ(ioctl(fd, UI_DEV_CREATE), 0);
  input_event event{};
  event.type = EV_KEY;
  event.code = KEY_A;
  for (int value : {1, 0}) {
    event.value = value;
    ASSERT_EQ(write(fd, &event, sizeof(event)), static_cast<ssize_t>(sizeof(event)));
  }
  // The events were written before the destroy and are logged before it.
  ASSERT_EQ(ioctl(fd, UI_DEV_DESTROY), 0);
  close(fd);
  // The record is read only after this wait, because the supervisor runs alongside the test and
  // may handle the close after close() has returned.
  ASSERT_TRUE(supervisor_.WaitForAllClosed(5s));

  DeviceRecord record = Device(0);
  EXPECT_EQ(record.name, "VSoC keyboard");
  ASSERT_EQ(record.bits.size(), 3u);
  // KEY_B is 48 and KEY_A is 30, so this order shows that bits are kept as called, not sorted.
  EXPECT_EQ(record.bits[1].second, uint32_t{KEY_B});
  EXPECT_EQ(record.bits[2].second, uint32_t{KEY_A});
  ASSERT_EQ(record.events.size(), 2u);
  EXPECT_EQ(record.events[0].value, 1);
  EXPECT_EQ(record.events[1].value, 0);
  EXPECT_TRUE(record.created);
  EXPECT_TRUE(record.destroyed);
  EXPECT_TRUE(record.closed);

  auto lines = supervisor_.Lines();
  // Index of the first line equal to text. An absent line gives lines.size(), so a missing
  // left-hand line fails EXPECT_LT.
  auto at = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) - lines.begin();
  };
  const std::string id = "device " + std::to_string(record.id);
  EXPECT_LT(at(id + " event type=1 code=30 value=0"), at(id + " UI_DEV_DESTROY"));
  EXPECT_LT(at(id + " UI_DEV_DESTROY"), at(id + " closed"));
}

TEST_F(SupervisorTest, OtherFilesAndIoctlsGoToTheKernel)
{
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // ENOTTY is the kernel's own answer for /dev/null; the emulated device would return 0 here.
  EXPECT_EQ(ioctl(fd, UI_SET_EVBIT, EV_KEY), -1);
  EXPECT_EQ(errno, ENOTTY);
  char block[sizeof(uinput_user_dev)] = {};
  EXPECT_EQ(write(fd, block, sizeof(block)), static_cast<ssize_t>(sizeof(block)));
  close(fd);
  // The path merely begins with the emulated one, so a prefix match would wrongly open a device.
  EXPECT_EQ(open("/dev/uinput-not", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(supervisor_.Devices().size(), first_);
}

TEST_F(SupervisorTest, AReusedDescriptorNumberIsNotTakenForTheDevice)
{
  int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  close(fd);
  int null = open("/dev/null", O_WRONLY);
  // Puts /dev/null on the number the emulated device has just given up. A supervisor going by
  // number alone would accept the ioctl below and add a bit to the old record.
  ASSERT_EQ(dup2(null, fd), fd);
  close(null);
  EXPECT_EQ(ioctl(fd, UI_SET_EVBIT, EV_KEY), -1);
  EXPECT_EQ(errno, ENOTTY);
  close(fd);
  ASSERT_TRUE(supervisor_.WaitForAllClosed(5s));
  EXPECT_TRUE(Device(0).bits.empty());
}

TEST_F(SupervisorTest, OpensGoToTheKernelWhenNotAnswered)
{
  supervisor_.SetAnswerOpens(false);
  // ENOENT holds only where the machine running the test has no /dev/uinput of its own.
  EXPECT_EQ(open("/dev/uinput", O_WRONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  // Switched back on because the supervisor outlives this test and the others need their opens
  // answered.
  supervisor_.SetAnswerOpens(true);
  EXPECT_EQ(supervisor_.Devices().size(), first_);
}

}  // namespace
}  // namespace UinputEmul
}  // namespace MIVO

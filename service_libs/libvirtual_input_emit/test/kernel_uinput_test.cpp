// The same library against the kernel's own uinput, where the machine has
// it: a keyboard is created, its event node found by name and read back.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "virtual_device_inject.h"
#include "virtual_keyboard.h"

namespace MIVO {
namespace ExternalDeviceManager {
namespace {

// The event node of the input device called name, or "".
std::string EventNode(const std::string& name)
{
  std::string node;
  DIR* dir = opendir("/sys/class/input");
  if (dir == nullptr) {
    return node;
  }
  while (dirent* entry = readdir(dir)) {
    std::string event = entry->d_name;
    if (event.rfind("event", 0) != 0) {
      continue;
    }
    std::ifstream file("/sys/class/input/" + event + "/device/name");
    std::string line;
    if (std::getline(file, line) && line == name) {
      node = "/dev/input/" + event;
    }
  }
  closedir(dir);
  return node;
}

TEST(KernelUinputTest, KeyboardEventsReadBackFromTheEventNode)
{
  if (access("/dev/uinput", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/uinput on this kernel: these checks run against the emulator";
  }
  auto keyboard = std::make_unique<VirtualDeviceInject>(std::make_shared<VirtualKeyboard>());
  ASSERT_TRUE(keyboard->IsReady());
  std::string node;
  for (int i = 0; i < 100 && node.empty(); ++i) {
    node = EventNode("VSoC keyboard");
    usleep(10000);
  }
  ASSERT_FALSE(node.empty());
  int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  keyboard->EmitEvent({{EV_KEY, KEY_A, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, KEY_A, 0}, {EV_SYN, SYN_REPORT, 0}});
  std::vector<input_event> events;
  while (events.size() < 4) {
    pollfd ready{fd, POLLIN, 0};
    ASSERT_GT(poll(&ready, 1, 5000), 0);
    input_event event;
    while (read(fd, &event, sizeof(event)) == sizeof(event)) {
      events.push_back(event);
    }
  }
  close(fd);
  EXPECT_EQ(events[0].type, EV_KEY);
  EXPECT_EQ(events[0].code, KEY_A);
  EXPECT_EQ(events[0].value, 1);
  EXPECT_EQ(events[2].value, 0);
}

}  // namespace
}  // namespace ExternalDeviceManager
}  // namespace MIVO

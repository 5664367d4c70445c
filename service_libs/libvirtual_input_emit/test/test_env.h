// What the library's tests share: the in-process uinput emulator (this
// thread is filtered for the whole binary), a private parameter directory
// set before any thread starts, and a count of open descriptors.
#ifndef MIVO_SERVICE_LIBS_VIRTUAL_INPUT_TEST_ENV_H
#define MIVO_SERVICE_LIBS_VIRTUAL_INPUT_TEST_ENV_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "uinput_emul/supervisor.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace testing {

class VirtualInputEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    char dir[] = "/tmp/vinput-params-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    setenv("MIVO_PARAM_DIR", dir, 1);
    // Lines nobody asks for go here instead of to a missing daemon.
    logs_ = std::make_unique<LogCapture>();
    UinputEmul::InProcessSupervisor();
  }
  void TearDown() override { rmdir(dir_.c_str()); }

 private:
  std::string dir_;
  std::unique_ptr<LogCapture> logs_;
};

inline int OpenDescriptors()
{
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) {
    count += entry->d_name[0] != '.';
  }
  closedir(dir);
  return count - 1;  // the directory's own descriptor
}

}  // namespace testing
}  // namespace MIVO

#endif  // MIVO_SERVICE_LIBS_VIRTUAL_INPUT_TEST_ENV_H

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

#include "mivo_testing/temp_dir.h"
#include "uinput_emul/supervisor.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace testing {

class VirtualInputEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    dir_ = std::make_unique<TempDir>("vinput-params");
    setenv("MIVO_PARAM_DIR", dir_->path().c_str(), 1);
    // Lines nobody asks for go here instead of to a missing daemon.
    logs_ = std::make_unique<LogCapture>();
    UinputEmul::InProcessSupervisor();
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<TempDir> dir_;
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

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "parameters.h"
#include "vulog/log.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::VuviewDFX::VuLog;
using MIVO::VuviewDFX::VuLogLabel;

// A private parameter directory per test, so the switches start at their
// defaults.
class VuLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vulogtest-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
    setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MIVO_PARAM_DIR");
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
  }
  std::string dir_;
};

TEST_F(VuLogTest, ErrorCarriesTheLabelAndMasksArguments) {
  MIVO::testing::LogCapture capture;
  const VuLogLabel label = {3, 0xD0057C9, "CParcel"};
  EXPECT_GT(VuLog::Error(label, "%{public}s %{public}d: %s %d", "Func", 42, "secret", 7), 0);
  auto records = capture.Take();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(3, records[0].type);
  EXPECT_EQ(6, records[0].level);
  EXPECT_EQ(0xD0057C9u, records[0].domain);
  EXPECT_EQ(static_cast<uint32_t>(gettid()), records[0].tid);
  EXPECT_EQ("CParcel", records[0].tag);
  EXPECT_EQ("Func 42: <private> <private>", records[0].message);
}

}  // namespace

/*
 * Tests the registry that maps names to dump functions: lookup by name, passing on the descriptor
 * and result, replacement and removal. The registry is a singleton, so the fixture empties it
 * after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "service_dump_manager.h"

namespace MIVO {
namespace Media {
namespace {

class ServiceDumpTest : public ::testing::Test {
 protected:
  // Also drops functions that captured a test's locals by reference, which must not be called once
  // the test has returned.
  void TearDown() override { ServiceDumpManager::GetInstance().UnregisterDfxDumper(); }
};

TEST_F(ServiceDumpTest, RunsTheFunctionRegisteredUnderTheNameOnTheDescriptor) {
  auto& manager = ServiceDumpManager::GetInstance();
  std::vector<int32_t> seen;
  manager.RegisterDfxDumper(u"first", [&seen](int32_t fd) {
    seen.push_back(fd);
    return 7;
  });
  manager.RegisterDfxDumper(u"second", [](int32_t) { return 9; });

  int32_t result = 0;
  ASSERT_TRUE(manager.Dump(u"first", 42, &result));
  EXPECT_EQ(result, 7);
  EXPECT_EQ(seen, std::vector<int32_t>{42});
  ASSERT_TRUE(manager.Dump(u"second", -1, &result));
  EXPECT_EQ(result, 9);
  EXPECT_FALSE(manager.Dump(u"third", 1, &result));
  EXPECT_EQ(manager.Names(), (std::vector<std::u16string>{u"first", u"second"}));

  // A later registration replaces the earlier one.
  manager.RegisterDfxDumper(u"first", [](int32_t) { return 1; });
  ASSERT_TRUE(manager.Dump(u"first", 0, &result));
  EXPECT_EQ(result, 1);
  // Still one entry: the replaced function was not run alongside the new one.
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ServiceDumpTest, UnregisterForgetsEveryNameAndADumperMayUnregisterItself) {
  auto& manager = ServiceDumpManager::GetInstance();
  // Unregisters itself in mid-call, which works only if Dump holds no lock that
  // UnregisterDfxDumper would wait for.
  manager.RegisterDfxDumper(u"self", [&manager](int32_t) {
    manager.UnregisterDfxDumper();
    return 0;
  });
  EXPECT_TRUE(manager.Dump(u"self", 0));
  EXPECT_FALSE(manager.Dump(u"self", 0));
  EXPECT_TRUE(manager.Names().empty());
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

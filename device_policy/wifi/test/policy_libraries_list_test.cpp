// policy_host --list over the device policy libraries: the rows of the
// policy index, in code order and in each library's link order.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mivo_testing/child_process.h"
#include "policy_host_fixture.h"

namespace {

std::string RunHost(const std::vector<std::string>& argv, int& status)
{
    MIVO::testing::ChildOutput result = MIVO::testing::RunChild(argv);
    status = result.status;
    return result.out;
}

TEST(PolicyLibrariesListTest, RowsMatchTheGoldenFiles)
{
    const std::vector<std::string> libraries = {BLUETOOTH_PATH, DEVICE_CTRL_PATH, APP_CONTROL_PATH, LOCATION_PATH,
                                                  WIFI_PATH};
    std::vector<std::string> list = {POLICY_HOST_PATH, "--list"};
    list.insert(list.end(), libraries.begin(), libraries.end());
    std::vector<std::string> order = {POLICY_HOST_PATH, "--list", "--order"};
    order.insert(order.end(), libraries.begin(), libraries.end());
    int status = -1;
    EXPECT_EQ(RunHost(list, status), MIVO::ZAZ::testing::ReadFileText(std::string(GOLDEN_DIR) + "/list.txt"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunHost(order, status), MIVO::ZAZ::testing::ReadFileText(std::string(GOLDEN_DIR) + "/list_order.txt"));
    EXPECT_EQ(status, 0);
}

}  // namespace

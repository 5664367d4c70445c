// Without the kernel extensions (device implementation on stock Linux):
// worker creation logs the failed QoS node open and everything else works.
#include <gtest/gtest.h>

#include <atomic>

#include "qrun/sys_ext.h"
#include "qrun_kernel/kernel.h"
#include "test_util.h"
#include "shared_log_capture.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace qrun_test;

TEST(KernelDeviceTest, WorkersRunAndOnlyTheQosOpenFails)
{
    ASSERT_FALSE(MIVO::QrunKernel::StandInSelected());
    SetQRUNLogLevel(0);
    MIVO::testing::LogCapture& capture = qrun_test::FreshLogCapture();
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        Submit([&done] { done++; });
    }
    qrun_wait();
    EXPECT_EQ(done.load(), 4);
    auto records = capture.WaitFor(1);
    ASSERT_FALSE(records.empty());
    for (auto& r : records) {
        EXPECT_NE(r.message.find("open qos node failed\n\n"), std::string::npos) << r.message;
        EXPECT_EQ(r.level, 6);
    }
    SetQRUNLogLevel(1);
}

TEST(KernelDeviceTest, MissingNodesGiveNegativeResultsAndLeaveRecordsAlone)
{
    QosCtrlData data{};
    data.level = 77;
    data.qos = 5;
    EXPECT_LT(QRUNQosGetForOther(1, &data), 0);
    EXPECT_EQ(data.level, 77u);
    EXPECT_EQ(data.qos, 5);
    EXPECT_LT(QRUNQosApply(2), 0);
    EXPECT_LT(QRUNAuthEnable(1, 1, 1), 0);
    EXPECT_LT(QRUNEnableRtg(true), 0);
    set_rtg_qos(1);  // logs once, then skips silently
}

}  // namespace

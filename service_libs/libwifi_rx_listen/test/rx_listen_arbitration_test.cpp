// The arbitration's walk through foreground changes, against the recording
// Wi-Fi toolkit in process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "call_journal.h"
#include "vulog/testing/log_capture.h"
#include "wifi_rx_listen_arbitration.h"

namespace {

using MIVO::Ravelkit::AppStateData;
using MIVO::Wifi::RxListenArbitration;
namespace CallJournal = MIVO::CallJournal;

AppStateData App(const std::string& name, int32_t state = 2, bool focused = true)
{
    AppStateData data;
    data.bundleName = name;
    data.state = state;
    data.isFocused = focused;
    return data;
}

TEST(RxListenArbitrationTest, ForegroundChangesSwitchReceiveListen)
{
    char path[] = "/tmp/rx_listen_apps_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "game.fast\n";
    setenv("MIVO_WIFI_LOW_LATENCY_FILE", path, 1);
    MIVO::testing::LogCapture capture;
    CallJournal::Reset();

    struct Step {
        const char* what;
        AppStateData app;
        const char* cmdResult;
        std::vector<std::string> commands;
        std::string lastLine;  // the arbitration's last log message, "" for none
    };
    const std::string sent = "wifi SendCmdToDriver wlan0 125 ";
    const Step steps[] = {
        {"low latency right after start", App("game.fast"), "0", {}, "CheckRxListenSwitch no switch"},
        {"first ordinary application", App("mail"), "0", {sent + "Y -> 0"}, "CheckRxListenSwitch enable rx_listen successful"},
        {"second ordinary application", App("mail"), "0", {}, "CheckRxListenSwitch no switch"},
        {"not focused", App("game.fast", 2, false), "0", {}, ""},
        {"another state", App("game.fast", 3, true), "0", {}, ""},
        {"failed disable", App("game.fast"), "7", {sent + "N -> 7"}, "CheckRxListenSwitch disable rx_listen fail"},
        {"ordinary after the failure", App("mail"), "0", {}, "CheckRxListenSwitch no switch"},
        {"low latency sends N again", App("game.fast"), "0", {sent + "N -> 0"}, "CheckRxListenSwitch disable rx_listen successful"},
        {"failed enable", App("mail"), "3", {sent + "Y -> 3"}, "CheckRxListenSwitch enable rx_listen fail"},
        {"enable retried", App("mail"), "0", {sent + "Y -> 0"}, "CheckRxListenSwitch enable rx_listen successful"},
    };
    RxListenArbitration& arbitration = RxListenArbitration::GetInstance();
    capture.Take();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        CallJournal::Script("wifi.cmd_result", step.cmdResult);
        size_t before = CallJournal::Lines().size();
        arbitration.OnForegroundAppChanged(step.app);
        std::vector<std::string> lines = CallJournal::Lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), step.commands);
        auto records = capture.Take();
        if (step.lastLine.empty()) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].message, "OnForegroundAppChanged enter rx_listen arbitration, app name: " +
                                          step.app.bundleName);
        EXPECT_EQ(records[1].message, step.lastLine);
        EXPECT_EQ(records[1].tag, "WifiRxListen");
    }
    unlink(path);
}

}  // namespace

// Fixture for the binding's log lines: a private parameter directory for
// the log switches and a capture of this process's records of domain
// 0xD0057CA as "level|tag|message" (children's records left out).
#ifndef MIVO_IPC_BINDING_TEST_LOG_FIXTURE_H
#define MIVO_IPC_BINDING_TEST_LOG_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

class BindingLogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One for the process, shared by the suites; removed at exit.
        static const MIVO::testing::TempDir temp("ipc_binding");
        static bool done = false;
        if (!done) {
            done = true;
            const std::string& dir = temp.path();
            setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
            if (getenv("MIVO_IPC_DIR") == nullptr) {
                setenv("MIVO_IPC_DIR", dir.c_str(), 1);
            }
        }
    }
    void SetUp() override { SetSwitches(false, false); }

    static void SetSwitches(bool privateOn, bool debugOn)
    {
        MIVO::system::SetParameter("persist.vulog.private", privateOn ? "true" : "false");
        MIVO::system::SetParameter("persist.vulog.debug", debugOn ? "true" : "false");
    }

    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const auto& record : capture_.Take()) {
            // Children inherit the capture; keep this process's records.
            std::string task = "/proc/self/task/" + std::to_string(record.tid);
            if (record.domain == 0xD0057CA && record.type == 3 && access(task.c_str(), F_OK) == 0) {
                lines.push_back(std::to_string(record.level) + "|" + record.tag + "|" + record.message);
            }
        }
        return lines;
    }
    // Lines other than the debug status lines.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> lines;
        for (auto& line : Lines()) {
            if (line.rfind("3|ZelkStatus|", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    MIVO::testing::LogCapture capture_;
};

#endif

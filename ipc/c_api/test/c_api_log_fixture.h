// Fixture for the C interface's log lines: captures this process's records
// and finds the library's error lines by tag and text.
#ifndef MIVO_IPC_C_API_LOG_FIXTURE_H
#define MIVO_IPC_C_API_LOG_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "parameters.h"
#include "vulog/testing/log_capture.h"

class CApiLogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static std::string dir;
        if (dir.empty()) {
            char pattern[] = "/tmp/ipc_capi_XXXXXX";
            dir = mkdtemp(pattern);
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            });
            setenv("MIVO_PARAM_DIR", (dir + "").c_str(), 1);
            setenv("MIVO_IPC_DIR", dir.c_str(), 1);
            // Show the values of unmarked conversions.
            MIVO::system::SetParameter("persist.vulog.debug", "true");
        }
    }

    // Error lines of the library since the last call, "tag|message".
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const auto& record : capture_.Take()) {
            if (record.domain == 0xD0057C9 && record.level == 6) {
                lines.push_back(record.tag + "|" + record.message);
            }
        }
        return lines;
    }
    // True when exactly one line arrived and it contains text under tag.
    ::testing::AssertionResult LoggedOnce(const std::string& tag, const std::string& text)
    {
        std::vector<std::string> lines = Lines();
        if (lines.size() == 1 && lines[0].rfind(tag + "|", 0) == 0 && lines[0].find(text) != std::string::npos) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure() << "wanted one " << tag << " line with \"" << text << "\", got";
        for (const auto& line : lines) {
            failure << "\n  " << line;
        }
        return failure;
    }
    ::testing::AssertionResult NothingLogged()
    {
        std::vector<std::string> lines = Lines();
        if (lines.empty()) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure() << "unexpected lines:";
        for (const auto& line : lines) {
            failure << "\n  " << line;
        }
        return failure;
    }

    MIVO::testing::LogCapture capture_;
};

#endif

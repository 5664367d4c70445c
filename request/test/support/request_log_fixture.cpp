/*
 * Points the process at its own parameter directory and turns captured log records into pass or
 * fail answers. The fixture's constructor prepares the parameters, so they are in place before a
 * test body runs. Both checks read through Lines, which empties the capture, so each one sees only
 * what was logged after the previous read.
 */
#include "request_log_fixture.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "parameters.h"

namespace MIVO {
namespace RequestTest {

void UseTestParameters()
{
    static std::string dir;
    if (!dir.empty()) {
        return;
    }
    char pattern[] = "/tmp/request_params-XXXXXX";
    dir = mkdtemp(pattern);
    // The string is constructed before this handler is registered, so at exit the handler runs
    // before the string is destroyed.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    MIVO::system::SetParameter("persist.vulog.private", "false");
}

RequestLogTest::RequestLogTest()
{
    UseTestParameters();
}

std::vector<std::string> RequestLogTest::Lines(int level)
{
    std::vector<std::string> lines;
    for (const auto& record : capture_.Take()) {
        // Records that fail the filter are dropped with the rest, so asking for one level loses
        // the lines of the others.
        if (record.domain == kRequestDomain && record.level == level && record.tag == "Requestkit" &&
            record.type == 3) {
            lines.push_back(record.message);
        }
    }
    return lines;
}

::testing::AssertionResult RequestLogTest::LoggedOnce(const std::string& function, const std::string& text)
{
    std::vector<std::string> lines = Lines();
    // The spaces around the name keep Query from matching a line of QueryTaskConfigLen.
    if (lines.size() == 1 && lines[0].find(" " + function + " ") != std::string::npos &&
        lines[0].find(text) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "wanted one line of " << function << " with \"" << text
                                                 << "\", got";
    for (const auto& line : lines) {
        failure << "\n  " << line;
    }
    return failure;
}

::testing::AssertionResult RequestLogTest::NothingLogged()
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

}  // namespace RequestTest
}  // namespace MIVO

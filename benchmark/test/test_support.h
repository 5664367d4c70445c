// Helpers shared by the fenbench tests.
#ifndef FENBENCH_TEST_SUPPORT_H_
#define FENBENCH_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "mivo_testing/temp_dir.h"

class CanvasGeneric;

namespace fenbench_test {

// Captures what the process writes to one file descriptor (1 or 2).
class FdCapture {
public:
    explicit FdCapture(int fd);
    ~FdCapture();
    // Stops capturing (once) and returns everything written meanwhile.
    std::string Take();

private:
    int fd_;
    int saved_;
    std::string path_;
    bool done_;
    std::string text_;
};

// A fresh directory under the test temp dir, removed with its files.
class TempDir : public MIVO::testing::TempDir {
public:
    TempDir() : MIVO::testing::TempDir("fenbench-test") {}
    // Writes content to name inside the directory; returns its path.
    std::string Write(const std::string& name, const std::string& content) const;
};

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs argv with extra environment entries ("NAME=value"; "NAME=" unsets).
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Runs the fenbench binary with args. Its leak check is off: the Mesa
// driver's allocations, unloaded at exit, are beyond any suppression by
// name.
RunResult RunFenbench(const std::string& binary, const std::vector<std::string>& args);

// The 800x600 window and GL context of a test binary, made on the first
// call (Options reset, data_dir as data path, no frame end; the log with
// debug lines when asked) and kept to the end of the process: terminating
// EGL unloads the Mesa driver, whose own allocations would then show as
// leaks. Null when it could not be made.
CanvasGeneric* SharedCanvas(const std::string& data_dir, bool debug_log);

std::vector<std::string> Lines(const std::string& text);

// Resets Options and getopt, then parses the argument list.
bool Parse(std::vector<std::string> args);

}  // namespace fenbench_test

#endif  // FENBENCH_TEST_SUPPORT_H_

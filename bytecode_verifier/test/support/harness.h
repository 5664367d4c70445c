#ifndef QOLMA_TEST_HARNESS_H
#define QOLMA_TEST_HARNESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mivo_testing/temp_dir.h"
#include "qexo/writer.h"
#include "qolma/logger.h"

namespace qolma::testing {

// Thrown by the fatal handler that the harness installs: ends one run only.
struct FatalReport {};

struct LogLine {
    Logger::Level level;
    Logger::Component component;
    std::string text;
};

// Installs itself as the process logger (every level and component) and a
// throwing fatal handler; restores both on destruction.
class CapturingLogger : public Logger {
public:
    CapturingLogger();
    ~CapturingLogger() override;
    void WriteLine(Level level, Component component, const std::string& line) override;
    std::vector<LogLine> Take();

private:
    std::vector<LogLine> lines_;
};

// A unique temporary directory, removed with its files on destruction.
class TempDir : public MIVO::testing::TempDir {
public:
    TempDir() : MIVO::testing::TempDir("qolma_test") {}
    // Writes bytes to name inside the directory; returns its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
};

struct RunResult {
    bool passed = false;
    bool fatal = false;
    std::vector<LogLine> lines;
    std::string FirstLine() const { return lines.empty() ? std::string() : lines.front().text; }
};

// Runs Verify on path in-process with a capturing logger.
RunResult VerifyInProcess(const std::string& path);

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};
// Runs program with args (no shell), capturing both streams.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env = {});

// The entities of the minimal file, for edits and checks.
struct MinimalRefs {
    qexo::Ref foreign_class, foreign_method, main_class, module_class;
    qexo::Ref m0, m1, m2;
    qexo::Ref code0, code1;
    qexo::Ref hello, world;
    qexo::Ref la1, la_stop, module_literal, la_tail;
};

// Knobs for building variants of the minimal file.
struct MinimalOptions {
    uint32_t register_top = 5;  // the limit is 6
    // Appended at the end of the first method's code.
    std::function<void(qexo::CodeBuilder&, const MinimalRefs&)> append_code;
    // Appended to the first literal array.
    std::function<std::vector<qexo::Literal>(const MinimalRefs&)> extra_literals;
    // Replaces the literals of the array placed last in the file.
    std::function<qexo::LiteralArraySpec()> tail_array;
};

// A file that exercises every check and passes them all.
qexo::Image BuildMinimal(const MinimalOptions& options = {}, MinimalRefs* refs = nullptr);

}  // namespace qolma::testing

#endif  // QOLMA_TEST_HARNESS_H

// Accounting state is process-wide and switched on once, so every scenario
// runs in a fresh child process with its own parameter directory.
#ifndef MIVO_MEDIA_GLIB_MEM_SCENARIO_H
#define MIVO_MEDIA_GLIB_MEM_SCENARIO_H

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "parameters.h"

namespace MIVO {
namespace testing {

// Failures of one scenario, one line each.
class Failures {
public:
    void Check(bool ok, const std::string& what)
    {
        if (!ok) {
            text_ += what + "\n";
        }
    }
    template <typename A, typename B>
    void Equal(const A& got, const B& want, const std::string& what)
    {
        if (!(got == want)) {
            std::ostringstream out;
            out << what << ": got [" << got << "] want [" << want << "]";
            text_ += out.str() + "\n";
        }
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Runs body in a child whose MIVO_PARAM_DIR is a fresh directory holding
// the given parameters; returns the child's failures ("" when it passed).
inline std::string RunScenario(const std::vector<std::pair<std::string, std::string>>& parameters,
                               const std::function<void(Failures&)>& body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        char pattern[] = "/tmp/gmem_dfx_XXXXXX";
        std::string dir = mkdtemp(pattern);
        setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
        Failures failures;
        for (const auto& p : parameters) {
            failures.Check(MIVO::system::SetParameter(p.first, p.second), "SetParameter " + p.first);
        }
        body(failures);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        const std::string& text = failures.text();
        ssize_t written = write(fds[1], text.data(), text.size());
        (void)written;
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        text += "child did not exit cleanly\n";
    }
    return text;
}

}  // namespace testing
}  // namespace MIVO

#endif

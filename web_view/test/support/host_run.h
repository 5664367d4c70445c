// Runs a host program through the shell and keeps what it prints on its
// standard output, line by line, with its exit status.
#ifndef WEB_VIEW_TEST_SUPPORT_HOST_RUN_H
#define WEB_VIEW_TEST_SUPPORT_HOST_RUN_H

#include <cstdio>
#include <string>
#include <vector>

namespace web_view_test {

struct HostRun {
    int status = -1;
    std::vector<std::string> lines;
    // Lines starting with prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const
    {
        std::vector<std::string> kept;
        for (const std::string& line : lines) {
            if (line.compare(0, prefix.size(), prefix) == 0) kept.push_back(line);
        }
        return kept;
    }
};

inline HostRun RunHost(const std::string& command)
{
    HostRun run;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    char line[1024];
    while (fgets(line, sizeof(line), out)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        run.lines.push_back(text);
    }
    run.status = pclose(out);
    return run;
}

}  // namespace web_view_test

#endif  // WEB_VIEW_TEST_SUPPORT_HOST_RUN_H

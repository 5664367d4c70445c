// Runs the kit driver with arguments and keeps what it printed (stdout and
// stderr) and its exit status; for the driver's tests, which define
// KIT_DRIVER as its path.
#ifndef MIVO_WEB_VIEW_TEST_DRIVER_RUN_H
#define MIVO_WEB_VIEW_TEST_DRIVER_RUN_H

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace web_view_test {

struct DriverRun {
    int status = -1;  // -1: not started or not exited
    std::string out;
    std::vector<std::string> lines;  // out, each line with its newline

    // Lines holding text.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
    // The first line starting with prefix, or "".
    std::string Line(const std::string& prefix) const
    {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return std::string();
    }
};

inline DriverRun RunDriver(const std::string& arguments, const std::string& driver = KIT_DRIVER)
{
    DriverRun run;
    FILE* pipe = popen((driver + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.out.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (size_t start = 0; start < run.out.size();) {
        size_t end = run.out.find('\n', start);
        end = end == std::string::npos ? run.out.size() : end + 1;
        run.lines.push_back(run.out.substr(start, end - start));
        start = end;
    }
    return run;
}

}  // namespace web_view_test

#endif  // MIVO_WEB_VIEW_TEST_DRIVER_RUN_H

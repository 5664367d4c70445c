// Every device path, parameter and platform output of a web-view test binary
// under one fresh directory, set before main runs.
#ifndef MIVO_WEB_VIEW_TEST_ROOT_H
#define MIVO_WEB_VIEW_TEST_ROOT_H

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parameter_watch.h"

namespace web_view_test {

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// The process that made the root removes it at exit; a test binary run
// again by a death test (its "threadsafe" style) reuses its parent's.
inline void RemoveRootAtExit(const std::string& root)
{
    static std::string owned;
    static pid_t owner = 0;
    owned = root;
    owner = getpid();
    std::atexit([] {
        if (getpid() == owner && owned.rfind("/tmp/web_view_test.", 0) == 0) {
            nftw(owned.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        }
    });
}

inline std::string MakeRoot()
{
    const char* inherited = std::getenv("MIVO_WEB_VIEW_TEST_ROOT");
    if (inherited && std::string(inherited).rfind("/tmp/web_view_test.", 0) == 0) return inherited;
    char pattern[] = "/tmp/web_view_test.XXXXXX";
    const char* made = mkdtemp(pattern);
    std::string root = made ? made : "/tmp";
    if (made) {
        setenv("MIVO_WEB_VIEW_TEST_ROOT", root.c_str(), 1);
        RemoveRootAtExit(root);
    }
    setenv("MIVO_WEB_ADAPTER_ROOT", root.c_str(), 1);
    setenv("MIVO_PARAM_DIR", (root + "/params").c_str(), 1);
    setenv("MIVO_SYSEVENT_FILE", (root + "/sysevent.jsonl").c_str(), 1);
    setenv("VUTRACE_OUTPUT", (root + "/trace.txt").c_str(), 1);
    setenv("MIVO_HTTP_PROXY_FILE", (root + "/proxy").c_str(), 1);
    setenv("MIVO_WEB_DISPLAY_FILE", (root + "/displays").c_str(), 1);
    mkdir((root + "/params").c_str(), 0700);
    std::ofstream(root + "/displays") << "display 0 1080 2340 3 0 1\n";
    return root;
}

inline const std::string& Root()
{
    static const std::string root = MakeRoot();
    return root;
}

// The file is written by hand, so the shared parameter area is told.
inline void SetParam(const std::string& key, const std::string& value)
{
    std::ofstream(Root() + "/params/" + key, std::ios::trunc) << value;
    MIVO::system::ReloadParameter(key);
}

inline void ClearParam(const std::string& key)
{
    std::remove((Root() + "/params/" + key).c_str());
    MIVO::system::ReloadParameter(key);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace web_view_test

#endif

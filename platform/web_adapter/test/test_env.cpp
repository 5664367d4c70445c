/*
 * Gives the tests a scratch directory and points the adapters' settings into it through
 * environment variables. The first call of RootOnce makes the directory, sets the variables and
 * writes the display file; later calls return the same path. The file helpers create or read files
 * at full paths, which the tests build from Root.
 */
#include "test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mivo_testing/temp_dir.h"

namespace MIVO {
namespace Pexa {
namespace TestEnv {
namespace {

std::string MakeRoot(const MIVO::testing::TempDir& dir)
{
    const std::string& root = dir.path();
    setenv("MIVO_WEB_ADAPTER_ROOT", root.c_str(), 1);
    setenv("MIVO_PARAM_DIR", (root + "/params").c_str(), 1);
    setenv("MIVO_WEB_KEYSTORE_DIR", (root + "/keystore").c_str(), 1);
    setenv("MIVO_WEB_DATABASE_FILE", (root + "/web/web_data.db").c_str(), 1);
    setenv("MIVO_WEB_CERT_DIR", (root + "/certs").c_str(), 1);
    setenv("MIVO_HTTP_PROXY_FILE", (root + "/net/proxy").c_str(), 1);
    setenv("MIVO_WEB_DISPLAY_FILE", (root + "/display/displays").c_str(), 1);
    setenv("MIVO_WEB_INPUT_DEVICES", (root + "/input/devices").c_str(), 1);
    mkdir((root + "/params").c_str(), 0700);
    // The display service reads its file once, at its first use.
    mkdir((root + "/display").c_str(), 0700);
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // test can read it.
    std::ofstream(root + "/display/displays") << "display 7 1200 2000 2.5 0 1\ndisplay 9 800 600 1 1 2\n";
    return root;
}

// Made before main runs, so that no adapter sees the machine's own paths;
// removed at exit.
const std::string& RootOnce()
{
    static const MIVO::testing::TempDir dir("web_adapter_test");
    // dir has to come first: MakeRoot needs its path, and statics are destroyed in reverse order.
    static const std::string root = MakeRoot(dir);
    return root;
}
const std::string& forceRoot = RootOnce();

void MakeParents(const std::string& path)
{
    // Starts behind the leading slash and stops before the last part: /a/b/c makes /a and /a/b.
    // Directories that exist already make mkdir fail, which is ignored.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        mkdir(path.substr(0, at).c_str(), 0700);
    }
}

}  // namespace

const std::string& Root()
{
    return RootOnce();
}

void WriteFile(const std::string& path, const std::string& content)
{
    MakeParents(path);
    // Truncates in place, so an existing file keeps its inode.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace TestEnv
}  // namespace Pexa
}  // namespace MIVO

// Staged names into InstallPlugin::OnGetPolicy. Byte 0 even: the rest is
// the name, written as a string; odd: the rest is the request as it is.
// Every input answers 0, 9201002 or 9200007 as its result and first reply
// word, creates nothing outside the staging directory and leaves no
// descriptor open.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "directory_ex.h"
#include "install_plugin.h"

namespace {

using namespace MIVO::ZAZ;

void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

size_t OpenDescriptors()
{
    size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

// A temp directory holding the staging directory, removed at exit.
class StagingRoot {
public:
    StagingRoot()
    {
        char pattern[] = "/tmp/fuzz_staging_XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path = pattern;
            setenv("MIVO_ZAZ_STAGING_DIR", (path + "/staging").c_str(), 1);
            setenv("MIVO_ZAZ_STAGING_OWNER", std::to_string(getuid()).c_str(), 1);
        }
    }
    ~StagingRoot()
    {
        std::vector<std::string> files;
        MIVO::GetDirFiles(path, files);
        for (const std::string& file : files) {
            unlink(file.c_str());
        }
        rmdir((path + "/staging").c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

const std::string& Root()
{
    static StagingRoot root;
    return root.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || Root().empty()) {
        return 0;
    }
    auto plugin = InstallPlugin::GetPlugin();
    const size_t before = OpenDescriptors();
    {
        MIVO::MessageParcel data;
        if (bytes[0] % 2 == 0) {
            data.WriteString(std::string(reinterpret_cast<const char*>(bytes + 1), size - 1));
        } else if (size > 1) {
            data.WriteUnpadBuffer(bytes + 1, size - 1);
        }
        MIVO::MessageParcel reply;
        std::string text;
        ErrCode result = plugin->OnGetPolicy(text, data, reply, 100);
        Check(result == ERR_OK || result == ZAZ_ERR_INSTALL_PATH || result == ZAZ_ERR_SYSTEM, "unexpected result");
        Check(reply.ReadInt32() == result, "first reply word is not the result");
    }
    Check(OpenDescriptors() == before, "a descriptor was left open");
    std::vector<std::string> files;
    MIVO::GetDirFiles(Root(), files);
    const std::string staging = Root() + "/staging/";
    for (const std::string& file : files) {
        Check(file.compare(0, staging.size(), staging) == 0, "a file appeared outside staging");
        unlink(file.c_str());
    }
    return 0;
}

/*
 * Searches /proc for this process's GPU driver thread and reports its id to the resource
 * scheduler. FindThreadIdByName reads the comm file of one thread after another until a name
 * matches. No id is cached, so each report repeats the search and sees the threads that run at
 * that moment.
 */
#include "port/content/gpu/in_process_gpu_thread_mivo.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "base/logging.h"
#include "mivo_adapter_helper.h"
#include "service_adapters.h"

namespace content {

namespace {

constexpr size_t kMaxCommLength = 33554432;

// The file's text; empty when it is longer than kMaxCommLength. False when
// it cannot be opened.
bool ReadComm(const std::string& path, std::string* text)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LOG(ERROR) << "open file failed! file path: " << path;
        return false;
    }
    text->clear();
    char buffer[4096];
    size_t total = 0;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop just as end of file does, and the text read so far is kept.
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        // Reading goes on past the limit so that the log can give the full length; the part
        // already kept is cleared below.
        if (total > kMaxCommLength) continue;  // counted, not kept
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (total > kMaxCommLength) {
        LOG(ERROR) << "invalid file length: " << total;
        text->clear();
    }
    return true;
}

}  // namespace

int32_t FindThreadIdByName(int32_t pid, const std::string& name)
{
    if (pid < 1) return -1;
    std::string path = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        LOG(ERROR) << "opendir " << path << " failed, errno: " << errno;
        return -1;
    }
    int32_t found = -1;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_type != DT_DIR || !std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::string comm;
        // A thread can exit between readdir and open; it is then skipped and the search goes on.
        if (!ReadComm(path + "/" + entry->d_name + "/comm", &comm)) continue;
        // A substring test, because comm text ends in a newline. The kernel cuts thread names to
        // 15 characters, so a longer name would not be found; both names used below are exactly 15
        // long.
        if (comm.find(name) != std::string::npos) {
            found = static_cast<int32_t>(std::strtol(entry->d_name, nullptr, 10));
            break;
        }
    }
    closedir(dir);
    return found;
}

int32_t FindGpuDriverThread()
{
    int32_t pid = static_cast<int32_t>(getpid());
    int32_t tid = FindThreadIdByName(pid, "gpu-work-server");
    return tid > 0 ? tid : FindThreadIdByName(pid, "mali-cmar-backe");
}

void ReportGpuDriverThread(int32_t status)
{
    int32_t tid = FindGpuDriverThread();
    if (tid <= 0) return;
    MIVO::Pexa::LoadwardenClientAdapter::ReportKeyThread(static_cast<MIVO::Pexa::LoadwardenStatusAdapter>(status),
                                                         static_cast<int32_t>(getpid()), tid,
                                                         MIVO::Pexa::LoadwardenRoleAdapter::IMPORTANT_DISPLAY);
}

}  // namespace content

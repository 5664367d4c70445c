/*
 * Wraps a kernel thread group obtained through RTGCtrl, and writes values into cgroup control
 * files. A group object starts without an id; Init obtains one, threads then join or leave by tid,
 * Begin and End bracket an interval, and Release gives the id back. Joining, leaving and the
 * interval calls fail early without an id or while RTGCtrl is disabled. On the cgroup side, the
 * setters build a path under a fixed directory and end in the string form of SetCGroupPara, which
 * reports failure only through the log.
 */
#include "eu/thread_group.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kernel/rtg_ctrl.h"
#include "util/qrun_log.h"

namespace qrun {

namespace {
// Neither path ends in a slash, so a name appended to it must bring its own, as CGROUP_TASKS does.
const std::string CPUCTL_GROUP_PATH = "/dev/cpuctl/cam2stage";
const std::string CPUSET_GROUP_PATH = "/dev/cpuset/cam2stage";
const std::string CGROUP_TASKS = "/tasks";
constexpr size_t MAX_PATH_BYTES = 4096;
}  // namespace

bool ThreadGroup::Enabled() const
{
    return tgid_ >= 0 && RTGCtrl::Instance().Enabled();
}

bool ThreadGroup::Init()
{
    if (Enabled()) {
        return true;
    }
    tgid_ = RTGCtrl::Instance().GetThreadGroup();
    return tgid_ >= 0;
}

bool ThreadGroup::Release()
{
    // Having nothing to give back counts as success.
    if (tgid_ < 0 || !RTGCtrl::Instance().Enabled()) {
        return true;
    }
    // On failure the id is kept, so a later Release can try again.
    if (!RTGCtrl::Instance().PutThreadGroup(tgid_)) {
        return false;
    }
    tgid_ = -1;
    return true;
}

bool ThreadGroup::Join(pid_t tid)
{
    if (tgid_ < 0 || !RTGCtrl::Instance().Enabled()) {
        return false;
    }
    return RTGCtrl::Instance().JoinThread(tgid_, tid);
}

bool ThreadGroup::Leave(pid_t tid)
{
    if (tgid_ < 0 || !RTGCtrl::Instance().Enabled()) {
        return false;
    }
    return RTGCtrl::Instance().RemoveThread(tgid_, tid);
}

bool ThreadGroup::Begin()
{
    if (!Enabled() || isbegin_) {
        return false;
    }
    // Set whatever the kernel call returns, so End must follow before another Begin is accepted.
    isbegin_ = true;
    return RTGCtrl::Instance().Begin(tgid_);
}

bool ThreadGroup::End()
{
    if (!Enabled() || !isbegin_) {
        return false;
    }
    bool sent = RTGCtrl::Instance().End(tgid_);
    isbegin_ = false;
    return sent;
}

std::pair<uint64_t, uint64_t> ThreadGroup::GetLoad()
{
    if (!Enabled()) {
        return {0, 0};
    }
    return RTGCtrl::Instance().UpdateAndGetLoad(tgid_);
}

bool ThreadGroup::SetWindowSize(uint64_t size)
{
    return Enabled() && RTGCtrl::Instance().SetGroupWindowSize(tgid_, size);
}

bool ThreadGroup::UpdateUitl(int64_t util)
{
    return Enabled() && RTGCtrl::Instance().UpdatePerfUtil(tgid_, static_cast<int>(util));
}

bool ThreadGroup::Join()
{
    return Enabled() && RTGCtrl::Instance().JoinThread(tgid_, RTGCtrl::GetTID());
}

bool ThreadGroup::Leave()
{
    return Enabled() && RTGCtrl::Instance().RemoveThread(tgid_, RTGCtrl::GetTID());
}

OSAttrManager* OSAttrManager::Instance()
{
    static OSAttrManager manager;
    return &manager;
}

bool OSAttrManager::CheckSchedAttrPara(const std::string& name, int min, int max, int paraValue)
{
    // Both bounds are allowed: with min 0 and max 10, 10 passes and 11 is refused.
    if (paraValue < min || paraValue > max) {
        QRUN_LOGE_AS("CheckSchedAttrPara", "OSAttrManager::CheckAttrPara para %s is invalid\n", name.c_str());
        return false;
    }
    return true;
}

int OSAttrManager::UpdateSchedAttr(int qos, qrun_os_sched_attr* attr)
{
    (void)qos;
    (void)attr;
    return -1;
}

void OSAttrManager::SetCGroupCtlPara(const std::string& name, int32_t value)
{
    SetCGroupPara(CPUCTL_GROUP_PATH + name, value);
}

void OSAttrManager::SetCGroupSetPara(const std::string& name, const std::string& value)
{
    SetCGroupPara(CPUSET_GROUP_PATH + name, value);
}

void OSAttrManager::SetTidToCGroup(int32_t pid)
{
    SetTidToCGroupPrivate(CPUCTL_GROUP_PATH + CGROUP_TASKS, pid);
    SetTidToCGroupPrivate(CPUSET_GROUP_PATH + CGROUP_TASKS, pid);
}

void OSAttrManager::SetTidToCGroupPrivate(const std::string& filename, int32_t pid)
{
    constexpr int32_t maxPid = 65535;
    // Accepts 1 to 65534; zero, negative ids and 65535 upwards are logged and nothing is written.
    if (pid <= 0 || pid >= maxPid) {
        QRUN_LOGE("[cgroup_ctrl] invalid pid[%d]\n\n", pid);
        return;
    }
    SetCGroupPara(filename, pid);
}

void OSAttrManager::SetCGroupPara(const std::string& filename, int32_t value)
{
    SetCGroupPara(filename, std::to_string(value));
}

void OSAttrManager::SetCGroupPara(const std::string& filename, const std::string& value)
{
    if (filename.empty()) {
        QRUN_LOGE("[cgroup_ctrl] invalid para, filename is empty\n");
        return;
    }
    char resolved[MAX_PATH_BYTES] = {0};
    // realpath resolves links and needs the file to exist, so a missing control file ends here and
    // is not created.
    if (filename.size() > MAX_PATH_BYTES || realpath(filename.c_str(), resolved) == nullptr) {
        QRUN_LOGE("[cgroup_ctrl] invalid file path:%s, error:%s\n\n", filename.c_str(), strerror(errno));
        return;
    }
    int fd = open(resolved, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        QRUN_LOGE("[cgroup_ctrl] fail to open filePath:%s\n", resolved);
        return;
    }
    if (write(fd, value.c_str(), value.size()) < 0) {
        QRUN_LOGE("[cgroup_ctrl] fail to write path:%s valueStr:%s to fd:%d, errno:%d\n", resolved, value.c_str(), fd,
                  errno);
        close(fd);
        return;
    }
    char buffer[21] = {0};
    // Reads at most 20 of the 21 zeroed bytes, so the text stays terminated for the log. The
    // outcome changes only which line is logged.
    ssize_t got = read(fd, buffer, 20);
    if (got >= 1) {
        QRUN_LOGI("[cgroup_ctrl] success to read %s buffer:%s\n", resolved, buffer);
    } else {
        QRUN_LOGE("[cgroup_ctrl] fail to read value:%s to fd:%d, errno:%d\n", value.c_str(), fd, errno);
    }
    close(fd);
}

}  // namespace qrun

// A kernel real-time thread group, and helpers for cgroup control files.
#ifndef QRUN_EU_THREAD_GROUP_H
#define QRUN_EU_THREAD_GROUP_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>

#include "qrun/type_def.h"

namespace qrun {

class ThreadGroup {
public:
    ThreadGroup() = default;
    bool Enabled() const;
    bool Init();
    bool Release();
    bool Join(pid_t tid);
    bool Leave(pid_t tid);
    int GetTID() const { return tgid_; }

    // Interval window of the group; each is a no-op unless enabled.
    bool Begin();
    bool End();
    std::pair<uint64_t, uint64_t> GetLoad();  // (load, runtime)
    bool SetWindowSize(uint64_t size);
    bool UpdateUitl(int64_t util);
    bool Join();   // the calling thread
    bool Leave();
    bool IsBegun() const { return isbegin_; }

private:
    int tgid_ = -1;
    bool isbegin_ = false;
};

class OSAttrManager {
public:
    static OSAttrManager* Instance();
    bool CheckSchedAttrPara(const std::string& name, int min, int max, int paraValue);
    int UpdateSchedAttr(int qos, qrun_os_sched_attr* attr);
    void SetCGroupCtlPara(const std::string& name, int32_t value);
    void SetCGroupSetPara(const std::string& name, const std::string& value);
    void SetTidToCGroup(int32_t pid);
    void SetTidToCGroupPrivate(const std::string& filename, int32_t pid);
    void SetCGroupPara(const std::string& filename, int32_t value);
    void SetCGroupPara(const std::string& filename, const std::string& value);
};

}  // namespace qrun

#endif

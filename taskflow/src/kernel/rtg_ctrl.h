// Real-time group control through the runtime's RTG node, kept open for the
// life of the process.
#ifndef QRUN_KERNEL_RTG_CTRL_H
#define QRUN_KERNEL_RTG_CTRL_H

#include <cstdint>
#include <string>
#include <utility>

namespace qrun {

class RTGCtrl {
public:
    struct RTGMsg {
        uint32_t cmd;
        int32_t tgid;
        int64_t data;
        uint32_t inSize;
        uint32_t outSize;
        void* in;
        void* out;
        std::string Format() const;
    };

    enum Command : uint32_t {
        CMD_CREATE_RTG = 0,
        CMD_RELEASE_RTG,
        CMD_ADD_RTG_THREAD,
        CMD_DEL_RTG_THREAD,
        CMD_SET_GROUP_UTIL,
        CMD_SET_GROUP_FREQ,
        CMD_GET_THREAD_LOAD,
        CMD_GET_GROUP_LOAD,
        CMD_SET_GROUP_WINDOW_SIZE,
        CMD_SET_GROUP_WINDOW_ROLLOVER,
        CMD_SET_PREFERRED_CLUSTER,
        CMD_SET_INVALID_INTERVAL,
    };

    static RTGCtrl& Instance();
    bool Enabled() const { return fd_ >= 0; }

    int GetThreadGroup();
    bool PutThreadGroup(int tgid);
    bool JoinThread(int tgid, pid_t tid);
    bool RemoveThread(int tgid, pid_t tid);
    bool UpdatePerfUtil(int tgid, int util);
    bool UpdatePerfFreq(int tgid, int64_t freq);
    std::pair<uint64_t, uint64_t> UpdateAndGetLoad(int tgid, pid_t tid);
    std::pair<uint64_t, uint64_t> UpdateAndGetLoad(int tgid);
    bool SetGroupWindowSize(int tgid, uint64_t size);
    bool Begin(int tgid);
    bool End(int tgid);
    bool SetPreferredCluster(int tgid, int clusterId);
    bool SetInvalidInterval(int tgid, uint64_t interval);
    static pid_t GetTID();

    RTGCtrl(const RTGCtrl&) = delete;
    RTGCtrl& operator=(const RTGCtrl&) = delete;

private:
    RTGCtrl();
    ~RTGCtrl();
    bool RTGIOCtrl(RTGMsg& msg);
    int fd_ = -1;
};

}  // namespace qrun

#endif

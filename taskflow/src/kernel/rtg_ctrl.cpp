#include "kernel/rtg_ctrl.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <iomanip>
#include <sstream>

#include "qrun_kernel/kernel.h"
#include "util/qrun_log.h"
#include "util/trace.h"

namespace qrun {

namespace {
constexpr unsigned long RTG_IOCTL = 0xC028BCCDUL;
const char* const RTG_PATH = "/proc/self/qrun";

static_assert(sizeof(RTGCtrl::RTGMsg) == 40 || sizeof(void*) != 8, "RTG message is 40 bytes on LP64");
static_assert(offsetof(RTGCtrl::RTGMsg, in) == 24, "RTG in-data pointer at offset 24");

const char* CommandName(uint32_t cmd)
{
    static const char* const names[] = {
        "CMD_CREATE_RTG", "CMD_RELEASE_RTG", "CMD_ADD_RTG_THREAD", "CMD_DEL_RTG_THREAD",
        "CMD_SET_GROUP_UTIL", "CMD_SET_GROUP_FREQ", "CMD_GET_THREAD_LOAD", "CMD_GET_GROUP_LOAD",
        "CMD_SET_GROUP_WINDOW_SIZE", "CMD_SET_GROUP_WINDOW_ROLLOVER", "CMD_SET_PREFERRED_CLUSTER",
        "CMD_SET_INVALID_INTERVAL",
    };
    return cmd < sizeof(names) / sizeof(names[0]) ? names[cmd] : "Unknown";
}
}  // namespace

std::string RTGCtrl::RTGMsg::Format() const
{
    std::stringstream ss;
    ss << "cmd: " << CommandName(cmd) << " tgid: " << tgid << " data: " << data;
    // The width applies to the next number only: just the first byte
    // printed is padded.
    ss << std::uppercase << std::hex << std::setfill('0');
    bool padNext = true;
    auto bytes = [&ss, &padNext](const char* label, const void* data, uint32_t size) {
        if (data == nullptr || size == 0) {
            return;
        }
        ss << label;
        for (uint32_t i = 0; i < size; ++i) {
            if (padNext) {
                ss << std::setw(2);
                padNext = false;
            }
            ss << static_cast<unsigned int>(static_cast<const uint8_t*>(data)[i]) << " ";
        }
    };
    bytes(" in data: ", in, inSize);
    bytes(" out data: ", out, outSize);
    return ss.str();
}

RTGCtrl& RTGCtrl::Instance()
{
    static RTGCtrl* instance = new RTGCtrl();  // keeps its node open until exit
    return *instance;
}

RTGCtrl::RTGCtrl()
{
    char resolved[PATH_MAX] = {0};
    if (MIVO::QrunKernel::Kernel().RealPath(RTG_PATH, resolved) == nullptr) {
        QRUN_LOGE("Invalid file Path %s\n", RTG_PATH);
        return;
    }
    fd_ = MIVO::QrunKernel::Kernel().Open(resolved, O_RDWR);
    if (fd_ < 0) {
        QRUN_LOGE("Failed to open RTG, Ret %d\n", fd_);
    }
}

RTGCtrl::~RTGCtrl()
{
    if (fd_ >= 0) {
        MIVO::QrunKernel::Kernel().Close(fd_);
    }
}

pid_t RTGCtrl::GetTID()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool RTGCtrl::RTGIOCtrl(RTGMsg& msg)
{
    int ret = MIVO::QrunKernel::Kernel().Ioctl(fd_, RTG_IOCTL, &msg);
    if (ret < 0) {
        QRUN_LOGE("RTG IOCtrl Failed Ret:%d, %s\n\n", ret, msg.Format().c_str());
        return false;
    }
    QRUN_LOGD("RTG IOCtrl Success %s\n\n", msg.Format().c_str());
    return true;
}

int RTGCtrl::GetThreadGroup()
{
    ScopedTrace trace(1, "CREATE_RTG");
    int tgid = -1;
    RTGMsg msg{CMD_CREATE_RTG, 0, 0, 0, sizeof(tgid), nullptr, &tgid};
    return RTGIOCtrl(msg) ? tgid : -1;
}

bool RTGCtrl::PutThreadGroup(int tgid)
{
    ScopedTrace trace(1, "RELEASE_RTG");
    RTGMsg msg{CMD_RELEASE_RTG, tgid, 0, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::JoinThread(int tgid, pid_t tid)
{
    ScopedTrace trace(1, "ADD_RTG_THREAD");
    RTGMsg msg{CMD_ADD_RTG_THREAD, tgid, tid, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::RemoveThread(int tgid, pid_t tid)
{
    ScopedTrace trace(1, "DEL_RTG_THREAD");
    RTGMsg msg{CMD_DEL_RTG_THREAD, tgid, tid, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::UpdatePerfUtil(int tgid, int util)
{
    ScopedTrace trace(1, "SET_GROUP_UTIL");
    RTGMsg msg{CMD_SET_GROUP_UTIL, tgid, util, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::UpdatePerfFreq(int tgid, int64_t freq)
{
    ScopedTrace trace(1, "SET_GROUP_FREQ");
    RTGMsg msg{CMD_SET_GROUP_FREQ, tgid, freq, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

std::pair<uint64_t, uint64_t> RTGCtrl::UpdateAndGetLoad(int tgid, pid_t tid)
{
    ScopedTrace trace(1, "GET_THREAD_LOAD");
    uint64_t load[2] = {0, 0};
    RTGMsg msg{CMD_GET_THREAD_LOAD, tgid, tid, 0, sizeof(load), nullptr, load};
    if (!RTGIOCtrl(msg)) {
        load[0] = load[1] = 0;
    }
    QRUN_LOGI("Get Thread Load %llu Runtime %llu\n", static_cast<unsigned long long>(load[0]),
              static_cast<unsigned long long>(load[1]));
    return {load[0], load[1]};
}

std::pair<uint64_t, uint64_t> RTGCtrl::UpdateAndGetLoad(int tgid)
{
    ScopedTrace trace(1, "GET_SERIAL_LOAD");
    uint64_t load[2] = {0, 0};
    RTGMsg msg{CMD_GET_GROUP_LOAD, tgid, 0, 0, sizeof(load), nullptr, load};
    if (!RTGIOCtrl(msg)) {
        load[0] = load[1] = 0;
    }
    QRUN_LOGI("Get Serial Load %llu Runtime %llu\n", static_cast<unsigned long long>(load[0]),
              static_cast<unsigned long long>(load[1]));
    return {load[0], load[1]};
}

bool RTGCtrl::SetGroupWindowSize(int tgid, uint64_t size)
{
    ScopedTrace trace(1, "SET_GROUP_WINDOW_SIZE");
    RTGMsg msg{CMD_SET_GROUP_WINDOW_SIZE, tgid, static_cast<int64_t>(size), 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::Begin(int tgid)
{
    ScopedTrace trace(1, "SET_GROUP_WINDOW_ROLLOVER_BEGIN");
    RTGMsg msg{CMD_SET_GROUP_WINDOW_ROLLOVER, tgid, 1, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::End(int tgid)
{
    ScopedTrace trace(1, "SET_GROUP_WINDOW_ROLLOVER_END");
    RTGMsg msg{CMD_SET_GROUP_WINDOW_ROLLOVER, tgid, 2, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::SetPreferredCluster(int tgid, int clusterId)
{
    ScopedTrace trace(1, "SET_PREFERRED_CLUSTER");
    RTGMsg msg{CMD_SET_PREFERRED_CLUSTER, tgid, clusterId, 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

bool RTGCtrl::SetInvalidInterval(int tgid, uint64_t interval)
{
    ScopedTrace trace(1, "SET_INVALID_INTERVAL");
    RTGMsg msg{CMD_SET_INVALID_INTERVAL, tgid, static_cast<int64_t>(interval), 0, 0, nullptr, nullptr};
    return RTGIOCtrl(msg);
}

}  // namespace qrun

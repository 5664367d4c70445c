#include "installer_callback.h"

#include <cstdlib>

#include "app_install_log.h"

namespace MIVO {
namespace ZAZ {

InstallerCallback::InstallerCallback()
    : resultCode_(resultCodeSignal_.get_future().share()), resultMsg_(resultMsgSignal_.get_future().share())
{
}

void InstallerCallback::OnFinished(const int32_t resultCode, const std::string& resultMsg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) {
        ZAZ_LOGW("InstallerCallback OnFinished again (%{public}d), dropped", resultCode);
        return;
    }
    finished_ = true;
    resultCodeSignal_.set_value(resultCode);
    resultMsgSignal_.set_value(resultMsg);
}

void InstallerCallback::OnStatusNotify(const int32_t progress)
{
    (void)progress;
}

bool InstallerCallback::WaitFinished(std::chrono::milliseconds timeout)
{
    return resultMsg_.wait_for(timeout) == std::future_status::ready;
}

int32_t InstallerCallback::GetResultCode()
{
    return resultCode_.get();
}

std::string InstallerCallback::GetResultMsg()
{
    return resultMsg_.get();
}

std::chrono::milliseconds InstallerWaitLimit()
{
    constexpr std::chrono::milliseconds DEFAULT_LIMIT{180000};
#ifdef MIVO_ZAZ_TEST_OVERRIDES
    const char* text = getenv("MIVO_ZAZ_INSTALLER_WAIT_MS");
    if (text != nullptr) {
        char* end = nullptr;
        long long value = strtoll(text, &end, 10);
        if (end != text && *end == '\0' && value > 0) {
            return std::chrono::milliseconds(value);
        }
    }
#endif
    return DEFAULT_LIMIT;
}

}  // namespace ZAZ
}  // namespace MIVO

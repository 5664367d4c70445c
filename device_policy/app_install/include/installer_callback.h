// Receives the installer's outcome on an IPC thread; the request thread
// waits for it.
#ifndef MIVO_DEVICE_POLICY_INSTALLER_CALLBACK_H
#define MIVO_DEVICE_POLICY_INSTALLER_CALLBACK_H

#include <chrono>
#include <future>
#include <mutex>
#include <string>

#include "bundle_mgr_interface.h"

namespace MIVO {
namespace ZAZ {

class InstallerCallback : public Ravelkit::StatusReceiverHost {
public:
    InstallerCallback();
    // The first call sets the outcome; a later one is logged and dropped.
    void OnFinished(const int32_t resultCode, const std::string& resultMsg) override;
    void OnStatusNotify(const int32_t progress) override;
    // True once OnFinished has run, waiting at most timeout.
    bool WaitFinished(std::chrono::milliseconds timeout);
    // Each waits until OnFinished has run.
    int32_t GetResultCode();
    std::string GetResultMsg();

private:
    std::mutex mutex_;
    bool finished_ = false;
    std::promise<int32_t> resultCodeSignal_;
    std::promise<std::string> resultMsgSignal_;
    std::shared_future<int32_t> resultCode_;
    std::shared_future<std::string> resultMsg_;
};

// How long a request waits for the installer: MIVO_ZAZ_INSTALLER_WAIT_MS
// where overrides are built in, else three minutes.
std::chrono::milliseconds InstallerWaitLimit();

}  // namespace ZAZ
}  // namespace MIVO

#endif

// Runs policy_host over given policy libraries, with the registry, the
// access-token service, in a
// private directory that holds the parameters, the call journal of the
// platform fakes and the policy store. Requests go over IPC from the
// calling process, which holds every permission it names.
#ifndef MIVO_DEVICE_POLICY_POLICY_HOST_FIXTURE_H
#define MIVO_DEVICE_POLICY_POLICY_HOST_FIXTURE_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "message_parcel.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace ZAZ {
namespace testing {

struct Answer {
    int32_t result = -1;  // -1: no answer arrived
    MessageParcel reply;  // what followed the result word
};

class PolicyHostFixture {
public:
    PolicyHostFixture() = default;
    ~PolicyHostFixture();
    PolicyHostFixture(const PolicyHostFixture&) = delete;
    PolicyHostFixture& operator=(const PolicyHostFixture&) = delete;

    // services: further system-ability libraries for the access-token
    // service's sa_host (the bundle manager, say). The bundle manager's
    // table and script are "bundles" and "script" in the directory.
    bool Start(const std::vector<std::string>& libraries, const std::vector<std::string>& permissions,
               const std::vector<std::string>& services = {});
    // The host's exit status (0 unless it failed or a sanitizer spoke).
    int Stop();

    // operate: 0 get, 1 set, 2 remove.
    std::unique_ptr<Answer> Send(uint32_t policyCode, uint32_t operate, const std::string& admin,
                                 const std::function<void(MessageParcel&)>& fill = nullptr, int32_t user = 100);
    std::unique_ptr<Answer> RemoveAdmin(const std::string& admin, int32_t user = 100);

    // Journal lines written since the last call.
    std::vector<std::string> Journal();
    // Replaces the fakes' script; this also resets their state.
    void Script(const std::string& text);
    // The parameter's file content, nullopt when unset.
    std::optional<std::string> Param(const std::string& key) const;
    void SetParam(const std::string& key, const std::string& value) const;
    void ClearParam(const std::string& key) const;
    // A directory at the key's file name: every write of the key fails.
    void RefuseParam(const std::string& key) const;
    // Messages of tag "ZAZ" logged since the last call.
    std::vector<std::string> Logs();
    // Every journal line and log message so far, for searches.
    std::string Everything();

    const std::string& Directory() const { return dir_; }

private:
    std::string dir_;
    std::unique_ptr<MIVO::testing::LogCapture> capture_;
    std::vector<std::string> journalSeen_;
    std::vector<std::string> allLogs_;
    size_t journalOffset_ = 0;
    unsigned scriptGeneration_ = 0;
    pid_t registry_ = -1;
    pid_t tokenHost_ = -1;
    pid_t host_ = -1;
};

std::string ReadFileText(const std::string& path);

}  // namespace testing
}  // namespace ZAZ
}  // namespace MIVO

#endif

// Stand-in for the common-event framework: events published by one process
// reach the subscribers of every process through the bus service (id 3299,
// libcommon_event_sa.so for sa_host). MIVO_COMMON_EVENT_REFUSE=1 makes
// publishing answer false without sending.
#ifndef MIVO_PLATFORM_COMMON_EVENT_MANAGER_H
#define MIVO_PLATFORM_COMMON_EVENT_MANAGER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "want.h"

namespace MIVO {
namespace EventFwk {

class CommonEventSupport {
public:
    static inline const std::string COMMON_EVENT_HTTP_PROXY_CHANGE = "usual.event.HTTP_PROXY_CHANGE";
};

class CommonEventData {
public:
    CommonEventData() = default;
    explicit CommonEventData(const TessRun::Want& want) : want_(want) {}
    CommonEventData(const TessRun::Want& want, int32_t code, const std::string& data)
        : want_(want), code_(code), data_(data)
    {
    }
    const TessRun::Want& GetWant() const { return want_; }
    void SetWant(const TessRun::Want& want) { want_ = want; }
    int32_t GetCode() const { return code_; }
    void SetCode(int32_t code) { code_ = code; }
    const std::string& GetData() const { return data_; }
    void SetData(const std::string& data) { data_ = data; }

private:
    TessRun::Want want_;
    int32_t code_ = 0;
    std::string data_;
};

class CommonEventPublishInfo {
public:
    void SetBundleName(const std::string& name) { bundleName_ = name; }
    const std::string& GetBundleName() const { return bundleName_; }
    void SetSubscriberPermissions(const std::vector<std::string>& permissions) { permissions_ = permissions; }
    const std::vector<std::string>& GetSubscriberPermissions() const { return permissions_; }

private:
    std::string bundleName_;
    std::vector<std::string> permissions_;
};

class MatchingSkills {
public:
    void AddEvent(const std::string& event) { events_.push_back(event); }
    const std::vector<std::string>& GetEvents() const { return events_; }
    bool MatchEvent(const std::string& event) const;

private:
    std::vector<std::string> events_;
};

class CommonEventSubscribeInfo {
public:
    explicit CommonEventSubscribeInfo(const MatchingSkills& skills) : skills_(skills) {}
    const MatchingSkills& GetMatchingSkills() const { return skills_; }

private:
    MatchingSkills skills_;
};

class CommonEventSubscriber {
public:
    explicit CommonEventSubscriber(const CommonEventSubscribeInfo& info) : info_(info) {}
    virtual ~CommonEventSubscriber() = default;
    // Runs on an IPC thread of the subscribing process.
    virtual void OnReceiveEvent(const CommonEventData& data) = 0;
    const CommonEventSubscribeInfo& GetSubscribeInfo() const { return info_; }

private:
    CommonEventSubscribeInfo info_;
};

class CommonEventManager {
public:
    // True when the bus took the event.
    static bool PublishCommonEvent(const CommonEventData& data);
    static bool PublishCommonEvent(const CommonEventData& data, const CommonEventPublishInfo& publishInfo);
    // True when the bus registered the subscriber; it stays subscribed while
    // this process and the bus live.
    static bool SubscribeCommonEvent(const std::shared_ptr<CommonEventSubscriber>& subscriber);
};

}  // namespace EventFwk
}  // namespace MIVO

#endif

#ifndef MIVO_REQUEST_GET_PROXY_H
#define MIVO_REQUEST_GET_PROXY_H

#include <memory>
#include <mutex>
#include <string>

#include "c_string_wrapper.h"
#include "common_event_manager.h"
#include "request_log.h"

// Guards the three proxy strings of the manager.
extern std::mutex g_proxyMutex;

namespace MIVO {
namespace Request {

class SysNetProxySubscriber : public EventFwk::CommonEventSubscriber {
public:
    explicit SysNetProxySubscriber(const EventFwk::CommonEventSubscribeInfo& subscribeInfo)
        : CommonEventSubscriber(subscribeInfo)
    {
    }
    ~SysNetProxySubscriber() override = default;
    void OnReceiveEvent(const EventFwk::CommonEventData& data) override;
};

class SysNetProxyManager {
public:
    static SysNetProxyManager& GetInstance();
    void SubscriberEvent();
    void InitProxy(std::string& host, std::string& port, std::string& exclusionList);
    static void GetHttpProxy(std::string proxy, std::string& host, std::string& port,
                             std::string& exclusionList);
    // The caller holds g_proxyMutex.
    void SetHttpProxy(const std::string& host, const std::string& port, const std::string& exclusionList)
    {
        REQUEST_LOGD("SysNetProxyManager SetHttpProxy host is %{public}s", host.c_str());
        REQUEST_LOGD("SysNetProxyManager SetHttpProxy port is %{public}s", port.c_str());
        REQUEST_LOGD("SysNetProxyManager SetHttpProxy list is %{public}s", exclusionList.c_str());
        host_ = host;
        port_ = port;
        exclusionList_ = exclusionList;
    }
    CStringWrapper GetHost();
    CStringWrapper GetPort();
    CStringWrapper GetExclusionList();

    static std::shared_ptr<SysNetProxySubscriber> subscriber_;

private:
    SysNetProxyManager() = default;
    std::string host_;
    std::string port_;
    std::string exclusionList_;
};

}  // namespace Request
}  // namespace MIVO

#endif

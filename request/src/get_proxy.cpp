#include "get_proxy.h"

#include "c_request_glue.h"
#include "net_conn_client.h"

std::mutex g_proxyMutex;

namespace MIVO {
namespace Request {

using namespace EventFwk;

std::shared_ptr<SysNetProxySubscriber> SysNetProxyManager::subscriber_;

SysNetProxyManager& SysNetProxyManager::GetInstance()
{
    static SysNetProxyManager manager;
    return manager;
}

void SysNetProxyManager::SubscriberEvent()
{
    REQUEST_LOGD("SubscriberEvent start.");
    if (subscriber_ != nullptr) {
        REQUEST_LOGE("Common Event is already subscribered.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_proxyMutex);
        InitProxy(host_, port_, exclusionList_);
    }
    MatchingSkills matchingSkills;
    matchingSkills.AddEvent(CommonEventSupport::COMMON_EVENT_HTTP_PROXY_CHANGE);
    CommonEventSubscribeInfo subscribeInfo(matchingSkills);
    subscriber_ = std::make_shared<SysNetProxySubscriber>(subscribeInfo);
    if (!CommonEventManager::SubscribeCommonEvent(subscriber_)) {
        REQUEST_LOGE("Start sysproxy listen, subscribe common event failed");
    }
}

void SysNetProxyManager::InitProxy(std::string& host, std::string& port, std::string& exclusionList)
{
    NetManagerStandard::HttpProxy httpProxy;
    if (NetManagerStandard::NetConnClient::GetInstance().GetDefaultHttpProxy(httpProxy) != 0) {
        REQUEST_LOGE("Netproxy config change, get default http proxy from MV network failed");
        return;
    }
    host = httpProxy.GetHost();
    if (host == "NONE") {
        host.clear();
    }
    std::string joined;
    for (const auto& entry : httpProxy.GetExclusionList()) {
        joined.append(entry).append(",");
    }
    if (!joined.empty()) {
        joined.pop_back();
    }
    if (joined == "NONE") {
        joined.clear();
    }
    exclusionList = joined;
    port = std::to_string(httpProxy.GetPort());
}

void SysNetProxyManager::GetHttpProxy(std::string proxy, std::string& host, std::string& port,
                                      std::string& exclusionList)
{
    std::string::size_type first = proxy.find('\t');
    if (first == std::string::npos) {
        host = proxy;
        port.clear();
        return;
    }
    host = proxy.substr(0, first);
    std::string::size_type second = proxy.find('\t', first + 1);
    if (second == std::string::npos) {
        port = proxy.substr(first + 1);
        return;
    }
    port = proxy.substr(first + 1, second - first - 1);
    exclusionList = proxy.substr(second + 1);
}

CStringWrapper SysNetProxyManager::GetHost()
{
    std::lock_guard<std::mutex> lock(g_proxyMutex);
    REQUEST_LOGD("SysNetProxyManager::GetHost() is %{public}s", host_.c_str());
    return WrapperCString(host_);
}

CStringWrapper SysNetProxyManager::GetPort()
{
    std::lock_guard<std::mutex> lock(g_proxyMutex);
    REQUEST_LOGD("SysNetProxyManager::GetPort() is %{public}s", port_.c_str());
    return WrapperCString(port_);
}

CStringWrapper SysNetProxyManager::GetExclusionList()
{
    std::lock_guard<std::mutex> lock(g_proxyMutex);
    REQUEST_LOGD("SysNetProxyManager::GetExclusionList() is %{public}s", exclusionList_.c_str());
    return WrapperCString(exclusionList_);
}

void SysNetProxySubscriber::OnReceiveEvent(const CommonEventData& data)
{
    const std::string action = data.GetWant().GetAction();
    REQUEST_LOGD("Receive system proxy change action: %{public}s", action.c_str());
    if (action != CommonEventSupport::COMMON_EVENT_HTTP_PROXY_CHANGE) {
        REQUEST_LOGE("Receive system proxy change, action error, action is %{public}s", action.c_str());
        return;
    }
    std::string host;
    std::string port;
    std::string exclusionList;
    SysNetProxyManager::GetHttpProxy(data.GetWant().GetStringParam("HttpProxy"), host, port, exclusionList);
    std::lock_guard<std::mutex> lock(g_proxyMutex);
    SysNetProxyManager::GetInstance().SetHttpProxy(host, port, exclusionList);
}

}  // namespace Request
}  // namespace MIVO

extern "C" void RegisterProxySubscriber(void)
{
    MIVO::Request::SysNetProxyManager::GetInstance().SubscriberEvent();
}

extern "C" CStringWrapper GetHost(void)
{
    return MIVO::Request::SysNetProxyManager::GetInstance().GetHost();
}

extern "C" CStringWrapper GetPort(void)
{
    return MIVO::Request::SysNetProxyManager::GetInstance().GetPort();
}

extern "C" CStringWrapper GetExclusionList(void)
{
    return MIVO::Request::SysNetProxyManager::GetInstance().GetExclusionList();
}

#include "net_conn_client.h"

#include <mutex>

#include "netmgr/net_conn_client_script.h"

namespace MIVO::NetManagerStandard {
namespace {

struct Script {
    std::mutex mutex;
    int32_t internet_permission_result = 0;
    std::vector<script::InternetPermissionCall> internet_permission_calls;
};

Script& TheScript()
{
    static Script instance;
    return instance;
}

}  // namespace

NetConnClient& NetConnClient::GetInstance()
{
    static NetConnClient instance;
    return instance;
}

int32_t NetConnClient::SetInternetPermission(uint32_t uid, uint8_t allowed)
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.internet_permission_calls.push_back({uid, allowed});
    return s.internet_permission_result;
}

namespace script {

void ScriptInternetPermissionResult(int32_t result)
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.internet_permission_result = result;
}

std::vector<InternetPermissionCall> InternetPermissionCalls()
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.internet_permission_calls;
}

void Reset()
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.internet_permission_result = 0;
    s.internet_permission_calls.clear();
}

}  // namespace script
}  // namespace MIVO::NetManagerStandard

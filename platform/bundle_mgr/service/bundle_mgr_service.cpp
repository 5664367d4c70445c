// The bundle-manager service for sa_host (id 401). Its table is the file
// named by MIVO_BUNDLE_TABLE, read afresh for every request, one bundle per
// line:
//   <uid> <bundle name> <target version> [<app id>]
// A line "fail" makes every query answer "not found". '#' starts a comment.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "bundle_mgr_interface.h"
#include "ipc_object_stub.h"
#include "message_option.h"
#include "system_ability.h"

namespace MIVO {
namespace AppExecFwk {
namespace {

struct Bundle {
    int32_t uid;
    std::string name;
    uint32_t targetVersion;
    std::string appId;
};

struct BundleTable {
    bool fail = false;
    std::vector<Bundle> bundles;
};

BundleTable LoadTable()
{
    BundleTable table;
    const char* path = getenv("MIVO_BUNDLE_TABLE");
    std::ifstream in(path != nullptr ? path : "/run/mivo/bundles.table");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first == "fail") {
            table.fail = true;
            continue;
        }
        Bundle bundle;
        char* end = nullptr;
        bundle.uid = static_cast<int32_t>(strtol(first.c_str(), &end, 10));
        if (*end == '\0' && (words >> bundle.name >> bundle.targetVersion)) {
            words >> bundle.appId;
            table.bundles.push_back(bundle);
        }
    }
    return table;
}

class BundleMgrStub : public IPCObjectStub {
public:
    BundleMgrStub() : IPCObjectStub(IBundleMgr::GetDescriptor()) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != IBundleMgr::GET_BUNDLE_NAME_FOR_UID && code != IBundleMgr::GET_BUNDLE_INFO &&
            code != IBundleMgr::GET_REQUEST_COUNT) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != IBundleMgr::GetDescriptor()) {
            return ERR_INVALID_DATA;
        }
        if (code == IBundleMgr::GET_REQUEST_COUNT) {
            return reply.WriteInt32(requests_.load()) ? 0 : ERR_INVALID_DATA;
        }
        ++requests_;
        BundleTable table = LoadTable();
        if (code == IBundleMgr::GET_BUNDLE_NAME_FOR_UID) {
            int32_t uid = 0;
            if (!data.ReadInt32(uid)) {
                return ERR_INVALID_DATA;
            }
            for (const Bundle& bundle : table.bundles) {
                if (!table.fail && bundle.uid == uid) {
                    return reply.WriteBool(true) && reply.WriteString(bundle.name) ? 0 : ERR_INVALID_DATA;
                }
            }
            return reply.WriteBool(false) ? 0 : ERR_INVALID_DATA;
        }
        std::string name;
        int32_t flags = 0;
        int32_t user = 0;
        if (!data.ReadString(name) || !data.ReadInt32(flags) || !data.ReadInt32(user)) {
            return ERR_INVALID_DATA;
        }
        for (const Bundle& bundle : table.bundles) {
            if (!table.fail && bundle.name == name) {
                bool ok = reply.WriteBool(true) && reply.WriteString(bundle.name) &&
                          reply.WriteUint32(bundle.targetVersion) && reply.WriteInt32(bundle.uid) &&
                          reply.WriteInt32(user) && reply.WriteString(bundle.appId);
                return ok ? 0 : ERR_INVALID_DATA;
            }
        }
        return reply.WriteBool(false) ? 0 : ERR_INVALID_DATA;
    }

private:
    std::atomic<int32_t> requests_{0};
};

class BundleMgrService : public SystemAbility {
public:
    BundleMgrService() : SystemAbility(BUNDLE_MGR_SERVICE_SYS_ABILITY_ID, true) {}
    void OnStart() override { Publish(sptr<IRemoteObject>(new BundleMgrStub())); }
};

BundleMgrService g_service;
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace AppExecFwk
}  // namespace MIVO

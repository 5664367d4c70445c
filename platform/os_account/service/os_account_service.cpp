// The OS-account service for sa_host (id 200). Its table is the file named
// by MIVO_OS_ACCOUNT_TABLE, read afresh for every request:
//   active <id> ...    the active account ids, in order
//   fail <code>        every query answers code
// Without a table the single account 100 is active.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "ipc_object_stub.h"
#include "message_option.h"
#include "message_parcel.h"
#include "os_account_manager.h"
#include "os_account_protocol.h"
#include "system_ability.h"

namespace MIVO {
namespace AccountSA {
namespace {

struct AccountTable {
    int32_t fail = 0;
    std::vector<int32_t> active;
};

AccountTable LoadTable()
{
    AccountTable table;
    const char* path = getenv("MIVO_OS_ACCOUNT_TABLE");
    std::ifstream in(path != nullptr ? path : "/run/mivo/os_accounts.table");
    if (!in) {
        table.active.push_back(100);
        return table;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        words >> key;
        int32_t value = 0;
        if (key == "fail" && (words >> value)) {
            table.fail = value;
        } else if (key == "active") {
            while (words >> value) {
                table.active.push_back(value);
            }
        }
    }
    return table;
}

class OsAccountStub : public IPCObjectStub {
public:
    OsAccountStub() : IPCObjectStub(OS_ACCOUNT_DESCRIPTOR) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != QUERY_ACTIVE_IDS && code != GET_REQUEST_COUNT) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != OS_ACCOUNT_DESCRIPTOR) {
            return ERR_INVALID_DATA;
        }
        if (code == GET_REQUEST_COUNT) {
            return reply.WriteInt32(requests_.load()) ? 0 : ERR_INVALID_DATA;
        }
        ++requests_;
        AccountTable table = LoadTable();
        if (table.fail != 0) {
            return reply.WriteInt32(table.fail) ? 0 : ERR_INVALID_DATA;
        }
        bool ok = reply.WriteInt32(0) && reply.WriteInt32(static_cast<int32_t>(table.active.size()));
        for (int32_t id : table.active) {
            ok = ok && reply.WriteInt32(id);
        }
        return ok ? 0 : ERR_INVALID_DATA;
    }

private:
    std::atomic<int32_t> requests_{0};
};

class OsAccountService : public SystemAbility {
public:
    OsAccountService() : SystemAbility(OS_ACCOUNT_SA_ID, true) {}
    void OnStart() override { Publish(sptr<IRemoteObject>(new OsAccountStub())); }
};

OsAccountService g_service;
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace AccountSA
}  // namespace MIVO

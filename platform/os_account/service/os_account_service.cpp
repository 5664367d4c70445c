// The OS-account service for sa_host (id 200). Its table is the file named
// by MIVO_OS_ACCOUNT_TABLE, read afresh for every request:
//   active <id> ...    the active account ids, in order
//   exists <id> ...    further accounts that exist but are not active
//   fail <code>        every query answers code
//   refuse_create <code>       account creation answers code
//   refuse_constraints <code>  constraint changes answer code
// Without a table the single account 100 is active. Created accounts and
// the constraints set live in the service for as long as it runs.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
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
    int32_t refuseCreate = 0;
    int32_t refuseConstraints = 0;
    std::vector<int32_t> active;
    std::vector<int32_t> exists;
};

constexpr size_t MAX_NAME_BYTES = 1024;
constexpr size_t MAX_CONSTRAINTS = 1024;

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
        } else if (key == "refuse_create" && (words >> value)) {
            table.refuseCreate = value;
        } else if (key == "refuse_constraints" && (words >> value)) {
            table.refuseConstraints = value;
        } else if (key == "active" || key == "exists") {
            auto& ids = key == "active" ? table.active : table.exists;
            while (words >> value) {
                ids.push_back(value);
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
        if (code != QUERY_ACTIVE_IDS && code != GET_REQUEST_COUNT && code != CREATE_ACCOUNT &&
            code != ACCOUNT_EXISTS && code != SET_GLOBAL_CONSTRAINTS && code != SET_SPECIFIC_CONSTRAINTS &&
            code != GET_ALL_CONSTRAINTS) {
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
        if (code != QUERY_ACTIVE_IDS) {
            std::lock_guard<std::mutex> guard(lock_);
            return Handle(code, table, data, reply) ? 0 : ERR_INVALID_DATA;
        }
        bool ok = reply.WriteInt32(0) && reply.WriteInt32(static_cast<int32_t>(table.active.size()));
        for (int32_t id : table.active) {
            ok = ok && reply.WriteInt32(id);
        }
        return ok ? 0 : ERR_INVALID_DATA;
    }

private:
    bool Exists(const AccountTable& table, int32_t id) const
    {
        auto has = [id](const std::vector<int32_t>& ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
        return has(table.active) || has(table.exists) || created_.count(id) != 0;
    }

    static bool ReadConstraints(MessageParcel& data, std::vector<std::string>& names)
    {
        if (!data.ReadStringVector(&names) || names.empty() || names.size() > MAX_CONSTRAINTS) {
            return false;
        }
        return std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); });
    }

    static void Apply(std::set<std::string>& target, const std::vector<std::string>& names, bool enable)
    {
        for (const auto& name : names) {
            if (enable) {
                target.insert(name);
            } else {
                target.erase(name);
            }
        }
    }

    // Answers one request under lock_; false when the reply cannot be written.
    bool Handle(uint32_t code, const AccountTable& table, MessageParcel& data, MessageParcel& reply)
    {
        switch (code) {
            case CREATE_ACCOUNT: {
                std::string name;
                int32_t type = 0;
                if (!data.ReadString(name) || !data.ReadInt32(type)) {
                    return reply.WriteInt32(ERR_OSACCOUNT_INVALID_PARAMETER);
                }
                if (table.refuseCreate != 0) {
                    return reply.WriteInt32(table.refuseCreate);
                }
                bool taken = std::any_of(created_.begin(), created_.end(),
                                         [&name](const auto& entry) { return entry.second.GetLocalName() == name; });
                if (name.empty() || name.size() > MAX_NAME_BYTES || taken || type < 0 ||
                    type >= static_cast<int32_t>(OsAccountType::END)) {
                    return reply.WriteInt32(ERR_OSACCOUNT_INVALID_PARAMETER);
                }
                int32_t id = 100;
                for (const auto* ids : {&table.active, &table.exists}) {
                    for (int32_t known : *ids) {
                        id = std::max(id, known);
                    }
                }
                if (!created_.empty()) {
                    id = std::max(id, created_.rbegin()->first);
                }
                OsAccountInfo info(id + 1, name, static_cast<OsAccountType>(type));
                created_[id + 1] = info;
                return reply.WriteInt32(0) && info.Marshalling(reply);
            }
            case ACCOUNT_EXISTS: {
                int32_t id = 0;
                if (!data.ReadInt32(id)) {
                    return reply.WriteInt32(ERR_OSACCOUNT_INVALID_PARAMETER);
                }
                return reply.WriteInt32(0) && reply.WriteBool(Exists(table, id));
            }
            case SET_GLOBAL_CONSTRAINTS:
            case SET_SPECIFIC_CONSTRAINTS: {
                std::vector<std::string> names;
                bool enable = false;
                int32_t target = 0;
                int32_t enforcer = 0;
                bool specific = code == SET_SPECIFIC_CONSTRAINTS;
                if (!ReadConstraints(data, names) || !data.ReadBool(enable) ||
                    (specific && !data.ReadInt32(target)) || !data.ReadInt32(enforcer)) {
                    return reply.WriteInt32(ERR_OSACCOUNT_INVALID_PARAMETER);
                }
                if (table.refuseConstraints != 0) {
                    return reply.WriteInt32(table.refuseConstraints);
                }
                if (!Exists(table, enforcer) || (specific && !Exists(table, target))) {
                    return reply.WriteInt32(ERR_OSACCOUNT_NOT_FOUND);
                }
                Apply(specific ? specific_[target] : global_, names, enable);
                return reply.WriteInt32(0);
            }
            default: {
                int32_t id = 0;
                if (!data.ReadInt32(id)) {
                    return reply.WriteInt32(ERR_OSACCOUNT_INVALID_PARAMETER);
                }
                if (!Exists(table, id)) {
                    return reply.WriteInt32(ERR_OSACCOUNT_NOT_FOUND);
                }
                std::vector<std::string> names;
                auto own = specific_.find(id);
                if (own != specific_.end()) {
                    names.assign(own->second.begin(), own->second.end());
                }
                for (const auto& name : global_) {
                    if (own == specific_.end() || own->second.count(name) == 0) {
                        names.push_back(name);
                    }
                }
                return reply.WriteInt32(0) && reply.WriteStringVector(names);
            }
        }
    }

    std::atomic<int32_t> requests_{0};
    std::mutex lock_;
    std::map<int32_t, OsAccountInfo> created_;
    std::map<int32_t, std::set<std::string>> specific_;
    std::set<std::string> global_;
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

#include "account_plugins.h"
#include "iplugin_manager.h"
#include "map_string_serializer.h"
#include "mivo_account_kits.h"
#include "os_account_manager.h"
#include "zaz_utils.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr ErrCode ERR_CREATE_ACCOUNT_FAILED = 9201003;

// Length of the UTF-8 character starting at text[pos]; 0 when none starts there.
size_t CharLength(const std::string& text, size_t pos)
{
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || pos + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// The first and the last whole character; "?" where the bytes are no UTF-8.
std::pair<std::string, std::string> Ends(const std::string& name)
{
    size_t firstLength = CharLength(name, 0);
    std::string first = firstLength == 0 ? "?" : name.substr(0, firstLength);
    size_t start = name.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80 && name.size() - start < 4) {
        --start;
    }
    std::string last = CharLength(name, start) == name.size() - start ? name.substr(start) : "?";
    return {first, last};
}
}  // namespace

void AddOsAccountPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<AddOsAccountPlugin, AccountMap>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "AddOsAccountPlugin InitPlugin...");
    ptr->InitAttribute(1039, "add_os_account", "mivo.permission.ENTERPRISE_SET_ACCOUNT_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(MapStringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&AddOsAccountPlugin::OnSetPolicy, FuncOperateType::SET);
}

AccountSA::OsAccountType AddOsAccountPlugin::ParseOsAccountType(int32_t type)
{
    if (type >= 0 && type < static_cast<int32_t>(AccountSA::OsAccountType::END)) {
        return static_cast<AccountSA::OsAccountType>(type);
    }
    return AccountSA::OsAccountType::END;
}

ErrCode AddOsAccountPlugin::OnSetPolicy(AccountMap& data, MessageParcel& reply)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "AddOsAccountPlugin OnSetPolicy");
    if (data.empty()) {
        return ERR_OK;
    }
    if (data.size() > 1) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "AddOsAccountPlugin ignores %{public}d further entries",
                               static_cast<int>(data.size() - 1));
    }
    const std::string name = data.begin()->first;
    int32_t type = -1;
    if (ZazUtils::ParseStringToInt(data.begin()->second, type) != ERR_OK) {
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    AccountSA::OsAccountType accountType = ParseOsAccountType(type);
    if (accountType == AccountSA::OsAccountType::END) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "AddOsAccountPlugin accountType invalid");
        return ZAZ_ERR_PARAM;
    }
    if (name.empty()) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "AddOsAccountPlugin name empty");
        return ZAZ_ERR_PARAM;
    }
    // The name is never logged whole.
    auto [first, last] = Ends(name);
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "AddOsAccountPlugin::CreateOsAccount: name -- %{public}s***%{public}s, type -- %{public}d, ",
                           first.c_str(), last.c_str(), type);
    AccountSA::OsAccountInfo info;
    if (AccountSA::OsAccountManager::CreateOsAccount(name, accountType, info) != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "AddOsAccountPlugin CreateOsAccount failed");
        reply.WriteInt32(ERR_CREATE_ACCOUNT_FAILED);
        return ERR_CREATE_ACCOUNT_FAILED;
    }
    auto [ok, account] = AccountSA::MivoAccountKits::GetInstance().QueryMivoAccountInfo();
    if (!ok) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "AddOsAccountPlugin::QueryMivoAccountInfo failed.");
        return ZAZ_ERR_SYSTEM;
    }
    std::string accountName = account.name_;
    std::string accountUid = account.uid_;
    if (accountName.empty() || accountUid.empty()) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "AddOsAccountPlugin::QueryMivoAccountInfo empty.");
        return ZAZ_ERR_SYSTEM;
    }
    reply.WriteInt32(ERR_OK);
    info.Marshalling(reply);
    reply.WriteString(accountName);
    reply.WriteString(accountUid);
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "AddOsAccountPlugin OnSetPolicy end");
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::AddOsAccountPlugin::GetPlugin());
}  // namespace

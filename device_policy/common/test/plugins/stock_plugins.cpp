// Policies over the stock serializers.
#include "array_string_serializer.h"
#include "bool_serializer.h"
#include "int_serializer.h"
#include "iplugin_manager.h"
#include "map_string_serializer.h"
#include "test_plugins.h"

namespace MIVO {
namespace ZAZ {
namespace test {

namespace {
// The host tests pick out captured log records by the tag text at the end of this label.
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
using Record = IPlugin::PermissionType;
}  // namespace

void ListPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<ListPlugin, std::vector<std::string>>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "ListPlugin InitPlugin...");
    ptr->InitAttribute(LIST_CODE, "test_list", TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN, true);
    ptr->SetSerializer(ArrayStringSerializer::GetInstance());
    // SET and REMOVE get separate members of the same form: each receives the request's entries
    // and the current ones, and answers through currentData.
    ptr->SetOnHandlePolicyListener(&ListPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(&ListPlugin::OnRemovePolicy, FuncOperateType::REMOVE);
    ptr->SetOnAdminRemoveListener(&ListPlugin::OnAdminRemove);
}

ErrCode ListPlugin::OnSetPolicy(std::vector<std::string>& data, std::vector<std::string>& currentData,
                                int32_t userId)
{
    (void)userId;
    // currentData is both input and result: with "a" current, a request for "a" and "b" leaves
    // each of them once.
    currentData = ArrayStringSerializer::GetInstance()->SetUnionPolicyData(data, currentData);
    return ERR_OK;
}

ErrCode ListPlugin::OnRemovePolicy(std::vector<std::string>& data, std::vector<std::string>& currentData,
                                   int32_t userId)
{
    (void)userId;
    // The request goes first and the current entries second: dropping "b" from "b","c" leaves "c".
    // Swapped, the call would yield the request's entries that are not stored.
    currentData = ArrayStringSerializer::GetInstance()->SetDifferencePolicyData(data, currentData);
    return ERR_OK;
}

// Agrees to the removal without touching data. The administrator's entries still leave the merged
// list, as the store test shows, but that work is not done here.
ErrCode ListPlugin::OnAdminRemove(const std::string& adminName, std::vector<std::string>& data, int32_t userId)
{
    (void)adminName;
    (void)data;
    (void)userId;
    return ERR_OK;
}

ErrCode ListPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId)
{
    (void)data;
    (void)userId;
    std::vector<std::string> merged;
    // If the stored text does not parse, the error returns before anything is written to reply.
    if (!ArrayStringSerializer::GetInstance()->Deserialize(policyData, merged)) {
        return ZAZ_ERR_DATA;
    }
    reply.WriteStringVector(merged);
    return ERR_OK;
}

void FlagPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<FlagPlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "FlagPlugin InitPlugin...");
    ptr->InitAttribute(FLAG_CODE, "test_flag", TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    // This form of listener takes just the value, without current data or a user id, and SET is
    // the one operate type given a listener here.
    ptr->SetOnHandlePolicyListener(&FlagPlugin::OnSetPolicy, FuncOperateType::SET);
}

// Accepts true and false alike and leaves data as it came, so the requested value is what gets
// stored.
ErrCode FlagPlugin::OnSetPolicy(bool& data)
{
    (void)data;
    return ERR_OK;
}

ErrCode FlagPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId)
{
    (void)data;
    (void)userId;
    bool merged = false;
    if (!BoolSerializer::GetInstance()->Deserialize(policyData, merged)) {
        return ZAZ_ERR_DATA;
    }
    reply.WriteBool(merged);
    return ERR_OK;
}

void MapPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<MapPlugin, std::map<std::string, std::string>>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "MapPlugin InitPlugin...");
    ptr->InitAttribute(MAP_CODE, "test_map", true);
    // The first entry for SET is the one in force: a caller with TEST_PERMISSION but without
    // TEST_SET_PERMISSION is refused. Swapping this line with the next would change which
    // permission a set needs.
    ptr->InitPermission(FuncOperateType::SET, TEST_SET_PERMISSION, Record::SUPER_DEVICE_ADMIN);
    ptr->InitPermission(FuncOperateType::SET, TEST_PERMISSION, Record::NORMAL_DEVICE_ADMIN);
    ptr->InitPermission(static_cast<FuncOperateType>(3), TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN);
    ptr->SetSerializer(MapStringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&MapPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode MapPlugin::OnSetPolicy(std::map<std::string, std::string>& data)
{
    (void)data;
    return ERR_OK;
}

void NothingPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<NothingPlugin, int32_t>> ptr)
{
    ptr->InitAttribute(NOTHING_CODE, "test_nothing", TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN, false);
    ptr->SetSerializer(IntSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&NothingPlugin::OnSetPolicy, FuncOperateType::SET);
}

// Does no work, yet the int must first be read from the request: a set sent without a value ends
// in an error.
ErrCode NothingPlugin::OnSetPolicy(int32_t& data)
{
    (void)data;
    return ERR_OK;
}

}  // namespace test
}  // namespace ZAZ
}  // namespace MIVO

namespace {
using namespace MIVO::ZAZ;
// Initialising these constants registers the policies while the library is being loaded. Within
// this file they register in order of definition: list, flag, map, nothing.
const bool g_list = IPluginManager::GetInstance()->RegisterPlugin(test::ListPlugin::GetPlugin());
const bool g_flag = IPluginManager::GetInstance()->RegisterPlugin(test::FlagPlugin::GetPlugin());
const bool g_map = IPluginManager::GetInstance()->RegisterPlugin(test::MapPlugin::GetPlugin());
const bool g_nothing = IPluginManager::GetInstance()->RegisterPlugin(test::NothingPlugin::GetPlugin());
}  // namespace

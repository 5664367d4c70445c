// The four listener forms over scripted string values.
#include <sys/mman.h>
#include <unistd.h>

#include "iplugin_manager.h"
#include "test_plugins.h"

namespace MIVO {
namespace ZAZ {
namespace test {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
using Record = IPlugin::PermissionType;
}  // namespace

std::atomic<int32_t> FormAPlugin::nextResult{0};
std::atomic<int> FormAPlugin::calls{0};
std::atomic<int> FormDListeners::doneCalls{0};
std::atomic<int> FormDListeners::adminRemoveCalls{0};
std::atomic<int> FormDListeners::adminRemoveDoneCalls{0};

void FormAPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<FormAPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "FormAPlugin InitPlugin...");
    ptr->InitAttribute(FORM_A_CODE, "test_form_a", TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN, false);
    ptr->SetSerializer(ScriptedSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&FormAPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(static_cast<ErrCode (FormAPlugin::*)()>(nullptr), FuncOperateType::REMOVE);
}

ErrCode FormAPlugin::OnSetPolicy()
{
    ++calls;
    return nextResult.load();
}

void FormBPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<FormBPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "FormBPlugin InitPlugin...");
    ptr->InitAttribute(FORM_B_CODE, "test_form_b", TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN, true);
    ptr->SetSerializer(ScriptedSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&FormBPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(&FormBPlugin::OnSetPolicySecond, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(static_cast<ErrCode (FormBPlugin::*)(std::string&)>(nullptr),
                                   FuncOperateType::REMOVE);
}

ErrCode FormBPlugin::OnSetPolicy(std::string& value)
{
    return value == "reject" ? ZAZ_ERR_PARAM : ERR_OK;
}

ErrCode FormBPlugin::OnSetPolicySecond(std::string& value)
{
    value = "second listener ran";
    return 999;
}

void FormCPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<FormCPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "FormCPlugin InitPlugin...");
    ptr->InitAttribute(FORM_C_CODE, "test_form_c", TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN, true);
    ptr->SetSerializer(ScriptedSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&FormCPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(static_cast<ErrCode (FormCPlugin::*)(std::string&, MessageParcel&)>(nullptr),
                                   FuncOperateType::REMOVE);
}

ErrCode FormCPlugin::OnSetPolicy(std::string& value, MessageParcel& reply)
{
    if (value == "reject") {
        return ZAZ_ERR_PARAM;
    }
    reply.WriteString("C:" + value);
    int fd = memfd_create("form_c_reply", MFD_CLOEXEC);
    if (fd >= 0) {
        ssize_t written = write(fd, value.data(), value.size());
        if (written == static_cast<ssize_t>(value.size())) {
            reply.WriteFileDescriptor(fd);
        }
        close(fd);
    }
    return ERR_OK;
}

void FormDPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<FormDPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "FormDPlugin InitPlugin...");
    ptr->InitAttribute(FORM_D_CODE, "test_form_d", TEST_PERMISSION, Record::SUPER_DEVICE_ADMIN, true);
    ptr->SetSerializer(ScriptedSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&FormDPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnHandlePolicyListener(
        static_cast<ErrCode (FormDPlugin::*)(std::string&, std::string&, int32_t)>(nullptr), FuncOperateType::REMOVE);
    ptr->SetOnHandlePolicyDoneListener(&FormDPlugin::OnSetPolicyDone, FuncOperateType::SET);
    ptr->SetOnHandlePolicyDoneListener(static_cast<void (FormDPlugin::*)(bool)>(nullptr), FuncOperateType::REMOVE);
    ptr->SetOnAdminRemoveListener(&FormDPlugin::OnAdminRemove);
    ptr->SetOnAdminRemoveDoneListener(&FormDPlugin::OnAdminRemoveDone);
}

ErrCode FormDPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId)
{
    (void)data;
    (void)userId;
    reply.WriteString(policyData);
    return ERR_OK;
}

ErrCode FormDListeners::OnSetPolicy(std::string& value, std::string& currentData, int32_t userId)
{
    (void)userId;
    if (value == "reject") {
        return ZAZ_ERR_PARAM;
    }
    if (currentData != value) {
        currentData = currentData.empty() ? value : currentData + "+" + value;
    }
    return ERR_OK;
}

void FormDListeners::OnSetPolicyDone(bool isGlobalChanged)
{
    (void)isGlobalChanged;
    ++doneCalls;
}

ErrCode FormDListeners::OnAdminRemove(const std::string& adminName, std::string& data, int32_t userId)
{
    (void)adminName;
    (void)userId;
    ++adminRemoveCalls;
    return data == "reject" ? ZAZ_ERR_PARAM : ERR_OK;
}

void FormDListeners::OnAdminRemoveDone(const std::string& adminName, std::string& data, int32_t userId)
{
    (void)adminName;
    (void)data;
    (void)userId;
    ++adminRemoveDoneCalls;
}

}  // namespace test
}  // namespace ZAZ
}  // namespace MIVO

namespace {
using namespace MIVO::ZAZ;
const bool g_formA = IPluginManager::GetInstance()->RegisterPlugin(test::FormAPlugin::GetPlugin());
const bool g_formB = IPluginManager::GetInstance()->RegisterPlugin(test::FormBPlugin::GetPlugin());
const bool g_formC = IPluginManager::GetInstance()->RegisterPlugin(test::FormCPlugin::GetPlugin());
const bool g_formD = IPluginManager::GetInstance()->RegisterPlugin(test::FormDPlugin::GetPlugin());
}  // namespace

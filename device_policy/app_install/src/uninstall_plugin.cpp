#include "uninstall_plugin.h"

#include "app_install_log.h"
#include "bundle_mgr_access.h"
#include "installer_callback.h"
#include "iplugin_manager.h"

namespace MIVO {
namespace ZAZ {

void UninstallPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<UninstallPlugin, UninstallParam>> ptr)
{
    ZAZ_LOGD("UninstallPlugin InitPlugin...");
    ptr->InitAttribute(CODE, "uninstall", "mivo.permission.ENTERPRISE_INSTALL_BUNDLE",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false);
    ptr->SetSerializer(UninstallParamSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&UninstallPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode UninstallPlugin::OnSetPolicy(UninstallParam& param, MessageParcel& reply)
{
    ZAZ_LOGI("UninstallPlugin OnSetPolicy bundleName : %{public}s, userId : %{public}d, isKeepData : %{public}d",
             param.bundleName.c_str(), param.userId, param.isKeepData ? 1 : 0);
    if (BundleMgrAccess::GetBundleMgr() == nullptr) {
        ZAZ_LOGE("can not get iBundleMgr");
        return ZAZ_ERR_SYSTEM;
    }
    sptr<Ravelkit::IBundleInstaller> installer = BundleMgrAccess::GetInstaller();
    if (installer == nullptr || installer->AsObject() == nullptr) {
        ZAZ_LOGE("can not get iBundleInstaller");
        return ZAZ_ERR_SYSTEM;
    }
    sptr<InstallerCallback> callback(new (std::nothrow) InstallerCallback());
    if (callback == nullptr) {
        return ZAZ_ERR_SYSTEM;
    }
    Ravelkit::InstallParam installParam;
    installParam.userId = param.userId;
    installParam.isKeepData = param.isKeepData;
    int32_t answer = installer->Uninstall(param.bundleName, installParam, callback);
    if (answer != 0) {
        // A refused call never reports back.
        ZAZ_LOGE("Uninstall refused %{public}d", answer);
        return ZAZ_ERR_SYSTEM;
    }
    if (!callback->WaitFinished(InstallerWaitLimit())) {
        ZAZ_LOGE("Uninstall gave no result within %{public}lld ms",
                 static_cast<long long>(InstallerWaitLimit().count()));
        return ZAZ_ERR_SYSTEM;
    }
    int32_t code = callback->GetResultCode();
    std::string message = callback->GetResultMsg();
    ZAZ_LOGE("InnerRecover resultCode %{public}d resultMsg %{public}s.", code, message.c_str());
    if (code != 0) {
        reply.WriteInt32(ZAZ_ERR_PARAM);
        reply.WriteString(message);
        return ZAZ_ERR_PARAM;
    }
    return ERR_OK;
}

namespace {
[[maybe_unused]] const bool REGISTER_RESULT =
    IPluginManager::GetInstance()->RegisterPlugin(UninstallPlugin::GetPlugin());
}  // namespace

}  // namespace ZAZ
}  // namespace MIVO

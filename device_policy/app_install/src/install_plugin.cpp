#include "install_plugin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "app_install_log.h"
#include "bundle_mgr_access.h"
#include "directory_ex.h"
#include "installer_callback.h"
#include "iplugin_manager.h"

namespace MIVO {
namespace ZAZ {

namespace {
const std::string STAGING_DIR = "/data/service/el1/public/zaz/stream_install";
constexpr uid_t STAGING_OWNER = 3057;
constexpr mode_t STAGING_MODE = 0755;
const std::string INVALID_STAGED_PATH = "invalid vexaFilePath";
const std::string INVALID_PACKAGE_PATH = "invalid vexa file path";

void WriteRefusal(MessageParcel& reply, ErrCode code, const std::string& message)
{
    reply.WriteInt32(code);
    reply.WriteString(message);
}
}  // namespace

std::string InstallPlugin::StagingDir()
{
#ifdef MIVO_ZAZ_TEST_OVERRIDES
    const char* dir = getenv("MIVO_ZAZ_STAGING_DIR");
    if (dir != nullptr && dir[0] == '/') {
        return dir;
    }
#endif
    return STAGING_DIR;
}

uid_t InstallPlugin::StagingOwner()
{
#ifdef MIVO_ZAZ_TEST_OVERRIDES
    const char* owner = getenv("MIVO_ZAZ_STAGING_OWNER");
    if (owner != nullptr) {
        char* end = nullptr;
        long value = strtol(owner, &end, 10);
        if (end != owner && *end == '\0' && value >= 0) {
            return static_cast<uid_t>(value);
        }
    }
#endif
    return STAGING_OWNER;
}

void InstallPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<InstallPlugin, InstallParam>> ptr)
{
    ZAZ_LOGD("InstallPlugin InitPlugin...");
    ptr->InitAttribute(CODE, "install", "mivo.permission.ENTERPRISE_INSTALL_BUNDLE",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false);
    ptr->SetSerializer(InstallParamSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&InstallPlugin::OnSetPolicy, FuncOperateType::SET);
}

bool InstallPlugin::CreateDirectory()
{
    const std::string dir = StagingDir();
    uid_t owner = StagingOwner();
    // Every staging request comes here: one stat when all is in place.
    struct stat info {};
    if (lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == owner && info.st_gid == owner &&
        (info.st_mode & 07777) == STAGING_MODE) {
        return true;
    }
    if (!ForceCreateDirectory(dir)) {
        ZAZ_LOGE("mkdir %{public}s failed", dir.c_str());
        return false;
    }
    if (chown(dir.c_str(), owner, owner) != 0) {
        ZAZ_LOGE("fail to change %{public}s ownership", dir.c_str());
        return false;
    }
    if (!ChangeModeFile(dir, STAGING_MODE)) {
        ZAZ_LOGE("change mode failed, temp install dir : %{public}s", dir.c_str());
        return false;
    }
    return true;
}

bool InstallPlugin::DeleteFiles(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        if (!RemoveFile(file)) {
            ZAZ_LOGE("can not remove file : %{public}s", file.c_str());
            return false;
        }
    }
    return true;
}

void InstallPlugin::RemoveAbandoned()
{
    // Staged names hold no '/', so the directory is flat; its entries are
    // read and removed relative to its descriptor.
    const std::string dir = StagingDir();
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) {
        return;
    }
    time_t now = time(nullptr);
    while (const struct dirent* entry = readdir(stream)) {
        struct stat info {};
        if (fstatat(dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode) ||
            now - info.st_mtime <= ABANDONED_AGE_SECONDS) {
            continue;
        }
        ZAZ_LOGI("removing abandoned staged file %{public}s/%{public}s", dir.c_str(), entry->d_name);
        unlinkat(dirfd(stream), entry->d_name, 0);
    }
    closedir(stream);
}

ErrCode InstallPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                   int32_t userId)
{
    (void)policyData;
    (void)userId;
    std::string name = data.ReadString();
    std::string path = StagingDir() + "/" + name;
    if (path.size() > MAX_PATH_LENGTH) {
        ZAZ_LOGE("bundlePath length is error, the length is: [%{public}zu]", path.size());
        WriteRefusal(reply, ZAZ_ERR_INSTALL_PATH, INVALID_STAGED_PATH);
        return ZAZ_ERR_INSTALL_PATH;
    }
    // A NUL would cut the name where the system reads it.
    if (name.find("../") != std::string::npos || name.find("./") != std::string::npos ||
        name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        ZAZ_LOGE("file path %{public}s invalid", path.c_str());
        WriteRefusal(reply, ZAZ_ERR_INSTALL_PATH, INVALID_STAGED_PATH);
        return ZAZ_ERR_INSTALL_PATH;
    }
    if (!CreateDirectory()) {
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    RemoveAbandoned();
    // No link is followed out of the staging directory.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ZAZ_LOGE("open bundlePath %{public}s failed", path.c_str());
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ZAZ_LOGE("open bundlePath %{public}s failed", path.c_str());
        close(fd);
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    // Staging counts as a touch, so a file being written is not abandoned;
    // a recent file needs none.
    if (time(nullptr) - info.st_mtime > ABANDONED_AGE_SECONDS / 2) {
        futimens(fd, nullptr);
    }
    reply.WriteInt32(ERR_OK);
    reply.WriteFileDescriptor(fd);  // the reply holds a copy of its own
    close(fd);
    reply.WriteString(path);
    return ERR_OK;
}

ErrCode InstallPlugin::InstallParamInit(InstallParam& param, MessageParcel& reply,
                                        Ravelkit::InstallParam& installParam, std::vector<std::string>& realPaths)
{
    installParam.userId = param.userId;
    installParam.installFlag = param.installFlag;
    std::string stagingReal;
    bool haveStaging = PathToRealPath(StagingDir(), stagingReal);
    bool bad = false;
    for (const std::string& path : param.vexaFilePaths) {
        std::string real;
        // Only packages this service staged: the caller may name nothing
        // else that the service can read.
        if (!haveStaging || !PathToRealPath(path, real) || real.compare(0, stagingReal.size() + 1,
                                                                         stagingReal + "/") != 0) {
            bad = true;
            continue;
        }
        realPaths.push_back(real);
    }
    if (bad) {
        ZAZ_LOGE("invalid vexa file path");
        WriteRefusal(reply, ZAZ_ERR_INSTALL_PATH, INVALID_PACKAGE_PATH);
        DeleteFiles(realPaths);
        return ZAZ_ERR_INSTALL_PATH;
    }
    return ERR_OK;
}

ErrCode InstallPlugin::OnSetPolicy(InstallParam& param, MessageParcel& reply)
{
    ZAZ_LOGI("InstallPlugin OnSetPolicy");
    Ravelkit::InstallParam installParam;
    std::vector<std::string> realPaths;
    ErrCode result = InstallParamInit(param, reply, installParam, realPaths);
    if (result != ERR_OK) {
        return result;
    }
    if (BundleMgrAccess::GetBundleMgr() == nullptr) {
        ZAZ_LOGE("can not get iBundleMgr");
        DeleteFiles(realPaths);
        return ZAZ_ERR_SYSTEM;
    }
    sptr<Ravelkit::IBundleInstaller> installer = BundleMgrAccess::GetInstaller();
    if (installer == nullptr || installer->AsObject() == nullptr) {
        ZAZ_LOGE("can not get iBundleInstaller");
        DeleteFiles(realPaths);
        return ZAZ_ERR_SYSTEM;
    }
    sptr<InstallerCallback> callback(new (std::nothrow) InstallerCallback());
    if (callback == nullptr) {
        DeleteFiles(realPaths);
        return ZAZ_ERR_SYSTEM;
    }
    int32_t answer = installer->StreamInstall(realPaths, installParam, callback);
    if (answer == Ravelkit::BUNDLE_MGR_ERR_TRANSACTION) {
        // The call never reached the installer (it died after the lookup):
        // nothing is wrong with the package.
        ZAZ_LOGE("StreamInstall did not reach the installer");
        DeleteFiles(realPaths);
        return ZAZ_ERR_SYSTEM;
    }
    if (answer != 0) {
        if (!DeleteFiles(realPaths)) {
            return ZAZ_ERR_SYSTEM;
        }
        ZAZ_LOGE("StreamInstall resultCode %{public}d", answer);
        WriteRefusal(reply, ZAZ_ERR_INSTALL_PATH, INVALID_PACKAGE_PATH);
        return ZAZ_ERR_INSTALL_PATH;
    }
    if (!callback->WaitFinished(InstallerWaitLimit())) {
        ZAZ_LOGE("StreamInstall gave no result within %{public}lld ms",
                 static_cast<long long>(InstallerWaitLimit().count()));
        DeleteFiles(realPaths);
        return ZAZ_ERR_SYSTEM;
    }
    int32_t code = callback->GetResultCode();
    std::string message = callback->GetResultMsg();
    ZAZ_LOGE("StreamInstall resultCode %{public}d resultMsg %{public}s.", code, message.c_str());
    if (!DeleteFiles(realPaths)) {
        return ZAZ_ERR_SYSTEM;
    }
    if (code != 0) {
        WriteRefusal(reply, ZAZ_ERR_INSTALL_PATH, message);
        return ZAZ_ERR_INSTALL_PATH;
    }
    ZAZ_LOGI("InstallPlugin OnSetPolicy end");
    return ERR_OK;
}

namespace {
[[maybe_unused]] const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(InstallPlugin::GetPlugin());
}  // namespace

}  // namespace ZAZ
}  // namespace MIVO

// The policy record and the plug-in base of every policy library.
//
// A plug-in class derives first from PluginSingleton<itself, DataT>. Its
// InitPlugin fills the record: attributes, serializer and listeners. The
// record turns a raw request into a typed call of one listener, in one of
// four forms (the member functions of the plug-in class, or of a second
// base class of it):
//   A  ErrCode ()
//   B  ErrCode (DataT& value)
//   C  ErrCode (DataT& value, MessageParcel& reply)
//   D  ErrCode (DataT& value, DataT& currentData, int32_t userId)
// B, C and D read the value from the request with the serializer; D also
// reads the stored text as currentData, which the member updates.
//
// The record is complete before GetPlugin publishes it; afterwards it is
// only read, so its operations may run on several threads at once.
#ifndef MIVO_DEVICE_POLICY_IPLUGIN_TEMPLATE_H
#define MIVO_DEVICE_POLICY_IPLUGIN_TEMPLATE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "func_code_utils.h"
#include "iplugin.h"
#include "ipolicy_manager.h"
#include "ipolicy_serializer.h"
#include "message_parcel.h"
#include "vulog/log.h"
#include "zaz_errors.h"

namespace MIVO {
namespace ZAZ {

namespace template_detail {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD001E00, "ZAZ"};
constexpr int LOG_LEVEL_INFO = 4;
}  // namespace template_detail

template <class Plugin, class DataT>
class IPluginTemplate : public IPlugin {
public:
    ErrCode OnHandlePolicy(uint32_t funcCode, MessageParcel& data, MessageParcel& reply, std::string& policyData,
                           bool& isChanged, int32_t userId) override;
    ErrCode MergePolicyData(const std::string& adminName, std::string& policyData) override;
    void OnHandlePolicyDone(uint32_t funcCode, const std::string& adminName, bool isGlobalChanged,
                            int32_t userId) override;
    ErrCode OnAdminRemove(const std::string& adminName, const std::string& policyData, int32_t userId) override;
    void OnAdminRemoveDone(const std::string& adminName, const std::string& policyData, int32_t userId) override;
    ErrCode WritePolicyToParcel(const std::string& policyData, MessageParcel& reply) override;
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
    ~IPluginTemplate() override;
    // The merge of every administrator's value for the current user; true
    // with value untouched when there is none.
    virtual bool GetMergePolicyData(DataT& policyData);

    // The four setters do nothing while the record holds no plug-in object.
    // For one operate type the first handle-policy (and handle-done)
    // listener wins; the admin listeners replace the previous one.
    void SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(), FuncOperateType type);
    void SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(DataT&), FuncOperateType type);
    void SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(DataT&, MessageParcel&), FuncOperateType type);
    void SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(DataT&, DataT&, int32_t), FuncOperateType type);
    void SetOnHandlePolicyDoneListener(void (Plugin::*listener)(bool), FuncOperateType type);
    void SetOnAdminRemoveListener(ErrCode (Plugin::*listener)(const std::string&, DataT&, int32_t));
    void SetOnAdminRemoveDoneListener(void (Plugin::*listener)(const std::string&, DataT&, int32_t));
    // A permission for one operate type (0 to 2; others are ignored); an
    // existing entry is kept.
    void InitPermission(FuncOperateType type, const std::string& permission, PermissionType permissionType);

    void SetSerializer(std::shared_ptr<PolicySerializer<DataT>> serializer) { serializer_ = std::move(serializer); }
    std::shared_ptr<PolicySerializer<DataT>> GetSerializer() const { return serializer_; }
    void SetInstance(std::shared_ptr<Plugin> instance) { instance_ = std::move(instance); }
    std::shared_ptr<Plugin> GetInstance() const { return instance_; }

private:
    using HandleAdapter =
        std::function<ErrCode(MessageParcel&, MessageParcel&, std::string&, bool&, FuncOperateType, int32_t)>;
    using DoneAdapter = std::function<ErrCode(const std::string&, bool, FuncOperateType, int32_t)>;
    using AdminAdapter = std::function<ErrCode(const std::string&, const std::string&, int32_t)>;

    struct HandlePolicyFunc {
        HandleAdapter handlePolicy_;
        ErrCode (Plugin::*handlePolicyFuncA_)() = nullptr;
        ErrCode (Plugin::*handlePolicyFuncB_)(DataT&) = nullptr;
        ErrCode (Plugin::*handlePolicyFuncC_)(DataT&, MessageParcel&) = nullptr;
        ErrCode (Plugin::*handlePolicyFuncD_)(DataT&, DataT&, int32_t) = nullptr;
    };
    struct HandlePolicyDoneFunc {
        DoneAdapter handlePolicyDone_;
        void (Plugin::*handlePolicyDoneFunc_)(bool) = nullptr;
    };
    struct AdminRemoveFunc {
        AdminAdapter adminRemove_;
        ErrCode (Plugin::*adminRemoveFunc_)(const std::string&, DataT&, int32_t) = nullptr;
    };
    struct AdminRemoveDoneFunc {
        AdminAdapter adminRemoveDone_;
        void (Plugin::*adminRemoveDoneFunc_)(const std::string&, DataT&, int32_t) = nullptr;
    };

    // Calls a listener on the plug-in object. The member may belong to a
    // second base of Plugin; the call through the converted pointer is valid,
    // but GCC's vptr check tests the adjusted object against Plugin and
    // reports it, so that check is off here.
    template <typename Member, typename... Args>
    __attribute__((no_sanitize("vptr"))) decltype(auto) CallMember(Member member, Args&&... args) const
    {
        return (instance_.get()->*member)(std::forward<Args>(args)...);
    }

    const HandlePolicyFunc* FindHandle(FuncOperateType type) const
    {
        auto entry = handlePolicyFuncMap_.find(type);
        return entry == handlePolicyFuncMap_.end() ? nullptr : &entry->second;
    }
    // A record without a serializer answers ZAZ_ERR_DATA where one is needed.
    PolicySerializer<DataT>* Serializer(const char* operation) const
    {
        if (serializer_ == nullptr) {
            VuviewDFX::VuLog::Error(template_detail::LABEL, "IPluginTemplate::%{public}s %{public}s has no serializer",
                                    operation, policyName_.c_str());
        }
        return serializer_.get();
    }
    void AddHandle(HandlePolicyFunc func, FuncOperateType type);
    ErrCode HandleForm(MessageParcel& data, MessageParcel& reply, std::string& policyData, bool& isChanged,
                       FuncOperateType type, bool withReply);
    ErrCode HandleFormD(MessageParcel& data, std::string& policyData, bool& isChanged, FuncOperateType type,
                        int32_t userId);

    std::map<FuncOperateType, HandlePolicyFunc> handlePolicyFuncMap_;
    std::map<FuncOperateType, HandlePolicyDoneFunc> handlePolicyDoneFuncMap_;
    AdminRemoveFunc adminRemoveFunc_;
    AdminRemoveDoneFunc adminRemoveDoneFunc_;
    std::shared_ptr<Plugin> instance_;
    std::shared_ptr<PolicySerializer<DataT>> serializer_;
};

template <class Plugin, class DataT>
class PluginSingleton {
public:
    // The record of Plugin, created, filled by InitPlugin and only then
    // published on the first call; every call returns the same record.
    static std::shared_ptr<IPluginTemplate<Plugin, DataT>> GetPlugin();

    virtual ~PluginSingleton() = default;
    // Fills the record. It runs under mutexLock_ before the record is
    // published, so it must never call GetPlugin: that would deadlock.
    virtual void InitPlugin(std::shared_ptr<IPluginTemplate<Plugin, DataT>> ptr) = 0;
    // The default writes nothing and answers 0.
    virtual ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId)
    {
        (void)policyData;
        (void)data;
        (void)reply;
        (void)userId;
        VuviewDFX::VuLog::Info(template_detail::LABEL, "PluginSingleton::OnGetPolicy");
        return ERR_OK;
    }

protected:
    static std::shared_ptr<IPluginTemplate<Plugin, DataT>> pluginInstance_;
    static std::mutex mutexLock_;
};

template <class Plugin, class DataT>
std::shared_ptr<IPluginTemplate<Plugin, DataT>> PluginSingleton<Plugin, DataT>::pluginInstance_ = nullptr;
template <class Plugin, class DataT>
std::mutex PluginSingleton<Plugin, DataT>::mutexLock_;

template <class Plugin, class DataT>
std::shared_ptr<IPluginTemplate<Plugin, DataT>> PluginSingleton<Plugin, DataT>::GetPlugin()
{
    auto record = std::atomic_load_explicit(&pluginInstance_, std::memory_order_acquire);
    if (record != nullptr) {
        return record;
    }
    std::lock_guard<std::mutex> lock(mutexLock_);
    record = std::atomic_load_explicit(&pluginInstance_, std::memory_order_acquire);
    if (record == nullptr) {
        auto instance = std::make_shared<Plugin>();
        record = std::make_shared<IPluginTemplate<Plugin, DataT>>();
        record->SetInstance(instance);
        instance->InitPlugin(record);
        std::atomic_store_explicit(&pluginInstance_, record, std::memory_order_release);
    }
    return record;
}

template <class Plugin, class DataT>
IPluginTemplate<Plugin, DataT>::~IPluginTemplate()
{
    instance_.reset();
    serializer_.reset();
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::AddHandle(HandlePolicyFunc func, FuncOperateType type)
{
    handlePolicyFuncMap_.emplace(type, std::move(func));
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(), FuncOperateType type)
{
    if (instance_ == nullptr) {
        return;
    }
    HandlePolicyFunc func;
    func.handlePolicyFuncA_ = listener;
    func.handlePolicy_ = [this](MessageParcel&, MessageParcel&, std::string&, bool&, FuncOperateType operateType,
                                int32_t) -> ErrCode {
        const HandlePolicyFunc* entry = FindHandle(operateType);
        if (entry == nullptr || entry->handlePolicyFuncA_ == nullptr) {
            return ZAZ_ERR_NO_LISTENER;
        }
        return CallMember(entry->handlePolicyFuncA_);
    };
    AddHandle(std::move(func), type);
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(DataT&),
                                                               FuncOperateType type)
{
    if (instance_ == nullptr) {
        return;
    }
    HandlePolicyFunc func;
    func.handlePolicyFuncB_ = listener;
    func.handlePolicy_ = [this](MessageParcel& data, MessageParcel& reply, std::string& policyData, bool& isChanged,
                                FuncOperateType operateType, int32_t) -> ErrCode {
        return HandleForm(data, reply, policyData, isChanged, operateType, false);
    };
    AddHandle(std::move(func), type);
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(DataT&, MessageParcel&),
                                                               FuncOperateType type)
{
    if (instance_ == nullptr) {
        return;
    }
    HandlePolicyFunc func;
    func.handlePolicyFuncC_ = listener;
    func.handlePolicy_ = [this](MessageParcel& data, MessageParcel& reply, std::string& policyData, bool& isChanged,
                                FuncOperateType operateType, int32_t) -> ErrCode {
        return HandleForm(data, reply, policyData, isChanged, operateType, true);
    };
    AddHandle(std::move(func), type);
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::SetOnHandlePolicyListener(ErrCode (Plugin::*listener)(DataT&, DataT&, int32_t),
                                                               FuncOperateType type)
{
    if (instance_ == nullptr) {
        return;
    }
    HandlePolicyFunc func;
    func.handlePolicyFuncD_ = listener;
    func.handlePolicy_ = [this](MessageParcel& data, MessageParcel&, std::string& policyData, bool& isChanged,
                                FuncOperateType operateType, int32_t userId) -> ErrCode {
        return HandleFormD(data, policyData, isChanged, operateType, userId);
    };
    AddHandle(std::move(func), type);
}

// Forms B and C.
template <class Plugin, class DataT>
ErrCode IPluginTemplate<Plugin, DataT>::HandleForm(MessageParcel& data, MessageParcel& reply, std::string& policyData,
                                                   bool& isChanged, FuncOperateType type, bool withReply)
{
    PolicySerializer<DataT>* serializer = Serializer("OnHandlePolicy");
    if (serializer == nullptr) {
        return ZAZ_ERR_DATA;
    }
    DataT value{};
    if (!serializer->GetPolicy(data, value)) {
        return ZAZ_ERR_PARCEL;
    }
    const HandlePolicyFunc* entry = FindHandle(type);
    ErrCode result;
    if (withReply) {
        if (entry == nullptr || entry->handlePolicyFuncC_ == nullptr) {
            return ZAZ_ERR_NO_LISTENER;
        }
        result = CallMember(entry->handlePolicyFuncC_, value, reply);
    } else {
        if (entry == nullptr || entry->handlePolicyFuncB_ == nullptr) {
            return ZAZ_ERR_NO_LISTENER;
        }
        result = CallMember(entry->handlePolicyFuncB_, value);
    }
    if (result != ERR_OK) {
        return result;
    }
    std::string afterText;
    if (!serializer->Serialize(value, afterText)) {
        return ZAZ_ERR_DATA;
    }
    isChanged = afterText != policyData;
    if (isChanged) {
        policyData = afterText;
    }
    return ERR_OK;
}

template <class Plugin, class DataT>
ErrCode IPluginTemplate<Plugin, DataT>::HandleFormD(MessageParcel& data, std::string& policyData, bool& isChanged,
                                                    FuncOperateType type, int32_t userId)
{
    PolicySerializer<DataT>* serializer = Serializer("OnHandlePolicy");
    if (serializer == nullptr) {
        return ZAZ_ERR_DATA;
    }
    DataT value{};
    if (!serializer->GetPolicy(data, value)) {
        return ZAZ_ERR_PARCEL;
    }
    DataT currentData{};
    if (!policyData.empty() && !serializer->Deserialize(policyData, currentData)) {
        return ZAZ_ERR_DATA;
    }
    const HandlePolicyFunc* entry = FindHandle(type);
    if (entry == nullptr || entry->handlePolicyFuncD_ == nullptr) {
        return ZAZ_ERR_NO_LISTENER;
    }
    std::string beforeText;
    if (!serializer->Serialize(currentData, beforeText)) {
        return ZAZ_ERR_DATA;
    }
    ErrCode result = CallMember(entry->handlePolicyFuncD_, value, currentData, userId);
    if (result != ERR_OK) {
        return result;
    }
    std::string afterText;
    if (!serializer->Serialize(currentData, afterText)) {
        return ZAZ_ERR_DATA;
    }
    policyData = afterText;
    isChanged = beforeText != afterText;
    return ERR_OK;
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::SetOnHandlePolicyDoneListener(void (Plugin::*listener)(bool),
                                                                   FuncOperateType type)
{
    if (instance_ == nullptr) {
        return;
    }
    HandlePolicyDoneFunc func;
    func.handlePolicyDoneFunc_ = listener;
    func.handlePolicyDone_ = [this](const std::string&, bool isGlobalChanged, FuncOperateType operateType,
                                    int32_t) -> ErrCode {
        auto entry = handlePolicyDoneFuncMap_.find(operateType);
        if (entry == handlePolicyDoneFuncMap_.end() || entry->second.handlePolicyDoneFunc_ == nullptr) {
            return ZAZ_ERR_NO_LISTENER;
        }
        CallMember(entry->second.handlePolicyDoneFunc_, isGlobalChanged);
        return ERR_OK;
    };
    handlePolicyDoneFuncMap_.emplace(type, std::move(func));
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::SetOnAdminRemoveListener(
    ErrCode (Plugin::*listener)(const std::string&, DataT&, int32_t))
{
    if (instance_ == nullptr) {
        return;
    }
    adminRemoveFunc_.adminRemoveFunc_ = listener;
    adminRemoveFunc_.adminRemove_ = [this](const std::string& adminName, const std::string& policyData,
                                           int32_t userId) -> ErrCode {
        PolicySerializer<DataT>* serializer = Serializer("OnAdminRemove");
        DataT value{};
        if (serializer == nullptr || !serializer->Deserialize(policyData, value)) {
            return ZAZ_ERR_DATA;
        }
        if (adminRemoveFunc_.adminRemoveFunc_ == nullptr) {
            return ZAZ_ERR_NO_LISTENER;
        }
        return CallMember(adminRemoveFunc_.adminRemoveFunc_, adminName, value, userId);
    };
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::SetOnAdminRemoveDoneListener(
    void (Plugin::*listener)(const std::string&, DataT&, int32_t))
{
    if (instance_ == nullptr) {
        return;
    }
    adminRemoveDoneFunc_.adminRemoveDoneFunc_ = listener;
    adminRemoveDoneFunc_.adminRemoveDone_ = [this](const std::string& adminName, const std::string& policyData,
                                                   int32_t userId) -> ErrCode {
        if (adminRemoveDoneFunc_.adminRemoveDoneFunc_ == nullptr) {
            return ZAZ_ERR_NO_LISTENER;
        }
        PolicySerializer<DataT>* serializer = Serializer("OnAdminRemoveDone");
        DataT value{};
        if (serializer == nullptr || !serializer->Deserialize(policyData, value)) {
            return ZAZ_ERR_DATA;
        }
        CallMember(adminRemoveDoneFunc_.adminRemoveDoneFunc_, adminName, value, userId);
        return ERR_OK;
    };
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::InitPermission(FuncOperateType type, const std::string& permission,
                                                    PermissionType permissionType)
{
    if (static_cast<int32_t>(type) < static_cast<int32_t>(FuncOperateType::GET) ||
        static_cast<int32_t>(type) > static_cast<int32_t>(FuncOperateType::REMOVE)) {
        return;
    }
    permissionMap_.emplace(type, PolicyPermission{permission, permissionType});
}

template <class Plugin, class DataT>
ErrCode IPluginTemplate<Plugin, DataT>::OnHandlePolicy(uint32_t funcCode, MessageParcel& data, MessageParcel& reply,
                                                       std::string& policyData, bool& isChanged, int32_t userId)
{
    FuncOperateType type = FuncCodeUtils::ConvertOperateType(FuncCodeUtils::GetOperateField(funcCode));
    const HandlePolicyFunc* entry = FindHandle(type);
    if (entry == nullptr) {
        return ERR_OK;
    }
    ErrCode result = entry->handlePolicy_(data, reply, policyData, isChanged, type, userId);
    VuviewDFX::VuLog::Info(template_detail::LABEL,
                           "IPluginTemplate::OnHandlePolicy operate: %{public}d, res: %{public}d",
                           static_cast<int32_t>(type), result);
    return result;
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::OnHandlePolicyDone(uint32_t funcCode, const std::string& adminName,
                                                        bool isGlobalChanged, int32_t userId)
{
    FuncOperateType type = FuncCodeUtils::ConvertOperateType(FuncCodeUtils::GetOperateField(funcCode));
    auto entry = handlePolicyDoneFuncMap_.find(type);
    if (entry == handlePolicyDoneFuncMap_.end()) {
        return;
    }
    ErrCode result = entry->second.handlePolicyDone_(adminName, isGlobalChanged, type, userId);
    VuviewDFX::VuLog::Info(template_detail::LABEL,
                           "IPluginTemplate::OnHandlePolicyDone operate: %{public}d, isGlobalChanged: %{public}d, "
                           "res: %{public}d",
                           static_cast<int32_t>(type), isGlobalChanged ? 1 : 0, result);
}

template <class Plugin, class DataT>
ErrCode IPluginTemplate<Plugin, DataT>::OnAdminRemove(const std::string& adminName, const std::string& policyData,
                                                      int32_t userId)
{
    if (!adminRemoveFunc_.adminRemove_) {
        return ERR_OK;
    }
    ErrCode result = adminRemoveFunc_.adminRemove_(adminName, policyData, userId);
    VuviewDFX::VuLog::Info(template_detail::LABEL, "IPluginTemplate::OnAdminRemove admin:%{public}s, res: %{public}d",
                           adminName.c_str(), result);
    return result;
}

template <class Plugin, class DataT>
void IPluginTemplate<Plugin, DataT>::OnAdminRemoveDone(const std::string& adminName, const std::string& policyData,
                                                       int32_t userId)
{
    if (instance_ == nullptr || !adminRemoveDoneFunc_.adminRemoveDone_) {
        return;
    }
    static_cast<void>(adminRemoveDoneFunc_.adminRemoveDone_(adminName, policyData, userId));
}

template <class Plugin, class DataT>
ErrCode IPluginTemplate<Plugin, DataT>::MergePolicyData(const std::string& adminName, std::string& policyData)
{
    std::map<std::string, std::string> adminValues;
    IPolicyManager::GetInstance()->GetAllAdminPolicies(policyName_, adminValues);
    VuviewDFX::VuLog::Debug(template_detail::LABEL,
                            "IPluginTemplate::MergePolicyData %{public}s value size %{public}d.", policyName_.c_str(),
                            static_cast<int32_t>(adminValues.size()));
    if (adminValues.empty()) {
        return ERR_OK;
    }
    adminValues.erase(adminName);
    if (adminValues.empty() && policyData.empty()) {
        return ERR_OK;
    }
    PolicySerializer<DataT>* serializer = Serializer("MergePolicyData");
    if (serializer == nullptr) {
        return ZAZ_ERR_DATA;
    }
    std::vector<DataT> values;
    for (const auto& adminValue : adminValues) {
        if (adminValue.second.empty()) {
            continue;
        }
        DataT value{};
        if (!serializer->Deserialize(adminValue.second, value)) {
            return ZAZ_ERR_DATA;
        }
        values.push_back(std::move(value));
    }
    if (!policyData.empty()) {
        DataT value{};
        if (!serializer->Deserialize(policyData, value)) {
            return ZAZ_ERR_DATA;
        }
        values.push_back(std::move(value));
    }
    DataT merged{};
    if (!serializer->MergePolicy(values, merged) || !serializer->Serialize(merged, policyData)) {
        return ZAZ_ERR_DATA;
    }
    return ERR_OK;
}

template <class Plugin, class DataT>
bool IPluginTemplate<Plugin, DataT>::GetMergePolicyData(DataT& policyData)
{
    std::map<std::string, std::string> adminValues;
    IPolicyManager::GetInstance()->GetAllAdminPolicies(policyName_, adminValues);
    if (adminValues.empty()) {
        return true;
    }
    PolicySerializer<DataT>* serializer = Serializer("GetMergePolicyData");
    if (serializer == nullptr) {
        return false;
    }
    if (adminValues.size() == 1) {
        return serializer->Deserialize(adminValues.begin()->second, policyData);
    }
    std::vector<DataT> values;
    for (const auto& adminValue : adminValues) {
        DataT value{};
        if (!serializer->Deserialize(adminValue.second, value)) {
            return false;
        }
        values.push_back(std::move(value));
    }
    return serializer->MergePolicy(values, policyData);
}

template <class Plugin, class DataT>
ErrCode IPluginTemplate<Plugin, DataT>::WritePolicyToParcel(const std::string& policyData, MessageParcel& reply)
{
    PolicySerializer<DataT>* serializer = Serializer("WritePolicyToParcel");
    DataT value{};
    if (serializer == nullptr || !serializer->Deserialize(policyData, value)) {
        return ZAZ_ERR_DATA;
    }
    if (!serializer->WritePolicy(reply, value)) {
        return ZAZ_ERR_PARCEL;
    }
    return ERR_OK;
}

template <class Plugin, class DataT>
ErrCode IPluginTemplate<Plugin, DataT>::OnGetPolicy(std::string& policyData, MessageParcel& data,
                                                    MessageParcel& reply, int32_t userId)
{
    // Gets are the frequent request: filtered, the line costs only the
    // in-line look at the log switches, not a call.
    if (VuLogIsLoggable(template_detail::LABEL.domain, template_detail::LABEL.tag, template_detail::LOG_LEVEL_INFO)) {
        VuviewDFX::VuLog::Info(template_detail::LABEL, "IPluginTemplate::OnGetPolicy");
    }
    if (instance_ == nullptr) {
        return ZAZ_ERR_NO_LISTENER;
    }
    return instance_->OnGetPolicy(policyData, data, reply, userId);
}

}  // namespace ZAZ
}  // namespace MIVO

#endif

// Small policies for the template and host tests. Their string values
// script the serializer and the members:
//   request without a string  -> GetPolicy fails
//   stored text starting "!"  -> Deserialize fails
//   value holding "unserializable" -> Serialize fails
//   value "reject"            -> the member answers ZAZ_ERR_PARAM
// Set has the member of the form, remove an empty slot, get no listener.
#ifndef MIVO_DEVICE_POLICY_TEST_PLUGINS_H
#define MIVO_DEVICE_POLICY_TEST_PLUGINS_H

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "iplugin_template.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {
namespace test {

constexpr uint32_t FORM_A_CODE = 9001;
constexpr uint32_t FORM_B_CODE = 9002;
constexpr uint32_t FORM_C_CODE = 9003;
constexpr uint32_t FORM_D_CODE = 9004;
constexpr uint32_t LIST_CODE = 9011;
constexpr uint32_t FLAG_CODE = 9012;
constexpr uint32_t MAP_CODE = 9013;
constexpr uint32_t NOTHING_CODE = 9014;
constexpr const char* TEST_PERMISSION = "mivo.permission.ENTERPRISE_TEST_POLICY";
constexpr const char* TEST_SET_PERMISSION = "mivo.permission.ENTERPRISE_TEST_SET";

class ScriptedSerializer : public PolicySerializer<std::string>, public DelayedSingleton<ScriptedSerializer> {
public:
    bool Deserialize(const std::string& policy, std::string& dataObj) override;
    bool Serialize(const std::string& dataObj, std::string& policy) override;
    bool GetPolicy(MessageParcel& data, std::string& result) override;
    bool WritePolicy(MessageParcel& reply, std::string& result) override;
    // Joins the values with "|".
    bool MergePolicy(std::vector<std::string>& data, std::string& result) override;

    std::atomic<int> mergeCalls{0};
};

class FormAPlugin : public PluginSingleton<FormAPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<FormAPlugin, std::string>> ptr) override;
    ErrCode OnSetPolicy();
    // What the next OnSetPolicy answers.
    static std::atomic<int32_t> nextResult;
    static std::atomic<int> calls;
};

class FormBPlugin : public PluginSingleton<FormBPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<FormBPlugin, std::string>> ptr) override;
    ErrCode OnSetPolicy(std::string& value);
    // Registered second for set: never runs.
    ErrCode OnSetPolicySecond(std::string& value);
};

class FormCPlugin : public PluginSingleton<FormCPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<FormCPlugin, std::string>> ptr) override;
    // Also answers "C:" + value and a descriptor whose content is the value.
    ErrCode OnSetPolicy(std::string& value, MessageParcel& reply);
};

// The member's own listeners live in a second base, as install-control
// plug-ins keep theirs.
class FormDListeners {
public:
    virtual ~FormDListeners() = default;
    // currentData becomes value, or currentData + "+" + value.
    ErrCode OnSetPolicy(std::string& value, std::string& currentData, int32_t userId);
    void OnSetPolicyDone(bool isGlobalChanged);
    ErrCode OnAdminRemove(const std::string& adminName, std::string& data, int32_t userId);
    void OnAdminRemoveDone(const std::string& adminName, std::string& data, int32_t userId);

    static std::atomic<int> doneCalls;
    static std::atomic<int> adminRemoveCalls;
    static std::atomic<int> adminRemoveDoneCalls;
};

class FormDPlugin : public PluginSingleton<FormDPlugin, std::string>, public FormDListeners {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<FormDPlugin, std::string>> ptr) override;
    // Writes the policy text it is given.
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

// A stored list: set adds the request's entries, remove drops them.
class ListPlugin : public PluginSingleton<ListPlugin, std::vector<std::string>> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<ListPlugin, std::vector<std::string>>> ptr) override;
    ErrCode OnSetPolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    ErrCode OnRemovePolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    ErrCode OnAdminRemove(const std::string& adminName, std::vector<std::string>& data, int32_t userId);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

// A stored bool taken as it comes; get answers the merged value.
class FlagPlugin : public PluginSingleton<FlagPlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<FlagPlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& data);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
};

// A stored map whose permission is given per operate type only; the
// calls with types 3 and a second entry for set are ignored.
class MapPlugin : public PluginSingleton<MapPlugin, std::map<std::string, std::string>> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<MapPlugin, std::map<std::string, std::string>>> ptr) override;
    ErrCode OnSetPolicy(std::map<std::string, std::string>& data);
};

// A form-B set that does nothing, for measuring the service itself.
class NothingPlugin : public PluginSingleton<NothingPlugin, int32_t> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<NothingPlugin, int32_t>> ptr) override;
    ErrCode OnSetPolicy(int32_t& data);
};

}  // namespace test
}  // namespace ZAZ
}  // namespace MIVO

#endif

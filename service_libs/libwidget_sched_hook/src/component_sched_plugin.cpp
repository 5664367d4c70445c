#include "component_sched_plugin.h"

#include "vulog/log.h"

namespace MIVO {
namespace ResourceSchedule {

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD001700, "RSS"};
const std::string LIB_NAME = "libwidget_sched_hook.so";

// The types and the service's names for them.
enum ResType : uint32_t {
    RES_TYPE_WINDOW_FOCUS = 5,
    RES_TYPE_CONTINUOUS_TASK = 7,
    RES_TYPE_APP_INSTALL_UNINSTALL = 15,
    RES_TYPE_USER_SWITCH = 17,
    RES_TYPE_CALL_STATE_UPDATE = 22,
    RES_TYPE_AUDIO_RENDER_STATE_CHANGE = 24,
    RES_TYPE_AUDIO_RING_MODE_CHANGE = 25,
    RES_TYPE_AUDIO_VOLUME_KEY_CHANGE = 26,
    RES_TYPE_DEVICE_STILL_STATE_CHANGE = 30,
};
}  // namespace

ComponentSchedPlugin& ComponentSchedPlugin::GetInstance()
{
    static ComponentSchedPlugin* instance = new ComponentSchedPlugin();
    return *instance;
}

void ComponentSchedPlugin::Init()
{
    resTypes_.insert({RES_TYPE_WINDOW_FOCUS, RES_TYPE_CALL_STATE_UPDATE, RES_TYPE_AUDIO_RENDER_STATE_CHANGE,
                      RES_TYPE_AUDIO_RING_MODE_CHANGE, RES_TYPE_AUDIO_VOLUME_KEY_CHANGE, RES_TYPE_CONTINUOUS_TASK,
                      RES_TYPE_DEVICE_STILL_STATE_CHANGE, RES_TYPE_APP_INSTALL_UNINSTALL, RES_TYPE_USER_SWITCH});
    for (uint32_t type : resTypes_) {
        PluginMgr::GetInstance().SubscribeResource(LIB_NAME, type);
    }
    VuviewDFX::VuLog::Info(LABEL, "ComponentSchedPlugin::Init success");
}

void ComponentSchedPlugin::Disable()
{
    for (uint32_t type : resTypes_) {
        PluginMgr::GetInstance().UnSubscribeResource(LIB_NAME, type);
    }
    resTypes_.clear();
    VuviewDFX::VuLog::Info(LABEL, "ComponentSchedPlugin::Disable success");
}

void ComponentSchedPlugin::DispatchResource(const std::shared_ptr<ResData>& data)
{
    if (data == nullptr) {
        VuviewDFX::VuLog::Warn(LABEL, "ComponentSchedPlugin::DispatchResource data is null");
        return;
    }
    VuviewDFX::VuLog::Debug(LABEL, "ComponentSchedPlugin::DispatchResource type=%{public}u value=%{public}lld",
                            data->resType, static_cast<long long>(data->value));
}

}  // namespace ResourceSchedule
}  // namespace MIVO

using MIVO::ResourceSchedule::ComponentSchedPlugin;

extern "C" bool OnPluginInit(std::string& libraryName)
{
    if (libraryName != MIVO::ResourceSchedule::LIB_NAME) {
        MIVO::VuviewDFX::VuLog::Error(MIVO::ResourceSchedule::LABEL,
                                      "ComponentSchedPlugin::OnPluginInit lib name is not match");
        return false;
    }
    ComponentSchedPlugin::GetInstance().Init();
    MIVO::VuviewDFX::VuLog::Info(MIVO::ResourceSchedule::LABEL, "ComponentSchedPlugin::OnPluginInit success.");
    return true;
}

extern "C" void OnPluginDisable()
{
    ComponentSchedPlugin::GetInstance().Disable();
    MIVO::VuviewDFX::VuLog::Info(MIVO::ResourceSchedule::LABEL, "ComponentSchedPlugin::OnPluginDisable success.");
}

extern "C" void OnDispatchResource(const std::shared_ptr<MIVO::ResourceSchedule::ResData>& data)
{
    ComponentSchedPlugin::GetInstance().DispatchResource(data);
    MIVO::VuviewDFX::VuLog::Debug(MIVO::ResourceSchedule::LABEL, "ComponentSchedPlugin::OnDispatchResource success.");
}

#include "context_base/context_base.h"

namespace MIVO::AbilityRuntime {

napi_status IsStageContext(napi_env env, napi_value value, bool& isStageMode)
{
    napi_value stage_mode = nullptr;
    napi_status status = napi_get_named_property(env, value, "stageMode", &stage_mode);
    if (status != napi_ok) {
        return status;
    }
    bool flag = false;
    status = napi_get_value_bool(env, stage_mode, &flag);
    if (status != napi_ok) {
        return status;
    }
    isStageMode = flag;
    return napi_ok;
}

std::shared_ptr<Context> GetStageModeContext(napi_env env, napi_value value)
{
    void* wrapped = nullptr;
    if (napi_unwrap(env, value, &wrapped) != napi_ok || wrapped == nullptr) {
        return nullptr;
    }
    return static_cast<std::weak_ptr<Context>*>(wrapped)->lock();
}

Ability* GetCurrentAbility(napi_env env)
{
    napi_value global = nullptr;
    if (napi_get_global(env, &global) != napi_ok) {
        return nullptr;
    }
    napi_value ability = nullptr;
    if (napi_get_named_property(env, global, "ability", &ability) != napi_ok || ability == nullptr) {
        return nullptr;
    }
    void* pointer = nullptr;
    if (napi_get_value_external(env, ability, &pointer) != napi_ok) {
        return nullptr;
    }
    return static_cast<Ability*>(pointer);
}

}  // namespace MIVO::AbilityRuntime

// Test addon over libjsmod_context_base: plays the framework that wraps
// native contexts into script objects and sets the current ability.
#include <node_api.h>

#include <map>
#include <memory>

#include "context_base/context_base.h"

namespace MIVO::AbilityRuntime {
class Context {
public:
    explicit Context(int32_t id) : id(id) {}
    const int32_t id;
};
class Ability {
public:
    int32_t id = 42;
};
}  // namespace MIVO::AbilityRuntime

namespace {

using MIVO::AbilityRuntime::Ability;
using MIVO::AbilityRuntime::Context;

std::map<int32_t, std::shared_ptr<Context>> g_contexts;  // the framework's strong owners
Ability g_ability;

// A helper that failed through a throwing getter leaves the exception
// pending; the test reads results, not exceptions.
bool ClearException(napi_env env)
{
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (pending) {
        napi_value ignored;
        napi_get_and_clear_last_exception(env, &ignored);
    }
    return pending;
}

napi_value Args(napi_env env, napi_callback_info info, size_t wanted, napi_value* argv)
{
    size_t argc = wanted;
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    for (size_t i = argc; i < wanted; ++i) {
        napi_get_undefined(env, &argv[i]);
    }
    return argv[0];
}

napi_value Int(napi_env env, int32_t value)
{
    napi_value result;
    napi_create_int32(env, value, &result);
    return result;
}

napi_value Null(napi_env env)
{
    napi_value result;
    napi_get_null(env, &result);
    return result;
}

// isStageContext(value, flag) -> [status, flag after the call]
napi_value IsStage(napi_env env, napi_callback_info info)
{
    napi_value argv[2];
    Args(env, info, 2, argv);
    bool flag = false;
    napi_get_value_bool(env, argv[1], &flag);
    napi_status status = MIVO::AbilityRuntime::IsStageContext(env, argv[0], flag);
    ClearException(env);
    napi_value result;
    napi_value flag_value;
    napi_create_array_with_length(env, 2, &result);
    napi_get_boolean(env, flag, &flag_value);
    napi_set_element(env, result, 0, Int(env, status));
    napi_set_element(env, result, 1, flag_value);
    return result;
}

// wrapContext(object, id): wraps a weak reference to a new context id.
napi_value Wrap(napi_env env, napi_callback_info info)
{
    napi_value argv[2];
    Args(env, info, 2, argv);
    int32_t id = 0;
    napi_get_value_int32(env, argv[1], &id);
    auto context = std::make_shared<Context>(id);
    auto* weak = new std::weak_ptr<Context>(context);
    napi_finalize finalize = [](napi_env, void* data, void*) { delete static_cast<std::weak_ptr<Context>*>(data); };
    if (napi_wrap(env, argv[0], weak, finalize, nullptr, nullptr) != napi_ok) {
        delete weak;
        napi_throw_error(env, nullptr, "cannot wrap");
        return nullptr;
    }
    g_contexts[id] = context;
    return nullptr;
}

// releaseContext(id): the framework lets the context go.
napi_value Release(napi_env env, napi_callback_info info)
{
    napi_value argv[1];
    Args(env, info, 1, argv);
    int32_t id = 0;
    napi_get_value_int32(env, argv[0], &id);
    g_contexts.erase(id);
    return nullptr;
}

// stageModeContext(value) -> the context's id, or null when empty
napi_value StageModeContext(napi_env env, napi_callback_info info)
{
    napi_value argv[1];
    Args(env, info, 1, argv);
    std::shared_ptr<Context> context = MIVO::AbilityRuntime::GetStageModeContext(env, argv[0]);
    ClearException(env);
    return context ? Int(env, context->id) : Null(env);
}

// setAbilityExternal(): global "ability" becomes an external of the ability.
napi_value SetAbility(napi_env env, napi_callback_info)
{
    napi_value global;
    napi_value external;
    napi_get_global(env, &global);
    napi_create_external(env, &g_ability, nullptr, nullptr, &external);
    napi_set_named_property(env, global, "ability", external);
    return nullptr;
}

// currentAbility() -> the ability's id, -1 for another pointer, null
napi_value CurrentAbility(napi_env env, napi_callback_info)
{
    Ability* ability = MIVO::AbilityRuntime::GetCurrentAbility(env);
    ClearException(env);
    if (ability == nullptr) {
        return Null(env);
    }
    return Int(env, ability == &g_ability ? ability->id : -1);
}

}  // namespace

NAPI_MODULE_INIT()
{
    const struct {
        const char* name;
        napi_callback callback;
    } functions[] = {
        {"isStageContext", IsStage},    {"wrapContext", Wrap},           {"releaseContext", Release},
        {"stageModeContext", StageModeContext}, {"setAbilityExternal", SetAbility}, {"currentAbility", CurrentAbility},
    };
    for (const auto& f : functions) {
        napi_value fn;
        napi_create_function(env, f.name, NAPI_AUTO_LENGTH, f.callback, nullptr, &fn);
        napi_set_named_property(env, exports, f.name, fn);
    }
    napi_value status;
    napi_create_object(env, &status);
    napi_set_named_property(env, status, "ok", Int(env, napi_ok));
    napi_set_named_property(env, status, "objectExpected", Int(env, napi_object_expected));
    napi_set_named_property(env, status, "booleanExpected", Int(env, napi_boolean_expected));
    napi_set_named_property(env, status, "pendingException", Int(env, napi_pending_exception));
    napi_set_named_property(env, exports, "status", status);
    return exports;
}

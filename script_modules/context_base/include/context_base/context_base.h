#ifndef MIVO_ABILITY_RUNTIME_CONTEXT_BASE_H
#define MIVO_ABILITY_RUNTIME_CONTEXT_BASE_H

#include <node_api.h>

#include <memory>

// Helpers for native framework modules that receive script values: is a
// value a stage-model context, which native context stands behind it, and
// which ability is current in the older model. They keep no state, log
// nothing and, like every Node-API call, run on the thread that owns env.
namespace MIVO::AbilityRuntime {

// The framework's native context and ability; their definitions are the
// framework's, these helpers only pass pointers to them.
class Context;
class Ability;

// Reads value's "stageMode" property into isStageMode. Returns napi_ok
// when the property holds a boolean; otherwise the status of the failed
// Node-API call (napi_boolean_expected for a non-boolean), leaving
// isStageMode untouched.
napi_status IsStageContext(napi_env env, napi_value value, bool& isStageMode);

// The native context behind a stage-model context object, or empty when
// value wraps nothing or the context is gone.
// REQUIRES: whatever value wraps is a std::weak_ptr<Context> on the heap,
// as the framework wraps its context objects. A value wrapped by another
// module with a different type cannot be told apart (Node-API carries no
// type with the pointer) and must not be passed.
std::shared_ptr<Context> GetStageModeContext(napi_env env, napi_value value);

// The ability held as an external in the global "ability", or null when
// there is none or it is not an external.
Ability* GetCurrentAbility(napi_env env);

}  // namespace MIVO::AbilityRuntime

#endif  // MIVO_ABILITY_RUNTIME_CONTEXT_BASE_H

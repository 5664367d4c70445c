// The app-framework script modules in the order their scripts need each
// other, with the mocks of the platform modules they require.
import { loadModules, rpcModule, accessCtrlModule } from './harness/index.mjs';

export const APP_MODULES = [
  ['application.Context', 'script_modules/context/context.js'],
  ['application.Caller', 'script_modules/caller/caller.js'],
  ['application.Callee', 'script_modules/callee/callee.js'],
  ['application.ExtensionContext', 'script_modules/ext_context/ExtensionContext.js'],
  ['application.ApplicationContext', 'script_modules/app_context/application_context.js'],
  ['application.AbilityStageContext', 'script_modules/stage_context/ability_stage_context.js'],
  ['application.AbilityContext', 'script_modules/ability_context/ability_context.js'],
  ['application.EmbeddableUIAbilityContext', 'script_modules/embedded_ui_context/embeddable_ui_ability_context.js'],
  ['application.ServiceExtensionContext', 'script_modules/service_ext_context/ServiceExtensionContext.js'],
  ['application.UIExtensionContext', 'script_modules/ui_ext_context/ui_extension_context.js'],
  ['application.AutoFillExtensionContext', 'script_modules/autofill_ext_context/auto_fill_extension_context.js'],
  ['application.AccessibilityExtensionContext', 'script_modules/a11y_ext_context/AccessibilityExtensionContext.js'],
  ['app.ability.InsightIntentContext', 'script_modules/intent_context/insight_intent_context.js'],
  ['application.Ability', 'script_modules/ability/ability.js'],
  ['app.ability.UIAbility', 'script_modules/ability/ability.js'],
  ['app.ability.EmbeddableUIAbility', 'script_modules/embedded_ui/embeddable_ui_ability.js'],
  ['application.AbilityStage', 'script_modules/stage_base/ability_stage.js'],
  ['app.ability.AbilityStage', 'script_modules/stage_base/ability_stage.js'],
  ['app.ability.ExtensionAbility', 'script_modules/ext_component/extension_ability.js'],
  ['application.ServiceExtensionAbility', 'script_modules/service_ext_base/service_extension_ability.js'],
  ['app.ability.ServiceExtensionAbility', 'script_modules/service_ext_base/service_extension_ability.js'],
  ['app.ability.UIExtensionAbility', 'script_modules/ui_ext/ui_extension_ability.js'],
  ['app.ability.ActionExtensionAbility', 'script_modules/action_ext/action_extension_ability.js'],
  ['app.ability.ShareExtensionAbility', 'script_modules/share_ext/share_extension_ability.js'],
  ['app.ability.AutoFillExtensionAbility', 'script_modules/autofill_ext/auto_fill_extension_ability.js'],
  ['application.AccessibilityExtensionAbility', 'script_modules/a11y_ext/AccessibilityExtensionAbility.js'],
  ['app.ability.AbilityLifecycleCallback', 'script_modules/lifecycle_callback/ability_lifecycle_callback.js'],
  ['app.ability.InsightIntentExecutor', 'script_modules/intent_executor/insight_intent_executor.js'],
  ['app.ability.ChildProcess', 'script_modules/child_proc/child_process.js'],
  ['application.testRunner', 'script_modules/test_runner/test_runner.js'],
  ['app.ability.dataUriUtils', 'script_modules/data_uri/ability_data_uri_utils.js'],
].map(([name, path]) => ({ name, path }));

export const APP_MOCKS = { rpc: rpcModule, abilityAccessCtrl: accessCtrlModule };

export function loadAppModules() {
  return loadModules(APP_MODULES, { mocks: APP_MOCKS });
}

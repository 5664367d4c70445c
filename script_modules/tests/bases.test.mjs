// The ability, extension and callback base classes: their defaults, the
// class tree and the callee an ability owns.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useConsoleCapture } from './harness/index.mjs';
import { loadAppModules } from './app_modules.mjs';

const modules = await loadAppModules();
const get = (name) => modules.get(name);
const consoleCapture = useConsoleCapture({ before, after, beforeEach });

test('class tree and module pairs', () => {
  const tree = [
    ['app.ability.EmbeddableUIAbility', 'app.ability.UIAbility'],
    ['application.ServiceExtensionAbility', 'app.ability.ExtensionAbility'],
    ['app.ability.UIExtensionAbility', 'app.ability.ExtensionAbility'],
    ['app.ability.ActionExtensionAbility', 'app.ability.UIExtensionAbility'],
    ['app.ability.ShareExtensionAbility', 'app.ability.UIExtensionAbility'],
    ['app.ability.AutoFillExtensionAbility', 'app.ability.ExtensionAbility'],
  ];
  for (const [derived, base] of tree) {
    assert.equal(Object.getPrototypeOf(get(derived)), get(base), derived);
  }
  for (const root of ['application.Ability', 'application.AbilityStage', 'app.ability.ExtensionAbility',
    'application.AccessibilityExtensionAbility', 'app.ability.AbilityLifecycleCallback',
    'app.ability.InsightIntentExecutor', 'app.ability.ChildProcess', 'application.testRunner']) {
    assert.equal(Object.getPrototypeOf(get(root)), Function.prototype, `${root} has a base`);
  }
  assert.equal(get('app.ability.ActionExtensionAbility').name, 'ActionExtensionAbility');
  assert.equal(get('app.ability.ShareExtensionAbility').name, 'ShareExtensionAbility');
  for (const empty of ['app.ability.ActionExtensionAbility', 'app.ability.ShareExtensionAbility',
    'app.ability.EmbeddableUIAbility']) {
    assert.deepEqual(Object.getOwnPropertyNames(get(empty).prototype), ['constructor'], empty);
  }
});

// [module, method, arguments, result, log lines]
const want = { abilityName: 'Main' };
const DEFAULTS = [
  ...['onCreate', 'onDestroy', 'onWindowStageCreate', 'onWindowStageDestroy', 'onForeground', 'onBackground',
    'onMemoryLevel', 'onWindowStageRestore', 'onContinue', 'onConfigurationUpdated', 'onConfigurationUpdate',
    'onNewWant', 'dump', 'onDump', 'onSaveState', 'onShare'].map((m) => ['application.Ability', m, [want], undefined, []]),
  ['application.Ability', 'onBackPressed', [], false, []],
  ['application.Ability', 'onPrepareToTerminate', [], false, []],
  ...['onCreate', 'onConfigurationUpdated', 'onConfigurationUpdate', 'onMemoryLevel']
    .map((m) => ['application.AbilityStage', m, [want], undefined, []]),
  ['application.AbilityStage', 'onAcceptWant', [want], undefined, ['onAcceptWant, want:Main']],
  ['application.AbilityStage', 'onNewProcessRequest', [want], undefined, ['onNewProcessRequest, want:Main']],
  ['app.ability.ExtensionAbility', 'onConfigurationUpdate', [{}], undefined, ['onConfigurationUpdate']],
  ['app.ability.ExtensionAbility', 'onMemoryLevel', [1], undefined, ['onMemoryLevel']],
  ['application.ServiceExtensionAbility', 'onCreate', [want], undefined, ['onCreate, want:Main']],
  ['application.ServiceExtensionAbility', 'onCreate', [{}], undefined, ['onCreate, want:undefined']],
  ['application.ServiceExtensionAbility', 'onRequest', [want, 3], undefined, ['onRequest, want:Main, startId:3']],
  ['application.ServiceExtensionAbility', 'onConnect', [want], undefined, ['onConnect, want:Main']],
  ['application.ServiceExtensionAbility', 'onDisconnect', [want], undefined, ['onDisconnect']],
  ['application.ServiceExtensionAbility', 'onDestroy', [], undefined, ['onDestroy']],
  ['application.ServiceExtensionAbility', 'onMemoryLevel', [0], undefined, ['onMemoryLevel']],
  ...['app.ability.UIExtensionAbility', 'app.ability.ActionExtensionAbility', 'app.ability.ShareExtensionAbility']
    .flatMap((module) => [
      [module, 'onCreate', [want], undefined, ['onCreate, want:Main']],
      [module, 'onRequest', [want, 'x'], undefined, ['onRequest, want:Main, startId:x']],
      [module, 'onLoadContent', [], '', ['onLoadContent']],
      [module, 'onDestroy', [], undefined, ['onDestroy']],
      [module, 'onConfigurationUpdate', [{}], undefined, ['onConfigurationUpdate']],
    ]),
  ...['onCreate', 'onFillRequest', 'onSaveRequest', 'onSessionDestroy', 'onForeground', 'onBackground', 'onDestroy']
    .map((m) => ['app.ability.AutoFillExtensionAbility', m, [{}, {}, () => assert.fail('callback called')],
      undefined, [m]]),
  ...['onConnect', 'onDisconnect', 'onAccessibilityEvent']
    .map((m) => ['application.AccessibilityExtensionAbility', m, [{}], undefined, [m]]),
  ...[{}, { keyCode: 2017 }, null].map((event) =>
    ['application.AccessibilityExtensionAbility', 'onKeyEvent', [event], false, ['onKeyEvent']]),
  ...['onAbilityCreate', 'onWindowStageCreate', 'onWindowStageActive', 'onWindowStageInactive',
    'onWindowStageDestroy', 'onAbilityDestroy', 'onAbilityForeground', 'onAbilityBackground', 'onAbilityContinue']
    .map((m) => ['app.ability.AbilityLifecycleCallback', m, [{}, {}], undefined, [m]]),
  ['app.ability.InsightIntentExecutor', 'onExecuteInUIAbilityForegroundMode', ['play', {}, {}], { code: 0 },
    ['onExecuteInUIAbilityForegroundMode $name$']],
  ['app.ability.InsightIntentExecutor', 'onExecuteInUIAbilityBackgroundMode', ['play', {}], { code: 0 },
    ['onExecuteInUIAbilityForegroundMode $name$']],
  ['app.ability.ChildProcess', 'onStart', [], undefined, []],
  ['application.testRunner', 'onPrepare', [], undefined, []],
  ['application.testRunner', 'onRun', [], undefined, []],
];

test('defaults: results and log lines', () => {
  for (const [module, method, args, result, lines] of DEFAULTS) {
    const Class = get(module);
    const instance = new Class();
    consoleCapture.clear();
    assert.deepEqual(instance[method](...args), result, `${module} ${method}`);
    assert.deepEqual(consoleCapture.lines(), lines, `${module} ${method}`);
  }
});

test('every pair of modules hands out the same defaults', () => {
  for (const [first, second] of [['application.Ability', 'app.ability.UIAbility'],
    ['application.AbilityStage', 'app.ability.AbilityStage'],
    ['application.ServiceExtensionAbility', 'app.ability.ServiceExtensionAbility']]) {
    const names = (Class) => Object.getOwnPropertyNames(Class.prototype).sort();
    assert.deepEqual(names(get(first)), names(get(second)), first);
  }
});

test('InsightIntentExecutor returns a new result object each time', () => {
  const executor = new (get('app.ability.InsightIntentExecutor'))();
  const first = executor.onExecuteInUIAbilityForegroundMode('a', {}, {});
  const second = executor.onExecuteInUIAbilityBackgroundMode('b', {});
  assert.notEqual(first, second);
  assert.deepEqual(Object.keys(first), ['code']);
});

test('a null want makes the want-reading defaults throw a TypeError', () => {
  const rows = [
    ['application.ServiceExtensionAbility', ['onCreate', 'onRequest', 'onConnect']],
    ['app.ability.UIExtensionAbility', ['onCreate', 'onRequest']],
    ['application.AbilityStage', ['onAcceptWant', 'onNewProcessRequest']],
  ];
  for (const [module, methods] of rows) {
    for (const method of methods) {
      assert.throws(() => new (get(module))()[method](null), TypeError, `${module} ${method}`);
    }
  }
});

test('an ability owns one callee and every onCallRequest returns it', () => {
  const Callee = get('application.Callee');
  for (const module of ['application.Ability', 'app.ability.UIAbility', 'app.ability.EmbeddableUIAbility']) {
    consoleCapture.clear();
    const ability = new (get(module))();
    assert.ok(ability.callee instanceof Callee, module);
    assert.equal(ability.callee.getDescriptor(), 'rpc.application.callee');
    assert.equal(ability.onCallRequest(), ability.callee);
    assert.equal(ability.onCallRequest(), ability.callee);
    assert.deepEqual(consoleCapture.lines(), [
      'Callee constructor is OK string',
      'Ability::constructor callee is object [object Object]',
      'Ability::onCallRequest callee is object [object Object]',
      'Ability::onCallRequest callee is object [object Object]',
    ]);
    assert.notEqual(new (get(module))().callee, ability.callee, 'two abilities share a callee');
  }
});

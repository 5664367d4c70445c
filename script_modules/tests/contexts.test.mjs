// The context classes: what each forwards to the native context, the event
// hubs, the copied properties and starting an ability by call.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeNative, useConsoleCapture } from './harness/index.mjs';
import { loadAppModules } from './app_modules.mjs';

const modules = await loadAppModules();
const Context = modules.get('application.Context');
const ApplicationContext = modules.get('application.ApplicationContext');
const AbilityStageContext = modules.get('application.AbilityStageContext');
const ExtensionContext = modules.get('application.ExtensionContext');
const AbilityContext = modules.get('application.AbilityContext');
const EmbeddableUIAbilityContext = modules.get('application.EmbeddableUIAbilityContext');
const ServiceExtensionContext = modules.get('application.ServiceExtensionContext');
const UIExtensionContext = modules.get('application.UIExtensionContext');
const AutoFillExtensionContext = modules.get('application.AutoFillExtensionContext');
const AccessibilityExtensionContext = modules.get('application.AccessibilityExtensionContext');
const InsightIntentContext = modules.get('app.ability.InsightIntentContext');
const Caller = modules.get('application.Caller');

const consoleCapture = useConsoleCapture({ before, after, beforeEach });

const CONTEXT_DERIVED = [Context, AbilityStageContext, ExtensionContext, AbilityContext, EmbeddableUIAbilityContext,
  ServiceExtensionContext, UIExtensionContext, AutoFillExtensionContext, AccessibilityExtensionContext];
const EXTENSION_DERIVED = [ExtensionContext, ServiceExtensionContext, UIExtensionContext, AutoFillExtensionContext,
  AccessibilityExtensionContext];

// [method, argument count, native method (when it differs), logs its name]
const CONTEXT_METHODS = [
  ['createBundleContext', 1], ['createModuleContext', 2], ['createModuleResourceManager', 2],
  ['getApplicationContext', 0], ['getGroupDir', 2],
];
const APPLICATION_CONTEXT_METHODS = [
  ['registerAbilityLifecycleCallback', 1], ['unregisterAbilityLifecycleCallback', 2],
  ['registerEnvironmentCallback', 1], ['unregisterEnvironmentCallback', 2], ['on', 2], ['off', 3],
  ['createBundleContext', 1], ['createModuleContext', 2], ['createModuleResourceManager', 2], ['getGroupDir', 2],
  ['getApplicationContext', 0], ['killAllProcesses', 1], ['getProcessRunningInformation', 1],
  ['getRunningProcessInformation', 1, 'getProcessRunningInformation'], ['setColorMode', 1], ['setLanguage', 1],
  ['setAutoStartup', 2], ['cancelAutoStartup', 2], ['isAutoStartup', 2], ['clearUpApplicationData', 1],
];
const ABILITY_CONTEXT_METHODS = [
  ['startAbility', 3], ['startAbilityAsCaller', 3], ['startRecentAbility', 3], ['startAbilityForResult', 3],
  ['startAbilityWithAccount', 4], ['startAbilityForResultWithAccount', 4], ['startServiceExtensionAbility', 2],
  ['stopServiceExtensionAbility', 2], ['startServiceExtensionAbilityWithAccount', 3],
  ['stopServiceExtensionAbilityWithAccount', 3], ['connectAbility', 2], ['connectServiceExtensionAbility', 2],
  ['connectAbilityWithAccount', 3], ['connectServiceExtensionAbilityWithAccount', 3], ['disconnectAbility', 2],
  ['disconnectServiceExtensionAbility', 2], ['terminateSelf', 1], ['reportDrawnCompleted', 1], ['isTerminating', 0],
  ['terminateSelfWithResult', 2], ['restoreWindowStage', 1], ['setMissionContinueState', 2], ['setMissionLabel', 2],
  ['setMissionIcon', 2], ['requestDialogService', 2], ['startAbilityByType', 4], ['requestModalUIExtension', 2],
];
const SERVICE_EXTENSION_CONTEXT_METHODS = [
  ['startAbility', 3, null, true], ['startAbilityAsCaller', 3, null, true], ['startRecentAbility', 3, null, true],
  ['connectAbility', 2, null, true], ['connectServiceExtensionAbility', 2, null, true],
  ['startAbilityWithAccount', 4, null, true], ['startServiceExtensionAbility', 2, null, true],
  ['stopServiceExtensionAbility', 2, null, true], ['startServiceExtensionAbilityWithAccount', 3, null, true],
  ['stopServiceExtensionAbilityWithAccount', 3, null, true], ['connectAbilityWithAccount', 3, null, true],
  ['connectServiceExtensionAbilityWithAccount', 3, null, true], ['disconnectAbility', 2, null, true],
  ['disconnectServiceExtensionAbility', 2, null, true], ['terminateSelf', 1, null, true],
  ['requestModalUIExtension', 2],
];
const UI_EXTENSION_CONTEXT_METHODS = [
  ['startAbility', 3, null, true], ['terminateSelf', 1, null, true], ['startAbilityForResult', 3, null, true],
  ['terminateSelfWithResult', 2, null, true], ['connectServiceExtensionAbility', 2],
  ['disconnectServiceExtensionAbility', 2],
];
const ACCESSIBILITY_EXTENSION_CONTEXT_METHODS = [
  ['setTargetBundleName', 2, null, true], ['getFocusElement', 2, null, true], ['getWindowRootElement', 2, null, true],
  ['getWindows', 2, null, true], ['injectGesture', 2, null, true], ['injectGestureSync', 2, null, true],
];
const INSIGHT_INTENT_CONTEXT_METHODS = [['startAbility', 2, null, true]];

const FORWARDING = [
  ...CONTEXT_DERIVED.map((Class) => [Class, CONTEXT_METHODS]),
  [ApplicationContext, APPLICATION_CONTEXT_METHODS],
  [AbilityContext, ABILITY_CONTEXT_METHODS],
  [EmbeddableUIAbilityContext, ABILITY_CONTEXT_METHODS],
  [ServiceExtensionContext, SERVICE_EXTENSION_CONTEXT_METHODS],
  [UIExtensionContext, UI_EXTENSION_CONTEXT_METHODS],
  [AccessibilityExtensionContext, ACCESSIBILITY_EXTENSION_CONTEXT_METHODS],
  [InsightIntentContext, INSIGHT_INTENT_CONTEXT_METHODS],
];

test('methods forward by name and argument order; values, promises and errors come back unchanged', async (t) => {
  for (const [Class, methods] of FORWARDING) {
    await t.test(Class.name, async () => {
      for (const [method, count, nativeName, logs] of methods) {
        const target = nativeName || method;
        const args = Array.from({ length: count }, (_, i) => ({ argument: i }));
        const answers = [
          ['value', { value: method }],
          ['promise', Promise.resolve(method)],
          ['error', new Error(method)],
        ];
        for (const [kind, answer] of answers) {
          const fake = fakeNative({
            methods: {
              [target]: () => {
                if (kind === 'error') {
                  throw answer;
                }
                return answer;
              },
            },
          });
          const context = new Class(fake.native);
          consoleCapture.clear();
          if (kind === 'error') {
            assert.throws(() => context[method](...args), (error) => error === answer, `${method} ${kind}`);
          } else {
            assert.equal(context[method](...args), answer, `${method} ${kind}`);
          }
          assert.deepEqual(fake.calls, [{ method: target, args }], method);
          assert.equal(fake.calls[0].args[0], args[0]);
          assert.deepEqual(consoleCapture.lines(), logs ? [method] : [], `${method} log`);
        }
      }
    });
  }
});

test('createModuleContext with a module name alone reaches the native object as (name, undefined)', () => {
  for (const Class of [Context, ApplicationContext, AbilityContext]) {
    const fake = fakeNative();
    new Class(fake.native).createModuleContext('m');
    assert.deepEqual(fake.calls, [{ method: 'createModuleContext', args: ['m', undefined] }], Class.name);
    assert.equal(fake.calls[0].args.length, 2);
  }
});

const GETTERS = ['resourceManager', 'applicationInfo', 'cacheDir', 'tempDir', 'resourceDir', 'filesDir',
  'distributedFilesDir', 'databaseDir', 'preferencesDir', 'bundleCodeDir'];

test('getters, area and stageMode', async (t) => {
  for (const Class of [...CONTEXT_DERIVED, ApplicationContext]) {
    await t.test(Class.name, () => {
      const props = Object.fromEntries(GETTERS.map((name) => [name, { value: name }]));
      const fake = fakeNative({ props, methods: { getArea: () => 4 } });
      const context = new Class(fake.native);
      for (const name of GETTERS) {
        assert.equal(context[name], props[name], name);
      }
      assert.equal(context.eventHub, fake.native.eventHub);
      assert.equal(typeof context.eventHub.emit, 'function');
      context.area = 1;
      assert.equal(context.area, 4);
      assert.deepEqual(fake.calls, [{ method: 'switchArea', args: [1] }, { method: 'getArea', args: [] }]);
      assert.equal(context.stageMode, true);
      assert.equal(context.__context_impl__, fake.native);
    });
  }

  await t.test('InsightIntentContext keeps the native object only', () => {
    const fake = fakeNative();
    const context = new InsightIntentContext(fake.native);
    assert.equal(context.__context_impl__, fake.native);
    assert.equal(context.stageMode, undefined);
    assert.equal('stageMode' in context, false);
    assert.equal(Object.hasOwn(fake.native, 'eventHub'), false);
    assert.deepEqual(fake.calls, []);
  });
});

test('copied properties and onUpdateConfiguration', () => {
  const rows = [
    [AbilityStageContext, ['currentVexaModuleInfo', 'config']],
    ...EXTENSION_DERIVED.map((Class) => [Class, ['extensionAbilityInfo', 'currentVexaModuleInfo', 'config']]),
    [AbilityContext, ['abilityInfo', 'currentVexaModuleInfo', 'config']],
    [EmbeddableUIAbilityContext, ['abilityInfo', 'currentVexaModuleInfo', 'config']],
  ];
  for (const [Class, names] of rows) {
    const props = Object.fromEntries(names.map((name) => [name, { name }]));
    const fake = fakeNative({ props });
    const context = new Class(fake.native);
    for (const name of names) {
      assert.ok(Object.hasOwn(context, name), `${Class.name}.${name}`);
      assert.equal(context[name], props[name], `${Class.name}.${name}`);
    }
    const config = { language: 'fr' };
    context.onUpdateConfiguration(config);
    assert.equal(context.config, config, Class.name);
    assert.equal(fake.native.config, props.config, `${Class.name} left the native config`);
    assert.deepEqual(fake.calls, [], Class.name);
  }
  assert.equal(Object.hasOwn(new Context(fakeNative().native), 'config'), false);
});

const HUBS = [
  ['Context', () => new Context(fakeNative().native).eventHub],
  ['ApplicationContext', () => new ApplicationContext(fakeNative().native).eventHub],
];

test('event hubs: on, off and emit', async (t) => {
  for (const [name, makeHub] of HUBS) {
    await t.test(name, () => {
      const hub = makeHub();
      const calls = [];
      const callbacks = ['a', 'b', 'c', 'd'].map((tag) => function (...args) {
        calls.push([tag, this, ...args]);
      });
      const [a, b, c, d] = callbacks;

      hub.on('e', a);
      hub.on('e', a);
      hub.on('e', b);
      hub.on('e', c);
      hub.on('e', d);
      assert.deepEqual(hub.eventMap.e, [a, b, c, d], 'a duplicate keeps one entry');

      hub.off('e', b);
      assert.deepEqual(hub.eventMap.e, [a, c, d], 'removing from the middle keeps the order');
      hub.off('e', () => {});
      assert.deepEqual(hub.eventMap.e, [a, c, d], 'an unknown callback changes nothing');

      hub.emit('e', 1, 'two');
      assert.deepEqual(calls, [['a', hub, 1, 'two'], ['c', hub, 1, 'two'], ['d', hub, 1, 'two']]);

      hub.off('e');
      assert.equal(Object.hasOwn(hub.eventMap, 'e'), false);
      calls.length = 0;
      hub.emit('e');
      hub.emit('never');
      hub.off('never', a);
      assert.deepEqual(calls, []);
    });

    await t.test(`${name}: emit calls the callbacks present when it began`, () => {
      const hub = makeHub();
      const order = [];
      const late = () => order.push('late');
      const selfRemoving = () => {
        order.push('self');
        hub.off('e', selfRemoving);
        hub.on('e', late);
      };
      const removesNext = () => {
        order.push('first');
        hub.off('e', second);
      };
      const second = () => order.push('second');
      hub.on('e', removesNext);
      hub.on('e', selfRemoving);
      hub.on('e', second);
      hub.emit('e');
      assert.deepEqual(order, ['first', 'self', 'second']);
      assert.deepEqual(hub.eventMap.e, [removesNext, late]);
    });

    await t.test(`${name}: a throwing callback ends emit and the error reaches the caller`, () => {
      const hub = makeHub();
      const failure = new Error('callback failed');
      const reached = [];
      hub.on('e', () => reached.push(1));
      hub.on('e', () => {
        throw failure;
      });
      hub.on('e', () => reached.push(3));
      assert.throws(() => hub.emit('e'), (error) => error === failure);
      assert.deepEqual(reached, [1]);
    });

    await t.test(`${name}: names of Object.prototype members are ordinary events`, () => {
      const hub = makeHub();
      const seen = [];
      for (const event of ['toString', '__proto__', 'constructor', 'hasOwnProperty']) {
        hub.emit(event);
        hub.off(event);
        hub.on(event, () => seen.push(event));
        hub.emit(event);
      }
      assert.deepEqual(seen, ['toString', '__proto__', 'constructor', 'hasOwnProperty']);
    });
  }
});

test('a wrong event or callback: the Context hub ignores it, the ApplicationContext hub throws 401', () => {
  const wrong = [
    ['on', [42, () => {}]],
    ['on', ['e', 'not a function']],
    ['on', [undefined, undefined]],
    ['off', [42]],
    ['off', [null, () => {}]],
    ['emit', [42]],
    ['emit', [{}, 1]],
  ];
  const quiet = new Context(fakeNative().native).eventHub;
  const strict = new ApplicationContext(fakeNative().native).eventHub;
  for (const [operation, args] of wrong) {
    assert.equal(quiet[operation](...args), undefined, `${operation}(${args})`);
    assert.throws(() => strict[operation](...args), (error) => error instanceof Error && error.code === 401 &&
      error.message === 'Invalid input parameter.', `${operation}(${args})`);
  }
  assert.deepEqual(Object.keys(quiet.eventMap), []);
  assert.deepEqual(Object.keys(strict.eventMap), []);
});

test('ApplicationContext on and off go to the native object, not to the hub', () => {
  const fake = fakeNative();
  const context = new ApplicationContext(fake.native);
  const callback = () => {};
  context.on('environment', callback);
  context.off('environment', 3, callback);
  assert.deepEqual(fake.calls, [
    { method: 'on', args: ['environment', callback] },
    { method: 'off', args: ['environment', 3, callback] },
  ]);
  assert.deepEqual(Object.keys(context.eventHub.eventMap), []);
});

const CALL_STARTERS = [
  [AbilityContext, 'AbilityContext::'],
  [EmbeddableUIAbilityContext, 'AbilityContext::'],
  [ServiceExtensionContext, 'ServiceExtensionContext::'],
];

test('startAbilityByCall and startAbilityByCallWithAccount', async (t) => {
  for (const [Class, prefix] of CALL_STARTERS) {
    const forms = [
      ['startAbilityByCall', [], 'startAbilityByCall'],
      ['startAbilityByCallWithAccount', [7], 'startAbilityByCall With accountId'],
    ];
    for (const [method, extra, text] of forms) {
      await t.test(`${Class.name}.${method}`, async () => {
        const want = { abilityName: 'Main' };
        const badArguments = [[null, ...extra], [undefined, ...extra], ['want', ...extra], [42, ...extra]];
        if (extra.length) {
          badArguments.push([want, '7'], [want], [want, null]);
        }
        for (const args of badArguments) {
          const fake = fakeNative();
          consoleCapture.clear();
          await assert.rejects(new Class(fake.native)[method](...args), (error) => error.code === 401 &&
            error.message === 'Invalid input parameter.' && error instanceof Error);
          assert.deepEqual(fake.calls, [], `${method}(${args}) reached the native object`);
          assert.deepEqual(consoleCapture.lines(), [`${prefix}${text} input param error`]);
        }

        const callObj = { callee: {} };
        for (const answer of [callObj, Promise.resolve(callObj)]) {
          const fake = fakeNative({ methods: { startAbilityByCall: () => answer } });
          consoleCapture.clear();
          const caller = await new Class(fake.native)[method](want, ...extra);
          assert.ok(caller instanceof Caller);
          assert.equal(caller.__call_obj__, callObj);
          assert.deepEqual(fake.calls, [{ method: 'startAbilityByCall', args: [want, ...extra] }]);
          assert.deepEqual(consoleCapture.lines(), ['Caller::constructor obj is object', `${prefix}${text} success`]);
        }

        const failure = new Error('no remote object');
        const failing = [
          () => Promise.reject(failure),
          () => {
            throw failure;
          },
        ];
        for (const startAbilityByCall of failing) {
          const fake = fakeNative({ methods: { startAbilityByCall } });
          consoleCapture.clear();
          await assert.rejects(new Class(fake.native)[method](want, ...extra), (error) => error === failure);
          assert.deepEqual(consoleCapture.lines(), [`${prefix}${text} Obtain remoteObject failed`]);
        }
      });
    }
  }
});

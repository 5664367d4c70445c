'use strict';
// The base-context helpers through a test addon that plays the framework.
//   node context_base_test.js ADDON
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');

const addon = require(path.resolve(process.argv[2]));
const { status } = addon;

test('IsStageContext reads the stageMode property', () => {
  const cases = [
    { what: 'no stageMode', value: {}, initial: true, status: status.booleanExpected, flag: true },
    { what: 'stageMode false', value: { stageMode: false }, initial: true, status: status.ok, flag: false },
    { what: 'stageMode true', value: { stageMode: true }, initial: false, status: status.ok, flag: true },
    { what: 'stageMode a string', value: { stageMode: 'true' }, initial: false, status: status.booleanExpected, flag: false },
    { what: 'a getter answering true', value: { get stageMode() { return true; } }, initial: false, status: status.ok, flag: true },
    { what: 'undefined', value: undefined, initial: true, status: status.objectExpected, flag: true },
  ];
  for (const c of cases) {
    assert.deepStrictEqual(addon.isStageContext(c.value, c.initial), [c.status, c.flag], c.what);
  }
  const [thrown, flag] = addon.isStageContext({ get stageMode() { throw new Error('no'); } }, true);
  assert.notStrictEqual(thrown, status.ok);
  assert.strictEqual(flag, true);
});

test('GetStageModeContext locks the wrapped weak reference', () => {
  const live = {};
  const released = {};
  addon.wrapContext(live, 1);
  addon.wrapContext(released, 2);
  addon.releaseContext(2);
  assert.strictEqual(addon.stageModeContext(live), 1);
  assert.strictEqual(addon.stageModeContext(released), null);
  assert.strictEqual(addon.stageModeContext({}), null);
  assert.strictEqual(addon.stageModeContext(undefined), null);
  addon.releaseContext(1);
  assert.strictEqual(addon.stageModeContext(live), null);
});

test('GetCurrentAbility takes the external in the global ability', () => {
  delete globalThis.ability;
  assert.strictEqual(addon.currentAbility(), null);
  for (const value of [42, 'ability', {}, null, Symbol('ability')]) {
    globalThis.ability = value;
    assert.strictEqual(addon.currentAbility(), null, String(value));
  }
  addon.setAbilityExternal();
  assert.strictEqual(addon.currentAbility(), 42);
  delete globalThis.ability;
});

// A small seeded generator, so a failing run can be repeated with SEED.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test('random values give an error status, an empty pointer or null', () => {
  const seed = Number(process.env.SEED ?? (Date.now() % 2147483647));
  console.log(`seed ${seed}`);
  const random = generator(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const leaf = () => pick([
    () => undefined, () => null, () => random() * 1e9 - 5e8, () => NaN, () => -0, () => Infinity,
    () => String(random()), () => '', () => Symbol(String(random())), () => random() < 0.5,
    () => BigInt(Math.floor(random() * 1e6)), () => [1, 2], () => () => 1, () => new Date(0),
  ])();
  const value = (depth) => pick([
    leaf,
    () => ({ stageMode: leaf() }),
    () => ({ get stageMode() { throw new Error('thrown by the getter'); } }),
    () => new Proxy({}, { get() { throw new Error('thrown by the trap'); } }),
    () => new Proxy({}, { get: () => (depth > 0 ? value(depth - 1) : leaf()) }),
    () => { const { proxy, revoke } = Proxy.revocable({}, {}); revoke(); return proxy; },
    () => Object.freeze({ stageMode: leaf() }),
    () => Object.create(depth > 0 ? { stageMode: value(depth - 1) } : null),
  ])();

  for (let i = 0; i < 2000; ++i) {
    const v = value(2);
    const initial = random() < 0.5;
    const [code, flag] = addon.isStageContext(v, initial);
    assert.ok(Number.isInteger(code), `case ${i}`);
    if (code !== status.ok) {
      assert.strictEqual(flag, initial, `case ${i}: the flag changed on failure`);
    }
    assert.strictEqual(addon.stageModeContext(v), null, `case ${i}`);

    if (random() < 0.5) {
      globalThis.ability = v;
    } else {
      Object.defineProperty(globalThis, 'ability', {
        configurable: true,
        get() { throw new Error('thrown by the global getter'); },
      });
    }
    assert.strictEqual(addon.currentAbility(), null, `case ${i}`);
    delete globalThis.ability;
  }
});

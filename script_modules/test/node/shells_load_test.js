'use strict';
// Node as the script engine: loads every shell the way an engine does.
//   node shells_load_test.js SHELL_LIST DRAWABLE_SHELL
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const [listFile, drawableShell] = process.argv.slice(2);
const rows = fs.readFileSync(listFile, 'utf8').trim().split('\n').map((line) => line.split('|'));

function load(file) {
  const module = { exports: {} };
  try {
    process.dlopen(module, path.resolve(file));
    return { module };
  } catch (e) {
    return { error: e.message };
  }
}

test('the table has 28 Node-API and 3 native-module shells', () => {
  assert.strictEqual(rows.filter((row) => row[2] === 'NAPI').length, 28);
  assert.strictEqual(rows.filter((row) => row[2] === 'NATIVE').length, 3);
});

test('a Node-API shell registers a record without a register function', () => {
  for (const [library, module] of rows.filter((row) => row[2] === 'NAPI')) {
    assert.strictEqual(load(library).error, 'Module has no declared entry point.', module);
  }
});

test('a native-module shell registers with the engine, not with Node-API', () => {
  for (const [library, module] of rows.filter((row) => row[2] === 'NATIVE')) {
    assert.strictEqual(load(library).error, `Module did not self-register: '${path.resolve(library)}'.`, module);
  }
});

test('the drawable-descriptor shell hands Node the library\'s exports', () => {
  const { module, error } = load(drawableShell);
  assert.ifError(error);
  assert.deepStrictEqual(Object.keys(module.exports).sort(), ['DrawableDescriptor', 'LayeredDrawableDescriptor', 'isStandIn']);
  assert.strictEqual(module.exports.isStandIn, true);
  assert.ok(new module.exports.DrawableDescriptor() instanceof module.exports.DrawableDescriptor);
  assert.ok(new module.exports.LayeredDrawableDescriptor() instanceof module.exports.LayeredDrawableDescriptor);
});

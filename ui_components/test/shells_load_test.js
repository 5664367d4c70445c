'use strict';
// Node as the script engine: loads every UI component shell the way an
// engine does. A record without a register function is refused by Node
// with its own message, which shows the shell registered it.
//   node shells_load_test.js SHELL_LIST
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const rows = fs.readFileSync(process.argv[2], 'utf8').trim().split('\n').map((line) => line.split('|'));

test('the list holds the nineteen shells', () => {
  assert.strictEqual(rows.length, 19);
});

test('each shell registers a Node-API record without a register function', () => {
  for (const [library, module] of rows) {
    const holder = { exports: {} };
    assert.throws(() => process.dlopen(holder, path.resolve(library)),
      { message: 'Module has no declared entry point.' }, module);
  }
});

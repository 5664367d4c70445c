// The modules' exports as Node sees them against the module table, which
// the shells check test holds the payloads' module tables to.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { COMPONENT_MODULES, WRITTEN, moduleTable, loadComponentModule } from './harness.mjs';

const table = moduleTable();

test('every module exports what the module table lists', async () => {
  assert.deepEqual([...table.keys()].sort(), COMPONENT_MODULES.map((module) => module.name).sort());
  for (const { name } of COMPONENT_MODULES) {
    const namespace = await loadComponentModule(name);
    const expected = WRITTEN.has(name) ? table.get(name) : ['default'];
    assert.deepEqual(Object.keys(namespace).sort(), [...expected].sort(), name);
    if (!WRITTEN.has(name)) {
      assert.deepEqual(namespace.default, {}, `${name} is a placeholder`);
    }
  }
});

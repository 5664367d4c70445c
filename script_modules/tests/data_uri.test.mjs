// dataUriUtils: the id after the last "/" of a URI.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useConsoleCapture } from './harness/index.mjs';
import { loadAppModules } from './app_modules.mjs';

const dataUriUtils = (await loadAppModules()).get('app.ability.dataUriUtils');
const consoleCapture = useConsoleCapture({ before, after, beforeEach });
const BASE = 'datashare:///com.mivo.notes/db/items';

const invalid = (error) => error instanceof Error && error.code === 401 && error.message === 'Invalid input parameter.';

test('the default export is the object of four functions', () => {
  assert.deepEqual(Object.keys(dataUriUtils).sort(), ['attachId', 'deleteId', 'getId', 'updateId']);
});

test('getId converts the last segment with Number', () => {
  const rows = [
    [`${BASE}/12`, 12], [`${BASE}/0x1A`, 26], [`${BASE}/1e3`, 1000], [`${BASE}/-5`, -5], [`${BASE}/   `, 0],
    ['/7', 7], ['a/b/3.5', 3.5], ['12/x/0', 0], ['x/Infinity', Infinity],
  ];
  for (const [uri, id] of rows) {
    consoleCapture.clear();
    assert.equal(dataUriUtils.getId(uri), id, uri);
    assert.deepEqual(consoleCapture.lines('debug'), ['DataUriUtils getId called.']);
  }
});

test('getId and deleteId refuse a URI without a valid id', () => {
  const rows = [`${BASE}/`, `${BASE}/x1`, 'abc', '', '12', `${BASE}/NaN`, `${BASE}/1/`, 5, undefined, null, {}];
  for (const uri of rows) {
    for (const name of ['getId', 'deleteId']) {
      consoleCapture.clear();
      assert.throws(() => dataUriUtils[name](uri), invalid, `${name}(${String(uri)})`);
      assert.deepEqual(consoleCapture.lines('debug'), [`DataUriUtils ${name} called.`], 'logs before checking');
    }
  }
});

test('deleteId, updateId and attachId', () => {
  assert.equal(dataUriUtils.deleteId(`${BASE}/7`), BASE);
  assert.equal(dataUriUtils.deleteId('/7'), '');

  consoleCapture.clear();
  assert.equal(dataUriUtils.updateId(`${BASE}/7`, 9), `${BASE}/9`);
  assert.deepEqual(consoleCapture.lines('debug'), ['DataUriUtils updateId called.', 'DataUriUtils deleteId called.']);
  assert.equal(dataUriUtils.updateId('a/b/0x10', -2.5), 'a/b/-2.5');

  assert.equal(dataUriUtils.attachId(`${BASE}/7`, 8), `${BASE}/7/8`);
  assert.equal(dataUriUtils.attachId('no separator', 1), 'no separator/1');
  assert.equal(dataUriUtils.attachId('', 0), '/0');

  const refused = [
    ['updateId', [`${BASE}/7`, '9'], 1], ['updateId', [`${BASE}/x`, 9], 2], ['updateId', [7, 9], 1],
    ['attachId', [`${BASE}/7`, '8'], 1], ['attachId', [undefined, 8], 1], ['attachId', [`${BASE}/7`], 1],
  ];
  for (const [name, args, lines] of refused) {
    consoleCapture.clear();
    assert.throws(() => dataUriUtils[name](...args), invalid, `${name}(${args})`);
    assert.equal(consoleCapture.lines('debug').length, lines, `${name}(${args})`);
  }
});

test('the functions work detached from the object', () => {
  const { updateId, getId } = dataUriUtils;
  assert.equal(updateId('a/1', 2), 'a/2');
  assert.equal(getId('a/1'), 1);
});

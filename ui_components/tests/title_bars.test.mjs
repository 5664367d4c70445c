// What the title bars and the sub-header show for the inputs the Parts
// single out, and their menus' overflow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadComponentModule, construct, render, runtime, sourceText } from './harness.mjs';

const iconOf = (module, name) => sourceText(module).match(new RegExp(`const ${name} = '([^']+)'`))[1];
const images = () => runtime.findAll('Image').map((node) => node.args[0]);

test('the editable title bar\'s leading icon follows leftIconStyle', async () => {
  const module = 'lumoui.advanced.EditableTitleBar';
  const { EditableTitleBar, EditableLeftIconType } = await loadComponentModule(module);
  const back = iconOf(module, 'PUBLIC_BACK');
  const cancel = iconOf(module, 'PUBLIC_CANCEL');
  for (const [style, shown, hidden] of [[1, cancel, back], [EditableLeftIconType.Cancel, cancel, back],
    [0, back, cancel], [undefined, back, cancel]]) {
    runtime.reset();
    render(construct(EditableTitleBar, { leftIconStyle: style, title: 't' }));
    assert.ok(images().includes(shown), `style ${style}`);
    assert.ok(!images().includes(hidden), `style ${style}`);
  }
});

test('the leading icon cancels through onCancel, else goes back', async () => {
  const { EditableTitleBar } = await loadComponentModule('lumoui.advanced.EditableTitleBar');
  for (const [params, cancels, routes] of [[{ leftIconStyle: 0 }, 0, ['back']],
    [{ leftIconStyle: 1 }, 0, []], [{ leftIconStyle: 1, onCancel: true }, 1, []], [{ onSave: 'x' }, 0, ['back']]]) {
    let cancelled = 0;
    runtime.reset();
    render(construct(EditableTitleBar, { ...params, onCancel: params.onCancel ? () => cancelled++ : undefined }));
    const rows = runtime.findAll('ImageMenuItem').map((node) => node.children[0]);
    for (const row of [rows[0], rows.at(-1)]) {
      row.attrs.find((attr) => attr.name === 'onClick').args[0]();
    }
    assert.equal(cancelled, cancels, JSON.stringify(params));
    assert.deepEqual(runtime.routes, routes, JSON.stringify(params));
  }
});

test('the editable title bar shows two extra icons at most, then save', async () => {
  const module = 'lumoui.advanced.EditableTitleBar';
  const { EditableTitleBar } = await loadComponentModule(module);
  let saved = 0;
  runtime.reset();
  const menuItems = [1, 2, 3].map((n) => ({ value: `extra${n}.png`, isEnabled: true, action: () => {} }));
  render(construct(EditableTitleBar, { menuItems, onSave: () => saved++ }));
  assert.deepEqual(images().slice(1), ['extra1.png', 'extra2.png', iconOf(module, 'PUBLIC_OK')]);
  const okRow = runtime.findAll('ImageMenuItem').at(-1).children[0];
  okRow.attrs.find((attr) => attr.name === 'onClick').args[0]();
  assert.equal(saved, 1);
});

test('the sub-header lays out its trailing part by operationType, BUTTON by default', async () => {
  const { SubHeader, OperationType } = await loadComponentModule('lumoui.advanced.SubHeader');
  const item = [{ value: 'go', action: () => {} }];
  const trailing = () => ({
    button: runtime.findAll('Button').length,
    icons: runtime.findAll('IconGroup').length,
    loading: runtime.findAll('LoadingProgress').length,
  });
  for (const [operationType, expected] of [
    [undefined, { button: 1, icons: 0, loading: 0 }],
    [OperationType.BUTTON, { button: 1, icons: 0, loading: 0 }],
    [OperationType.TEXT_ARROW, { button: 0, icons: 0, loading: 0 }],
    [OperationType.ICON_GROUP, { button: 0, icons: 1, loading: 0 }],
    [OperationType.LOADING, { button: 0, icons: 0, loading: 1 }],
  ]) {
    runtime.reset();
    const view = construct(SubHeader, { primaryTitle: 'p', operationType, operationItem: item });
    render(view);
    assert.deepEqual(trailing(), expected, `operationType ${operationType}`);
    if (operationType === undefined) {
      assert.equal(view.operationType, OperationType.BUTTON);
    }
  }
});

test('a compose title bar with more items than fit opens the rest from "more"', async () => {
  const module = 'lumoui.advanced.ComposeTitleBar';
  const { ComposeTitleBar } = await loadComponentModule(module);
  const more = iconOf(module, 'PUBLIC_MORE');
  for (const [count, shown, withMore] of [[3, 3, false], [4, 2, true], [0, 0, false]]) {
    runtime.reset();
    const menuItems = Array.from({ length: count }, (_, n) => ({ value: `m${n}.png`, isEnabled: true, action: () => {} }));
    render(construct(ComposeTitleBar, { title: 't', menuItems }));
    assert.equal(runtime.findAll('ImageMenuItem').length, shown, `${count} items`);
    assert.equal(images().includes(more), withMore, `${count} items`);
  }
});

test('menu items: disabled ones are dimmed and never act; Enter and Space act', async () => {
  const { ComposeTitleBar } = await loadComponentModule('lumoui.advanced.ComposeTitleBar');
  const calls = [];
  runtime.reset();
  const menuItems = [true, false].map((isEnabled, n) => ({ value: `m${n}.png`, isEnabled, action: () => calls.push(n) }));
  render(construct(ComposeTitleBar, { title: 't', menuItems }));
  const rows = runtime.findAll('ImageMenuItem').map((node) => node.children[0]);
  const handler = (row, name) => row.attrs.find((attr) => attr.name === name).args[0];
  assert.deepEqual(rows.map((row) => row.attrs.find((attr) => attr.name === 'opacity').args[0]), [1, 0.4]);
  for (const row of rows) {
    handler(row, 'onClick')();
    handler(row, 'onKeyEvent')({ keyCode: 2054, type: KeyType.Up });
    handler(row, 'onKeyEvent')({ keyCode: 2050, type: KeyType.Up });
    handler(row, 'onKeyEvent')({ keyCode: 2012, type: KeyType.Up });
  }
  assert.deepEqual(calls, [0, 0, 0]);
});

test('a select title bar reports the selection and keeps a bad start index out', async () => {
  const { SelectTitleBar } = await loadComponentModule('lumoui.advanced.SelectTitleBar');
  const picked = [];
  for (const [selected, kept] of [[1, 1], [5, -1], [-3, -1], ['x', -1]]) {
    runtime.reset();
    const view = construct(SelectTitleBar, { selected, options: [{ value: 'a' }, { value: 'b' }], onSelected: (i) => picked.push(i) });
    view.aboutToAppear();
    assert.equal(view.selected, kept, `selected ${selected}`);
  }
  runtime.reset();
  const view = construct(SelectTitleBar, { options: [{ value: 'a' }, { value: 'b' }], onSelected: (i) => picked.push(i) });
  view.aboutToAppear();
  render(view);
  runtime.findAll('Select')[0].attrs.find((attr) => attr.name === 'onSelect').args[0](1);
  assert.equal(view.selected, 1);
  assert.deepEqual(picked, [1]);
});

test('ImageMenuItem takes an index except in the editable title bar', async () => {
  for (const [module, cls, hasIndex] of [['lumoui.advanced.ComposeTitleBar', 'ComposeTitleBar', true],
    ['lumoui.advanced.SelectTitleBar', 'SelectTitleBar', true], ['lumoui.advanced.EditableTitleBar', 'EditableTitleBar', false]]) {
    const namespace = await loadComponentModule(module);
    runtime.reset();
    render(construct(namespace[cls], { menuItems: [{ value: 'a.png', isEnabled: true, action: () => {} }] }));
    const item = runtime.findAll('ImageMenuItem')[0].args[0];
    assert.equal('index' in item, hasIndex, module);
  }
});

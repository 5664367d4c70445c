// The tool bar: option defaults, the "more" menu past its room, states.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadComponentModule, construct, render, runtime, sourceText } from './harness.mjs';

const m = await loadComponentModule('lumoui.advanced.ToolBar');

function bar(count, change = () => {}) {
  const list = new m.ToolBarOptions();
  for (let i = 0; i < count; i++) {
    const option = new m.ToolBarOption();
    option.content = `e${i}`;
    change(option, i);
    list.push(option);
  }
  runtime.reset();
  const view = construct(m.ToolBar, { toolBarList: list });
  view.aboutToAppear();
  render(view);
  return view;
}

test('a ToolBarOption without a state is enabled', () => {
  assert.equal(new m.ToolBarOption().state, m.ItemState.ENABLE);
  assert.equal(new m.ToolBarOption().state, 1);
  assert.deepEqual(Object.keys(m.default).sort(), ['ToolBar', 'ToolBarOptions']);
});

test('up to five entries fit; past that the fifth place opens the rest', () => {
  const more = sourceText('lumoui.advanced.ToolBar').match(/const PUBLIC_MORE = '([^']+)'/)[1];
  for (const [count, shown, menu] of [[0, 0, 0], [5, 5, 0], [6, 4, 2], [9, 4, 5]]) {
    const view = bar(count);
    const texts = runtime.findAll('Text').map((node) => node.args[0]);
    assert.equal(texts.filter((text) => text.startsWith('e')).length, shown, `${count} entries`);
    assert.equal(view.menuContent.length, menu, `${count} entries`);
    assert.equal(runtime.findAll('Image').some((node) => node.args[0] === more), menu > 0, `${count} entries`);
  }
});

test('a disabled entry is dimmed and its action never runs; others act by click and key', () => {
  const calls = [];
  bar(3, (option, i) => {
    option.action = () => calls.push(i);
    if (i === 1) {
      option.state = m.ItemState.DISABLE;
    }
  });
  const columns = runtime.findAll('Column').slice(1);
  const attr = (node, name) => node.attrs.find((entry) => entry.name === name).args[0];
  assert.deepEqual(columns.map((node) => attr(node, 'opacity')), [1, 0.4, 1]);
  assert.deepEqual(columns.map((node) => attr(node, 'enabled')), [true, false, true]);
  attr(columns[0], 'onClick')();
  attr(columns[1], 'onClick')();
  attr(columns[1], 'onKeyEvent')({ keyCode: 2054 });
  attr(columns[2], 'onKeyEvent')({ keyCode: 2054 });
  attr(columns[2], 'onKeyEvent')({ keyCode: 2012 });
  assert.deepEqual(calls, [0, 2]);
});

test('a list that is not an array of options shows nothing', () => {
  for (const toolBarList of [undefined, null, 'x', [null, 3]]) {
    runtime.reset();
    const view = construct(m.ToolBar, { toolBarList });
    view.aboutToAppear();
    render(view);
    assert.equal(runtime.findAll('Text').length, 0);
  }
});

// The selection menu: built through its builder, its parameters by kind,
// the system entries with their labels, the overflow entry, and copy, cut
// and paste through the pasteboard with their log lines.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useConsoleCapture } from '../../script_modules/tests/harness/index.mjs';
import { loadComponentModule, construct, render, runtime, pasteboardControl, resetPlatformCalls } from './harness.mjs';
import { PLAIN } from './component_table.mjs';

const { SelectionMenu } = await loadComponentModule('lumoui.advanced.SelectionMenu');
const consoleLines = useConsoleCapture({ before, after, beforeEach });
const attr = (node, name) => node.attrs.find((each) => each.name === name)?.args[0];

// A rich editor's controller holding one text, with a selection.
function editor(text, start, end) {
  const calls = [];
  return {
    calls,
    getSelection: () => ({ selection: [start, end], spans: [{ value: text.slice(start, end) }] }),
    getSpans: () => [{ value: text }],
    deleteSpans: (range) => calls.push(['deleteSpans', range]),
    addTextSpan: (value, options) => calls.push(['addTextSpan', value, options]),
    setSelection: (from, to) => calls.push(['setSelection', from, to]),
    closeSelectionMenu: () => calls.push(['close']),
  };
}

function build(options) {
  runtime.reset();
  resetPlatformCalls();
  const host = construct(class Host extends ViewPU {
    initialRender() {
      SelectionMenu.call(this, options);
    }
  });
  render(host);
  const [node] = runtime.findAll('SelectionMenuComponent');
  return node.args[0];
}
const entries = () => runtime.findAll('MenuItem').map((node) => [node.args[0].content, node.args[0].labelInfo ?? '']);

test('parameters by kind; the wrappers go with the menu', () => {
  const menu = build({ controller: editor('hello', 0, 2) });
  for (const name of ['editorMenuOptions', 'expandedMenuOptions', 'controller', 'onPaste', 'onCopy', 'onCut', 'onSelectAll',
    'theme', 'builder']) {
    assert.ok(name in menu && !(`__${name}` in menu), `${name} is ${PLAIN}`);
  }
  for (const name of ['showExpandedMenuOptions', 'showCustomerIndex', 'customerChange', 'cutAndCopyEnable', 'pasteEnable',
    'visibilityValue']) {
    assert.equal(menu[`__${name}`].constructor.name, 'ObservedPropertySimplePU', name);
  }
  assert.equal(menu.__customMenuSize.constructor.name, 'ObservedPropertyObjectPU');
  const { imageSize, buttonSize, menuSpacing, editorOptionMargin, expandedOptionPadding, defaultMenuWidth } = menu.theme;
  assert.deepEqual([imageSize, buttonSize, menuSpacing, editorOptionMargin, expandedOptionPadding, defaultMenuWidth],
    [24, 48, 8, 1, 3, 256]);
  assert.equal(menu.customMenuSize, 256);
  menu.aboutToBeDeleted();
  assert.throws(() => menu.showCustomerIndex, /after aboutToBeDeleted/);
});

test('system entries, their labels and font, and the overflow entry', () => {
  build({ controller: editor('hello', 0, 2), expandedMenuOptions: [{ content: 'Translate it', action: () => {} }] });
  assert.deepEqual(entries(), [['剪切', 'Ctrl+X'], ['复制', 'Ctrl+C'], ['粘贴', 'Ctrl+V'], ['全选', 'Ctrl+A'], ['更多', '']]);
  const font = attr(runtime.findAll('MenuItem')[0], 'contentFont');
  assert.deepEqual([font.size, font.family], [16, 'Mivorasys Sans']);
  // Expanded options' font weights by name, from "100" to "900" and the named ones.
  const weights = build({ controller: editor('hello', 0, 2), expandedMenuOptions: ['bold', 'LIGHTER', '700', 'nonsense',
    undefined].map((fontWeight) => ({ content: 'x', fontWeight })) });
  weights.showExpandedMenuOptions = true;
  runtime.reset();
  render(weights);
  assert.deepEqual(runtime.findAll('MenuItem').slice(4).map((node) => attr(node, 'contentFont').weight),
    [globalThis.FontWeight.Bold, globalThis.FontWeight.Lighter, 700, globalThis.FontWeight.Regular,
      globalThis.FontWeight.Regular]);
  build({ controller: editor('hello', 0, 2), expandedMenuOptions: [{ content: 'Translate it', action: () => {} }] });
  const [more] = runtime.findAll('MenuItem').slice(-1);
  attr(more, 'onClick')();
  const menu = runtime.findAll('SelectionMenuComponent')[0].args[0];
  assert.equal(menu.showExpandedMenuOptions, true);
  // Without a selection cut and copy are off.
  build({ controller: editor('hello', 3, 3) });
  assert.deepEqual(runtime.findAll('MenuItem').map((node) => attr(node, 'enabled')), [false, false, true, true]);
});

test('copy, cut and paste go through the pasteboard and log the outcome', async () => {
  const controller = editor('hello world', 0, 5);
  const menu = build({ controller });
  await menu.runSystemAction('copy');
  assert.equal(pasteboardControl.data.getPrimaryText(), 'hello');
  assert.deepEqual(consoleLines.lines('info'), ['SelectionMenu copy option, Succeeded in setting PasteData.']);
  pasteboardControl.failNext = new Error('busy');
  await menu.runSystemAction('cut');
  assert.deepEqual(consoleLines.lines('error'), ['SelectionMenu copy option, Failed to set PasteData. Cause: busy']);
  assert.ok(!controller.calls.some(([name]) => name === 'deleteSpans'), 'a failed cut keeps the text');
  await menu.runSystemAction('cut');
  assert.deepEqual(controller.calls.filter(([name]) => name === 'deleteSpans'), [['deleteSpans', { start: 0, end: 5 }]]);
  controller.calls.length = 0;
  await menu.runSystemAction('paste');
  assert.deepEqual(controller.calls.filter(([name]) => name === 'addTextSpan'), [['addTextSpan', 'hello', { offset: 0 }]]);
  await menu.runSystemAction('selectAll');
  assert.deepEqual(controller.calls.filter(([name]) => name === 'setSelection'), [['setSelection', 0, 11]]);
  // A page's own callback replaces ours.
  const copies = [];
  const own = build({ controller, onCopy: (event) => copies.push(event.content) });
  await own.runSystemAction('copy');
  assert.deepEqual(copies, ['hello']);
});

test('options that are no object give the system menu alone', () => {
  for (const options of [null, 'text']) {
    build(options);
    assert.deepEqual(entries().map(([content]) => content), ['剪切', '复制', '粘贴', '全选']);
  }
});

test('the icon panel: an option acts, one with a builder opens it', () => {
  const acted = [];
  const options = [{ icon: 'bold.png', action: () => acted.push('bold') }, { icon: 'more.png', builder() {
    Text.create('custom');
    Text.pop();
  } }];
  const menu = build({ controller: editor('x', 0, 1), editorMenuOptions: options });
  assert.equal(menu.measureButtonWidth(), 2 * 48 + 1);
  const buttons = runtime.findAll('Button');
  attr(buttons[0], 'onClick')();
  attr(buttons[1], 'onClick')();
  assert.deepEqual(acted, ['bold']);
  assert.equal(menu.showCustomerIndex, 1);
});

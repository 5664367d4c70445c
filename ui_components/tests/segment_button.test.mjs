// The segmented button: its item array's bounds and warnings, its options,
// and selection by click, key and drag.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useConsoleCapture } from '../../script_modules/tests/harness/index.mjs';
import { loadComponentModule, construct, render, runtime, sourceText, curvesCalls } from './harness.mjs';

const { default: m } = await loadComponentModule('lumoui.advanced.SegmentButton');
const consoleLines = useConsoleCapture({ before, after, beforeEach });
const MAX = 'Exceeded the maximum number of elements (5).';
const MIN = 'Below the minimum number of elements (2).';
const items = (count) => Array.from({ length: count }, (_, i) => ({ text: `t${i}` }));
const texts = (array) => Array.from(array, (item) => item.text);

test('changes past the bounds warn once and are refused', () => {
  // [start length, operation, result, texts after, warning]
  const cases = [
    [5, (a) => a.push({ text: 'x' }), 5, 't0 t1 t2 t3 t4', MAX],
    [4, (a) => a.push({ text: 'x' }, { text: 'y' }), 4, 't0 t1 t2 t3', MAX],
    [5, (a) => a.unshift({ text: 'x' }), 5, 't0 t1 t2 t3 t4', MAX],
    [2, (a) => a.pop(), undefined, 't0 t1', MIN],
    [2, (a) => a.shift(), undefined, 't0 t1', MIN],
    [3, (a) => a.splice(0, 2), [], 't0 t1 t2', MIN],
    [4, (a) => a.splice(1, 0, { text: 'x' }, { text: 'y' }), [], 't0 t1 t2 t3', MAX],
  ];
  for (const [length, operation, result, after, warning] of cases) {
    consoleLines.clear();
    const array = new m.SegmentButtonItemOptionsArray(items(length));
    assert.deepEqual(operation(array), result, operation.toString());
    assert.equal(texts(array).join(' '), after, operation.toString());
    assert.deepEqual(consoleLines.lines('warn'), [warning], operation.toString());
  }
});

test('changes within the bounds apply and record where they happened', () => {
  const cases = [
    [4, (a) => a.push({ text: 'x' }), 5, 't0 t1 t2 t3 x', [4, 0, 1]],
    [3, (a) => a.pop().text, 't2', 't0 t1', [2, 1, 0]],
    [3, (a) => a.shift().text, 't0', 't1 t2', [0, 1, 0]],
    [3, (a) => a.unshift({ text: 'x' }), 4, 'x t0 t1 t2', [0, 0, 1]],
    [4, (a) => texts(a.splice(1, 2, { text: 'x' })).join(' '), 't1 t2', 't0 x t3', [1, 2, 1]],
    [3, (a) => texts(a.splice(-1)).join(' '), 't2', 't0 t1', [2, 1, 0]],
  ];
  for (const [length, operation, result, after, change] of cases) {
    consoleLines.clear();
    const array = m.SegmentButtonItemOptionsArray.create(items(length));
    assert.deepEqual(operation(array), result, operation.toString());
    assert.equal(texts(array).join(' '), after, operation.toString());
    assert.deepEqual([array.changeStartIndex, array.deleteCount, array.addLength], change, operation.toString());
    assert.ok(array.every((item) => item instanceof m.SegmentButtonItemOptions));
    assert.deepEqual(consoleLines.lines('warn'), []);
  }
});

test('create and the constructor keep what they are given', () => {
  assert.equal(new m.SegmentButtonItemOptionsArray(items(7)).length, 7);
  assert.equal(m.SegmentButtonItemOptionsArray.create(items(1)).length, 1);
  assert.equal(new m.SegmentButtonItemOptionsArray('junk').length, 0);
  assert.deepEqual(consoleLines.lines('warn'), []);
  // Derived arrays are plain arrays and keep no bounds.
  const mapped = m.SegmentButtonItemOptionsArray.create(items(2)).map((item) => item.text);
  assert.ok(!(mapped instanceof m.SegmentButtonItemOptionsArray));
});

test('options: tab and capsule, multiple selection for capsules only, the radii', () => {
  const tab = m.SegmentButtonOptions.tab({ buttons: items(2), multiply: true });
  const capsule = m.SegmentButtonOptions.capsule({ buttons: items(3), multiply: true });
  assert.deepEqual([tab.type, tab.multiply, capsule.type, capsule.multiply], ['tab', false, 'capsule', true]);
  assert.deepEqual([tab.iconTextRadius, tab.iconTextBackgroundRadius], [12, 14]);
  assert.ok(tab.buttons instanceof m.SegmentButtonItemOptionsArray);
  assert.deepEqual([tab.showText, tab.showIcon], [true, false]);
  assert.notDeepEqual(tab.selectedFontColor, capsule.selectedFontColor);
});

test('the theme keys keep their spelling', () => {
  const source = sourceText('lumoui.advanced.SegmentButton');
  for (const key of ['FONT_COLOR', 'TAB_SELECTED_FONT_COLOR', 'CAPSULE_SELECTED_FONT_COLOR', 'FONT_SIZE', 'SELECTED_FONT_SIZE',
    'BACKGROUND_COLOR', 'TAB_SELECTED_BACKGROUND_COLOR', 'CAPSULE_SELECTED_BACKGROUND_COLOR', 'FOCUS_BORDER_COLOR',
    'HOVER_COlOR', 'PRESS_COLOR', 'BACKGROUND_BLUR_STYLE']) {
    assert.match(source, new RegExp(`^  ${key}: `, 'm'), key);
  }
});

function button(options, selected) {
  runtime.reset();
  const state = new globalThis.ObservedPropertyObjectPU(selected, undefined, 'parentState');
  const view = construct(m.SegmentButton, { options, selectedIndexes: state });
  view.aboutToAppear();
  render(view);
  return { view, state };
}

test('selection: one for tabs, several for a multiple capsule, bad indexes dropped', () => {
  for (const [options, given, kept] of [
    [m.SegmentButtonOptions.tab({ buttons: items(3) }), [2, 0], [2]],
    [m.SegmentButtonOptions.tab({ buttons: items(3) }), [9, -1, 'a'], [0]],
    [m.SegmentButtonOptions.capsule({ buttons: items(4), multiply: true }), [3, 1, 1, 7], [1, 3]],
    [m.SegmentButtonOptions.capsule({ buttons: items(4), multiply: true }), [], []],
  ]) {
    const { view, state } = button(options, given);
    assert.deepEqual(state.get(), kept, JSON.stringify(given));
    assert.deepEqual(view.buttonItemsSelected, [0, 1, 2, 3].slice(0, options.buttons.length).map((i) => kept.includes(i)));
  }
  const { view, state } = button(m.SegmentButtonOptions.capsule({ buttons: items(3), multiply: true }), [0]);
  view.select(2);
  view.select(0);
  assert.deepEqual(state.get(), [2]);
  const tab = button(m.SegmentButtonOptions.tab({ buttons: items(3) }), [0]);
  curvesCalls.length = 0;
  tab.view.select(1);
  assert.deepEqual(tab.state.get(), [1]);
  assert.deepEqual(curvesCalls.map((call) => call.name), ['springMotion']);
});

test('keys move the focus and Enter or Space selects; a drag moves a tab selection', () => {
  const { view, state } = button(m.SegmentButtonOptions.tab({ buttons: items(3) }), [0]);
  const key = (keyCode) => view.onKey({ keyCode, type: KeyType.Down });
  key(2015);
  key(2015);
  key(2015);
  key(2054);
  assert.deepEqual(state.get(), [2]);
  key(2014);
  key(2050);
  assert.deepEqual(state.get(), [1]);
  view.buttonItemsPosition = [{ x: 0, y: 0 }, { x: 50, y: 0 }, { x: 100, y: 0 }];
  view.buttonItemsSize = [0, 1, 2].map(() => ({ width: 50, height: 28 }));
  const pan = view.panGesture();
  pan.onActionStart({ fingerList: [{ localX: 60 }] });
  pan.onActionUpdate({ fingerList: [{ localX: 61 }] });
  assert.deepEqual(state.get(), [1]);
  pan.onActionUpdate({ fingerList: [{ localX: 130 }] });
  assert.deepEqual(state.get(), [2]);
  pan.onActionUpdate({});
  pan.onActionEnd();
});

test('the inner components: tabs slide one selected background, capsules mark each', () => {
  const inner = (options) => {
    button(options, [0]);
    const names = new Set();
    const walk = (nodes) => nodes.forEach((node) => {
      if (node.args[0] instanceof globalThis.ViewPU) {
        names.add(node.type);
      }
      walk(node.children);
    });
    walk(runtime.roots);
    return [...names].sort();
  };
  assert.deepEqual(inner(m.SegmentButtonOptions.tab({ buttons: items(2) })), ['MultiSelectBackground',
    'PressAndHoverEffect', 'SegmentButton', 'SegmentButtonItem', 'SegmentButtonItemArrayComponent', 'SelectItem']);
  assert.deepEqual(inner(m.SegmentButtonOptions.capsule({ buttons: items(2), multiply: true })), ['MultiSelectBackground',
    'MultiSelectItemArray', 'PressAndHoverEffect', 'SegmentButton', 'SegmentButtonItem',
    'SegmentButtonItemArrayComponent']);
  const source = sourceText('lumoui.advanced.SegmentButton');
  for (const helper of ['class ItemProperty', 'class HoverColorProperty', 'this.hoverColor = ', 'this.isSelected = ']) {
    assert.ok(source.includes(helper), helper);
  }
});

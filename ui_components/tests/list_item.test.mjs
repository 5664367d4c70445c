// The composite list row: its height from its content, its icon sizes by
// type, the operation it shows, and the state shared with the operation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadComponentModule, construct, render, runtime, sourceText } from './harness.mjs';

const { ComposeListItem, IconType } = await loadComponentModule('lumoui.advanced.ComposeListItem');
const attr = (node, name) => node.attrs.find((each) => each.name === name)?.args[0];

function build(params) {
  runtime.reset();
  const view = construct(ComposeListItem, params);
  view.aboutToAppear();
  render(view);
  return view;
}

test('icon sizes by type and the row height by content', () => {
  const map = sourceText('lumoui.advanced.ComposeListItem').match(/const ICON_SIZE_MAP = new Map\(\[([^;]*)\]\);/)[1];
  const sizes = Object.fromEntries([...map.matchAll(/\[IconType\.(\w+), (\d+)\]/g)].map(([, name, size]) => [name, Number(size)]));
  assert.deepEqual(sizes, { BADGE: 8, NORMAL_ICON: 16, SYSTEM_ICON: 24, HEAD_SCULPTURE: 40, APP_ICON: 64, PREVIEW: 96,
    LONGITUDINAL: 96, VERTICAL: 96 });
  // [content item, row height, icon width]
  const cases = [
    [undefined, 48, undefined],
    [{ primaryText: 'one' }, 48, undefined],
    [{ primaryText: 'one', secondaryText: 'two' }, 64, undefined],
    [{ primaryText: 'one', secondaryText: 'two', description: 'three' }, 96, undefined],
    [{ primaryText: 'one', iconStyle: IconType.SYSTEM_ICON, icon: 'i.png' }, 48, 24],
    [{ primaryText: 'one', iconStyle: IconType.APP_ICON, icon: 'i.png' }, 72, 64],
    [{ primaryText: 'one', iconStyle: IconType.PREVIEW, icon: 'i.png' }, 96, 96],
    [{ primaryText: 'one', iconStyle: 99, icon: 'i.png' }, 48, undefined],
  ];
  for (const [contentItem, height, iconWidth] of cases) {
    const view = build({ contentItem });
    assert.equal(view.itemHeight, height, JSON.stringify(contentItem));
    const image = runtime.findAll('Image')[0];
    assert.equal(image ? attr(image, 'width') : undefined, iconWidth, JSON.stringify(contentItem));
  }
});

test('the operation shown, and the switch, check box and radio keep their state', () => {
  // [operate item, element it shows]
  const cases = [
    [{ button: { text: 'Go' } }, 'Button'], [{ switch: { isCheck: true } }, 'Toggle'], [{ checkBox: {} }, 'Checkbox'],
    [{ radio: {} }, 'Radio'], [{ image: 'p.png' }, 'Image'], [{ text: 'More' }, 'Text'], [{ arrow: {} }, 'Image'],
  ];
  for (const [operateItem, element] of cases) {
    build({ contentItem: { primaryText: 'Row' }, operateItem });
    const operate = runtime.findAll('OperateItemStruct')[0];
    assert.ok(runtime.findAll(element, operate.children).length > 0, JSON.stringify(operateItem));
  }
  const changes = [];
  build({ operateItem: { switch: { isCheck: true, onChange: (isOn) => changes.push(isOn) } } });
  const toggle = runtime.findAll('Toggle')[0];
  assert.equal(toggle.args[0].isOn, true);
  attr(toggle, 'onChange')(false);
  assert.deepEqual(changes, [false]);
  assert.equal(runtime.findAll('OperateItemStruct')[0].args[0].switchState, false);
});

test('a button or icon operation takes focus and touch from the row', () => {
  const row = build({ contentItem: { primaryText: 'Row' }, operateItem: { icon: { value: 'i.png' } } });
  assert.deepEqual([row.canFocus, row.canTouch], [false, false]);
  const plain = build({ contentItem: { primaryText: 'Row' }, operateItem: { text: 'x' } });
  assert.deepEqual([plain.canFocus, plain.canTouch], [true, true]);
});

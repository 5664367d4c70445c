// The enumerations, statics and constants the modules fix, in one table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WRITTEN, loadComponentModule, construct, render, runtime } from './harness.mjs';
import { COMPONENTS } from './component_table.mjs';

// [module, path from the namespace, value]. A path's first part is an
// export, or an inner class reached through a component's render (below).
const VALUES = [
  ['lumoui.advanced.EditableTitleBar', 'EditableLeftIconType', { Back: 0, Cancel: 1 }],
  ['lumoui.advanced.SubHeader', 'OperationType', { TEXT_ARROW: 0, BUTTON: 1, ICON_GROUP: 2, LOADING: 3 }],
  ['lumoui.advanced.Counter', 'CounterType', { LIST: 0, COMPACT: 1, INLINE: 2, INLINE_DATE: 3 }],
  ['lumoui.advanced.ToolBar', 'ItemState', { ENABLE: 1, DISABLE: 2, ACTIVATE: 3 }],
  ['lumoui.advanced.ComposeTitleBar', 'ComposeTitleBar', {
    totalHeight: 56, leftPadding: 12, rightPadding: 12, portraitImageSize: 40, portraitImageLeftPadding: 4,
    portraitImageRightPadding: 16, instanceCount: 0,
  }],
  ['lumoui.advanced.EditableTitleBar', 'EditableTitleBar', {
    maxCountOfExtraItems: 2, totalHeight: 56, leftPadding: 12, rightPadding: 12, titlePadding: 16,
  }],
  ['lumoui.advanced.SelectTitleBar', 'SelectTitleBar', {
    badgeSize: 16, totalHeight: 56, leftPadding: 24, leftPaddingWithBack: 12, rightPadding: 24, badgePadding: 16,
    subtitleLeftPadding: 4, instanceCount: 0,
  }],
  ['lumoui.advanced.TabTitleBar', 'TabTitleBar', { totalHeight: 56, correctionOffset: 40, gradientMaskWidth: 24, instanceCount: 0 }],
];

// Inner classes: [module, class, statics], found by rendering the module's
// component (see innerClasses).
export const INNER = [
  ['lumoui.advanced.ComposeTitleBar', 'CollapsibleMenuSection', { maxCountOfVisibleItems: 3, focusPadding: 4, marginsNum: 2 }],
  ['lumoui.advanced.SelectTitleBar', 'CollapsibleMenuSection', { maxCountOfVisibleItems: 3, focusPadding: 4, marginsNum: 2 }],
  ['lumoui.advanced.TabTitleBar', 'CollapsibleMenuSection', { maxCountOfVisibleItems: 1, focusPadding: 4, marginsNum: 2 }],
  ...['ComposeTitleBar', 'SelectTitleBar', 'TabTitleBar'].map((bar) => ['lumoui.advanced.' + bar, 'ImageMenuItem', {
    imageSize: 24, imageHotZoneWidth: 48, buttonBorderRadius: 8, focusBorderWidth: 2, disabledImageOpacity: 0.4,
    focusablePrefix: `Id-${bar}-ImageMenuItem-`,
  }]),
  ['lumoui.advanced.EditableTitleBar', 'ImageMenuItem', {
    imageSize: 24, imageHotZoneWidth: 48, buttonBorderRadius: 8, focusBorderWidth: 2, disabledImageOpacity: 0.4,
    focusablePrefix: undefined,
  }],
  ['lumoui.advanced.TabTitleBar', 'TabContentItem', {
    imageSize: 24, imageHotZoneWidth: 48, imageMagnificationFactor: 1.4, buttonBorderRadius: 8, focusBorderWidth: 2,
    paddingLeft: 8, paddingRight: 8, marginFirst: 16,
  }],
];

const pick = (object, keys) => Object.fromEntries(keys.map((key) => [key, object[key]]));

test('enumerations and statics', async () => {
  for (const [module, name, expected] of VALUES.filter(([module]) => WRITTEN.has(module))) {
    const namespace = await loadComponentModule(module);
    assert.ok(namespace[name], `${module} has no ${name}`);
    assert.deepEqual(pick(namespace[name], Object.keys(expected)), expected, `${module} ${name}`);
    if (typeof namespace[name] === 'object') {
      assert.deepEqual(Object.keys(namespace[name]).sort(), Object.keys(expected).sort(), `${module} ${name}`);
    }
  }
});

export { VALUES };

// The inner classes a component renders, by name.
async function innerClasses(module) {
  const namespace = await loadComponentModule(module);
  const [, cls, params] = COMPONENTS.find(([name]) => name === module);
  runtime.reset();
  const view = construct(namespace[cls], params(namespace));
  view.aboutToAppear?.();
  render(view);
  const classes = new Map();
  const walk = (nodes) => nodes.forEach((node) => {
    if (node.args[0] instanceof globalThis.ViewPU) {
      classes.set(node.type, node.args[0].constructor);
    }
    walk(node.children);
  });
  walk(runtime.roots);
  return classes;
}

test('statics of the inner components', async () => {
  for (const [module, name, expected] of INNER.filter(([module]) => WRITTEN.has(module))) {
    const inner = (await innerClasses(module)).get(name);
    assert.ok(inner, `${module} renders no ${name}`);
    assert.deepEqual(pick(inner, Object.keys(expected)), expected, `${module} ${name}`);
  }
});

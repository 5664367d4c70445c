// Each component built through the ViewPU stand-in: every parameter sits in
// the wrapper of its kind, the first render and a rerender run against the
// element recorder, and aboutToBeDeleted releases every wrapper.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WRITTEN, loadComponentModule, construct, render, runtime } from './harness.mjs';

const LOCAL = 'ObservedPropertySimplePU';
const LOCAL_OBJECT = 'ObservedPropertyObjectPU';
const FROM_PARENT = 'SynchedPropertySimpleOneWayPU';
const FROM_PARENT_OBJECT = 'SynchedPropertyObjectOneWayPU';
const TWO_WAY = 'SynchedPropertyObjectTwoWayPU';
const NESTED = 'SynchedPropertyNesedObjectPU';
const PLAIN = 'plain';

// A parent's state for a two-way parameter.
const parentState = (value) => new globalThis.ObservedPropertyObjectPU(value, undefined, 'parentState');

// [module, class, params(exports), kinds]
export const COMPONENTS = [
  ['lumoui.advanced.ToolBar', 'ToolBar', (m) => {
    const list = new m.ToolBarOptions();
    for (let i = 0; i < 6; i++) {
      const option = new m.ToolBarOption();
      option.content = `entry ${i}`;
      list.push(option);
    }
    return { toolBarList: list, activateIndex: 1, moreText: 'more' };
  }, {
    toolBarList: NESTED, controller: PLAIN, activateIndex: FROM_PARENT, moreText: FROM_PARENT,
    menuContent: LOCAL_OBJECT, itemBackground: LOCAL_OBJECT, toolBarItemBackground: PLAIN,
  }],
  ['lumoui.advanced.ComposeTitleBar', 'ComposeTitleBar', () => ({
    title: 'Title', subtitle: 'Subtitle', item: { value: 'portrait.png' },
    menuItems: [1, 2, 3, 4].map((n) => ({ value: `icon${n}.png`, isEnabled: n !== 2, action: () => {} })),
  }), {
    item: PLAIN, title: PLAIN, subtitle: PLAIN, menuItems: PLAIN, titleMaxWidth: LOCAL, backActive: LOCAL,
  }],
  ['lumoui.advanced.EditableTitleBar', 'EditableTitleBar', () => ({
    leftIconStyle: 1, title: 'Edit', onSave: () => {}, onCancel: () => {},
    menuItems: [1, 2, 3].map((n) => ({ value: `icon${n}.png`, isEnabled: true, action: () => {} })),
  }), {
    leftIconStyle: PLAIN, title: PLAIN, menuItems: PLAIN, onSave: PLAIN, onCancel: PLAIN, titleMaxWidth: LOCAL,
    backActive: LOCAL,
  }],
  ['lumoui.advanced.SelectTitleBar', 'SelectTitleBar', () => ({
    selected: 1, options: [{ value: 'All' }, { value: 'Mine' }], subtitle: 'Sub', badgeValue: 3,
    onSelected: () => {}, menuItems: [{ value: 'icon.png', isEnabled: true, action: () => {} }],
  }), {
    selected: LOCAL, options: PLAIN, menuItems: PLAIN, subtitle: PLAIN, badgeValue: PLAIN, hidesBackButton: PLAIN,
    onSelected: PLAIN, selectMaxWidth: LOCAL, backActive: LOCAL,
  }],
];

export function checkKinds(view, kinds, label) {
  for (const [name, kind] of Object.entries(kinds)) {
    if (kind === PLAIN) {
      assert.ok(name in view, `${label}.${name} is not a field`);
      assert.ok(!(`__${name}` in view), `${label}.${name} is plain, but has a wrapper`);
    } else {
      assert.equal(view[`__${name}`]?.constructor.name, kind, `${label}.${name}`);
      assert.equal(view[`__${name}`].name, name, `${label}.${name} wrapper name`);
    }
  }
}

for (const [module, cls, params, kinds] of COMPONENTS) {
  test(`${cls}: wrappers, render, rerender and release`, { skip: !WRITTEN.has(module) }, async () => {
    const namespace = await loadComponentModule(module);
    runtime.reset();
    const view = construct(namespace[cls] ?? namespace.default[cls], params(namespace));
    checkKinds(view, kinds, cls);
    view.aboutToAppear?.();
    const root = render(view);
    assert.equal(root.type, cls);
    assert.ok(root.children.length > 0, `${cls} rendered nothing`);
    assert.equal(runtime.stack.length, 0);
    view.rerender();
    assert.ok(runtime.updates.length > 0, `${cls}: rerender updated nothing`);
    // The component and the inner components it rendered.
    const views = [view, ...runtime.roots.flatMap(function collect(node) {
      return [...(node !== root && node.args[0] instanceof globalThis.ViewPU ? [node.args[0]] : []),
        ...node.children.flatMap(collect)];
    })];
    for (const each of views) {
      each.aboutToBeDeleted();
    }
    const kept = runtime.wrappers.filter((wrapper) => wrapper.owner && !wrapper.released);
    assert.deepEqual(kept.map((wrapper) => `${wrapper.owner.constructor.name}.${wrapper.name}`), []);
    const wrapped = Object.keys(kinds).find((name) => kinds[name] !== PLAIN);
    assert.throws(() => view[`__${wrapped}`].get(), /after aboutToBeDeleted/);
  });
}

// Each component built through the ViewPU stand-in: every parameter sits in
// the wrapper of its kind, the first render and a rerender run against the
// element recorder, and aboutToBeDeleted releases every wrapper.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WRITTEN, loadComponentModule, construct, render, runtime } from './harness.mjs';
import { COMPONENTS, INNER_COMPONENTS, PLAIN } from './component_table.mjs';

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
    // An export may be a namespace object holding the component of its name.
    const exported = namespace[cls] ?? namespace.default[cls];
    const view = construct(typeof exported === 'function' ? exported : exported[cls], params(namespace));
    checkKinds(view, kinds, cls);
    view.aboutToAppear?.();
    const root = render(view);
    assert.equal(root.type, cls);
    assert.ok(root.children.length > 0, `${cls} rendered nothing`);
    assert.equal(runtime.stack.length, 0);
    view.updateStateVars(params(namespace));
    view.rerender();
    assert.ok(runtime.updates.length > 0, `${cls}: rerender updated nothing`);
    // The component and the inner components it rendered.
    const views = [view, ...runtime.roots.flatMap(function collect(node) {
      return [...(node !== root && node.args[0] instanceof globalThis.ViewPU ? [node.args[0]] : []),
        ...node.children.flatMap(collect)];
    })];
    for (const each of views.slice(1)) {
      const inner = INNER_COMPONENTS[each.constructor.name];
      if (inner) {
        checkKinds(each, inner, `${cls} ${each.constructor.name}`);
      }
    }
    for (const each of views) {
      each.aboutToBeDeleted();
    }
    const kept = runtime.wrappers.filter((wrapper) => wrapper.owner && !wrapper.released);
    assert.deepEqual(kept.map((wrapper) => `${wrapper.owner.constructor.name}.${wrapper.name}`), []);
    const wrapped = Object.keys(kinds).find((name) => kinds[name] !== PLAIN);
    assert.throws(() => view[`__${wrapped}`].get(), /after aboutToBeDeleted/);
  });
}

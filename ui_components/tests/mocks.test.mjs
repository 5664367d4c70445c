// The runtime stand-in finds the faults it is there to find: unbalanced
// elements, wrappers used after release, a two-way parameter without the
// parent's state, a consumed value nobody provides, misspelt enumerations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installRuntime, runtime } from './mocks/runtime.mjs';

installRuntime();

class Probe extends ViewPU {
  constructor(parent, params) {
    super(parent);
    this.__count = new ObservedPropertySimplePU(params.count ?? 0, this, 'count');
    this.build = params.build;
  }

  initialRender() {
    this.build.call(this);
  }

  rerender() {
    this.updateDirtyElements();
  }

  aboutToBeDeleted() {
    this.__count.aboutToBeDeleted();
    this.aboutToBeDeletedInternal();
  }
}

const renderProbe = (build) => {
  runtime.reset();
  ViewPU.create(new Probe(undefined, { build }));
  return runtime.roots[0];
};

test('the recorder builds the tree and refuses unbalanced elements', () => {
  const root = renderProbe(function build() {
    this.observeComponentCreation2(() => {
      Row.create();
      Row.width(10);
    }, Row);
    Image.create('a.png');
    Image.width(4);
    Text.create('t');
    Text.pop();
    Row.pop();
  });
  assert.deepEqual(root.children.map((node) => node.type), ['Row']);
  assert.deepEqual(root.children[0].children.map((node) => [node.type, node.args[0], node.attrs]),
    [['Image', 'a.png', [{ name: 'width', args: [4] }]], ['Text', 't', []]]);
  assert.deepEqual(root.children[0].attrs, [{ name: 'width', args: [10] }]);
  for (const [build, message] of [
    [() => { Row.create(); Column.pop(); }, /Column.pop\(\) closes Row/],
    [() => { Row.create(); }, /left elements open/],
    [() => { Image.create('x'); Image.pop(); }, /takes no children/],
    [() => { Text.fontSize(3); }, /without an open Text/],
    [() => { Nothing.create(); }, /Nothing is not defined/],
    [() => FlexAlign.Centre, /FlexAlign.Centre is not a member/],
  ]) {
    assert.throws(() => renderProbe(build), message);
  }
});

test('wrappers log reads and writes and refuse use after release', () => {
  runtime.reset();
  const probe = new Probe(undefined, { count: 2 });
  probe.__count.set(probe.__count.get() + 1);
  assert.deepEqual(runtime.log.map((entry) => `${entry.name} ${entry.op}`), ['count get', 'count set']);
  probe.aboutToBeDeleted();
  assert.throws(() => probe.__count.get(), /count: get after aboutToBeDeleted/);
  assert.throws(() => new SynchedPropertyObjectTwoWayPU([1], probe, 'items'), /needs the parent's state wrapper/);
  const source = new ObservedPropertyObjectPU([1], undefined, 'items');
  const twoWay = new SynchedPropertyObjectTwoWayPU(source, probe, 'items');
  twoWay.set([2]);
  assert.deepEqual(source.get(), [2]);
});

test('a consumed value comes from the nearest provider', () => {
  const outer = new Probe(undefined, {});
  const inner = new Probe(outer, {});
  const leaf = new Probe(inner, {});
  const shared = new ObservedPropertyObjectPU([1], outer, 'shared');
  outer.addProvidedVar('shared', shared);
  const consumed = leaf.initializeConsume('shared', 'shared');
  consumed.set([5]);
  assert.deepEqual(shared.get(), [5]);
  assert.throws(() => leaf.initializeConsume('missing', 'missing'), /no ancestor provides "missing"/);
});

test('rerender reruns the updates without rebuilding the tree', () => {
  const root = renderProbe(function build() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(isInitialRender ? 'first' : 'again');
    }, Text);
    Text.pop();
  });
  root.args[0].rerender();
  assert.deepEqual(runtime.updates, [{ type: 'Text', name: 'create', args: ['again'] }]);
  assert.equal(runtime.findAll('Text').length, 1);
});

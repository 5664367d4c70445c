// The tree view's node model: the name and level rules with their messages,
// the rows the data source shows and the notifications it sends, the
// controller's menu operations on the one event bus, and drag moves. Random
// Unicode names are held to a reference model of the rules (replay with
// MIVO_TEST_SEED=<printed seed>).
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useConsoleCapture, seedFromEnvironment, makeRandom } from '../../script_modules/tests/harness/index.mjs';
import { loadComponentModule } from './harness.mjs';

const { TreeView, NodeStatus } = await loadComponentModule('lumoui.advanced.TreeView');
const { ListNodeUtils, TreeController, TreeListenerManager, TreeListenType, TreeListener } = TreeView;
const consoleLines = useConsoleCapture({ before, after, beforeEach });

const NAME_MESSAGE = 'ListTreeNode[addNode]: The directory name cannot contain the following characters /: *? "< > | ' +
  'or exceeds the maximum length.';
const LEVEL_MESSAGE = 'ListNodeUtils[addNode]: The level of the tree view cannot exceed 50.';
const CN = '文';

// [name, accepted]
const NAMES = [
  ['a:b', false], ['a|b', false], ...['\\', '/', '*', '?', '"', '<', '>'].map((c) => [`x${c}`, false]),
  [CN.repeat(254), true], [CN.repeat(255), false], ['a'.repeat(255), true], ['a'.repeat(256), false],
  // Mixed text is held to the longer limit.
  [`${CN.repeat(200)}${'a'.repeat(55)}`, true], ['新建文件夹', true], ['a b.c', true],
];

test('folder names: the nine characters and the 254/255 length rule', () => {
  for (const [name, accepted] of NAMES) {
    const utils = new ListNodeUtils();
    consoleLines.clear();
    assert.equal(utils.addNode(null, 1, { primaryTitle: name }), accepted, name.slice(0, 20));
    assert.equal(utils.contains(1), accepted);
    assert.deepEqual(consoleLines.lines('error'), accepted ? [] : [NAME_MESSAGE], name.slice(0, 20));
  }
});

test('refused nodes: level past 50, a missing parent, no id, no title or icon', () => {
  const utils = new ListNodeUtils();
  for (let level = 1; level <= 50; level++) {
    assert.equal(utils.addNode(level === 1 ? undefined : level - 1, level, { primaryTitle: `n${level}` }), true);
  }
  assert.equal(utils.getNode(50).nodeLevel, 50);
  const cases = [
    [[50, 51, { primaryTitle: 'deep' }], LEVEL_MESSAGE],
    [[99, 52, { primaryTitle: 'x' }], 'ListNodeUtils[addNode]: Parent node not found.'],
    [[null, -1, { primaryTitle: 'x' }], 'ListTreeNode[addNode]: currentNodeId can not be -1 or null.'],
    [[null, null, { primaryTitle: 'x' }], 'ListTreeNode[addNode]: currentNodeId can not be -1 or null.'],
    [[null, 53, {}], 'ListTreeNode[addNode]: The icon and directory name cannot be empty at the same time.'],
    [[null, 1, { primaryTitle: 'again' }], 'ListTreeNode[addNode]: currentNodeId 1 is in use.'],
  ];
  for (const [args, message] of cases) {
    consoleLines.clear();
    assert.equal(utils.addNode(...args), false, message);
    assert.deepEqual(consoleLines.lines('error'), [message]);
  }
  // An icon alone is a node; data that is no object is none.
  assert.equal(utils.addNode(null, 60, { icon: 'folder.png' }), true);
  assert.equal(utils.addNode(null, 61, null), false);
  assert.equal(new TreeController().addNode(null).addNode(7).listNodeUtils.contains(7), false);
  assert.equal(utils._root.childNodeInfo.allChildNum, 51);
});

function buildTree() {
  const controller = new TreeController();
  controller.addNode({ currentNodeId: 1, primaryTitle: 'A', icon: 'a.png' })
    .addNode({ parentNodeId: 1, currentNodeId: 2, primaryTitle: 'A1' })
    .addNode({ parentNodeId: 2, currentNodeId: 3, primaryTitle: 'A1x' })
    .addNode({ parentNodeId: 1, currentNodeId: 4, primaryTitle: 'A2' })
    .addNode({ currentNodeId: 5, primaryTitle: 'B' });
  controller.buildDone();
  return controller;
}
const titles = (source) => source.listNode.map((info) => info.nodeTitle);

test('rows: collapsed folders hide their children; expanding shows them in order', () => {
  const controller = buildTree();
  const source = controller.getListNodeDataSource();
  const events = [];
  source.registerDataChangeListener({ onDataReloaded: () => events.push('reload') });
  assert.deepEqual(titles(source), ['A', 'B']);
  assert.equal(source.getData(0).nodeStatus, NodeStatus.Collapse);
  assert.equal(source.getData(5), undefined);
  source.expandAndCollapseNode(0);
  assert.deepEqual(titles(source), ['A', 'A1', 'A2', 'B']);
  source.expandAndCollapseNode(1);
  assert.deepEqual(titles(source), ['A', 'A1', 'A1x', 'A2', 'B']);
  assert.deepEqual(source.listNode.map((info) => info.nodeLevel), [1, 2, 3, 2, 1]);
  source.expandAndCollapseNode(0);
  assert.deepEqual(titles(source), ['A', 'B']);
  assert.equal(source.totalCount(), 2);
  assert.deepEqual(events, ['reload', 'reload', 'reload']);
});

test('menu operations report on the one application event bus', () => {
  const bus = TreeListenerManager.getInstance().getTreeListener();
  assert.equal(bus, TreeListenerManager.getInstance().getTreeListener());
  const seen = [];
  const listener = (type) => (info) => seen.push([type, info.currentNodeId]);
  const handlers = Object.values(TreeListenType).map((type) => [type, listener(type)]);
  handlers.forEach(([type, handler]) => bus.on(type, handler));
  try {
    const controller = buildTree();
    const source = controller.getListNodeDataSource();
    source.setClickIndex(0);
    const added = controller.add();
    assert.equal(added, 6);
    assert.deepEqual(titles(source), ['A', 'A1', 'A2', '新建文件夹', 'B']);
    assert.equal(source.getData(3).isShowInputText, true);
    // A rename against the rules keeps the name and shows the warning.
    assert.equal(controller.commitModifyNode(6, 'bad|name'), false);
    assert.equal(source.getData(3).popUpInfo.popUpText, 'invalid error');
    assert.equal(controller.commitModifyNode(6, CN.repeat(255)), false);
    assert.equal(source.getData(3).popUpInfo.popUpText, 'length error');
    assert.equal(controller.commitModifyNode(6, 'Docs'), true);
    assert.deepEqual(titles(source), ['A', 'A1', 'A2', 'Docs', 'B']);
    assert.deepEqual(controller.getChildrenId(), [2, 4, 6]);
    assert.deepEqual(controller.getClickNodeChildrenInfo().map((child) => child.itemTitle), ['A1', 'A2', 'Docs']);
    // Removing the selected folder takes its subtree.
    assert.deepEqual(controller.removeNode().sort(), [1, 2, 3, 4, 6]);
    assert.deepEqual(titles(source), ['B']);
    assert.equal(controller.listNodeUtils.contains(3), false);
    assert.deepEqual(seen, [['NodeAdd', 6], ['NodeModify', 6], ['NodeDelete', 1]]);
  } finally {
    handlers.forEach(([type, handler]) => bus.off(type, handler));
  }
});

test('the event emitter: on, once, off', () => {
  const bus = new TreeListener();
  const calls = [];
  const each = (value) => calls.push(['each', value]);
  bus.on('e', each);
  bus.once('e', (value) => calls.push(['once', value]));
  bus.emit('e', 1);
  bus.emit('e', 2);
  bus.off('e', each);
  bus.emit('e', 3);
  assert.deepEqual(calls, [['each', 1], ['once', 1], ['each', 2]]);
  assert.deepEqual(bus._events.e, []);
});

test('drag moves a subtree, never into itself, and keeps the level limit', () => {
  const controller = buildTree();
  const utils = controller.listNodeUtils;
  assert.equal(utils.addDragNode(3, 1, 0), false);  // A into its own grandchild
  assert.equal(utils.addDragNode(5, 2, 0), true);   // A1 (with A1x) under B
  assert.deepEqual(utils.getClickChildId(5), [2]);
  assert.deepEqual([utils.getNode(2).nodeLevel, utils.getNode(3).nodeLevel], [2, 3]);
  assert.deepEqual(utils.getClickChildId(1), [4]);
  assert.equal(utils.getNode(1).childNodeInfo.allChildNum, 1);
  assert.equal(utils.getNode(5).childNodeInfo.allChildNum, 2);
  // A chain of 49 below one top node cannot go under a node of level 2.
  const deep = new ListNodeUtils();
  deep.addNode(null, 1, { primaryTitle: 'top' });
  deep.addNode(1, 2, { primaryTitle: 'second' });
  deep.addNode(null, 100, { primaryTitle: 'chain' });
  for (let id = 101; id < 149; id++) {
    deep.addNode(id - 1, id, { primaryTitle: `c${id}` });
  }
  consoleLines.clear();
  assert.equal(deep.addDragNode(2, 100, 0), false);
  assert.deepEqual(consoleLines.lines('error'), [LEVEL_MESSAGE]);
  assert.equal(deep.addDragNode(1, 100, 0), true);
  // The data source's drop: a second drag start before the drop is refused.
  const source = controller.getListNodeDataSource();
  assert.equal(source.setDraggingNode(1), true);
  assert.equal(source.setDraggingNode(0), false);
  assert.equal(source.dropNode(0), true);
  assert.deepEqual(titles(source), ['B', 'A']);
  assert.equal(source.dropNode(0), false);
  assert.ok(consoleLines.lines('error').includes('drag is too fast,it attribute a fault to MV'));
});

// The rules written out character by character.
function referenceAccepts(name) {
  const forbidden = new Set(['\\', '/', ':', '*', '?', '"', '<', '>', '|']);
  let allChinese = name.length > 0;
  for (let i = 0; i < name.length; i++) {
    const unit = name.charCodeAt(i);
    if (forbidden.has(name[i])) {
      return false;
    }
    allChinese &&= unit >= 0x4e00 && unit <= 0x9fa5;
  }
  return name.length <= (allChinese ? 254 : 255);
}

test('random Unicode names follow the reference model', () => {
  const seed = seedFromEnvironment();
  console.log(`seed ${seed}`);
  const random = makeRandom(seed);
  const pools = [
    () => String.fromCharCode(random.int(0x4e00, 0x9fa5)),
    () => String.fromCharCode(random.int(0x20, 0x7e)),
    () => String.fromCodePoint(random.int(0x80, 0x10ffff)),
    () => random.pick(['\\', '/', ':', '*', '?', '"', '<', '>', '|']),
  ];
  const utils = new ListNodeUtils();
  for (let round = 0; round < 400; round++) {
    const mostly = random.pick([0, 0, 1, 2]);
    const length = random.pick([random.int(1, 20), random.int(250, 260)]);
    let name = '';
    while (name.length < length) {
      name += pools[random.chance(0.98) ? mostly : random.int(0, 3)]();
    }
    assert.equal(utils.checkMainTitleIsValid(name), referenceAccepts(name), `${JSON.stringify(name.slice(0, 30))} (${name.length})`);
  }
});

test('the list\'s drag events move rows through the data source', async () => {
  const { construct, render, runtime } = await import('./harness.mjs');
  const controller = new TreeController();
  controller.addNode({ currentNodeId: 1, primaryTitle: 'A' }).addNode({ currentNodeId: 2, primaryTitle: 'B' })
    .addNode({ currentNodeId: 3, primaryTitle: 'C' });
  controller.buildDone();
  runtime.reset();
  const view = construct(TreeView.TreeView, { treeController: controller });
  view.aboutToAppear();
  render(view);
  const list = runtime.findAll('List')[0];
  const on = (name) => list.attrs.find((each) => each.name === name).args[0];
  on('onItemDragStart')({}, 0);
  on('onItemDragMove')({}, 0, 3);
  assert.equal(controller.getListNodeDataSource().getData(2).flagLineStyle.flag, 0);  // below the last row
  on('onItemDrop')({}, 0, 3, true);
  assert.deepEqual(titles(controller.getListNodeDataSource()), ['B', 'C', 'A']);
  assert.deepEqual(view.nodeList.map((info) => info.nodeTitle), ['B', 'C', 'A']);
  // Forward within one parent: before the row dropped on, counted as it was.
  on('onItemDragStart')({}, 0);
  on('onItemDrop')({}, 0, 2, true);
  assert.deepEqual(titles(controller.getListNodeDataSource()), ['C', 'B', 'A']);
  on('onItemDragStart')({}, 2);
  on('onItemDrop')({}, 2, 0, true);
  assert.deepEqual(titles(controller.getListNodeDataSource()), ['A', 'C', 'B']);
  on('onItemDragStart')({}, 0);
  on('onItemDrop')({}, 0, 3, true);
  // A failed drop leaves the rows and lets the next drag start.
  on('onItemDragStart')({}, 1);
  on('onItemDrop')({}, 1, 0, false);
  assert.deepEqual(titles(controller.getListNodeDataSource()), ['C', 'B', 'A']);
  assert.equal(controller.getListNodeDataSource().setDraggingNode(0), true);
  view.aboutToBeDeleted();
});

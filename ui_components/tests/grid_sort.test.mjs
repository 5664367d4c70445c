// The grid sorter: its headers come from the title bar and sub-header
// modules, a long press vibrates and starts editing, and an edit's moves,
// drags, save and cancel give the lists a page expects.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadComponentModule, construct, render, runtime, vibratorCalls, resetPlatformCalls } from './harness.mjs';

const { GridObjectSortComponent, GridObjectSortComponentType } = await loadComponentModule('lumoui.advanced.gridobjectsortcomponent');
const DATA = [
  { id: 'a', text: 'A', selected: true, order: 2 }, { id: 'b', text: 'B', selected: true, order: 1 },
  { id: 'c', text: 'C', selected: false, order: 0 }, { id: 'a', text: 'A again', selected: false }, null,
];

function build(extra = {}) {
  runtime.reset();
  const calls = [];
  const view = construct(GridObjectSortComponent, {
    options: { type: GridObjectSortComponentType.TEXT }, dataList: DATA,
    onSave: (selected, unSelected) => calls.push(['save', selected, unSelected]), onCancel: () => calls.push(['cancel']),
    ...extra,
  });
  view.aboutToAppear();
  render(view);
  return { view, calls };
}
const ids = (list) => list.map((item) => item.id);

test('headers from the three title modules, by editing state', () => {
  const { view } = build();
  assert.deepEqual(['ComposeTitleBar', 'EditableTitleBar', 'SubHeader'].map((type) => runtime.findAll(type).length), [1, 0, 2]);
  const subHeaders = runtime.findAll('SubHeader').map((node) => node.args[0].secondaryTitle.params[0]);
  assert.deepEqual(subHeaders, ['sys.string.mivo_grid_edit_subtitle_sort', 'sys.string.mivo_grid_edit_subtitle_add']);
  view.goEdit();
  runtime.reset();
  render(view);
  assert.equal(runtime.findAll('EditableTitleBar').length, 1);
  assert.equal(runtime.findAll('ComposeTitleBar').length, 0);
  assert.equal(runtime.findAll('EditableTitleBar')[0].args[0].title.params[0], 'sys.string.mivo_grid_edit_title_edit');
});

test('a long press vibrates once with the time effect and starts editing', () => {
  resetPlatformCalls();
  const { view } = build();
  view.onLongPress();
  view.onLongPress();
  assert.equal(view.gridComState, true);
  assert.deepEqual(vibratorCalls, [{ name: 'startVibration', args: [{ type: 'time', duration: 1000 }, { id: 0, usage: 'alarm' }] }]);
});

test('an edit: duplicates dropped, moves and a drag, then save or cancel', () => {
  const { view, calls } = build();
  assert.deepEqual([ids(view.selected), ids(view.unSelected)], [['b', 'a'], ['c']]);
  view.handleDeleteClick(view.selected[0]);  // not editing: nothing
  assert.deepEqual(ids(view.selected), ['b', 'a']);
  view.goEdit();
  view.handleAddClick(view.unSelected[0]);
  assert.deepEqual([ids(view.selected), ids(view.unSelected)], [['b', 'a', 'c'], []]);
  assert.equal(view.onDragMoveEvent({}, 2, 0), true);
  assert.equal(view.onDragMoveEvent({}, 7, 0), false);
  assert.equal(view.onDragMoveEvent({}, 0, -1), false);
  assert.equal(view.onDragMoveEvent({}, 0, 99), true);  // past the end: the last place
  assert.deepEqual(ids(view.selected), ['b', 'a', 'c']);
  view.handleDeleteClick(view.selected[1]);
  view.onSaveEdit();
  const [, selected, unSelected] = calls[0];
  assert.deepEqual(selected.map(({ id, order, selected: on }) => [id, order, on]), [['b', 0, true], ['c', 1, true]]);
  assert.deepEqual(unSelected.map(({ id, order, selected: on }) => [id, order, on]), [['a', 0, false]]);
  view.goEdit();
  view.handleDeleteClick(view.selected[0]);
  view.cancelEdit();
  assert.deepEqual([ids(view.selected), ids(view.unSelected)], [['b', 'c'], ['a']]);
  assert.deepEqual(calls[1], ['cancel']);
});

test('grid geometry: columns by type and heights by rows', () => {
  // [type, columns template, height of 5 items]
  for (const [type, template, height] of [[GridObjectSortComponentType.TEXT, '1fr 1fr 1fr 1fr', 36 * 2 + 16],
    [GridObjectSortComponentType.IMAGE_TEXT, '1fr 1fr 1fr', 96 * 2 + 16], ['other', '1fr 1fr 1fr 1fr', 36 * 2 + 16]]) {
    const { view } = build({ options: { type } });
    assert.equal(view.customColumnsTemplate(), template, type);
    assert.equal(view.getGridHeight([1, 2, 3, 4, 5]), height, type);
    assert.equal(view.getGridHeight([]), 0);
  }
  const { view } = build();
  assert.deepEqual(view.getCoodXY(0), { x: 0, y: 0 });
  assert.deepEqual(view.getCoodXY(5), { x: view.getBlockWidth() + 8, y: 36 + 16 });
  assert.deepEqual(view.getCoveringGridPosition(4), { x: 3 * (view.getBlockWidth() + 8), y: -(36 + 16) });
});

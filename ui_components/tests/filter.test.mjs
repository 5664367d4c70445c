// The filter bar: the layout its type picks (LIST_FILTER without one), what
// a choice reports, the addition option, and the multi-line rows' arrow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadComponentModule, construct, render, runtime } from './harness.mjs';

const { Filter, FilterType } = await loadComponentModule('lumoui.advanced.Filter');
const ROWS = [{ name: 'Month', options: ['All', 'Jan', 'Feb'] }, { name: 'Size', options: ['All', 'S', 'L'] }];

function build(params) {
  runtime.reset();
  const changes = [];
  const view = construct(Filter, { multiFilters: ROWS, onFilterChanged: (result) => changes.push(result), ...params });
  view.aboutToAppear();
  render(view);
  return { view, changes };
}
const innerNames = () => runtime.findAll('ListFilterRow').length + ':' + runtime.findAll('MultiFilterRow').length;

test('the filter type picks the rows; none given is LIST_FILTER', () => {
  for (const [filterType, rows] of [[undefined, '2:0'], [FilterType.LIST_FILTER, '2:0'], [FilterType.MULTI_LINE_FILTER, '0:2']]) {
    const { view } = build({ filterType });
    assert.equal(view.filterType, filterType ?? FilterType.LIST_FILTER);
    assert.equal(innerNames(), rows, String(filterType));
  }
});

test('a choice reports each row\'s name, index and value; bad indexes are ignored', () => {
  const { view, changes } = build({ additionFilters: { name: 'Extra', options: ['Starred'] } });
  assert.deepEqual(view.selectedFilters, [{ name: 'Month', index: 0, value: 'All' }, { name: 'Size', index: 0, value: 'All' }]);
  // A click on the second option of the first row, through the row.
  const row = runtime.findAll('ListFilterRow')[0].args[0];
  row.onItemClick(2);
  view.filterItemClick(1, 1);
  view.filterItemClick(1, 9);
  view.filterItemClick(5, 0);
  view.additionItemClick(0);
  view.additionItemClick(0);
  assert.deepEqual(changes, [
    [{ name: 'Month', index: 2, value: 'Feb' }, { name: 'Size', index: 0, value: 'All' }],
    [{ name: 'Month', index: 2, value: 'Feb' }, { name: 'Size', index: 1, value: 'S' }],
    [{ name: 'Month', index: 2, value: 'Feb' }, { name: 'Size', index: 1, value: 'S' }, { name: 'Extra', index: 0, value: 'Starred' }],
    [{ name: 'Month', index: 2, value: 'Feb' }, { name: 'Size', index: 1, value: 'S' }],
  ]);
  assert.equal(view.floatFilterBarText, 'Feb/S');
  assert.equal(view.colorArr[0][2].params[0], 'sys.color.mivo_id_color_text_primary_activated');
  assert.equal(view.colorArr[0][0].params[0], 'sys.color.mivo_id_color_text_primary');
});

test('multi-line rows show the arrow only when the options do not fit', () => {
  const long = { name: 'Long', options: Array.from({ length: 12 }, (_, i) => `Option ${i}`) };
  const { view } = build({ multiFilters: [ROWS[0], long], filterType: FilterType.MULTI_LINE_FILTER });
  const [short, wide] = runtime.findAll('MultiFilterRow');
  assert.equal(view.arrowShowState[0].value, false);
  assert.equal(view.arrowShowState[1].value, true);
  assert.equal(runtime.findAll('Image', short.children).length, 0);
  assert.equal(runtime.findAll('Image', wide.children).length, 1);
  const shown = runtime.findAll('Text', wide.children).length;
  assert.ok(shown > 0 && shown < 12, `${shown} options in the first line`);
  // Bad rows are left out rather than breaking the bar.
  build({ multiFilters: [null, 7, { name: 'No options' }] });
  assert.equal(innerNames(), '1:0');
});

// The smaller components' behaviour: the split layout by width with its
// log lines, the exception prompt's margins and callbacks, the refresher's
// spinner only while loading.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useConsoleCapture } from '../../script_modules/tests/harness/index.mjs';
import { loadComponentModule, construct, render, runtime } from './harness.mjs';

const consoleLines = useConsoleCapture({ before, after, beforeEach });
const attr = (node, name) => node.attrs.find((each) => each.name === name)?.args[0];

test('split layout: one column below 600, image beside the text from 600 on', async () => {
  const { SplitLayout } = await loadComponentModule('lumoui.advanced.SplitLayout');
  // [width, flex direction, image width, text width]
  const cases = [[0, 'Column', '60%', '100%'], [599, 'Column', '60%', '100%'], [600, 'Row', '34%', '66%'],
    [839, 'Row', '34%', '66%'], [840, 'Row', '17%', '42%'], [-5, 'Column', '60%', '100%'], [NaN, 'Column', '60%', '100%']];
  for (const [width, direction, image, text] of cases) {
    runtime.reset();
    const view = construct(SplitLayout, { mainImage: 'a.png', primaryText: 'P' });
    consoleLines.clear();
    view.onAreaChange({ width: 0 }, { width });
    render(view);
    const flex = runtime.findAll('Flex')[0];
    assert.equal(flex.args[0].direction, globalThis.FlexDirection[direction], `width ${width}`);
    assert.equal(attr(runtime.findAll('Image')[0], 'width'), image, `width ${width}`);
    assert.equal(attr(flex.children.find((node) => node.type === 'Column'), 'width'), text, `width ${width}`);
    assert.match(consoleLines.lines('info')[0], /^Nuvo: on area change, oldValue is .* value is /);
    view.aboutToBeDeleted();
  }
  const [row] = runtime.findAll('GridRow');
  assert.deepEqual(row.args[0].columns, { xs: 4, sm: 4, md: 8, lg: 12 });
  assert.deepEqual(runtime.findAll('GridCol')[0].args[0].span, { xs: 4, sm: 4, md: 8, lg: 8 });
  const texts = runtime.findAll('Text').map((node) => node.args[0]);
  assert.deepEqual(texts, ['P', '', '']);
});

test('exception prompt: margins by type, tip and action callbacks', async () => {
  const { ExceptionPrompt, MarginType } = await loadComponentModule('lumoui.advanced.ExceptionPrompt');
  const padding = (marginType) => {
    runtime.reset();
    const calls = [];
    const view = construct(ExceptionPrompt, {
      options: { tip: 'Offline', actionText: 'Retry', marginType, isShown: true },
      onTipClick: () => calls.push('tip'), onActionTextClick: () => calls.push('action'),
    });
    render(view);
    const [outer] = runtime.findAll('Column');
    const rows = runtime.findAll('Row');
    attr(runtime.findAll('Flex')[0], 'onClick')();
    attr(rows[1], 'onClick')();
    assert.deepEqual(calls, ['tip', 'action']);
    assert.deepEqual(runtime.findAll('Text').map((node) => node.args[0]), ['Offline', 'Retry']);
    return attr(outer, 'padding').left.params[0];
  };
  assert.equal(padding(MarginType.DEFAULT_MARGIN), 'sys.float.mivo_id_default_padding_start');
  assert.equal(padding(MarginType.FIT_MARGIN), 'sys.float.mivo_id_max_padding_start');
  assert.equal(padding(42), 'sys.float.mivo_id_default_padding_start');
});

test('swipe refresher: the spinner shows only while loading', async () => {
  const { SwipeRefresher } = await loadComponentModule('lumoui.advanced.SwipeRefresher');
  for (const [isLoading, spinners] of [[true, 1], [false, 0], [undefined, 0]]) {
    runtime.reset();
    render(construct(SwipeRefresher, { content: 'Loading', isLoading }));
    assert.equal(runtime.findAll('LoadingProgress').length, spinners, String(isLoading));
    assert.equal(runtime.findAll('Text')[0].args[0], 'Loading');
  }
});

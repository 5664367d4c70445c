// The counter: dates, the Gregorian February, bounds and steps, the four
// kinds, and the date counter's keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadComponentModule, construct, render, runtime } from './harness.mjs';

const m = await loadComponentModule('lumoui.advanced.Counter');

function counter(type, settings = {}) {
  const options = new m.CounterOptions();
  options.type = type;
  const style = type === m.CounterType.INLINE_DATE ? new m.DateStyleOptions()
    : type === m.CounterType.INLINE ? new m.InlineStyleOptions() : new m.NumberStyleOptions();
  Object.assign(style, settings);
  options[type === m.CounterType.INLINE_DATE ? 'dateOptions' : type === m.CounterType.INLINE ? 'inlineOptions'
    : 'numberOptions'] = style;
  runtime.reset();
  const view = construct(m.CounterComponent, { options });
  view.aboutToAppear();
  return view;
}

test('DateData prints year-month-day with two-digit month and day', () => {
  for (const [year, month, day, text] of [[2024, 3, 7, '2024-03-07'], [2024, 11, 17, '2024-11-17'],
    [1999, 10, 1, '1999-10-01'], [5000, 12, 31, '5000-12-31']]) {
    assert.equal(new m.DateData(year, month, day).toString(), text);
    assert.equal(`${new m.DateData(year, month, day)}`, text);
  }
});

test('days in the month, February by the Gregorian rule', () => {
  const view = counter(m.CounterType.INLINE_DATE);
  for (const [year, month, days] of [[2000, 2, 29], [1900, 2, 28], [2024, 2, 29], [2023, 2, 28], [2100, 2, 28],
    [2400, 2, 29], [2023, 4, 30], [2023, 11, 30], [2023, 1, 31], [2023, 12, 31], [2023, 7, 31], [2023, 8, 31]]) {
    view.year = year;
    view.month = month;
    assert.equal(view.getDayNumber(), days, `${year}-${month}`);
  }
});

test('a number counter: default bounds 0 to 999, buttons off at the bounds', () => {
  const changes = [];
  const view = counter(m.CounterType.LIST, { onChange: (value) => changes.push(value) });
  assert.deepEqual([view.min, view.max, view.value, view.step, view.inputValue], [0, 999, 0, 1, '0']);
  assert.equal(view.subBtnEnabled, false);
  assert.equal(view.subOpacity, 0.4);
  view.subValue();
  assert.deepEqual(changes, []);
  view.addValue();
  assert.deepEqual([view.value, view.subBtnEnabled, view.subOpacity], [1, true, 1]);
  const top = counter(m.CounterType.COMPACT, { min: 5, max: 10, value: 9, step: 3 });
  top.addValue();
  assert.deepEqual([top.value, top.addBtnEnabled, top.addOpacity], [10, false, 0.4]);
  top.subValue();
  top.subValue();
  assert.equal(top.value, 5);
});

test('settings that are not whole numbers, or bounds the wrong way round, keep the defaults', () => {
  for (const [settings, expected] of [
    [{ min: 'a', max: null, step: 0 }, [0, 999, 1]],
    [{ min: 10, max: 2 }, [0, 999, 1]],
    [{ min: -5, max: 5, step: Infinity, value: 99 }, [-5, 5, 1]],
    [{ step: -2 }, [0, 999, 1]],
    [{ step: 2.7 }, [0, 999, 2]],
  ]) {
    const view = counter(m.CounterType.LIST, settings);
    assert.deepEqual([view.min, view.max, view.step], expected, JSON.stringify(settings));
    assert.ok(view.value >= view.min && view.value <= view.max);
  }
});

test('the inline counter takes digits within the bounds only', () => {
  const view = counter(m.CounterType.INLINE, { min: 0, max: 50, value: 20 });
  assert.equal(view.getMaxLength(), 2);
  for (const [text, value] of [['35', 35], ['3a1', 31], ['99', 31], ['', 31], ['123', 12]]) {
    assert.equal(view.getValue(text), value, text);
  }
});

test('the date counter: fields by key, month and day round their cycle, the year stays in bounds', () => {
  const dates = [];
  const view = counter(m.CounterType.INLINE_DATE, { year: 2024, month: 1, day: 31, onDateChange: (d) => dates.push(`${d}`) });
  const key = (keyCode) => view.onDateKey({ keyCode, type: KeyType.Down });
  key(2081); // Home: the year
  key(2012);
  key(2015); // the month
  key(2012); // February 2025: the 31st becomes the 28th
  key(2015); // the day
  key(2012);
  key(2013);
  key(2013);
  assert.deepEqual(dates, ['2025-01-31', '2025-02-28', '2025-02-01', '2025-02-28', '2025-02-27']);
  key(2082);
  assert.deepEqual([view.hasFocusText1, view.hasFocusText2, view.hasFocusText3], [false, false, true]);
  key(2070);
  assert.equal(view.focusText, 0);
  const last = counter(m.CounterType.INLINE_DATE, { year: 5000, month: 12, day: 31, step: 3 });
  last.homeFocusText();
  last.addDate();
  assert.equal(last.year, 5000);
  const bad = counter(m.CounterType.INLINE_DATE, { year: 0, month: 13, day: 40 });
  assert.deepEqual([bad.year, bad.month, bad.day], [1, 1, 31]);
});

test('every kind renders and rerenders', () => {
  for (const type of Object.values(m.CounterType)) {
    const view = counter(type, { label: 'L' });
    const root = render(view);
    assert.ok(root.children.length > 0, `type ${type}`);
    view.rerender();
    view.aboutToBeDeleted();
  }
  const date = counter(m.CounterType.INLINE_DATE, { year: 2024, month: 3, day: 7 });
  render(date);
  const texts = runtime.findAll('Text').map((node) => node.args[0]);
  assert.deepEqual(texts, ['2024', '/', '03', '/', '07']);
});

// Seeded random input: item-array sequences keep two to five items with
// the right warnings, and counters stay within their bounds whatever the
// steps and settings. Replay a run with MIVO_TEST_SEED=<printed seed>;
// a failing input found this way joins the fixed rows below.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useConsoleCapture, seedFromEnvironment, makeRandom } from '../../script_modules/tests/harness/index.mjs';
import { loadComponentModule, runtime, construct } from './harness.mjs';

const { default: segment } = await loadComponentModule('lumoui.advanced.SegmentButton');
const counterModule = await loadComponentModule('lumoui.advanced.Counter');
const consoleLines = useConsoleCapture({ before, after, beforeEach });
const seed = seedFromEnvironment();
const ROUNDS = 300;
const MAX = 'Exceeded the maximum number of elements (5).';
const MIN = 'Below the minimum number of elements (2).';

// Operations as [name, ...numbers]: push/unshift n items, pop, shift,
// splice(start, deleteCount, n items).
const FIXED_SEQUENCES = [
  [['push', 3], ['push', 1], ['pop'], ['pop'], ['pop'], ['pop']],
  [['splice', -10, 99, 0], ['splice', 1, 0, 3], ['unshift', 0], ['shift'], ['shift'], ['shift']],
];

function apply(array, [name, ...numbers]) {
  const made = (count) => Array.from({ length: count }, (_, i) => ({ text: `n${i}` }));
  switch (name) {
    case 'push': return array.push(...made(numbers[0]));
    case 'unshift': return array.unshift(...made(numbers[0]));
    case 'pop': return array.pop();
    case 'shift': return array.shift();
    default: return array.splice(numbers[0], numbers[1], ...made(numbers[2]));
  }
}

// What a sequence must do, from the lengths alone.
function expectedWarning(length, [name, ...numbers]) {
  let after = length;
  if (name === 'push' || name === 'unshift') {
    after = length + numbers[0];
  } else if (name === 'pop' || name === 'shift') {
    after = length - 1;
  } else {
    const from = numbers[0] < 0 ? Math.max(length + numbers[0], 0) : Math.min(numbers[0], length);
    after = length - Math.min(Math.max(numbers[1], 0), length - from) + numbers[2];
  }
  return after > 5 ? MAX : after < 2 ? MIN : undefined;
}

function runSequence(operations) {
  const array = segment.SegmentButtonItemOptionsArray.create([{ text: 'a' }, { text: 'b' }]);
  for (const operation of operations) {
    consoleLines.clear();
    const before = array.length;
    const warning = expectedWarning(before, operation);
    const result = apply(array, operation);
    const where = `${JSON.stringify(operations)} at ${JSON.stringify(operation)}`;
    assert.deepEqual(consoleLines.lines('warn'), warning ? [warning] : [], where);
    if (warning) {
      assert.equal(array.length, before, where);
      assert.deepEqual(result, operation[0] === 'push' || operation[0] === 'unshift' ? before
        : operation[0] === 'splice' ? [] : undefined, where);
    }
    assert.ok(array.length >= 2 && array.length <= 5, where);
  }
}

test(`random item-array sequences keep two to five items (seed ${seed})`, () => {
  console.log(`seed ${seed}`);
  for (const operations of FIXED_SEQUENCES) {
    runSequence(operations);
  }
  const random = makeRandom(seed);
  for (let round = 0; round < ROUNDS; round++) {
    const operations = Array.from({ length: random.int(1, 12) }, () => {
      const name = random.pick(['push', 'unshift', 'pop', 'shift', 'splice']);
      return name === 'splice' ? [name, random.int(-7, 7), random.int(-2, 6), random.int(0, 4)]
        : name === 'push' || name === 'unshift' ? [name, random.int(0, 4)] : [name];
    });
    runSequence(operations);
  }
});

// [settings, steps]: settings as the number options or date options take them.
const FIXED_COUNTERS = [
  [{ type: 0, min: 2, max: 2, value: 9, step: 5 }, [1, 1, -1]],
  [{ type: 3, year: 5000, month: 2, day: 31, step: 400 }, [1, -1, 1]],
];

function runCounter(settings, steps, focus) {
  const { CounterOptions, NumberStyleOptions, DateStyleOptions, CounterComponent, CounterType } = counterModule;
  const options = new CounterOptions();
  options.type = settings.type;
  const style = settings.type === CounterType.INLINE_DATE ? new DateStyleOptions() : new NumberStyleOptions();
  Object.assign(style, settings);
  options.numberOptions = style;
  options.inlineOptions = style;
  options.dateOptions = style;
  runtime.reset();
  const view = construct(CounterComponent, { options });
  view.aboutToAppear();
  const where = JSON.stringify([settings, steps]);
  for (const [index, direction] of steps.entries()) {
    if (settings.type === CounterType.INLINE_DATE) {
      view.focusWithTarget(focus ? focus[index % focus.length] : 1 + (index % 3));
      (direction > 0 ? view.addDate() : view.subDate());
      assert.ok(view.year >= 1 && view.year <= 5000, where);
      assert.ok(view.month >= 1 && view.month <= 12, where);
      assert.ok(view.day >= 1 && view.day <= view.getDayNumber(), where);
    } else {
      (direction > 0 ? view.addValue() : view.subValue());
      assert.ok(view.value >= view.min && view.value <= view.max, where);
      assert.ok(view.min <= view.max && view.step >= 1, where);
    }
  }
}

test(`random counter settings and steps stay within bounds (seed ${seed})`, () => {
  for (const [settings, steps] of FIXED_COUNTERS) {
    runCounter(settings, steps);
  }
  const random = makeRandom(seed ^ 0x5eed);
  const anyNumber = () => random.pick([random.int(-2000, 7000), random.next() * 100, NaN, Infinity, -Infinity, '7',
    null, undefined]);
  for (let round = 0; round < ROUNDS; round++) {
    const type = random.int(0, 3);
    const settings = type === 3
      ? { type, year: anyNumber(), month: anyNumber(), day: anyNumber(), step: anyNumber() }
      : { type, min: anyNumber(), max: anyNumber(), value: anyNumber(), step: anyNumber() };
    const steps = Array.from({ length: random.int(1, 20) }, () => random.pick([1, -1]));
    runCounter(settings, steps);
  }
});

// Captures what scripts write through the console while a test runs.
const LEVELS = ['log', 'debug', 'info', 'warn', 'error'];

export function captureConsole() {
  const saved = {};
  const entries = [];
  for (const level of LEVELS) {
    saved[level] = console[level];
    console[level] = (...args) => entries.push({ level, text: args.map(String).join(' ') });
  }
  return {
    entries,
    // The texts written at one level, in order.
    lines(level = 'log') {
      return entries.filter((entry) => entry.level === level).map((entry) => entry.text);
    },
    clear() {
      entries.length = 0;
    },
    restore() {
      Object.assign(console, saved);
    },
  };
}

// Captures the console for the whole calling file and starts every test,
// subtests included, with no entries. Pass node:test's hooks.
export function useConsoleCapture({ before, after, beforeEach }) {
  let capture = null;
  before(() => {
    capture = captureConsole();
  });
  after(() => {
    capture.restore();
  });
  beforeEach(() => {
    capture.clear();
  });
  return {
    lines: (level) => capture.lines(level),
    clear: () => capture.clear(),
    get entries() {
      return capture.entries;
    },
  };
}

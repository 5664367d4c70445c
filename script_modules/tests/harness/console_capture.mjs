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

// Installs a capture around every test of the calling file.
export function useConsoleCapture({ beforeEach, afterEach }) {
  const handle = { current: null };
  beforeEach(() => {
    handle.current = captureConsole();
  });
  afterEach(() => {
    handle.current.restore();
    handle.current = null;
  });
  return {
    lines: (level) => handle.current.lines(level),
    clear: () => handle.current.clear(),
    get entries() {
      return handle.current.entries;
    },
  };
}

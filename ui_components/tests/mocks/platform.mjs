// Stand-ins for the platform script modules the components require. Each
// records the calls it gets in `calls`, so a test can see what a component
// asked of it.

// "multimodalInput.keyCode": the key codes the components test.
export const keyCodeModule = Object.freeze({
  KeyCode: Object.freeze({
    KEYCODE_SPACE: 2050, KEYCODE_ENTER: 2054, KEYCODE_NUMPAD_ENTER: 2160, KEYCODE_DPAD_UP: 2012,
    KEYCODE_DPAD_DOWN: 2013, KEYCODE_DPAD_LEFT: 2014, KEYCODE_DPAD_RIGHT: 2015, KEYCODE_TAB: 2049,
    KEYCODE_ESCAPE: 2070, KEYCODE_MOVE_HOME: 2081, KEYCODE_MOVE_END: 2082,
  }),
});

function recorder(name, calls, result) {
  return (...args) => {
    calls.push({ name, args });
    return result(...args);
  };
}

// "mivo.curves": curve builders give a description of the curve asked for.
export const curvesCalls = [];
export const curvesModule = Object.freeze({
  springMotion: recorder('springMotion', curvesCalls, (...args) => ({ curve: 'springMotion', args })),
  responsiveSpringMotion: recorder('responsiveSpringMotion', curvesCalls,
    (...args) => ({ curve: 'responsiveSpringMotion', args })),
  interpolatingSpring: recorder('interpolatingSpring', curvesCalls, (...args) => ({ curve: 'interpolatingSpring', args })),
  cubicBezierCurve: recorder('cubicBezierCurve', curvesCalls, (...args) => ({ curve: 'cubicBezierCurve', args })),
  initCurve: recorder('initCurve', curvesCalls, (...args) => ({ curve: 'initCurve', args })),
});

// "mivo.vibrator": vibrations are recorded, never felt.
export const vibratorCalls = [];
export const vibratorModule = Object.freeze({
  startVibration: recorder('startVibration', vibratorCalls, () => Promise.resolve()),
  stopVibration: recorder('stopVibration', vibratorCalls, () => Promise.resolve()),
});

// "data.relationalStore": a store that records what it is asked and keeps
// inserted rows per table in memory.
export const relationalStoreCalls = [];
class RdbStore {
  constructor() {
    this.tables = new Map();
  }

  executeSql(sql, args = []) {
    relationalStoreCalls.push({ name: 'executeSql', args: [sql, args] });
    return Promise.resolve();
  }

  insert(table, values) {
    relationalStoreCalls.push({ name: 'insert', args: [table, values] });
    const rows = this.tables.get(table) ?? [];
    rows.push({ ...values });
    this.tables.set(table, rows);
    return Promise.resolve(rows.length);
  }

  query(predicates, columns) {
    relationalStoreCalls.push({ name: 'query', args: [predicates, columns] });
    const rows = this.tables.get(predicates?.table) ?? [];
    return Promise.resolve({ rowCount: rows.length, rows: rows.map((row) => ({ ...row })) });
  }
}
export const relationalStoreModule = Object.freeze({
  getRdbStore: recorder('getRdbStore', relationalStoreCalls, () => Promise.resolve(new RdbStore())),
  RdbPredicates: class RdbPredicates {
    constructor(table) {
      this.table = table;
    }
  },
});

// "mediaquery": listeners of a condition, which a test fires with `change`.
export const mediaQueryListeners = [];
export const mediaQueryModule = Object.freeze({
  matchMediaSync(condition) {
    const listener = {
      condition, matches: false, callbacks: [],
      on(type, callback) {
        if (type === 'change') {
          this.callbacks.push(callback);
        }
      },
      off(type, callback) {
        this.callbacks = callback === undefined ? [] : this.callbacks.filter((each) => each !== callback);
      },
      change(matches) {
        this.matches = matches;
        this.callbacks.forEach((callback) => callback({ matches, media: condition }));
      },
    };
    mediaQueryListeners.push(listener);
    return listener;
  },
});

// "pasteboard": one system pasteboard holding the data last set; a test
// makes setData fail with `pasteboardControl.failNext`.
export const pasteboardCalls = [];
export const pasteboardControl = { failNext: null, data: null };
export const pasteboardModule = Object.freeze({
  MIMETYPE_TEXT_PLAIN: 'text/plain',
  createData: recorder('createData', pasteboardCalls, (mimeType, value) => ({
    mimeType, value, getPrimaryText: () => (mimeType === 'text/plain' ? String(value) : ''),
  })),
  getSystemPasteboard: () => ({
    setData: recorder('setData', pasteboardCalls, (data) => {
      if (pasteboardControl.failNext) {
        const error = pasteboardControl.failNext;
        pasteboardControl.failNext = null;
        return Promise.reject(error);
      }
      pasteboardControl.data = data;
      return Promise.resolve();
    }),
    getData: recorder('getData', pasteboardCalls, () => Promise.resolve(pasteboardControl.data)),
  }),
});

export function resetPlatformCalls() {
  curvesCalls.length = 0;
  vibratorCalls.length = 0;
  relationalStoreCalls.length = 0;
  mediaQueryListeners.length = 0;
  pasteboardCalls.length = 0;
  pasteboardControl.failNext = null;
  pasteboardControl.data = null;
}

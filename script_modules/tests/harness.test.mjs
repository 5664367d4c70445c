// The harness itself: the requireNapi shim, the rpc mock's sequences and
// requests, and (when run on payloads) that the payloads are the scripts.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  loadModules, HarnessError, SOURCE_ROOT, PAYLOAD_DIR_VARIABLE, MessageSequence, MessageOption, RemoteObject,
  rpcControl, ERR_REQUEST_FAILED, captureConsole, NoteParcelable,
} from './harness/index.mjs';
import { APP_MODULES, loadAppModules } from './app_modules.mjs';

// Fixture directories, removed when the file's tests are done.
const fixtureDirs = [];
after(() => {
  for (const dir of fixtureDirs) rmSync(dir, { recursive: true, force: true });
});

function fixtureModules(scripts) {
  const dir = mkdtempSync(path.join(tmpdir(), 'shim-'));
  fixtureDirs.push(dir);
  return Object.entries(scripts).map(([name, text]) => {
    const file = path.join(dir, `${name}.js`);
    writeFileSync(file, text);
    return { name, path: file };
  });
}

test('requireNapi resolves earlier scripts and mocks, and names what it cannot resolve', async (t) => {
  await t.test('dependency order and mocks', async () => {
    const modules = fixtureModules({
      base: 'export default class Base { get kind() { return "base"; } }',
      derived: 'let Base = globalThis.requireNapi("base");\n' +
        'let m = globalThis.requireNapi("mocked");\n' +
        'export default class Derived extends Base { get mock() { return m.value; } }',
    });
    const loaded = await loadModules(modules, { mocks: { mocked: { value: 42 } }, payloadDir: null });
    const Derived = loaded.get('derived');
    assert.ok(new Derived() instanceof loaded.get('base'));
    assert.equal(new Derived().mock, 42);
    assert.equal(new Derived().kind, 'base');
  });

  const failures = [
    ['an unknown name', { only: 'globalThis.requireNapi("no.such.module"); export default 1;' }, /"no\.such\.module".*no such module/],
    ['a module listed later', {
      first: 'globalThis.requireNapi("second"); export default 1;',
      second: 'export default 2;',
    }, /"second".*not loaded yet/],
    ['a cycle', {
      a: 'globalThis.requireNapi("b"); export default 1;',
      b: 'globalThis.requireNapi("a"); export default 2;',
    }, /"b".*not loaded yet/],
    ['a named export', { named: 'export const x = 1; export default 2;' }, /named: exports default, x/],
    ['no default export', { none: 'export const x = 1;' }, /none: exports x/],
  ];
  for (const [what, scripts, message] of failures) {
    await t.test(what, async () => {
      await assert.rejects(loadModules(fixtureModules(scripts), { payloadDir: null }),
        (error) => error instanceof HarnessError && message.test(error.message));
    });
  }
});

test('every app script is one UTF-8 ES module starting with a licence comment', async () => {
  const loaded = await loadAppModules();
  assert.equal(loaded.size, 31);
  for (const module of APP_MODULES) {
    const text = readFileSync(path.join(SOURCE_ROOT, module.path));
    assert.equal(new TextDecoder('utf-8', { fatal: true }).decode(text).startsWith('/*\n * Copyright'), true,
      module.path);
    assert.ok(loaded.get(module.name), module.name);
  }
});

test('payloads taken from the shells are byte-identical to the scripts in the tree', (t) => {
  const dir = process.env[PAYLOAD_DIR_VARIABLE];
  if (!dir) {
    t.skip(`${PAYLOAD_DIR_VARIABLE} not set: running on the tree's scripts`);
    return;
  }
  for (const module of APP_MODULES) {
    const payload = readFileSync(path.join(dir, `${module.name}.js`));
    const script = readFileSync(path.join(SOURCE_ROOT, module.path));
    assert.ok(payload.equals(script), `${module.name} differs from ${module.path}`);
  }
});

test('MessageSequence keeps word-aligned values and refuses bad reads', async (t) => {
  await t.test('values come back in order, each padded to 4 bytes', () => {
    const sequence = MessageSequence.create();
    sequence.writeInt(-7);
    sequence.writeString('héllo');
    sequence.writeLong(2 ** 40 + 3);
    sequence.writeBoolean(true);
    sequence.writeDouble(0.25);
    sequence.writeInterfaceToken('token');
    new NoteParcelable(9, 'abc').marshalling(sequence);
    const remote = new RemoteObject('remote');
    sequence.writeRemoteObject(remote);
    assert.equal(sequence.getSize() % 4, 0);
    // int, string (4 + 6 units * 2 = 16), long, bool, double, token (4 + 12), note (4 + 4 + 8), remote
    assert.equal(sequence.getSize(), 4 + 16 + 8 + 4 + 8 + 16 + 16 + 4);
    assert.equal(sequence.readInt(), -7);
    assert.equal(sequence.readString(), 'héllo');
    assert.equal(sequence.readLong(), 2 ** 40 + 3);
    assert.equal(sequence.readBoolean(), true);
    assert.equal(sequence.readDouble(), 0.25);
    assert.equal(sequence.readInterfaceToken(), 'token');
    const note = new NoteParcelable();
    sequence.readParcelable(note);
    assert.deepEqual([note.number, note.text], [9, 'abc']);
    assert.equal(sequence.readRemoteObject(), remote);
    assert.equal(sequence.getReadPosition(), sequence.getSize());
  });

  await t.test('a read past the end throws and leaves the position', () => {
    const sequence = MessageSequence.create();
    sequence.writeInt(3);
    assert.equal(sequence.readInt(), 3);
    assert.throws(() => sequence.readInt(), /past the end/);
    sequence.rewindRead(0);
    // A length word that promises more than the sequence holds.
    assert.throws(() => sequence.readString(), /does not fit/);
    assert.equal(sequence.getReadPosition(), 0);
  });

  await t.test('wrong types are refused', () => {
    const sequence = MessageSequence.create();
    assert.throws(() => sequence.writeInt('1'), { code: 401 });
    assert.throws(() => sequence.writeString(5), { code: 401 });
    assert.throws(() => sequence.writeParcelable({}), { code: 401 });
    assert.throws(() => sequence.writeRemoteObject({}), { code: 401 });
    assert.equal(sequence.getSize(), 0);
  });

  await t.test('a reclaimed sequence refuses every use', () => {
    const sequence = MessageSequence.create();
    sequence.writeInt(1);
    sequence.reclaim();
    for (const use of [(s) => s.readInt(), (s) => s.writeInt(1), (s) => s.getSize(), (s) => s.reclaim(),
      (s) => s.writeParcelable(new NoteParcelable()), (s) => s.copy()]) {
      assert.throws(() => use(sequence), /after reclaim/);
    }
  });
});

test('RemoteObject.sendMessageRequest delivers a copy on a later turn', async (t) => {
  t.beforeEach(() => rpcControl.reset());

  await t.test('the handler reads a copy and its reply is copied back', async () => {
    const remote = new RemoteObject('echo');
    let seen;
    remote.onRemoteMessageRequest = (code, data, reply, option) => {
      seen = { code, option, value: data.readInt() };
      reply.writeInt(seen.value * 2);
      return true;
    };
    const data = MessageSequence.create();
    data.writeInt(21);
    const reply = MessageSequence.create();
    const option = new MessageOption(MessageOption.TF_SYNC, 3);
    const pending = remote.sendMessageRequest(7, data, reply, option);
    assert.equal(seen, undefined, 'delivered synchronously');
    const result = await pending;
    assert.equal(result.errCode, 0);
    assert.equal(result.reply, reply);
    assert.equal(reply.readInt(), 42);
    assert.deepEqual([seen.code, seen.value, seen.option.getWaitTime()], [7, 21, 3]);
    assert.equal(data.getReadPosition(), 0, 'the sender\'s sequence was read');
    assert.equal(rpcControl.sendCount, 1);
  });

  for (const [what, handler, logged] of [
    ['a handler answering false', () => false, /handler answered false/],
    ['a handler that throws', () => {
      throw new Error('boom');
    }, /handler threw Error: boom/],
  ]) {
    await t.test(`${what} fails the request with a log line`, async () => {
      const remote = new RemoteObject('failing');
      remote.onRemoteMessageRequest = handler;
      const capture = captureConsole();
      let result;
      try {
        result = await remote.sendMessageRequest(1, MessageSequence.create(), MessageSequence.create(),
          new MessageOption());
      } finally {
        capture.restore();
      }
      assert.equal(result.errCode, ERR_REQUEST_FAILED);
      assert.equal(result.reply.getSize(), 0);
      assert.match(capture.lines('warn').join('\n'), logged);
    });
  }
});

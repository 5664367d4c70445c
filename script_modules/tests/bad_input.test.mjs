// Seeded random bad input: requests the callee must refuse or serve, calls
// the caller must reject, and dataUriUtils against a model of its rules.
// Replay a run with MIVO_TEST_SEED=<printed seed>.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useConsoleCapture, fakeCallObject, NoteParcelable, MessageSequence, MessageOption, rpcControl, accessCtrlControl,
  ERR_REQUEST_FAILED, seedFromEnvironment, makeRandom,
} from './harness/index.mjs';
import { loadAppModules } from './app_modules.mjs';

const modules = await loadAppModules();
const Caller = modules.get('application.Caller');
const Callee = modules.get('application.Callee');
const dataUriUtils = modules.get('app.ability.dataUriUtils');
useConsoleCapture({ before, after, beforeEach });

const ROUNDS = 400;
const seed = seedFromEnvironment();
const unhandled = [];
process.on('unhandledRejection', (reason) => unhandled.push(reason));

beforeEach(() => {
  rpcControl.reset();
  accessCtrlControl.reset();
});

function withTimeout(promise, what) {
  let timer;
  const hang = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not settle`)), 2000);
  });
  return Promise.race([promise, hang]).finally(() => clearTimeout(timer));
}

function randomValue(random) {
  return random.pick([
    () => random.int(-3, 3), () => random.int(-(2 ** 31), 2 ** 31 - 1), () => NaN, () => 1.5,
    () => random.string('ab1/ ', 6), () => undefined, () => null, () => ({}), () => [], () => true,
    () => Symbol('s'), () => 10n, () => () => 1,
  ])();
}

function randomSequence(random) {
  const data = MessageSequence.create();
  const kind = random.int(0, 3);
  if (kind === 0) {
    data.writeString(random.pick(['echo', 'five', 'throws', '', random.string('echo', 5)]));
    new NoteParcelable(random.int(-9, 9), random.string('xyz', 9)).marshalling(data);
  } else if (kind === 1) {
    for (let i = random.int(0, 6); i > 0; i--) {
      data.writeInt(random.int(-(2 ** 31), 2 ** 31 - 1));
    }
  } else if (kind === 2) {
    data.writeString('echo');
    new NoteParcelable(1, 'truncated').marshalling(data);
    data.size = random.int(0, data.size / 4) * 4;
  }
  return data;
}

function servingCallee() {
  const callee = new Callee('fuzz');
  callee.on('echo', (data) => {
    const note = new NoteParcelable();
    data.readParcelable(note);
    return note;
  });
  callee.on('five', () => 5);
  callee.on('throws', () => {
    throw new Error('method failed');
  });
  return callee;
}

test(`onRemoteMessageRequest with random requests settles as served or failed (seed ${seed})`, async (t) => {
  t.diagnostic(`seed ${seed}`);
  const random = makeRandom(seed);
  // Kept rows: inputs that once broke the handler.
  const kept = [
    [Symbol('code'), MessageSequence.create(), MessageSequence.create(), new MessageOption()],
  ];
  const inputs = kept.concat(Array.from({ length: ROUNDS }, () => [
    random.chance(0.6) ? random.pick([1, 1, 2, 0, -1]) : randomValue(random),
    random.chance(0.8) ? randomSequence(random) : randomValue(random),
    random.chance(0.8) ? MessageSequence.create() : randomValue(random),
    random.chance(0.8) ? new MessageOption() : randomValue(random),
  ]));
  const callee = servingCallee();
  callee.setNewRuleFlag(random.chance(0.5));
  rpcControl.script({ local: random.chance(0.5), tokenId: 5 });
  for (const [index, [code, data, reply, option]] of inputs.entries()) {
    const result = await withTimeout(callee.sendMessageRequest(code, data, reply, option), `request ${index}`);
    assert.ok(result.errCode === 0 || result.errCode === ERR_REQUEST_FAILED, `request ${index}: ${result.errCode}`);
    if (result.errCode === 0 && reply instanceof MessageSequence) {
      const status = reply.readInt();
      assert.ok(status === 0 || status === 1, `request ${index}: status ${status}`);
    }
  }
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(unhandled, []);
});

test(`call and callWithResult with random arguments reject with a business error (seed ${seed})`, async (t) => {
  t.diagnostic(`seed ${seed}`);
  const random = makeRandom(seed ^ 0x5bd1e995);
  const kept = [
    [Symbol('method'), new NoteParcelable(), 'open', 'callWithResult'],
    [Symbol('method'), new NoteParcelable(), 'open', 'call'],
  ];
  const inputs = kept.concat(Array.from({ length: ROUNDS }, () => [
    random.chance(0.5) ? random.pick(['echo', '', 'five']) : randomValue(random),
    random.chance(0.5) ? new NoteParcelable(1, 'n') : randomValue(random),
    random.pick(['open', 'released', 'gone']),
    random.pick(['call', 'callWithResult']),
  ]));
  for (const [index, [method, data, state, form]] of inputs.entries()) {
    const callObj = fakeCallObject(state === 'gone' ? null : servingCallee());
    const caller = new Caller(callObj);
    if (state === 'released') {
      caller.release();
    }
    let pending;
    assert.doesNotThrow(() => {
      pending = caller[form](method, data);
    }, `${form} ${index} threw`);

    const validArguments = typeof method === 'string' && method !== '' && typeof data === 'object' && data !== null;
    let expected;
    if (!validArguments) {
      expected = 401;
    } else if (state === 'released') {
      expected = 16200001;
    } else if (state === 'gone') {
      expected = 16200002;
    } else if (!(data instanceof NoteParcelable)) {
      expected = 401; // the rpc module refuses to write it
    } else {
      expected = { echo: 'resolved', five: 1 }[method] ?? ERR_REQUEST_FAILED;
    }
    const outcome = await withTimeout(pending.then(() => 'resolved', (error) => error.code), `${form} ${index}`);
    assert.equal(outcome, expected, `${form}(${String(method)}, ${typeof data}) on a ${state} caller`);
  }
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(unhandled, []);
});

// The rules of the four functions, written apart from the script.
const model = {
  id(uri) {
    if (typeof uri !== 'string' || !uri.includes('/')) {
      return null;
    }
    const segments = uri.split('/');
    const last = segments[segments.length - 1];
    return last === '' || Number.isNaN(Number(last)) ? null : { id: Number(last), rest: segments.slice(0, -1).join('/') };
  },
  getId(uri) {
    const parsed = model.id(uri);
    return parsed ? parsed.id : 401;
  },
  deleteId(uri) {
    const parsed = model.id(uri);
    return parsed ? parsed.rest : 401;
  },
  updateId(uri, id) {
    const parsed = typeof id === 'number' ? model.id(uri) : null;
    return parsed ? `${parsed.rest}/${id}` : 401;
  },
  attachId(uri, id) {
    return typeof uri === 'string' && typeof id === 'number' ? `${uri}/${id}` : 401;
  },
};

test(`dataUriUtils with random URIs and ids follows its rules (seed ${seed})`, (t) => {
  t.diagnostic(`seed ${seed}`);
  const random = makeRandom(seed ^ 0x27d4eb2f);
  const alphabet = '/0123456789xXabeEfInity.-+ \t';
  for (let i = 0; i < ROUNDS * 5; i++) {
    const uri = random.chance(0.95) ? random.string(alphabet, 12) : randomValue(random);
    const id = random.chance(0.8) ? random.pick([random.int(-99, 99), 0.5, NaN, -0, Infinity]) : randomValue(random);
    for (const name of ['getId', 'deleteId', 'updateId', 'attachId']) {
      let actual;
      try {
        actual = dataUriUtils[name](uri, id);
      } catch (error) {
        assert.equal(error.message, 'Invalid input parameter.');
        actual = error.code;
      }
      assert.deepEqual(actual, model[name](uri, id), `${name}(${JSON.stringify(String(uri))}, ${String(id)})`);
    }
  }
});

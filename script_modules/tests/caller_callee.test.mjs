// Calls between abilities: a Caller sending through the rpc mock to a Callee.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useConsoleCapture, fakeCallObject, NoteParcelable, MessageSequence, MessageOption, RemoteObject, rpcControl,
  accessCtrlControl, ERR_REQUEST_FAILED,
} from './harness/index.mjs';
import { loadAppModules } from './app_modules.mjs';

const modules = await loadAppModules();
const Caller = modules.get('application.Caller');
const Callee = modules.get('application.Callee');
const consoleCapture = useConsoleCapture({ before, after, beforeEach });
const PERMISSION = 'mivo.permission.ABILITY_BACKGROUND_COMMUNICATION';

beforeEach(() => {
  rpcControl.reset();
  accessCtrlControl.reset();
});

// A callee with "echo" (answers a note one higher) and methods answering
// other types, and a caller bound to it.
function connected() {
  const callee = new Callee('rpc.application.callee');
  const received = [];
  callee.on('echo', (data) => {
    const note = new NoteParcelable();
    data.readParcelable(note);
    received.push(note);
    return new NoteParcelable(note.number + 1, `re:${note.text}`);
  });
  callee.on('five', () => 5);
  callee.on('nothing', () => undefined);
  callee.on('null', () => null);
  callee.on('throws', () => {
    throw new Error('method failed');
  });
  const callObj = fakeCallObject(callee);
  const caller = new Caller(callObj);
  consoleCapture.clear();
  return { callee, callObj, caller, received };
}

const businessError = (code, message) => (error) => error instanceof Error && error.code === code &&
  error.message === message;

test('call sends the method name and the parcelable, and the callee packs its result', async () => {
  const { callee, caller, received } = connected();
  let written;
  const handle = callee.onRemoteMessageRequest;
  callee.onRemoteMessageRequest = function (...args) {
    const answer = handle.apply(this, args);
    written = args[2].copy();
    return answer;
  };

  assert.equal(await caller.call('echo', new NoteParcelable(4, 'hi')), undefined);
  assert.deepEqual(received.map((note) => [note.number, note.text]), [[4, 'hi']]);
  assert.equal(written.readInt(), 0);
  assert.equal(written.readString(), 'object');
  const result = new NoteParcelable();
  written.readParcelable(result);
  assert.deepEqual([result.number, result.text], [5, 're:hi']);

  const [request] = rpcControl.requests;
  assert.equal(request.code, 1);
  assert.ok(request.option instanceof MessageOption);
  assert.equal(request.data.reclaimed, true, 'the request is reclaimed');
  assert.equal(request.reply.reclaimed, true, 'the reply is reclaimed');
  assert.deepEqual(consoleCapture.lines(), [
    'Caller call msgData rpc.MessageSequence create',
    'Callee onRemoteMessageRequest code [number 1]',
    'Callee onRemoteMessageRequest code proc',
    'Callee onRemoteMessageRequest method [echo]',
    'Callee onRemoteMessageRequest code proc Packed data',
    'Callee onRemoteMessageRequest code proc success',
    'Caller call msgData rpc.sendMessageRequest called',
    'Caller call msgData sendMessageRequest end',
  ]);
});

test('callWithResult resolves with the reply positioned after the type name', async () => {
  const { caller } = connected();
  const reply = await caller.callWithResult('echo', new NoteParcelable(41, 'q'));
  assert.ok(reply instanceof MessageSequence);
  assert.equal(reply.getReadPosition(), 4 + 4 + 16);
  const result = new NoteParcelable();
  reply.readParcelable(result);
  assert.deepEqual([result.number, result.text], [42, 're:q']);
  assert.equal(rpcControl.requests[0].data.reclaimed, true);
  assert.equal(reply.reclaimed, false);
  const lines = consoleCapture.lines();
  assert.equal(lines[0], 'Caller callWithResult method [echo]');
  assert.equal(lines[1], 'Caller callWithResult msgData rpc.MessageSequence create');
  assert.deepEqual(lines.slice(-2), ['Caller callWithResult msgData rpc.sendMessageRequest called',
    'Caller callWithResult msgData sendMessageRequest end']);
});

test('a method answering no object rejects with its status', async (t) => {
  for (const [method, type] of [['five', 'number'], ['nothing', 'undefined'], ['null', 'object']]) {
    for (const form of ['call', 'callWithResult']) {
      await t.test(`${form} ${method}`, async () => {
        const { caller } = connected();
        await assert.rejects(caller[form](method, new NoteParcelable()), businessError(1, 'Inner Error.'));
        const lines = consoleCapture.lines();
        assert.ok(lines.includes(`Callee onRemoteMessageRequest error, retval is 1, type is ${type}`), lines.join('\n'));
        assert.ok(lines.includes(`Caller ${form} retval is [1], str [${type}]`), lines.join('\n'));
        assert.equal(rpcControl.requests[0].data.reclaimed, true);
        assert.equal(rpcControl.requests[0].reply.reclaimed, true);
      });
    }
  }
});

test('call and callWithResult check their arguments and state before sending', async (t) => {
  const note = new NoteParcelable();
  const rows = [
    ['', note, 401, 'Invalid input parameter.', 'Caller callCheck , [object Object]'],
    [5, note, 401, 'Invalid input parameter.', 'Caller callCheck number object'],
    ['echo', 'text', 401, 'Invalid input parameter.', 'Caller callCheck string string'],
    ['echo', null, 401, 'Invalid input parameter.', 'Caller callCheck echo, null'],
    ['echo', undefined, 401, 'Invalid input parameter.', 'Caller callCheck string undefined'],
  ];
  for (const form of ['call', 'callWithResult']) {
    await t.test(form, async () => {
      for (const [method, data, code, message, line] of rows) {
        const { caller } = connected();
        await assert.rejects(caller[form](method, data), businessError(code, message));
        assert.ok(consoleCapture.lines().includes(line), `${line} in ${consoleCapture.lines()}`);
      }

      const released = connected();
      released.caller.release();
      await assert.rejects(released.caller[form]('echo', note),
        businessError(16200001, 'Caller released. The caller has been released.'));
      assert.ok(consoleCapture.lines().includes('Caller callCheck this.callee release'));

      const gone = new Caller(fakeCallObject(null));
      await assert.rejects(gone[form]('echo', note),
        businessError(16200002, 'Callee invalid. The callee does not exist.'));
      assert.ok(consoleCapture.lines().includes('Caller callCheck this.callee is nullptr'));
      for (const callObj of [undefined, null]) {
        await assert.rejects(new Caller(callObj)[form]('echo', note), { code: 16200002 });
      }
      assert.equal(rpcControl.sendCount, 0, 'a request was sent');
    });
  }
});

test('failed requests reach the caller as rejections', async (t) => {
  const rows = [
    // [what, method, form, code, caller log line]
    ['a method that throws', 'throws', 'call', ERR_REQUEST_FAILED, `Caller call return errCode ${ERR_REQUEST_FAILED}`],
    ['an unknown method', 'missing', 'callWithResult', ERR_REQUEST_FAILED,
      `Caller callWithResult return errCode ${ERR_REQUEST_FAILED}`],
  ];
  for (const [what, method, form, code, line] of rows) {
    await t.test(what, async () => {
      const { caller } = connected();
      await assert.rejects(caller[form](method, new NoteParcelable()), businessError(code, 'Inner Error.'));
      assert.ok(consoleCapture.lines().includes(line), consoleCapture.lines().join('\n'));
      assert.equal(consoleCapture.lines('warn').length, 1, 'the mock logs the failed request');
      assert.equal(rpcControl.requests[0].data.reclaimed, true);
      assert.equal(rpcControl.requests[0].reply.reclaimed, true);
    });
  }

  const remotes = [
    ['errCode 5', { sendMessageRequest: async () => ({ errCode: 5 }) }, 5,
      ['Caller call return errCode 5', 'Caller callWithResult return errCode 5']],
    ['a send that throws', { sendMessageRequest: () => { throw new Error('dead'); } }, 16000050,
      ['Caller call msgData rpc.sendMessageRequest error Error: dead',
        'Caller call msgData rpc.MessageSequence error Error: dead']],
    ['a send that rejects', { sendMessageRequest: async () => { throw new Error('gone'); } }, 16000050,
      ['Caller call msgData rpc.sendMessageRequest error Error: gone',
        'Caller call msgData rpc.MessageSequence error Error: gone']],
    ['a reply too short', { sendMessageRequest: async (c, d, reply) => ({ errCode: 0, reply }) }, 16000050,
      ['Caller call msgData sendMessageRequest retval error',
        'Caller callWithResult msgData sendMessageRequest retval error']],
    ['no record', { sendMessageRequest: async () => null }, 16000050,
      ['Caller call msgData sendMessageRequest retval error',
        'Caller callWithResult msgData sendMessageRequest retval error']],
  ];
  for (const [what, remote, code, lines] of remotes) {
    await t.test(what, async () => {
      for (const [index, form] of ['call', 'callWithResult'].entries()) {
        consoleCapture.clear();
        const caller = new Caller(fakeCallObject(remote));
        await assert.rejects(caller[form]('echo', new NoteParcelable()),
          businessError(code, 'Inner Error.'));
        assert.ok(consoleCapture.lines().includes(lines[index]), consoleCapture.lines().join('\n'));
      }
    });
  }
});

test('release', async (t) => {
  await t.test('once; a second release throws 16200001', () => {
    const { caller, callObj } = connected();
    caller.release();
    assert.equal(caller.releaseState, true);
    assert.throws(() => caller.release(), businessError(16200001, 'Caller released. The caller has been released.'));
    assert.deepEqual(callObj.calls.map((call) => call.method), ['release']);
    assert.deepEqual(consoleCapture.lines(), ['Caller release js called.', 'Caller release js called.',
      'Caller release remoteObj releaseState is true']);
  });

  await t.test('with the callee gone it throws 16200002 and the caller stays open', () => {
    const callObj = fakeCallObject(null);
    const caller = new Caller(callObj);
    assert.throws(() => caller.release(), businessError(16200002, 'Callee invalid. The callee does not exist.'));
    assert.ok(consoleCapture.lines().includes('Caller release call remoteObj is released'));
    assert.equal(caller.releaseState, false);
    assert.deepEqual(callObj.calls, []);
    callObj.callee = new RemoteObject('back');
    caller.release();
    assert.equal(caller.releaseState, true);
  });

  await t.test('every callback registration fails on a released caller, off does not', () => {
    const { caller, callObj } = connected();
    caller.release();
    const callback = () => {};
    assert.throws(() => caller.onRelease(callback), { code: 16200001 });
    assert.throws(() => caller.onRemoteStateChange(callback), { code: 16200001 });
    assert.throws(() => caller.on('release', callback), { code: 16200001 });
    caller.off('release', callback);
    assert.deepEqual(callObj.calls.map((call) => call.method), ['release']);
    assert.deepEqual(consoleCapture.lines().slice(1), [
      'Caller onRelease jscallback called.', 'Caller onRelease remoteObj releaseState is true',
      'Caller onRemoteStateChange jscallback called.', 'Caller onRemoteStateChange remoteObj releaseState is true',
      'Caller onRelease jscallback called.', 'Caller onRelease error, remoteObj releaseState is true',
    ]);
  });
});

test('onRelease, onRemoteStateChange, on and off', async (t) => {
  await t.test('callbacks reach the native call object', () => {
    const { caller, callObj } = connected();
    const first = () => {};
    const second = () => {};
    const third = () => {};
    caller.onRelease(first);
    caller.onRemoteStateChange(second);
    caller.on('release', third);
    assert.deepEqual(callObj.calls, [
      { method: 'onRelease', args: [first] },
      { method: 'onRemoteStateChange', args: [second] },
      { method: 'onRelease', args: [third] },
    ]);
    caller.off('release', third);
    caller.off('release');
    assert.equal(callObj.calls.length, 3, 'off does nothing');
  });

  await t.test('wrong arguments throw 401 with their log line', () => {
    const rows = [
      [(c) => c.onRelease('x'), 'Caller onRelease string'],
      [(c) => c.onRemoteStateChange(undefined), 'Caller onRemoteStateChange undefined'],
      [(c) => c.on('releases', () => {}), 'Caller onRelease error, input [type] is invalid.'],
      [(c) => c.on(1, () => {}), 'Caller onRelease error, input [type] is invalid.'],
      [(c) => c.on('release', {}), 'Caller onRelease error object'],
      [(c) => c.off('other'), 'Caller onRelease error, input [type] is invalid.'],
      [(c) => c.off('release', 5), 'Caller onRelease error number'],
    ];
    for (const [operation, line] of rows) {
      const { caller, callObj } = connected();
      assert.throws(() => operation(caller), businessError(401, 'Invalid input parameter.'), line);
      assert.ok(consoleCapture.lines().includes(line), `${line} in ${consoleCapture.lines()}`);
      assert.deepEqual(callObj.calls, []);
    }
  });
});

test('Callee registers each method once', () => {
  const callee = new Callee('d');
  consoleCapture.clear();
  const method = () => ({});
  callee.on('m', method);
  assert.throws(() => callee.on('m', () => ({})),
    businessError(16200004, 'Method registered. The method has registered.'));
  assert.equal(callee.callList.get('m'), method);
  assert.throws(() => callee.off('never'),
    businessError(16200005, 'Method not registered. The method has not registered.'));
  callee.off('m');
  assert.throws(() => callee.off('m'), { code: 16200005 });
  callee.on('m', method);
  assert.deepEqual(consoleCapture.lines(), [
    'Callee on method [m]', 'Callee on error, [m] has registered', 'Callee off error, this.callList not found never',
    'Callee off method [m]', 'Callee off error, this.callList not found m', 'Callee on method [m]',
  ]);

  for (const [name, callback, line] of [
    ['', method, 'Callee on error, method is [string], typeof callback [function]'],
    [3, method, 'Callee on error, method is [number], typeof callback [function]'],
    ['x', 'f', 'Callee on error, method is [string], typeof callback [string]'],
  ]) {
    consoleCapture.clear();
    assert.throws(() => callee.on(name, callback), businessError(401, 'Invalid input parameter.'));
    assert.deepEqual(consoleCapture.lines(), [line]);
  }
  for (const [name, line] of [['', 'Callee off error, method is [string]'], [null, 'Callee off error, method is [object]']]) {
    consoleCapture.clear();
    assert.throws(() => callee.off(name), { code: 401 });
    assert.deepEqual(consoleCapture.lines(), [line]);
  }
  callee.callList = null;
  assert.throws(() => callee.on('n', method), businessError(16000050, 'Inner Error.'));
  assert.throws(() => callee.off('n'), businessError(16000050, 'Inner Error.'));
});

test('Callee needs a string descriptor', () => {
  for (const des of [5, undefined, null, {}]) {
    consoleCapture.clear();
    let made;
    assert.throws(() => {
      made = new Callee(des);
    });
    assert.equal(made, undefined);
    assert.deepEqual(consoleCapture.lines(), [`Callee constructor error, des is ${typeof des}`]);
  }
  const callee = new Callee('');
  assert.ok(callee instanceof RemoteObject);
  assert.equal(callee.startUpNewRule, false);
  assert.equal(callee.callList.size, 0);
});

test('onRemoteMessageRequest refuses what it cannot serve', () => {
  const { callee } = connected();
  const request = (method) => {
    const data = MessageSequence.create();
    data.writeString(method);
    new NoteParcelable().marshalling(data);
    return data;
  };
  const option = new MessageOption();
  const rows = [
    [2, request('echo'), {}, option, 'Callee onRemoteMessageRequest error, code is 2'],
    ['1', request('echo'), {}, option,
      'Callee onRemoteMessageRequest error, code is [string], data is [object], reply is [object], option is [object]'],
    [1, 'data', {}, option,
      'Callee onRemoteMessageRequest error, code is [number], data is [string], reply is [object], option is [object]'],
    [1, request('echo'), MessageSequence.create(), undefined,
      'Callee onRemoteMessageRequest error, code is [number], data is [object], reply is [object], option is [undefined]'],
    [1, request('missing'), MessageSequence.create(), option, 'Callee onRemoteMessageRequest error, get func is undefined'],
    [1, request('toString'), MessageSequence.create(), option, 'Callee onRemoteMessageRequest error, get func is undefined'],
  ];
  for (const [code, data, reply, opt, line] of rows) {
    consoleCapture.clear();
    assert.equal(callee.onRemoteMessageRequest(code, data, reply, opt), false, line);
    assert.equal(consoleCapture.lines().at(-1), line);
  }
  callee.callList = null;
  consoleCapture.clear();
  assert.equal(callee.onRemoteMessageRequest(1, request('echo'), MessageSequence.create(), option), false);
  assert.equal(consoleCapture.lines().at(-1), 'Callee onRemoteMessageRequest error, this.callList is nullptr');
});

test('the new start-up rule checks local callers for the permission', async (t) => {
  const request = () => {
    const data = MessageSequence.create();
    data.writeString('echo');
    new NoteParcelable(1, 'a').marshalling(data);
    return data;
  };
  const serve = (callee) => {
    const data = request();
    const reply = MessageSequence.create();
    const answer = callee.onRemoteMessageRequest(1, data, reply, new MessageOption());
    return { answer, data, reply };
  };

  await t.test('a local caller without the permission is refused before the method name is read', async () => {
    const { callee, caller } = connected();
    callee.setNewRuleFlag(true);
    rpcControl.script({ local: true, tokenId: 77 });
    const { answer, data, reply } = serve(callee);
    assert.equal(answer, false);
    assert.equal(data.getReadPosition(), 0);
    assert.equal(reply.getSize(), 0);
    assert.deepEqual(accessCtrlControl.verifyCalls, [{ tokenId: 77, permission: PERMISSION }]);
    assert.deepEqual(consoleCapture.lines().slice(1), ['Use new start up rule, check caller permission.',
      'Callee onRemoteMessageRequest error, the Caller does not have PERMISSION_ABILITY_BACKGROUND_COMMUNICATION']);
    await assert.rejects(caller.call('echo', new NoteParcelable()), { code: ERR_REQUEST_FAILED });
  });

  await t.test('a local caller with the permission is served', async () => {
    const { callee, caller } = connected();
    callee.setNewRuleFlag(true);
    rpcControl.script({ local: true, tokenId: 78 });
    accessCtrlControl.grant({ 78: [PERMISSION] });
    assert.equal(serve(callee).answer, true);
    await caller.call('echo', new NoteParcelable());
  });

  await t.test('with the rule off, or for a remote caller, nothing is verified', () => {
    for (const [flag, local] of [[false, true], [false, false], [true, false]]) {
      rpcControl.reset();
      accessCtrlControl.reset();
      const { callee } = connected();
      callee.setNewRuleFlag(flag);
      rpcControl.script({ local, tokenId: 9 });
      assert.equal(serve(callee).answer, true);
      assert.deepEqual(accessCtrlControl.verifyCalls, [], `rule ${flag}, local ${local}`);
      if (!flag) {
        assert.deepEqual(rpcControl.skeletonCalls, []);
      }
    }
  });
});

// The cloud-extension stubs over the rpc stand-in: every request code reaches
// the implementation's method of the same name with the arguments of its
// parcel, answers are written in the records' order, value buckets of every
// tag round-trip, and the cloud service stub refuses a foreign descriptor.
// Bad input, seeded (replay with MIVO_TEST_SEED=<printed seed>), always gets
// the error answer.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  MessageSequence, MessageOption, RemoteObject, useConsoleCapture, seedFromEnvironment, makeRandom,
} from '../../script_modules/tests/harness/index.mjs';
import { loadComponentModule } from './harness.mjs';

const { cloudExtension } = await loadComponentModule('data.cloudExtension');
const consoleLines = useConsoleCapture({ before, after, beforeEach });
const DESCRIPTOR = 'mivo.data.ICloudExtension';
const { FieldType } = cloudExtension;

// Request writing: items as [kind, value] pairs, kinds the sequence's own.
function sequence(items) {
  const data = new MessageSequence();
  for (const [kind, value] of items) {
    data[`write${kind}`](value);
  }
  return data;
}
const int = (value) => ['Int', value];
const str = (value) => ['String', value];
const bool = (value) => ['Boolean', value];
const long = (value) => ['Long', value];
const dbl = (value) => ['Double', value];

const ASSET = {
  name: 'a.jpg', uri: 'file://a', path: '/a', createTime: '1', modifyTime: '2', size: '3', status: 1, assetId: 'id',
  hash: 'h',
};
const assetItems = (asset) => [...['name', 'uri', 'path', 'createTime', 'modifyTime', 'size'].map((k) => str(asset[k])),
  int(asset.status), str(asset.assetId), str(asset.hash)];
const readAsset = (reply) => ({
  name: reply.readString(), uri: reply.readString(), path: reply.readString(), createTime: reply.readString(),
  modifyTime: reply.readString(), size: reply.readString(), status: reply.readInt(), assetId: reply.readString(),
  hash: reply.readString(),
});

// One entry per value tag: the items of the value and the value read back.
const VALUES = [
  [FieldType.NULL, [], null],
  [FieldType.NUMBER, [long(-42)], -42],
  [FieldType.REAL, [dbl(2.5)], 2.5],
  [FieldType.TEXT, [str('文本')], '文本'],
  [FieldType.BOOL, [bool(true)], true],
  [FieldType.BLOB, [int(3), int(0), int(127), int(255)], Uint8Array.from([0, 127, 255])],
  [FieldType.ASSET, assetItems(ASSET), ASSET],
  [FieldType.ASSETS, [int(2), ...assetItems(ASSET), ...assetItems({ ...ASSET, name: 'b' })], [ASSET, { ...ASSET, name: 'b' }]],
];
const bucketItems = () => [int(VALUES.length), ...VALUES.flatMap(([tag, items]) => [str(`k${tag}`), int(tag), ...items])];
const BUCKET = Object.fromEntries(VALUES.map(([tag, , value]) => [`k${tag}`, value]));
const DATABASE = [str('alias'), str('db'), int(1), str('t'), str('table'), int(1), str('f'), str('col'), int(3), bool(true),
  bool(false)];
const DATABASE_READ = {
  alias: 'alias', name: 'db', tables: [{ alias: 't', name: 'table', fields: [{ alias: 'f', colName: 'col', type: 3, primary: true, nullable: false }] }],
};
const PRIVILEGE = { writable: true, readable: true, creatable: false, deletable: false, shareable: true };
const PARTICIPANT = { identity: 'u1', role: 1, state: 2, privilege: PRIVILEGE, attachInfo: 'x' };
const participantItems = [str('u1'), int(1), int(2), ...Object.values(PRIVILEGE).map(bool), str('x')];
const readParticipant = (r) => ({
  identity: r.readString(), role: r.readInt(), state: r.readInt(),
  privilege: { writable: r.readBoolean(), readable: r.readBoolean(), creatable: r.readBoolean(),
    deletable: r.readBoolean(), shareable: r.readBoolean() },
  attachInfo: r.readString(),
});
const readResultHead = (r) => [r.readInt(), r.readString()];
const ok = (value) => ({ code: 0, description: 'ok', value });
const REMOTE = new RemoteObject('answer');

// [stub maker, code, method, request items, expected arguments, answer, reply reader, reply read back]
const REQUESTS = [
  ['createCloudServiceStub', 0, 'connectShareCenter', [int(100), str('app')], [100, 'app'], REMOTE,
    (r) => r.readRemoteObject(), REMOTE],
  ['createCloudServiceStub', 1, 'connectAssetLoader', [str('app'), ...DATABASE], ['app', DATABASE_READ], REMOTE,
    (r) => r.readRemoteObject(), REMOTE],
  ['createCloudServiceStub', 2, 'connectDB', [str('app'), ...DATABASE], ['app', DATABASE_READ], REMOTE,
    (r) => r.readRemoteObject(), REMOTE],
  ['createCloudServiceStub', 3, 'getAppBriefInfo', [], [], { app: { appId: 'i', bundleName: 'app', cloudSwitch: true, instanceId: 0 } },
    (r) => [r.readInt(), r.readString(), r.readString(), r.readString(), r.readBoolean(), r.readInt()], [1, 'app', 'i', 'app', true, 0]],
  ['createCloudServiceStub', 4, 'getServiceInfo', [], [],
    { enableCloud: true, id: 'acct', totalSpace: 2 ** 40, remainingSpace: 1024, user: 100 },
    (r) => [r.readBoolean(), r.readString(), r.readLong(), r.readLong(), r.readInt()], [true, 'acct', 2 ** 40, 1024, 100]],
  ['createCloudServiceStub', 5, 'getAppSchema', [str('app')], ['app'],
    ok({ version: 3, bundleName: 'app', databases: [DATABASE_READ] }),
    (r) => [...readResultHead(r), r.readInt(), r.readString(), r.readInt(), r.readString(), r.readString(), r.readInt(),
      r.readString(), r.readString(), r.readInt(), r.readString(), r.readString(), r.readInt(), r.readBoolean(), r.readBoolean()],
    [0, 'ok', 3, 'app', 1, 'alias', 'db', 1, 't', 'table', 1, 'f', 'col', 3, true, false]],
  ['createCloudServiceStub', 6, 'subscribe', [int(1), str('app'), int(1), ...DATABASE, long(500)],
    [{ app: [DATABASE_READ] }, 500], ok({ expirationTime: 500, subscribe: { app: { alias: 'sub1' } } }),
    (r) => [...readResultHead(r), r.readLong(), r.readInt(), r.readString(), r.readInt(), r.readString(), r.readString()],
    [0, 'ok', 500, 1, 'app', 1, 'alias', 'sub1']],
  ['createCloudServiceStub', 7, 'unsubscribe', [int(1), str('app'), int(2), str('s1'), str('s2')], [{ app: ['s1', 's2'] }], 0,
    (r) => r.readInt(), 0],
  ['createCloudDBStub', 0, 'generateId', [int(2)], [2], ok(['g1', 'g2']),
    (r) => [...readResultHead(r), r.readInt(), r.readString(), r.readString()], [0, 'ok', 2, 'g1', 'g2']],
  ['createCloudDBStub', 1, 'insert', [str('t'), int(1), ...bucketItems(), int(0)], ['t', [BUCKET], []], [ok({ n: 1 })],
    (r) => [r.readInt(), ...readResultHead(r), r.readInt(), r.readString(), r.readInt(), r.readLong()], [1, 0, 'ok', 1, 'n', 1, 1]],
  ['createCloudDBStub', 2, 'update', [str('t'), int(0), int(0)], ['t', [], []], [{ code: 4, description: 'locked' }],
    (r) => [r.readInt(), ...readResultHead(r)], [1, 4, 'locked']],
  ['createCloudDBStub', 3, 'delete', [str('t'), int(0)], ['t', []], [], (r) => r.readInt(), 0],
  ['createCloudDBStub', 4, 'query', [str('t'), int(1), str('f'), int(10), str('c0')], ['t', ['f'], 10, 'c0'],
    ok({ nextCursor: 'c1', hasMore: true, values: [{ f: 'v' }] }),
    (r) => [...readResultHead(r), r.readString(), r.readBoolean(), r.readInt(), r.readInt(), r.readString(), r.readInt(), r.readString()],
    [0, 'ok', 'c1', true, 1, 1, 'f', FieldType.TEXT, 'v']],
  ['createCloudDBStub', 5, 'lock', [], [], ok({ interval: 30, lockId: 7 }),
    (r) => [...readResultHead(r), r.readInt(), r.readInt()], [0, 'ok', 30, 7]],
  ['createCloudDBStub', 6, 'unlock', [int(7)], [7], 0, (r) => r.readInt(), 0],
  ['createCloudDBStub', 7, 'heartbeat', [int(7)], [7], ok({ interval: 30, lockId: 7 }),
    (r) => [...readResultHead(r), r.readInt(), r.readInt()], [0, 'ok', 30, 7]],
  ...[[0, 'download'], [1, 'upload']].map(([code, method]) => ['createAssetLoaderStub', code, method,
    [str('t'), str('gid'), int(1), str('k'), int(FieldType.TEXT), str('p'), int(1), ...assetItems(ASSET)],
    ['t', 'gid', { k: 'p' }, [ASSET]], [ok(ASSET)], (r) => [r.readInt(), ...readResultHead(r), readAsset(r)], [1, 0, 'ok', ASSET]]),
  ...[[0, 'share'], [1, 'unshare'], [3, 'changePrivilege']].map(([code, method]) => ['createShareServiceStub', code, method,
    [int(100), str('app'), str('res'), int(1), ...participantItems], [100, 'app', 'res', [PARTICIPANT]], ok([ok(PARTICIPANT)]),
    (r) => [...readResultHead(r), r.readInt(), ...readResultHead(r), readParticipant(r)], [0, 'ok', 1, 0, 'ok', PARTICIPANT]]),
  ['createShareServiceStub', 2, 'exit', [int(100), str('app'), str('res')], [100, 'app', 'res'], ok(),
    (r) => readResultHead(r), [0, 'ok']],
  ...[[4, 'queryParticipants'], [5, 'queryParticipantsByInvitation']].map(([code, method]) => ['createShareServiceStub', code,
    method, [int(100), str('app'), str('inv')], [100, 'app', 'inv'], ok([PARTICIPANT]),
    (r) => [...readResultHead(r), r.readInt(), readParticipant(r)], [0, 'ok', 1, PARTICIPANT]]),
  ['createShareServiceStub', 6, 'confirmInvitation', [int(100), str('app'), str('inv'), int(1)], [100, 'app', 'inv', 1],
    ok('res'), (r) => [...readResultHead(r), r.readString()], [0, 'ok', 'res']],
  ['createShareServiceStub', 7, 'changeConfirmation', [int(100), str('app'), str('res'), int(2)], [100, 'app', 'res', 2],
    { code: 1, description: 'no' }, (r) => readResultHead(r), [1, 'no']],
];

// An implementation recording every call and answering `answer`.
function implementation(answer, calls = []) {
  return new Proxy({}, {
    get: (_, method) => (...args) => {
      calls.push({ method, args });
      return answer;
    },
  });
}

function request(maker, items) {
  return sequence(maker === 'createCloudServiceStub' ? [str(DESCRIPTOR), ...items] : items);
}

test('each request code calls the method of its name and writes the answer in order', () => {
  for (const [maker, code, method, items, args, answer, readReply, expected] of REQUESTS) {
    const calls = [];
    const stub = cloudExtension[maker](implementation(answer, calls));
    assert.ok(stub instanceof globalThis.requireNapi('rpc').RemoteObject, maker);
    const reply = new MessageSequence();
    const option = new MessageOption();
    assert.equal(stub.onRemoteMessageRequest(code, request(maker, items), reply, option), true, `${maker} ${method}`);
    assert.deepEqual(calls, [{ method, args }], `${maker} ${method}`);
    assert.deepEqual(readReply(reply), expected, `${maker} ${method} reply`);
    assert.equal(reply.getReadPosition(), reply.getSize(), `${maker} ${method}: reply has more than read`);
  }
  // Every code of the four tables is covered above.
  const covered = (maker) => REQUESTS.filter(([m]) => m === maker).map(([, code]) => code).sort();
  assert.deepEqual(covered('createCloudServiceStub'), [0, 1, 2, 3, 4, 5, 6, 7]);
  assert.deepEqual(covered('createCloudDBStub'), [0, 1, 2, 3, 4, 5, 6, 7]);
  assert.deepEqual(covered('createAssetLoaderStub'), [0, 1]);
  assert.deepEqual(covered('createShareServiceStub'), [0, 1, 2, 3, 4, 5, 6, 7]);
});

test('value buckets of every tag round-trip through a stub', () => {
  let seen;
  const stub = cloudExtension.createCloudDBStub({ insert: (table, values) => { seen = values; return [ok(values[0])]; } });
  const data = sequence([str('t'), int(1), ...bucketItems(), int(0)]);
  const reply = new MessageSequence();
  assert.equal(stub.onRemoteMessageRequest(1, data, reply, new MessageOption()), true);
  assert.deepEqual(seen, [BUCKET]);
  // The reply's bucket holds the request's bytes from the entry count on.
  const expected = sequence(bucketItems());
  assert.equal(reply.readInt(), 1);
  assert.deepEqual(readResultHead(reply), [0, 'ok']);
  const rest = reply.bytes.slice(reply.getReadPosition(), reply.getSize());
  assert.deepEqual(rest, expected.bytes.slice(0, expected.getSize()));
});

test('the cloud service stub sets the wait time and refuses a foreign descriptor', () => {
  for (const token of ['other.descriptor', '', null]) {
    const calls = [];
    const stub = cloudExtension.createCloudServiceStub(implementation({ enableCloud: true }, calls));
    const data = token === null ? new MessageSequence() : sequence([str(token)]);
    const option = new MessageOption();
    assert.equal(stub.onRemoteMessageRequest(4, data, new MessageSequence(), option), false, String(token));
    assert.equal(option.getWaitTime(), 1000);
    assert.deepEqual(calls, [], String(token));
  }
  assert.equal(consoleLines.lines('error').length, 3);
});

test('an async implementation answers once it settles; failures answer false', async () => {
  const stub = cloudExtension.createCloudDBStub({
    unlock: async (lockId) => lockId,
    lock: async () => { throw new Error('offline'); },
    heartbeat: () => ({ code: 'zero' }),
  });
  const reply = new MessageSequence();
  assert.equal(await stub.onRemoteMessageRequest(6, sequence([int(9)]), reply, new MessageOption()), true);
  assert.equal(reply.readInt(), 9);
  assert.equal(await stub.onRemoteMessageRequest(5, new MessageSequence(), new MessageSequence(), new MessageOption()), false);
  // A code that is not a number, an unknown code, a method the implementation lacks.
  assert.equal(stub.onRemoteMessageRequest(7, sequence([int(9)]), new MessageSequence(), new MessageOption()), false);
  assert.equal(stub.onRemoteMessageRequest(99, new MessageSequence(), new MessageSequence(), new MessageOption()), false);
  assert.equal(stub.onRemoteMessageRequest(0, sequence([int(1)]), new MessageSequence(), new MessageOption()), false);
  assert.equal(consoleLines.lines('error').length, 4);
  assert.throws(() => cloudExtension.createAssetLoaderStub(null), /needs an implementation object/);
});

test('a count larger than the bytes left is refused before any loop', () => {
  let reads = 0;
  const data = sequence([str('t'), int(0x7fffffff)]);
  const readString = data.readString.bind(data);
  data.readString = () => { reads++; return readString(); };
  const stub = cloudExtension.createCloudDBStub(implementation([]));
  assert.equal(stub.onRemoteMessageRequest(3, data, new MessageSequence(), new MessageOption()), false);
  assert.equal(reads, 1);  // the table name only
  assert.match(consoleLines.lines('error')[0], /count 2147483647 does not fit/);
});

// Random requests: codes, tags, counts and truncations. Each must answer
// (true or false) without throwing, within a bound on the reads it makes.
const FIXED_INPUTS = [
  { maker: 'createCloudDBStub', code: 1, words: [1, 116, 1, 1, 107, 5, 1000000] },
  { maker: 'createAssetLoaderStub', code: 0, words: [0, 0, 0, 0, -1] },
];

function randomInput(random) {
  const maker = random.pick(['createCloudServiceStub', 'createCloudDBStub', 'createAssetLoaderStub', 'createShareServiceStub']);
  const code = random.chance(0.1) ? random.int(-5, 1000) : random.int(0, 7);
  const words = Array.from({ length: random.int(0, 24) }, () => (random.chance(0.5) ? random.int(-2, 9)
    : random.pick([0x7fffffff, -0x80000000, 1 << 20, random.int(0, 0xffff)])));
  return { maker, code, words };
}

function runInput({ maker, code, words }) {
  const items = words.map(int);
  const stub = cloudExtension[maker](implementation(ok([])));
  const data = request(maker, items);
  // Reads made by the stub, not those a read makes of its own.
  let reads = 0;
  let depth = 0;
  for (const name of ['readInt', 'readString', 'readLong', 'readDouble', 'readBoolean']) {
    const original = data[name].bind(data);
    data[name] = () => {
      reads += depth === 0 ? 1 : 0;
      depth++;
      try {
        return original();
      } finally {
        depth--;
      }
    };
  }
  const answer = stub.onRemoteMessageRequest(code, data, new MessageSequence(), new MessageOption());
  assert.ok(answer === true || answer === false, JSON.stringify({ maker, code, words }));
  assert.ok(reads <= words.length + 2, `${JSON.stringify({ maker, code, words })}: ${reads} reads`);
}

test('random requests get an answer, never an exception', () => {
  const seed = seedFromEnvironment();
  console.log(`seed ${seed}`);
  FIXED_INPUTS.forEach(runInput);
  const random = makeRandom(seed);
  for (let round = 0; round < 500; round++) {
    runInput(randomInput(random));
  }
});

test('a request sent through the rpc driver reaches the stub and its answer comes back', async () => {
  const stub = cloudExtension.createCloudServiceStub({
    getServiceInfo: () => ({ enableCloud: false, id: 'x', totalSpace: 10, remainingSpace: 5, user: 1 }),
  });
  const data = sequence([str(DESCRIPTOR)]);
  const reply = new MessageSequence();
  const result = await stub.sendMessageRequest(4, data, reply, new MessageOption());
  assert.equal(result.errCode, 0);
  assert.deepEqual([reply.readBoolean(), reply.readString(), reply.readLong(), reply.readLong(), reply.readInt()],
    [false, 'x', 10, 5, 1]);
  const refused = await stub.sendMessageRequest(4, sequence([str('someone.else')]), new MessageSequence(), new MessageOption());
  assert.notEqual(refused.errCode, 0);
});

test('a bucket key "__proto__" stays a plain entry', () => {
  let seen;
  const stub = cloudExtension.createCloudDBStub({ delete: (table, buckets) => { seen = buckets; return []; } });
  const data = sequence([str('t'), int(1), int(2), str('__proto__'), int(FieldType.TEXT), str('x'), str('constructor'),
    int(FieldType.BOOL), bool(true)]);
  assert.equal(stub.onRemoteMessageRequest(3, data, new MessageSequence(), new MessageOption()), true);
  assert.equal(Object.getPrototypeOf(seen[0]), Object.prototype);
  assert.deepEqual(Object.keys(seen[0]), ['__proto__', 'constructor']);
  assert.equal(seen[0].constructor, true);
});

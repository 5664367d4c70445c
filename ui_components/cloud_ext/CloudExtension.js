/*
 * Mivo module "data.cloudExtension": the IPC stubs through which an
 * application's cloud extension serves the platform's cloud synchronisation.
 * Each stub reads a request's arguments, calls the implementation's method of
 * the same name and writes the result back.
 *
 * Parcel layouts (int32, int64, double, bool and string are the sequence's
 * own items; "count" is an int32 checked against the bytes left before any
 * loop, since every item takes at least one word):
 *   field        string alias, string colName, int32 type, bool primary, bool nullable
 *   table        string alias, string name, count, fields
 *   database     string alias, string name, count, tables
 *   schema       int32 version, string bundleName, count, databases
 *   asset        string name, uri, path, createTime, modifyTime, size;
 *                int32 status; string assetId, hash
 *   value        int32 FieldType tag, then: nothing | int64 | double | string |
 *                bool | count, that many int32 bytes | asset | count, assets
 *   bucket       count, then per entry string key and a value
 *   privilege    bool writable, readable, creatable, deletable, shareable
 *   participant  string identity, int32 role, int32 state, privilege, string attachInfo
 *   service      bool enableCloud, string id, int64 totalSpace, int64 remainingSpace, int32 user
 *   cloud data   string nextCursor, bool hasMore, count, buckets
 *   results      int32 code, string description, then the values
 *   lock info    int32 interval, int32 lockId
 *   brief info   string appId, string bundleName, bool cloudSwitch, int32 instanceId
 * A failed read, an unknown code or a throwing implementation answers false,
 * the IPC error answer, with a log line.
 */
const rpc = globalThis.requireNapi('rpc');
// The value buckets the stubs carry are the relational store's.
const relationalStore = globalThis.requireNapi('data.relationalStore');

const ASSET_NORMAL = 1;
const INVALID_STATE = -1;
const INVALID_STR = '';
// The wait time the cloud service stub sets on each request's option.
const CLOUD_SERVICE_WAIT_TIME = 1000;
// The cloud service's interface descriptor: the platform's synchronisation
// service writes it as the request's interface token.
const CLOUD_SERVICE_DESCRIPTOR = 'mivo.data.ICloudExtension';
const CLOUD_DB_DESCRIPTOR = 'mivo.data.ICloudDb';
const ASSET_LOADER_DESCRIPTOR = 'mivo.data.IAssetLoader';
const SHARE_CENTER_DESCRIPTOR = 'mivo.data.IShareCenter';
// Every parcel item takes at least one word.
const MIN_ITEM_BYTES = 4;

const ErrorCode = Object.freeze({
  SUCCESS: 0, UNKNOWN_ERROR: 1, NETWORK_ERROR: 2, CLOUD_DISABLED: 3, LOCKED_BY_OTHERS: 4,
  RECORD_LIMIT_EXCEEDED: 5, NO_SPACE_FOR_ASSET: 6,
});

const FieldType = Object.freeze({
  NULL: 0, NUMBER: 1, REAL: 2, TEXT: 3, BOOL: 4, BLOB: 5, ASSET: 6, ASSETS: 7,
});

const CloudServiceRequestCode = Object.freeze({
  ConnectShareCenter: 0, ConnectAssetLoader: 1, ConnectDatabase: 2, GetAppBriefInfo: 3, GetServiceInfo: 4,
  GetAppSchema: 5, Subscribe: 6, Unsubscribe: 7,
});
const CloudDbRequestCode = Object.freeze({
  GenerateIds: 0, Insert: 1, Update: 2, Delete: 3, Query: 4, Lock: 5, Unlock: 6, Heartbeat: 7,
});
const AssetLoaderRequestCode = Object.freeze({ Download: 0, Upload: 1 });
const ShareCenterRequestCode = Object.freeze({
  Share: 0, Unshare: 1, Exit: 2, ChangePrivilege: 3, QueryParticipants: 4, QueryParticipantsByInvitation: 5,
  ConfirmInvitation: 6, ChangeConfirmation: 7,
});

class ParcelError extends Error {}

function fail(message) {
  throw new ParcelError(message);
}

// ---- unmarshalling ----

function remaining(data) {
  return data.getSize() - data.getReadPosition();
}

function readCount(data, what) {
  const count = data.readInt();
  if (count < 0 || count * MIN_ITEM_BYTES > remaining(data)) {
    fail(`${what} count ${count} does not fit in the ${remaining(data)} bytes left`);
  }
  return count;
}

function readArray(data, what, readOne) {
  const count = readCount(data, what);
  const items = [];
  for (let i = 0; i < count; i++) {
    items.push(readOne(data));
  }
  return items;
}

function readField(data) {
  return {
    alias: data.readString(), colName: data.readString(), type: data.readInt(), primary: data.readBoolean(),
    nullable: data.readBoolean(),
  };
}

function readTable(data) {
  return { alias: data.readString(), name: data.readString(), fields: readArray(data, 'field', readField) };
}

function readDatabase(data) {
  return { alias: data.readString(), name: data.readString(), tables: readArray(data, 'table', readTable) };
}

function readAsset(data) {
  return {
    name: data.readString(), uri: data.readString(), path: data.readString(), createTime: data.readString(),
    modifyTime: data.readString(), size: data.readString(), status: data.readInt(), assetId: data.readString(),
    hash: data.readString(),
  };
}

function readValue(data) {
  const tag = data.readInt();
  switch (tag) {
    case FieldType.NULL: return null;
    case FieldType.NUMBER: return data.readLong();
    case FieldType.REAL: return data.readDouble();
    case FieldType.TEXT: return data.readString();
    case FieldType.BOOL: return data.readBoolean();
    case FieldType.BLOB: return Uint8Array.from(readArray(data, 'blob byte', (from) => from.readInt()));
    case FieldType.ASSET: return readAsset(data);
    case FieldType.ASSETS: return readArray(data, 'asset', readAsset);
    default: return fail(`unknown value tag ${tag}`);
  }
}

function readBucket(data) {
  const bucket = {};
  const count = readCount(data, 'bucket entry');
  for (let i = 0; i < count; i++) {
    setEntry(bucket, data.readString(), readValue(data));
  }
  return bucket;
}

// Only "__proto__" is no plain entry when assigned.
function setEntry(object, key, value) {
  if (key === '__proto__') {
    Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
  } else {
    object[key] = value;
  }
}

function readPrivilege(data) {
  return {
    writable: data.readBoolean(), readable: data.readBoolean(), creatable: data.readBoolean(),
    deletable: data.readBoolean(), shareable: data.readBoolean(),
  };
}

function readParticipant(data) {
  return {
    identity: data.readString(), role: data.readInt(), state: data.readInt(), privilege: readPrivilege(data),
    attachInfo: data.readString(),
  };
}

function readString(data) {
  return data.readString();
}

// Per bundle name, an array read by `readOne`.
function readRecord(data, readOne) {
  const record = {};
  const count = readCount(data, 'record entry');
  for (let i = 0; i < count; i++) {
    setEntry(record, data.readString(), readArray(data, 'record item', readOne));
  }
  return record;
}

// ---- marshalling ----

function need(value, type, what) {
  if (typeof value !== type) {
    fail(`${what} is not a ${type}`);
  }
  return value;
}

function text(value) {
  return value === undefined || value === null ? INVALID_STR : String(value);
}

function writeArray(reply, items, what, writeOne) {
  if (!Array.isArray(items)) {
    fail(`${what} list is not an array`);
  }
  reply.writeInt(items.length);
  for (const item of items) {
    writeOne(reply, item);
  }
}

function writeField(reply, field) {
  reply.writeString(text(field.alias));
  reply.writeString(text(field.colName));
  reply.writeInt(need(field.type, 'number', 'field type'));
  reply.writeBoolean(Boolean(field.primary));
  reply.writeBoolean(Boolean(field.nullable));
}

function writeTable(reply, table) {
  reply.writeString(text(table.alias));
  reply.writeString(text(table.name));
  writeArray(reply, table.fields ?? [], 'field', writeField);
}

function writeDatabase(reply, database) {
  reply.writeString(text(database.alias));
  reply.writeString(text(database.name));
  writeArray(reply, database.tables ?? [], 'table', writeTable);
}

function writeSchema(reply, schema) {
  reply.writeInt(need(schema.version, 'number', 'schema version'));
  reply.writeString(text(schema.bundleName));
  writeArray(reply, schema.databases ?? [], 'database', writeDatabase);
}

function writeAsset(reply, asset) {
  if (typeof asset !== 'object' || asset === null) {
    fail('asset is not an object');
  }
  for (const key of ['name', 'uri', 'path', 'createTime', 'modifyTime', 'size']) {
    reply.writeString(text(asset[key]));
  }
  reply.writeInt(asset.status ?? ASSET_NORMAL);
  reply.writeString(text(asset.assetId));
  reply.writeString(text(asset.hash));
}

function isAsset(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !ArrayBuffer.isView(value) &&
    typeof value.uri === 'string';
}

// A whole number is a NUMBER, any other number a REAL.
function writeValue(reply, value) {
  if (value === null || value === undefined) {
    reply.writeInt(FieldType.NULL);
  } else if (typeof value === 'number' || typeof value === 'bigint') {
    if (typeof value === 'bigint' || Number.isInteger(value)) {
      reply.writeInt(FieldType.NUMBER);
      reply.writeLong(Number(value));
    } else {
      reply.writeInt(FieldType.REAL);
      reply.writeDouble(value);
    }
  } else if (typeof value === 'string') {
    reply.writeInt(FieldType.TEXT);
    reply.writeString(value);
  } else if (typeof value === 'boolean') {
    reply.writeInt(FieldType.BOOL);
    reply.writeBoolean(value);
  } else if (value instanceof Uint8Array) {
    reply.writeInt(FieldType.BLOB);
    reply.writeInt(value.length);
    for (const byte of value) {
      reply.writeInt(byte);
    }
  } else if (Array.isArray(value) && value.every(isAsset)) {
    reply.writeInt(FieldType.ASSETS);
    writeArray(reply, value, 'asset', writeAsset);
  } else if (isAsset(value)) {
    reply.writeInt(FieldType.ASSET);
    writeAsset(reply, value);
  } else {
    fail('a bucket value of no field type');
  }
}

function writeBucket(reply, bucket) {
  if (typeof bucket !== 'object' || bucket === null) {
    fail('value bucket is not an object');
  }
  const entries = Object.entries(bucket);
  reply.writeInt(entries.length);
  for (const [key, value] of entries) {
    reply.writeString(key);
    writeValue(reply, value);
  }
}

function writePrivilege(reply, privilege = {}) {
  for (const key of ['writable', 'readable', 'creatable', 'deletable', 'shareable']) {
    reply.writeBoolean(Boolean(privilege[key]));
  }
}

function writeParticipant(reply, participant) {
  reply.writeString(text(participant.identity));
  reply.writeInt(participant.role ?? INVALID_STATE);
  reply.writeInt(participant.state ?? INVALID_STATE);
  writePrivilege(reply, participant.privilege);
  reply.writeString(text(participant.attachInfo));
}

function writeServiceInfo(reply, info) {
  reply.writeBoolean(Boolean(info.enableCloud));
  reply.writeString(text(info.id));
  reply.writeLong(need(info.totalSpace, 'number', 'totalSpace'));
  reply.writeLong(need(info.remainingSpace, 'number', 'remainingSpace'));
  reply.writeInt(need(info.user, 'number', 'user'));
}

function writeCloudData(reply, cloudData = {}) {
  reply.writeString(text(cloudData.nextCursor));
  reply.writeBoolean(Boolean(cloudData.hasMore));
  writeArray(reply, cloudData.values ?? [], 'bucket', writeBucket);
}

function writeLockInfo(reply, lockInfo = {}) {
  reply.writeInt(lockInfo.interval ?? INVALID_STATE);
  reply.writeInt(lockInfo.lockId ?? INVALID_STATE);
}

// A result: its code and description, then its value when it succeeded.
function writeResult(writeValueOf) {
  return (reply, result) => {
    if (typeof result !== 'object' || result === null) {
      fail('result is not an object');
    }
    reply.writeInt(need(result.code, 'number', 'result code'));
    reply.writeString(text(result.description));
    if (result.code === ErrorCode.SUCCESS && writeValueOf) {
      writeValueOf(reply, result.value);
    }
  };
}

function writeCode(reply, code) {
  reply.writeInt(need(code, 'number', 'error code'));
}

function writeRemote(reply, object) {
  if (!(object instanceof rpc.RemoteObject)) {
    fail('connect answer is not a remote object');
  }
  reply.writeRemoteObject(object);
}

function writeRecord(reply, record, writeOne) {
  if (typeof record !== 'object' || record === null) {
    fail('record is not an object');
  }
  const entries = Object.entries(record);
  reply.writeInt(entries.length);
  for (const [key, value] of entries) {
    reply.writeString(key);
    writeOne(reply, value);
  }
}

function writeBriefInfo(reply, info) {
  reply.writeString(text(info.appId));
  reply.writeString(text(info.bundleName));
  reply.writeBoolean(Boolean(info.cloudSwitch));
  reply.writeInt(info.instanceId ?? 0);
}

function writeSubscribeInfo(reply, info) {
  reply.writeLong(need(info.expirationTime, 'number', 'expirationTime'));
  writeRecord(reply, info.subscribe ?? {}, (to, ids) => writeRecord(to, ids, (into, id) => into.writeString(text(id))));
}

// ---- dispatch ----

const readBuckets = (data) => readArray(data, 'bucket', readBucket);
const writeBuckets = (reply, buckets) => writeArray(reply, buckets, 'bucket', writeBucket);
const writeResultList = (writeOne) => (reply, results) => writeArray(reply, results, 'result', writeResult(writeOne));

// Calls `entry.method` of the implementation with the arguments read and
// writes its answer; a promise answers once it settles.
function dispatch(stub, table, code, data, reply) {
  const entry = table.get(code);
  if (entry === undefined) {
    console.error(`${stub.constructor.name}: unknown request code ${String(code)}`);
    return false;
  }
  const implementation = stub.implementation;
  let args;
  try {
    args = entry.read(data);
  } catch (error) {
    console.error(`${stub.constructor.name}: cannot read the ${entry.method} request: ${error.message}`);
    return false;
  }
  if (typeof implementation?.[entry.method] !== 'function') {
    console.error(`${stub.constructor.name}: the implementation has no ${entry.method}`);
    return false;
  }
  const write = (result) => {
    try {
      entry.write(reply, result);
      return true;
    } catch (error) {
      console.error(`${stub.constructor.name}: cannot write the ${entry.method} answer: ${error.message}`);
      return false;
    }
  };
  const failed = (error) => {
    console.error(`${stub.constructor.name}: ${entry.method} failed: ${error?.message ?? error}`);
    return false;
  };
  let answer;
  try {
    answer = implementation[entry.method](...args);
  } catch (error) {
    return failed(error);
  }
  if (answer !== null && typeof answer === 'object' && typeof answer.then === 'function') {
    return Promise.resolve(answer).then(write, failed);
  }
  return write(answer);
}

function requestTable(codes, entries) {
  const table = new Map();
  for (const [name, code] of Object.entries(codes)) {
    table.set(code, entries[name]);
  }
  return table;
}

const NO_ARGUMENTS = () => [];

const CLOUD_SERVICE_REQUESTS = requestTable(CloudServiceRequestCode, {
  ConnectShareCenter: { method: 'connectShareCenter', read: (d) => [d.readInt(), d.readString()], write: writeRemote },
  ConnectAssetLoader: {
    method: 'connectAssetLoader', read: (d) => [d.readString(), readDatabase(d)], write: writeRemote,
  },
  ConnectDatabase: { method: 'connectDB', read: (d) => [d.readString(), readDatabase(d)], write: writeRemote },
  GetAppBriefInfo: {
    method: 'getAppBriefInfo', read: NO_ARGUMENTS, write: (r, v) => writeRecord(r, v, writeBriefInfo),
  },
  GetServiceInfo: { method: 'getServiceInfo', read: NO_ARGUMENTS, write: writeServiceInfo },
  GetAppSchema: { method: 'getAppSchema', read: (d) => [d.readString()], write: writeResult(writeSchema) },
  Subscribe: {
    method: 'subscribe', read: (d) => [readRecord(d, readDatabase), d.readLong()],
    write: writeResult(writeSubscribeInfo),
  },
  Unsubscribe: { method: 'unsubscribe', read: (d) => [readRecord(d, readString)], write: writeCode },
});

const CLOUD_DB_REQUESTS = requestTable(CloudDbRequestCode, {
  GenerateIds: {
    method: 'generateId', read: (d) => [d.readInt()],
    write: writeResult((r, ids) => writeArray(r, ids, 'id', (to, id) => to.writeString(text(id)))),
  },
  Insert: { method: 'insert', read: (d) => [d.readString(), readBuckets(d), readBuckets(d)], write: writeResultList(writeBucket) },
  Update: { method: 'update', read: (d) => [d.readString(), readBuckets(d), readBuckets(d)], write: writeResultList(writeBucket) },
  Delete: { method: 'delete', read: (d) => [d.readString(), readBuckets(d)], write: writeResultList(writeBucket) },
  Query: {
    method: 'query', read: (d) => [d.readString(), readArray(d, 'field', readString), d.readInt(), d.readString()],
    write: writeResult(writeCloudData),
  },
  Lock: { method: 'lock', read: NO_ARGUMENTS, write: writeResult(writeLockInfo) },
  Unlock: { method: 'unlock', read: (d) => [d.readInt()], write: writeCode },
  Heartbeat: { method: 'heartbeat', read: (d) => [d.readInt()], write: writeResult(writeLockInfo) },
});

const readAssetRequest = (d) => [d.readString(), d.readString(), readBucket(d), readArray(d, 'asset', readAsset)];
const ASSET_LOADER_REQUESTS = requestTable(AssetLoaderRequestCode, {
  Download: { method: 'download', read: readAssetRequest, write: writeResultList(writeAsset) },
  Upload: { method: 'upload', read: readAssetRequest, write: writeResultList(writeAsset) },
});

const readParticipants = (d) => readArray(d, 'participant', readParticipant);
const writeParticipants = (r, list) => writeArray(r, list, 'participant', writeParticipant);
const SHARE_CENTER_REQUESTS = requestTable(ShareCenterRequestCode, {
  Share: {
    method: 'share', read: (d) => [d.readInt(), d.readString(), d.readString(), readParticipants(d)],
    write: writeResult(writeResultList(writeParticipant)),
  },
  Unshare: {
    method: 'unshare', read: (d) => [d.readInt(), d.readString(), d.readString(), readParticipants(d)],
    write: writeResult(writeResultList(writeParticipant)),
  },
  Exit: { method: 'exit', read: (d) => [d.readInt(), d.readString(), d.readString()], write: writeResult() },
  ChangePrivilege: {
    method: 'changePrivilege', read: (d) => [d.readInt(), d.readString(), d.readString(), readParticipants(d)],
    write: writeResult(writeResultList(writeParticipant)),
  },
  QueryParticipants: {
    method: 'queryParticipants', read: (d) => [d.readInt(), d.readString(), d.readString()],
    write: writeResult(writeParticipants),
  },
  QueryParticipantsByInvitation: {
    method: 'queryParticipantsByInvitation', read: (d) => [d.readInt(), d.readString(), d.readString()],
    write: writeResult(writeParticipants),
  },
  ConfirmInvitation: {
    method: 'confirmInvitation', read: (d) => [d.readInt(), d.readString(), d.readString(), d.readInt()],
    write: writeResult((r, resource) => r.writeString(text(resource))),
  },
  ChangeConfirmation: {
    method: 'changeConfirmation', read: (d) => [d.readInt(), d.readString(), d.readString(), d.readInt()],
    write: writeResult(),
  },
});

class CloudServiceStub extends rpc.RemoteObject {
  constructor(cloudService) {
    super(CLOUD_SERVICE_DESCRIPTOR);
    this.implementation = cloudService;
  }

  onRemoteMessageRequest(code, data, reply, option) {
    option?.setWaitTime?.(CLOUD_SERVICE_WAIT_TIME);
    let token;
    try {
      token = data.readInterfaceToken();
    } catch (error) {
      console.error(`CloudServiceStub: cannot read the interface descriptor: ${error.message}`);
      return false;
    }
    if (token !== CLOUD_SERVICE_DESCRIPTOR) {
      console.error(`CloudServiceStub: refused a request for the interface "${token}"`);
      return false;
    }
    return dispatch(this, CLOUD_SERVICE_REQUESTS, code, data, reply);
  }
}

class CloudDbStub extends rpc.RemoteObject {
  constructor(cloudDb) {
    super(CLOUD_DB_DESCRIPTOR);
    this.implementation = cloudDb;
  }

  onRemoteMessageRequest(code, data, reply, option) {
    return dispatch(this, CLOUD_DB_REQUESTS, code, data, reply);
  }
}

class AssetLoaderStub extends rpc.RemoteObject {
  constructor(assetLoader) {
    super(ASSET_LOADER_DESCRIPTOR);
    this.implementation = assetLoader;
  }

  onRemoteMessageRequest(code, data, reply, option) {
    return dispatch(this, ASSET_LOADER_REQUESTS, code, data, reply);
  }
}

class ShareCenterStub extends rpc.RemoteObject {
  constructor(shareCenter) {
    super(SHARE_CENTER_DESCRIPTOR);
    this.implementation = shareCenter;
  }

  onRemoteMessageRequest(code, data, reply, option) {
    return dispatch(this, SHARE_CENTER_REQUESTS, code, data, reply);
  }
}

function createStub(Stub, implementation, what) {
  if (typeof implementation !== 'object' || implementation === null) {
    throw new TypeError(`${what} needs an implementation object`);
  }
  return new Stub(implementation);
}

export const cloudExtension = Object.freeze({
  FieldType,
  ErrorCode,
  createCloudServiceStub: (cloudService) => createStub(CloudServiceStub, cloudService, 'createCloudServiceStub'),
  createCloudDBStub: (cloudDb) => createStub(CloudDbStub, cloudDb, 'createCloudDBStub'),
  createAssetLoaderStub: (assetLoader) => createStub(AssetLoaderStub, assetLoader, 'createAssetLoaderStub'),
  createShareServiceStub: (shareCenter) => createStub(ShareCenterStub, shareCenter, 'createShareServiceStub'),
});

export default { cloudExtension };

// A stand-in for the platform's "rpc" script module: sequences with a real
// byte buffer, remote objects that deliver requests to their own handler on
// a later turn, and an IPCSkeleton whose answers each test scripts.

// errCode of a request whose handler threw or did not answer true.
export const ERR_REQUEST_FAILED = 1900003;
const ERR_INVALID_PARAM = 401;

class RpcError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

const WORD = 4;

export class MessageSequence {
  constructor() {
    this.bytes = new Uint8Array(64);
    this.size = 0;
    this.readPosition = 0;
    this.objects = [];
    this.reclaimed = false;
  }

  static create() {
    return new MessageSequence();
  }

  checkLive() {
    if (this.reclaimed) {
      throw new RpcError(ERR_INVALID_PARAM, 'MessageSequence used after reclaim');
    }
  }

  reclaim() {
    this.checkLive();
    this.reclaimed = true;
    this.bytes = new Uint8Array(0);
    this.objects = [];
  }

  getSize() {
    this.checkLive();
    return this.size;
  }

  getWritePosition() {
    this.checkLive();
    return this.size;
  }

  getReadPosition() {
    this.checkLive();
    return this.readPosition;
  }

  rewindRead(position) {
    this.checkLive();
    if (!Number.isInteger(position) || position < 0 || position > this.size || position % WORD !== 0) {
      throw new RpcError(ERR_INVALID_PARAM, `rewindRead(${position}) outside 0..${this.size}`);
    }
    this.readPosition = position;
  }

  // Reserves `length` bytes rounded up to whole words and returns their offset.
  reserve(length) {
    this.checkLive();
    const padded = Math.ceil(length / WORD) * WORD;
    if (this.size + padded > this.bytes.length) {
      const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.size + padded));
      grown.set(this.bytes.subarray(0, this.size));
      this.bytes = grown;
    }
    const offset = this.size;
    this.bytes.fill(0, offset, offset + padded);
    this.size += padded;
    return offset;
  }

  // Takes `length` bytes rounded up to whole words for reading.
  take(length) {
    this.checkLive();
    const padded = Math.ceil(length / WORD) * WORD;
    if (this.readPosition + padded > this.size) {
      throw new RpcError(ERR_INVALID_PARAM,
        `read of ${padded} bytes at ${this.readPosition} past the end (${this.size})`);
    }
    const offset = this.readPosition;
    this.readPosition += padded;
    return offset;
  }

  view() {
    return new DataView(this.bytes.buffer, this.bytes.byteOffset, this.bytes.byteLength);
  }

  writeInt(value) {
    checkType(value, 'number', 'writeInt');
    const offset = this.reserve(4);
    this.view().setInt32(offset, value, true);
  }

  readInt() {
    const offset = this.take(4);
    return this.view().getInt32(offset, true);
  }

  writeLong(value) {
    checkType(value, 'number', 'writeLong');
    const offset = this.reserve(8);
    this.view().setBigInt64(offset, BigInt.asIntN(64, BigInt(Math.trunc(value) || 0)), true);
  }

  readLong() {
    const offset = this.take(8);
    return Number(this.view().getBigInt64(offset, true));
  }

  writeBoolean(value) {
    checkType(value, 'boolean', 'writeBoolean');
    this.writeInt(value ? 1 : 0);
  }

  readBoolean() {
    return this.readInt() !== 0;
  }

  writeDouble(value) {
    checkType(value, 'number', 'writeDouble');
    const offset = this.reserve(8);
    this.view().setFloat64(offset, value, true);
  }

  readDouble() {
    const offset = this.take(8);
    return this.view().getFloat64(offset, true);
  }

  // Length in UTF-16 units, the units, one zero unit, padded to a word.
  writeString(value) {
    checkType(value, 'string', 'writeString');
    this.writeInt(value.length);
    const offset = this.reserve((value.length + 1) * 2);
    const view = this.view();
    for (let i = 0; i < value.length; i++) {
      view.setUint16(offset + i * 2, value.charCodeAt(i), true);
    }
  }

  readString() {
    const start = this.readPosition;
    const length = this.readInt();
    if (length < 0 || (length + 1) * 2 > this.size - this.readPosition) {
      this.readPosition = start;
      throw new RpcError(ERR_INVALID_PARAM, `string of ${length} units at ${start} does not fit`);
    }
    const offset = this.take((length + 1) * 2);
    const view = this.view();
    let text = '';
    for (let i = 0; i < length; i++) {
      text += String.fromCharCode(view.getUint16(offset + i * 2, true));
    }
    return text;
  }

  writeInterfaceToken(token) {
    checkType(token, 'string', 'writeInterfaceToken');
    this.writeString(token);
  }

  readInterfaceToken() {
    return this.readString();
  }

  writeParcelable(parcelable) {
    this.checkLive();
    if (typeof parcelable !== 'object' || parcelable === null || typeof parcelable.marshalling !== 'function') {
      throw new RpcError(ERR_INVALID_PARAM, 'writeParcelable needs an object with marshalling()');
    }
    if (parcelable.marshalling(this) === false) {
      throw new RpcError(ERR_INVALID_PARAM, 'marshalling() answered false');
    }
  }

  readParcelable(parcelable) {
    this.checkLive();
    if (typeof parcelable !== 'object' || parcelable === null || typeof parcelable.unmarshalling !== 'function') {
      throw new RpcError(ERR_INVALID_PARAM, 'readParcelable needs an object with unmarshalling()');
    }
    if (parcelable.unmarshalling(this) === false) {
      throw new RpcError(ERR_INVALID_PARAM, 'unmarshalling() answered false');
    }
  }

  writeRemoteObject(object) {
    this.checkLive();
    if (!(object instanceof RemoteObject)) {
      throw new RpcError(ERR_INVALID_PARAM, 'writeRemoteObject needs a RemoteObject');
    }
    this.objects.push(object);
    this.writeInt(this.objects.length - 1);
  }

  readRemoteObject() {
    const index = this.readInt();
    if (index < 0 || index >= this.objects.length) {
      throw new RpcError(ERR_INVALID_PARAM, `no remote object ${index} in the sequence`);
    }
    return this.objects[index];
  }

  // A fresh sequence with the same bytes and objects, read from the start.
  copy() {
    this.checkLive();
    const twin = new MessageSequence();
    twin.bytes = this.bytes.slice(0, Math.max(this.size, 4));
    twin.size = this.size;
    twin.objects = this.objects.slice();
    return twin;
  }

  // Takes over another sequence's content, as a reply is written back.
  assign(other) {
    this.checkLive();
    const twin = other.copy();
    this.bytes = twin.bytes;
    this.size = twin.size;
    this.objects = twin.objects;
    this.readPosition = 0;
  }
}

function checkType(value, type, what) {
  if (typeof value !== type) {
    throw new RpcError(ERR_INVALID_PARAM, `${what} needs a ${type}, got ${typeof value}`);
  }
}

export class MessageOption {
  static TF_SYNC = 0;
  static TF_ASYNC = 1;
  static TF_WAIT_TIME = 8;

  constructor(syncFlags = MessageOption.TF_SYNC, waitTime = MessageOption.TF_WAIT_TIME) {
    this.flags = syncFlags;
    this.waitTime = waitTime;
  }

  getFlags() {
    return this.flags;
  }

  setFlags(flags) {
    this.flags = flags;
  }

  getWaitTime() {
    return this.waitTime;
  }

  setWaitTime(waitTime) {
    this.waitTime = waitTime;
  }
}

const state = {
  local: true,
  tokenId: 0,
  sendCount: 0,
  requests: [],
  skeletonCalls: [],
};

export class RemoteObject {
  constructor(descriptor) {
    this.descriptor = descriptor;
  }

  getDescriptor() {
    return this.descriptor;
  }

  onRemoteMessageRequest(code, data, reply, option) {
    return false;
  }

  // Delivers the request to this object's handler on a later turn, as the
  // driver would: the handler reads a copy of the data and writes a fresh
  // reply, which is copied into `reply` when the handler answers true.
  sendMessageRequest(code, data, reply, option) {
    state.sendCount++;
    state.requests.push({ code, data, reply, option });
    return new Promise((resolve) => {
      const inData = data instanceof MessageSequence ? data.copy() : data;
      const inReply = reply instanceof MessageSequence ? new MessageSequence() : reply;
      setImmediate(() => {
        let answer;
        let failure = null;
        try {
          answer = this.onRemoteMessageRequest(code, inData, inReply, option);
        } catch (error) {
          failure = error;
        }
        if (answer !== true) {
          console.warn(`rpc mock: request ${String(code)} to "${this.descriptor}" failed: ` +
            (failure !== null ? `handler threw ${failure}` : `handler answered ${String(answer)}`));
          resolve({ errCode: ERR_REQUEST_FAILED, code, data, reply });
          return;
        }
        if (reply instanceof MessageSequence) {
          reply.assign(inReply);
        }
        resolve({ errCode: 0, code, data, reply });
      });
    });
  }
}

export const IPCSkeleton = {
  isLocalCalling() {
    state.skeletonCalls.push('isLocalCalling');
    return state.local;
  },
  getCallingTokenId() {
    state.skeletonCalls.push('getCallingTokenId');
    return state.tokenId;
  },
};

// The module object requireNapi("rpc") answers.
export const rpcModule = Object.freeze({ MessageSequence, MessageOption, RemoteObject, IPCSkeleton });

// Test control: what the skeleton answers and what was sent.
export const rpcControl = {
  reset() {
    state.local = true;
    state.tokenId = 0;
    state.sendCount = 0;
    state.requests = [];
    state.skeletonCalls = [];
  },
  script({ local = state.local, tokenId = state.tokenId } = {}) {
    state.local = local;
    state.tokenId = tokenId;
  },
  get sendCount() {
    return state.sendCount;
  },
  get requests() {
    return state.requests;
  },
  get skeletonCalls() {
    return state.skeletonCalls;
  },
};

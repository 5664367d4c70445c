// Fakes of the framework's native objects: they record every call and
// answer what the test scripted.

// A native context. props are plain properties; methods maps a name to a
// function that gives the answer. Any other method name records the call and
// answers undefined. `then` is never a method, so the fake is not a thenable.
export function fakeNative({ props = {}, methods = {} } = {}) {
  const calls = [];
  const target = { ...props };
  const native = new Proxy(target, {
    get(object, name, receiver) {
      if (typeof name === 'symbol' || name in object) {
        return Reflect.get(object, name, receiver);
      }
      if (name === 'then') {
        return undefined;
      }
      return (...args) => {
        calls.push({ method: name, args });
        return Object.hasOwn(methods, name) ? methods[name](...args) : undefined;
      };
    },
  });
  return { native, calls, methods };
}

// The native call object a caller wraps: `callee` is the remote object of
// the callee (null once the connection is gone).
export function fakeCallObject(callee) {
  const calls = [];
  return {
    callee,
    calls,
    release() {
      calls.push({ method: 'release', args: [] });
    },
    onRelease(callback) {
      calls.push({ method: 'onRelease', args: [callback] });
    },
    onRemoteStateChange(callback) {
      calls.push({ method: 'onRemoteStateChange', args: [callback] });
    },
  };
}

// A parcelable of an int and a string; `size` is what it marshals to.
export class NoteParcelable {
  constructor(number = 0, text = '') {
    this.number = number;
    this.text = text;
  }

  marshalling(sequence) {
    sequence.writeInt(this.number);
    sequence.writeString(this.text);
    return true;
  }

  unmarshalling(sequence) {
    this.number = sequence.readInt();
    this.text = sequence.readString();
    return true;
  }

  get size() {
    return 4 + 4 + Math.ceil((this.text.length + 1) * 2 / 4) * 4;
  }
}

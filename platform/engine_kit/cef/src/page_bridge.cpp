/*
 * Lets native code expose objects to web pages and run scripts at document points over a DevTools
 * session. An injected script posts JSON to a reserved URL; OnPageBridgeIoEvent takes the paused
 * fetch to a single renderer thread, where HandleRequest asks the registered client and fulfills
 * the fetch with the answer. Scripts for a document's start or end are collected while that
 * request is open, then evaluated during a debugger pause that ends once all have answered. A Page
 * ties this together per session: its fields belong to the UI thread, the renderer thread or a
 * mutex. Attach needs a client to be set first.
 */
#include "kit/page_bridge.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

#include "base/logging.h"
#include "base/message_pump.h"
#include "base/synchronization.h"
#include "base/task.h"
#include "ipc/ipc_channel.h"
#include "kit/browser_host_core.h"
#include "kit/kit.h"
#include "src/kit_context.h"

using devtools::Json;

namespace cef_kit {
namespace {

// The shim throws the same text when its own request fails, so a page sees one message whether the
// call broke on its side or here.
constexpr char kInvocationError[] = "Javascript bridge method invocation error";

// The shim. KEY names the page-side entry the kit's own calls use (a
// non-enumerable window property of a name made per kit process).
const char kShimSource[] = R"JS((() => {
  const KEY = '@KEY@';
  if (Object.prototype.hasOwnProperty.call(window, KEY)) return;
  const XHR = XMLHttpRequest, open = XHR.prototype.open, send = XHR.prototype.send;
  const stringify = JSON.stringify, parse = JSON.parse, apply = Reflect.apply;
  const isArray = Array.isArray, ownKeys = Reflect.ownKeys, getProto = Object.getPrototypeOf;
  const url = 'https://bridge.pexa.invalid/__page';
  const request = (m, sync) => {
    const x = new XHR();
    apply(open, x, ['POST', url, !sync]);
    apply(send, x, [stringify(m)]);
    if (!sync) return null;
    if (x.status !== 200) throw new Error('Javascript bridge method invocation error');
    return parse(x.responseText);
  };
  // The same without blocking the page: done gets the answer, failed
  // anything else.
  const post = (m, done, failed) => {
    const x = new XHR();
    apply(open, x, ['POST', url, true]);
    x.onload = () => {
      let r;
      try { r = x.status === 200 ? parse(x.responseText) : null; } catch (e) {}
      if (r) done(r); else failed();
    };
    x.onerror = failed;
    apply(send, x, [stringify(m)]);
  };
  // The kit's gate, a new-document script before this one, says that
  // nothing is registered for the page: a document then reports its start
  // without waiting.
  const ask = !Object.prototype.hasOwnProperty.call(window, KEY + '_quiet');
  if (!ask) delete window[KEY + '_quiet'];
  // Page values the host holds: functions, promises, listed objects.
  const held = new Map();
  let nextHandle = 1;
  const hold = v => { const h = nextHandle++; held.set(h, v); return h; };
  const wrappers = new WeakMap();   // proxy -> [handle, object id]
  const proxies = new Map();        // handle -> WeakRef(proxy)
  let gone = [];
  const registry = new FinalizationRegistry(h => {
    proxies.delete(h);
    gone.push(h);
    if (gone.length === 1) setTimeout(() => { const g = gone; gone = []; try { request({op: 'gone', w: g}, false); } catch (e) {} }, 0);
  });
  const typedKinds = ['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',
                      'Uint32Array', 'Float32Array', 'Float64Array', 'BigInt64Array', 'BigUint64Array'];
  const typedOf = v => { for (const k of typedKinds) if (v instanceof window[k]) return k; return null; };
  let budget = 0;
  const snap = (v, depth) => {
    if (++budget > 200000 || depth > @DEPTH@) return {t: 'u'};
    if (v === null) return null;
    switch (typeof v) {
      case 'undefined': return {t: 'u'};
      case 'boolean': case 'string': return v;
      case 'number':
        if (Number.isNaN(v)) return {t: 'num', v: 'NaN'};
        if (v === Infinity) return {t: 'num', v: 'Infinity'};
        if (v === -Infinity) return {t: 'num', v: '-Infinity'};
        if (v === 0 && 1 / v < 0) return {t: 'num', v: '-0'};
        return v;
      case 'bigint': return Number(v);
      case 'symbol': return {t: 'u'};
      case 'function':
        if (wrappers.has(v)) break;
        return {t: 'f', h: hold(v)};
    }
    const w = wrappers.get(v);
    if (w) return {t: 'w', w: w[0], id: w[1]};
    if (v instanceof Promise) return {t: 'p', h: hold(v)};
    if (isArray(v)) {
      const out = [];
      const n = Math.min(v.length, @MEMBERS@);
      for (let i = 0; i < n; i++) { let e; try { e = snap(v[i], depth + 1); } catch (x) { e = null; } out.push(e); }
      return {t: 'a', v: out};
    }
    const kind = typedOf(v);
    if (kind) {
      const out = [];
      const n = Math.min(v.length, @MEMBERS@);
      for (let i = 0; i < n; i++) out.push(Number(v[i]));
      return {t: 'ta', k: kind, v: out};
    }
    if (v instanceof ArrayBuffer) return {t: 'ab', n: v.byteLength};
    if (v instanceof DataView) return {t: 'dv', n: v.byteLength};
    // Dates, regular expressions and other objects: their own properties.
    const props = [];
    let listed = false;
    let keys = [];
    try { keys = ownKeys(v); } catch (x) {}
    for (const k of keys) {
      if (typeof k !== 'string') continue;
      if (props.length >= @MEMBERS@) break;
      let e;
      try { e = snap(v[k], depth + 1); } catch (x) { e = {t: 'x'}; }
      if (k === 'methodNameListForJsProxy') listed = true;
      props.push([k, e]);
    }
    const o = {t: 'o', p: props};
    if (listed) o.h = hold(v);
    return o;
  };
  const snapshot = v => { budget = 0; return snap(v, 0); };
  const unsnap = s => {
    if (s === null || typeof s !== 'object') return s;
    switch (s.t) {
      case 'u': return undefined;
      case 'num': return s.v === '-0' ? -0 : Number(s.v);
      case 'a': return s.v.map(unsnap);
      case 'o': { const o = {}; for (const [k, v] of s.p) o[k] = unsnap(v); return o; }
      case 'w': return wrapper(s.w, s.id);
      case 'f': case 'p': return held.get(s.h);
      default: return undefined;
    }
  };
  const invoke = (h, name, receiver, args, construct) => {
    let r;
    try {
      r = request({op: 'call', w: h, name: name, ctor: construct, recv: snapshot(receiver),
                   args: args.map(snapshot)}, true);
    } catch (e) {
      throw new Error('Javascript bridge method invocation error');
    }
    if (typeof r.error === 'string') throw new Error(r.error);
    return unsnap(r.v);
  };
  const wrapper = (h, id) => {
    const ref = proxies.get(h);
    const live = ref && ref.deref();
    if (live) return live;
    const methods = new Map();
    const method = name => {
      let f = methods.get(name);
      if (f) return f;
      let r;
      try { r = request({op: 'has', w: h, name: name}, true); } catch (e) { return undefined; }
      if (!r.has) return undefined;
      f = function (...args) { return invoke(h, name, this, args, new.target !== undefined); };
      methods.set(name, f);
      return f;
    };
    const p = new Proxy({}, {
      get: (t, k) => typeof k === 'string' ? method(k) : undefined,
      has: (t, k) => typeof k === 'string' && method(k) !== undefined,
      set: () => true,
      deleteProperty: () => true,
      defineProperty: () => true,
      ownKeys: () => { try { return request({op: 'keys', w: h}, true).keys; } catch (e) { return []; } },
      getOwnPropertyDescriptor: (t, k) => {
        const f = typeof k === 'string' ? method(k) : undefined;
        return f === undefined ? undefined : {value: f, writable: false, enumerable: true, configurable: true};
      },
    });
    wrappers.set(p, [h, id]);
    proxies.set(h, new WeakRef(p));
    registry.register(p, h);
    return p;
  };
  // A document that starts inside another document's pause cannot stop
  // at its own: the kit marks a pause it ran the scripts in, and a document
  // whose pause held nothing asks again on a later task.
  let ran = false;
  const stop = () => {
    ran = false;
    debugger;
    if (ran) return;
    setTimeout(() => {
      let again;
      try { again = request({op: 'again'}, true); } catch (e) { return; }
      if (again.pause) debugger;
    }, 0);
  };
  let doc = null;  // the document whose points were asked for
  // Names this window's documents to the kit, which starts each once.
  const token = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let begin;
  Object.defineProperty(window, KEY, {value: Object.freeze({
    ran: () => { ran = true; },
    // A new document in this window that no new-document script ran for.
    renew: n => { if (document !== doc && typeof n === 'string') setTimeout(() => begin(false, n), 0); },
    callFunction: (h, a) => { const f = held.get(h); if (typeof f === 'function') f.apply(window, a.map(unsnap)); },
    callMethod: (h, m, a) => {
      try { const o = held.get(h); const f = o[m]; if (typeof f === 'function') f.apply(o, a.map(unsnap)); } catch (e) {}
    },
  })});
  const atEnd = () => {
    let end;
    try { end = request({op: 'end'}, true); } catch (e) { return; }
    if (end.pause) stop();
  };
  const started = start => {
    for (const [name, h, id] of start.named || []) {
      try { window[name] = wrapper(h, id); } catch (e) {}
    }
    let endNow = false;
    if (start.end) {
      if (document.readyState !== 'loading') {
        endNow = true;
      } else {
        // The window's capture phase comes first on the event's path.
        window.addEventListener('DOMContentLoaded', e => {
          if (e.isTrusted) atEnd();  // the page's own dispatch is not the document's end
        }, true);
      }
    }
    if (start.pause) stop();
    if (endNow) atEnd();
  };
  begin = (late, renewal) => {
    if (document === doc) return;
    const m = renewal ? {op: 'start', doc: token, renewal: renewal} : {op: 'start', doc: token};
    if (!ask) {
      // What the kit got meanwhile still comes, late.
      const d = document;
      doc = d;
      post(m, start => { if (document === d) started(start); }, () => {
        if (late || document !== d) return;
        doc = null;
        setTimeout(() => begin(true, renewal), 0);
      });
      return;
    }
    let start;
    try {
      start = request(m, true);
    } catch (e) {
      // A document that starts while another document of the page is held
      // cannot reach the kit until that pause ends: it asks again on a
      // later task, so that it still gets its objects and scripts.
      if (!late) setTimeout(() => begin(true, renewal), 0);
      return;
    }
    doc = document;
    started(start);
  };
  // A child frame's initial empty document fetches through its parent's
  // loader, so its requests would speak for the parent: it gets no points
  // of its own. A same-origin navigation from it keeps this window, and no
  // new-document script runs for the new document: the kit calls renew.
  if (window !== top && location.href === 'about:blank') return;
  begin(false);
})();
//# sourceURL=@SHIM_URL@
)JS";

// Ends up in the shim's sourceURL line, so developer tools and stack traces show the script under
// this name.
constexpr char kShimUrl[] = "__kit_bridge_shim.js";

// Joins a fixed prefix and two random 32-bit words in hex: 13 characters, 16 digits and the
// terminator make 30, which fits the buffer of 40. The same maker serves the shim's window
// property and the one-time text of a renewal.
std::string MakeKey()
{
    std::random_device random;
    char text[40];
    std::snprintf(text, sizeof text, "__kit_bridge_%08x%08x", random(), random());
    return text;
}

// The key is made at the first call and then stays the same for the process. The shim, the gate
// and the expressions sent later must all name the same window property, or the calls into the
// page would find nothing there.
const std::string& ShimKey()
{
    static const std::string key = MakeKey();
    return key;
}

// The search goes on behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty: an empty one matches at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Sets the flag that makes the shim report a document's start by an asynchronous post and not by a
// blocking request. New-document scripts run in the order they were added, so this one has to be
// added before the shim that reads the flag.
std::string GateSource()
{
    // Only ahead of the shim: after an older shim ran, it would stay.
    const std::string key = "'" + ShimKey() + "'";
    // The flag is configurable because the shim deletes it right after reading it; otherwise the
    // delete would fail and the flag would stay visible on the window.
    return "if (!Object.prototype.hasOwnProperty.call(window, " + key + ")) Object.defineProperty(window, " + key +
           " + '_quiet', {value: true, configurable: true});";
}

// Fills in the placeholders of the page-side script. That script turns page values into tagged
// JSON and keeps functions, promises and listed objects in a map under numeric handles. Native
// objects appear as proxies whose property reads and calls become "has" and "call" requests. The
// depth and member limits written here are the constants FromSnapshot checks, so the page cuts its
// values to what the native side accepts.
std::string ShimSource()
{
    std::string source = Replace(kShimSource, "@KEY@", ShimKey());
    source = Replace(source, "@DEPTH@", std::to_string(kMaxSnapshotDepth));
    source = Replace(source, "@SHIM_URL@", kShimUrl);
    return Replace(source, "@MEMBERS@", std::to_string(kMaxSnapshotMembers));
}

// The keys are the constructor names that the shim writes into "k" of a "ta" snapshot. A name that
// is not listed here makes FromSnapshot refuse the value.
const std::map<std::string, v8::TypedArrayKind>& TypedKinds()
{
    static const std::map<std::string, v8::TypedArrayKind> kinds = {
        {"Int8Array", v8::TypedArrayKind::kInt8},           {"Uint8Array", v8::TypedArrayKind::kUint8},
        {"Uint8ClampedArray", v8::TypedArrayKind::kUint8Clamped}, {"Int16Array", v8::TypedArrayKind::kInt16},
        {"Uint16Array", v8::TypedArrayKind::kUint16},       {"Int32Array", v8::TypedArrayKind::kInt32},
        {"Uint32Array", v8::TypedArrayKind::kUint32},       {"Float32Array", v8::TypedArrayKind::kFloat32},
        {"Float64Array", v8::TypedArrayKind::kFloat64},     {"BigInt64Array", v8::TypedArrayKind::kBigInt64},
        {"BigUint64Array", v8::TypedArrayKind::kBigUint64},
    };
    return kinds;
}

// Zero means no handle, which works because the shim numbers its held values from 1. Missing,
// non-integer, negative and too large values also give zero, so callers have one case to test.
int32_t HandleOf(const Json& j)
{
    auto it = j.find("h");
    if (it == j.end() || !it->is_number_integer()) return 0;
    int64_t h = it->get<int64_t>();
    return h > 0 && h <= INT32_MAX ? static_cast<int32_t>(h) : 0;
}

// A member of a page's snapshot as text; "" when missing or of another type
// (json's value() would throw on page data).
std::string TextOf(const Json& object, const char* key)
{
    // On a value that is no object, find gives end(), so a request that is an array, a number or
    // null simply reads as having no members.
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A flag of a page's request; false when missing or not a boolean.
bool FlagOf(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Reverses the shim's snap: plain JSON scalars stand for themselves, everything else is an object
// with a type tag "t". For example [1, NaN] arrives as {"t":"a","v":[1,{"t":"num","v":"NaN"}]}. A
// null result means malformed input and passes up through every level, so one bad element refuses
// the whole value. The exception is a property tagged "x", which is kept with a null value.
v8::ValueRef FromSnapshot(const Json& s, int depth)
{
    // One level more than the limit is allowed, because the shim replaces whatever lies beyond the
    // limit by an undefined marker that itself sits at limit + 1. Refusing that marker would
    // refuse the whole value and not just its deepest part.
    if (depth > kMaxSnapshotDepth + 1) return nullptr;
    if (s.is_null()) return v8::Value::Null();
    if (s.is_boolean()) return v8::Value::Boolean(s.get<bool>());
    if (s.is_number()) return v8::Value::Number(s.get<double>());
    if (s.is_string()) return v8::Value::String(s.get<std::string>());
    if (!s.is_object()) return nullptr;
    auto t = s.find("t");
    if (t == s.end() || !t->is_string()) return nullptr;
    const std::string& type = t->get_ref<const std::string&>();
    if (type == "u") return v8::Value::Undefined();
    // JSON has no form for NaN and the infinities, and JSON.stringify writes -0 as 0, so these
    // four travel as text. Other text under this tag is refused.
    if (type == "num") {
        std::string v = TextOf(s, "v");
        if (v == "NaN") return v8::Value::Number(std::nan(""));
        if (v == "Infinity") return v8::Value::Number(INFINITY);
        if (v == "-Infinity") return v8::Value::Number(-INFINITY);
        if (v == "-0") return v8::Value::Number(-0.0);
        return nullptr;
    }
    if (type == "a" || type == "ta") {
        auto v = s.find("v");
        // The member limit is checked here as well as in the shim, since page script can write a
        // request of its own that never went through the shim's snap.
        if (v == s.end() || !v->is_array() || v->size() > kMaxSnapshotMembers) return nullptr;
        if (type == "ta") {
            auto kind = TypedKinds().find(TextOf(s, "k"));
            if (kind == TypedKinds().end()) return nullptr;
            std::vector<double> elements;
            for (const Json& e : *v) {
                if (!e.is_number()) return nullptr;
                elements.push_back(e.get<double>());
            }
            return v8::Value::TypedArray(kind->second, std::move(elements));
        }
        std::vector<v8::ValueRef> elements;
        for (const Json& e : *v) {
            v8::ValueRef element = FromSnapshot(e, depth + 1);
            if (!element) return nullptr;
            elements.push_back(element);
        }
        return v8::Value::Array(std::move(elements));
    }
    if (type == "o") {
        auto p = s.find("p");
        if (p == s.end() || !p->is_array() || p->size() > kMaxSnapshotMembers) return nullptr;
        std::vector<std::pair<std::string, v8::ValueRef>> properties;
        for (const Json& entry : *p) {
            if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string()) return nullptr;
            const Json& value = entry[1];
            // The "x" tag has to be caught before the recursion: FromSnapshot knows no such type,
            // would return null, and the object would be refused because of a single throwing
            // getter.
            if (value.is_object() && TextOf(value, "t") == "x") {
                properties.emplace_back(entry[0].get<std::string>(), nullptr);  // its read threw
                continue;
            }
            v8::ValueRef v = FromSnapshot(value, depth + 1);
            if (!v) return nullptr;
            properties.emplace_back(entry[0].get<std::string>(), v);
        }
        // The handle is non-zero only for an object the shim holds, which it does when the object
        // has a methodNameListForJsProxy property. CallPageMethod needs that handle to reach the
        // object later.
        return v8::Value::Object(std::move(properties), HandleOf(s));
    }
    if (type == "f" || type == "p") {
        int32_t h = HandleOf(s);
        // Without a handle there is no way back to the page's function or promise, so the value is
        // refused rather than passed on unusable.
        if (!h) return nullptr;
        return type == "f" ? v8::Value::Function(h) : v8::Value::Promise(h);
    }
    if (type == "ab" || type == "dv") {
        auto n = s.find("n");
        // Only the byte length crosses over, not the contents. Asking for an unsigned number keeps
        // out negative and fractional lengths before the conversion to size_t.
        if (n == s.end() || !n->is_number_unsigned()) return nullptr;
        size_t length = n->get<size_t>();
        return type == "ab" ? v8::Value::ArrayBuffer(length) : v8::Value::DataView(length);
    }
    if (type == "w") {
        auto id = s.find("id");
        if (id == s.end() || !id->is_number_integer()) return nullptr;
        int64_t object_id = id->get<int64_t>();
        // The range is checked before the cast to 32 bits; a larger id would otherwise be cut down
        // and could match a different object.
        if (object_id < INT32_MIN || object_id > INT32_MAX) return nullptr;
        // A proxy that comes back from the page is identified by its object id alone; the wrapper
        // handle in "w" is not read here.
        return v8::Value::BridgeObject(static_cast<int32_t>(object_id), 0);
    }
    return nullptr;
}

// Writes the tagged form that the shim's unsnap reads for numbers JSON cannot carry. Finite
// numbers go out as they are.
Json NumberSnapshot(double v)
{
    if (std::isnan(v)) return {{"t", "num"}, {"v", "NaN"}};
    if (std::isinf(v)) return {{"t", "num"}, {"v", v > 0 ? "Infinity" : "-Infinity"}};
    // -0.0 compares equal to 0, so only the sign bit tells the two apart.
    if (v == 0 && std::signbit(v)) return {{"t", "num"}, {"v", "-0"}};
    return v;
}

}  // namespace

v8::ValueRef PageValueFromSnapshot(const Json& snapshot) { return FromSnapshot(snapshot, 0); }

// Turns a native value into the JSON that the shim's unsnap understands. Functions and promises go
// back as the handle they came with, so the page gets its own original value and not a copy. The
// callback translates an object id into the receiving frame's wrapper handle and returns 0 when
// the frame has none.
Json SnapshotFromPageValue(const v8::ValueRef& value, const std::function<int64_t(int32_t)>& wrapper_handle)
{
    // An empty reference becomes JSON null, so a property whose read threw reaches the page as
    // null if its object is sent back.
    if (!value) return Json();
    using Kind = v8::Value::Kind;
    switch (value->kind()) {
        case Kind::kUndefined: return {{"t", "u"}};
        case Kind::kNull: return Json();
        case Kind::kBoolean: return value->BooleanValue();
        case Kind::kNumber: return NumberSnapshot(value->NumberValue());
        case Kind::kString: return value->StringValue();
        case Kind::kArray: {
            Json out = Json::array();
            for (const v8::ValueRef& e : value->Elements()) out.push_back(SnapshotFromPageValue(e, wrapper_handle));
            return {{"t", "a"}, {"v", out}};
        }
        case Kind::kObject: {
            Json props = Json::array();
            for (const auto& p : value->Properties()) {
                props.push_back(Json::array({p.first, SnapshotFromPageValue(p.second, wrapper_handle)}));
            }
            return {{"t", "o"}, {"p", props}};
        }
        case Kind::kFunction: return {{"t", "f"}, {"h", value->handle()}};
        case Kind::kPromise: return {{"t", "p"}, {"h", value->handle()}};
        case Kind::kTypedArray: {
            Json out = Json::array();
            for (double e : value->TypedElements()) out.push_back(NumberSnapshot(e));
            // A typed array is sent as an ordinary array, since the shim's unsnap has no case for
            // the "ta" tag and would yield undefined.
            return {{"t", "a"}, {"v", out}};
        }
        case Kind::kArrayBuffer:
        // Only lengths were ever taken from the page for these kinds, so there are no contents to
        // give back; the page sees undefined.
        case Kind::kDataView: return {{"t", "u"}};
        case Kind::kBridgeObject: {
            int64_t handle = wrapper_handle ? wrapper_handle(value->bridge_object_id()) : 0;
            // The object was not adopted for this frame's current document, or its wrapper was
            // dropped, so there is no handle from which the page could build a proxy.
            if (!handle) return {{"t", "u"}};
            return {{"t", "w"}, {"w", handle}, {"id", value->bridge_object_id()}};
        }
    }
    return Json();
}

namespace {

// Declared ahead because a frame holds its page and the page owns its frames; the methods that
// touch the page's members are defined further down.
struct Page;

// A frame on the renderer thread.
class KitRenderFrame : public content::RenderFrame {
public:
    KitRenderFrame(std::shared_ptr<Page> page, int32_t routing_id, std::string frame_id)
        : page_(std::move(page)), routing_id_(routing_id), frame_id_(std::move(frame_id))
    {
    }
    int32_t GetRoutingID() const override { return routing_id_; }
    std::string GetSecurityOrigin() const override { return origin_; }
    void ExecuteScriptInMainWorld(const std::u16string& source) override;
    bool Send(IPC::Message message) override;
    bool SendSync(IPC::Message message, IPC::Message* reply) override;
    bool HasMainWorldContext() const override { return has_document_; }
    // Files the wrapper under a fresh handle and remembers that handle as the one for the object
    // id. A named object also joins the list that StartDocument returns, which the shim turns into
    // window properties; an unnamed one reaches the page only inside a value. If object 7 is
    // adopted twice as handles 1 and 2, both handles resolve, but values sent to the page use 2.
    // Nothing is adopted before a document has started.
    bool AdoptBridgeObject(const std::string& name, int32_t object_id, std::shared_ptr<void> wrapper) override
    {
        if (!has_document_) return false;
        int64_t handle = next_handle_++;
        wrappers_[handle] = Adopted{object_id, wrapper};
        by_object_[object_id] = handle;
        // The order name, handle, object id is the one in which the shim takes the entry apart.
        if (!name.empty()) named_.push_back(Json::array({name, handle, object_id}));
        return true;
    }
    // The handle is one the page gave out with an earlier value. The call is sent without waiting,
    // and the function's result does not come back.
    void CallPageFunction(int32_t function_handle, const std::vector<v8::ValueRef>& args) override
    {
        CallInPage("callFunction", Json::array({function_handle, Snapshots(args)}));
    }
    void CallPageMethod(int32_t object_handle, const std::string& method, const std::vector<v8::ValueRef>& args) override
    {
        CallInPage("callMethod", Json::array({object_handle, method, Snapshots(args)}));
    }

    // A new document: the old one's wrappers go with it. A renewal is the
    // text the kit handed a kept window's new document (see RenewDocument).
    Json StartDocument(const std::string& origin, const std::string& doc, const std::string& renewal = "");
    // Asks the shim of a window kept across a navigation to start its new
    // document (one that no new-document script ran for).
    void RenewDocument();
    // Collects the end scripts, at most once for each started document; the reply says whether the
    // shim should stop for them.
    Json EndDocument();
    // A pause that did not hold the document: its scripts wait for the next.
    Json Again() { return {{"pause", !held_scripts_.empty()}}; }
    // JoinHold reserves its places in a running pause from this count before it takes the scripts
    // out.
    size_t HeldScriptCount() const { return held_scripts_.size(); }
    // The main world that the current document's scripts were addressed to.
    void NoteContext(int context)
    {
        // Zero stands for an unknown world and must not wipe out one that was already noted.
        if (context) known_context_ = context;
    }
    int previous_context() const { return previous_context_; }
    // The scripts held for the paused document, in order.
    std::vector<std::string> TakeHeldScripts()
    {
        // Swapping leaves the list empty, so each script is handed out once and a later "again"
        // request is told that no pause is needed.
        std::vector<std::string> out;
        out.swap(held_scripts_);
        return out;
    }
    // The pointer is still owned by the map and holds until DropWrapper or ClearWrappers removes
    // the entry. Handles come from page requests, so an unknown one gives null.
    void* Wrapper(int64_t handle) const
    {
        auto it = wrappers_.find(handle);
        return it == wrappers_.end() ? nullptr : it->second.wrapper.get();
    }
    void DropWrapper(int64_t handle)
    {
        auto it = wrappers_.find(handle);
        if (it == wrappers_.end()) return;
        std::shared_ptr<void> keep = it->second.wrapper;  // its destructor may reach this frame
        // The reverse entry goes only if it still names this handle. With object 7 adopted as
        // handles 1 and 2, dropping 1 has to leave 7 pointing at 2.
        if (by_object_[it->second.object_id] == handle) by_object_.erase(it->second.object_id);
        wrappers_.erase(it);
        keep.reset();
    }
    int64_t HandleForObject(int32_t object_id) const
    {
        auto it = by_object_.find(object_id);
        return it == by_object_.end() ? 0 : it->second;
    }
    // The entries move into a local map before they are destroyed, so a wrapper's destructor that
    // calls back into this frame meets empty maps and not a container in the middle of being
    // cleared.
    void ClearWrappers()
    {
        std::map<int64_t, Adopted> old;
        old.swap(wrappers_);
        by_object_.clear();
        old.clear();
    }
    const std::string& frame_id() const { return frame_id_; }
    // The browser side knows the frame (its announcements are on the way):
    // until then the frame's requests wait.
    bool browser_ready() const { return browser_ready_; }
    void SetBrowserReady()
    {
        // The flag is set before the tasks run, because each deferred HandleRequest tests it again
        // and would otherwise put itself back in the queue. The queue is swapped out first so that
        // the loop does not walk a vector that grows.
        browser_ready_ = true;
        std::vector<std::function<void()>> deferred;
        deferred.swap(deferred_);
        for (auto& task : deferred) task();
    }
    void Defer(std::function<void()> task) { deferred_.push_back(std::move(task)); }

private:
    bool browser_ready_ = false;
    std::vector<std::function<void()>> deferred_;
    struct Adopted {
        int32_t object_id;
        std::shared_ptr<void> wrapper;
    };
    Json Snapshots(const std::vector<v8::ValueRef>& args) const
    {
        Json out = Json::array();
        for (const v8::ValueRef& a : args) {
            // Object ids are looked up among this frame's wrappers, so an object adopted only by
            // another frame arrives in the page as undefined.
            out.push_back(SnapshotFromPageValue(a, [this](int32_t id) { return HandleForObject(id); }));
        }
        return out;
    }
    void CallInPage(const std::string& entry, Json arguments);

    // Page and frame own each other. The cycle is broken when the frame is taken out of the page's
    // map, which RemoveFrame and DetachPageBridge do on the renderer thread.
    std::shared_ptr<Page> page_;
    int32_t routing_id_;
    std::string frame_id_;
    // Also the text of an opaque origin in an Origin header, so a frame without a known origin and
    // one with an opaque origin read the same.
    std::string origin_ = "null";
    bool has_document_ = false;
    // True only while the client is being asked to run its start or end scripts. Meanwhile
    // ExecuteScriptInMainWorld stores sources instead of sending them.
    bool holding_ = false;
    std::vector<std::string> held_scripts_;
    std::string started_doc_;  // the document that started last
    bool ended_ = false;
    std::string renewal_;  // what the kit last handed the frame's window
    int previous_context_ = 0;  // the main world of the document before
    int known_context_ = 0;     // the current document's, once known
    // Not reset for a new document, so a late "gone" or "call" that carries a handle of the old
    // document cannot hit a wrapper of the new one.
    int64_t next_handle_ = 1;
    std::map<int64_t, Adopted> wrappers_;
    std::map<int32_t, int64_t> by_object_;
    Json named_ = Json::array();
};

// A document held at a pause while its scripts are evaluated: the page
// resumes once every evaluation answered. Any thread.
struct Hold {
    std::string session;
    // Evaluations still unanswered, plus places reserved through Join. Whoever brings it to zero
    // resumes the page.
    std::atomic<size_t> left{0};
    // Set by the first Resume. The last answer and the grace timer can both get there, and a
    // second resume might release a later pause.
    std::atomic<bool> resumed{false};
    void Resume();
    // Counts n more evaluations in, unless the page is already resuming.
    bool Join(size_t n)
    {
        // Zero is final: the page is then on its way out of the pause, so nothing more may be
        // added. From 2, Join(3) leads to 5. A failed exchange reloads the current value, and the
        // loop tests it again for zero.
        size_t current = left.load();
        while (current > 0) {
            if (left.compare_exchange_weak(current, current + n)) return true;
        }
        return false;
    }
};

// State of one attached browser session, kept alive by the tasks that both threads post for it.
// The fields are grouped by the thread that may touch them; what crosses threads is atomic or
// guarded by the mutex.
struct Page : std::enable_shared_from_this<Page> {
    std::string session_id;
    CefRefPtr<CefBrowser> browser;  // UI thread
    CefBrowserHostCore* host = nullptr;  // UI thread, until detached
    bool debugger_enabled = false;       // UI thread
    // Doubles as a serial number: MaybeEndPauses compares it with the value its own message got,
    // to see whether a later message went out.
    std::atomic<uint64_t> script_messages{0};  // frame-associated messages sent (UI thread writes)
    // Raised before such an answer is sent, and lowered when the pause arrives or the shim reports
    // that it did not come. A pause that arrives while this is zero belongs to the page itself and
    // is resumed at once.
    std::atomic<int> expected_pauses{0};  // answers that told the shim to stop
    // The shim's new-document script, and whether its documents wait for
    // their start's answer (UI thread).
    std::string shim_identifier, gate_identifier;
    // Goes up with each switch of documents_ask. A reply that brings a gate's identifier compares
    // it, to find out whether that gate is still wanted.
    uint64_t gate_generation = 0;
    // The state last requested on the UI thread; the browser may still be working on the commands
    // that bring it about.
    bool documents_ask = false;
    std::atomic<uint64_t> frame_messages{0};  // messages sent to the page's frames

    // UI thread: the browser side.
    std::unique_ptr<IPC::Channel> browser_end;
    std::unique_ptr<content::RenderProcessHost> process;
    std::unique_ptr<content::WebContentsFrames> contents;
    // The process's send function holds this small object rather than the page. Detaching sets the
    // channel to null under the mutex, so a sender finds either a live channel or none.
    struct Link {
        std::mutex mutex;
        IPC::Channel* channel = nullptr;
    };
    std::shared_ptr<Link> link = std::make_shared<Link>();

    // Frame ids and main-world contexts (any thread).
    std::mutex mutex;
    std::map<std::string, int32_t> routing_by_frame;
    std::map<std::string, int> context_by_frame;
    std::map<int, std::string> context_origins;  // by context id

    // Renderer thread.
    std::unique_ptr<IPC::Channel> renderer_end;
    // Keyed by routing id. Tasks look a frame up again when they run instead of keeping a pointer,
    // since a removal may have been handled in between.
    std::map<int32_t, std::unique_ptr<KitRenderFrame>> frames;
    // Messages that came before the frame's creation task ran, by routing id. That task replays
    // them once the client knows the frame.
    std::map<int32_t, std::vector<IPC::Message>> early_messages;
    bool watching = false;
    // Stays set after the page was resumed, so readers also have to look at its resumed flag or
    // rely on Join to refuse.
    std::shared_ptr<Hold> hold;  // the pause in progress, if any

    // Zero means that no main world is known for the frame, and the origin argument is then left
    // as it was. A known world without a recorded origin gives an empty text.
    int ContextOf(const std::string& frame_id, std::string* origin = nullptr)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = context_by_frame.find(frame_id);
        if (it == context_by_frame.end()) return 0;
        if (origin) {
            auto o = context_origins.find(it->second);
            *origin = o == context_origins.end() ? "" : o->second;
        }
        return it->second;
    }
};

// Shared by all pages of the process. The mutex guards everything except by_host, which is used on
// the UI thread alone.
struct State {
    std::mutex mutex;
    std::shared_ptr<PageBridgeClient> client;
    WebContentsHook created, destroyed;
    std::unique_ptr<base::Thread> renderer;
    std::map<std::string, std::shared_ptr<Page>> pages;            // by session, any thread
    std::map<CefBrowserHostCore*, std::shared_ptr<Page>> by_host;  // UI thread
};

State& S()
{
    static State* state = new State;  // renderer tasks may outlive static destruction
    return *state;
}

// Counts over all pages, so two frames do not share a routing id even when they belong to
// different browsers.
std::atomic<int32_t> g_next_routing_id{1};
std::atomic<int> g_next_process_id{1000};

// Returns a copy of the pointer taken under the lock. The caller can go on using the client after
// the lock is released, even if another one is set meanwhile.
std::shared_ptr<PageBridgeClient> Client()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().client;
}

// Starts the thread at the first use; every page shares it. It takes the state mutex, so callers
// must not hold that one, while EnsureRoutingId does call it with a page's mutex held: the order
// is page first, then state.
std::shared_ptr<base::TaskRunner> Renderer()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!S().renderer) {
        S().renderer = std::make_unique<base::Thread>("renderer");
        if (!S().renderer->Start()) LOG(ERROR) << "the renderer thread did not start";
    }
    return S().renderer->task_runner();
}

// Sends and forgets: no reply is asked for, and without a connection the command is silently
// dropped. Code that depends on an answer goes through the connection or the host directly.
void SendToBrowser(const std::string& session, const std::string& method, Json params)
{
    Context* c = Context::Get();
    std::shared_ptr<devtools::Connection> connection = c ? c->SharedConnection() : nullptr;
    if (connection) connection->Send(method, std::move(params), session, nullptr);
}

// Hands the waiting messages to the client in order, on the renderer thread. Besides the
// descriptor watch, the request path calls it directly, so that a registration sent before a
// page's request has taken effect when that request is answered.
void DeliverIncoming(const std::shared_ptr<Page>& page)
{
    if (!page->renderer_end) return;
    std::shared_ptr<PageBridgeClient> client = Client();
    for (IPC::Message& m : page->renderer_end->TakeIncoming()) {
        // A message for an unknown routing id waits for its frame, up to 1024 for each id; beyond
        // that, new ones are dropped.
        auto it = page->frames.find(m.routing_id());
        if (it == page->frames.end()) {
            // The frame's creation is still on its way.
            if (page->early_messages[m.routing_id()].size() < 1024) page->early_messages[m.routing_id()].push_back(m);
            continue;
        }
        if (client) client->OnMessageReceived(it->second.get(), m);
    }
}

// Has the renderer thread's pump deliver messages whenever the channel becomes readable. It must
// run on that thread, since it takes the pump of the current executor, and it does nothing if that
// pump is not the epoll one.
void Watch(const std::shared_ptr<Page>& page)
{
    auto* pump = dynamic_cast<base::MessagePumpEpoll*>(
        base::SingleThreadTaskExecutor::Current() ? base::SingleThreadTaskExecutor::Current()->pump() : nullptr);
    if (!pump || !page->renderer_end) return;
    int fd = page->renderer_end->descriptor();
    // A weak reference, so that the pump's callback does not keep the page alive; once the page is
    // gone, the callback takes itself off the pump.
    std::weak_ptr<Page> weak = page;
    page->watching = pump->WatchFileDescriptor(fd, [weak, fd, pump] {
        std::shared_ptr<Page> p = weak.lock();
        if (!p || !p->renderer_end) {
            pump->StopWatching(fd);
            return;
        }
        pollfd pfd{fd, POLLIN, 0};
        // The hang-up is looked up before the read, so whatever the other end wrote before closing
        // is still delivered below. The watch then has to stop, because a closed peer leaves the
        // descriptor ready and would wake the thread again and again.
        bool hung_up = ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLHUP | POLLERR)) != 0;
        DeliverIncoming(p);
        if (hung_up) {
            pump->StopWatching(fd);
            p->watching = false;
        }
    });
}

// Converts the source to UTF-8 and then either stores it for the coming pause or evaluates it
// straight away in the frame's main world.
void KitRenderFrame::ExecuteScriptInMainWorld(const std::u16string& source)
{
    std::string utf8;
    for (size_t i = 0; i < source.size(); ++i) {
        uint32_t c = source[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < source.size() && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps over its second half. D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, which the last branch below writes as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (source[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, and the JSON library throws on
            // invalid UTF-8 when it serializes, so the replacement character takes its place.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // During a document point the scripts have to wait for the pause, which begins only after the
    // current answer has gone out. TakeEvaluations fetches them then.
    if (holding_) {
        held_scripts_.push_back(utf8);
        return;
    }
    int context = page_->ContextOf(frame_id_);
    Json params = {{"expression", utf8}, {"silent", true}};
    // Without a known world the field is left out, and the browser evaluates in the default
    // context of the page.
    if (context) params["contextId"] = context;
    SendToBrowser(page_->session_id, "Runtime.evaluate", params);
}

bool KitRenderFrame::Send(IPC::Message message)
{
    // The routing id is stamped here, so the client does not have to fill it in and cannot send
    // under another frame's id.
    message.set_routing_id(routing_id_);
    return page_->renderer_end && page_->renderer_end->Send(message);
}

bool KitRenderFrame::SendSync(IPC::Message message, IPC::Message* reply)
{
    message.set_routing_id(routing_id_);
    if (!page_->renderer_end) return false;
    bool ok = page_->renderer_end->SendSync(message, reply, 30000);
    return ok;
}

// Calls one method of the object that the shim keeps under the secret key. The entry
// "callFunction" with the arguments [3, [...]] runs e.callFunction(3, [...]) in the page. A window
// without a shim ignores the call.
void KitRenderFrame::CallInPage(const std::string& entry, Json arguments)
{
    int context = page_->ContextOf(frame_id_);
    if (!context) {
        LOG(WARNING) << "page call dropped: the frame has no main-world context";
        return;
    }
    Json args = Json::array();
    // The protocol wants each argument wrapped as {"value": ...}. The elements are moved out of
    // the array, which was passed by value and is not used again.
    for (Json& a : arguments) args.push_back({{"value", std::move(a)}});
    std::string declaration = "function(...a) { const e = window['" + ShimKey() + "']; if (e) e." + entry + "(...a); }";
    SendToBrowser(page_->session_id, "Runtime.callFunctionOn",
                  {{"functionDeclaration", declaration}, {"executionContextId", context}, {"arguments", args},
                   {"silent", true}});
}

// Resets the frame for a new document and builds the shim's answer. The order matters: old
// wrappers go first, then the client adopts its objects, which fills the named list, then the
// start scripts are collected, and last comes the question whether end scripts exist. Whether to
// pause follows from the collected scripts.
Json KitRenderFrame::StartDocument(const std::string& origin, const std::string& doc, const std::string& renewal)
{
    // Once per document: page script asking again would drop the
    // document's wrappers and run its start scripts twice. Documents are
    // named by their shim, not by their main world: the browser may report
    // a new world after the document's first request, and a window kept
    // for a new document keeps its world. A kept window's new document
    // also brings the kit's own renewal text, which page script cannot read.
    std::string key = doc + "|" + renewal;
    // Refuses a request without a document name, a repeated one, and a renewal whose text is not
    // the one handed out last. A window named "abc" first starts as "abc|"; after a renewal with
    // text "k1" it starts as "abc|k1", which counts as a new document although the window's token
    // is the same.
    bool refused = doc.empty() || key == started_doc_ || (!renewal.empty() && renewal != renewal_);
    if (refused) {
        return {{"named", Json::array()}, {"pause", false}, {"end", false}};
    }
    // Each renewal text is good for one start only.
    if (!renewal.empty()) renewal_.clear();
    started_doc_ = key;
    ended_ = false;
    // A kept window's world is the new document's too.
    previous_context_ = renewal.empty() ? known_context_ : 0;
    // Zero until the world is reported. Setting the previous world aside lets ContextSettled tell
    // a stale report from the new one; after a renewal the previous world is zero, because the
    // kept world is the right one.
    known_context_ = 0;
    ClearWrappers();
    origin_ = origin.empty() ? "null" : origin;
    // Has to be set before the client is called, since AdoptBridgeObject refuses objects while the
    // frame has no document.
    has_document_ = true;
    named_ = Json::array();
    // Scripts still waiting for the old document must not run in the new one.
    held_scripts_.clear();
    bool end = false;
    if (std::shared_ptr<PageBridgeClient> client = Client()) {
        client->DidClearWindowObject(this);
        holding_ = true;
        client->RunScriptsAtDocumentStart(this);
        holding_ = false;
        end = client->HasDocumentEndScripts(this);
    }
    Json reply = {{"named", named_}, {"pause", !held_scripts_.empty()}, {"end", end}};
    // The names have gone into the reply; they are installed once, at the document's start.
    named_ = Json::array();
    return reply;
}

void KitRenderFrame::RenewDocument()
{
    int context = page_ ? page_->ContextOf(frame_id_) : 0;
    if (!context) return;  // a new context: its new-document script runs
    // The shim sends this text back in its next start request, where StartDocument compares it. A
    // fresh one replaces any earlier text, which is refused from then on.
    renewal_ = MakeKey();
    std::string declaration =
        "function(n) { const e = window['" + ShimKey() + "']; if (e && e.renew) e.renew(n); }";
    SendToBrowser(page_->session_id, "Runtime.callFunctionOn",
                  {{"functionDeclaration", declaration}, {"executionContextId", context},
                   {"arguments", Json::array({{{"value", renewal_}}})}, {"silent", true}});
}

// Works once per started document and answers any further request with no pause. The shim asks at
// DOMContentLoaded, or right after the start if the document had already finished loading.
Json KitRenderFrame::EndDocument()
{
    if (!has_document_ || ended_) return {{"pause", false}};
    ended_ = true;
    // Records the document's world, so that the next StartDocument can keep it as the previous
    // one.
    NoteContext(page_ ? page_->ContextOf(frame_id_) : 0);
    // Start scripts still held (their pause did not come) run with these.
    if (std::shared_ptr<PageBridgeClient> client = Client()) {
        holding_ = true;
        client->RunScriptsAtDocumentEnd(this);
        holding_ = false;
    }
    return {{"pause", !held_scripts_.empty()}};
}

// The frame's held scripts as evaluations in its main world, followed by
// the mark that tells the shim its pause ran them.
void TakeEvaluations(Page* page, KitRenderFrame* frame, std::vector<Json>* out)
{
    std::vector<std::string> sources = frame->TakeHeldScripts();
    if (sources.empty()) return;
    // This mark goes last, after the scripts. Without it the shim's stop would take the pause for
    // one that held nothing and would ask again. It also makes n scripts into n + 1 evaluations,
    // which JoinHold allows for.
    sources.push_back("(() => { const e = window['" + ShimKey() + "']; if (e) e.ran(); })()");
    int context = page->ContextOf(frame->frame_id());
    frame->NoteContext(context);
    for (std::string& source : sources) {
        Json params = {{"expression", std::move(source)}, {"silent", true}};
        if (context) params["contextId"] = context;
        out->push_back(std::move(params));
    }
}

void Hold::Resume()
{
    // The exchange lets only the first caller send the command.
    if (!resumed.exchange(true)) SendToBrowser(session, "Debugger.resume", Json::object());
}

// Sends evaluations that the hold waits for. Renderer thread.
void SendHeldEvaluations(const std::shared_ptr<Hold>& hold, std::vector<Json> evaluations)
{
    Context* c = Context::Get();
    std::shared_ptr<devtools::Connection> connection = c ? c->SharedConnection() : nullptr;
    for (Json& params : evaluations) {
        // Counts an evaluation off whether it succeeded or failed, so one broken script does not
        // keep the page held. Holding the pointer by value keeps the count alive until the last
        // reply.
        auto answered = [hold](devtools::Reply reply) {
            if (!reply.ok) LOG(WARNING) << "an injected script was not evaluated: " << reply.error;
            if (--hold->left == 0) hold->Resume();
        };
        // A command that could not be sent will get no reply, so it is counted off here; otherwise
        // the page would stay held until the grace runs out.
        if (!connection || connection->Send("Runtime.evaluate", std::move(params), hold->session, answered) < 0) {
            answered(devtools::Reply{});
        }
    }
}

// Runs the held scripts in the paused page, then resumes it. The browser
// takes a resume by a faster route than evaluations (it may overtake them
// and let the page run first), so the resume waits for every evaluation's
// reply. A page that answers none within the grace is resumed anyway.
// Renderer thread.
constexpr int kEvaluationGraceMs = 10000;

// Called when one of the kit's own pauses has arrived. It publishes the new hold on the page, so
// that documents starting during the pause can add their scripts to it.
void EvaluateThenResume(const std::shared_ptr<Page>& page, std::vector<Json> evaluations)
{
    auto hold = std::make_shared<Hold>();
    hold->session = page->session_id;
    // The full number is set before anything is sent. Counting up while sending would let an early
    // reply bring the count to zero and resume the page too soon.
    hold->left = evaluations.size();
    // With nothing to wait for, no reply would ever bring the count to zero, so the page is
    // resumed directly.
    if (evaluations.empty()) {
        hold->Resume();
        return;
    }
    page->hold = hold;
    SendHeldEvaluations(hold, std::move(evaluations));
    Renderer()->PostDelayedTask(
        [hold] {
            if (hold->resumed.load()) return;
            LOG(WARNING) << "injected scripts unanswered: the page is resumed";
            hold->Resume();
        },
        base::TimeDelta::FromMilliseconds(kEvaluationGraceMs));
}

// A document that starts while another one of the page is held runs inside
// that pause, where its own debugger statement cannot stop: its scripts
// join the evaluations the pause waits for. False when no pause can take
// them. Renderer thread.
bool JoinHold(const std::shared_ptr<Page>& page, const std::shared_ptr<Hold>& hold, KitRenderFrame* frame)
{
    if (!hold || hold->resumed.load()) return false;
    // Places are reserved before anything is sent: one for each script and one for the closing
    // mark, so two scripts take three. If the hold has already run out, the scripts stay with the
    // frame for a pause of its own.
    if (frame->HeldScriptCount() == 0 || !hold->Join(frame->HeldScriptCount() + 1)) return false;
    std::vector<Json> evaluations;
    TakeEvaluations(page.get(), frame, &evaluations);
    SendHeldEvaluations(hold, std::move(evaluations));
    return true;
}

// Carries out one request of the shim, on the renderer thread. A missing frame or client still
// gets a well-formed answer, so the waiting page receives what its script expects; an unknown
// operation gets the invocation error.
Json Answer(PageBridgeClient* client, KitRenderFrame* frame, const Json& request, const std::string& origin)
{
    // Page script writes these requests: a field of another type is no op.
    std::string op = TextOf(request, "op");
    if (op == "start") {
        return frame ? frame->StartDocument(origin, TextOf(request, "doc"), TextOf(request, "renewal"))
                     : Json{{"named", Json::array()}};
    }
    if (op == "end") return frame ? frame->EndDocument() : Json{{"pause", false}};
    if (op == "again") return frame ? frame->Again() : Json{{"pause", false}};
    // The shim's garbage collector callback collects dead proxies and sends their handles in one
    // list. Entries that are not integers are skipped, and unknown handles are ignored by
    // DropWrapper.
    if (op == "gone") {
        if (frame && request.contains("w") && request["w"].is_array()) {
            for (const Json& h : request["w"]) {
                if (h.is_number_integer()) frame->DropWrapper(h.get<int64_t>());
            }
        }
        return Json::object();
    }
    // A missing or odd handle becomes 0, for which no wrapper exists, since a frame's handles
    // start at 1.
    int64_t handle = request.is_object() && request.contains("w") && request["w"].is_number_integer()
                         ? request["w"].get<int64_t>()
                         : 0;
    void* wrapper = frame ? frame->Wrapper(handle) : nullptr;
    std::string name = TextOf(request, "name");
    if (op == "has") return {{"has", wrapper && client && client->HasMethod(frame, wrapper, name)}};
    if (op == "keys") {
        Json keys = Json::array();
        if (wrapper && client) {
            for (const std::string& k : client->MethodNames(frame, wrapper)) keys.push_back(k);
        }
        return {{"keys", keys}};
    }
    if (op == "call") {
        // The wrapper may belong to an earlier document or have been dropped already. The shim
        // turns the error text into an exception in the page.
        if (!wrapper || !client) return {{"error", kInvocationError}};
        std::vector<v8::ValueRef> args;
        if (request.contains("args") && request["args"].is_array()) {
            for (const Json& a : request["args"]) {
                v8::ValueRef v = PageValueFromSnapshot(a);
                // A malformed argument becomes undefined instead of being left out, so the
                // arguments after it keep their positions.
                args.push_back(v ? v : v8::Value::Undefined());
            }
        }
        v8::ValueRef holder = request.contains("recv") ? PageValueFromSnapshot(request["recv"]) : nullptr;
        if (!holder) holder = v8::Value::Undefined();
        bool construct = FlagOf(request, "ctor");
        PageCallResult r = client->Invoke(frame, wrapper, name, args, holder, construct);
        if (r.threw) return {{"error", r.error_text}};
        // An object in the result reaches the page only if the client has adopted it in this frame
        // by now; otherwise its handle is 0 and the page sees undefined.
        return {{"v", SnapshotFromPageValue(r.value, [frame](int32_t id) { return frame->HandleForObject(id); })}};
    }
    return {{"error", kInvocationError}};
}

// A page's text: nesting past what snapshots need is refused before it is
// parsed (a deep enough text would exhaust the stack).
constexpr int kMaxRequestDepth = 3 * kMaxSnapshotDepth + 8;

// Each level of an object snapshot takes three levels of JSON: the tagged object, its "p" array
// and the [name, value] pair. That is the factor in the limit above, and the constant leaves room
// for the request around it. Text that is too deep or does not parse gives a value that is no
// object, which Answer treats as an unknown operation.
Json ParseRequest(const std::string& body)
{
    if (devtools::JsonDepth(body, kMaxRequestDepth + 1) > kMaxRequestDepth) return Json();
    return Json::parse(body, nullptr, false);
}

// Decodes groups of four characters into three bytes and skips every character outside the
// alphabet, the padding included. "TWE=" leaves three characters, which the tail below turns into
// "Ma".
std::string DecodeBase64(const std::string& in)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : in) {
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // Three left-over characters carry 18 bits, of which the lowest 2 are padding; two carry 12
    // bits, of which 4 are padding. A single one holds less than a byte and is ignored.
    if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    } else if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    }
    return out;
}

// Prefers the list of base64 entries, joined in order, and falls back on the plain text field. A
// request without either has an empty body, which ParseRequest does not turn into an object.
std::string BodyOf(const Json& request)
{
    if (request.contains("postDataEntries") && request["postDataEntries"].is_array()) {
        std::string body;
        for (const Json& e : request["postDataEntries"]) {
            if (e.is_object() && e.contains("bytes") && e["bytes"].is_string()) body += DecodeBase64(e["bytes"].get<std::string>());
        }
        return body;
    }
    if (request.contains("postData") && request["postData"].is_string()) return request["postData"].get<std::string>();
    return "";
}

// A document's first requests can overtake the browser's report of its
// main world: the world the kit knows for the frame may still be the one of
// the document before, or of the frame's initial empty document (which has
// its parent's origin), or none. Its world is known once it is a world that
// is neither the previous document's nor of another origin. Renderer thread.
bool ContextSettled(Page* page, KitRenderFrame* frame, const std::string& origin)
{
    std::string context_origin;
    int context = page->ContextOf(frame->frame_id(), &context_origin);
    // Zero means that nothing was reported yet; the previous document's world means that the
    // report for the new one is still on its way.
    if (!context || context == frame->previous_context()) return false;
    // Opaque origins have no text to compare.
    if (origin.rfind("http", 0) != 0 || context_origin.rfind("http", 0) != 0) return true;
    // Tells the new document's world from that of an initial empty document, which carries the
    // origin of its parent.
    return context_origin == origin;
}

// For the renderer thread only, as it reads the frames map; the lock covers just the table of ids.
// The result is null for a removed frame and also while the creation task is still waiting.
KitRenderFrame* FrameById(Page* page, const std::string& frame_id)
{
    std::lock_guard<std::mutex> lock(page->mutex);
    auto it = page->routing_by_frame.find(frame_id);
    if (it == page->routing_by_frame.end()) return nullptr;
    auto f = page->frames.find(it->second);
    return f == page->frames.end() ? nullptr : f->second.get();
}

void Fulfill(const std::shared_ptr<Page>& page, const std::string& request_id, const Json& answer);
void JoinWhenSettled(std::shared_ptr<Page> page, std::shared_ptr<Hold> hold, std::string frame_id,
                     std::string request_id, std::string origin, Json answer,
                     std::chrono::steady_clock::time_point deadline);
// The longest time that an answer is kept back for the world's report, and below it the pause
// between two looks: at most about 500 looks.
constexpr int kSettleMs = 1000;
constexpr int kSettlePollMs = 2;

// Answers one fetch of the shim on the renderer thread. For a synchronous request the document
// stands still until Fulfill, so each path has to end there, at once or through a posted task. If
// scripts are waiting, they join a running pause of the page, or the shim is told to stop for one
// of its own.
void HandleRequest(std::shared_ptr<Page> page, std::string frame_id, std::string request_id, std::string origin,
                   std::string body)
{
    // Messages sent before this request may hold registrations that its answer depends on, so they
    // are handled first.
    DeliverIncoming(page);
    KitRenderFrame* frame = FrameById(page.get(), frame_id);
    if (frame && !frame->browser_ready()) {
        // The request runs again from the start once the frame is announced. Everything is
        // captured by value because the caller's arguments are gone by then.
        frame->Defer([page, frame_id, request_id, origin, body] { HandleRequest(page, frame_id, request_id, origin, body); });
        return;
    }
    Json request = ParseRequest(body);
    std::shared_ptr<PageBridgeClient> client = Client();
    if (request.is_object() && request.value("op", Json()) == "again") {
        // The pause the document was told to make never came.
        int expected = page->expected_pauses.load();
        // Takes back one expected pause but does not go below zero; a leftover would make the
        // page's next debugger statement look like the kit's own.
        while (expected > 0 && !page->expected_pauses.compare_exchange_weak(expected, expected - 1)) {
        }
    }
    Json answer = Answer(client.get(), frame, request, origin);
    DeliverIncoming(page);
    // The answers to calls and property reads carry no "pause" member and go out here.
    if (!answer.is_object() || !answer.value("pause", false)) {
        Fulfill(page, request_id, answer);
        return;
    }
    std::shared_ptr<Hold> hold = page->hold;
    if (frame && hold && !ContextSettled(page.get(), frame, origin) && hold->Join(1)) {
        // The pause waits (one evaluation more) until the world is known.
        JoinWhenSettled(page, hold, frame_id, request_id, origin, std::move(answer),
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs));
        return;
    }
    if (frame && JoinHold(page, hold, frame)) {
        // The scripts now run inside the pause already in progress, so the shim must not stop a
        // second time.
        answer["pause"] = false;
    } else {
        // Counted before the answer goes out, because the pause can follow the answer immediately
        // and would be taken for the page's own if it were not yet expected.
        ++page->expected_pauses;
    }
    Fulfill(page, request_id, answer);
}

// Looks every few milliseconds whether the document's world is known, then adds its scripts to the
// pause. The caller has reserved one place in the hold, which keeps the pause from ending
// meanwhile; that place is given back exactly once, at the end.
void JoinWhenSettled(std::shared_ptr<Page> page, std::shared_ptr<Hold> hold, std::string frame_id,
                     std::string request_id, std::string origin, Json answer,
                     std::chrono::steady_clock::time_point deadline)
{
    // The frame is looked up anew at each round, since it can be removed between two of them.
    KitRenderFrame* frame = FrameById(page.get(), frame_id);
    bool settled = frame && ContextSettled(page.get(), frame, origin);
    if (frame && !settled && std::chrono::steady_clock::now() < deadline) {
        Renderer()->PostDelayedTask(
            [page, hold, frame_id, request_id, origin, answer, deadline] {
                JoinWhenSettled(page, hold, frame_id, request_id, origin, answer, deadline);
            },
            base::TimeDelta::FromMilliseconds(kSettlePollMs));
        return;
    }
    // A frame that is gone has no scripts to run, so its document is told to go on.
    if (!frame || (settled && JoinHold(page, hold, frame))) {
        answer["pause"] = false;
    } else {
        // Its own pause, later (when it cannot stop in this one, it asks again).
        ++page->expected_pauses;
    }
    // The reserved place is released only after JoinHold has added its own. With just the
    // reservation left and two scripts joining, the count goes 1, 4, 3; released first, it would
    // reach 0 and refuse them.
    if (--hold->left == 0) hold->Resume();
    Fulfill(page, request_id, answer);
}

// Completes the paused fetch with the answer as its body, which the protocol expects in base64.
void Fulfill(const std::shared_ptr<Page>& page, const std::string& request_id, const Json& answer)
{
    // Invalid UTF-8 in a string from the client is replaced; with the default handler the library
    // would throw and the waiting page would get no answer.
    std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (size_t i = 0; i < text.size(); i += 3) {
        // Takes three bytes as 24 bits and writes four characters, with padding where bytes are
        // missing. For "{}" the bits are 7B7D00, which gives "e30=".
        uint32_t n = static_cast<uint8_t>(text[i]) << 16;
        if (i + 1 < text.size()) n |= static_cast<uint8_t>(text[i + 1]) << 8;
        if (i + 2 < text.size()) n |= static_cast<uint8_t>(text[i + 2]);
        encoded += kAlphabet[(n >> 18) & 63];
        encoded += kAlphabet[(n >> 12) & 63];
        encoded += i + 1 < text.size() ? kAlphabet[(n >> 6) & 63] : '=';
        encoded += i + 2 < text.size() ? kAlphabet[n & 63] : '=';
    }
    // The bridge URL has a different origin than the page, so without the allow-origin header the
    // shim could not read the response. No-store keeps an answer from being reused for a later
    // request.
    Json headers = Json::array({{{"name", "Content-Type"}, {"value", "application/json; charset=utf-8"}},
                                {{"name", "Access-Control-Allow-Origin"}, {"value", "*"}},
                                {{"name", "Cache-Control"}, {"value", "no-store"}}});
    SendToBrowser(page->session_id, "Fetch.fulfillRequest",
                  {{"requestId", request_id}, {"responseCode", 200}, {"responseHeaders", headers}, {"body", encoded}});
}

// Any thread: the frame's routing id, made with its renderer frame when new.
// The creation is posted under the lock, so that it precedes whatever a
// thread that finds the id posts for the frame.
int32_t EnsureRoutingId(const std::shared_ptr<Page>& page, const std::string& frame_id)
{
    std::lock_guard<std::mutex> lock(page->mutex);
    auto it = page->routing_by_frame.find(frame_id);
    if (it != page->routing_by_frame.end()) return it->second;
    int32_t routing_id = g_next_routing_id++;
    page->routing_by_frame[frame_id] = routing_id;
    Renderer()->PostTask([page, routing_id, frame_id] {
        // Creation, the notice to the client and the replay of early messages form one task, so no
        // other renderer task sees a frame that the client does not know yet.
        auto frame = std::make_unique<KitRenderFrame>(page, routing_id, frame_id);
        KitRenderFrame* raw = frame.get();
        page->frames[routing_id] = std::move(frame);
        std::shared_ptr<PageBridgeClient> client = Client();
        if (client) client->RenderFrameCreated(raw);
        auto early = page->early_messages.find(routing_id);
        if (early != page->early_messages.end()) {
            std::vector<IPC::Message> messages = std::move(early->second);
            page->early_messages.erase(early);
            for (const IPC::Message& m : messages) {
                if (client) client->OnMessageReceived(raw, m);
            }
        }
    });
    return routing_id;
}

// Renderer thread, after the frame-associated message numbered serial: a
// page none of whose frames has injected scripts needs no pauses. The UI
// thread turns them off unless a later message went out meanwhile (its
// sender turns them on again) or a document still expects its pause.
void MaybeEndPauses(const std::shared_ptr<Page>& page, uint64_t serial)
{
    std::shared_ptr<PageBridgeClient> client = Client();
    // A pause whose scripts are still running needs the debugger: turning it off would let the
    // page go on before they have finished.
    if (!client || (page->hold && !page->hold->resumed.load())) return;
    for (auto& entry : page->frames) {
        if (client->HasDocumentScripts(entry.second.get())) return;
    }
    Context* c = Context::Get();
    if (!c) return;
    c->PostUi([page, serial] {
        // Checked on the UI thread, where the sender also enables the debugger and counts up, so
        // no new message can slip in between this check and the command.
        if (!page->debugger_enabled || !page->host || page->script_messages.load() != serial ||
            page->expected_pauses.load() != 0) {
            return;
        }
        page->debugger_enabled = false;
        SendToBrowser(page->session_id, "Debugger.disable", Json::object());
    });
}

// UI thread: from now on the page's new documents wait for their start's
// answer (ask) or only report it. Nothing here waits for the browser (a
// navigation may need this thread to go on). Asking takes removing the
// gate; not asking takes a gate and, after it, a new shim, which replaces
// the old one (a document starting meanwhile runs the old one and asks). A
// document that did not wait while something came for it still gets that,
// late.
void SetDocumentsAsk(const std::shared_ptr<Page>& page, bool ask)
{
    if (page->documents_ask == ask || !page->host) return;
    page->documents_ask = ask;
    // Makes replies to earlier gate commands outdated.
    uint64_t generation = ++page->gate_generation;
    if (ask) {
        if (!page->gate_identifier.empty()) {
            page->host->Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", page->gate_identifier}});
        }
        // If the gate's identifier has not arrived yet, there is nothing to remove here; the late
        // reply then sees the changed generation and removes the gate itself.
        page->gate_identifier.clear();
        return;
    }
    if (page->shim_identifier.empty()) return;  // not installed yet
    std::weak_ptr<Page> weak = page;
    // The added script's identifier, to a task on this thread.
    using Added = std::function<void(const std::shared_ptr<Page>&, const std::string&)>;
    // Wraps a task so that it runs on the UI thread with the identifier from the reply. The weak
    // reference and the host check drop it if the page was detached in the meantime.
    auto on_ui = [weak](Added task) {
        return [weak, task](devtools::Reply reply) {
            Context* c = Context::Get();
            if (!reply.ok) LOG(ERROR) << "the page bridge's shim was not replaced: " << reply.error;
            if (!c || !reply.ok) return;
            std::string identifier = reply.result.value("identifier", "");
            c->PostUi([weak, task, identifier] {
                std::shared_ptr<Page> p = weak.lock();
                if (p && p->host && !identifier.empty()) task(p, identifier);
            });
        };
    };
    // The gate goes in first and the new shim after it. Added the other way round, the shim would
    // look for the flag before it was set.
    page->host->Send("Page.addScriptToEvaluateOnNewDocument", {{"source", GateSource()}},
                     on_ui([generation](const std::shared_ptr<Page>& p, const std::string& identifier) {
                         if (p->gate_generation == generation && !p->documents_ask) {
                             p->gate_identifier = identifier;
                         } else {
                             // Asking again meanwhile.
                             p->host->Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", identifier}});
                         }
                     }));
    // The old shim is removed only once the new one is in place, so no document starts without
    // any. Where both run in one document, the second finds the key on the window and returns.
    page->host->Send("Page.addScriptToEvaluateOnNewDocument", {{"source", ShimSource()}},
                     on_ui([](const std::shared_ptr<Page>& p, const std::string& identifier) {
                         std::string old = p->shim_identifier;
                         p->shim_identifier = identifier;
                         p->host->Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", old}});
                     }));
}

// Renderer thread, after the message numbered serial reached its frame:
// once no frame would give a new document anything, documents stop
// waiting, unless a later message went out meanwhile.
void MaybeStopAsking(const std::shared_ptr<Page>& page, uint64_t serial)
{
    // Brings in what is still waiting in the channel, so that the question below takes the message
    // numbered serial into account.
    DeliverIncoming(page);
    std::shared_ptr<PageBridgeClient> client = Client();
    if (!client) return;
    for (auto& entry : page->frames) {
        if (client->HasDocumentStartWork(entry.second.get())) return;
    }
    Context* c = Context::Get();
    if (!c) return;
    c->PostUi([page, serial] {
        // If messages 5 and 6 went out, the check for 5 finds 6 here and does nothing, and the
        // check for 6 decides.
        if (page->frame_messages.load() == serial) SetDocumentsAsk(page, false);
    });
}

// Any thread, around each message the browser side sends to the page's
// frames: it may be a registration (named objects, document scripts), which
// the next document must wait for.
uint64_t BeforeFrameMessage(const std::shared_ptr<Page>& page)
{
    // Counting comes before the message is sent, so a check still running for an earlier message
    // sees that its number is out of date.
    uint64_t serial = ++page->frame_messages;
    // On the UI thread the switch happens at once, so that a navigation started from there right
    // after the message already finds documents waiting. Other threads have to post it.
    if (CefCurrentlyOn(TID_UI)) {
        SetDocumentsAsk(page, true);
    } else if (Context* c = Context::Get()) {
        c->PostUi([page] { SetDocumentsAsk(page, true); });
    }
    return serial;
}

// Must follow the actual sending: the posted check reads the channel and should find the message
// there.
void AfterFrameMessage(const std::shared_ptr<Page>& page, uint64_t serial)
{
    Renderer()->PostTask([page, serial] { MaybeStopAsking(page, serial); });
}

// UI thread: a frame joins the browser side's tree; its renderer frame's
// requests are answered from then on.
void AddFrame(const std::shared_ptr<Page>& page, const std::string& frame_id, const std::string& parent_id)
{
    int32_t routing_id = EnsureRoutingId(page, frame_id);
    // A frame can be reported more than once; the second report changes nothing.
    if (page->contents->FindFrameByRoutingId(routing_id)) return;
    content::RenderFrameHost* parent = nullptr;
    // An unknown parent leaves the pointer null, and the frame is then created without one.
    if (!parent_id.empty()) {
        std::lock_guard<std::mutex> lock(page->mutex);
        auto it = page->routing_by_frame.find(parent_id);
        if (it != page->routing_by_frame.end()) parent = page->contents->FindFrameByRoutingId(it->second);
    }
    page->contents->CreateFrame(page->process.get(), routing_id, parent);
    // Messages already sent for the frame are delivered first, and only then are its waiting
    // requests let go.
    Renderer()->PostTask([page, routing_id] {
        DeliverIncoming(page);
        auto it = page->frames.find(routing_id);
        if (it != page->frames.end()) it->second->SetBrowserReady();
    });
}

// Forgets the ids under the lock first, so new requests no longer find the frame, then takes it
// out of the browser side's tree, and last deletes the renderer frame on its own thread. A frame
// that appears later under the same id gets a new routing id.
void RemoveFrame(const std::shared_ptr<Page>& page, const std::string& frame_id)
{
    int32_t routing_id;
    {
        std::lock_guard<std::mutex> lock(page->mutex);
        auto it = page->routing_by_frame.find(frame_id);
        if (it == page->routing_by_frame.end()) return;
        routing_id = it->second;
        page->routing_by_frame.erase(it);
        page->context_by_frame.erase(frame_id);
    }
    page->contents->DeleteFrame(routing_id);
    Renderer()->PostTask([page, routing_id] {
        auto it = page->frames.find(routing_id);
        if (it == page->frames.end()) return;
        // Moving the frame into a local keeps it alive until the client has been told and its
        // wrappers are gone, while lookups already miss it.
        std::unique_ptr<KitRenderFrame> frame = std::move(it->second);
        page->frames.erase(it);
        if (std::shared_ptr<PageBridgeClient> client = Client()) client->RenderFrameDeleted(frame.get());
        frame->ClearWrappers();
    });
}

}  // namespace

// Takes effect for pages attached afterwards, since AttachPageBridge does nothing without a
// client; pages already attached ask for the current client each time.
void SetPageBridgeClient(std::shared_ptr<PageBridgeClient> client)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().client = std::move(client);
}

// The hooks are read at each attach and detach, so pages attached earlier get the new destroyed
// hook but no call to the new created hook.
void SetWebContentsHooks(WebContentsHook created, WebContentsHook destroyed)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().created = std::move(created);
    S().destroyed = std::move(destroyed);
}

bool PageBridgeIntercepts() { return Client() != nullptr; }

// Returns 0 for a session without a bridge and for a frame whose world is unknown. An empty frame
// id means the main frame, which AttachPageBridge files under the host's target id.
int MainWorldContextOf(CefBrowserHostCore* host, const std::string& frame_id)
{
    std::shared_ptr<Page> page;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().pages.find(host->session_id());
        if (it == S().pages.end()) return 0;
        // The pointer is copied so that the state lock is released before ContextOf takes the
        // page's mutex; elsewhere the two are taken in the opposite order.
        page = it->second;
    }
    return page->ContextOf(frame_id.empty() ? host->target_id() : frame_id);
}

// Builds the page's channel, browser-side objects and scripts, on the UI thread. The page is
// published in the tables before its main frame is added and before its scripts are sent, so that
// events for the session find it. A second attach of the same host does nothing.
void AttachPageBridge(CefBrowserHostCore* host)
{
    if (!Client() || S().by_host.count(host)) return;
    auto page = std::make_shared<Page>();
    page->session_id = host->session_id();
    page->browser = host->browser();
    if (!IPC::Channel::CreatePair(&page->browser_end, &page->renderer_end)) return;
    page->link->channel = page->browser_end.get();
    // The page owns the objects that keep the callbacks below, so a strong reference in them would
    // keep the page alive for good.
    std::weak_ptr<Page> weak = page;
    page->process = std::make_unique<content::RenderProcessHost>(
        nullptr, g_next_process_id++, [link = page->link, weak](IPC::Message m) {
            std::shared_ptr<Page> p = weak.lock();
            uint64_t serial = p ? BeforeFrameMessage(p) : 0;
            bool sent;
            {
                std::lock_guard<std::mutex> lock(link->mutex);
                sent = link->channel != nullptr && link->channel->Send(m);
            }
            if (p) AfterFrameMessage(p, serial);
            return sent;
        });
    page->process->SetInitialized(true);
    page->process->SetAlive(true);
    content::RenderProcessHost* process = page->process.get();
    // The reader uses a bare pointer to the process, which is why detaching destroys this end of
    // the channel before the process.
    page->browser_end->StartReading([process](const IPC::Message& m) { process->OnMessageFromRenderer(m); }, nullptr);
    page->contents = std::make_unique<content::WebContentsFrames>();
    page->host = host;
    // Set before the main frame is added below, so that frame gets its sender as well.
    page->contents->SetFrameSetUp([weak](content::RenderFrameHost* frame) {
        int32_t routing_id = frame->GetRoutingID();
        frame->SetAssociatedInterfaceSender([weak, routing_id](const std::string& name, mojo::Message message) {
            std::shared_ptr<Page> p = weak.lock();
            if (!p) return false;
            // Injected scripts run at document points, which need the pauses.
            if (!p->debugger_enabled && p->host) {
                // Pauses are switched on with the first such message and stay on until
                // MaybeEndPauses finds no frame with document scripts left.
                p->debugger_enabled = true;
                devtools::Reply r = p->host->Call("Debugger.enable");
                if (!r.ok) LOG(ERROR) << "document points without pauses: " << r.error;
            }
            uint64_t serial = ++p->script_messages;
            uint64_t start_serial = BeforeFrameMessage(p);
            // The message sits in a shared holder, so the task that carries it can be copied even
            // if the message itself can only be moved.
            auto held = std::make_shared<mojo::Message>(std::move(message));
            bool posted = Renderer()->PostTask([p, routing_id, name, held, serial] {
                auto it = p->frames.find(routing_id);
                std::shared_ptr<PageBridgeClient> client = Client();
                if (it != p->frames.end() && client) client->OnAssociatedMessage(it->second.get(), name, *held);
                MaybeEndPauses(p, serial);
            });
            AfterFrameMessage(p, start_serial);
            return posted;
        });
    });
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().pages[page->session_id] = page;
    }
    S().by_host[host] = page;
    Renderer()->PostTask([page] { Watch(page); });
    WebContentsHook created;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // The hook is copied and called outside the lock, because it may call functions here that
        // take the same one.
        created = S().created;
    }
    if (created) created(page->browser, page->contents.get());
    AddFrame(page, host->target_id(), "");
    // Documents wait for their start only once something came for the page.
    // Both scripts are in before the first navigation goes out; their
    // identifiers are only read later, so nothing waits for them here.
    if (!page->documents_ask) {
        uint64_t generation = page->gate_generation;
        host->SendForNextDocument(
            "Page.addScriptToEvaluateOnNewDocument", {{"source", GateSource()}},
            [weak, generation](devtools::Reply reply) {
                std::shared_ptr<Page> p = weak.lock();
                std::string identifier = reply.ok ? reply.result.value("identifier", "") : "";
                if (!p || !p->host || identifier.empty()) return;
                if (p->gate_generation == generation && !p->documents_ask) {
                    p->gate_identifier = identifier;
                } else {
                    // Asked meanwhile.
                    p->host->Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", identifier}});
                }
            });
    }
    host->SendForNextDocument("Page.addScriptToEvaluateOnNewDocument", {{"source", ShimSource()}},
                              [weak](devtools::Reply reply) {
                                  if (!reply.ok) {
                                      LOG(ERROR) << "the page bridge's shim was not installed: " << reply.error;
                                      return;
                                  }
                                  if (std::shared_ptr<Page> p = weak.lock()) {
                                      // Until this is set, SetDocumentsAsk leaves the scripts in
                                      // the browser as they are, since it would not know which
                                      // shim to replace.
                                      p->shim_identifier = reply.result.value("identifier", "");
                                  }
                              });
}

// Takes the page apart in an order in which each part outlives its users: tables, hook,
// browser-side frames, the send link, the renderer side, the channel's reader and last the
// process. It blocks the UI thread until the renderer thread has finished its share.
void DetachPageBridge(CefBrowserHostCore* host)
{
    auto it = S().by_host.find(host);
    if (it == S().by_host.end()) return;
    std::shared_ptr<Page> page = it->second;
    S().by_host.erase(it);
    WebContentsHook destroyed;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().pages.erase(page->session_id);
        destroyed = S().destroyed;
    }
    if (destroyed) destroyed(page->browser, page->contents.get());
    // UI tasks still queued for the page test this pointer and then do nothing.
    page->host = nullptr;
    page->contents.reset();
    page->process->ProcessExited();
    {
        std::lock_guard<std::mutex> lock(page->link->mutex);
        page->link->channel = nullptr;
    }
    // The renderer's frames and its end go on the renderer thread; then the
    // browser end (its reader joined) and the process on this thread.
    base::WaitableEvent done;
    std::shared_ptr<base::TaskRunner> renderer = Renderer();
    // The event is captured by reference, which holds because this function waits for the signal
    // before it returns. Tasks posted earlier run first and still find the frames.
    bool posted = renderer->PostTask([page, &done] {
        std::shared_ptr<PageBridgeClient> client = Client();
        for (auto& entry : page->frames) {
            if (client) client->RenderFrameDeleted(entry.second.get());
            entry.second->ClearWrappers();
        }
        // Also ends the mutual ownership between the page and its frames.
        page->frames.clear();
        page->early_messages.clear();
        if (page->watching) {
            if (auto* pump = dynamic_cast<base::MessagePumpEpoll*>(base::SingleThreadTaskExecutor::Current()->pump())) {
                // The descriptor leaves the pump before the channel end is destroyed, so the pump
                // does not watch a closed number that may be given out again.
                pump->StopWatching(page->renderer_end->descriptor());
            }
            page->watching = false;
        }
        page->renderer_end.reset();
        done.Signal();
    });
    // A task that was not accepted would never signal, and the wait would not end.
    if (posted) done.Wait();
    page->browser_end.reset();
    page->process.reset();
    page->browser = nullptr;
}

// The UI thread's part of the frame events. OnPageBridgeIoEvent sees an attachment too and makes
// the routing id; here the frame enters the browser side's tree.
void OnPageBridgeEvent(CefBrowserHostCore* host, const devtools::Message& message)
{
    auto it = S().by_host.find(host);
    if (it == S().by_host.end()) return;
    const Json& p = message.body;
    if (message.method == "Page.frameAttached") {
        AddFrame(it->second, p.value("frameId", ""), p.value("parentFrameId", ""));
    } else if (message.method == "Page.frameDetached") {
        // A frame swapped into another process stays in the tree.
        if (p.value("reason", "") != "swap") RemoveFrame(it->second, p.value("frameId", ""));
    }
}

// Sorts the session's protocol events ahead of other handling. True means that the event is used
// up here; false passes it on, also for events it has only taken note of. Work on frames is posted
// to the renderer thread, and only the locked maps and atomics are touched directly.
bool OnPageBridgeIoEvent(const devtools::Message& message)
{
    if (message.session_id.empty()) return false;
    const std::string& m = message.method;
    if (m != "Fetch.requestPaused" && m != "Runtime.executionContextCreated" && m != "Debugger.paused" &&
        m != "Page.frameAttached" && m != "Page.frameNavigated" &&
        m != "Debugger.resumed" && m != "Debugger.scriptParsed" && m != "Debugger.scriptFailedToParse" &&
        m != "Runtime.executionContextDestroyed" && m != "Runtime.executionContextsCleared") {
        return false;
    }
    std::shared_ptr<Page> page;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().pages.find(message.session_id);
        if (it == S().pages.end()) return false;
        page = it->second;
    }
    const Json& p = message.body;
    if (m == "Page.frameAttached") {
        // Before the frame's first request, which may overtake the UI thread.
        std::string frame_id = p.value("frameId", "");
        if (!frame_id.empty()) EnsureRoutingId(page, frame_id);
        // Passed on, because OnPageBridgeEvent still has to add the frame to the tree.
        return false;
    }
    if (m == "Page.frameNavigated") {
        // A child frame's initial empty document keeps its window for a
        // same-origin document, and no new-document script runs for that:
        // its shim is asked to start the document (no-op in a new window).
        const Json& frame = p.contains("frame") && p["frame"].is_object() ? p["frame"] : Json::object();
        std::string frame_id = TextOf(frame, "id");
        // A main frame has no parent id and is left out; only child frames are asked to renew.
        if (frame_id.empty() || TextOf(frame, "parentId").empty()) return false;
        Renderer()->PostTask([page, frame_id] {
            if (KitRenderFrame* f = FrameById(page.get(), frame_id)) f->RenewDocument();
        });
        return false;
    }
    if (m == "Debugger.paused") {
        // The shim stops right after an answer that told it to: the page can
        // run nothing of its own in between.
        int expected = page->expected_pauses.load();
        bool ours = false;
        // Claims one expected pause. With one expected, the first event takes it to 0 and is the
        // kit's own, and a second event is not.
        while (expected > 0 && !(ours = page->expected_pauses.compare_exchange_weak(expected, expected - 1))) {
        }
        if (!ours) {
            // A pause nobody asked for, such as the page's own debugger statement, is released
            // right away and not shown to others.
            SendToBrowser(page->session_id, "Debugger.resume", Json::object());
            return true;
        }
        Renderer()->PostTask([page] {
            // Same-process frames share one main thread: only the held
            // frame's document can be stopped now.
            std::vector<Json> evaluations;
            // All frames are emptied into one list, so a single resume follows when the whole list
            // is answered.
            for (auto& entry : page->frames) TakeEvaluations(page.get(), entry.second.get(), &evaluations);
            EvaluateThenResume(page, std::move(evaluations));
        });
        return true;
    }
    if (m.rfind("Debugger.", 0) == 0) return true;  // scripts and resumes are the kit's own business
    if (m == "Runtime.executionContextCreated") {
        const Json& context = p.contains("context") && p["context"].is_object() ? p["context"] : Json::object();
        const Json& aux = context.contains("auxData") && context["auxData"].is_object() ? context["auxData"] : Json::object();
        // Only default contexts are main worlds; isolated worlds of the same frame must not
        // replace the entry.
        if (aux.value("isDefault", false) && context.contains("id") && context["id"].is_number_integer()) {
            std::lock_guard<std::mutex> lock(page->mutex);
            page->context_by_frame[aux.value("frameId", "")] = context["id"].get<int>();
            page->context_origins[context["id"].get<int>()] = TextOf(context, "origin");
        }
        return false;
    }
    if (m == "Runtime.executionContextDestroyed") {
        // A missing id becomes -1 and then matches no frame.
        int id = p.value("executionContextId", -1);
        std::lock_guard<std::mutex> lock(page->mutex);
        for (auto it = page->context_by_frame.begin(); it != page->context_by_frame.end();) {
            // Entries are compared by world and not by frame. If a frame already moved from
            // context 5 to 8, the late end of 5 leaves its entry for 8 alone.
            it = it->second == id ? page->context_by_frame.erase(it) : std::next(it);
        }
        page->context_origins.erase(id);
        return false;
    }
    if (m == "Runtime.executionContextsCleared") {
        std::lock_guard<std::mutex> lock(page->mutex);
        page->context_by_frame.clear();
        page->context_origins.clear();
        return false;
    }
    const Json& request = p.contains("request") && p["request"].is_object() ? p["request"] : Json::object();
    std::string url = request.value("url", "");
    std::string prefix = std::string(kSyncBridgeOrigin) + kPageBridgePath;
    // Accepts the exact URL or the URL with a query. A plain prefix test would also take longer
    // paths that merely begin the same way.
    if (url != prefix && url.rfind(prefix + "?", 0) != 0) return false;
    std::string origin;
    if (request.contains("headers") && request["headers"].is_object()) {
        for (auto h = request["headers"].begin(); h != request["headers"].end(); ++h) {
            std::string key = h.key();
            // Header names are not case-sensitive, so they are compared in lower case. Without an
            // Origin header the text stays empty, and StartDocument then uses "null".
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (key == "origin" && h.value().is_string()) origin = h.value().get<std::string>();
        }
    }
    Renderer()->PostTask([page, frame_id = p.value("frameId", ""), request_id = p.value("requestId", ""), origin,
                          body = BodyOf(request)] { HandleRequest(page, frame_id, request_id, origin, body); });
    // The request stays paused in the browser until Fulfill answers it from the renderer thread.
    return true;
}

// Runs one request against a frame built in place, with no thread, channel or browser session. The
// messages stand for what the browser side would have registered beforehand, and the result is the
// text of the answer before encoding.
std::string AnswerPageRequestForTesting(const std::vector<IPC::Message>& from_browser, const std::string& body)
{
    auto page = std::make_shared<Page>();
    std::string text;
    {
        KitRenderFrame frame(page, 1, "F");
        std::shared_ptr<PageBridgeClient> client = Client();
        if (client) client->RenderFrameCreated(&frame);
        for (const IPC::Message& m : from_browser) {
            if (client) client->OnMessageReceived(&frame, m);
        }
        Json request = ParseRequest(body);
        // Every operation but "start" needs a document with its objects, so one is started first;
        // a "start" request is left to do that itself.
        if (!request.is_object() || !request.contains("op") || request["op"] != "start") {
            frame.StartDocument("https://fuzz.test", "fuzz");
        }
        text = Answer(client.get(), &frame, request, "https://fuzz.test").dump(-1, ' ', false, Json::error_handler_t::replace);
        // Dropped while the frame is still whole, as a wrapper's destructor may call back into it.
        frame.ClearWrappers();
        if (client) client->RenderFrameDeleted(&frame);
    }
    return text;
}

}  // namespace cef_kit


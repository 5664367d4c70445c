#include "kit/page_role_shim.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/logging.h"
#include "content/frame_decoder.h"
#include "devtools/message.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_task.h"
#include "kit/browser_host_core.h"
#include "kit/kit.h"
#include "src/random_hex.h"
#include "url/scheme_url_map.h"

using devtools::Json;
using devtools::Reply;

namespace cef_kit {
namespace {

ContextMenuPrintHook& MenuPrintHook()
{
    static ContextMenuPrintHook* hook = new ContextMenuPrintHook();
    return *hook;
}

const char kSource[] = R"JS((() => {
  if (typeof __kitPageEvent !== 'function') return;
  const send = m => { try { __kitPageEvent(JSON.stringify(m)); } catch (e) {} };
  const cut = s => (typeof s === 'string' ? s : '').slice(0, 4096);
  const plain = /^(button|checkbox|radio|submit|reset|file|image|color|range|hidden)$/i;
  const editable = el => !!el && (el.isContentEditable || el.tagName === 'TEXTAREA' ||
      (el.tagName === 'INPUT' && !plain.test(el.type)));
  // The framework's input types of choosers, their limits when the field
  // names none and their step unit and default step (in the field's units:
  // months for a month, else milliseconds).
  const chooserTypes = {date: 8, 'datetime-local': 10, month: 11, time: 12, week: 13};
  const far = [-62135596800000, 8640000000000000];
  const limits = {date: far, 'datetime-local': far, week: far, month: [-23628, 3285488], time: [0, 86399999]};
  const steps = {date: [86400000, 1], 'datetime-local': [1000, 60], week: [604800000, 1], month: [1, 1],
                 time: [1000, 60]};
  const scratch = {};
  const numberOf = (type, text) => {
    if (!text) return NaN;
    const i = scratch[type] || (scratch[type] = Object.assign(document.createElement('input'), {type}));
    i.value = text;
    return i.valueAsNumber;
  };
  let token = 0, pending = null;  // the one open select or chooser
  const direction = el => {
    const st = getComputedStyle(el);
    return {rtl: st.direction === 'rtl', override: /override/.test(st.unicodeBidi)};
  };
  const openSelect = sel => {
    const items = [], options = [];
    let selected = -1;
    const add = (node, groupDisabled) => {
      for (const c of node.children) {
        if (items.length >= 1024) return;
        if (c.tagName === 'OPTION') {
          if (c === sel.options[sel.selectedIndex]) selected = items.length;
          items.push({label: cut(c.label), tool_tip: cut(c.title), type: 0,
                      enabled: !(c.disabled || groupDisabled), checked: c.selected, ...direction(c)});
          options.push(c);
        } else if (c.tagName === 'OPTGROUP') {
          items.push({label: cut(c.label), tool_tip: cut(c.title), type: 2, enabled: !c.disabled, checked: false,
                      ...direction(c)});
          options.push(null);
          add(c, c.disabled);
        } else if (c.tagName === 'HR') {
          items.push({label: '', tool_tip: '', type: 3, enabled: false, checked: false, rtl: false, override: false});
          options.push(null);
        }
      }
    };
    add(sel, false);
    const b = sel.getBoundingClientRect(), st = getComputedStyle(sel);
    pending = {token: ++token, kind: 'select', el: sel, options};
    send({type: 'select', token, x: b.left, y: b.top, width: b.width, height: b.height,
          item_height: b.height, font_size: parseFloat(st.fontSize) || 0, selected,
          right_aligned: st.direction === 'rtl', items});
  };
  const openChooser = el => {
    const type = el.type, unit = steps[type];
    let step = parseFloat(el.step);
    if (!(step > 0)) step = unit[1];
    let min = numberOf(type, el.min), max = numberOf(type, el.max);
    if (isNaN(min)) min = limits[type][0];
    if (isNaN(max)) max = limits[type][1];
    const suggestions = [];
    for (const o of el.list ? el.list.options : []) {
      if (suggestions.length >= 1024) break;
      const v = numberOf(type, o.value);
      if (!isNaN(v)) suggestions.push({value: v, localized_value: cut(o.value), label: cut(o.label)});
    }
    const v = el.valueAsNumber;
    pending = {token: ++token, kind: 'chooser', el};
    send({type: 'chooser', token, input_type: chooserTypes[type], value: isNaN(v) ? null : v,
          minimum: min, maximum: max, step: step * unit[0], suggestions});
  };
  const isSelect = el => el instanceof HTMLSelectElement && !el.multiple && el.size <= 1 && !el.disabled;
  const isChooser = el => el instanceof HTMLInputElement && chooserTypes[el.type] !== undefined &&
      !el.readOnly && !el.disabled;
  // The browser's own popups never open: the host shows them.
  addEventListener('mousedown', e => {
    if (!e.isTrusted || e.button !== 0) return;
    const el = e.target;
    if (!isSelect(el) && !isChooser(el)) return;
    e.preventDefault();
    el.focus();
    if (isSelect(el)) openSelect(el); else openChooser(el);
  }, true);
  addEventListener('click', e => { if (e.isTrusted && isChooser(e.target)) e.preventDefault(); }, true);
  addEventListener('keydown', e => {
    if (!e.isTrusted) return;
    const el = e.target;
    const opens = e.key === 'F4' || (e.altKey && (e.key === 'ArrowDown' || e.key === 'ArrowUp'));
    if (isSelect(el) && (opens || e.key === ' ')) { e.preventDefault(); openSelect(el); }
    else if (isChooser(el) && opens) { e.preventDefault(); openChooser(el); }
  }, true);
  Object.defineProperty(window, '__kitPageAnswer', {value: (t, kind, value) => {
    if (!pending || pending.token !== t || pending.kind !== kind) return false;
    const p = pending;
    pending = null;
    if (!p.el.isConnected || p.el.disabled) return false;
    const before = p.el.value;
    if (kind === 'select') {
      const o = Number.isInteger(value) ? p.options[value] : null;
      if (!o || o.disabled) return false;
      o.selected = true;
    } else {
      if (typeof value !== 'number' || !isFinite(value)) return false;
      try { p.el.valueAsNumber = value; } catch (x) { return false; }
    }
    if (p.el.value === before) return true;
    noteEdit(p.el);
    p.el.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
    p.el.dispatchEvent(new Event('change', {bubbles: true}));
    return true;
  }});
  // Context menus the page did not take for itself (checked once its own
  // listeners ran).
  const fieldTypes = {text: 1, search: 1, email: 1, url: 1, password: 2, number: 3, tel: 4};
  const mediaTypes = {IMG: 1, VIDEO: 2, AUDIO: 3, CANVAS: 4, EMBED: 6, OBJECT: 6};
  addEventListener('contextmenu', e => {
    if (!e.isTrusted) return;
    const el = e.target instanceof Element ? e.target : null;
    const tag = el ? el.tagName : '';
    const link = el ? el.closest('a[href], area[href]') : null;
    const media = mediaTypes[tag] || 0;
    const edit = editable(el);
    let selection = '';
    if (edit && (tag === 'INPUT' || tag === 'TEXTAREA')) {
      try { selection = el.value.substring(el.selectionStart, el.selectionEnd); } catch (x) {}
    } else {
      selection = String(getSelection());
    }
    let flags = 1;
    if (window.top !== window) flags |= 2;
    if (link) flags |= 4;
    if (media) flags |= 8;
    if (selection) flags |= 16;
    if (edit) flags |= 32;
    // Undo 1, redo 2, cut 4, copy 8, paste 16, delete 32, select all 64.
    let editFlags = selection ? 8 : 0;
    if (edit) editFlags |= 1 | 2 | 16 | 64 | (selection ? 4 | 32 : 0);
    const field = tag === 'TEXTAREA' ? 1 : tag === 'INPUT' && edit ? (fieldTypes[el.type] || 5) : 0;
    const source = e.pointerType === 'touch' ? 5 : e.pointerType === 'pen' ? 8
                 : (e.button === 2 || e.pointerType === 'mouse') ? 1 : 2;
    const data = {type: 'menu', token: ++token, x: e.clientX, y: e.clientY, type_flags: flags,
                  link_url: cut(link ? link.href : ''), unfiltered_link_url: cut(link ? link.getAttribute('href') : ''),
                  source_url: cut(media === 1 ? el.currentSrc || el.src : media === 2 || media === 3 ? el.currentSrc : ''),
                  has_image_contents: media === 1 && el.complete && el.naturalWidth > 0,
                  title_text: cut(el ? el.title || (tag === 'IMG' ? el.alt : '') : ''),
                  frame_url: cut(window.top !== window ? location.href : ''),
                  media_type: media, selection_text: cut(selection), editable: edit, edit_flags: editFlags,
                  source_type: source, input_field_type: field};
    setTimeout(() => { if (!e.defaultPrevented) send(data); }, 0);
  }, true);
  // Cursors by the framework's numbering; a custom image gives its keyword.
  const cursors = {default: 0, crosshair: 1, pointer: 2, text: 3, wait: 4, help: 5, 'e-resize': 6, 'n-resize': 7,
                   'ne-resize': 8, 'nw-resize': 9, 's-resize': 10, 'se-resize': 11, 'sw-resize': 12,
                   'w-resize': 13, 'ns-resize': 14, 'ew-resize': 15, 'nesw-resize': 16, 'nwse-resize': 17,
                   'col-resize': 18, 'row-resize': 19, 'all-scroll': 20, move: 29, 'vertical-text': 30, cell: 31,
                   'context-menu': 32, alias: 33, progress: 34, 'no-drop': 35, copy: 36, none: 37,
                   'not-allowed': 38, 'zoom-in': 39, 'zoom-out': 40, grab: 41, grabbing: 42};
  const textAt = (x, y) => {
    const r = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
    if (!r || r.startContainer.nodeType !== Node.TEXT_NODE) return false;
    const t = document.createRange();
    t.selectNodeContents(r.startContainer);
    for (const b of t.getClientRects()) if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return true;
    return false;
  };
  // A custom image (at most 128 x 128, readable by the page) is sent with
  // its pixels once loaded; until then, or when it cannot be read, its
  // fallback keyword stands.
  const images = new Map();
  let cursor = '', customUrl = '';
  const sendCursor = (key, message) => { if (key !== cursor) { cursor = key; send(message); } };
  const custom = (url, x, y) => {
    const image = images.get(url);
    if (image === undefined) {
      images.set(url, null);
      const img = new Image();
      img.onload = () => {
        const w = Math.min(img.naturalWidth, 128), h = Math.min(img.naturalHeight, 128);
        if (!w || !h) return;
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        const g = canvas.getContext('2d');
        g.drawImage(img, 0, 0, w, h);
        let bytes;
        try { bytes = g.getImageData(0, 0, w, h).data; } catch (x) { return; }
        let text = '';
        for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
        images.set(url, {width: w, height: h, pixels: btoa(text)});
        if (customUrl === url) custom(url, x, y);
      };
      img.src = url;
      return false;
    }
    if (!image) return false;
    sendCursor('custom ' + url + ' ' + x + ' ' + y, {type: 'cursor', cursor: 45, width: image.width,
               height: image.height, x, y, pixels: image.pixels});
    return true;
  };
  addEventListener('mousemove', e => {
    if (!e.isTrusted || !(e.target instanceof Element)) return;
    const value = getComputedStyle(e.target).cursor;
    const m = /^url\("((?:[^"\\]|\\.)*)"\)(?:\s+(-?[\d.]+)\s+(-?[\d.]+))?/.exec(value);
    customUrl = m ? m[1] : '';
    if (m && custom(m[1], Math.round(+m[2] || 0), Math.round(+m[3] || 0))) return;
    const k = value.split(',').pop().trim();
    const type = k === 'auto' ? (editable(e.target) || textAt(e.clientX, e.clientY) ? 3 : 0) : (cursors[k] ?? 0);
    sendCursor(String(type), {type: 'cursor', cursor: type});
  }, {capture: true, passive: true});
  document.addEventListener('fullscreenchange', () => {
    send({type: 'fullscreen', fullscreen: !!document.fullscreenElement});
  }, true);
  // Media elements of the document: their playing state and whether any is heard.
  const players = new Set();
  let audible = false;
  const hear = () => {
    let now = false;
    for (const m of players) {
      if (!m.isConnected) players.delete(m);
      else if (!m.paused && !m.ended && !m.muted && m.volume > 0) now = true;
    }
    if (now !== audible) { audible = now; send({type: 'audible', audible: now}); }
  };
  // States: 0 playing, 1 paused, 2 played to its end (its pause is that end).
  for (const [name, state] of [['playing', 0], ['pause', 1], ['ended', 2]]) {
    document.addEventListener(name, e => {
      const m = e.target;
      if (!(m instanceof HTMLMediaElement)) return;
      players.add(m);
      if (name === 'pause' && m.ended) { hear(); return; }
      send({type: 'media', media_type: m instanceof HTMLVideoElement && m.videoWidth > 0 ? 1 : 0, state});
      hear();
    }, true);
  }
  document.addEventListener('volumechange', e => {
    if (e.target instanceof HTMLMediaElement) { players.add(e.target); hear(); }
  }, true);
  // Keys the page left to the browser (not in a field, whose editing takes
  // them), judged once the page's own listeners ran.
  for (const [name, kind] of [['keydown', 0], ['keyup', 2]]) {
    addEventListener(name, e => {
      if (!e.isTrusted || editable(e.target)) return;
      const modifiers = (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | (e.altKey ? 8 : 0);
      setTimeout(() => {
        if (!e.defaultPrevented) send({type: 'key', key_type: kind, code: e.keyCode, modifiers});
      }, 0);
    });
  }
  // Forms being filled in: from the first edit of one of their fields to
  // their submission or reset.
  const formIds = new WeakMap(), editing = new Set();
  let forms = 0;
  const noteEdit = el => {
    const f = el && el.form;
    if (!f) return;
    let id = formIds.get(f);
    if (!id) { id = ++forms; formIds.set(f, id); }
    if (!editing.has(id)) { editing.add(id); send({type: 'form', editing: true, form: id}); }
  };
  document.addEventListener('input', e => { if (e.isTrusted) noteEdit(e.target); }, true);
  for (const name of ['submit', 'reset']) {
    document.addEventListener(name, e => {
      const id = e.target instanceof HTMLFormElement ? formIds.get(e.target) : 0;
      if (id && editing.delete(id)) send({type: 'form', editing: false, form: id});
    }, true);
  }
})())JS";

// Media the document does not hold (new Audio(), a detached element, Web
// Audio) sends its events to no listener of the isolated world, so this
// main-world script wraps play() and the start of Web Audio sources before
// the page's scripts run. It reports only whether its players are heard and
// the playing state of detached elements (the isolated world reports the
// document's). The binding's random name is deleted at once; the originals
// it uses are taken before the page can replace them.
const char kMediaSource[] = R"JS((() => {
  const bind = globalThis[BINDING];
  if (typeof bind !== 'function') return;
  try { delete globalThis[BINDING]; } catch (e) {}
  if (typeof HTMLMediaElement !== 'function') return;
  const apply = Reflect.apply, stringify = JSON.stringify, describe = Object.getOwnPropertyDescriptor;
  const send = m => { try { bind(stringify(m)); } catch (e) {} };
  const getter = (proto, name) => { const g = describe(proto, name).get; return o => apply(g, o, []); };
  const listen = EventTarget.prototype.addEventListener;
  const M = HTMLMediaElement.prototype, Video = HTMLVideoElement;
  const paused = getter(M, 'paused'), ended = getter(M, 'ended'), muted = getter(M, 'muted');
  const volume = getter(M, 'volume'), connected = getter(Node.prototype, 'isConnected');
  const videoWidth = getter(Video.prototype, 'videoWidth');
  const playing = new Set(), seen = new WeakSet(), sources = new Map();  // sources: running ones by context
  let audible = false, stateOf = null;
  const hear = () => {
    let now = false;
    for (const m of playing) if (!muted(m) && volume(m) > 0) { now = true; break; }
    if (!now) {
      for (const c of sources.keys()) if (stateOf(c) === 'running') { now = true; break; }
    }
    if (now !== audible) { audible = now; send({type: 'audible', audible: now}); }
  };
  const report = (m, state) => {
    if (!connected(m)) send({type: 'media', media_type: m instanceof Video && videoWidth(m) > 0 ? 1 : 0, state});
  };
  const on = e => {
    const m = e.currentTarget;
    if (!e.isTrusted) return;
    if (e.type === 'playing') { playing.add(m); report(m, 0); }
    else if (e.type === 'pause') { playing.delete(m); if (!ended(m)) report(m, 1); }
    else if (e.type === 'ended') { playing.delete(m); report(m, 2); }
    else if (e.type === 'emptied') playing.delete(m);
    hear();
  };
  const play = M.play;
  const wrappedPlay = {play() {
    const before = this instanceof HTMLMediaElement && !paused(this);
    const result = apply(play, this, []);
    if (!seen.has(this)) {
      seen.add(this);
      for (const name of ['playing', 'pause', 'ended', 'volumechange', 'emptied']) apply(listen, this, [name, on]);
    }
    if (before && !playing.has(this)) { playing.add(this); hear(); }
    return result;
  }}.play;
  Object.defineProperty(M, 'play', {value: wrappedPlay, writable: true, configurable: true, enumerable: true});
  if (typeof AudioScheduledSourceNode !== 'function' || typeof AudioContext !== 'function') return;
  // A Web Audio context is heard while it runs a started source that has
  // not ended (offline contexts are never heard).
  const Live = AudioContext, S = AudioScheduledSourceNode.prototype, start = S.start;
  const contextOf = getter(AudioNode.prototype, 'context');
  stateOf = getter(BaseAudioContext.prototype, 'state');
  const changed = e => { if (stateOf(e.currentTarget) === 'closed') sources.delete(e.currentTarget); hear(); };
  const wrappedStart = {start(...args) {
    const result = apply(start, this, args);
    const c = contextOf(this);
    if (!(c instanceof Live)) return result;
    if (!seen.has(c)) { seen.add(c); apply(listen, c, ['statechange', changed]); }
    sources.set(c, (sources.get(c) || 0) + 1);
    apply(listen, this, ['ended', () => {
      const left = (sources.get(c) || 1) - 1;
      if (left > 0) sources.set(c, left); else sources.delete(c);
      hear();
    }, {once: true}]);
    hear();
    return result;
  }}.start;
  Object.defineProperty(S, 'start', {value: wrappedStart, writable: true, configurable: true, enumerable: true});
})())JS";

const Json* Field(const Json& o, const char* name)
{
    auto it = o.find(name);
    return it == o.end() ? nullptr : &*it;
}

// A finite number, clamped into [low, high].
bool Number(const Json& o, const char* name, double low, double high, double* out)
{
    const Json* v = Field(o, name);
    if (!v || !v->is_number()) return false;
    double d = v->get<double>();
    if (!std::isfinite(d)) return false;
    *out = std::min(std::max(d, low), high);
    return true;
}

// An identifier the shim made: a whole number inside [low, high], else refused.
bool Identifier(const Json& o, const char* name, double low, double high, double* out)
{
    const Json* v = Field(o, name);
    if (!v || !v->is_number()) return false;
    double d = v->get<double>();
    if (!(d >= low && d <= high) || std::floor(d) != d) return false;
    *out = d;
    return true;
}

bool Int(const Json& o, const char* name, int low, int high, int* out)
{
    double d = 0;
    if (!Number(o, name, low, high, &d)) return false;
    *out = static_cast<int>(d);
    return true;
}

bool Bool(const Json& o, const char* name, bool* out)
{
    const Json* v = Field(o, name);
    if (!v || !v->is_boolean()) return false;
    *out = v->get<bool>();
    return true;
}

// A string cut to the kit's bound on a UTF-8 boundary (the parser only
// gives valid UTF-8).
bool Text(const Json& o, const char* name, std::string* out)
{
    const Json* v = Field(o, name);
    if (!v || !v->is_string()) return false;
    const std::string& s = v->get_ref<const std::string&>();
    size_t n = std::min(s.size(), kMaxPageRoleText);
    while (n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    out->assign(s, 0, n);
    return true;
}

bool Text(const Json& o, const char* name, CefString* out)
{
    std::string s;
    if (!Text(o, name, &s)) return false;
    *out = s;
    return true;
}

// A chooser value: a number, or null for none.
bool ChooserValue(const Json& o, const char* name, double* out)
{
    const Json* v = Field(o, name);
    if (v && v->is_null()) {
        *out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // Wider than any field's range; the delegate's conversion bounds it.
    return Number(o, name, -9e15, 9e15, out);
}

const Json* List(const Json& o, const char* name)
{
    const Json* v = Field(o, name);
    return v && v->is_array() ? v : nullptr;
}

constexpr double kCoord = 1 << 24;

bool ParseSelect(const Json& o, PageRoleEvent* e)
{
    double x = 0, y = 0, w = 0, h = 0;
    const Json* items = List(o, "items");
    if (!Number(o, "x", -kCoord, kCoord, &x) || !Number(o, "y", -kCoord, kCoord, &y) ||
        !Number(o, "width", 0, kCoord, &w) || !Number(o, "height", 0, kCoord, &h) ||
        !Int(o, "item_height", 0, 1 << 16, &e->item_height) || !Number(o, "font_size", 0, 1 << 16, &e->font_size) ||
        !Int(o, "selected", -1, INT32_MAX, &e->selected) || !Bool(o, "right_aligned", &e->right_aligned) || !items) {
        return false;
    }
    e->bounds = CefRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    for (const Json& item : *items) {
        if (e->items.size() >= kMaxPageRoleItems) break;
        CefSelectPopupItem i;
        bool rtl = false;
        if (!item.is_object() || !Text(item, "label", &i.label) || !Text(item, "tool_tip", &i.tool_tip) ||
            !Int(item, "type", 0, 4, &i.type) || !Bool(item, "enabled", &i.enabled) ||
            !Bool(item, "checked", &i.checked) || !Bool(item, "rtl", &rtl) ||
            !Bool(item, "override", &i.has_text_direction_override)) {
            return false;
        }
        i.text_direction = rtl ? 1 : 2;  // right to left, left to right
        e->items.push_back(std::move(i));
    }
    if (e->selected >= static_cast<int>(e->items.size())) e->selected = -1;
    return true;
}

bool ParseChooser(const Json& o, PageRoleEvent* e)
{
    CefDateTimeChooserParams& c = e->chooser;
    const Json* suggestions = List(o, "suggestions");
    if (!Int(o, "input_type", CEF_TEXT_INPUT_TYPE_DATE, CEF_TEXT_INPUT_TYPE_WEEK, &c.dialog_type) ||
        !ChooserValue(o, "value", &c.dialog_value) || !ChooserValue(o, "minimum", &c.minimum) ||
        !ChooserValue(o, "maximum", &c.maximum) || !Number(o, "step", 0, 9e15, &c.step) || !suggestions) {
        return false;
    }
    for (const Json& s : *suggestions) {
        if (e->suggestions.size() >= kMaxPageRoleItems) break;
        CefDateTimeSuggestion d;
        if (!s.is_object() || !ChooserValue(s, "value", &d.value) || !Text(s, "localized_value", &d.localized_value) ||
            !Text(s, "label", &d.label)) {
            return false;
        }
        e->suggestions.push_back(std::move(d));
    }
    return true;
}

// A custom cursor's image: RGBA from the page, BGRA for the client.
bool ParseCustomCursor(const Json& o, PageRoleEvent* e)
{
    int w = 0, h = 0;
    const Json* pixels = Field(o, "pixels");
    if (!Int(o, "width", 1, kMaxCursorSide, &w) || !Int(o, "height", 1, kMaxCursorSide, &h) ||
        !Int(o, "x", 0, w - 1, &e->cursor_info.hotspot.x) || !Int(o, "y", 0, h - 1, &e->cursor_info.hotspot.y) ||
        !pixels || !pixels->is_string() ||
        !content::DecodeBase64(pixels->get_ref<const std::string&>(), &e->cursor_pixels) ||
        e->cursor_pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        return false;
    }
    for (size_t i = 0; i < e->cursor_pixels.size(); i += 4) std::swap(e->cursor_pixels[i], e->cursor_pixels[i + 2]);
    e->cursor_info.size = CefSize(w, h);
    return true;
}

bool ParseMenu(const Json& o, PageRoleEvent* e)
{
    PageMenuData& m = e->menu;
    double x = 0, y = 0;
    if (!Number(o, "x", -kCoord, kCoord, &x) || !Number(o, "y", -kCoord, kCoord, &y) ||
        !Int(o, "type_flags", 0, 63, &m.type_flags) || !Text(o, "link_url", &m.link_url) ||
        !Text(o, "unfiltered_link_url", &m.unfiltered_link_url) || !Text(o, "source_url", &m.source_url) ||
        !Bool(o, "has_image_contents", &m.has_image_contents) || !Text(o, "title_text", &m.title_text) ||
        !Text(o, "frame_url", &m.frame_url) || !Int(o, "media_type", 0, CM_MEDIATYPE_PLUGIN, &m.media_type) ||
        !Text(o, "selection_text", &m.selection_text) || !Bool(o, "editable", &m.editable) ||
        !Int(o, "edit_flags", 0, 511, &m.edit_flags) || !Int(o, "source_type", 0, 10, &m.source_type) ||
        !Int(o, "input_field_type", 0, 5, &m.input_field_type)) {
        return false;
    }
    m.x = static_cast<int>(x);
    m.y = static_cast<int>(y);
    return true;
}

}  // namespace

void SetContextMenuPrintHook(ContextMenuPrintHook hook) { MenuPrintHook() = std::move(hook); }

const char* PageRoleShimSource() { return kSource; }

std::string PageMediaShimSource(const std::string& binding)
{
    std::string source = kMediaSource;
    std::string quoted = Json(binding).dump();
    for (size_t at = source.find("BINDING"); at != std::string::npos; at = source.find("BINDING", at + quoted.size())) {
        source.replace(at, 7, quoted);
    }
    return source;
}

bool ParsePageRoleEvent(const std::string& payload, PageRoleEvent* event)
{
    if (payload.size() > kMaxPageRolePayload) return false;
    if (devtools::JsonDepth(payload, devtools::kMaxJsonDepth) > 8) return false;
    Json o = Json::parse(payload, nullptr, false);
    if (!o.is_object()) return false;
    std::string type;
    if (!Text(o, "type", &type)) return false;
    PageRoleEvent e;
    double token = 0;
    bool asks = type == "select" || type == "chooser" || type == "menu";
    if (asks && !Identifier(o, "token", 1, 9e15, &token)) return false;
    e.token = static_cast<int64_t>(token);
    bool ok = false;
    if (type == "select") {
        e.type = PageRoleEvent::kSelect;
        ok = ParseSelect(o, &e);
    } else if (type == "chooser") {
        e.type = PageRoleEvent::kChooser;
        ok = ParseChooser(o, &e);
    } else if (type == "menu") {
        e.type = PageRoleEvent::kMenu;
        ok = ParseMenu(o, &e);
    } else if (type == "cursor") {
        e.type = PageRoleEvent::kCursor;
        ok = Int(o, "cursor", 0, 49, &e.cursor) && (e.cursor != 45 || ParseCustomCursor(o, &e));
    } else if (type == "fullscreen") {
        e.type = PageRoleEvent::kFullscreen;
        ok = Bool(o, "fullscreen", &e.flag);
    } else if (type == "audible") {
        e.type = PageRoleEvent::kAudible;
        ok = Bool(o, "audible", &e.flag);
    } else if (type == "media") {
        e.type = PageRoleEvent::kMedia;
        ok = Int(o, "media_type", 0, 1, &e.media_type) && Int(o, "state", 0, 2, &e.media_state);
    } else if (type == "key") {
        int kind = 0, code = 0, modifiers = 0;
        e.type = PageRoleEvent::kKey;
        ok = Int(o, "key_type", 0, 2, &kind) && kind != 1 && Int(o, "code", 0, 255, &code) &&
             Int(o, "modifiers", 0, 14, &modifiers);
        e.key.type = kind == 0 ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
        e.key.windows_key_code = code;
        e.key.modifiers = static_cast<uint32_t>(modifiers) & (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN |
                                                              EVENTFLAG_ALT_DOWN);
    } else if (type == "form") {
        double id = 0;
        e.type = PageRoleEvent::kForm;
        ok = Bool(o, "editing", &e.flag) && Identifier(o, "form", 1, 9e15, &id);
        e.form_id = static_cast<uint64_t>(id);
    }
    if (!ok) return false;
    *event = std::move(e);
    return true;
}

std::string PageRoleAnswer(const char* kind, int64_t token, double value)
{
    std::string v = std::isfinite(value) ? Json(value).dump() : "NaN";
    return "__kitPageAnswer(" + std::to_string(token) + ", '" + kind + "', " + v + ")";
}

}  // namespace cef_kit

namespace {

using cef_kit::PageMenuData;

// Valid while the handler call it came with runs; then detached.
class PageMenuParams : public CefContextMenuParams {
public:
    explicit PageMenuParams(const PageMenuData& data) : data_(data) {}
    void Detach() { detached_ = true; }
    int GetXCoord() override { return detached_ ? 0 : data_.x; }
    int GetYCoord() override { return detached_ ? 0 : data_.y; }
    int GetTypeFlags() override { return detached_ ? 0 : data_.type_flags; }
    CefString GetLinkUrl() override { return Text(data_.link_url); }
    CefString GetUnfilteredLinkUrl() override { return Text(data_.unfiltered_link_url); }
    CefString GetSourceUrl() override { return Text(data_.source_url); }
    bool HasImageContents() override { return !detached_ && data_.has_image_contents; }
    CefString GetTitleText() override { return Text(data_.title_text); }
    CefString GetPageUrl() override { return Text(page_url); }
    CefString GetFrameUrl() override { return Text(data_.frame_url); }
    cef_context_menu_media_type_t GetMediaType() override
    {
        return detached_ ? CM_MEDIATYPE_NONE : static_cast<cef_context_menu_media_type_t>(data_.media_type);
    }
    CefString GetSelectionText() override { return Text(data_.selection_text); }
    bool IsEditable() override { return !detached_ && data_.editable; }
    int GetEditStateFlags() override { return detached_ ? 0 : data_.edit_flags; }
    int GetSourceType() override { return detached_ ? 0 : data_.source_type; }
    int GetInputFieldType() override { return detached_ ? 0 : data_.input_field_type; }

    std::string page_url;

private:
    CefString Text(const std::string& s) const { return detached_ ? CefString() : CefString(s); }
    PageMenuData data_;
    bool detached_ = false;
    IMPLEMENT_REFCOUNTING(PageMenuParams);
};

// The kit adds no items of its own: the host draws the menu.
class PageMenuModel : public CefMenuModel {
public:
    size_t GetCount() override { return 0; }
    bool Clear() override { return true; }
    IMPLEMENT_REFCOUNTING(PageMenuModel);
};

// Answers from any thread; only the first counts and runs on the UI thread.
class PageAnswer {
public:
    PageAnswer(CefRefPtr<CefBrowserHostCore> host, int context, int64_t token)
        : host_(host), context_(context), token_(token)
    {
    }
    void Answer(const char* kind, double value)
    {
        if (done_.exchange(true)) return;
        CefRefPtr<CefBrowserHostCore> host = host_;
        std::string expression = cef_kit::PageRoleAnswer(kind, token_, value);
        int context = context_;
        bool chooser = std::string(kind) == "chooser";
        CefPostTask(TID_UI, [host, expression, context, chooser] { host->AnswerPageShim(context, expression, chooser); });
    }

private:
    std::atomic<bool> done_{false};
    CefRefPtr<CefBrowserHostCore> host_;
    int context_;
    int64_t token_;
};

class SelectCallback : public CefSelectPopupCallback, private PageAnswer {
public:
    using PageAnswer::PageAnswer;
    void Continue(const std::vector<int>& indices) override { Answer("select", indices.empty() ? -1 : indices[0]); }
    void Cancel() override { Answer("select", -1); }
    IMPLEMENT_REFCOUNTING(SelectCallback);
};

class ChooserCallback : public CefDateTimeChooserCallback, private PageAnswer {
public:
    using PageAnswer::PageAnswer;
    void Continue(bool success, double value) override
    {
        Answer("chooser", success ? value : std::numeric_limits<double>::quiet_NaN());
    }
    IMPLEMENT_REFCOUNTING(ChooserCallback);
};

class MenuCallback : public CefRunContextMenuCallback {
public:
    MenuCallback(CefRefPtr<CefBrowserHostCore> host, const PageMenuData& data) : host_(host), data_(data) {}
    void Continue(int command_id, int event_flags) override
    {
        if (done_.exchange(true)) return;
        CefRefPtr<CefBrowserHostCore> host = host_;
        PageMenuData data = data_;
        CefPostTask(TID_UI, [host, data, command_id, event_flags] { host->RunMenuCommand(data, command_id, event_flags); });
    }
    void Cancel() override { Continue(-1, 0); }

private:
    std::atomic<bool> done_{false};
    CefRefPtr<CefBrowserHostCore> host_;
    PageMenuData data_;
    IMPLEMENT_REFCOUNTING(MenuCallback);
};

// The page's editing commands for the framework's menu ids.
const char* EditCommand(int command_id)
{
    switch (command_id) {
        case MENU_ID_UNDO: return "undo";
        case MENU_ID_REDO: return "redo";
        case MENU_ID_CUT: return "cut";
        case MENU_ID_COPY: return "copy";
        case MENU_ID_PASTE: return "paste";
        case MENU_ID_DELETE: return "delete";
        case MENU_ID_SELECT_ALL: return "selectAll";
        default: return nullptr;
    }
}

}  // namespace

void CefBrowserHostCore::InstallPageRoleShim()
{
    AddBinding(cef_kit::kPageRoleBinding, [this](const std::string& payload) { HandlePageRoleEvent(payload); },
               cef_kit::kPageRoleWorld);
    AddDocumentStartScript(cef_kit::PageRoleShimSource(), cef_kit::kPageRoleWorld);
    // A name the page cannot guess: it cannot report media of its own making.
    std::string binding;
    if (!cef_kit::RandomHex(12, "__km", &binding)) {
        LOG(ERROR) << "media outside the document not reported: no random bytes for its binding";
        return;
    }
    bool added = AddContextBinding(binding, [this](const std::string& payload, int context, const PageContext&) {
        HandlePageMediaEvent(payload, context);
    });
    if (added) AddDocumentStartScript(cef_kit::PageMediaShimSource(binding));
}

void CefBrowserHostCore::HandlePageMediaEvent(const std::string& payload, int context)
{
    cef_kit::PageRoleEvent e;
    if (!cef_kit::ParsePageRoleEvent(payload, &e) ||
        (e.type != cef_kit::PageRoleEvent::kAudible && e.type != cef_kit::PageRoleEvent::kMedia)) {
        LOG(ERROR) << "malformed media event from the page's main world";
        return;
    }
    if (closed_ || !client_) return;
    if (e.type == cef_kit::PageRoleEvent::kAudible) {
        SetContextAudible(context, e.flag);
    } else {
        ReportMediaState(e.media_type, e.media_state);
    }
}

void CefBrowserHostCore::SetContextAudible(int context, bool audible)
{
    bool before = !audible_contexts_.empty();
    if (audible) {
        audible_contexts_.insert(context);
    } else {
        audible_contexts_.erase(context);
    }
    bool now = !audible_contexts_.empty();
    if (now == before || closed_ || !client_) return;
    LOG(INFO) << "OnAudioStateChanged: " << (now ? 1 : 0);
    if (CefRefPtr<CefPortPageHandler> page = client_->GetPortPageHandler()) page->OnAudioStateChanged(browser_, now);
}

void CefBrowserHostCore::ReportMediaState(int media_type, int state)
{
    // A stop before any start is not reported.
    if (state == 0) media_started_ = true;
    if (!media_started_ || closed_ || !client_) return;
    // The client numbers audio-only media 1 and video 0.
    if (CefRefPtr<CefPortPageHandler> page = client_->GetPortPageHandler()) {
        page->OnMediaStateChanged(browser_, media_type == 1 ? 0 : 1, state);
    }
}

void CefBrowserHostCore::AnswerPageShim(int context, const std::string& expression, bool chooser)
{
    if (chooser) chooser_open_ = false;
    if (closed_ || lost_ || context <= 0) return;
    Send("Runtime.evaluate", {{"expression", expression}, {"contextId", context}}, [](Reply r) {
        // The document may be gone: the request went with it.
        if (!r.ok) LOG(DEBUG) << "page shim answer not delivered: " << r.error;
    });
}

void CefBrowserHostCore::HandlePageRoleEvent(const std::string& payload)
{
    cef_kit::PageRoleEvent e;
    if (!cef_kit::ParsePageRoleEvent(payload, &e)) {
        LOG(ERROR) << "malformed page event from the page shim";
        return;
    }
    if (closed_ || !client_) return;
    int context = binding_context_;
    CefRefPtr<CefPortPageHandler> page = client_->GetPortPageHandler();
    using E = cef_kit::PageRoleEvent;
    switch (e.type) {
        case E::kSelect: {
            CefRefPtr<SelectCallback> callback = new SelectCallback(this, context, e.token);
            if (!page) {
                callback->Cancel();
                return;
            }
            page->OnSelectPopupMenu(browser_, e.bounds, e.item_height, e.font_size, e.selected, e.items,
                                    e.right_aligned, false, callback);
            break;
        }
        case E::kChooser: {
            if (!page) return;
            chooser_open_ = true;
            page->OnDateTimeChooserPopup(browser_, e.chooser, e.suggestions,
                                         new ChooserCallback(this, context, e.token));
            break;
        }
        case E::kMenu: {
            menu_seen_ = true;
            context_menu_requested_ = true;
            // The touch-selection menu stands in for the page's menu while it is up.
            if (touch_selection_menu_showing_) {
                LOG(DEBUG) << "context menu not shown under the touch-selection menu";
                break;
            }
            menu_image_url_ = e.menu.media_type == CM_MEDIATYPE_IMAGE ? e.menu.source_url : "";
            CefRefPtr<CefContextMenuHandler> menus = client_->GetContextMenuHandler();
            if (!menus) return;
            CefRefPtr<PageMenuParams> params = new PageMenuParams(e.menu);
            params->page_url = url_;
            menus->OnBeforeContextMenu(browser_, frame_, params, new PageMenuModel());
            bool run = menus->RunContextMenu(browser_, frame_, params, new PageMenuModel(),
                                             new MenuCallback(this, e.menu));
            params->Detach();
            if (!run) LOG(DEBUG) << "context menu not run by the client";
            break;
        }
        case E::kCursor:
            e.cursor_info.buffer = e.cursor_pixels.empty() ? nullptr : e.cursor_pixels.data();
            if (page) page->OnCursorChange(browser_, e.cursor, e.cursor_info);
            break;
        case E::kFullscreen:
            if (page) page->OnFullscreenModeChange(browser_, e.flag);
            break;
        case E::kAudible:
            SetContextAudible(context, e.flag);
            break;
        case E::kMedia:
            ReportMediaState(e.media_type, e.media_state);
            break;
        case E::kKey: {
            CefRefPtr<CefKeyboardHandler> keys = client_->GetKeyboardHandler();
            bool handled = keys && keys->OnKeyEvent(browser_, e.key, nullptr);
            if (!handled && !closed_) HandleUnhandledKey(e.key);
            break;
        }
        case E::kForm:
            if (page) page->OnFormEditingStateChanged(browser_, e.flag, e.form_id);
            break;
        case E::kNone: break;
    }
}

void CefBrowserHostCore::RunMenuCommand(const cef_kit::PageMenuData& data, int command_id, int event_flags)
{
    if (closed_ || lost_) return;
    CefRefPtr<CefContextMenuHandler> menus = client_ ? client_->GetContextMenuHandler() : nullptr;
    if (command_id >= 0) {
        bool handled = false;
        if (menus) {
            CefRefPtr<PageMenuParams> params = new PageMenuParams(data);
            params->page_url = url_;
            handled = menus->OnContextMenuCommand(browser_, frame_, params, command_id, event_flags);
            params->Detach();
        }
        const char* command = handled ? nullptr : EditCommand(command_id);
        if (!handled && command_id == MENU_ID_PRINT && cef_kit::MenuPrintHook()) {
            cef_kit::MenuPrintHook()(this);
        } else if (command) {
            // An editing command runs with a key event that types nothing.
            Send("Input.dispatchKeyEvent", {{"type", "rawKeyDown"}, {"commands", Json::array({command})}});
            Send("Input.dispatchKeyEvent", {{"type", "keyUp"}});
        } else if (!handled) {
            LOG(INFO) << "context menu command " << command_id << " has no page command";
        }
    }
    if (menus && !closed_) menus->OnContextMenuDismissed(browser_, frame_);
}

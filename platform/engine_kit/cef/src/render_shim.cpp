/*
 * Runs a script in pages that reports focus, selection, scrolling, composition and drag state, and
 * turns its reports into calls on the browser's render handler. InstallRenderShim registers the
 * binding and the script in one script world. A report then arrives as JSON text in
 * HandleRenderShimEvent, which has ParseRenderShimEvent check it and build a typed event before
 * anything acts on it. Control also runs the other way: handle drags and SelectWordAt call
 * functions that the script leaves on its global object. Field names, type strings and number
 * ranges are shared by the script and the parser, so a change to one needs the same change in the
 * other.
 */
#include "kit/render_shim.h"

#include <cmath>

#include "base/logging.h"
#include "devtools/message.h"
#include "include/cef_render_handler.h"
#include "kit/browser_host_core.h"

using devtools::Json;

namespace cef_kit {
namespace {

// The script sends nothing and defines no functions when the binding is absent. Its listeners
// share "focused", which focusin sets and focusout clears. Repeats are held back by comparing with
// the last report. Handles are measured in a setTimeout, after the event has been dispatched.
// Example for areaLines: "aaa bbb" in an area five characters wide gives "aaa " at 0 and "bbb" at
// 4; index 4 is a soft break, so a selection starting there has its handle on the second line and
// one ending there on the first. The raw string ends at its first closing delimiter, so the script
// must not contain that sequence.
const char kSource[] = R"JS((() => {
  if (typeof __kitRenderEvent !== 'function') return;
  const send = m => { try { __kitRenderEvent(JSON.stringify(m)); } catch (e) {} };
  const plain = /^(button|checkbox|radio|submit|reset|file|image|color|range|hidden)$/i;
  const editable = el => !!el && (el.isContentEditable || el.tagName === 'TEXTAREA' ||
      (el.tagName === 'INPUT' && !plain.test(el.type)));
  // Framework input modes and text input types.
  const modes = {none: 1, text: 2, tel: 3, url: 4, email: 5, numeric: 6, decimal: 7, search: 8};
  const types = {text: 1, password: 2, search: 3, email: 4, number: 5, tel: 6, url: 7, date: 8,
                 'datetime-local': 9, month: 10, time: 11, week: 12};
  let focused = null, scrolling = false;
  const text = el => el.isContentEditable ? el.innerText : el.value;
  const selection = el => {
    if (!el.isContentEditable) return [el.selectionStart || 0, el.selectionEnd || 0];
    const s = getSelection();
    if (!s.rangeCount) return [0, 0];
    const r = s.getRangeAt(0), pre = document.createRange();
    pre.selectNodeContents(el);
    pre.setEnd(r.startContainer, r.startOffset);
    const start = pre.toString().length;
    return [start, start + r.toString().length];
  };
  // One report for each change of the text or the selection: the input
  // method counts them against its edits.
  let last = '';
  const report = () => {
    if (!focused) return;
    const t = text(focused), [s, e] = selection(focused);
    const b = focused.getBoundingClientRect();
    const key = JSON.stringify([t, s, e, b.left, b.top, b.height]);
    if (key === last) return;
    last = key;
    send({type: 'selection', text: t, selected: t.substring(s, e), start: s, end: e});
    send({type: 'caret', x: Math.round(b.left), y: Math.round(b.top), width: 1, height: Math.round(b.height)});
  };
  document.addEventListener('focusin', e => {
    const el = e.target;
    if (!editable(el)) return;
    focused = el;
    last = '';
    send({type: 'editable', editable: true});
    const mode = modes[(el.getAttribute('inputmode') || '').toLowerCase()] || 0;
    const type = el.isContentEditable ? 1 : (el.tagName === 'TEXTAREA' ? 1 : (types[el.type] || 1));
    send({type: 'keyboard', mode: mode, input_type: type, show: mode !== 1});
    report();
  }, true);
  // The input method's composition: where it sits in the editable's text
  // (it replaces the selection it started on); the page cannot measure the
  // characters of a text field, so no boxes come with it.
  let compStart = -1;
  const composition = (start, end) => send({type: 'composition', start: start, end: end});
  document.addEventListener('compositionstart', e => {
    if (e.target !== focused) return;
    compStart = Math.min(...selection(focused));
    composition(compStart, compStart);
  }, true);
  document.addEventListener('compositionupdate', e => {
    if (e.target !== focused || compStart < 0) return;
    composition(compStart, compStart + (e.data || '').length);
  }, true);
  const endComposition = () => {
    if (compStart < 0) return;
    compStart = -1;
    const end = Math.max(...selection(focused));
    composition(end, end);
  };
  document.addEventListener('compositionend', e => { if (e.target === focused) endComposition(); }, true);
  document.addEventListener('focusout', e => {
    if (e.target !== focused) return;
    endComposition();
    focused = null;
    send({type: 'editable', editable: false});
    send({type: 'keyboard', mode: 1, input_type: 0, show: false});
  }, true);
  for (const name of ['selectionchange', 'input', 'select', 'keyup', 'click'])
    document.addEventListener(name, report, true);
  // Selection handles: the bottom-left of a selection's first box and the
  // bottom-right of its last, with their heights; the caret's bottom point
  // in an editable (the insertion handle); with them the focused field's
  // type, selected text and text, for the quick menu.
  const fieldType = el => !el ? 0 : el.isContentEditable ? 15 : el.tagName === 'TEXTAREA' ? 14 : (types[el.type] || 1);
  const pt = (x, y, h) => ({x: Math.round(x), y: Math.round(y), height: Math.round(h)});
  let measure = null;
  const px = v => parseFloat(v) || 0;
  // A text area's lines as its layout wraps them (pre-wrap: spaces at a
  // line's end hang, a word wider than the line is broken): each line's
  // first index in the value and its text.
  const areaLines = (el, cs) => {
    const width = el.clientWidth - px(cs.paddingLeft) - px(cs.paddingRight);
    const lines = [];
    let start = 0;
    for (const hard of (el.value || '').split('\n')) {
      let from = 0;
      while (width > 0 && from < hard.length) {
        let brk = -1, k = from;
        for (; k < hard.length; ++k) {
          if (hard[k] === ' ') { brk = k + 1; continue; }
          if (k > from && measure.measureText(hard.substring(from, k + 1)).width > width) break;
        }
        if (k === hard.length) break;
        const fit = brk > from ? brk : k;
        lines.push({start: start + from, text: hard.substring(from, fit)});
        from = fit;
      }
      lines.push({start: start + from, text: hard.substring(from)});
      start += hard.length + 1;
    }
    return lines;
  };
  // A text control's carets: the text before one in the control's font
  // (the control's own layout is closed to script); in a text area on the
  // line the area's wrapping puts it, a selection's end (upstream) at a
  // soft break on the line before it. Measured once for many carets.
  const controlCarets = el => {
    const cs = getComputedStyle(el), b = el.getBoundingClientRect();
    measure = measure || document.createElement('canvas').getContext('2d');
    measure.font = cs.font;
    const h = px(cs.lineHeight) || px(cs.fontSize) * 1.2;
    const top = b.top + px(cs.borderTopWidth) + px(cs.paddingTop);
    const left = b.left + px(cs.borderLeftWidth) + px(cs.paddingLeft) - el.scrollLeft;
    const value = el.value || '';
    if (el.tagName === 'TEXTAREA') {
      const lines = areaLines(el, cs);
      return (i, upstream) => {
        let n = 0;
        while (n + 1 < lines.length && lines[n + 1].start <= i) ++n;
        const soft = n > 0 && lines[n].start === lines[n - 1].start + lines[n - 1].text.length;
        if (upstream && soft && i === lines[n].start) --n;
        const before = lines[n].text.substring(0, i - lines[n].start);
        return pt(left + measure.measureText(before).width, top + (n + 1) * h - el.scrollTop, h);
      };
    }
    const inner = b.height - px(cs.borderTopWidth) - px(cs.borderBottomWidth) - px(cs.paddingTop) - px(cs.paddingBottom);
    return i => {
      let t = value.substring(0, i);
      if (el.type === 'password') t = '\u2022'.repeat(t.length);
      return pt(left + measure.measureText(t).width, top + (inner + h) / 2, h);
    };
  };
  const selectionHandles = () => {
    const control = focused && !focused.isContentEditable ? focused : null;
    if (control) {
      let s = 0, e = 0;
      try { s = control.selectionStart || 0; e = control.selectionEnd || 0; } catch (x) {}
      const value = control.value || '';
      const field = {input_type: fieldType(control), selected: value.substring(s, e), text: value};
      const caret = controlCarets(control);
      if (s === e) return {insertion: caret(s), field: field};
      return {start: caret(s), end: caret(e, true), field: field};
    }
    const s = getSelection();
    const field = {input_type: fieldType(focused), selected: s.toString(), text: focused ? text(focused) : ''};
    if (!s.rangeCount) return {field: field};
    const r = s.getRangeAt(0);
    if (s.isCollapsed) {
      if (!focused || !focused.contains(r.startContainer)) return {field: field};
      const box = r.getClientRects()[0];
      if (box) return {insertion: pt(box.left, box.bottom, box.height), field: field};
      // An empty line has no box: the editable's first line.
      const b = focused.getBoundingClientRect(), cs = getComputedStyle(focused);
      const h = parseFloat(cs.lineHeight) || parseFloat(cs.fontSize) * 1.2 || 16;
      return {insertion: pt(b.left + (parseFloat(cs.paddingLeft) || 0), b.top + (parseFloat(cs.paddingTop) || 0) + h, h),
              field: field};
    }
    const boxes = r.getClientRects();
    if (!boxes.length) return {field: field};
    const a = boxes[0], z = boxes[boxes.length - 1];
    return {start: pt(a.left, a.bottom, a.height), end: pt(z.right, z.bottom, z.height), field: field};
  };
  // Where a caret would go at a point of the view (null off text).
  const caretAt = (x, y) => {
    if (document.caretPositionFromPoint) {
      const p = document.caretPositionFromPoint(x, y);
      return p && p.offsetNode ? {node: p.offsetNode, offset: p.offset} : null;
    }
    const r = document.caretRangeFromPoint && document.caretRangeFromPoint(x, y);
    return r ? {node: r.startContainer, offset: r.startOffset} : null;
  };
  // A text control's caret positions, each the bottom point of its line.
  const controlPoints = el => {
    const caret = controlCarets(el), points = [];
    for (let i = 0; i <= (el.value || '').length; ++i) points.push(caret(i));
    return points;
  };
  // The caret position nearest (x, y): on the line under y (or the nearest
  // line), then the nearest along it.
  const nearest = (points, x, y) => {
    const off = p => Math.max(0, p.y - p.height - y, y - p.y);
    let best = 0;
    points.forEach((p, i) => {
      const q = points[best], d = off(p) - off(q);
      if (d < 0 || (d === 0 && Math.abs(p.x - x) < Math.abs(q.x - x))) best = i;
    });
    return best;
  };
  // A handle the host's finger drags (0 the caret's, 1 the start, 2 the
  // end) to a point of its line: the other end stays where it was when the
  // drag began; ends cross over it, but a selection never collapses under
  // the finger.
  let drag = null;
  globalThis.__kitSelectionDrag = (phase, handle, x, y) => {
    const control = focused && !focused.isContentEditable ? focused : null;
    if (phase === 'end') { drag = null; return true; }
    if (phase === 'begin') {
      drag = null;
      if (control) {
        let s = 0, e = 0;
        try { s = control.selectionStart || 0; e = control.selectionEnd || 0; } catch (x) { return false; }
        drag = {control: control, handle: handle, anchor: handle === 1 ? e : s, points: controlPoints(control)};
        return true;
      }
      const sel = getSelection();
      if (!sel.rangeCount) return false;
      const r = sel.getRangeAt(0);
      drag = handle === 1 ? {handle: handle, node: r.endContainer, offset: r.endOffset}
                          : {handle: handle, node: r.startContainer, offset: r.startOffset};
      return true;
    }
    if (!drag) return false;
    if (drag.control) {
      if (drag.control !== focused) return false;
      const i = nearest(drag.points, x, y);
      if (drag.handle === 0) { drag.control.setSelectionRange(i, i); return true; }
      if (i === drag.anchor) return false;
      drag.control.setSelectionRange(Math.min(i, drag.anchor), Math.max(i, drag.anchor),
                                     i < drag.anchor ? 'backward' : 'forward');
      return true;
    }
    const at = caretAt(x, y);
    if (!at) return false;
    const sel = getSelection();
    if (drag.handle === 0) {
      if (!focused || !focused.contains(at.node)) return false;
      sel.collapse(at.node, at.offset);
      return true;
    }
    if (at.node === drag.node && at.offset === drag.offset) return false;
    sel.setBaseAndExtent(drag.node, drag.offset, at.node, at.offset);
    return true;
  };
  // A long press: the word under the point (letters, digits and "_"),
  // focusing the text control it lies in; a password field is selected whole.
  const wordChar = /[\p{L}\p{N}_]/u;
  const wordAround = (t, i) => {
    let s = i, e = i;
    while (s > 0 && wordChar.test(t[s - 1])) --s;
    while (e < t.length && wordChar.test(t[e])) ++e;
    return [s, e];
  };
  globalThis.__kitSelectWord = (x, y) => {
    const hit = document.elementFromPoint(x, y);
    if (hit && (hit.tagName === 'INPUT' || hit.tagName === 'TEXTAREA') && editable(hit)) {
      hit.focus();
      const v = hit.value || '';
      let [s, e] = hit.type === 'password' ? [0, v.length] : wordAround(v, nearest(controlPoints(hit), x, y));
      if (s === e) return false;
      hit.setSelectionRange(s, e);
      return true;
    }
    const at = caretAt(x, y);
    if (!at || at.node.nodeType !== Node.TEXT_NODE) return false;
    const [s, e] = wordAround(at.node.data, at.offset);
    if (s === e) return false;
    getSelection().setBaseAndExtent(at.node, s, at.node, e);
    return true;
  };
  let lastHandles = '';
  const reportHandles = () => {
    const m = Object.assign({type: 'handles'}, selectionHandles());
    const key = JSON.stringify(m);
    if (key === lastHandles) return;
    lastHandles = key;
    send(m);
  };
  for (const name of ['selectionchange', 'select', 'input', 'focusin', 'focusout', 'keyup', 'click'])
    document.addEventListener(name, () => setTimeout(reportHandles), true);
  // Which edges of the document the view touches (top 1, bottom 2, left 4,
  // right 8), sent when that changes: a fling into one overscrolls.
  let lastEdges = -1;
  const edges = () => {
    const d = document.scrollingElement || document.documentElement;
    if (!d) return;
    const n = (d.scrollTop <= 0 ? 1 : 0) | (d.scrollTop + innerHeight >= d.scrollHeight - 1 ? 2 : 0) |
              (d.scrollLeft <= 0 ? 4 : 0) | (d.scrollLeft + innerWidth >= d.scrollWidth - 1 ? 8 : 0);
    if (n !== lastEdges) { lastEdges = n; send({type: 'edges', edges: n}); }
  };
  addEventListener('scroll', e => {
    if (!scrolling) { scrolling = true; send({type: 'scroll_state', scrolling: true}); }
    if (e.target === document) edges();
  }, true);
  addEventListener('scrollend', () => { scrolling = false; send({type: 'scroll_state', scrolling: false}); }, true);
  addEventListener('wheel', e => {
    const d = document.scrollingElement || document.documentElement;
    const top = d.scrollTop <= 0 && e.deltaY < 0;
    const bottom = d.scrollTop + innerHeight >= d.scrollHeight && e.deltaY > 0;
    if (top || bottom) send({type: 'overscroll', x: 0, y: e.deltaY});
  }, {capture: true, passive: true});
  // The drop effect the page chose for a drag over it (after its own
  // handlers: the window's bubbling listener runs last).
  const effects = {none: 0, copy: 1, link: 2, move: 16};
  let lastEffect = -1;
  addEventListener('dragover', e => {
    // Editables take a drop by default; other nodes only when the page said so.
    const op = e.defaultPrevented ? (effects[e.dataTransfer.dropEffect] ?? 1) : (editable(e.target) ? 1 : 0);
    if (op !== lastEffect) { lastEffect = op; send({type: 'drag_cursor', operation: op}); }
  });
  addEventListener('drop', () => { lastEffect = -1; });
  const size = () => {
    const d = document.documentElement;
    if (d) send({type: 'content_size', width: d.scrollWidth, height: d.scrollHeight});
    edges();
  };
  const watch = () => { if (document.documentElement) new ResizeObserver(size).observe(document.documentElement); };
  if (document.documentElement) watch(); else addEventListener('DOMContentLoaded', watch);
})())JS";

// Reads a number field within [low, high]; a missing field, another JSON type or a value out of
// range gives false and leaves out alone. Fractions are cut toward zero after the range check:
// 12.9 becomes 12, while -0.5 with low 0 is refused.
bool Int(const Json& o, const char* name, int64_t low, int64_t high, int64_t* out)
{
    auto it = o.find(name);
    // Both integer and floating-point JSON numbers pass here; a number written as a string does
    // not.
    if (it == o.end() || !it->is_number()) return false;
    double v = it->get<double>();
    // The finite check comes first because NaN compares false with both limits and would slip
    // through to the cast, which is undefined for it. The limits are compared as doubles, so keep
    // them within 2^53, where each integer has an exact double; the ones used in the parser are
    // far below that.
    if (!std::isfinite(v) || v < static_cast<double>(low) || v > static_cast<double>(high)) return false;
    *out = static_cast<int64_t>(v);
    return true;
}

// Takes a real JSON boolean only: 1, 0 or "true" count as malformed, and out is then left alone.
bool Bool(const Json& o, const char* name, bool* out)
{
    auto it = o.find(name);
    if (it == o.end() || !it->is_boolean()) return false;
    *out = it->get<bool>();
    return true;
}

// Converts the JSON string's UTF-8 to UTF-16, the unit in which script counts string offsets. A
// character outside the basic plane takes two units on both sides, so the start and end the page
// sends can be used on the result without conversion.
bool Text(const Json& o, const char* name, std::u16string* out)
{
    auto it = o.find(name);
    if (it == o.end() || !it->is_string()) return false;
    *out = CefString(it->get_ref<const std::string&>()).ToString16();
    return true;
}

}  // namespace

// Points at static text, so the caller neither frees it nor has to copy it to keep it.
const char* RenderShimSource() { return kSource; }

// Checks one report and fills event from it. All work goes into a local event that is moved out at
// the very end, so on false the caller's event is unchanged even when some fields had already been
// read. An unknown type string is refused like a bad field, so a new kind of report needs a branch
// here as well as in the script.
bool ParseRenderShimEvent(const std::string& payload, RenderShimEvent* event)
{
    // The size is checked before parsing so that an oversized payload costs no parse and no memory
    // for the tree.
    if (payload.size() > kMaxRenderShimPayload) return false;
    // With exceptions turned off, text that is not JSON yields a discarded value, which the
    // is_object test on the next line refuses.
    Json o = Json::parse(payload, nullptr, false);
    if (!o.is_object() || !o.contains("type") || !o["type"].is_string()) return false;
    // A reference into o, not a copy: o has to stay alive and its "type" entry unmodified for the
    // whole chain of comparisons below.
    const std::string& type = o["type"].get_ref<const std::string&>();
    RenderShimEvent e;
    int64_t a = 0, b = 0, c = 0, d = 0;
    // Coordinates and sizes are held to 2^24 = 16777216 either way. That fits an int, and a float
    // holds each whole number up to it exactly, so the casts to float below lose nothing from
    // whole pixels.
    constexpr int64_t kCoord = 1 << 24;
    if (type == "selection") {
        // The order of the tests matters: text has to be read before end is compared with its
        // length, and end is known not to be negative before its cast to size_t. With the text
        // "hello", 1 to 4 passes, 5 to 5 is a caret at the end, and 4 to 6 or 3 to 2 is refused.
        if (!Text(o, "text", &e.text) || !Text(o, "selected", &e.selected) || !Int(o, "start", 0, INT32_MAX, &a) ||
            !Int(o, "end", 0, INT32_MAX, &b) || a > b || static_cast<size_t>(b) > e.text.size()) {
            return false;
        }
        e.type = RenderShimEvent::kSelection;
        e.start = static_cast<uint32_t>(a);
        e.end = static_cast<uint32_t>(b);
    } else if (type == "caret") {
        // Position may be negative, as for a field scrolled partly out of the view; width and
        // height may not. The script sends the focused element's left edge, top and full height
        // with a width of 1, so the rectangle spans the whole element and not one line of its
        // text.
        if (!Int(o, "x", -kCoord, kCoord, &a) || !Int(o, "y", -kCoord, kCoord, &b) || !Int(o, "width", 0, kCoord, &c) ||
            !Int(o, "height", 0, kCoord, &d)) {
            return false;
        }
        e.type = RenderShimEvent::kCaret;
        e.rect = CefRect(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d));
    } else if (type == "editable") {
        if (!Bool(o, "editable", &e.flag)) return false;
        e.type = RenderShimEvent::kEditable;
    } else if (type == "keyboard") {
        // The script's modes run from 0, for an absent or unknown inputmode, to 8 for search. On
        // focusout it sends mode 1, type 0 and show false.
        if (!Int(o, "mode", 0, 8, &a) || !Int(o, "input_type", 0, 32, &b) || !Bool(o, "show", &e.flag)) return false;
        e.type = RenderShimEvent::kKeyboard;
        e.input_mode = static_cast<int>(a);
        e.input_type = static_cast<int>(b);
    } else if (type == "content_size") {
        if (!Int(o, "width", 0, INT32_MAX, &a) || !Int(o, "height", 0, INT32_MAX, &b)) return false;
        e.type = RenderShimEvent::kContentSize;
        e.width = static_cast<int>(a);
        e.height = static_cast<int>(b);
    } else if (type == "scroll_state") {
        if (!Bool(o, "scrolling", &e.flag)) return false;
        e.type = RenderShimEvent::kScrollState;
    } else if (type == "edges") {
        // A bit mask of four edges, hence at most 15: 5 is top (1) plus left (4), and a page that
        // fits the view entirely reports 15.
        if (!Int(o, "edges", 0, 15, &a)) return false;
        e.type = RenderShimEvent::kEdges;
        e.edges = static_cast<int>(a);
    } else if (type == "composition") {
        // Unlike a selection, a composition carries no text, so the offsets can be checked only
        // against each other. Equal offsets are valid: the script sends them when a composition
        // starts and again when it ends.
        if (!Int(o, "start", 0, INT32_MAX, &a) || !Int(o, "end", 0, INT32_MAX, &b) || a > b) return false;
        e.type = RenderShimEvent::kComposition;
        e.start = static_cast<uint32_t>(a);
        e.end = static_cast<uint32_t>(b);
    } else if (type == "drag_cursor") {
        // The script sends 0, 1, 2 or 16 for none, copy, link and move, so the values are bits
        // with gaps and not a running index.
        if (!Int(o, "operation", 0, 255, &a)) return false;
        e.type = RenderShimEvent::kDragCursor;
        e.operation = static_cast<int>(a);
    } else if (type == "handles") {
        // Both or neither.
        auto handle = [&](const char* name, CefTouchHandleState* out) {
            // Writes straight into the event being built, after all three numbers have been read.
            // A failure makes the whole report fail, so a half-filled set of handles is never
            // passed on.
            auto it = o.find(name);
            if (it == o.end() || !it->is_object()) return false;
            int64_t x = 0, y = 0, h = 0;
            if (!Int(*it, "x", -kCoord, kCoord, &x) || !Int(*it, "y", -kCoord, kCoord, &y) ||
                !Int(*it, "height", 0, kCoord, &h)) {
                return false;
            }
            out->enabled = true;
            // The origin is the bottom point of the caret or of the selection's edge, not its top;
            // edge_height reaches upward from there.
            out->origin = CefPoint(static_cast<int>(x), static_cast<int>(y));
            out->edge_height = static_cast<float>(h);
            out->alpha = 1.0f;
            return true;
        };
        bool has_start = o.contains("start"), has_end = o.contains("end");
        // One end without the other is refused, so from here on has_start stands for both. A
        // report with neither pair nor insertion is still valid: it says that no handle is to be
        // shown.
        if (has_start != has_end) return false;
        if (o.contains("insertion")) {
            // An insertion handle excludes the selection's pair. Its id is 0 and its orientation
            // 1; the pair takes ids 1 and 2 with orientations 0 and 2. Orientation, not id, is the
            // key under which the handle sizes are stored later.
            if (has_start || !handle("insertion", &e.insert_handle)) return false;
            e.insert_handle.touch_handle_id = 0;
            e.insert_handle.orientation = 1;
        }
        auto field = o.find("field");
        // The field part may be missing, but when present it has to be complete; text and selected
        // text are read even if there is no handle to show.
        if (field != o.end()) {
            if (!field->is_object() || !Int(*field, "input_type", 0, 32, &a) || !Text(*field, "selected", &e.selected) ||
                !Text(*field, "text", &e.text)) {
                return false;
            }
            e.input_type = static_cast<int>(a);
        }
        if (has_start) {
            if (!handle("start", &e.start_handle) || !handle("end", &e.end_handle)) return false;
            e.start_handle.touch_handle_id = 1;
            e.end_handle.touch_handle_id = 2;
            e.start_handle.orientation = 0;
            e.end_handle.orientation = 2;
        }
        e.type = RenderShimEvent::kHandles;
    } else if (type == "overscroll") {
        // Read without Int, which would cut the fraction: a wheel step of 0.4 would become 0. The
        // checks for finite values and range are therefore repeated here.
        auto x = o.find("x"), y = o.find("y");
        if (x == o.end() || y == o.end() || !x->is_number() || !y->is_number()) return false;
        double vx = x->get<double>(), vy = y->get<double>();
        if (!std::isfinite(vx) || !std::isfinite(vy) || std::fabs(vx) > kCoord || std::fabs(vy) > kCoord) return false;
        e.type = RenderShimEvent::kOverscroll;
        e.x = static_cast<float>(vx);
        e.y = static_cast<float>(vy);
    } else {
        return false;
    }
    *event = std::move(e);
    return true;
}

}  // namespace cef_kit

// Sets up both directions: reports from the page and handle drags to it. The callbacks hold a
// plain this and no reference, so neither may run once the host is gone.
void CefBrowserHostCore::InstallRenderShim()
{
    // Registered ahead of the script, which looks for the binding once as it starts and does
    // nothing more if it is not there. Binding, script and later calls have to name the same
    // world, or they would not see each other's globals.
    AddBinding(cef_kit::kRenderShimBinding, [this](const std::string& payload) { HandleRenderShimEvent(payload); },
               cef_kit::kRenderShimWorld);
    AddDocumentStartScript(cef_kit::RenderShimSource(), cef_kit::kRenderShimWorld);
    // A dragged handle moves its end of the selection in the page.
    touch_selection_.SetDragSink([this](cef_kit::TouchSelectionModel::DragPhase phase,
                                        cef_kit::TouchSelectionModel::Handle handle, float x, float y) {
        // Indexed by the phase, so the enum has to keep the values 0, 1, 2 in this order. The
        // script treats a phase other than begin and end as a move. Example: with 2 to 6 selected
        // in a text field, beginning a drag of handle 1 fixes 6 as the anchor; a move to index 9
        // selects 6 to 9, and a move to exactly 6 changes nothing.
        static const char* const kPhases[] = {"begin", "move", "end"};
        CallFunction("(p, h, x, y) => typeof __kitSelectionDrag === 'function' && __kitSelectionDrag(p, h, x, y)",
                     Json::array({kPhases[phase], static_cast<int>(handle), x, y}),
                     [](CefRefPtr<CefValue>, const std::string& exception) {
                         // Only exceptions are logged. The script's false is ignored, since it is
                         // an ordinary answer when the finger is off the text or on the anchor.
                         if (!exception.empty()) LOG(WARNING) << "selection handle drag failed: " << exception;
                     },
                     cef_kit::kRenderShimWorld);
    });
}

// Parses a report and passes it to the render handler, updating the host's own state where it
// keeps some. A malformed report is logged and dropped; a well-formed one is dropped silently when
// there is no handler or the browser is closed.
void CefBrowserHostCore::HandleRenderShimEvent(const std::string& payload)
{
    cef_kit::RenderShimEvent e;
    if (!cef_kit::ParseRenderShimEvent(payload, &e)) {
        LOG(ERROR) << "malformed render event from the page shim";
        return;
    }
    // The local reference keeps the handler alive through all the calls one event makes, even if a
    // call leads to its being replaced.
    CefRefPtr<CefRenderHandler> render = render_handler();
    if (!render || closed_) return;
    using E = cef_kit::RenderShimEvent;
    switch (e.type) {
        case E::kSelection:
            // Two calls with one range but different text: the first gets only the selected part,
            // the second the field's whole text, which is what the offsets count in.
            render->OnTextSelectionChanged(browser_, e.selected, CefRange(e.start, e.end));
            render->OnSelectionChanged(browser_, e.text, CefRange(e.start, e.end));
            break;
        case E::kCaret: render->OnCursorUpdate(browser_, e.rect); break;
        case E::kEditable:
            // Leaving the editable ends its composition in the page.
            if (!e.flag) ime_composition_.clear();
            render->OnEditableChanged(browser_, e.flag);
            break;
        case E::kKeyboard: render->OnVirtualKeyboardRequested(browser_, e.input_mode, e.input_type, e.flag); break;
        case E::kContentSize: render->OnContentSizeChanged(browser_, e.height, e.width); break;
        case E::kScrollState: render->OnScrollStateChanged(browser_, e.flag); break;
        case E::kOverscroll: render->OnOverscroll(browser_, e.x, e.y); break;
        case E::kDragCursor: render->UpdateDragCursor(browser_, e.operation); break;
        // The steps run in order: ask for sizes, show the handles in view pixels, then give the
        // selection model its bounds in page pixels.
        case E::kHandles: {
            // The framework asks for the handles' size before it shows them.
            for (const CefTouchHandleState* handle : {&e.insert_handle, &e.start_handle, &e.end_handle}) {
                if (!handle->enabled) continue;
                CefSize size;
                render->GetTouchHandleSize(browser_, handle->orientation, size);
                // Stored by orientation: 0 for the start, 1 for the insertion handle, 2 for the
                // end. An entry whose handle is not enabled keeps its earlier size.
                touch_handle_sizes_[handle->orientation] = size;
            }
            // The shim measures page pixels; the render handler takes the
            // view's device-independent ones, which a host zoom enlarges.
            auto in_view = [this](CefTouchHandleState h) {
                // Works on a copy, so e keeps page pixels for the bounds below. At a factor of 1.5
                // a handle at (101, 40) of height 20 is shown at (152, 60) with height 30: lround
                // takes 151.5 away from zero, and the height is not rounded.
                if (host_zoom_factor_ == 1.0) return h;
                h.origin = CefPoint(static_cast<int>(std::lround(h.origin.x * host_zoom_factor_)),
                                    static_cast<int>(std::lround(h.origin.y * host_zoom_factor_)));
                h.edge_height = static_cast<float>(h.edge_height * host_zoom_factor_);
                return h;
            };
            render->OnTouchSelectionChanged(in_view(e.insert_handle), in_view(e.start_handle), in_view(e.end_handle),
                                            true);
            // Built from the unscaled handles. The drag sink passes its point on to the script
            // without conversion, and the script compares that point with page pixels.
            cef_kit::SelectionBounds bounds;
            auto bottom = [](const CefTouchHandleState& h) { return h.origin; };
            // The parser lets through an insertion handle or a pair, not both, so the order of the
            // two tests does not matter. With neither, kind keeps its default, and the model is
            // still called so that it learns that the earlier bounds no longer hold.
            if (e.insert_handle.enabled) {
                bounds.kind = cef_kit::SelectionBounds::kInsertion;
                bounds.start = bottom(e.insert_handle);
                bounds.start_height = static_cast<int>(e.insert_handle.edge_height);
            } else if (e.start_handle.enabled) {
                // Testing the start handle is enough, as the parser accepts the two ends only
                // together.
                bounds.kind = cef_kit::SelectionBounds::kSelection;
                bounds.start = bottom(e.start_handle);
                bounds.end = bottom(e.end_handle);
                bounds.start_height = static_cast<int>(e.start_handle.edge_height);
                bounds.end_height = static_cast<int>(e.end_handle.edge_height);
            }
            bounds.input_type = e.input_type;
            bounds.selected = e.selected;
            bounds.field_text = e.text;
            touch_selection_.OnSelectionBounds(bounds);
            break;
        }
        case E::kComposition:
            // Kept in the host as well as reported. The list of character boxes is empty because
            // the page's report has none.
            composition_range_ = CefRange(e.start, e.end);
            render->OnImeCompositionRangeChanged(browser_, composition_range_, {});
            break;
        case E::kEdges:
            // Stored before the call below, which is given no argument.
            page_edges_ = e.edges;
            OnPageEdgesChanged();
            break;
        // Each report the parser accepts has another type; the case is there to complete the
        // switch.
        case E::kNone: break;
    }
}

// Asks the page to select the word at a point. The call only starts the selection: the handles
// come back later as a separate report through HandleRenderShimEvent. Example: in "foo bar" a
// press nearest index 5 grows to 4 to 7 and selects "bar". In a password field the whole value is
// taken, so word boundaries are not given away.
void CefBrowserHostCore::SelectWordAt(float x, float y)
{
    // Handles show for a selection made by touch: this one is.
    CallFunction("(x, y) => typeof __kitSelectWord === 'function' && __kitSelectWord(x, y)", Json::array({x, y}),
                 [](CefRefPtr<CefValue> result, const std::string& exception) {
                     // No result, or false, is a normal outcome, such as a press on blank space or
                     // a document where the script's function is not defined, so it is logged at a
                     // lower level than an exception.
                     if (!exception.empty()) LOG(WARNING) << "word selection failed: " << exception;
                     else if (!result || !result->GetBool()) LOG(DEBUG) << "no word under the long press";
                 },
                 cef_kit::kRenderShimWorld);
}

#include "port/third_party/blink/renderer/core/input/keyboard_scroll_gate_mivo.h"

#include "base/logging.h"
#include "kit/browser_host_core.h"

namespace blink {

namespace {

const char kWorld[] = "__mivo_keyboard";
const char kBinding[] = "__mivoKeyboardGate";

// A capture listener on the window adds the cancelling listener for this
// event at the end of the window's bubbling listeners, so it runs after
// every page handler.
std::string GateScript(bool off)
{
    return std::string("(() => {\n"
                       "  const off = ") +
           (off ? "true" : "false") +
           ";\n"
           "  if (window.__mivoKeyGate) { window.__mivoKeyGate.off = off; return; }\n"
           "  const gate = {off};\n"
           "  window.__mivoKeyGate = gate;\n"
           "  const keys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',\n"
           "                        'Home', 'End']);\n"
           "  const report = window.__mivoKeyboardGate;\n"
           "  window.addEventListener('keydown', first => {\n"
           "    if (!gate.off) return;\n"
           "    const space = first.key === ' ' && !first.ctrlKey && !first.altKey && !first.metaKey;\n"
           "    if (!keys.has(first.key) && !space) return;\n"
           "    window.addEventListener('keydown', last => {\n"
           "      if (last !== first || last.defaultPrevented) return;\n"
           "      const t = last.target;\n"
           "      if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;\n"
           "      last.preventDefault();\n"
           "      report(space ? 'space' : 'arrows');\n"
           "    }, {once: true});\n"
           "  }, true);\n"
           // The browser scrolls from the touch points itself: a cancelled
           // move keeps it from scrolling, and the page still sees the move.
           // Without moves a touch stays a tap.
           "  window.addEventListener('touchmove', move => {\n"
           "    if (gate.off && move.cancelable) move.preventDefault();\n"
           "  }, {capture: true, passive: false});\n"
           "})();\n";
}

}  // namespace

void KeyboardScrollGate::Apply(CefBrowserHostCore* host, bool scroll_enabled, std::string* script_id)
{
    if (!host) return;
    if (script_id->empty())
        host->AddBinding(
            kBinding,
            [](const std::string& what) {
                if (what == "space")
                    LOG(INFO) << "Space button can not scroll page, scroll is disabled";
                else
                    LOG(INFO) << "Arrow buttons, page buttons can not scroll page, scroll is disabled";
            },
            kWorld);
    if (!script_id->empty()) host->RemoveDocumentStartScript(*script_id);
    std::string script = GateScript(!scroll_enabled);
    *script_id = host->AddDocumentStartScript(script, kWorld);
    host->EvaluateScript(script, nullptr, kWorld);
}

}  // namespace blink

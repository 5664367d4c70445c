/*
 * Wires printing into browser pages. SetUpPage, run for a new browser, builds a
 * PrintRenderFrameHelper around a KitPrintFrame, keeps it in the browser's print state and injects
 * a script that replaces window.print(). A scripted print then travels from that script through
 * the binding to ScriptedPrint, while the context menu finds the same helper through the print
 * state and calls PrintNode. In the other direction the helper reaches the page through
 * KitPrintFrame, which turns its requests into scripts and a Page.printToPDF command.
 */
#include "port/cef/libcef/browser/printing/print_page_hooks.h"

#include <utility>

#include "base/logging.h"
#include "content/frame_decoder.h"
#include "kit/browser_host_base.h"
#include "kit/kit.h"
#include "port/cef/libcef/browser/printing/mivo_print_manager.h"

namespace printing {
namespace {

// Must stay equal to the name kPrintWrapper reads from window. Under another name the wrapper
// finds no function, returns early and leaves the browser's own window.print in place.
constexpr char kPrintBinding[] = "__kitPrint";
constexpr char kPrintWorld[] = "__kit_print";

// window.print() returns at once: the page must stay responsive for the
// browser to print it while the job waits. The browser's PDF rendering
// fires print events of its own (trusted ones; window.print is replaced,
// so nothing else does): they are kept from the page, which hears the
// component's pair around the whole job instead.
constexpr char kPrintWrapper[] = R"JS((() => {
  const ask = window.__kitPrint;
  if (typeof ask !== 'function') return;
  try { delete window.__kitPrint; } catch (e) {}
  for (const type of ['beforeprint', 'afterprint']) {
    addEventListener(type, (e) => { if (e.isTrusted) e.stopImmediatePropagation(); }, true);
  }
  // Whether the user started the call, read through getters kept before
  // any page script could replace them.
  const activation = Object.getOwnPropertyDescriptor(Navigator.prototype, 'userActivation');
  const active = typeof UserActivation === 'function'
      ? Object.getOwnPropertyDescriptor(UserActivation.prototype, 'isActive') : undefined;
  const started = () => {
    try { return !!(activation && active && active.get.call(activation.get.call(navigator))); } catch (e) { return false; }
  };
  // window.fence exists only in documents of fenced frames.
  const fenced = window.fence != null;
  const print = function print() { ask((started() ? 'user' : '') + (fenced ? ' fenced' : '')); };
  Object.defineProperty(window, 'print', {value: print, writable: true, configurable: true});
})();)JS";

// The two script methods drop the script's result and only log an exception, so the caller is not
// told when an event or warning fails to reach the page.
class KitPrintFrame : public PrintRenderFrameHelper::Frame {
public:
    explicit KitPrintFrame(CefBrowserHostCore* host) : host_(host) {}

    bool IsAttached() const override { return host_ && !host_->is_closed() && !host_->is_lost(); }

    void DispatchPrintEvent(bool is_before) override
    {
        // An event created by script has isTrusted false, so the wrapper's capturing listeners let
        // this pair through to the page's handlers while they stop the browser's own.
        std::string code = std::string("window.dispatchEvent(new Event('") + (is_before ? "beforeprint" : "afterprint") +
                           "')); true";
        host_->EvaluateScript(code,
                              [](CefRefPtr<CefValue>, const std::string& exception) {
                                  if (!exception.empty()) LOG(ERROR) << "print event not dispatched: " << exception;
                              },
                              kPrintWorld);
    }

    void AddConsoleWarning(const std::string& text) override
    {
        // Dumping the text as JSON yields a quoted and escaped literal, so a quote or line break
        // in the warning stays part of the message instead of ending the script's string.
        host_->EvaluateScript("console.warn(" + devtools::Json(text).dump() + "); true",
                              [](CefRefPtr<CefValue>, const std::string& exception) {
                                  if (!exception.empty()) LOG(ERROR) << "console warning not added: " << exception;
                              },
                              kPrintWorld);
    }

    void RenderPdf(const PrintParams& params, std::function<void(std::vector<uint8_t>)> done) override
    {
        // Page.printToPDF takes inches. The margins are held at 72 units to the inch, so a top
        // margin of 36 is sent as 0.5. With preferCSSPageSize false, the job's paper wins over a
        // size set by the page's @page rule.
        devtools::Json request = {{"paperWidth", params.paper_width_inches()},
                                  {"paperHeight", params.paper_height_inches()},
                                  {"marginTop", params.margins.top / 72.0},
                                  {"marginBottom", params.margins.bottom / 72.0},
                                  {"marginLeft", params.margins.left / 72.0},
                                  {"marginRight", params.margins.right / 72.0},
                                  {"landscape", params.landscape},
                                  {"printBackground", params.should_print_backgrounds},
                                  {"preferCSSPageSize", false}};
        host_->Send("Page.printToPDF", request, [done](devtools::Reply reply) {
            std::vector<uint8_t> pdf;
            // A failed reply, one without a "data" string and one that does not decode all end the
            // same way: done still runs, with an empty vector, so the job hears of the failure.
            // The clear drops bytes a broken decode may have left.
            if (!reply.ok || !reply.result.contains("data") || !reply.result["data"].is_string() ||
                !content::DecodeBase64(reply.result["data"].get<std::string>(), &pdf)) {
                LOG(ERROR) << "page not rendered for printing: " << reply.error;
                pdf.clear();
            }
            done(std::move(pdf));
        });
    }

private:
    CefBrowserHostCore* host_;
};

// Order matters here: the helper is stored and bound to the manager's end before the page gets a
// way to call it, so the first window.print() already finds a complete component. Without a
// manager nothing is installed.
void SetUpPage(CefBrowserHostBase* host)
{
    std::shared_ptr<MivoPrintManager> manager = MivoPrintManager::CreateForWebContents(host);
    if (!manager) return;
    auto helper = std::make_shared<PrintRenderFrameHelper>(CreateKitPrintFrame(host));
    // PrintNodeUnderContextMenu looks the helper up here.
    std::static_pointer_cast<WebContentsPrintState>(host->print_state())->main_frame = helper;
    MivoPrintManager::BindPrintManagerHost(
        host, helper, [helper](std::weak_ptr<mojom::PrintManagerHost> end) { helper->BindHost(std::move(end)); });
    // The binding holds the helper weakly, so a registered binding does not prolong its life; a
    // call that comes after the helper is gone does nothing.
    std::weak_ptr<PrintRenderFrameHelper> weak = helper;
    bool added = host->AddBinding(kPrintBinding, [weak](const std::string& payload) {
        std::shared_ptr<PrintRenderFrameHelper> frame = weak.lock();
        // The payload is "user", " fenced", "user fenced" or empty. The rfind from position 0 is a
        // prefix test: " fenced" gives false and true, "user fenced" gives true twice.
        if (frame) frame->ScriptedPrint(payload.rfind("user", 0) == 0, payload.find("fenced") != std::string::npos);
    });
    // The wrapper is useless without the binding, so it is added only when the binding was.
    if (added) host->AddDocumentStartScript(kPrintWrapper);
}

// The context menu's print: the page's frame binds the browser's end again
// as it asks (the browser prints the frame that bound last, which would
// otherwise be the newest page), then prints its node without waiting.
void PrintNodeUnderContextMenu(CefRefPtr<CefBrowserHost> browser_host)
{
    CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser_host);
    auto state = host ? std::static_pointer_cast<WebContentsPrintState>(host->print_state()) : nullptr;
    std::shared_ptr<PrintRenderFrameHelper> helper =
        state ? std::dynamic_pointer_cast<PrintRenderFrameHelper>(state->main_frame) : nullptr;
    // Covers a missing host, a missing print state and a main frame that is empty or of another
    // type, since each leaves helper null.
    if (!helper) {
        LOG(ERROR) << "context menu print: the page has no print component";
        return;
    }
    MivoPrintManager::BindPrintManagerHost(
        host.get(), helper, [helper](std::weak_ptr<mojom::PrintManagerHost> end) { helper->BindHost(std::move(end)); });
    helper->PrintNode();
}

}  // namespace

std::unique_ptr<PrintRenderFrameHelper::Frame> CreateKitPrintFrame(CefBrowserHostCore* host)
{
    return std::unique_ptr<PrintRenderFrameHelper::Frame>(new KitPrintFrame(host));
}

// Call this before browsers are created: one created earlier never passes through SetUpPage, so
// its context menu print finds no helper and only logs an error.
void InstallPrinting()
{
    CefBrowserHostBase::AddPageCreatedHook(SetUpPage);
    cef_kit::SetContextMenuPrintHook(PrintNodeUnderContextMenu);
}

}  // namespace printing

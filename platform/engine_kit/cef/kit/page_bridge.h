// The page side of the script-object bridge and the renderer thread the
// port's renderer objects run on.
//
// Each page's frames are content::RenderFrames on the kit's "renderer"
// thread, linked over a legacy IPC channel to the browser side: one
// RenderProcessHost per page and the page's WebContentsFrames, fed from the
// frame tree (routing ids handed out as frames appear). A main-world
// document-start script (the shim) asks the renderer thread for the new
// document's named objects before the page's first script runs (while no
// frame of the page has anything to give, the shim only reports the
// document's start, without blocking; the kit swaps the shim from the UI
// thread as messages go to the frames and the client's answers change),
// and makes
// each native-object wrapper a Proxy: its property reads and calls are
// synchronous requests to https://bridge.pexa.invalid/__page, taken off the
// IO thread and answered on the renderer thread (never the UI thread). The
// page is blocked meanwhile, so the shim sends a snapshot of each argument
// (format in ipc/FORMAT.md); functions, promises and listed page objects
// stay in a page-side handle table. A collected wrapper is reported through
// a FinalizationRegistry.
//
// The request's frame is the one the browser names for the intercepted
// request, never one the page states. A document whose permissions policy
// forbids synchronous requests cannot reach native objects: its calls throw.
//
// Scripts for a document point are held by the frame while the shim's
// request is answered; the shim then stops at a debugger statement of its
// own (the Debugger domain is on while the page's frames have injected
// scripts), the renderer thread evaluates the scripts in the frame's main
// world as global scripts, outside the page's content security policy, and
// resumes it once the evaluations answered. Other pauses of a page are
// resumed at once.
#ifndef CEF_KIT_PAGE_BRIDGE_H_
#define CEF_KIT_PAGE_BRIDGE_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/browser/render_frames.h"
#include "content/renderer/render_frame.h"
#include "devtools/message.h"
#include "mojo/message.h"
#include "include/cef_browser.h"
#include "v8/v8_value.h"

class CefBrowserHostCore;

namespace cef_kit {

constexpr const char kPageBridgePath[] = "/__page";
// Snapshots deeper than this, or with more members in one container, are
// cut (the cut part reads as undefined).
constexpr int kMaxSnapshotDepth = 32;
constexpr size_t kMaxSnapshotMembers = 10001;

struct PageCallResult {
    v8::ValueRef value;
    bool threw = false;
    std::string error_text;
};

// The port's renderer side. Every call is on the renderer thread; wrapper
// is what the port gave to RenderFrame::AdoptBridgeObject.
class PageBridgeClient {
public:
    virtual ~PageBridgeClient() = default;
    virtual void RenderFrameCreated(content::RenderFrame* frame) = 0;
    virtual void RenderFrameDeleted(content::RenderFrame* frame) = 0;
    // A new document's window object, before the document's first script.
    virtual void DidClearWindowObject(content::RenderFrame* frame) = 0;
    // A browser message routed to the frame.
    virtual void OnMessageReceived(content::RenderFrame* frame, const IPC::Message& message) = 0;
    virtual bool HasMethod(content::RenderFrame* frame, void* wrapper, const std::string& name) = 0;
    virtual std::vector<std::string> MethodNames(content::RenderFrame* frame, void* wrapper) = 0;
    virtual PageCallResult Invoke(content::RenderFrame* frame, void* wrapper, const std::string& name,
                                  const std::vector<v8::ValueRef>& args, v8::ValueRef holder, bool as_constructor) = 0;
    // A frame-associated interface call, in order with the frame's
    // navigations.
    virtual void OnAssociatedMessage(content::RenderFrame* frame, const std::string& interface_name,
                                     const mojo::Message& message)
    {
        (void)frame, (void)interface_name, (void)message;
    }
    // The document points. Scripts the frame is asked to run here
    // (ExecuteScriptInMainWorld) run while the document is held: before
    // its first script, and at DOMContentLoaded.
    virtual void RunScriptsAtDocumentStart(content::RenderFrame* frame) { (void)frame; }
    virtual void RunScriptsAtDocumentEnd(content::RenderFrame* frame) { (void)frame; }
    // Whether the frame has scripts for DOMContentLoaded (asked at start).
    virtual bool HasDocumentEndScripts(content::RenderFrame* frame) { (void)frame; return false; }
    // Whether the frame has scripts for either point. Once none of a page's
    // frames has any, the page's pauses are turned off.
    virtual bool HasDocumentScripts(content::RenderFrame* frame) { (void)frame; return true; }
    // Whether a new document of the frame would get anything at its start:
    // named objects or scripts for either point. What the frame gets comes
    // in the browser side's messages to it; the kit asks after each.
    virtual bool HasDocumentStartWork(content::RenderFrame* frame) = 0;
};

// Set before the first browser; pages made while none is set have no bridge.
void SetPageBridgeClient(std::shared_ptr<PageBridgeClient> client);

// The browser side of each page with a bridge (UI thread): created after
// the page attached, destroyed before the page's frames go.
using WebContentsHook = std::function<void(CefRefPtr<CefBrowser> browser, content::WebContentsFrames* frames)>;
void SetWebContentsHooks(WebContentsHook created, WebContentsHook destroyed);

// Snapshot texts and page values (the renderer thread's conversions; the
// fuzzer's too). A malformed snapshot is null.
v8::ValueRef PageValueFromSnapshot(const devtools::Json& snapshot);
// Wrappers are written with the page handle the lookup gives (0: none).
devtools::Json SnapshotFromPageValue(const v8::ValueRef& value,
                                     const std::function<int64_t(int32_t object_id)>& wrapper_handle);

// One page request as the renderer thread answers it, for the fuzzer: a
// frame of routing id 1 with no browser behind it (its synchronous messages
// get no reply) that was handed from_browser and started a document (unless
// the request is the start itself). Returns the reply text. Calling thread.
std::string AnswerPageRequestForTesting(const std::vector<IPC::Message>& from_browser, const std::string& body);

// The main world's execution context of a frame of a bridged page ("" for
// the main frame), or 0 when none is known. Any thread.
int MainWorldContextOf(CefBrowserHostCore* host, const std::string& frame_id = "");

// Kit-internal (browser host and connection).
void AttachPageBridge(CefBrowserHostCore* host);
void DetachPageBridge(CefBrowserHostCore* host);
void OnPageBridgeEvent(CefBrowserHostCore* host, const devtools::Message& message);
// IO thread: takes the page's bridge requests; true when taken.
bool OnPageBridgeIoEvent(const devtools::Message& message);
bool PageBridgeIntercepts();

}  // namespace cef_kit

#endif

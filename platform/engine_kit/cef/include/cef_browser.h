// Browsers, their hosts and their creation.
#ifndef CEF_INCLUDE_CEF_BROWSER_H_
#define CEF_INCLUDE_CEF_BROWSER_H_

#include <cstdint>
#include <vector>

#include "include/cef_accessibility_manager.h"
#include "include/cef_base.h"
#include "include/cef_drag_data.h"
#include "include/cef_frame.h"
#include "include/cef_ssl_status.h"
#include "include/cef_string.h"
#include "include/cef_types.h"
#include "include/cef_values.h"

// Declares what a browser is created from and the abstract interfaces that drive it afterwards. A
// caller fills CefWindowInfo and CefBrowserSettings and passes them with a client to one of the
// static creators of CefBrowserHost, which deliver the CefBrowser by return value or through the
// client's handler. CefBrowser covers navigation and frames; its GetHost leads to input,
// rendering, drag and drop, text composition and audio, and the host's GetBrowser leads back. Some
// host methods have default bodies, so an implementation can leave those features out.
class CefBrowserHost;
// Only declared, because cef_client.h reaches this header through the context-menu handler's
// header; including it here would make a cycle.
class CefClient;
class CefRequestContext;

// Windowless only: the parent window is recorded, never drawn into.
struct CefWindowInfo {
    CefRect bounds;
    // A plain pointer that this struct does not own: nothing here frees it, and copies of the
    // struct share it.
    void* parent_window = nullptr;
    int windowless_rendering_enabled = 1;
    int shared_texture_enabled = 0;
    int external_begin_frame_enabled = 0;
    // Switches windowless rendering back on even if the flag was cleared before; bounds and the
    // other flags keep their values.
    void SetAsWindowless(void* parent)
    {
        parent_window = parent;
        windowless_rendering_enabled = 1;
    }
};

// Three states rather than a bool, so that a setting nobody touched (0) can be told from one that
// was explicitly disabled.
enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED, STATE_DISABLED };

struct CefBrowserSettings {
    // Frames per second: 30 means roughly 33 ms from one frame to the next.
    int windowless_frame_rate = 30;
    int incognito = 0;  // the port's addition
    CefString default_encoding;
    CefString standard_font_family;
    CefString fixed_font_family;
    CefString serif_font_family;
    CefString sans_serif_font_family;
    CefString cursive_font_family;
    CefString fantasy_font_family;
    // The four sizes stay 0 until the caller sets them, so 0 stands for "not chosen" rather than a
    // real size.
    int default_font_size = 0;
    int default_fixed_font_size = 0;
    int minimum_font_size = 0;
    int minimum_logical_font_size = 0;
    cef_state_t javascript = STATE_DEFAULT;
    cef_state_t image_loading = STATE_DEFAULT;
    cef_state_t local_storage = STATE_DEFAULT;
    cef_state_t databases = STATE_DEFAULT;
    cef_state_t webgl = STATE_DEFAULT;
    // Whether script may open windows without a user gesture.
    cef_state_t javascript_open_windows = STATE_DEFAULT;
    // Opaque white: each of the four 8-bit channels is 0xFF, so the value reads the same in any
    // channel order.
    uint32_t background_color = 0xFFFFFFFF;
};

// Read-only view of one history entry, obtained from the host through a visitor or
// GetVisibleNavigationEntry.
class CefNavigationEntry : public CefBaseRefCounted {
public:
    virtual bool IsValid() = 0;
    virtual CefString GetURL() = 0;
    virtual CefString GetDisplayURL() = 0;
    virtual CefString GetOriginalURL() = 0;
    virtual CefString GetTitle() = 0;
    virtual int GetTransitionType() = 0;
    virtual bool HasPostData() = 0;
    virtual int GetHttpStatusCode() = 0;
    // The connection the entry's document came over; null for none.
    virtual CefRefPtr<CefSSLStatus> GetSSLStatus() = 0;
};

// Receives the entries asked for with CefBrowserHost::GetNavigationEntries, one per call.
class CefNavigationEntryVisitor : public CefBaseRefCounted {
public:
    // Return false to stop visiting.
    virtual bool Visit(CefRefPtr<CefNavigationEntry> entry, bool current, int index, int total) = 0;
};

class CefBrowser : public CefBaseRefCounted {
public:
    virtual bool IsValid() = 0;
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoForward() = 0;
    virtual bool IsLoading() = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual void StopLoad() = 0;
    virtual int GetIdentifier() = 0;
    // CefRefPtr's == compares object addresses; this leaves the answer to the implementation, so
    // two different objects can be recognised as the same browser.
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual bool IsPopup() = 0;
    virtual bool HasDocument() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
    virtual size_t GetFrameCount() = 0;
};

class CefRunFileDialogCallback;

// The static creators need no existing host; the virtual methods act on the one browser that
// GetBrowser returns.
class CefBrowserHost : public CefBaseRefCounted {
public:
    // Asynchronous: the client's life-span handler hears OnAfterCreated on
    // the UI thread. False when the framework is not initialised.
    static bool CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                              const CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue> extra_info,
                              CefRefPtr<CefRequestContext> request_context);
    // Synchronous form for the UI thread; null when creation fails.
    static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                                   const CefString& url, const CefBrowserSettings& settings,
                                                   CefRefPtr<CefDictionaryValue> extra_info,
                                                   CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual void CloseBrowser(bool force_close) = 0;
    virtual bool TryCloseBrowser() = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
    virtual double GetZoomLevel() = 0;
    virtual void SetZoomLevel(double zoom_level) = 0;
    virtual void Find(const CefString& search_text, bool forward, bool match_case, bool find_next) = 0;
    virtual void StopFinding(bool clear_selection) = 0;
    // The results come through the visitor, as there is no return value; current_only narrows the
    // visit to the current entry.
    virtual void GetNavigationEntries(CefRefPtr<CefNavigationEntryVisitor> visitor, bool current_only) = 0;
    virtual CefRefPtr<CefNavigationEntry> GetVisibleNavigationEntry() = 0;
    virtual bool IsWindowRenderingDisabled() = 0;
    // Asks the render handler for the view rectangle and resizes the page.
    virtual void WasResized() = 0;
    // Hidden or occluded views get no frames.
    virtual void WasHidden(bool hidden) = 0;
    virtual void WasOccluded(bool occluded) = 0;
    // Asks the render handler for the screen information again.
    virtual void NotifyScreenInfoChanged() = 0;
    virtual void Invalidate(PaintElementType type) = 0;
    virtual void SendExternalBeginFrame() = 0;
    virtual void SendKeyEvent(const CefKeyEvent& event) = 0;
    // A full click takes two calls, one with mouse_up false for the press and one with true for
    // the release.
    virtual void SendMouseClickEvent(const CefMouseEvent& event, CefMouseButtonType type, bool mouse_up,
                                     int click_count) = 0;
    // With mouse_leave true the event says that the pointer has left the view, not that it moved
    // within it.
    virtual void SendMouseMoveEvent(const CefMouseEvent& event, bool mouse_leave) = 0;
    virtual void SendMouseWheelEvent(const CefMouseEvent& event, int delta_x, int delta_y) = 0;
    virtual void SendTouchEvent(const CefTouchEvent& event) = 0;
    // The port's addition: the points of one multi-point event together.
    virtual void SendTouchEventList(const std::vector<CefTouchEvent>& events)
    {
        // The default sends the points one by one in list order, so three points become three
        // separate SendTouchEvent calls and an empty list sends nothing. An implementation that
        // must keep the points together has to override this.
        for (const CefTouchEvent& event : events) SendTouchEvent(event);
    }
    virtual void SendCaptureLostEvent() = 0;
    // Drag and drop into the page (positions in device-independent pixels)
    // and the end of a drag the page started.
    virtual void DragTargetDragEnter(CefRefPtr<CefDragData> drag_data, const CefMouseEvent& event,
                                     CefDragOperationsMask allowed_ops)
    {
        (void)drag_data, (void)event, (void)allowed_ops;
    }
    // A drag over the page runs enter, then any number of these calls, then either leave or drop.
    // The default bodies of the drag methods ignore the event, so an implementation without drag
    // and drop still compiles.
    virtual void DragTargetDragOver(const CefMouseEvent& event, CefDragOperationsMask allowed_ops)
    {
        (void)event, (void)allowed_ops;
    }
    // Ends the visit without a drop, for a drag that moves out of the view or is given up.
    virtual void DragTargetDragLeave() {}
    virtual void DragTargetDrop(const CefMouseEvent& event) { (void)event; }
    // For drags that began in the page: op tells which operation the target carried out, and
    // DragSourceSystemDragEnded follows once the platform's drag is over.
    virtual void DragSourceEndedAt(int x, int y, CefDragOperationsMask op) { (void)x, (void)y, (void)op; }
    virtual void DragSourceSystemDragEnded() {}
    // The port's: accessibility on (1) or off, and the page's tree while on.
    virtual void SetAccessibilityState(int state) { (void)state; }
    // Null by default, so callers have to check the result before using the tree.
    virtual CefRefPtr<CefAccessibilityManager> GetAccessibilityManager() { return nullptr; }
    virtual int GetWindowlessFrameRate() = 0;
    virtual void SetWindowlessFrameRate(int frame_rate) = 0;
    // Called again for each change while the user composes; the new text takes the place of the
    // previous composition. One of the three methods below then ends it.
    virtual void ImeSetComposition(const CefString& text, const std::vector<CefRange>& underlines,
                                   const CefRange& replacement_range, const CefRange& selection_range) = 0;
    // Puts in final text, which may differ from what was being composed.
    virtual void ImeCommitText(const CefString& text, const CefRange& replacement_range, int relative_cursor_pos) = 0;
    // Keeps the text composed so far as ordinary text, whereas ImeCancelComposition throws it
    // away.
    virtual void ImeFinishComposingText(bool keep_selection) = 0;
    virtual void ImeCancelComposition() = 0;
    virtual void SetAudioMuted(bool mute) = 0;
    virtual bool IsAudioMuted() = 0;
};

#endif

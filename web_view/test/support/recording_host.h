// A framework browser host that records one line per input call, and a
// browser that hands it out (no browser process).
#ifndef MIVO_WEB_VIEW_RECORDING_HOST_H
#define MIVO_WEB_VIEW_RECORDING_HOST_H

#include <mutex>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"

namespace web_view_test {

// Writes the input that reaches a browser host, such as focus, mouse, touch, text composition and
// drag calls, as text lines in the order they came. Key events are also kept whole, for fields the
// line leaves out. The calls that are not recorded do nothing or return a fixed value, so no
// engine is needed. HostBrowser returns this host from GetHost(), which lets code that starts from
// a browser reach it. One mutex guards both lists, so input may be sent on one thread and read on
// another.
class RecordingHost : public CefBrowserHost {
public:
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Clears the lines but not the key events, so Keys() still starts with the first key ever
    // sent.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    std::vector<CefKeyEvent> Keys()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return keys_;
    }
    // Null until a test sets it. Pointing it at the HostBrowser that holds this host makes a
    // reference cycle, and neither object is freed until the test resets this pointer.
    CefRefPtr<CefBrowser> browser;

    CefRefPtr<CefBrowser> GetBrowser() override { return browser; }
    void CloseBrowser(bool) override {}
    bool TryCloseBrowser() override { return true; }
    void SetFocus(bool focus) override { Record("focus " + std::to_string(focus)); }
    CefRefPtr<CefClient> GetClient() override { return nullptr; }
    CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
    double GetZoomLevel() override { return 0; }
    void SetZoomLevel(double) override {}
    void Find(const CefString&, bool, bool, bool) override {}
    void StopFinding(bool) override {}
    void GetNavigationEntries(CefRefPtr<CefNavigationEntryVisitor>, bool) override {}
    CefRefPtr<CefNavigationEntry> GetVisibleNavigationEntry() override { return nullptr; }
    // Reports windowless rendering, the mode in which the embedder itself passes input to the host
    // through the Send calls below.
    bool IsWindowRenderingDisabled() override { return true; }
    void WasResized() override {}
    void WasHidden(bool) override {}
    void WasOccluded(bool) override {}
    void NotifyScreenInfoChanged() override {}
    void Invalidate(PaintElementType) override {}
    void SendExternalBeginFrame() override {}
    void SendKeyEvent(const CefKeyEvent& e) override
    {
        // Locks here instead of calling Record, which would lock the same mutex again. Both lists
        // grow under one lock, so a reader never finds the event without its line once the call is
        // done.
        std::lock_guard<std::mutex> lock(mutex_);
        keys_.push_back(e);
        // The character is printed as its number, so a typed "a" shows as "char=97".
        calls_.push_back("key type=" + std::to_string(e.type) + " mods=" + std::to_string(e.modifiers) + " code=" +
                         std::to_string(e.windows_key_code) + " native=" + std::to_string(e.native_key_code) +
                         " char=" + std::to_string(e.character));
    }
    void SendMouseClickEvent(const CefMouseEvent& e, CefMouseButtonType type, bool up, int count) override
    {
        Record("click " + Point(e) + " button=" + std::to_string(type) + " up=" + std::to_string(up) +
               " count=" + std::to_string(count));
    }
    void SendMouseMoveEvent(const CefMouseEvent& e, bool leave) override
    {
        Record("move " + Point(e) + " leave=" + std::to_string(leave));
    }
    void SendMouseWheelEvent(const CefMouseEvent& e, int dx, int dy) override
    {
        Record("wheel " + Point(e) + " " + std::to_string(dx) + " " + std::to_string(dy));
    }
    void SendTouchEvent(const CefTouchEvent& e) override { Record("touch " + Touch(e)); }
    void SendTouchEventList(const std::vector<CefTouchEvent>& events) override
    {
        // A list makes one line, so a test can tell a batch from single touches. An empty list
        // still records "touches".
        std::string line = "touches";
        for (const CefTouchEvent& e : events) line += " " + Touch(e);
        Record(line);
    }
    void SendCaptureLostEvent() override {}
    int GetWindowlessFrameRate() override { return 60; }
    void SetWindowlessFrameRate(int) override {}
    // Only the text is recorded. The underlines, the replacement range and the selection are
    // ignored.
    void ImeSetComposition(const CefString& text, const std::vector<CefRange>&, const CefRange&,
                           const CefRange&) override
    {
        Record("compose " + text.ToString());
    }
    void ImeCommitText(const CefString& text, const CefRange& range, int cursor) override
    {
        // The casts print range ends as signed numbers, so an end of 4294967295 appears as -1.
        // Committing "ab" with both ends like that and cursor 0 gives "commit ab -1 -1 0".
        Record("commit " + text.ToString() + " " + std::to_string(static_cast<int32_t>(range.from)) + " " +
               std::to_string(static_cast<int32_t>(range.to)) + " " + std::to_string(cursor));
    }
    void ImeFinishComposingText(bool keep) override { Record("finish " + std::to_string(keep)); }
    void ImeCancelComposition() override {}
    void SetAudioMuted(bool) override {}
    bool IsAudioMuted() override { return false; }
    void DragTargetDragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& e, CefDragOperationsMask ops) override
    {
        // The drag data is read here, so it must not be null. The allowed operations are a bit
        // mask printed as one number.
        Record("drag_enter " + Point(e) + " ops=" + std::to_string(ops) + " text=" + data->GetFragmentText().ToString());
    }
    void DragTargetDragOver(const CefMouseEvent& e, CefDragOperationsMask ops) override
    {
        Record("drag_over " + Point(e) + " ops=" + std::to_string(ops));
    }
    void DragTargetDragLeave() override { Record("drag_leave"); }
    void DragTargetDrop(const CefMouseEvent& e) override { Record("drop " + Point(e)); }
    void DragSourceEndedAt(int x, int y, CefDragOperationsMask op) override
    {
        Record("source_ended " + std::to_string(x) + "," + std::to_string(y) + " op=" + std::to_string(op));
    }
    void DragSourceSystemDragEnded() override { Record("source_system_ended"); }

private:
    // Shared by the mouse and drag lines so they read alike, for example "10,20 mods=0".
    static std::string Point(const CefMouseEvent& e)
    {
        return std::to_string(e.x) + "," + std::to_string(e.y) + " mods=" + std::to_string(e.modifiers);
    }
    static std::string Touch(const CefTouchEvent& e)
    {
        char text[128];
        // The %g format drops trailing zeros and keeps six significant digits, so 10.0 prints as
        // "10" and 10.5 as "10.5", where to_string would give "10.000000". The longest possible
        // result stays well below 128 characters.
        std::snprintf(text, sizeof(text), "id=%d %g,%g type=%d overlay=%d", e.id, e.x, e.y, e.type, e.from_overlay);
        return text;
    }
    // Takes the lock itself, so it must not be called with mutex_ held.
    void Record(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<CefKeyEvent> keys_;
    IMPLEMENT_REFCOUNTING(RecordingHost);
};

// A browser whose useful part is its host. Its frames are null, so code under test that needs a
// main frame has to use FakeBrowser instead.
class HostBrowser : public CefBrowser {
public:
    // Shares ownership of the host, which therefore stays alive as long as this browser does.
    explicit HostBrowser(CefRefPtr<RecordingHost> host) : host_(host) {}
    bool IsValid() override { return true; }
    CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    bool CanGoForward() override { return false; }
    void GoForward() override {}
    bool IsLoading() override { return false; }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    int GetIdentifier() override { return 7; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsPopup() override { return false; }
    bool HasDocument() override { return true; }
    CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
    size_t GetFrameCount() override { return 1; }

private:
    CefRefPtr<RecordingHost> host_;
    IMPLEMENT_REFCOUNTING(HostBrowser);
};

}  // namespace web_view_test

#endif

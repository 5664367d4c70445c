// A host handler that records one line per call (as pexa_host prints them)
// and answers with what the test set; fake framework browser and frame.
#ifndef MIVO_WEB_VIEW_RECORDING_HANDLER_H
#define MIVO_WEB_VIEW_RECORDING_HANDLER_H

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "pexa_handler.h"

namespace web_view_test {

// Turns each call from a web view into one text line and keeps the objects that came with it, so a
// test can first check what was reported and then act on the callbacks. An override formats its
// arguments, passes the line to Record, stores its callback or parameters in a last_ field where
// it has one, and returns the answer where a result is wanted. The mutex guards the list of lines,
// so the answer, the override text and the popup settings must be in place before the call they
// affect. FakeFrame and FakeBrowser stand in for the framework objects around such a call, with
// fixed answers and no engine behind them.
class RecordingHandler : public MIVO::Pexa::PexaHandler {
public:
    using Request = std::shared_ptr<MIVO::Pexa::PexaUrlResourceRequest>;
    // Returns a copy made under the lock, so a test can walk the lines while another thread is
    // still adding to them. A later call does not show up in a list already taken.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Empties the lines only. The last_ fields and the scripted answers keep their values, so a
    // test that reuses the handler must reset those itself if it relies on them being null or
    // false.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    // One value serves every boolean operation at once. A test that needs different results for
    // two operations has to change it between the calls.
    bool answer = false;  // every boolean operation's answer
    // Navigations to URLs with this in them are overridden (cancelled) too.
    std::string override_urls_containing;
    // Set by all four dialog operations through Dialog, so it belongs to whichever dialog came
    // last. Holding it lets the test settle the dialog after the operation has returned.
    std::shared_ptr<MIVO::Pexa::PexaJsDialogResult> last_dialog;
    std::shared_ptr<MIVO::Pexa::PexaPopupHandle> last_popup;
    std::shared_ptr<MIVO::Pexa::PexaContextMenuParams> last_menu;
    std::shared_ptr<MIVO::Pexa::PexaContextMenuCallback> last_menu_callback;
    // The menu's parameters as read during the call (they detach after it).
    std::string last_menu_text;
    // Kept whatever the answer was, so a test can deliver the chosen paths after OnFileSelector
    // has returned.
    std::shared_ptr<MIVO::Pexa::PexaValueCallback<std::vector<std::string>>> last_file_callback;
    std::shared_ptr<MIVO::Pexa::PexaFileSelectorParams> last_file_params;
    std::shared_ptr<MIVO::Pexa::PexaDateTimeChooserCallback> last_chooser_callback;
    // A copy rather than a pointer, because the chooser arrives as a const reference and is read
    // after the call. Until the first chooser call it holds only its default state.
    MIVO::Pexa::DateTimeChooser last_chooser;
    std::shared_ptr<MIVO::Pexa::PexaSelectPopupMenuCallback> last_select_callback;
    std::shared_ptr<MIVO::Pexa::PexaSelectPopupMenuParam> last_select;
    std::shared_ptr<MIVO::Pexa::PexaLoadCommittedDetails> last_commit;
    std::shared_ptr<MIVO::Pexa::PexaFullScreenExitHandler> last_fullscreen_exit;
    // Four bytes once a cursor with pixels has arrived, empty before that. A later cursor without
    // pixels leaves the previous bytes and hotspot in place.
    std::vector<uint8_t> last_cursor_pixel;  // a custom cursor's first pixel
    std::string last_cursor_hotspot;
    // Any negative value leaves the popup handle alone. Zero counts as a real id and is passed on.
    int32_t popup_id_to_set = -1;
    bool last_resource_error_main_frame = false;
    std::shared_ptr<MIVO::Pexa::PexaDataResubmissionCallback> last_resubmission;
    // Runs after each new-window request is recorded (a host making its view).
    std::function<void(std::shared_ptr<MIVO::Pexa::PexaPopupHandle>)> on_new_window;

    void OnPageLoadStart(const std::string& url) override { Record("OnPageLoadStart " + url); }
    void OnPageLoadEnd(int32_t status, const std::string& url) override
    {
        Record("OnPageLoadEnd " + std::to_string(status) + " " + url);
    }
    void OnPageLoadError(int32_t code, const std::string& text, const std::string& url) override
    {
        Record("OnPageLoadError " + std::to_string(code) + " " + text + " " + url);
    }
    bool ShouldOverrideNavigation(Request request) override
    {
        // The flags are booleans, which to_string prints as 1 or 0, so a tapped link in the main
        // frame ends in "gesture=1 main=1 redirect=0".
        Record("ShouldOverrideNavigation " + request->Url() + " gesture=" + std::to_string(request->FromGesture()) +
               " main=" + std::to_string(request->IsAboutMainFrame()) +
               " redirect=" + std::to_string(request->IsRequestRedirect()));
        // The emptiness check matters because find with an empty string matches at position 0,
        // which would override every navigation. With answer false and the text "blocked", only
        // URLs that contain "blocked" return true.
        return answer || (!override_urls_containing.empty() &&
                          request->Url().find(override_urls_containing) != std::string::npos);
    }
    void OnPageTitle(const std::string& title) override { Record("OnPageTitle " + title); }
    void OnLoadProgress(int32_t progress) override { Record("OnLoadProgress " + std::to_string(progress)); }
    bool RequestFocus() override
    {
        Record("RequestFocus");
        return answer;
    }
    void OnResourceLoadError(Request request, std::shared_ptr<MIVO::Pexa::PexaUrlResourceError> error) override
    {
        // Stored ahead of Record, so a test that waits for the line in Calls() already sees the
        // flag that belongs to it. The line itself does not say which frame failed.
        last_resource_error_main_frame = request->IsAboutMainFrame();
        Record("OnResourceLoadError " + request->Url() + " " + std::to_string(error->ErrorCode()));
    }
    void OnHttpError(Request request, std::shared_ptr<MIVO::Pexa::PexaUrlResourceResponse> response) override
    {
        Record("OnHttpError " + request->Url() + " " + std::to_string(response->ResponseStatusCode()));
    }
    bool OnConsoleMessage(const MIVO::Pexa::PexaConsoleLog& log) override
    {
        // Only the level and the message go into the line. The answer is returned as the handler's
        // word on whether the message was dealt with.
        Record("OnConsoleMessage " + std::to_string(log.level) + " " + log.message);
        return answer;
    }
    // The first string is left unnamed and does not reach the line, as in the other dialog
    // operations. A test can therefore match on the message alone, such as "OnJsAlert hello".
    bool OnJsAlert(const std::string&, const std::string& message,
                   std::shared_ptr<MIVO::Pexa::PexaJsDialogResult> result) override
    {
        return Dialog("OnJsAlert " + message, result);
    }
    bool OnJsBeforeUnload(const std::string&, const std::string& message,
                          std::shared_ptr<MIVO::Pexa::PexaJsDialogResult> result) override
    {
        return Dialog("OnJsBeforeUnload " + message, result);
    }
    bool OnJsPrompt(const std::string&, const std::string& message, const std::string& value,
                    std::shared_ptr<MIVO::Pexa::PexaJsDialogResult> result) override
    {
        // The prompt's default value follows the message after a single space, so "Name?" with
        // "Bob" gives "OnJsPrompt Name? Bob". An empty default leaves a trailing space that an
        // exact comparison must include.
        return Dialog("OnJsPrompt " + message + " " + value, result);
    }
    bool OnJsConfirm(const std::string&, const std::string& message,
                     std::shared_ptr<MIVO::Pexa::PexaJsDialogResult> result) override
    {
        return Dialog("OnJsConfirm " + message, result);
    }
    void OnRenderProcessExited(int32_t reason) override { Record("OnRenderProcessExited " + std::to_string(reason)); }
    void OnRefreshAccessedHistory(const std::string& url, bool is_reload) override
    {
        Record("OnRefreshAccessedHistory " + url + " " + std::to_string(is_reload));
    }
    bool OnFileSelector(std::shared_ptr<MIVO::Pexa::PexaValueCallback<std::vector<std::string>>> callback,
                        std::shared_ptr<MIVO::Pexa::PexaFileSelectorParams> params) override
    {
        Record("OnFileSelector " + std::to_string(params->Mode()) + " " + params->Title());
        // The callback and the parameters are shared pointers, so both outlive this call for as
        // long as the handler keeps them.
        last_file_callback = callback;
        last_file_params = params;
        return answer;
    }
    bool RunContextMenu(std::shared_ptr<MIVO::Pexa::PexaContextMenuParams> params,
                        std::shared_ptr<MIVO::Pexa::PexaContextMenuCallback> callback) override
    {
        // The line holds just the media type and the x position. The remaining parameters go to
        // last_menu_text, which keeps the recorded line short and stable to compare.
        Record("RunContextMenu media=" + std::to_string(params->GetMediaType()) + " x=" +
               std::to_string(params->GetXCoord()));
        last_menu = params;
        last_menu_callback = callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Copies the values out as text while the parameters can still be read, since
            // last_menu cannot supply them once the call is over. Booleans show as 0 or 1, and the
            // numeric fields are printed raw.
            last_menu_text = "flags=" + std::to_string(params->GetTypeFlags()) + " link=" + params->GetLinkUrl() +
                             " source=" + params->GetSourceUrl() + " image=" +
                             std::to_string(params->HasImageContents()) + " selection=" + params->GetSelectionText() +
                             " editable=" + std::to_string(params->IsEditable()) + " edit=" +
                             std::to_string(params->GetEditStateFlags()) + " source_type=" +
                             std::to_string(params->GetSourceType()) + " field=" +
                             std::to_string(params->GetInputFieldType()) + " y=" +
                             std::to_string(params->GetYCoord());
        }
        return answer;
    }
    void OnContextMenuDismissed() override { Record("OnContextMenuDismissed"); }
    void OnAudioStateChanged(bool audible) override { Record("OnAudioStateChanged " + std::to_string(audible)); }
    void OnDateTimeChooserClose() override { Record("OnDateTimeChooserClose"); }
    // The result object is not kept, so a test can steer this call only through answer and not by
    // settling the error later. OnHttpAuthRequest works the same way.
    bool OnSslError(std::shared_ptr<MIVO::Pexa::PexaSslErrorResult>, int32_t error) override
    {
        Record("OnSslError " + std::to_string(error));
        return answer;
    }
    bool OnHttpAuthRequest(std::shared_ptr<MIVO::Pexa::PexaAuthResult>, const std::string& host,
                           const std::string& realm) override
    {
        Record("OnHttpAuthRequest " + host + " " + realm);
        return answer;
    }
    void OnNewWindowRequest(const std::string& url, bool separate, bool gesture,
                            std::shared_ptr<MIVO::Pexa::PexaPopupHandle> handle) override
    {
        // The serial and the deferred flag are read from the handle before the id is set or the
        // hook runs, so the line shows the handle as it arrived.
        Record("OnNewWindowRequest " + url + " separate=" + std::to_string(separate) + " gesture=" +
               std::to_string(gesture) + " serial=" + std::to_string(handle->GetSerial()) +
               " deferred=" + std::to_string(handle->IsDeferred()));
        // The id is set before the hook runs, so a host that builds its view inside on_new_window
        // finds the handle already bound to it.
        if (popup_id_to_set >= 0) handle->SetPexaId(popup_id_to_set);
        last_popup = handle;
        // Runs last, when the line and last_popup are in place. Record has released the mutex by
        // now, so the hook may call Calls() or Clear() without blocking on itself.
        if (on_new_window) on_new_window(handle);
    }
    void OnWindowCloseRequest() override { Record("OnWindowCloseRequest"); }
    void OnDataResubmission(std::shared_ptr<MIVO::Pexa::PexaDataResubmissionCallback> callback) override
    {
        Record("OnDataResubmission");
        // Held so that the test can choose to resend or cancel after this call has returned, since
        // the operation itself has no result.
        last_resubmission = callback;
    }
    void OnPageVisible(const std::string& url) override { Record("OnPageVisible " + url); }
    bool OnPreKeyEvent(std::shared_ptr<MIVO::Pexa::PexaKeyEvent> event) override
    {
        Record("OnPreKeyEvent " + std::to_string(event->GetKeyCode()) + " " + std::to_string(event->GetAction()));
        return answer;
    }
    bool OnUnhandledKeyEvent(std::shared_ptr<MIVO::Pexa::PexaKeyEvent> event) override
    {
        Record("OnUnhandledKeyEvent " + std::to_string(event->GetKeyCode()) + " " +
               std::to_string(event->GetAction()));
        return answer;
    }
    bool OnCursorChange(const int32_t& type, const MIVO::Pexa::PexaCursorInfo& info) override
    {
        // A cursor without an image arrives with a null buffer or an empty size, and reading bytes
        // from it would be invalid. The hotspot is updated under the same condition, so pixel and
        // hotspot always come from the same cursor.
        if (info.buff && info.width > 0 && info.height > 0) {
            // Copies the first four bytes, so the buffer must hold at least that many. They are
            // copied because the vector has to stay readable after the buffer is gone.
            last_cursor_pixel.assign(info.buff.get(), info.buff.get() + 4);
            last_cursor_hotspot = std::to_string(info.x) + "," + std::to_string(info.y);
        }
        // A 32 by 16 cursor with an image ends in "32x16 pixels", and one with a null buffer ends
        // in "none" whatever its size.
        Record("OnCursorChange " + std::to_string(type) + " " + std::to_string(info.width) + "x" +
               std::to_string(info.height) + (info.buff ? " pixels" : " none"));
        return answer;
    }
    void OnSelectPopupMenu(std::shared_ptr<MIVO::Pexa::PexaSelectPopupMenuParam> params,
                           std::shared_ptr<MIVO::Pexa::PexaSelectPopupMenuCallback> callback) override
    {
        // Records the number of items and the selected index, so three items with the second one
        // chosen give "OnSelectPopupMenu 3 selected=1" if the index counts from zero. The item
        // texts have to be read from last_select.
        Record("OnSelectPopupMenu " + std::to_string(params->menu_items.size()) + " selected=" +
               std::to_string(params->selected_item));
        last_select = params;
        last_select_callback = callback;
    }
    void OnDateTimeChooser(const MIVO::Pexa::DateTimeChooser& chooser,
                           const std::vector<MIVO::Pexa::DateTimeSuggestion>&,
                           std::shared_ptr<MIVO::Pexa::PexaDateTimeChooserCallback> callback) override
    {
        // Only the type, year and month are in the line, and the suggestions are dropped. The
        // other values can be read from last_chooser.
        Record("OnDateTimeChooser " + std::to_string(chooser.type) + " " + std::to_string(chooser.dialog_value.year) +
               "/" + std::to_string(chooser.dialog_value.month));
        last_chooser = chooser;
        last_chooser_callback = callback;
    }
    void OnActivityStateChanged(int32_t state, int32_t type) override
    {
        Record("OnActivityStateChanged " + std::to_string(state) + " " + std::to_string(type));
    }
    void OnNavigationEntryCommitted(std::shared_ptr<MIVO::Pexa::PexaLoadCommittedDetails> details) override
    {
        Record("OnNavigationEntryCommitted " + details->GetUrl() + " type=" +
               std::to_string(details->GetNavigationType()) + " replaced=" +
               std::to_string(details->DidReplaceEntry()));
        last_commit = details;
    }
    void OnFullScreenEnter(std::shared_ptr<MIVO::Pexa::PexaFullScreenExitHandler> exit) override
    {
        // Stored before the line is recorded, so a test that sees "OnFullScreenEnter" can use the
        // exit handler at once.
        last_fullscreen_exit = exit;
        Record("OnFullScreenEnter");
    }
    void OnFullScreenExit() override { Record("OnFullScreenExit"); }
    void OnFirstContentfulPaint(int64_t start, int64_t paint) override
    {
        Record("OnFirstContentfulPaint " + std::to_string(start) + " " + std::to_string(paint));
    }
    void OnRouterPush(const std::string& param) override { Record("OnRouterPush " + param); }
    void OnPagePostMessage(const std::string& param) override { Record("OnPagePostMessage " + param); }

protected:
    // One line for a call of a handler that adds operations.
    void Record(const std::string& line)
    {
        // Callers must not hold mutex_ here, as a std::mutex cannot be locked twice by one thread.
        // The order of the lines is the order in which threads got the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(line);
    }

private:
    // Shared ending of the four dialog operations: record, keep the result, return the answer. The
    // result is kept even when answer is false, so a test can also look at a dialog the handler
    // declined.
    bool Dialog(const std::string& line, std::shared_ptr<MIVO::Pexa::PexaJsDialogResult> result)
    {
        Record(line);
        last_dialog = result;
        return answer;
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A frame that loads nothing and remembers the URLs it was asked for. It is reference counted and
// deletes itself when the last reference goes, so it must be created with new and held in a
// CefRefPtr.
class FakeFrame : public CefFrame {
public:
    FakeFrame(bool main, std::string url) : main_(main), url_(std::move(url)) {}
    // Holds the URLs from all three load methods in call order. It has no lock, so loads and reads
    // need to happen on one thread or be ordered by the test.
    std::vector<std::string> loaded;
    bool IsValid() override { return true; }
    bool IsMain() override { return main_; }
    bool IsFocused() override { return false; }
    CefString GetName() override { return ""; }
    // Depends only on the main flag, so two subframes share the identifier "sub" and cannot be
    // told apart by it.
    CefString GetIdentifier() override { return main_ ? "main" : "sub"; }
    CefString GetURL() override { return url_; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
    void LoadURL(const CefString& url) override { loaded.push_back(url.ToString()); }
    // Goes through LoadURL and drops the headers, as PostURL drops the body. A test sees that a
    // load was asked for, but not by which of the three methods.
    void LoadURLWithHeaders(const CefString& url, const std::string&) override { LoadURL(url); }
    void PostURL(const CefString& url, const std::vector<char>&) override { LoadURL(url); }
    void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
    void Undo() override {}
    void Redo() override {}
    void Cut() override {}
    void Copy() override {}
    void Paste() override {}
    void Delete() override {}
    void SelectAll() override {}

private:
    bool main_;
    std::string url_;
    IMPLEMENT_REFCOUNTING(FakeFrame);
};

// A browser with a chosen popup flag and main frame. It has no host, so code that reaches for
// GetHost() gets null here; HostBrowser is the one to use when input calls matter.
class FakeBrowser : public CefBrowser {
public:
    // The main frame may be left null, and then GetMainFrame and GetFocusedFrame return null too
    // while GetFrameCount still says 1.
    explicit FakeBrowser(bool popup, CefRefPtr<CefFrame> main = nullptr) : popup_(popup), main_(main) {}
    bool IsValid() override { return true; }
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    bool CanGoForward() override { return false; }
    void GoForward() override {}
    bool IsLoading() override { return false; }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    int GetIdentifier() override { return 1; }
    // Compares addresses, as each FakeBrowser reports the identifier 1 and the identifier cannot
    // tell two of them apart.
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsPopup() override { return popup_; }
    bool HasDocument() override { return true; }
    CefRefPtr<CefFrame> GetMainFrame() override { return main_; }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return main_; }
    size_t GetFrameCount() override { return 1; }

private:
    bool popup_;
    CefRefPtr<CefFrame> main_;
    IMPLEMENT_REFCOUNTING(FakeBrowser);
};

}  // namespace web_view_test

#endif

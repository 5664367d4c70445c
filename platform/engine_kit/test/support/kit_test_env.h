// One headless browser per test binary: the framework is initialised once
// (a test environment) and each test makes its own request context.
#ifndef ENGINE_KIT_TEST_KIT_TEST_ENV_H
#define ENGINE_KIT_TEST_KIT_TEST_ENV_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"

namespace engine_kit_test {

// Starts the framework before the first test and shuts it down after the last. The tests of a
// binary thus share one set of settings and one app object, given to the constructor.
class KitEnvironment : public ::testing::Environment {
public:
    explicit KitEnvironment(CefSettings settings = CefSettings(), CefRefPtr<CefApp> app = nullptr)
        : settings_(settings), app_(app)
    {
    }
    void SetUp() override
    {
        // Static, because CefMainArgs keeps the pointer and does not copy the strings. The count
        // of 2 leaves out the closing null.
        static char program[] = "kit_test";
        static char no_sandbox[] = "--no-sandbox";
        static char* argv[] = {program, no_sandbox, nullptr};
        ASSERT_TRUE(CefInitialize(CefMainArgs(2, argv), settings_, app_, nullptr));
    }
    void TearDown() override { CefShutdown(); }

private:
    CefSettings settings_;
    CefRefPtr<CefApp> app_;
};

// Runs the UI loop until pred holds; false after timeout.
inline bool RunUntil(const std::function<bool()>& pred,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is tested before the deadline, so a condition that already holds returns
    // without running the loop, and one met by the last round still counts. The predicate may
    // itself run the loop, as a nested evaluation does.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        CefDoMessageLoopWork();
        // CefDoMessageLoopWork returns without waiting for work, so the pause keeps the loop from
        // using a whole core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void RunFor(std::chrono::milliseconds time)
{
    // The predicate never holds, so the timeout is the normal end and its false result is ignored.
    RunUntil([] { return false; }, time);
}

// A client that records what its handlers hear.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDisplayHandler,
                        public CefRenderHandler,
                        public CefRequestHandler,
                        public CefJSDialogHandler,
                        public CefDownloadHandler,
                        public CefDialogHandler {
public:
    // Width and height answer GetViewRect, and ratio answers GetScreenInfo, so they decide the
    // size of the painted frames.
    RecordingClient(int width, int height, float ratio) : width_(width), height_(height), ratio_(ratio) {}

    // One object plays every handler role, so each getter returns itself and all references count
    // on the same object.
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }

    // File choosers get chosen_files (none: cancelled).
    bool OnFileDialog(CefRefPtr<CefBrowser>, FileDialogMode mode, const CefString&, const CefString&,
                      const std::vector<CefString>& accept, CefRefPtr<CefFileDialogCallback> callback) override
    {
        // Recorded before the callback is answered, so a test that sees the effect of the answer
        // also finds the request.
        file_dialog_modes.push_back(mode);
        for (const CefString& a : accept) file_dialog_accept.push_back(a.ToString());
        if (chosen_files.empty()) {
            callback->Cancel();
        } else {
            callback->Continue(chosen_files);
        }
        // True means the dialog was handled here, so no default dialog appears.
        return true;
    }
    std::vector<CefString> chosen_files;
    std::vector<int> file_dialog_modes;
    std::vector<std::string> file_dialog_accept;

    // Downloads go to download_target; an empty one leaves them unanswered.
    bool OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override
    {
        // The suggested name and the URL share one entry, separated by a space.
        download_names.push_back(name.ToString() + " " + item->GetURL().ToString());
        // The false turns off the "save as" dialog, which a headless test could not answer.
        if (!download_target.empty()) callback->Continue(download_target, false);
        return true;
    }
    void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                           CefRefPtr<CefDownloadItemCallback>) override
    {
        // Progress updates arrive here as well; only the final states are noted.
        if (item->IsComplete()) download_done.push_back(item->GetFullPath().ToString());
        if (item->IsCanceled()) ++downloads_canceled;
    }
    std::string download_target;
    std::vector<std::string> download_names, download_done;
    int downloads_canceled = 0;

    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override
    {
        // The first browser created is the main one and any later one counts as a popup, so a
        // client should serve only one browser made by the test itself.
        if (browser_) {
            popups.push_back(browser);
        } else {
            browser_ = browser;
        }
    }
    bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, const CefString&,
                       WindowOpenDisposition, bool, const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                       CefBrowserSettings&, CefRefPtr<CefDictionaryValue>&, bool*) override
    {
        // Noted before the decision, so refused popups are listed here too, while popups holds
        // only those that were created. Returning true cancels the popup.
        popup_urls.push_back(url.ToString());
        return refuse_popups;
    }
    std::vector<CefRefPtr<CefBrowser>> popups;
    std::vector<std::string> popup_urls;
    bool refuse_popups = false;
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { ++closed; }
    void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, TransitionType) override
    {
        starts.push_back(frame->GetURL().ToString());
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override
    {
        // ends and statuses grow together, so equal indexes belong to the same load. Frames are
        // not told apart: a subframe adds its own entries, which matters to tests that wait for a
        // count.
        ends.push_back(frame->GetURL().ToString());
        statuses.push_back(status);
    }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code, const CefString& text,
                     const CefString& url) override
    {
        // Pairs with error_codes by index.
        errors.push_back(url.ToString() + " " + text.ToString());
        error_codes.push_back(code);
    }
    void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool loading, bool back, bool forward) override
    {
        loading_states.push_back(loading);
        // The latest answers overwrite the earlier ones; start_answers keeps those given while a
        // load was beginning.
        can_back = back;
        can_forward = forward;
        if (loading) start_answers.emplace_back(back, forward);
    }
    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override { titles.push_back(title.ToString()); }
    void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url) override
    {
        addresses.push_back(url.ToString());
    }
    bool OnConsoleMessage(CefRefPtr<CefBrowser>, int, const CefString& message, const CefString&, int) override
    {
        console.push_back(message.ToString());
        // True keeps the message out of the framework's own console log.
        return true;
    }
    void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, width_, height_); }
    bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override
    {
        // Only the scale is filled in. The view rectangle is in logical units, so a view 100 wide
        // at a ratio of 2 is painted 200 pixels wide.
        info.device_scale_factor = ratio_;
        return true;
    }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList&, const void* buffer, int w,
                 int h) override
    {
        ++frames;
        paint_type = type;
        frame_width = w;
        frame_height = h;
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        // Four bytes per pixel: in a 100 by 100 frame the centre is pixel 50 * 100 + 50 = 5050, at
        // byte 20200.
        size_t centre = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
        // The buffer is valid only during this call, so the four bytes are copied out.
        centre_bgra.assign(p + centre, p + centre + 4);
    }
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus) override
    {
        ++terminated;
        terminated_at = std::chrono::steady_clock::now();
    }
    bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, JSDialogType type, const CefString& message,
                    const CefString&, CefRefPtr<CefJSDialogCallback> callback, bool&) override
    {
        dialogs.push_back(message.ToString());
        // A confirm box is accepted at once, so the page's script can go on. Other kinds return
        // false and are left to the default handling.
        if (type == JSDIALOGTYPE_CONFIRM) {
            callback->Continue(true, "");
            return true;
        }
        return false;
    }

    // Null until OnAfterCreated has run, which is what CreateTestBrowser waits for.
    CefRefPtr<CefBrowser> browser() const { return browser_; }
    // Changes only the answer of GetViewRect; the browser learns of the new size when it next
    // asks.
    void SetViewSize(int w, int h) { width_ = w, height_ = h; }

    std::vector<std::string> starts, ends, errors, titles, addresses, console, dialogs;
    std::vector<int> statuses, error_codes;
    std::vector<bool> loading_states;
    bool can_back = false, can_forward = false;
    std::vector<std::pair<bool, bool>> start_answers;  // back and forward at each load start
    int frames = 0, frame_width = 0, frame_height = 0, terminated = 0, closed = 0;
    // Starts as PET_POPUP, so PET_VIEW here can only come from a paint.
    PaintElementType paint_type = PET_POPUP;
    std::vector<uint8_t> centre_bgra;
    std::chrono::steady_clock::time_point terminated_at;

private:
    int width_, height_;
    float ratio_;
    CefRefPtr<CefBrowser> browser_;
    IMPLEMENT_REFCOUNTING(RecordingClient);
};

// A browser in a fresh request context, created and waited for.
inline CefRefPtr<CefBrowser> CreateTestBrowser(CefRefPtr<RecordingClient> client, const std::string& url = "")
{
    CefWindowInfo window;
    window.SetAsWindowless(nullptr);
    // A context of its own, with default settings, keeps cookies and other stored state of one
    // test away from the next.
    CefRefPtr<CefRequestContext> context = CefRequestContext::CreateContext(CefRequestContextSettings());
    if (!CefBrowserHost::CreateBrowser(window, client, url, CefBrowserSettings(), nullptr, context)) return nullptr;
    // The result is not checked, because after a timeout browser() is still null. Null thus covers
    // both a refused creation and one that never finished. The client must be new: one that
    // already has a browser would end the wait at once and return the old one.
    RunUntil([&] { return client->browser() != nullptr; });
    return client->browser();
}

}  // namespace engine_kit_test

#endif

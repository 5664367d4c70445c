// The browser and frame objects handed to clients; both forward to their
// host and keep it alive. The host holds them too, until it closes; the
// client must close a browser it created, as with the framework itself.
#ifndef CEF_SRC_BROWSER_OBJECTS_H_
#define CEF_SRC_BROWSER_OBJECTS_H_

#include "base/trace_event/trace_event.h"
#include "kit/browser_host_core.h"

namespace cef_kit {

// Gives clients a browser and a single frame that keep no page state of their own: calls are
// passed on to the shared host, or answered with an empty value once the host is gone. Host and
// objects refer to each other, so Detach has to be called on both when the host closes, or the
// cycle would keep them alive. Actions test IsValid first and are silently dropped on a closed
// page, while queries such as GetIdentifier need only the host pointer.
class KitBrowser : public CefBrowser {
public:
    explicit KitBrowser(CefBrowserHostCore* host) : host_(host) {}
    void Detach() { host_ = nullptr; }  // the host closed

    bool IsValid() override { return host_ && !host_->is_closed() && !host_->is_lost(); }
    CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
    bool CanGoBack() override { return IsValid() && host_->CanGoBack(); }
    void GoBack() override { if (IsValid()) host_->GoBack(); }
    bool CanGoForward() override { return IsValid() && host_->CanGoForward(); }
    void GoForward() override { if (IsValid()) host_->GoForward(); }
    bool IsLoading() override { return IsValid() && host_->is_loading(); }
    void Reload() override { if (IsValid()) host_->Reload(false); }
    void ReloadIgnoreCache() override { if (IsValid()) host_->Reload(true); }
    void StopLoad() override { if (IsValid()) host_->StopLoad(); }
    // Needs the host but not a live page, so the number can still be read after the browser
    // process is lost; it is 0 once detached.
    int GetIdentifier() override { return host_ ? host_->identifier() : 0; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsPopup() override { return host_ && host_->is_popup(); }
    bool HasDocument() override { return IsValid() && !host_->url().empty(); }
    CefRefPtr<CefFrame> GetMainFrame() override { return host_ ? host_->main_frame() : nullptr; }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
    size_t GetFrameCount() override { return IsValid() ? 1 : 0; }

private:
    CefRefPtr<CefBrowserHostCore> host_;
    IMPLEMENT_REFCOUNTING(KitBrowser);
};

// Stands for the whole page: it reports itself main and focused in every state, and KitBrowser
// counts it as the one frame.
class KitFrame : public CefFrame {
public:
    explicit KitFrame(CefBrowserHostCore* host) : host_(host) {}
    void Detach() { host_ = nullptr; }

    // Differs from KitBrowser::IsValid in not asking is_lost(), so calls on a lost but unclosed
    // host still reach that host.
    bool IsValid() override { return host_ && !host_->is_closed(); }
    bool IsMain() override { return true; }
    bool IsFocused() override { return true; }
    CefString GetName() override { return ""; }
    CefString GetIdentifier() override { return host_ ? host_->target_id() : ""; }
    CefString GetURL() override { return host_ ? host_->url() : ""; }
    CefRefPtr<CefBrowser> GetBrowser() override { return host_ ? host_->browser() : nullptr; }
    void LoadURL(const CefString& url) override { if (IsValid()) host_->Navigate(url.ToString()); }
    void LoadURLWithHeaders(const CefString& url, const std::string& extra_headers) override
    {
        if (IsValid()) host_->Navigate(url.ToString(), extra_headers);
    }
    void PostURL(const CefString& url, const std::vector<char>& post_data) override
    {
        // Hands over the address of the caller's vector, which is only sure to live until this
        // call returns.
        if (IsValid()) host_->Navigate(url.ToString(), "", &post_data);
    }
    void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override
    {
        if (IsValid()) host_->ExecuteJavaScript(code.ToString(), script_url.ToString(), start_line);
    }
    void Undo() override { Command("undo"); }
    void Redo() override { Command("redo"); }
    void Cut() override { Command("cut"); }
    void Copy() override { Command("copy"); }
    void Paste() override
    {
        TRACE_EVENT0("blink", "PexaPaste");
        Command("paste");
    }
    void Delete() override { Command("delete"); }
    void SelectAll() override { Command("selectAll"); }

private:
    // Sends a key event that names no key and carries one editing command, so Copy() goes out with
    // the list ["copy"] and the command alone does the edit.
    void Command(const char* name)
    {
        if (IsValid()) host_->Send("Input.dispatchKeyEvent", {{"type", "rawKeyDown"}, {"commands", {name}}});
    }
    CefRefPtr<CefBrowserHostCore> host_;
    IMPLEMENT_REFCOUNTING(KitFrame);
};

}  // namespace cef_kit

#endif

// A frame of a browser. The kit reports the main frame (its identifier is
// the page's target id); calls on a frame whose browser closed do nothing.
#ifndef CEF_INCLUDE_CEF_FRAME_H_
#define CEF_INCLUDE_CEF_FRAME_H_

#include <map>
#include <string>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_string.h"

class CefBrowser;

class CefFrame : public CefBaseRefCounted {
public:
    virtual bool IsValid() = 0;
    virtual bool IsMain() = 0;
    virtual bool IsFocused() = 0;
    virtual CefString GetName() = 0;
    virtual CefString GetIdentifier() = 0;
    // The URL last committed in the frame, custom schemes mapped back.
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual void LoadURL(const CefString& url) = 0;
    // The port's loads: extra request headers ("Name: value" lines joined by
    // CRLF) and a POST body, both for the navigation request only.
    virtual void LoadURLWithHeaders(const CefString& url, const std::string& extra_headers) = 0;
    virtual void PostURL(const CefString& url, const std::vector<char>& post_data) = 0;
    // Runs script without a result; errors go to the console.
    virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void Delete() = 0;
    virtual void SelectAll() = 0;
};

#endif

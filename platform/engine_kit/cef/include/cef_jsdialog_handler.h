#ifndef CEF_INCLUDE_CEF_JSDIALOG_HANDLER_H_
#define CEF_INCLUDE_CEF_JSDIALOG_HANDLER_H_

#include "include/cef_browser.h"

enum cef_jsdialog_type_t { JSDIALOGTYPE_ALERT = 0, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT };

class CefJSDialogCallback : public CefBaseRefCounted {
public:
    // Answers the dialog once; later calls do nothing.
    virtual void Continue(bool success, const CefString& user_input) = 0;
};

// UI thread. A dialog nobody handles is dismissed (an alert is accepted).
class CefJSDialogHandler : public CefBaseRefCounted {
public:
    using JSDialogType = cef_jsdialog_type_t;
    // Return true when the callback will be (or was) called.
    virtual bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url, JSDialogType dialog_type,
                            const CefString& message_text, const CefString& default_prompt_text,
                            CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message)
    {
        (void)browser, (void)origin_url, (void)dialog_type, (void)message_text, (void)default_prompt_text;
        (void)callback, (void)suppress_message;
        return false;
    }
    virtual bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& message_text, bool is_reload,
                                      CefRefPtr<CefJSDialogCallback> callback)
    {
        (void)browser, (void)message_text, (void)is_reload, (void)callback;
        return false;
    }
};

#endif

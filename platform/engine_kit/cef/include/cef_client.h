#ifndef CEF_INCLUDE_CEF_CLIENT_H_
#define CEF_INCLUDE_CEF_CLIENT_H_

#include "include/cef_context_menu_handler.h"
#include "include/cef_values.h"
#include "include/cef_dialog_handler.h"
#include "include/cef_display_handler.h"
#include "include/cef_download_handler.h"
#include "include/cef_find_handler.h"
#include "include/cef_focus_handler.h"
#include "include/cef_jsdialog_handler.h"
#include "include/cef_keyboard_handler.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_permission_handler.h"
#include "include/cef_port_handlers.h"
#include "include/cef_render_handler.h"
#include "include/cef_request_handler.h"

// A browser's handlers; each getter may return null (nothing is called).
class CefClient : public CefBaseRefCounted {
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
    virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefPermissionHandler> GetPermissionHandler() { return nullptr; }
    // The port's page roles (select menus, choosers, cursor, full screen,
    // media and form state).
    virtual CefRefPtr<CefPortPageHandler> GetPortPageHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    // A message a page process sent (the page's "router.push" and
    // "web.postmessage" calls); true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          const CefString& name, CefRefPtr<CefListValue> arguments)
    {
        (void)browser, (void)frame, (void)name, (void)arguments;
        return false;
    }

    // The port's script-object calls, in the port's order. A page call of a
    // native method: the result goes to member 0 of result; answers the
    // bridge's error code (0 success). UI thread, or a thread-pool thread
    // for objects with automatic ids.
    virtual int GetJavaScriptResult(CefRefPtr<CefListValue> args, const CefString& method,
                                    const CefString& object_name, CefRefPtr<CefListValue> result, int routing_id,
                                    int object_id)
    {
        (void)args, (void)method, (void)object_name, (void)result, (void)routing_id, (void)object_id;
        return 0;
    }
    virtual bool HasJavaScriptObjectMethods(int object_id, const CefString& method)
    {
        (void)object_id, (void)method;
        return false;
    }
    virtual void GetJavaScriptObjectMethods(int object_id, CefRefPtr<CefValue> returned_method_names)
    {
        (void)object_id, (void)returned_method_names;
    }
    virtual void RemoveJavaScriptObjectHolder(int holder, int object_id) { (void)holder, (void)object_id; }
    virtual void RemoveTransientJavaScriptObject() {}
};

#endif

#ifndef CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_
#define CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_

#include "include/cef_browser.h"

enum cef_context_menu_type_flags_t {
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1 << 0,
    CM_TYPEFLAG_FRAME = 1 << 1,
    CM_TYPEFLAG_LINK = 1 << 2,
    CM_TYPEFLAG_MEDIA = 1 << 3,
    CM_TYPEFLAG_SELECTION = 1 << 4,
    CM_TYPEFLAG_EDITABLE = 1 << 5,
};

enum cef_context_menu_media_type_t {
    CM_MEDIATYPE_NONE,
    CM_MEDIATYPE_IMAGE,
    CM_MEDIATYPE_VIDEO,
    CM_MEDIATYPE_AUDIO,
    CM_MEDIATYPE_CANVAS,
    CM_MEDIATYPE_FILE,
    CM_MEDIATYPE_PLUGIN,
};

enum cef_context_menu_edit_state_flags_t {
    CM_EDITFLAG_NONE = 0,
    CM_EDITFLAG_CAN_UNDO = 1 << 0,
    CM_EDITFLAG_CAN_REDO = 1 << 1,
    CM_EDITFLAG_CAN_CUT = 1 << 2,
    CM_EDITFLAG_CAN_COPY = 1 << 3,
    CM_EDITFLAG_CAN_PASTE = 1 << 4,
    CM_EDITFLAG_CAN_DELETE = 1 << 5,
    CM_EDITFLAG_CAN_SELECT_ALL = 1 << 6,
    CM_EDITFLAG_CAN_TRANSLATE = 1 << 7,
    CM_EDITFLAG_CAN_EDIT_RICHLY = 1 << 8,
};

enum cef_quick_menu_edit_state_flags_t {
    QM_EDITFLAG_NONE = 0,
    QM_EDITFLAG_CAN_ELLIPSIS = 1 << 0,
    QM_EDITFLAG_CAN_CUT = 1 << 1,
    QM_EDITFLAG_CAN_COPY = 1 << 2,
    QM_EDITFLAG_CAN_PASTE = 1 << 3,
    QM_EDITFLAG_CAN_SELECT_ALL = 1 << 4,
};

// Menu commands the page carries out itself.
enum {
    MENU_ID_UNDO = 100,
    MENU_ID_REDO = 101,
    MENU_ID_CUT = 112,
    MENU_ID_COPY = 113,
    MENU_ID_PASTE = 114,
    MENU_ID_DELETE = 115,
    MENU_ID_SELECT_ALL = 116,
    MENU_ID_PRINT = 131,
    MENU_ID_USER_FIRST = 220,
    // The engine's: copy the image under the menu.
    MENU_ID_IMAGE_COPY = 221,
};

// Valid only during the handler call it comes with; afterwards detached,
// when every getter answers 0, false or "".
class CefContextMenuParams : public CefBaseRefCounted {
public:
    virtual int GetXCoord() = 0;
    virtual int GetYCoord() = 0;
    virtual int GetTypeFlags() = 0;
    virtual CefString GetLinkUrl() = 0;
    virtual CefString GetUnfilteredLinkUrl() = 0;
    virtual CefString GetSourceUrl() = 0;
    virtual bool HasImageContents() = 0;
    virtual CefString GetTitleText() = 0;
    virtual CefString GetPageUrl() = 0;
    virtual CefString GetFrameUrl() = 0;
    virtual cef_context_menu_media_type_t GetMediaType() = 0;
    virtual CefString GetSelectionText() = 0;
    virtual bool IsEditable() = 0;
    virtual int GetEditStateFlags() = 0;
    // The port's: how the menu was asked for (0 none, 1 mouse, 2 keyboard,
    // 3 touch, 4 touch edit menu, 5 long press, 6 long tap, 7 touch handle,
    // 8 stylus, 9 and 10 selection adjustments) and the field under it (0
    // none, 1 text, 2 password, 3 number, 4 telephone, 5 other).
    virtual int GetSourceType() = 0;
    virtual int GetInputFieldType() = 0;
};

class CefMenuModel : public CefBaseRefCounted {
public:
    virtual size_t GetCount() = 0;
    virtual bool Clear() = 0;
};

// Only the first Continue or Cancel counts (Cancel is Continue(-1, 0)).
class CefRunContextMenuCallback : public CefBaseRefCounted {
public:
    virtual void Continue(int command_id, int event_flags) = 0;
    virtual void Cancel() = 0;
};

class CefRunQuickMenuCallback : public CefBaseRefCounted {
public:
    virtual void Continue(int command_id, int event_flags) = 0;
    virtual void Cancel() = 0;
};

// UI thread. A menu nobody runs is not shown.
class CefContextMenuHandler : public CefBaseRefCounted {
public:
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model)
    {
        (void)browser, (void)frame, (void)params, (void)model;
    }
    // Return true when callback will be (or was) answered.
    virtual bool RunContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model,
                                CefRefPtr<CefRunContextMenuCallback> callback)
    {
        (void)browser, (void)frame, (void)params, (void)model, (void)callback;
        return false;
    }
    // Return true when the command was carried out here.
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefContextMenuParams> params, int command_id, int event_flags)
    {
        (void)browser, (void)frame, (void)params, (void)command_id, (void)event_flags;
        return false;
    }
    virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    {
        (void)browser, (void)frame;
    }
    virtual bool RunQuickMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefPoint& location,
                              const CefSize& size, int edit_state_flags, CefRefPtr<CefRunQuickMenuCallback> callback)
    {
        (void)browser, (void)frame, (void)location, (void)size, (void)edit_state_flags, (void)callback;
        return false;
    }
    virtual void OnQuickMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    {
        (void)browser, (void)frame;
    }
};

#endif

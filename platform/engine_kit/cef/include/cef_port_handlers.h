// The port's additions to the framework's handler roles: select menus,
// date and time choosers, cursors, full screen, media and form-editing
// state. Their page side is the kit's page shim.
#ifndef CEF_INCLUDE_CEF_PORT_HANDLERS_H_
#define CEF_INCLUDE_CEF_PORT_HANDLERS_H_

#include <cstdint>
#include <vector>

#include "include/cef_browser.h"

struct CefSelectPopupItem {
    CefString label;
    CefString tool_tip;
    int type = 0;  // 0 option, 1 check option, 2 group, 3 separator, 4 sub menu
    int action = 0;
    int text_direction = 0;
    bool has_text_direction_override = false;
    bool enabled = true;
    bool checked = false;
};

// Only the first answer counts.
class CefSelectPopupCallback : public CefBaseRefCounted {
public:
    // The chosen items' indices (one for a single select).
    virtual void Continue(const std::vector<int>& indices) = 0;
    virtual void Cancel() = 0;
};

// The input types of date and time fields.
enum cef_text_input_type_t {
    CEF_TEXT_INPUT_TYPE_DATE = 8,
    CEF_TEXT_INPUT_TYPE_DATE_TIME = 9,
    CEF_TEXT_INPUT_TYPE_DATE_TIME_LOCAL = 10,
    CEF_TEXT_INPUT_TYPE_MONTH = 11,
    CEF_TEXT_INPUT_TYPE_TIME = 12,
    CEF_TEXT_INPUT_TYPE_WEEK = 13,
};

// Values: months since January 1970 for a month field, else milliseconds
// since the epoch (NaN: none).
struct CefDateTimeChooserParams {
    int dialog_type = 0;
    double dialog_value = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
};

struct CefDateTimeSuggestion {
    double value = 0;
    CefString localized_value;
    CefString label;
};

class CefDateTimeChooserCallback : public CefBaseRefCounted {
public:
    virtual void Continue(bool success, double value) = 0;
};

// Cursor type 45 is a custom cursor.
struct CefCursorInfo {
    CefPoint hotspot;
    float image_scale_factor = 1.0f;
    const void* buffer = nullptr;  // BGRA, size.width x size.height
    CefSize size;
};

// UI thread, the port's page roles.
class CefPortPageHandler : public CefBaseRefCounted {
public:
    virtual void OnSelectPopupMenu(CefRefPtr<CefBrowser> browser, const CefRect& bounds, int item_height,
                                   double item_font_size, int selected_item,
                                   const std::vector<CefSelectPopupItem>& items, bool right_aligned,
                                   bool allow_multiple_selection, CefRefPtr<CefSelectPopupCallback> callback)
    {
        (void)browser, (void)bounds, (void)item_height, (void)item_font_size, (void)selected_item, (void)items;
        (void)right_aligned, (void)allow_multiple_selection, (void)callback;
    }
    virtual void OnDateTimeChooserPopup(CefRefPtr<CefBrowser> browser, const CefDateTimeChooserParams& chooser,
                                        const std::vector<CefDateTimeSuggestion>& suggestions,
                                        CefRefPtr<CefDateTimeChooserCallback> callback)
    {
        (void)browser, (void)chooser, (void)suggestions, (void)callback;
    }
    virtual void OnDateTimeChooserClose() {}
    virtual bool OnCursorChange(CefRefPtr<CefBrowser> browser, int type, const CefCursorInfo& info)
    {
        (void)browser, (void)type, (void)info;
        return false;
    }
    virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen)
    {
        (void)browser, (void)fullscreen;
    }
    virtual void OnAudioStateChanged(CefRefPtr<CefBrowser> browser, bool audible) { (void)browser, (void)audible; }
    // Media type 1 audio only, 0 video; state 0 playing, 1 paused, 2 played
    // to its end. Stops before the page's first playing media are not
    // reported.
    virtual void OnMediaStateChanged(CefRefPtr<CefBrowser> browser, int media_type, int state)
    {
        (void)browser, (void)media_type, (void)state;
    }
    virtual void OnFormEditingStateChanged(CefRefPtr<CefBrowser> browser, bool is_editing, uint64_t form_id)
    {
        (void)browser, (void)is_editing, (void)form_id;
    }
};

#endif

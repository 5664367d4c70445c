#ifndef CEF_INCLUDE_CEF_FIND_HANDLER_H_
#define CEF_INCLUDE_CEF_FIND_HANDLER_H_

#include "include/cef_browser.h"

// UI thread. active_match_ordinal counts from 1; -1 while not known.
class CefFindHandler : public CefBaseRefCounted {
public:
    virtual void OnFindResult(CefRefPtr<CefBrowser> browser, int identifier, int count, const CefRect& selection_rect,
                              int active_match_ordinal, bool final_update)
    {
        (void)browser, (void)identifier, (void)count, (void)selection_rect, (void)active_match_ordinal;
        (void)final_update;
    }
};

#endif

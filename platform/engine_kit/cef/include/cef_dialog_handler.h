#ifndef CEF_INCLUDE_CEF_DIALOG_HANDLER_H_
#define CEF_INCLUDE_CEF_DIALOG_HANDLER_H_

#include <vector>

#include "include/cef_browser.h"

enum cef_file_dialog_mode_t { FILE_DIALOG_OPEN = 0, FILE_DIALOG_OPEN_MULTIPLE, FILE_DIALOG_OPEN_FOLDER, FILE_DIALOG_SAVE };

class CefFileDialogCallback : public CefBaseRefCounted {
public:
    // The chosen files go to the page's file input; an empty list cancels.
    virtual void Continue(const std::vector<CefString>& file_paths) = 0;
    virtual void Cancel() = 0;
};

// UI thread. A file chooser nobody handles is cancelled.
class CefDialogHandler : public CefBaseRefCounted {
public:
    using FileDialogMode = cef_file_dialog_mode_t;
    // accept_filters: the input's accept list ("image/*", ".txt", ...).
    // Return true when the callback will be (or was) called.
    virtual bool OnFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode, const CefString& title,
                              const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                              CefRefPtr<CefFileDialogCallback> callback) = 0;
};

#endif

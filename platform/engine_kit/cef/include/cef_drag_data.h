// Drag-and-drop data: a link, text and HTML fragments, file names and the
// drag image with its hotspot. Read-only data (from a page's drag) refuses
// changes until it is made writable.
#ifndef CEF_INCLUDE_CEF_DRAG_DATA_H_
#define CEF_INCLUDE_CEF_DRAG_DATA_H_

#include <mutex>
#include <string>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_image.h"
#include "include/cef_string.h"
#include "include/cef_types.h"

enum cef_drag_operations_mask_t {
    DRAG_OPERATION_NONE = 0,
    DRAG_OPERATION_COPY = 1,
    DRAG_OPERATION_LINK = 2,
    DRAG_OPERATION_GENERIC = 4,
    DRAG_OPERATION_PRIVATE = 8,
    DRAG_OPERATION_MOVE = 16,
    DRAG_OPERATION_DELETE = 32,
    DRAG_OPERATION_EVERY = -1,
};
using CefDragOperationsMask = int;

class CefDragData : public CefBaseRefCounted {
public:
    // New, empty and writable.
    static CefRefPtr<CefDragData> Create() { return new CefDragData(); }

    CefRefPtr<CefDragData> Clone();
    bool IsReadOnly();
    // The kit's own: a page's drag is read-only; the port lifts it to write.
    void SetReadOnly(bool read_only);
    bool IsLink();
    bool IsFragment();
    bool IsFile();
    CefString GetLinkURL();
    CefString GetLinkTitle();
    CefString GetLinkMetadata() { return CefString(); }
    CefString GetFragmentText();
    CefString GetFragmentHtml();
    CefString GetFragmentBaseURL();
    // The first file's name (the dragged image's), "" when none.
    CefString GetFileName();
    bool GetFileNames(std::vector<CefString>& names);
    bool GetFilePaths(std::vector<CefString>& paths);
    // The bytes of the dragged image file (an image under the press point).
    const std::vector<uint8_t>& GetFileContents();
    // The image's MIME type ("image/png"), "" when the drag is no image.
    CefString GetMimeType();
    // Setters do nothing on read-only data.
    void SetLinkURL(const CefString& url);
    void SetLinkTitle(const CefString& title);
    void SetFragmentText(const CefString& text);
    void SetFragmentHtml(const CefString& html);
    void SetFragmentBaseURL(const CefString& url);
    void ResetFileContents();
    void AddFile(const CefString& path, const CefString& display_name);
    void ClearFilenames();
    // The kit's own: the dragged image file (name, bytes, MIME type).
    void SetFileContents(const CefString& name, std::vector<uint8_t> contents, const CefString& mime_type);
    CefRefPtr<CefImage> GetImage();
    CefPoint GetImageHotspot();
    bool HasImage();
    // The kit's own (the framework takes the image from the drag itself).
    void SetImage(CefRefPtr<CefImage> image, const CefPoint& hotspot);

private:
    CefDragData() = default;
    std::mutex mutex_;
    bool read_only_ = false;
    std::string link_url_, link_title_, fragment_text_, fragment_html_, fragment_base_url_;
    std::vector<std::pair<std::string, std::string>> files_;  // path, display name
    std::string file_name_;
    std::string mime_type_;
    std::vector<uint8_t> file_contents_;
    CefRefPtr<CefImage> image_;
    CefPoint hotspot_;
    IMPLEMENT_REFCOUNTING(CefDragData);
};

#endif

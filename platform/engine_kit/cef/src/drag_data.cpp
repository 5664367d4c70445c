#include "include/cef_drag_data.h"

CefRefPtr<CefDragData> CefDragData::Clone()
{
    std::lock_guard<std::mutex> lock(mutex_);
    CefRefPtr<CefDragData> copy = new CefDragData();
    copy->link_url_ = link_url_;
    copy->link_title_ = link_title_;
    copy->fragment_text_ = fragment_text_;
    copy->fragment_html_ = fragment_html_;
    copy->fragment_base_url_ = fragment_base_url_;
    copy->files_ = files_;
    copy->file_name_ = file_name_;
    copy->mime_type_ = mime_type_;
    copy->file_contents_ = file_contents_;
    copy->image_ = image_;
    copy->hotspot_ = hotspot_;
    return copy;
}

bool CefDragData::IsReadOnly()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return read_only_;
}

void CefDragData::SetReadOnly(bool read_only)
{
    std::lock_guard<std::mutex> lock(mutex_);
    read_only_ = read_only;
}

#define KIT_DRAG_GET(type, expr)         \
    {                                    \
        std::lock_guard<std::mutex> lock(mutex_); \
        return type(expr);               \
    }

bool CefDragData::IsLink() KIT_DRAG_GET(bool, !link_url_.empty())
bool CefDragData::IsFragment() KIT_DRAG_GET(bool, !fragment_text_.empty() || !fragment_html_.empty())
bool CefDragData::IsFile() KIT_DRAG_GET(bool, !files_.empty() || !file_name_.empty())
CefString CefDragData::GetLinkURL() KIT_DRAG_GET(CefString, link_url_)
CefString CefDragData::GetLinkTitle() KIT_DRAG_GET(CefString, link_title_)
CefString CefDragData::GetFragmentText() KIT_DRAG_GET(CefString, fragment_text_)
CefString CefDragData::GetFragmentHtml() KIT_DRAG_GET(CefString, fragment_html_)
CefString CefDragData::GetFragmentBaseURL() KIT_DRAG_GET(CefString, fragment_base_url_)
CefString CefDragData::GetMimeType() KIT_DRAG_GET(CefString, mime_type_)
CefRefPtr<CefImage> CefDragData::GetImage() KIT_DRAG_GET(CefRefPtr<CefImage>, image_)
CefPoint CefDragData::GetImageHotspot() KIT_DRAG_GET(CefPoint, hotspot_)
bool CefDragData::HasImage() KIT_DRAG_GET(bool, image_ && !image_->IsEmpty())

#undef KIT_DRAG_GET

CefString CefDragData::GetFileName()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_name_.empty()) return file_name_;
    return files_.empty() ? std::string() : files_.front().second;
}

bool CefDragData::GetFileNames(std::vector<CefString>& names)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& file : files_) names.emplace_back(file.second);
    return !files_.empty();
}

bool CefDragData::GetFilePaths(std::vector<CefString>& paths)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& file : files_) paths.emplace_back(file.first);
    return !files_.empty();
}

const std::vector<uint8_t>& CefDragData::GetFileContents()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return file_contents_;
}

#define KIT_DRAG_SET(statement)                   \
    {                                             \
        std::lock_guard<std::mutex> lock(mutex_); \
        if (read_only_) return;                   \
        statement;                                \
    }

void CefDragData::SetLinkURL(const CefString& url) KIT_DRAG_SET(link_url_ = url.ToString())
void CefDragData::SetLinkTitle(const CefString& title) KIT_DRAG_SET(link_title_ = title.ToString())
void CefDragData::SetFragmentText(const CefString& text) KIT_DRAG_SET(fragment_text_ = text.ToString())
void CefDragData::SetFragmentHtml(const CefString& html) KIT_DRAG_SET(fragment_html_ = html.ToString())
void CefDragData::SetFragmentBaseURL(const CefString& url) KIT_DRAG_SET(fragment_base_url_ = url.ToString())
void CefDragData::ResetFileContents() KIT_DRAG_SET(file_contents_.clear())
void CefDragData::AddFile(const CefString& path, const CefString& name)
    KIT_DRAG_SET(files_.emplace_back(path.ToString(), name.ToString()))
void CefDragData::ClearFilenames() KIT_DRAG_SET(files_.clear(); file_name_.clear())

#undef KIT_DRAG_SET

void CefDragData::SetFileContents(const CefString& name, std::vector<uint8_t> contents, const CefString& mime_type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    file_name_ = name.ToString();
    file_contents_ = std::move(contents);
    mime_type_ = mime_type.ToString();
}

void CefDragData::SetImage(CefRefPtr<CefImage> image, const CefPoint& hotspot)
{
    std::lock_guard<std::mutex> lock(mutex_);
    image_ = image;
    hotspot_ = hotspot;
}

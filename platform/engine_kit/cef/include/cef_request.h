#ifndef CEF_INCLUDE_CEF_REQUEST_H_
#define CEF_INCLUDE_CEF_REQUEST_H_

#include <map>
#include <mutex>
#include <vector>

#include "base/scoped_fd.h"
#include "include/cef_base.h"
#include "include/cef_post_data_stream.h"
#include "include/cef_string.h"

enum cef_postdataelement_type_t { PDE_TYPE_EMPTY = 0, PDE_TYPE_BYTES, PDE_TYPE_FILE };

class CefPostDataElement : public CefBaseRefCounted {
public:
    static CefRefPtr<CefPostDataElement> Create() { return new CefPostDataElement(); }
    bool IsReadOnly() { return false; }
    void SetToEmpty() { type_ = PDE_TYPE_EMPTY, bytes_.clear(), file_.clear(), file_fd_.reset(); }
    // The file is opened read-only at once, from the path the installed
    // resolver gives for its name (the name itself by default), and the
    // descriptor is kept with the element (-1 when it cannot be opened).
    void SetToFile(const CefString& file_name);
    int GetFileDescriptor() const { return file_fd_.get(); }
    using FileRealPathResolver = std::string (*)(const std::string& file_name);
    static void SetFileRealPathResolver(FileRealPathResolver resolver);
    void SetToBytes(size_t size, const void* bytes)
    {
        type_ = PDE_TYPE_BYTES;
        const char* p = static_cast<const char*>(bytes);
        bytes_.assign(p, p + (bytes ? size : 0));
    }
    cef_postdataelement_type_t GetType() { return type_; }
    CefString GetFile() { return file_; }
    size_t GetBytesCount() { return bytes_.size(); }
    // Copies at most size bytes; returns how many.
    size_t GetBytes(size_t size, void* bytes);

private:
    CefPostDataElement() = default;
    cef_postdataelement_type_t type_ = PDE_TYPE_EMPTY;
    std::vector<char> bytes_;
    CefString file_;
    base::ScopedFD file_fd_;
    IMPLEMENT_REFCOUNTING(CefPostDataElement);
};

class CefPostData : public CefBaseRefCounted {
public:
    using ElementVector = std::vector<CefRefPtr<CefPostDataElement>>;
    static CefRefPtr<CefPostData> Create() { return new CefPostData(); }
    bool IsReadOnly() { return false; }
    bool HasExcludedElements() { return false; }
    size_t GetElementCount() { return elements_.size(); }
    void GetElements(ElementVector& elements) { elements = elements_; }
    bool RemoveElement(CefRefPtr<CefPostDataElement> element);
    bool AddElement(CefRefPtr<CefPostDataElement> element);
    void RemoveElements() { elements_.clear(); }

private:
    CefPostData() = default;
    ElementVector elements_;
    IMPLEMENT_REFCOUNTING(CefPostData);
};

// A request as the kit saw it: the URL is the one the page used (a custom
// scheme's own URL, not the browser's form).
class CefRequest : public CefBaseRefCounted {
public:
    using HeaderMap = std::multimap<CefString, CefString>;
    static CefRefPtr<CefRequest> Create() { return new CefRequest(); }

    bool IsReadOnly() { return false; }
    CefString GetURL();
    void SetURL(const CefString& url);
    CefString GetMethod();
    void SetMethod(const CefString& method);
    CefString GetReferrerURL();
    void SetReferrer(const CefString& referrer_url, int policy);
    CefRefPtr<CefPostData> GetPostData();
    void SetPostData(CefRefPtr<CefPostData> post_data);
    void GetHeaderMap(HeaderMap& header_map);
    void SetHeaderMap(const HeaderMap& header_map);
    // Case-insensitive; "" when absent.
    CefString GetHeaderByName(const CefString& name);
    void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite);
    int GetResourceType() { return resource_type_; }
    void SetResourceType(int type) { resource_type_ = type; }
    uint64_t GetIdentifier() { return identifier_; }
    void SetIdentifier(uint64_t id) { identifier_ = id; }
    // The port's additions: the request's frame and gesture, and its body
    // as a stream (null when it has none).
    bool IsMainFrame() { return main_frame_; }
    void SetMainFrame(bool main_frame) { main_frame_ = main_frame; }
    bool HasUserGesture() { return user_gesture_; }
    void SetUserGesture(bool user_gesture) { user_gesture_ = user_gesture; }
    CefRefPtr<CefPostDataStream> GetUploadStream();
    void SetUploadStream(CefRefPtr<CefPostDataStream> stream);

private:
    CefRequest() = default;
    std::mutex mutex_;
    CefString url_;
    CefString method_ = "GET";
    CefString referrer_;
    CefRefPtr<CefPostData> post_data_;
    HeaderMap headers_;
    int resource_type_ = 0;
    uint64_t identifier_ = 0;
    bool main_frame_ = false;
    bool user_gesture_ = false;
    CefRefPtr<CefPostDataStream> upload_stream_;
    IMPLEMENT_REFCOUNTING(CefRequest);
};

#endif

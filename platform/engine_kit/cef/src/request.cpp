/*
 * Holds the request, response and post data state that an embedder reads and fills in through the
 * CEF interfaces. CefRequest and CefResponse accessors take the object's mutex_ for the length of
 * one read or write, so single calls are atomic but a sequence of calls is not. Both share the
 * header helpers below, which take no lock and rely on their caller holding it. Post data elements
 * carry either bytes or a file, and the post data list tells its elements apart by pointer; the
 * functions here for those two classes take no lock themselves.
 */
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "include/cef_request.h"
#include "include/cef_response.h"

namespace {

// Header names compare without regard to ASCII case, so "content-type" matches "Content-Type".
bool SameName(const CefString& a, const CefString& b)
{
    return strcasecmp(a.ToString().c_str(), b.ToString().c_str()) == 0;
}

// Scans from the start instead of using the map's own lookup, because the match ignores case. The
// first match in map order wins. An absent header and one stored with an empty value both give an
// empty string, so callers cannot tell them apart.
template <typename Map>
CefString FindHeader(const Map& headers, const CefString& name)
{
    for (const auto& h : headers) {
        if (SameName(h.first, name)) return h.second;
    }
    return CefString();
}

// Changes the first matching entry or adds a new one. The stored spelling of the name survives:
// with "Accept: a" present, setting "accept" to "b" with overwrite leaves "Accept: b". Without
// overwrite an existing entry stays as it is, even if its value is empty.
template <typename Map>
void SetHeader(Map& headers, const CefString& name, const CefString& value, bool overwrite)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (SameName(it->first, name)) {
            if (!overwrite) return;
            it->second = value;
            return;
        }
    }
    headers.emplace(name, value);
}

}  // namespace

namespace {
// Process-wide hook that maps a file name to the path to open; null means names are used as given.
// It is atomic because it may be set on one thread while another opens a file.
std::atomic<CefPostDataElement::FileRealPathResolver> g_file_resolver{nullptr};
}

void CefPostDataElement::SetFileRealPathResolver(FileRealPathResolver resolver) { g_file_resolver.store(resolver); }

// Opens the file now, not when the data is read, so the descriptor refers to what the path named
// at this moment. file_ keeps the name as the caller gave it, not the resolved path.
void CefPostDataElement::SetToFile(const CefString& file_name)
{
    type_ = PDE_TYPE_FILE;
    file_ = file_name;
    bytes_.clear();
    // Loaded once, so the null check and the call see the same pointer even if the resolver is
    // changed in between.
    FileRealPathResolver resolver = g_file_resolver.load();
    std::string path = resolver ? resolver(file_name.ToString()) : file_name.ToString();
    // An empty path, which a resolver can return, is not opened and gives -1, the same value a
    // failed open leaves. O_CLOEXEC keeps the descriptor out of programs this process executes.
    file_fd_.reset(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Copies from the beginning on each call and keeps no read position. With 4 bytes stored, a size
// of 10 copies and returns 4, and a size of 2 returns the first 2. A null buffer returns 0.
size_t CefPostDataElement::GetBytes(size_t size, void* bytes)
{
    size_t n = std::min(size, bytes_.size());
    if (bytes && n) std::memcpy(bytes, bytes_.data(), n);
    return bytes ? n : 0;
}

// Matches by identity, not content: an equal but separate element is not removed.
bool CefPostData::RemoveElement(CefRefPtr<CefPostDataElement> element)
{
    for (auto it = elements_.begin(); it != elements_.end(); ++it) {
        if (it->get() == element.get()) {
            elements_.erase(it);
            return true;
        }
    }
    return false;
}

// Refuses null and an element already in the list. Two separate elements with the same content are
// both kept, in the order they were added.
bool CefPostData::AddElement(CefRefPtr<CefPostDataElement> element)
{
    if (!element) return false;
    for (const auto& e : elements_) {
        if (e.get() == element.get()) return false;
    }
    elements_.push_back(element);
    return true;
}

CefString CefRequest::GetURL() { std::lock_guard<std::mutex> l(mutex_); return url_; }
void CefRequest::SetURL(const CefString& url) { std::lock_guard<std::mutex> l(mutex_); url_ = url; }
CefString CefRequest::GetMethod() { std::lock_guard<std::mutex> l(mutex_); return method_; }
void CefRequest::SetMethod(const CefString& method) { std::lock_guard<std::mutex> l(mutex_); method_ = method; }
CefString CefRequest::GetReferrerURL() { std::lock_guard<std::mutex> l(mutex_); return referrer_; }
void CefRequest::SetReferrer(const CefString& referrer_url, int) { std::lock_guard<std::mutex> l(mutex_); referrer_ = referrer_url; }
// The lock covers the pointer, not the object behind it: the caller shares the same post data with
// this request.
CefRefPtr<CefPostData> CefRequest::GetPostData() { std::lock_guard<std::mutex> l(mutex_); return post_data_; }
void CefRequest::SetPostData(CefRefPtr<CefPostData> post_data) { std::lock_guard<std::mutex> l(mutex_); post_data_ = post_data; }
void CefRequest::GetHeaderMap(HeaderMap& header_map) { std::lock_guard<std::mutex> l(mutex_); header_map = headers_; }
void CefRequest::SetHeaderMap(const HeaderMap& header_map) { std::lock_guard<std::mutex> l(mutex_); headers_ = header_map; }
CefRefPtr<CefPostDataStream> CefRequest::GetUploadStream() { std::lock_guard<std::mutex> l(mutex_); return upload_stream_; }
void CefRequest::SetUploadStream(CefRefPtr<CefPostDataStream> stream) { std::lock_guard<std::mutex> l(mutex_); upload_stream_ = stream; }
CefString CefRequest::GetHeaderByName(const CefString& name) { std::lock_guard<std::mutex> l(mutex_); return FindHeader(headers_, name); }
void CefRequest::SetHeaderByName(const CefString& name, const CefString& value, bool overwrite)
{
    // mutex_ is a plain std::mutex, so code holding it must not call the public accessors of the
    // same object, or it would deadlock.
    std::lock_guard<std::mutex> l(mutex_);
    SetHeader(headers_, name, value, overwrite);
}

cef_errorcode_t CefResponse::GetError() { std::lock_guard<std::mutex> l(mutex_); return error_; }
void CefResponse::SetError(cef_errorcode_t error) { std::lock_guard<std::mutex> l(mutex_); error_ = error; }
int CefResponse::GetStatus() { std::lock_guard<std::mutex> l(mutex_); return status_; }
void CefResponse::SetStatus(int status) { std::lock_guard<std::mutex> l(mutex_); status_ = status; }
CefString CefResponse::GetStatusText() { std::lock_guard<std::mutex> l(mutex_); return status_text_; }
void CefResponse::SetStatusText(const CefString& t) { std::lock_guard<std::mutex> l(mutex_); status_text_ = t; }
CefString CefResponse::GetMimeType() { std::lock_guard<std::mutex> l(mutex_); return mime_type_; }
void CefResponse::SetMimeType(const CefString& m) { std::lock_guard<std::mutex> l(mutex_); mime_type_ = m; }
CefString CefResponse::GetCharset() { std::lock_guard<std::mutex> l(mutex_); return charset_; }
void CefResponse::SetCharset(const CefString& c) { std::lock_guard<std::mutex> l(mutex_); charset_ = c; }
CefString CefResponse::GetHeaderByName(const CefString& name) { std::lock_guard<std::mutex> l(mutex_); return FindHeader(headers_, name); }
void CefResponse::SetHeaderByName(const CefString& name, const CefString& value, bool overwrite)
{
    std::lock_guard<std::mutex> l(mutex_);
    SetHeader(headers_, name, value, overwrite);
}
// Replaces what the caller's map held instead of merging into it.
void CefResponse::GetHeaderMap(HeaderMap& header_map) { std::lock_guard<std::mutex> l(mutex_); header_map = headers_; }
void CefResponse::SetHeaderMap(const HeaderMap& header_map) { std::lock_guard<std::mutex> l(mutex_); headers_ = header_map; }
CefString CefResponse::GetURL() { std::lock_guard<std::mutex> l(mutex_); return url_; }
void CefResponse::SetURL(const CefString& url) { std::lock_guard<std::mutex> l(mutex_); url_ = url; }

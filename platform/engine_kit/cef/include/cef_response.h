/*
 * Carries the head of a reply, apart from its body: a resource handler gets one in
 * GetResponseHeaders and sets status, MIME type, charset and headers there. Each property has a
 * setter and a getter over private fields. A fresh object reports ERR_NONE and status 0.
 */
#ifndef CEF_INCLUDE_CEF_RESPONSE_H_
#define CEF_INCLUDE_CEF_RESPONSE_H_

#include <map>
#include <mutex>

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/cef_types.h"

class CefResponse : public CefBaseRefCounted {
public:
    using HeaderMap = std::multimap<CefString, CefString>;
    static CefRefPtr<CefResponse> Create() { return new CefResponse(); }

    bool IsReadOnly() { return false; }
    cef_errorcode_t GetError();
    void SetError(cef_errorcode_t error);
    int GetStatus();
    void SetStatus(int status);
    CefString GetStatusText();
    void SetStatusText(const CefString& status_text);
    CefString GetMimeType();
    void SetMimeType(const CefString& mime_type);
    CefString GetCharset();
    void SetCharset(const CefString& charset);
    CefString GetHeaderByName(const CefString& name);
    void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite);
    void GetHeaderMap(HeaderMap& header_map);
    void SetHeaderMap(const HeaderMap& header_map);
    CefString GetURL();
    void SetURL(const CefString& url);

private:
    /* Private, so outside code obtains a response only through Create, on the heap, as reference
       counting needs. */
    CefResponse() = default;
    std::mutex mutex_;
    cef_errorcode_t error_ = ERR_NONE;
    int status_ = 0;
    CefString status_text_, mime_type_, charset_, url_;
    /* Keys follow CefString's case-sensitive order, so "Content-Type" and "content-type" are
       separate entries. */
    HeaderMap headers_;
    IMPLEMENT_REFCOUNTING(CefResponse);
};

#endif

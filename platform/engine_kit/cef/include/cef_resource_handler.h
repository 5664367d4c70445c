#ifndef CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
#define CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

class CefResourceReadCallback : public CefBaseRefCounted {
public:
    // bytes_read > 0: that many bytes were written to the buffer given to
    // Read; 0: the body is complete; < 0: a framework error code.
    virtual void Continue(int bytes_read) = 0;
};

class CefResourceSkipCallback : public CefBaseRefCounted {
public:
    virtual void Continue(int64_t bytes_skipped) = 0;
};

// Answers one request. Called on the kit's worker thread (TID_IO), one call
// at a time per handler.
class CefResourceHandler : public CefBaseRefCounted {
public:
    // handle_request true: answered now; false with a true return: call
    // callback->Continue() once ready; a false return fails the request.
    virtual bool Open(CefRefPtr<CefRequest> request, bool& handle_request, CefRefPtr<CefCallback> callback)
    {
        (void)request, (void)callback;
        handle_request = false;
        return false;
    }
    // response_length -1: unknown. A non-empty redirect_url redirects.
    virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                    CefString& redirect_url) = 0;
    virtual bool Skip(int64_t bytes_to_skip, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback> callback)
    {
        (void)bytes_to_skip, (void)callback;
        bytes_skipped = -2;
        return false;
    }
    // true with bytes_read > 0: data; true with 0: the callback will be
    // called (data_out stays valid until then); false: done (bytes_read 0)
    // or failed (bytes_read < 0).
    virtual bool Read(void* data_out, int bytes_to_read, int& bytes_read,
                      CefRefPtr<CefResourceReadCallback> callback) = 0;
    virtual void Cancel() = 0;
};

#endif

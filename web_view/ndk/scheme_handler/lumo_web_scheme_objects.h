// The objects behind the scheme-handler handles: thin native objects over
// the framework's request, response, body stream and the request's pipe
// resource handler.
#ifndef MIVO_LUMO_WEB_SCHEME_OBJECTS_H
#define MIVO_LUMO_WEB_SCHEME_OBJECTS_H

#include <string>
#include <utility>
#include <vector>

#include "include/cef_post_data_stream.h"
#include "include/cef_request.h"
#include "include/cef_response.h"
#include "ndk/scheme_handler/lumo_web_scheme_handler.h"

namespace MIVO {
namespace Pexa {
class PexaPipeResourceHandler;
}
}

struct LumoWeb_SchemeHandler {
    LumoWeb_OnRequestStart on_request_start = nullptr;
    LumoWeb_OnRequestStop on_request_stop = nullptr;
    void* user_data = nullptr;
};

struct LumoWeb_ResourceRequest {
    explicit LumoWeb_ResourceRequest(CefRefPtr<CefRequest> r) : request(r) {}
    CefRefPtr<CefRequest> request;
};

struct LumoWeb_ResourceHandler {
    explicit LumoWeb_ResourceHandler(CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> h);
    ~LumoWeb_ResourceHandler();
    CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> handler;
};

struct LumoWeb_Response {
    CefRefPtr<CefResponse> response = CefResponse::Create();
};

// A snapshot of the request's headers, in map order, repeated names kept.
struct LumoWeb_RequestHeaderList {
    std::vector<std::pair<std::string, std::string>> headers;
};

// The host's reader of a request body. Counted: the host's handle holds one
// reference and every pending Init or Read another, so destroying the
// handle never frees an object a completion still uses.
struct LumoWeb_PostDataStream : public CefPostDataStreamInitCallback, public CefPostDataStreamReadCallback {
    explicit LumoWeb_PostDataStream(const LumoWeb_ResourceRequest* resource_request);
    void Init(LumoWeb_PostDataStreamInitCallback callback);
    void Read(uint8_t* buffer, int length);
    void OnInitComplete(int rv) override;
    void OnStreamReadComplete(char* buffer, int rv) override;

    LumoWeb_PostDataStreamReadCallback read_callback = nullptr;
    LumoWeb_PostDataStreamInitCallback init_callback = nullptr;
    CefRefPtr<CefPostDataStream> stream;
    void* user_data = nullptr;
    IMPLEMENT_REFCOUNTING(LumoWeb_PostDataStream);
};

namespace MIVO {
namespace Pexa {
using PostDataStream = LumoWeb_PostDataStream;
// A new zero-terminated copy the host frees with MV_LumoWeb_ReleaseString.
char* CopyToHostString(const std::string& text);
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_LUMO_WEB_SCHEME_OBJECTS_H

// The exported scheme-handler functions over the objects of
// lumo_web_scheme_objects.h, the factories and the pipe resource handler.
#include "ndk/scheme_handler/lumo_web_scheme_handler.h"

#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "cef_delegate/pexa_pipe_resource_handler.h"
#include "cef_delegate/pexa_scheme_handler_factory.h"
#include "ndk/scheme_handler/lumo_web_scheme_objects.h"
#include "pexa_application.h"

using MIVO::Pexa::CopyToHostString;
using MIVO::Pexa::PexaSchemeHandlerFactory;

namespace MIVO {
namespace Pexa {

char* CopyToHostString(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace Pexa
}  // namespace MIVO

LumoWeb_ResourceHandler::LumoWeb_ResourceHandler(CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> h) : handler(h) {}
LumoWeb_ResourceHandler::~LumoWeb_ResourceHandler() = default;

LumoWeb_PostDataStream::LumoWeb_PostDataStream(const LumoWeb_ResourceRequest* resource_request)
{
    if (!resource_request) {
        LOG(ERROR) << "scheme_handler resource request is nullptr";
    } else if (!resource_request->request) {
        LOG(ERROR) << "scheme_handler cef_request is nullptr";
    } else {
        stream = resource_request->request->GetUploadStream();
        if (!stream) LOG(ERROR) << "scheme_handler upload stream is nullptr";
    }
}

void LumoWeb_PostDataStream::Init(LumoWeb_PostDataStreamInitCallback callback)
{
    init_callback = callback;
    if (!stream) {
        LOG(ERROR) << "scheme_handler post_data_stream is nullptr.";
        return;
    }
    stream->Init(this);
}

void LumoWeb_PostDataStream::Read(uint8_t* buffer, int length)
{
    if (!buffer) {
        LOG(ERROR) << "scheme_hadnler read buffer is nullptr.";
        return;
    }
    if (length < 0) {
        LOG(ERROR) << "scheme_handler read length is invalid " << length;
        return;
    }
    if (!stream) {
        LOG(ERROR) << "scheme_handler post_data_stream is nullptr.";
        return;
    }
    stream->Read(reinterpret_cast<char*>(buffer), length, this);
}

void LumoWeb_PostDataStream::OnInitComplete(int rv)
{
    if (!stream) {
        LOG(ERROR) << "scheme_handler post_data_stream is nullptr.";
        return;
    }
    if (!init_callback) {
        LOG(ERROR) << "scheme_handler stream_init_callback is nullptr.";
        return;
    }
    init_callback(this, rv);
}

void LumoWeb_PostDataStream::OnStreamReadComplete(char* buffer, int rv)
{
    if (!stream) LOG(ERROR) << "scheme_handler post_data_stream is nullptr.";
    if (!read_callback) {
        LOG(ERROR) << "scheme_handler read callback is nullptr.";
        return;
    }
    read_callback(this, reinterpret_cast<uint8_t*>(buffer), rv);
}

namespace {

constexpr const char kNullSchemeHandler[] = "scheme_handler scheme handler is nullptr.";
constexpr const char kNullRequest[] = "scheme_handler resource request is nullptr.";
constexpr const char kNullStream[] = "scheme_handler post data stream is nullptr";
constexpr const char kNullResponse[] = "scheme_handler response is nullptr";
constexpr const char kNullHeaderList[] = "scheme_handler request header list is nullptr";

CefRefPtr<CefRequest> RequestOf(const LumoWeb_ResourceRequest* resource_request, const char* null_text = kNullRequest)
{
    if (!resource_request || !resource_request->request) {
        LOG(ERROR) << null_text;
        return nullptr;
    }
    return resource_request->request;
}

CefRefPtr<CefResponse> ResponseOf(const LumoWeb_Response* response)
{
    if (!response || !response->response) {
        LOG(ERROR) << kNullResponse;
        return nullptr;
    }
    return response->response;
}

void CopyOut(const CefString& text, char** out)
{
    if (out) *out = CopyToHostString(text.ToString());
}

CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> PipeOf(const LumoWeb_ResourceHandler* resource_handler)
{
    if (!resource_handler) {
        LOG(ERROR) << "scheme_handler response handler is nullptr";
        return nullptr;
    }
    if (!resource_handler->handler) LOG(ERROR) << "scheme_handler pipe_resource_handler is nullptr.";
    return resource_handler->handler;
}

LumoWeb_RequestHeaderList* HeaderListOf(const LumoWeb_ResourceRequest* resource_request)
{
    auto* list = new LumoWeb_RequestHeaderList();
    if (resource_request && resource_request->request) {
        CefRequest::HeaderMap headers;
        resource_request->request->GetHeaderMap(headers);
        for (const auto& h : headers) list->headers.emplace_back(h.first.ToString(), h.second.ToString());
    }
    return list;
}

// A handle keeps one pointer of the host's; a null one is refused.
template <typename Handle>
void SetHandleUserData(Handle* handle, void* user_data, const char* null_handle)
{
    if (!handle) {
        LOG(ERROR) << null_handle;
        return;
    }
    if (!user_data) {
        LOG(ERROR) << "scheme_handler set a nullptr.";
        return;
    }
    handle->user_data = user_data;
}

template <typename Handle>
void* HandleUserData(const Handle* handle, const char* null_handle)
{
    if (!handle) {
        LOG(ERROR) << null_handle;
        return nullptr;
    }
    return handle->user_data;
}

}  // namespace

extern "C" {

void MV_LumoWeb_CreateSchemeHandler(LumoWeb_SchemeHandler** scheme_handler)
{
    if (!scheme_handler) {
        LOG(ERROR) << kNullSchemeHandler;
        return;
    }
    *scheme_handler = new LumoWeb_SchemeHandler();
}

void MV_LumoWeb_DestroySchemeHandler(LumoWeb_SchemeHandler* scheme_handler)
{
    if (!scheme_handler) {
        LOG(ERROR) << kNullSchemeHandler;
        return;
    }
    delete scheme_handler;
}

void MV_LumoWebSchemeHandler_SetOnRequestStart(LumoWeb_SchemeHandler* scheme_handler,
                                               LumoWeb_OnRequestStart on_request_start)
{
    if (!scheme_handler) {
        LOG(ERROR) << kNullSchemeHandler;
        return;
    }
    scheme_handler->on_request_start = on_request_start;
}

void MV_LumoWebSchemeHandler_SetOnRequestStop(LumoWeb_SchemeHandler* scheme_handler,
                                              LumoWeb_OnRequestStop on_request_stop)
{
    if (!scheme_handler) {
        LOG(ERROR) << kNullSchemeHandler;
        return;
    }
    scheme_handler->on_request_stop = on_request_stop;
}

void MV_LumoWebSchemeHandler_SetUserData(LumoWeb_SchemeHandler* scheme_handler, void* user_data)
{
    SetHandleUserData(scheme_handler, user_data, kNullSchemeHandler);
}

void* MV_LumoWebSchemeHandler_GetUserData(const LumoWeb_SchemeHandler* scheme_handler)
{
    return HandleUserData(scheme_handler, kNullSchemeHandler);
}

bool MV_LumoWeb_SetSchemeHandler(const char* scheme, const char* web_tag, LumoWeb_SchemeHandler* scheme_handler)
{
    if (!scheme_handler) {
        LOG(ERROR) << kNullSchemeHandler;
        return false;
    }
    CefRefPtr<PexaSchemeHandlerFactory> factory = PexaSchemeHandlerFactory::GetOrCreate(scheme ? scheme : "");
    if (!factory) {
        LOG(ERROR) << "scheme_handler factory is nullptr.";
        return false;
    }
    factory->SetSchemeHandler(web_tag ? web_tag : "", scheme_handler);
    return true;
}

bool MV_LumoWebServiceWorker_SetSchemeHandler(const char* scheme, LumoWeb_SchemeHandler* scheme_handler)
{
    if (!scheme_handler) {
        LOG(ERROR) << kNullSchemeHandler;
        return false;
    }
    CefRefPtr<PexaSchemeHandlerFactory> factory = PexaSchemeHandlerFactory::GetOrCreate(scheme ? scheme : "");
    if (!factory) {
        LOG(ERROR) << "scheme_handler factory is nullptr.";
        return false;
    }
    factory->SetServiceWorkerSchemeHandler(scheme_handler);
    return true;
}

void MV_LumoWeb_ClearSchemeHandlers(const char* web_tag)
{
    std::string tag = web_tag ? web_tag : "";
    PexaSchemeHandlerFactory::ForEach([&](PexaSchemeHandlerFactory& f) { f.ClearSchemeHandler(tag); });
}

void MV_LumoWebServiceWorker_ClearSchemeHandlers(void)
{
    PexaSchemeHandlerFactory::ForEach([](PexaSchemeHandlerFactory& f) { f.ClearServiceWorkerSchemeHandler(); });
}

void MV_LumoWeb_RegisterCustomSchemes(const char* scheme, int32_t option)
{
    MIVO::Pexa::PexaApplication* app = MIVO::Pexa::PexaApplication::GetInstance();
    if (!app) {
        LOG(ERROR) << "scheme_handler application is nulltpr.";
        return;
    }
    app->RegisterCustomSchemes(scheme ? scheme : "", option);
    app->Release();
}

void MV_LumoWebResourceRequest_GetMethod(const LumoWeb_ResourceRequest* resource_request, char** method)
{
    if (CefRefPtr<CefRequest> r = RequestOf(resource_request)) CopyOut(r->GetMethod(), method);
}

void MV_LumoWebResourceRequest_GetUrl(const LumoWeb_ResourceRequest* resource_request, char** url)
{
    if (CefRefPtr<CefRequest> r = RequestOf(resource_request)) CopyOut(r->GetURL(), url);
}

void MV_LumoWebResourceRequest_GetReferrer(const LumoWeb_ResourceRequest* resource_request, char** referrer)
{
    if (CefRefPtr<CefRequest> r = RequestOf(resource_request, "scheme_handler resource request is nullptr")) {
        CopyOut(r->GetReferrerURL(), referrer);
    }
}

void MV_LumoWebResourceRequest_GetRequestHeaders(const LumoWeb_ResourceRequest* resource_request,
                                                 LumoWeb_RequestHeaderList** request_header_list)
{
    if (!RequestOf(resource_request, "scheme_handler resource request is nullptr") || !request_header_list) return;
    *request_header_list = HeaderListOf(resource_request);
}

bool MV_LumoWebResourceRequest_IsRedirect(const LumoWeb_ResourceRequest*) { return false; }

bool MV_LumoWebResourceRequest_IsMainFrame(const LumoWeb_ResourceRequest* resource_request)
{
    CefRefPtr<CefRequest> r = RequestOf(resource_request);
    return r && r->IsMainFrame();
}

bool MV_LumoWebResourceRequest_HasGesture(const LumoWeb_ResourceRequest* resource_request)
{
    CefRefPtr<CefRequest> r = RequestOf(resource_request);
    return r && r->HasUserGesture();
}

void MV_LumoWebResourceRequest_GetPostData(const LumoWeb_ResourceRequest* resource_request,
                                           LumoWeb_PostDataStream** post_data_stream)
{
    CefRefPtr<CefRequest> r = RequestOf(resource_request);
    if (!r || !post_data_stream) return;
    if (!r->GetUploadStream()) {
        LOG(ERROR) << "scheme_handler resource request donn't have upload stream.";
        *post_data_stream = nullptr;
        return;
    }
    auto* stream = new LumoWeb_PostDataStream(resource_request);
    stream->AddRef();  // the host's
    *post_data_stream = stream;
}

void MV_LumoWebResourceRequest_DestroyPostData(LumoWeb_PostDataStream* post_data_stream)
{
    if (!post_data_stream) {
        LOG(ERROR) << kNullStream;
        return;
    }
    post_data_stream->Release();
}

void MV_LumoWebRequestHeaderList_Create(const LumoWeb_ResourceRequest* resource_request,
                                        LumoWeb_RequestHeaderList** request_header_list)
{
    if (!request_header_list) {
        LOG(ERROR) << kNullHeaderList;
        return;
    }
    *request_header_list = HeaderListOf(resource_request);
}

void MV_LumoWebRequestHeaderList_Destroy(LumoWeb_RequestHeaderList* request_header_list)
{
    if (!request_header_list) {
        LOG(ERROR) << kNullHeaderList;
        return;
    }
    delete request_header_list;
}

int32_t MV_LumoWebRequestHeaderList_GetSize(const LumoWeb_RequestHeaderList* request_header_list)
{
    if (!request_header_list) {
        LOG(ERROR) << kNullHeaderList;
        return -1;
    }
    return static_cast<int32_t>(request_header_list->headers.size());
}

void MV_LumoWebRequestHeaderList_GetHeader(const LumoWeb_RequestHeaderList* request_header_list, int32_t index,
                                           char** name, char** value)
{
    if (!request_header_list) {
        LOG(ERROR) << kNullHeaderList;
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= request_header_list->headers.size()) {
        LOG(ERROR) << "scheme_handler get header index is invalid " << index;
        return;
    }
    const auto& entry = request_header_list->headers[static_cast<size_t>(index)];
    if (name) *name = CopyToHostString(entry.first);
    if (value) *value = CopyToHostString(entry.second);
}

void MV_LumoWebPostDataStream_SetUserData(LumoWeb_PostDataStream* post_data_stream, void* user_data)
{
    SetHandleUserData(post_data_stream, user_data, kNullStream);
}

void* MV_LumoWebPostDataStream_GetUserData(const LumoWeb_PostDataStream* post_data_stream)
{
    return HandleUserData(post_data_stream, kNullStream);
}

void MV_LumoWebPostDataStream_SetReadCallback(LumoWeb_PostDataStream* post_data_stream,
                                              LumoWeb_PostDataStreamReadCallback read_callback)
{
    if (!post_data_stream) {
        LOG(ERROR) << kNullStream;
        return;
    }
    post_data_stream->read_callback = read_callback;
}

void MV_LumoWebPostDataStream_Init(LumoWeb_PostDataStream* post_data_stream,
                                   LumoWeb_PostDataStreamInitCallback init_callback)
{
    if (!post_data_stream) {
        LOG(ERROR) << kNullStream;
        return;
    }
    post_data_stream->Init(init_callback);
}

void MV_LumoWebPostDataStream_Read(const LumoWeb_PostDataStream* post_data_stream, uint8_t* buffer, int32_t buf_len)
{
    if (!post_data_stream) {
        LOG(ERROR) << kNullStream;
        return;
    }
    const_cast<LumoWeb_PostDataStream*>(post_data_stream)->Read(buffer, buf_len);
}

#define STREAM_QUERY(call, fallback)                \
    if (!post_data_stream) {                        \
        LOG(ERROR) << kNullStream;                  \
        return fallback;                            \
    }                                               \
    if (!post_data_stream->stream) {                \
        LOG(ERROR) << "scheme_handler post_data_stream is nullptr."; \
        return fallback;                            \
    }                                               \
    return post_data_stream->stream->call;

int64_t MV_LumoWebPostDataStream_GetSize(const LumoWeb_PostDataStream* post_data_stream)
{
    STREAM_QUERY(GetSize(), -1)
}
int64_t MV_LumoWebPostDataStream_GetPosition(const LumoWeb_PostDataStream* post_data_stream)
{
    STREAM_QUERY(GetPosition(), -1)
}
bool MV_LumoWebPostDataStream_IsChunked(const LumoWeb_PostDataStream* post_data_stream)
{
    STREAM_QUERY(IsChunked(), false)
}
bool MV_LumoWebPostDataStream_IsEof(const LumoWeb_PostDataStream* post_data_stream)
{
    STREAM_QUERY(IsEof(), false)
}
bool MV_LumoWebPostDataStream_IsInMemory(const LumoWeb_PostDataStream* post_data_stream)
{
    STREAM_QUERY(IsInMemory(), false)
}

#undef STREAM_QUERY

void MV_LumoWeb_CreateResponse(LumoWeb_Response** response)
{
    if (!response) {
        LOG(ERROR) << kNullResponse;
        return;
    }
    *response = new LumoWeb_Response();
}

void MV_LumoWeb_DestroyResponse(LumoWeb_Response* response)
{
    if (!response) {
        LOG(ERROR) << kNullResponse;
        return;
    }
    delete response;
}

void MV_LumoWebResponse_SetUrl(LumoWeb_Response* response, const char* url)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) r->SetURL(url ? url : "");
}

void MV_LumoWebResponse_GetUrl(const LumoWeb_Response* response, char** url)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) CopyOut(r->GetURL(), url);
}

void MV_LumoWebResponse_SetError(LumoWeb_Response* response, int32_t error_code)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) r->SetError(static_cast<cef_errorcode_t>(error_code));
}

int32_t MV_LumoWebResponse_GetError(const LumoWeb_Response* response)
{
    if (!response) {
        LOG(ERROR) << kNullResponse;
        return 1;
    }
    CefRefPtr<CefResponse> r = ResponseOf(response);
    return r ? r->GetError() : 0;
}

void MV_LumoWebResponse_SetStatus(LumoWeb_Response* response, int32_t status)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) r->SetStatus(status);
}

int32_t MV_LumoWebResponse_GetStatus(const LumoWeb_Response* response)
{
    CefRefPtr<CefResponse> r = ResponseOf(response);
    return r ? r->GetStatus() : -1;
}

void MV_LumoWebResponse_SetStatusText(LumoWeb_Response* response, const char* status_text)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) r->SetStatusText(status_text ? status_text : "");
}

void MV_LumoWebResponse_GetStatusText(const LumoWeb_Response* response, char** status_text)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) CopyOut(r->GetStatusText(), status_text);
}

void MV_LumoWebResponse_SetMimeType(LumoWeb_Response* response, const char* mime_type)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) r->SetMimeType(mime_type ? mime_type : "");
}

void MV_LumoWebResponse_GetMimeType(const LumoWeb_Response* response, char** mime_type)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) CopyOut(r->GetMimeType(), mime_type);
}

void MV_LumoWebResponse_SetCharset(LumoWeb_Response* response, const char* charset)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) r->SetCharset(charset ? charset : "");
}

void MV_LumoWebResponse_GetCharset(const LumoWeb_Response* response, char** charset)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) CopyOut(r->GetCharset(), charset);
}

void MV_LumoWebResponse_SetHeaderByName(LumoWeb_Response* response, const char* name, const char* value,
                                        bool overwrite)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) {
        r->SetHeaderByName(name ? name : "", value ? value : "", overwrite);
    }
}

void MV_LumoWebResponse_GetHeaderByName(const LumoWeb_Response* response, const char* name, char** value)
{
    if (CefRefPtr<CefResponse> r = ResponseOf(response)) CopyOut(r->GetHeaderByName(name ? name : ""), value);
}

void MV_LumoWebResourceHandler_DidReceiveResponse(const LumoWeb_ResourceHandler* resource_handler,
                                                  const LumoWeb_Response* response)
{
    CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> pipe = PipeOf(resource_handler);
    if (!pipe) return;
    if (!response) {
        LOG(ERROR) << kNullResponse;
        return;
    }
    if (!response->response) {
        LOG(ERROR) << "scheme_handler cef response is nullptr";
        return;
    }
    pipe->DidReceiveResponse(response->response);
}

void MV_LumoWebResourceHandler_DidReceiveData(const LumoWeb_ResourceHandler* resource_handler, const uint8_t* buffer,
                                              int64_t buf_len)
{
    CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> pipe = PipeOf(resource_handler);
    if (!pipe) return;
    if (!buffer) {
        LOG(ERROR) << "scheme_handler buffer is nullptr.";
        return;
    }
    pipe->DidReceiveData(buffer, buf_len);
}

void MV_LumoWebResourceHandler_DidFinish(const LumoWeb_ResourceHandler* resource_handler)
{
    if (CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> pipe = PipeOf(resource_handler)) pipe->DidFinish();
}

void MV_LumoWebResourceHandler_DidFailWithError(const LumoWeb_ResourceHandler* resource_handler, int32_t error_code)
{
    if (CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> pipe = PipeOf(resource_handler)) {
        pipe->DidFailWithError(error_code);
    }
}

void MV_LumoWeb_ReleaseString(char* string) { std::free(string); }

void MV_LumoWeb_ReleaseByteArray(uint8_t* byte_array) { std::free(byte_array); }

}  // extern "C"

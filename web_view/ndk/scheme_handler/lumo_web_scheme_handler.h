// The native scheme-handler interface: a host serves URLs of its own schemes
// from C. Handles are opaque; strings returned through out-pointers are new
// copies freed with MV_LumoWeb_ReleaseString; strings passed in are copied.
// A null handle is logged and the call does nothing; getters then return
// their sentinel (-1, false, null).
#ifndef MIVO_LUMO_WEB_SCHEME_HANDLER_H
#define MIVO_LUMO_WEB_SCHEME_HANDLER_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LumoWeb_SchemeHandler LumoWeb_SchemeHandler;
typedef struct LumoWeb_ResourceRequest LumoWeb_ResourceRequest;
typedef struct LumoWeb_ResourceHandler LumoWeb_ResourceHandler;
typedef struct LumoWeb_Response LumoWeb_Response;
typedef struct LumoWeb_RequestHeaderList LumoWeb_RequestHeaderList;
typedef struct LumoWeb_PostDataStream LumoWeb_PostDataStream;

// Custom-scheme option bits.
enum {
    LUMOWEB_SCHEME_OPTION_STANDARD = 1,
    LUMOWEB_SCHEME_OPTION_LOCAL = 2,
    LUMOWEB_SCHEME_OPTION_DISPLAY_ISOLATED = 4,
    LUMOWEB_SCHEME_OPTION_SECURE = 8,
    LUMOWEB_SCHEME_OPTION_CORS_ENABLED = 16,
    LUMOWEB_SCHEME_OPTION_CSP_BYPASSING = 32,
    LUMOWEB_SCHEME_OPTION_FETCH_ENABLED = 64,
};

// IO thread, once per matching request; set *intercept to serve it. The two
// request handles stay valid until the stop callback returned (intercepted)
// or until this returns (not intercepted).
typedef void (*LumoWeb_OnRequestStart)(const LumoWeb_SchemeHandler* scheme_handler,
                                       LumoWeb_ResourceRequest* resource_request,
                                       const LumoWeb_ResourceHandler* resource_handler, bool* intercept);
// Once, when an intercepted request has ended.
typedef void (*LumoWeb_OnRequestStop)(const LumoWeb_SchemeHandler* scheme_handler,
                                      const LumoWeb_ResourceRequest* resource_request);
// result >= 0 success, < 0 a network error code.
typedef void (*LumoWeb_PostDataStreamInitCallback)(const LumoWeb_PostDataStream* post_data_stream, int result);
// bytes_read > 0 bytes placed in buffer, 0 end of body, < 0 a network error.
typedef void (*LumoWeb_PostDataStreamReadCallback)(const LumoWeb_PostDataStream* post_data_stream, uint8_t* buffer,
                                                   int bytes_read);

void MV_LumoWeb_CreateSchemeHandler(LumoWeb_SchemeHandler** scheme_handler);
void MV_LumoWeb_DestroySchemeHandler(LumoWeb_SchemeHandler* scheme_handler);
void MV_LumoWebSchemeHandler_SetOnRequestStart(LumoWeb_SchemeHandler* scheme_handler,
                                               LumoWeb_OnRequestStart on_request_start);
void MV_LumoWebSchemeHandler_SetOnRequestStop(LumoWeb_SchemeHandler* scheme_handler,
                                              LumoWeb_OnRequestStop on_request_stop);
void MV_LumoWebSchemeHandler_SetUserData(LumoWeb_SchemeHandler* scheme_handler, void* user_data);
void* MV_LumoWebSchemeHandler_GetUserData(const LumoWeb_SchemeHandler* scheme_handler);
// False only for a null handler or a factory that could not be made.
bool MV_LumoWeb_SetSchemeHandler(const char* scheme, const char* web_tag, LumoWeb_SchemeHandler* scheme_handler);
bool MV_LumoWebServiceWorker_SetSchemeHandler(const char* scheme, LumoWeb_SchemeHandler* scheme_handler);
void MV_LumoWeb_ClearSchemeHandlers(const char* web_tag);
void MV_LumoWebServiceWorker_ClearSchemeHandlers(void);
// Before the engine starts.
void MV_LumoWeb_RegisterCustomSchemes(const char* scheme, int32_t option);

void MV_LumoWebResourceRequest_GetMethod(const LumoWeb_ResourceRequest* resource_request, char** method);
void MV_LumoWebResourceRequest_GetUrl(const LumoWeb_ResourceRequest* resource_request, char** url);
void MV_LumoWebResourceRequest_GetReferrer(const LumoWeb_ResourceRequest* resource_request, char** referrer);
void MV_LumoWebResourceRequest_GetRequestHeaders(const LumoWeb_ResourceRequest* resource_request,
                                                 LumoWeb_RequestHeaderList** request_header_list);
bool MV_LumoWebResourceRequest_IsRedirect(const LumoWeb_ResourceRequest* resource_request);
bool MV_LumoWebResourceRequest_IsMainFrame(const LumoWeb_ResourceRequest* resource_request);
bool MV_LumoWebResourceRequest_HasGesture(const LumoWeb_ResourceRequest* resource_request);
void MV_LumoWebResourceRequest_GetPostData(const LumoWeb_ResourceRequest* resource_request,
                                           LumoWeb_PostDataStream** post_data_stream);
void MV_LumoWebResourceRequest_DestroyPostData(LumoWeb_PostDataStream* post_data_stream);

void MV_LumoWebRequestHeaderList_Create(const LumoWeb_ResourceRequest* resource_request,
                                        LumoWeb_RequestHeaderList** request_header_list);
void MV_LumoWebRequestHeaderList_Destroy(LumoWeb_RequestHeaderList* request_header_list);
int32_t MV_LumoWebRequestHeaderList_GetSize(const LumoWeb_RequestHeaderList* request_header_list);
void MV_LumoWebRequestHeaderList_GetHeader(const LumoWeb_RequestHeaderList* request_header_list, int32_t index,
                                           char** name, char** value);

void MV_LumoWebPostDataStream_SetUserData(LumoWeb_PostDataStream* post_data_stream, void* user_data);
void* MV_LumoWebPostDataStream_GetUserData(const LumoWeb_PostDataStream* post_data_stream);
void MV_LumoWebPostDataStream_SetReadCallback(LumoWeb_PostDataStream* post_data_stream,
                                              LumoWeb_PostDataStreamReadCallback read_callback);
void MV_LumoWebPostDataStream_Init(LumoWeb_PostDataStream* post_data_stream,
                                   LumoWeb_PostDataStreamInitCallback init_callback);
// IO thread (the start callback or a previous stream callback); the buffer
// stays the host's and must live until the read callback ran.
void MV_LumoWebPostDataStream_Read(const LumoWeb_PostDataStream* post_data_stream, uint8_t* buffer, int32_t buf_len);
int64_t MV_LumoWebPostDataStream_GetSize(const LumoWeb_PostDataStream* post_data_stream);
int64_t MV_LumoWebPostDataStream_GetPosition(const LumoWeb_PostDataStream* post_data_stream);
bool MV_LumoWebPostDataStream_IsChunked(const LumoWeb_PostDataStream* post_data_stream);
bool MV_LumoWebPostDataStream_IsEof(const LumoWeb_PostDataStream* post_data_stream);
bool MV_LumoWebPostDataStream_IsInMemory(const LumoWeb_PostDataStream* post_data_stream);

void MV_LumoWeb_CreateResponse(LumoWeb_Response** response);
void MV_LumoWeb_DestroyResponse(LumoWeb_Response* response);
// A non-empty URL redirects the request there.
void MV_LumoWebResponse_SetUrl(LumoWeb_Response* response, const char* url);
void MV_LumoWebResponse_GetUrl(const LumoWeb_Response* response, char** url);
void MV_LumoWebResponse_SetError(LumoWeb_Response* response, int32_t error_code);
int32_t MV_LumoWebResponse_GetError(const LumoWeb_Response* response);
void MV_LumoWebResponse_SetStatus(LumoWeb_Response* response, int32_t status);
int32_t MV_LumoWebResponse_GetStatus(const LumoWeb_Response* response);
void MV_LumoWebResponse_SetStatusText(LumoWeb_Response* response, const char* status_text);
void MV_LumoWebResponse_GetStatusText(const LumoWeb_Response* response, char** status_text);
void MV_LumoWebResponse_SetMimeType(LumoWeb_Response* response, const char* mime_type);
void MV_LumoWebResponse_GetMimeType(const LumoWeb_Response* response, char** mime_type);
void MV_LumoWebResponse_SetCharset(LumoWeb_Response* response, const char* charset);
void MV_LumoWebResponse_GetCharset(const LumoWeb_Response* response, char** charset);
void MV_LumoWebResponse_SetHeaderByName(LumoWeb_Response* response, const char* name, const char* value,
                                        bool overwrite);
void MV_LumoWebResponse_GetHeaderByName(const LumoWeb_Response* response, const char* name, char** value);

// Any thread.
void MV_LumoWebResourceHandler_DidReceiveResponse(const LumoWeb_ResourceHandler* resource_handler,
                                                  const LumoWeb_Response* response);
// The bytes are copied before the call returns; a negative length is refused.
void MV_LumoWebResourceHandler_DidReceiveData(const LumoWeb_ResourceHandler* resource_handler, const uint8_t* buffer,
                                              int64_t buf_len);
void MV_LumoWebResourceHandler_DidFinish(const LumoWeb_ResourceHandler* resource_handler);
// A negative network error code; any other value fails with -2.
void MV_LumoWebResourceHandler_DidFailWithError(const LumoWeb_ResourceHandler* resource_handler, int32_t error_code);

void MV_LumoWeb_ReleaseString(char* string);
void MV_LumoWeb_ReleaseByteArray(uint8_t* byte_array);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_LUMO_WEB_SCHEME_HANDLER_H

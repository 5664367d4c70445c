// The resource handler of one request a native scheme handler intercepted:
// the host pushes the head and body in from any thread, the framework pulls
// them out on its IO thread. One lock serialises both ends; the host's stop
// callback runs once, outside the lock, when the request is over.
#ifndef MIVO_PEXA_PIPE_RESOURCE_HANDLER_H
#define MIVO_PEXA_PIPE_RESOURCE_HANDLER_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_resource_handler.h"

struct LumoWeb_ResourceRequest;
struct LumoWeb_ResourceHandler;

namespace MIVO {
namespace Pexa {

class PexaSchemeHandlerFactory;

class PexaPipeResourceHandler : public CefResourceHandler {
public:
    PexaPipeResourceHandler(LumoWeb_ResourceRequest* resource_request, CefRefPtr<PexaSchemeHandlerFactory> factory,
                            std::string web_tag, bool service_worker);
    ~PexaPipeResourceHandler() override;
    PexaPipeResourceHandler(const PexaPipeResourceHandler&) = delete;
    PexaPipeResourceHandler& operator=(const PexaPipeResourceHandler&) = delete;

    // The handle that refers to this handler; freed with the request.
    void SetResourceHandlerHandle(LumoWeb_ResourceHandler* handle);

    // Framework side.
    bool Open(CefRefPtr<CefRequest> request, bool& handle_request, CefRefPtr<CefCallback> callback) override;
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                            CefString& redirect_url) override;
    bool Read(void* data_out, int bytes_to_read, int& bytes_read,
              CefRefPtr<CefResourceReadCallback> callback) override;
    bool Skip(int64_t bytes_to_skip, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback> callback) override;
    void Cancel() override;

    // Host side, any thread.
    void DidReceiveResponse(CefRefPtr<CefResponse> response);
    void DidReceiveData(const uint8_t* buffer, int64_t buf_len);
    void DidFinish();
    void DidFailWithError(int32_t error_code);

    // For tests: the data buffer's capacity and used bytes.
    size_t buffer_capacity() const;
    size_t buffer_used() const;

private:
    // Lock held; false when the request reads no body (a redirect).
    bool ResponseHeadersLocked(CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirect_url);
    // Lock held. Serves a parked read; the bytes given to it.
    int ReadTrunkData(bool flush);
    // Lock held: takes what finishing needs; FinishRequest runs it unlocked.
    struct Finish {
        CefRefPtr<PexaSchemeHandlerFactory> factory;
        LumoWeb_ResourceRequest* request = nullptr;
        LumoWeb_ResourceHandler* handle = nullptr;
        bool run = false;
    };
    Finish TakeFinish();
    void FinishRequest(Finish finish);

    mutable std::mutex mutex_;
    bool finished_ = false;
    bool failed_ = false;
    bool read_parked_ = false;
    bool cancelled_ = false;
    int32_t error_code_ = 0;
    CefRefPtr<CefResponse> response_;
    CefRefPtr<CefCallback> open_callback_;
    CefRefPtr<CefResourceReadCallback> read_callback_;
    char* parked_buffer_ = nullptr;
    int parked_size_ = 0;
    bool has_buffer_ = false;
    std::vector<char> buffer_;  // capacity is buffer_.size()
    // The unread bytes are buffer_[start_, start_ + used_): reads take from
    // the front without moving the rest, which moves only when new data
    // would not fit behind it.
    size_t start_ = 0;
    size_t used_ = 0;
    // Takes n bytes from the front of the unread ones into out.
    void TakeFront(void* out, size_t n);
    LumoWeb_ResourceRequest* resource_request_;
    LumoWeb_ResourceHandler* handle_ = nullptr;
    CefRefPtr<PexaSchemeHandlerFactory> factory_;
    std::string web_tag_;
    bool service_worker_;
    IMPLEMENT_REFCOUNTING(PexaPipeResourceHandler);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PIPE_RESOURCE_HANDLER_H

// Serves the host's response record to an intercepted request: a string, an
// open file descriptor or a package file, now or once the host says the
// record is ready.
#ifndef MIVO_PEXA_RESOURCE_HANDLER_H
#define MIVO_PEXA_RESOURCE_HANDLER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "include/cef_resource_handler.h"
#include "pexa_handler_objects.h"

namespace MIVO {
namespace Pexa {

class PexaResourceReadyCallbackImpl : public PexaResourceReadyCallback {
public:
    explicit PexaResourceReadyCallbackImpl(CefRefPtr<CefCallback> callback) : callback_(callback) {}
    void Continue() override;
    void Cancel() override;

private:
    std::mutex mutex_;
    CefRefPtr<CefCallback> callback_;
};

class PexaResourceHandler : public CefResourceHandler {
public:
    explicit PexaResourceHandler(std::shared_ptr<PexaUrlResourceResponse> response) : response_(std::move(response)) {}
    PexaResourceHandler(const PexaResourceHandler&) = delete;
    PexaResourceHandler& operator=(const PexaResourceHandler&) = delete;

    bool Open(CefRefPtr<CefRequest> request, bool& handle_request, CefRefPtr<CefCallback> callback) override;
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                            CefString& redirect_url) override;
    bool Read(void* data_out, int bytes_to_read, int& bytes_read,
              CefRefPtr<CefResourceReadCallback> callback) override;
    // The amount skipped (file and package bodies only).
    bool Skip(int64_t bytes_to_skip, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback> callback) override;
    void Cancel() override;

private:
    bool ReadStringData(char* out, int size, int& bytes_read);
    bool ReadFileData(char* out, int size, int& bytes_read);
    bool ReadRawFileData(char* out, int size, int& bytes_read);
    bool LoadRawFile();

    std::string body_;
    size_t string_offset_ = 0;
    std::shared_ptr<PexaUrlResourceResponse> response_;
    std::unique_ptr<uint8_t[]> package_data_;
    int64_t read_offset_ = 0;
    int64_t body_size_ = 0;
    bool raw_file_loaded_ = false;
    IMPLEMENT_REFCOUNTING(PexaResourceHandler);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_RESOURCE_HANDLER_H

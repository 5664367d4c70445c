#include "cef_delegate/pexa_pipe_resource_handler.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "cef_delegate/pexa_scheme_handler_factory.h"
#include "ndk/scheme_handler/lumo_web_scheme_objects.h"

namespace MIVO {
namespace Pexa {

// Bytes added beyond a chunk when the buffer grows.
constexpr size_t kBufferSlack = 512;

PexaPipeResourceHandler::PexaPipeResourceHandler(LumoWeb_ResourceRequest* resource_request,
                                                 CefRefPtr<PexaSchemeHandlerFactory> factory, std::string web_tag,
                                                 bool service_worker)
    : resource_request_(resource_request), factory_(factory), web_tag_(std::move(web_tag)),
      service_worker_(service_worker)
{
}

PexaPipeResourceHandler::~PexaPipeResourceHandler() = default;

void PexaPipeResourceHandler::SetResourceHandlerHandle(LumoWeb_ResourceHandler* handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handle_ = handle;
}

size_t PexaPipeResourceHandler::buffer_capacity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return buffer_.size();
}

size_t PexaPipeResourceHandler::buffer_used() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

bool PexaPipeResourceHandler::Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback> callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A request the host failed before answering has nothing to wait for.
    if (response_ || failed_) {
        handle_request = true;
        LOG(INFO) << "scheme_handler resource handler open, process data immediately.";
    } else {
        handle_request = false;
        open_callback_ = callback;
        LOG(INFO) << "scheme_handler resource handler open, will process data later.";
    }
    return true;
}

void PexaPipeResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                                 CefString& redirect_url)
{
    Finish finish;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ResponseHeadersLocked(response, response_length, redirect_url)) finish = TakeFinish();
    }
    FinishRequest(std::move(finish));
}

bool PexaPipeResourceHandler::ResponseHeadersLocked(CefRefPtr<CefResponse> response, int64_t& response_length,
                                                    CefString& redirect_url)
{
    response_length = -1;
    if (!response) return true;
    if (!response_) {
        if (failed_) {
            response->SetError(static_cast<cef_errorcode_t>(error_code_));
            response_length = 0;
        }
        return true;
    }
    std::string url = response_->GetURL().ToString();
    LOG(INFO) << "scheme_handler get response headers url: " << url << " status: " << response_->GetStatus()
              << " error: " << response_->GetError();
    // A redirected request reads no body: it ends here.
    if (!url.empty()) redirect_url = url;
    if (response_->GetError() != ERR_NONE) {
        response->SetError(response_->GetError());
        response_length = 0;
        return url.empty();
    }
    response->SetMimeType(response_->GetMimeType());
    response->SetStatus(response_->GetStatus());
    response->SetStatusText(response_->GetStatusText());
    response->SetCharset(response_->GetCharset());
    CefResponse::HeaderMap headers;
    response_->GetHeaderMap(headers);
    response->SetHeaderMap(headers);
    return url.empty();
}

bool PexaPipeResourceHandler::Read(void* data_out, int bytes_to_read, int& bytes_read,
                                   CefRefPtr<CefResourceReadCallback> callback)
{
    Finish finish;
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LOG(INFO) << "scheme_handler read data called " << bytes_to_read;
        bytes_read = 0;
        if (read_parked_) {
            LOG(ERROR) << "scheme_handler there is still a read operation that has not been run.";
            return false;
        }
        bool park = false;
        if (failed_) {
            LOG(INFO) << "scheme_handler this request has beed failed with error code " << error_code_;
            bytes_read = error_code_;
            finish = TakeFinish();
        } else if (has_buffer_) {
            size_t available = used_;
            LOG(INFO) << "scheme_handler bytes_available " << available << " bytes_to_read: " << bytes_to_read
                      << " finished:" << finished_;
            if (available == 0 && finished_) {
                finish = TakeFinish();
            } else {
                LOG(INFO) << "scheme_handler will read chrunk data.";
                size_t n = 0;
                if (finished_ || available > 1) {
                    n = std::min(available, static_cast<size_t>(std::max(bytes_to_read, 0)));
                    TakeFront(data_out, n);
                } else {
                    LOG(INFO) << "scheme_handler lower than minium bytes to process flush " << 0;
                }
                if (n > 0) {
                    LOG(INFO) << "scheme_handler consumed " << n << " bytes";
                    bytes_read = static_cast<int>(n);
                    return true;
                }
                LOG(INFO) << "scheme_handler consumed: " << n << " bytes finished: " << finished_
                          << " bytes_read: " << bytes_read;
                if (finished_) {
                    LOG(INFO) << "scheme_handler this request has been finished.";
                    finish = TakeFinish();
                } else {
                    LOG(INFO) << "scheme_handler donn't have enough buffer process data later.";
                    park = true;
                }
            }
        } else if (finished_) {
            finish = TakeFinish();
        } else {
            LOG(INFO) << "scheme_handler donn't have valid buffer process data later.";
            park = true;
        }
        if (park) {
            parked_buffer_ = static_cast<char*>(data_out);
            parked_size_ = bytes_to_read;
            read_callback_ = callback;
            read_parked_ = true;
            result = true;
        }
    }
    FinishRequest(std::move(finish));
    return result;
}

bool PexaPipeResourceHandler::Skip(int64_t, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback>)
{
    LOG(INFO) << "scheme_handler skip";
    bytes_skipped = ERR_FAILED;
    return false;
}

void PexaPipeResourceHandler::Cancel()
{
    Finish finish;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LOG(INFO) << "scheme_handler resource canceld.";
        cancelled_ = true;
        open_callback_ = nullptr;
        read_callback_ = nullptr;
        read_parked_ = false;
        parked_buffer_ = nullptr;
        finish = TakeFinish();
    }
    FinishRequest(std::move(finish));
}

void PexaPipeResourceHandler::DidReceiveResponse(CefRefPtr<CefResponse> response)
{
    CefRefPtr<CefCallback> open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!response) {
            LOG(ERROR) << "scheme_handler did receve response nullptr";
            return;
        }
        response_ = response;
        open = open_callback_;
        open_callback_ = nullptr;
    }
    if (open) open->Continue();
}

void PexaPipeResourceHandler::DidReceiveData(const uint8_t* buffer, int64_t buf_len)
{
    std::lock_guard<std::mutex> lock(mutex_);
    LOG(INFO) << "scheme_handler did receive data buf_len: " << buf_len << " finished: " << finished_
              << " finished_with_error: " << failed_ << " reamain_read: " << read_parked_;
    if (buf_len < 0) {
        LOG(ERROR) << "scheme_handler invalid data length " << buf_len;
        return;
    }
    if (finished_ || failed_ || cancelled_) {
        LOG(ERROR) << "scheme_handler had finished should not append data.";
        return;
    }
    size_t length = static_cast<size_t>(buf_len);
    if (!has_buffer_) {
        buffer_.resize(length + kBufferSlack);
        has_buffer_ = true;
    } else if (buffer_.size() - start_ - used_ < length) {
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, used_);
            start_ = 0;
        }
        if (buffer_.size() - used_ < length) buffer_.resize(used_ + length + kBufferSlack);
    }
    if (length > 0) std::memcpy(buffer_.data() + start_ + used_, buffer, length);
    used_ += length;
    if (read_parked_ && !cancelled_) {
        int consumed = ReadTrunkData(false);
        LOG(INFO) << "scheme_handler consumed data " << consumed;
    }
}

void PexaPipeResourceHandler::DidFinish()
{
    Finish finish;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LOG(INFO) << "scheme_handler did finish.";
        if (finished_) return;
        finished_ = true;
        // A parked read that gets the end of the body (nothing left to
        // flush) is the request's last: the framework reads no more.
        if (read_parked_ && ReadTrunkData(true) == 0) finish = TakeFinish();
    }
    FinishRequest(std::move(finish));
}

void PexaPipeResourceHandler::DidFailWithError(int32_t error_code)
{
    Finish finish;
    CefRefPtr<CefResourceReadCallback> read;
    CefRefPtr<CefCallback> open;
    int code = error_code;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) return;
        // A code that is not a network error would read as a byte count.
        if (code >= 0) {
            LOG(ERROR) << "scheme_handler invalid error code " << code << ", failed with " << ERR_FAILED;
            code = ERR_FAILED;
        }
        error_code_ = code;
        finished_ = true;
        failed_ = true;
        open = open_callback_;
        open_callback_ = nullptr;
        if (read_parked_) {
            read_parked_ = false;
            parked_buffer_ = nullptr;
            read = read_callback_;
        read_callback_ = nullptr;
            finish = TakeFinish();
        }
    }
    if (open) open->Continue();
    if (read) read->Continue(code);
    FinishRequest(std::move(finish));
}

void PexaPipeResourceHandler::TakeFront(void* out, size_t n)
{
    if (n > 0) std::memcpy(out, buffer_.data() + start_, n);
    start_ += n;
    used_ -= n;
    if (used_ == 0) start_ = 0;
}

int PexaPipeResourceHandler::ReadTrunkData(bool flush)
{
    LOG(INFO) << "scheme_handler ReadTrunkData flush " << flush << " data_buffer_ "
              << (has_buffer_ ? static_cast<const void*>(buffer_.data()) : nullptr);
    if (has_buffer_ && (used_ > 1 || flush)) {
        LOG(INFO) << "scheme_handler ReadTrunkData last_bytes_to_read_ " << parked_size_ << " bytes_available "
                  << used_;
        size_t n = std::min(used_, static_cast<size_t>(std::max(parked_size_, 0)));
        TakeFront(parked_buffer_, n);
        LOG(INFO) << "scheme_handler bytes not consumed " << used_;
        LOG(INFO) << "scheme_handler ReadTrunkData set offset " << used_;
        CefRefPtr<CefResourceReadCallback> read;
        read = read_callback_;
        read_callback_ = nullptr;
        read_parked_ = false;
        parked_buffer_ = nullptr;
        if (read) read->Continue(static_cast<int>(n));
        return static_cast<int>(n);
    }
    if (has_buffer_) {
        LOG(INFO) << "scheme_handler donn't have enough data.";
        return 0;
    }
    if (flush) {
        CefRefPtr<CefResourceReadCallback> read;
        read = read_callback_;
        read_callback_ = nullptr;
        read_parked_ = false;
        parked_buffer_ = nullptr;
        if (read) read->Continue(0);
    }
    return 0;
}

PexaPipeResourceHandler::Finish PexaPipeResourceHandler::TakeFinish()
{
    Finish finish;
    if (!handle_ || !resource_request_) {
        if (handle_ || resource_request_) {
            LOG(ERROR) << "scheme_handler resource_handler_ " << handle_ << " resource_request_ "
                       << resource_request_;
        }
        return finish;
    }
    if (!factory_) {
        LOG(ERROR) << "scheme_handler factory is nullptr.";
        return finish;
    }
    finish.run = true;
    finish.factory = factory_;
    finish.request = resource_request_;
    finish.handle = handle_;
    resource_request_ = nullptr;
    handle_ = nullptr;
    return finish;
}

void PexaPipeResourceHandler::FinishRequest(Finish finish)
{
    if (!finish.run) return;
    // The handle holds a reference on this handler; keep one until done.
    CefRefPtr<PexaPipeResourceHandler> self(this);
    finish.factory->OnRequestStop(finish.request, web_tag_, service_worker_);
    delete finish.handle;
    delete finish.request;
}

}  // namespace Pexa
}  // namespace MIVO

#include "cef_delegate/pexa_resource_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char kRawFileHead[] = "resource:/RAWFILE";

int64_t FileSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace

void PexaResourceReadyCallbackImpl::Continue()
{
    LOG(INFO) << "intercept PexaResourceReadyCallbackImpl::Continue";
    CefRefPtr<CefCallback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
        callback_ = nullptr;
    }
    if (callback) callback->Continue();
}

void PexaResourceReadyCallbackImpl::Cancel()
{
    LOG(INFO) << "intercept PexaResourceReadyCallbackImpl::Cancel";
    CefRefPtr<CefCallback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
        callback_ = nullptr;
    }
    if (callback) callback->Cancel();
}

bool PexaResourceHandler::Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback> callback)
{
    LOG(INFO) << "intercept PexaResourceHandler::Open";
    handle_request = false;
    if (!response_) return false;
    if (response_->ResponseIsReady()) {
        LOG(INFO) << "intercept open reponse sync";
        handle_request = true;
        body_ = response_->ResponseData();
    } else {
        LOG(INFO) << "intercept open async";
        response_->PutResponseReadyCallback(std::make_shared<PexaResourceReadyCallbackImpl>(callback));
    }
    return true;
}

void PexaResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                             CefString&)
{
    LOG(INFO) << "intercept PexaResourceHandler::GetResponseHeaders";
    response_length = -1;
    if (!response_ || !response) return;
    response->SetMimeType(response_->ResponseMimeType());
    response->SetStatus(response_->ResponseStatusCode());
    response->SetStatusText(response_->ResponseStatus());
    response->SetCharset(response_->ResponseEncoding());
    CefResponse::HeaderMap headers;
    for (const auto& h : response_->ResponseHeaders()) headers.emplace(h.first, h.second);
    response->SetHeaderMap(headers);
    switch (response_->GetResponseDataType()) {
        case PexaUrlResourceResponse::kString:
            response_length = static_cast<int64_t>(response_->ResponseData().size());
            break;
        case PexaUrlResourceResponse::kFileDescriptor: {
            int fd = response_->GetResponseFileHandle();
            if (fd < 1) {
                LOG(ERROR) << "intercept get fd invalid : " << fd;
                return;
            }
            if (body_size_ == 0) {
                int64_t size = FileSize(fd);
                if (size < 0) return;
                body_size_ = size;
            }
            response_length = std::max<int64_t>(body_size_ - read_offset_, 0);
            break;
        }
        case PexaUrlResourceResponse::kResourceUrl:
            if (LoadRawFile()) response_length = std::max<int64_t>(body_size_ - read_offset_, 0);
            break;
        default:
            break;
    }
}

bool PexaResourceHandler::Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback>)
{
    if (!response_) {
        bytes_read = -1;
        return false;
    }
    char* out = static_cast<char*>(data_out);
    int size = std::max(bytes_to_read, 0);
    switch (response_->GetResponseDataType()) {
        case PexaUrlResourceResponse::kString:
            return ReadStringData(out, size, bytes_read);
        case PexaUrlResourceResponse::kFileDescriptor:
            return ReadFileData(out, size, bytes_read);
        case PexaUrlResourceResponse::kResourceUrl:
            return ReadRawFileData(out, size, bytes_read);
        default:
            bytes_read = 0;
            return false;
    }
}

bool PexaResourceHandler::ReadStringData(char* out, int size, int& bytes_read)
{
    LOG(INFO) << "intercept ReadStringData";
    bytes_read = 0;
    body_ = response_->ResponseData();
    if (string_offset_ >= body_.size()) return false;
    size_t n = std::min(body_.size() - string_offset_, static_cast<size_t>(size));
    std::memcpy(out, body_.data() + string_offset_, n);
    string_offset_ += n;
    bytes_read = static_cast<int>(n);
    return true;
}

bool PexaResourceHandler::ReadFileData(char* out, int size, int& bytes_read)
{
    LOG(INFO) << "intercept ReadFileData";
    int fd = response_->GetResponseFileHandle();
    if (fd < 1) {
        // A descriptor of 0 reads as the end of the body, a negative one as
        // its error.
        bytes_read = fd;
        LOG(ERROR) << "intercept get fd invalid : " << fd;
        return false;
    }
    ssize_t n;
    do {
        n = read(fd, out, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        LOG(ERROR) << "intercept read fail : " << n;
        bytes_read = static_cast<int>(n);
        return false;
    }
    if (n == 0) {
        LOG(INFO) << "intercept ReadFileData completed";
        bytes_read = 0;
        return false;
    }
    LOG(INFO) << "intercept contiunue to read:" << n;
    bytes_read = static_cast<int>(n);
    read_offset_ += n;
    return true;
}

bool PexaResourceHandler::ReadRawFileData(char* out, int size, int& bytes_read)
{
    bytes_read = 0;
    if (!LoadRawFile()) return false;
    if (read_offset_ >= body_size_) return false;
    size_t n = static_cast<size_t>(std::min<int64_t>(body_size_ - read_offset_, size));
    std::memcpy(out, package_data_.get() + read_offset_, n);
    read_offset_ += static_cast<int64_t>(n);
    bytes_read = static_cast<int>(n);
    return true;
}

bool PexaResourceHandler::LoadRawFile()
{
    if (raw_file_loaded_) return true;
    std::string url = response_->GetResponseResourceUrl();
    if (url.find(kRawFileHead) == std::string::npos) {
        LOG(ERROR) << "intercept find resource head fail : " << url;
        return false;
    }
    std::string path = "resources/rawfile" + url.substr(std::strlen(kRawFileHead));
    LOG(INFO) << "intercept Read Resource path : " << path;
    std::string package;
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (command_line) package = command_line->GetSwitchValue("user-vexa-path").ToString();
    std::unique_ptr<ResourceAdapter> adapter = MivoAdapterHelper::GetInstance()->GetResourceAdapter(package);
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data;
    if (!adapter || !adapter->GetRawFileData(path, length, data, false)) {
        LOG(ERROR) << "intercept Read Resource path fail : " << path;
        return false;
    }
    package_data_ = std::move(data);
    body_size_ = static_cast<int64_t>(length);
    raw_file_loaded_ = true;
    return true;
}

bool PexaResourceHandler::Skip(int64_t bytes_to_skip, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback>)
{
    int32_t type = response_ ? response_->GetResponseDataType() : -1;
    bool skipped = false;
    if (type == PexaUrlResourceResponse::kFileDescriptor) {
        int fd = response_->GetResponseFileHandle();
        if (fd >= 1 && lseek(fd, static_cast<off_t>(bytes_to_skip), SEEK_CUR) >= 0) {
            skipped = true;
        } else {
            LOG(ERROR) << "intercept Skip get fd invalid : " << fd;
        }
    } else if (type == PexaUrlResourceResponse::kResourceUrl) {
        skipped = LoadRawFile();
        if (skipped) bytes_to_skip = std::min(bytes_to_skip, std::max<int64_t>(body_size_ - read_offset_, 0));
    }
    if (!skipped) {
        bytes_skipped = -2;
        return false;
    }
    read_offset_ += bytes_to_skip;
    // The amount skipped, not the new offset: the two differ after a first
    // skip or read.
    bytes_skipped = bytes_to_skip;
    LOG(INFO) << "intercept Skip bytes_to_skip: " << bytes_to_skip << ", resource_data_offset: " << read_offset_;
    return true;
}

void PexaResourceHandler::Cancel()
{
    LOG(INFO) << "intercept PexaResourceHandler::Cancel";
    if (!response_) return;
    read_offset_ = 0;
    body_size_ = 0;
    int fd = response_->GetResponseFileHandle();
    if (fd >= 1) {
        response_->SetResponseDataStatus(true);
        response_->PutResponseData("");
        response_->PutResponseFileHandle(-1);
        close(fd);
    }
}

}  // namespace Pexa
}  // namespace MIVO

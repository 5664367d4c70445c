/*
 * Turns the elements of a request's post data into one readable upload stream and reports its
 * results through callbacks. FromPostData makes a reader per bytes or file element, and
 * net::UploadDataStream runs through them in order as if they were one body. Init must succeed
 * before Read delivers data, because it rewinds the readers and fixes the lengths. Both calls do
 * their work and invoke the callback before they return.
 */
#include "port/cef/libcef/browser/post_data_stream_impl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/logging.h"
#include "include/cef_types.h"

namespace net {
namespace {

class UploadBytesElementReader : public UploadElementReader {
public:
    explicit UploadBytesElementReader(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    int Init() override
    {
        offset_ = 0;
        return 0;
    }
    uint64_t GetContentLength() const override { return bytes_.size(); }
    uint64_t BytesRemaining() const override { return bytes_.size() - offset_; }
    bool IsInMemory() const override { return true; }
    int Read(char* buffer, int length) override
    {
        // Capped at what is left, so a read at the end copies nothing and returns 0. length must
        // not be negative, as the cast would turn it into a huge size.
        size_t n = std::min(static_cast<size_t>(length), bytes_.size() - offset_);
        std::memcpy(buffer, bytes_.data() + offset_, n);
        offset_ += n;
        return static_cast<int>(n);
    }

private:
    std::vector<char> bytes_;
    size_t offset_ = 0;
};

// Reads an already opened file from its start; the descriptor is a
// duplicate, so the element may go away first.
class UploadFileElementReader : public UploadElementReader {
public:
    // A negative descriptor is kept as -1 and shows up only in Init, as ERR_FILE_NOT_FOUND.
    explicit UploadFileElementReader(int fd) : fd_(fd >= 0 ? dup(fd) : -1) {}
    ~UploadFileElementReader() override
    {
        if (fd_ >= 0) close(fd_);
    }
    int Init() override
    {
        offset_ = 0;
        struct stat st;
        if (fd_ < 0 || fstat(fd_, &st) != 0) return ERR_FILE_NOT_FOUND;
        // The length is fixed here: bytes appended to the file later are not sent.
        length_ = static_cast<uint64_t>(st.st_size);
        return 0;
    }
    uint64_t GetContentLength() const override { return length_; }
    uint64_t BytesRemaining() const override { return length_ - offset_; }
    int Read(char* buffer, int length) override
    {
        size_t want = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), length_ - offset_));
        if (want == 0) return 0;
        ssize_t n;
        do {
            // A duplicated descriptor shares its file position with the original. pread leaves
            // that position alone and uses this reader's own offset_; a call interrupted by a
            // signal is repeated.
            n = pread(fd_, buffer, want, static_cast<off_t>(offset_));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return ERR_FAILED;
        if (n == 0) return ERR_FAILED;  // the file shrank under the upload
        offset_ += static_cast<uint64_t>(n);
        return static_cast<int>(n);
    }

private:
    int fd_;
    uint64_t length_ = 0;
    uint64_t offset_ = 0;
};

}  // namespace

UploadDataStream::UploadDataStream(std::vector<std::unique_ptr<UploadElementReader>> readers)
    : readers_(std::move(readers))
{
}

// Can be called again to rewind the whole stream. The sizes add up, so 10 bytes in memory and a
// file of 90 give 100. The first reader that fails ends the loop with its error, and Read then
// returns ERR_FAILED until an Init succeeds.
int UploadDataStream::Init()
{
    size_ = 0;
    position_ = 0;
    current_ = 0;
    for (auto& reader : readers_) {
        int rv = reader->Init();
        if (rv != 0) {
            initialized_ = false;
            return rv;
        }
        size_ += reader->GetContentLength();
    }
    initialized_ = true;
    return 0;
}

// Fills the buffer across element borders. With elements of 3 and 5 bytes and a length of 6, the
// first call takes 3 + 3 and returns 6, the next returns 2, and the one after returns 0 for the
// end.
int UploadDataStream::Read(char* buffer, int length)
{
    if (!initialized_) return ERR_FAILED;
    int total = 0;
    while (total < length && current_ < readers_.size()) {
        UploadElementReader& reader = *readers_[current_];
        // Spent and empty elements are stepped over here, so a 0 from a reader is not mistaken for
        // the end of the stream.
        if (reader.BytesRemaining() == 0) {
            ++current_;
            continue;
        }
        int rv = reader.Read(buffer + total, length - total);
        if (rv < 0) return rv;
        total += rv;
    }
    position_ += static_cast<uint64_t>(total);
    return total;
}

// A stream without readers counts as in memory, as all_of is true for an empty range.
bool UploadDataStream::IsInMemory() const
{
    return std::all_of(readers_.begin(), readers_.end(), [](const auto& r) { return r->IsInMemory(); });
}

}  // namespace net

// Null post data gives a stream with no readers, which initialises to size 0 and is not an error.
// Elements of other types add nothing to the body.
CefRefPtr<CefPostDataStreamImpl> CefPostDataStreamImpl::FromPostData(CefRefPtr<CefPostData> post_data)
{
    std::vector<std::unique_ptr<net::UploadElementReader>> readers;
    CefPostData::ElementVector elements;
    if (post_data) post_data->GetElements(elements);
    for (auto& element : elements) {
        switch (element->GetType()) {
            case PDE_TYPE_BYTES: {
                std::vector<char> bytes(element->GetBytesCount());
                if (!bytes.empty()) element->GetBytes(bytes.size(), bytes.data());
                readers.push_back(std::make_unique<net::UploadBytesElementReader>(std::move(bytes)));
                break;
            }
            case PDE_TYPE_FILE: {
                std::string path = element->GetFile().ToString();
                char link[64];
                char real[PATH_MAX] = {0};
                std::snprintf(link, sizeof(link), "/proc/self/fd/%d", element->GetFileDescriptor());
                // The link target is read for the log line only; the upload itself goes through
                // the descriptor and does not open the path. readlink adds no terminator, so the
                // zeroed buffer and the spare byte provide it.
                ssize_t n = element->GetFileDescriptor() >= 0 ? readlink(link, real, sizeof(real) - 1) : -1;
                LOG(INFO) << "scheme_handler file path: " << path << " real path: " << (n > 0 ? real : "");
                readers.push_back(std::make_unique<net::UploadFileElementReader>(element->GetFileDescriptor()));
                break;
            }
            default:
                break;
        }
    }
    return new CefPostDataStreamImpl(std::make_unique<net::UploadDataStream>(std::move(readers)));
}

void CefPostDataStreamImpl::AttachToRequest(CefRefPtr<CefRequest> request)
{
    // A stream already attached is kept, so its read position is not lost to a new one.
    if (!request || request->GetUploadStream()) return;
    CefRefPtr<CefPostData> post_data = request->GetPostData();
    if (!post_data || post_data->GetElementCount() == 0) return;
    request->SetUploadStream(FromPostData(post_data).get());
}

void CefPostDataStreamImpl::ReportInit(int rv)
{
    if (!init_callback_) {
        LOG(ERROR) << "scheme_handler_init_callback is nullptr.";
        return;
    }
    init_callback_->OnInitComplete(rv);
}

// ReportInit reads the callback from the member, which is why it is stored first. With a null
// callback the stream is still initialised, and only the report is replaced by an error log.
void CefPostDataStreamImpl::Init(CefRefPtr<CefPostDataStreamInitCallback> callback)
{
    init_callback_ = callback;
    ReportInit(stream_ ? stream_->Init() : ERR_FAILED);
    // Reported: the reader holds this stream, so holding it back would be a
    // cycle.
    init_callback_ = nullptr;
}

// The callback gets the byte count, 0 at the end, or a negative error. Without a callback the
// bytes are consumed all the same.
void CefPostDataStreamImpl::Read(char* buffer, int length, CefRefPtr<CefPostDataStreamReadCallback> callback)
{
    int rv = stream_ ? stream_->Read(buffer, length) : ERR_FAILED;
    LOG(INFO) << "scheme_handler CefPostDataStreamImpl::OnStreamRead rv: " << rv;
    if (callback) callback->OnStreamReadComplete(buffer, rv);
}

// Supplies the whole body of a query: expr is evaluated only when there is a stream, otherwise the
// fallback is returned. For size and position that is the largest uint64_t, which keeps it apart
// from an empty stream's 0.
#define STREAM_QUERY(expr, fallback)                               \
    if (!stream_) {                                                \
        LOG(ERROR) << "scheme_handler upload stream is nullptr.";  \
        return fallback;                                           \
    }                                                              \
    return expr;

uint64_t CefPostDataStreamImpl::GetSize() { STREAM_QUERY(stream_->size(), static_cast<uint64_t>(-1)) }
uint64_t CefPostDataStreamImpl::GetPosition() { STREAM_QUERY(stream_->position(), static_cast<uint64_t>(-1)) }
bool CefPostDataStreamImpl::IsChunked() { STREAM_QUERY(stream_->is_chunked(), false) }
// Both results are false; the macro is used here for its error log.
bool CefPostDataStreamImpl::HasNullSource() { STREAM_QUERY(false, false) }
bool CefPostDataStreamImpl::IsEof() { STREAM_QUERY(stream_->IsEOF(), false) }
bool CefPostDataStreamImpl::IsInMemory() { STREAM_QUERY(stream_->IsInMemory(), false) }

#undef STREAM_QUERY

// A request body as a readable stream for scheme handlers: one element
// reader per body element (bytes in memory, files by their open descriptor),
// read in order.
#ifndef CEF_LIBCEF_BROWSER_POST_DATA_STREAM_IMPL_H_
#define CEF_LIBCEF_BROWSER_POST_DATA_STREAM_IMPL_H_

#include <memory>
#include <vector>

#include "include/cef_post_data_stream.h"
#include "include/cef_request.h"

namespace net {

class UploadElementReader {
public:
    virtual ~UploadElementReader() = default;
    // 0 or a negative network error.
    virtual int Init() = 0;
    virtual uint64_t GetContentLength() const = 0;
    virtual uint64_t BytesRemaining() const = 0;
    virtual bool IsInMemory() const { return false; }
    // Bytes read (0 only when nothing remains) or a negative network error.
    virtual int Read(char* buffer, int length) = 0;
};

// The elements' readers in order; results are always at hand (files are
// read with pread on the calling thread).
class UploadDataStream {
public:
    explicit UploadDataStream(std::vector<std::unique_ptr<UploadElementReader>> readers);
    UploadDataStream(const UploadDataStream&) = delete;
    UploadDataStream& operator=(const UploadDataStream&) = delete;
    int Init();
    int Read(char* buffer, int length);
    uint64_t size() const { return size_; }
    uint64_t position() const { return position_; }
    bool is_chunked() const { return false; }
    bool IsEOF() const { return initialized_ && position_ == size_; }
    bool IsInMemory() const;

private:
    std::vector<std::unique_ptr<UploadElementReader>> readers_;
    size_t current_ = 0;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    bool initialized_ = false;
};

}  // namespace net

class CefPostDataStreamImpl : public CefPostDataStream {
public:
    // The body of request as a stream, stored in it; none for a request
    // without body. A request that already has one keeps it.
    static void AttachToRequest(CefRefPtr<CefRequest> request);
    // A stream over the elements; -2 answers every operation when the
    // body cannot be read as a stream.
    static CefRefPtr<CefPostDataStreamImpl> FromPostData(CefRefPtr<CefPostData> post_data);

    void Init(CefRefPtr<CefPostDataStreamInitCallback> callback) override;
    void Read(char* buffer, int length, CefRefPtr<CefPostDataStreamReadCallback> callback) override;
    uint64_t GetSize() override;
    uint64_t GetPosition() override;
    bool IsChunked() override;
    bool HasNullSource() override;
    bool IsEof() override;
    bool IsInMemory() override;

private:
    explicit CefPostDataStreamImpl(std::unique_ptr<net::UploadDataStream> stream) : stream_(std::move(stream)) {}
    void ReportInit(int rv);
    CefRefPtr<CefPostDataStreamInitCallback> init_callback_;
    std::unique_ptr<net::UploadDataStream> stream_;
    IMPLEMENT_REFCOUNTING(CefPostDataStreamImpl);
};

#endif

// A request body read as a stream (scheme handlers read request bodies
// through it). Init and Read report either inside the call, when the result
// is at hand, or later on the IO thread.
#ifndef CEF_INCLUDE_CEF_POST_DATA_STREAM_H_
#define CEF_INCLUDE_CEF_POST_DATA_STREAM_H_

#include <cstdint>

#include "include/cef_base.h"

class CefPostDataStreamInitCallback : public CefBaseRefCounted {
public:
    virtual void OnInitComplete(int rv) = 0;
};

class CefPostDataStreamReadCallback : public CefBaseRefCounted {
public:
    // rv > 0 bytes placed in buffer, 0 end of body, < 0 a network error.
    virtual void OnStreamReadComplete(char* buffer, int rv) = 0;
};

class CefPostDataStream : public CefBaseRefCounted {
public:
    virtual void Init(CefRefPtr<CefPostDataStreamInitCallback> callback) = 0;
    // buffer stays the caller's and lives until the callback ran.
    virtual void Read(char* buffer, int length, CefRefPtr<CefPostDataStreamReadCallback> callback) = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool IsChunked() = 0;
    virtual bool HasNullSource() = 0;
    virtual bool IsEof() = 0;
    virtual bool IsInMemory() = 0;
};

#endif

// Native scheme handlers without a browser: the C interface, the factory's
// routing and the pipe resource handler, driven from both ends as the
// framework and a host would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cef_delegate/pexa_pipe_resource_handler.h"
#include "cef_delegate/pexa_scheme_handler_factory.h"
#include "ndk/scheme_handler/lumo_web_scheme_handler.h"
#include "ndk/scheme_handler/lumo_web_scheme_objects.h"
#include "port/cef/libcef/browser/post_data_stream_impl.h"
#include "support/kit_log.h"
#include "support/recording_handler.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaPipeResourceHandler;
using MIVO::Pexa::PexaSchemeHandlerFactory;
using web_view_test::KitLog;

// What the framework's callbacks heard.
class ReadRecorder : public CefResourceReadCallback {
public:
    // No lock here, so this recorder fits tests where the reads and the host's pushes run on one
    // thread. A result recorded here belongs to a read that had parked; one that returns bytes
    // directly reports them through its out parameter instead.
    void Continue(int bytes_read) override { results.push_back(bytes_read); }
    std::vector<int> results;
    IMPLEMENT_REFCOUNTING(ReadRecorder);
};

// The same, read while another thread continues the reads.
class LockedReadRecorder : public CefResourceReadCallback {
public:
    void Continue(int bytes_read) override
    {
        // The pushing thread appends while the test thread polls, and a push_back may move the
        // vector's storage under a reader.
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(bytes_read);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.size();
    }
    int Last()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // back() on an empty vector is undefined, so call this only after Count() has been seen to
        // rise.
        return results_.back();
    }

private:
    std::mutex mutex_;
    std::vector<int> results_;
    IMPLEMENT_REFCOUNTING(LockedReadRecorder);
};

// Counts rather than flags, so that a second Continue for the same Open would show up as 2.
class OpenRecorder : public CefCallback {
public:
    void Continue() override { ++continued; }
    void Cancel() override { ++cancelled; }
    int continued = 0;
    int cancelled = 0;
    IMPLEMENT_REFCOUNTING(OpenRecorder);
};

// The host side: which handler saw which starts and stops.
struct HostRecord {
    HostRecord() = default;
    // Written by hand because std::atomic cannot be copied. Tests use it to reset host_ in place
    // between requests: the handler keeps &host_ as its user data, so the address has to stay the
    // same while the counts return to zero and intercept returns to true.
    HostRecord& operator=(const HostRecord& other)
    {
        starts = other.starts, stops = other.stops.load(), intercept = other.intercept;
        handle = other.handle, request = other.request, url = other.url;
        return *this;
    }
    int starts = 0;
    // Atomic because the threaded test polls it in its loop condition while another thread is
    // still driving the request.
    std::atomic<int> stops{0};
    bool intercept = true;
    // Borrowed from the start callback and never released here. The tests answer the request
    // through it.
    const LumoWeb_ResourceHandler* handle = nullptr;
    LumoWeb_ResourceRequest* request = nullptr;
    std::string url;
};

// Runs inside the factory's Create, so the record is already filled when Request() returns and a
// test can use host_.handle at once. What is written to intercept decides whether Create hands
// back a handler or null.
void OnStart(const LumoWeb_SchemeHandler* handler, LumoWeb_ResourceRequest* request,
             const LumoWeb_ResourceHandler* resource_handler, bool* intercept)
{
    auto* record = static_cast<HostRecord*>(MV_LumoWebSchemeHandler_GetUserData(handler));
    ++record->starts;
    record->handle = resource_handler;
    record->request = request;
    // The getter hands out a string that the caller must release. Starting from null lets a getter
    // that writes nothing end as an empty url, and the release call accepts null.
    char* url = nullptr;
    MV_LumoWebResourceRequest_GetUrl(request, &url);
    record->url = url ? url : "";
    MV_LumoWeb_ReleaseString(url);
    *intercept = record->intercept;
}

// The record is found through the handler that is passed in, not the one that saw the start. The
// routing test relies on this to tell which handler hears a stop after a replacement.
void OnStop(const LumoWeb_SchemeHandler* handler, const LumoWeb_ResourceRequest*)
{
    ++static_cast<HostRecord*>(MV_LumoWebSchemeHandler_GetUserData(handler))->stops;
}

// Reads the tag from the main frame's URL, where Request() puts it when it builds the fake frame.
// A missing browser gives id 0 and an empty tag, and a browser without a main frame also gives an
// empty tag.
std::string TagOfFakeBrowser(CefRefPtr<CefBrowser> browser, int32_t* pexa_id)
{
    *pexa_id = browser ? browser->GetIdentifier() : 0;
    // Browser 1 is the view tagged "A"; the main frame's URL names another tag.
    if (!browser || !browser->GetMainFrame()) return "";
    return browser->GetMainFrame()->GetURL().ToString();
}

class SchemeHandlerTest : public ::testing::Test {
protected:
    // The resolver and the registrations are global to the process, so they are set up for each
    // test and undone in TearDown.
    void SetUp() override
    {
        web_view_test::Root();
        PexaSchemeHandlerFactory::SetWebTagResolverForTesting(TagOfFakeBrowser);
        handler_ = MakeHandler(&host_);
        // From here on, requests of the view tagged "A" report to host_. Other tags have no
        // handler until a test registers one.
        ASSERT_TRUE(MV_LumoWeb_SetSchemeHandler("unit-scheme", "A", handler_));
        factory_ = PexaSchemeHandlerFactory::GetOrCreate("unit-scheme");
    }
    void TearDown() override
    {
        // Registrations go first and handlers are destroyed after, so that no registration is left
        // pointing at a destroyed handler. Tags a test never used are cleared too, which is
        // harmless: clearing an unknown tag is tolerated.
        MV_LumoWeb_ClearSchemeHandlers("A");
        MV_LumoWeb_ClearSchemeHandlers("B");
        MV_LumoWebServiceWorker_ClearSchemeHandlers();
        for (LumoWeb_SchemeHandler* h : made_) MV_LumoWeb_DestroySchemeHandler(h);
        PexaSchemeHandlerFactory::SetWebTagResolverForTesting(nullptr);
    }
    // The handler stores only the pointer to the record, so the record must outlive the callbacks
    // that may reach it. The handler itself goes into made_, which TearDown destroys, so callers
    // must not destroy it.
    LumoWeb_SchemeHandler* MakeHandler(HostRecord* record)
    {
        LumoWeb_SchemeHandler* h = nullptr;
        MV_LumoWeb_CreateSchemeHandler(&h);
        MV_LumoWebSchemeHandler_SetOnRequestStart(h, OnStart);
        MV_LumoWebSchemeHandler_SetOnRequestStop(h, OnStop);
        MV_LumoWebSchemeHandler_SetUserData(h, record);
        made_.push_back(h);
        return h;
    }
    // A page request of the view whose tag is `tag`.
    CefRefPtr<CefResourceHandler> Request(const std::string& tag, const std::string& url = "unit-scheme://app/x",
                                          CefRefPtr<CefRequest> request = nullptr)
    {
        // A request passed in keeps its method, headers and body; only its URL is overwritten.
        if (!request) request = CefRequest::Create();
        request->SetURL(url);
        CefRefPtr<CefFrame> frame = new web_view_test::FakeFrame(true, tag);
        CefRefPtr<CefBrowser> browser = new web_view_test::FakeBrowser(false, frame);
        // Null when the factory leaves the request to the framework: an empty tag, a tag without a
        // handler, or a host that did not intercept.
        return factory_->Create(browser, frame, "unit-scheme", request);
    }
    CefRefPtr<PexaPipeResourceHandler> Pipe(CefRefPtr<CefResourceHandler> h)
    {
        // An unchecked downcast, valid for handlers that came from this factory. Tests need the
        // concrete type to look at the buffer's fill level and capacity.
        return static_cast<PexaPipeResourceHandler*>(h.get());
    }
    // Sends a response head and no body. A url different from the requested one turns the answer
    // into a redirect, and an error of 0 leaves the response's error unset.
    void Respond(const LumoWeb_ResourceHandler* handle, int status = 200, const char* url = nullptr, int error = 0)
    {
        LumoWeb_Response* response = nullptr;
        MV_LumoWeb_CreateResponse(&response);
        MV_LumoWebResponse_SetStatus(response, status);
        MV_LumoWebResponse_SetMimeType(response, "text/plain");
        MV_LumoWebResponse_SetHeaderByName(response, "X-Test", "1", true);
        if (url) MV_LumoWebResponse_SetUrl(response, url);
        if (error) MV_LumoWebResponse_SetError(response, error);
        MV_LumoWebResourceHandler_DidReceiveResponse(handle, response);
        MV_LumoWeb_DestroyResponse(response);  // the engine keeps its own reference
    }
    void Push(const LumoWeb_ResourceHandler* handle, const std::string& bytes)
    {
        // The length travels separately, so the bytes need no terminator and may contain zeros.
        MV_LumoWebResourceHandler_DidReceiveData(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<int64_t>(bytes.size()));
    }

    HostRecord host_;
    LumoWeb_SchemeHandler* handler_ = nullptr;
    CefRefPtr<PexaSchemeHandlerFactory> factory_;
    std::vector<LumoWeb_SchemeHandler*> made_;
};

// Reads as the framework does until the handler ends the body or parks.
struct Drain {
    std::string body;
    bool ended = false;
    // The count from the final Read. After a failure it holds the negative error code, after a
    // normal end 0.
    int last = 0;
    bool parked = false;
};

// Read has three outcomes: false means the body ended or failed, true with 0 means the read is
// parked and cb will hear the result later, and true with a positive count means bytes are in the
// buffer now. A parked read writes into the caller's buffer when data comes, so the buffer must
// stay alive and unmoved after this returns.
Drain ReadAll(CefRefPtr<CefResourceHandler> h, CefRefPtr<ReadRecorder> cb, std::vector<char>& buffer)
{
    Drain d;
    for (;;) {
        int n = 0;
        bool more = h->Read(buffer.data(), static_cast<int>(buffer.size()), n, cb.get());
        d.last = n;
        if (!more) {
            d.ended = true;
            return d;
        }
        if (n == 0) {
            d.parked = true;
            return d;
        }
        d.body.append(buffer.data(), static_cast<size_t>(n));
    }
}

TEST_F(SchemeHandlerTest, SynchronousAnswerIsReadWholeThenStopsOnce)
{
    CefRefPtr<CefResourceHandler> h = Request("A");
    ASSERT_TRUE(h);
    EXPECT_EQ(host_.starts, 1);
    EXPECT_EQ(host_.url, "unit-scheme://app/x");
    // The whole answer is delivered before the framework opens the request, which is why Open
    // below can report handle_now as true and needs no callback.
    Respond(host_.handle);
    Push(host_.handle, "hello ");
    Push(host_.handle, "world");
    MV_LumoWebResourceHandler_DidFinish(host_.handle);

    bool handle_now = false;
    CefRefPtr<OpenRecorder> open = new OpenRecorder();
    EXPECT_TRUE(h->Open(CefRequest::Create(), handle_now, open.get()));
    EXPECT_TRUE(handle_now);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    h->GetResponseHeaders(response, length, redirect);
    // -1 means the length is unknown: the handler does not promise a size even though the whole
    // body has already arrived.
    EXPECT_EQ(length, -1);
    EXPECT_EQ(response->GetStatus(), 200);
    EXPECT_EQ(response->GetHeaderByName("X-Test").ToString(), "1");
    EXPECT_TRUE(redirect.empty());

    // Four bytes against an eleven-byte body, so at least three reads are needed and the handler
    // must keep its position between them.
    std::vector<char> buffer(4);
    CefRefPtr<ReadRecorder> cb = new ReadRecorder();
    Drain d = ReadAll(h, cb, buffer);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.body, "hello world");
    EXPECT_EQ(host_.stops, 1);
    h->Cancel();  // after the end: nobody hears it again
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(SchemeHandlerTest, LateAnswerContinuesTheParkedOpenAndRead)
{
    CefRefPtr<CefResourceHandler> h = Request("A");
    ASSERT_TRUE(h);
    // Starts as true so that the false below proves Open wrote it.
    bool handle_now = true;
    CefRefPtr<OpenRecorder> open = new OpenRecorder();
    EXPECT_TRUE(h->Open(CefRequest::Create(), handle_now, open.get()));
    EXPECT_FALSE(handle_now);
    Respond(host_.handle);
    // Continue has already run when Respond returns, so it is called on the pushing thread without
    // waiting for a loop.
    EXPECT_EQ(open->continued, 1);

    std::vector<char> buffer(64);
    CefRefPtr<ReadRecorder> cb = new ReadRecorder();
    Drain d = ReadAll(h, cb, buffer);
    ASSERT_TRUE(d.parked);
    // A second read while one is parked is refused.
    int n = 7;
    // n was set to 7, so the 0 checked next shows that the refusal resets the count. The refused
    // call leaves the first parked read in place, as the push below still completes it.
    EXPECT_FALSE(h->Read(buffer.data(), 64, n, cb.get()));
    EXPECT_EQ(n, 0);
    Push(host_.handle, "abc");
    // The push copies straight into the parked read's buffer and reports 3 through the callback;
    // no new Read call is needed to collect those bytes.
    ASSERT_EQ(cb->results, std::vector<int>({3}));
    EXPECT_EQ(std::string(buffer.data(), 3), "abc");
    d = ReadAll(h, cb, buffer);
    ASSERT_TRUE(d.parked);
    // Finishing with nothing buffered ends the parked read and the request.
    MV_LumoWebResourceHandler_DidFinish(host_.handle);
    // The 0 is the end of the body. Here the parked read itself carries the end, so the stop
    // follows without another Read.
    EXPECT_EQ(cb->results, std::vector<int>({3, 0}));
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(SchemeHandlerTest, OneByteIsHeldBackUntilTheEndAndAnEmptyBodyEndsAtOnce)
{
    CefRefPtr<CefResourceHandler> h = Request("A");
    ASSERT_TRUE(h);
    Respond(host_.handle);
    Push(host_.handle, "x");
    std::vector<char> buffer(16);
    CefRefPtr<ReadRecorder> cb = new ReadRecorder();
    // Parked although one byte is buffered: a lone byte is not handed out while more may still
    // come.
    ASSERT_TRUE(ReadAll(h, cb, buffer).parked);
    EXPECT_TRUE(cb->results.empty());
    MV_LumoWebResourceHandler_DidFinish(host_.handle);
    ASSERT_EQ(cb->results, std::vector<int>({1}));
    EXPECT_EQ(buffer[0], 'x');
    // Finishing released the held byte, but the framework has not yet been told that the body is
    // over. The stop waits for the next Read, which returns false with 0.
    EXPECT_EQ(host_.stops, 0);
    Drain d = ReadAll(h, cb, buffer);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.last, 0);
    EXPECT_EQ(host_.stops, 1);

    host_ = HostRecord();
    // The response and the finish below both come before the first read, so that read ends at once
    // instead of parking and nothing is sent to the callback.
    h = Request("A");
    Respond(host_.handle);
    MV_LumoWebResourceHandler_DidFinish(host_.handle);
    d = ReadAll(h, cb, buffer);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.body, "");
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(SchemeHandlerTest, FailuresReachTheParkedReadAsNetworkErrors)
{
    // Codes that are not network errors would read as byte counts.
    for (int code : {-2, -6, 0, 5}) {
        SCOPED_TRACE(code);
        // Reset each round so that the stop count checked below belongs to this request alone.
        host_ = HostRecord();
        CefRefPtr<CefResourceHandler> h = Request("A");
        ASSERT_TRUE(h);
        Respond(host_.handle);
        std::vector<char> buffer(16);
        CefRefPtr<ReadRecorder> cb = new ReadRecorder();
        ASSERT_TRUE(ReadAll(h, cb, buffer).parked);
        MV_LumoWebResourceHandler_DidFailWithError(host_.handle, code);
        ASSERT_EQ(cb->results.size(), 1u);
        // Negative codes arrive unchanged, so -6 stays -6. 0 and 5 both arrive as -2, because 0
        // would look like a normal end and 5 like five bytes of data.
        EXPECT_EQ(cb->results[0], code < 0 ? code : -2);
        EXPECT_EQ(host_.stops, 1);
    }
    // Failed before any read: the next read gets the code.
    host_ = HostRecord();
    CefRefPtr<CefResourceHandler> h = Request("A");
    Respond(host_.handle);
    MV_LumoWebResourceHandler_DidFailWithError(host_.handle, -6);
    std::vector<char> buffer(16);
    int n = 0;
    CefRefPtr<ReadRecorder> cb = new ReadRecorder();
    // Read returns false both for an end and for a failure; only the count tells them apart, 0 for
    // an end and the negative code here.
    EXPECT_FALSE(h->Read(buffer.data(), 16, n, cb.get()));
    EXPECT_EQ(n, -6);
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(SchemeHandlerTest, DataAfterTheEndAndNegativeLengthsAreDropped)
{
    KitLog log;
    CefRefPtr<CefResourceHandler> h = Request("A");
    ASSERT_TRUE(h);
    Respond(host_.handle);
    CefRefPtr<PexaPipeResourceHandler> pipe = Pipe(h);
    Push(host_.handle, "ab");
    // The length is signed, so -5 can reach the handler. It has to be dropped before it is turned
    // into an unsigned size, where it would become huge; the fill level stays at 2.
    MV_LumoWebResourceHandler_DidReceiveData(host_.handle, reinterpret_cast<const uint8_t*>("zz"), -5);
    EXPECT_EQ(pipe->buffer_used(), 2u);
    MV_LumoWebResourceHandler_DidFinish(host_.handle);
    Push(host_.handle, "cd");
    EXPECT_EQ(pipe->buffer_used(), 2u);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "scheme_handler had finished should not append data."));
    // The request has already finished, yet the message is about the null buffer, so that check is
    // reported even for a finished request.
    MV_LumoWebResourceHandler_DidReceiveData(host_.handle, nullptr, 3);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "scheme_handler buffer is nullptr."));
    std::vector<char> buffer(16);
    CefRefPtr<ReadRecorder> cb = new ReadRecorder();
    EXPECT_EQ(ReadAll(h, cb, buffer).body, "ab");
}

TEST_F(SchemeHandlerTest, BufferGrowsByTheChunkAndSlackOnlyWhenFull)
{
    CefRefPtr<CefResourceHandler> h = Request("A");
    ASSERT_TRUE(h);
    CefRefPtr<PexaPipeResourceHandler> pipe = Pipe(h);
    Push(host_.handle, std::string(88, 'a'));
    // An empty buffer receiving 88 bytes grows to 0 + 88 + 512 = 600, that is, the used bytes, the
    // chunk and 512 of slack.
    EXPECT_EQ(pipe->buffer_capacity(), 600u);
    Push(host_.handle, std::string(12, 'b'));
    // 88 + 12 = 100 bytes still fit in 600, so nothing is reallocated.
    EXPECT_EQ(pipe->buffer_capacity(), 600u);
    EXPECT_EQ(pipe->buffer_used(), 100u);
    Push(host_.handle, std::string(10000, 'c'));
    // 100 used + 10000 new + 512 slack = 10612. Growth counts from the used bytes, not from the
    // old capacity of 600.
    EXPECT_EQ(pipe->buffer_capacity(), 10612u);
    EXPECT_EQ(pipe->buffer_used(), 10100u);
    // Cancelling with 10100 unread bytes still tells the host once that the request stopped.
    h->Cancel();
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(SchemeHandlerTest, RedirectAndErrorResponses)
{
    CefRefPtr<CefResourceHandler> h = Request("A");
    Respond(host_.handle, 200, "unit-scheme://app/elsewhere");
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    h->GetResponseHeaders(response, length, redirect);
    EXPECT_EQ(redirect.ToString(), "unit-scheme://app/elsewhere");
    EXPECT_EQ(host_.stops, 1);  // a redirect reads no body

    host_ = HostRecord();
    h = Request("A");
    Respond(host_.handle, 200, nullptr, ERR_FILE_NOT_FOUND);
    response = CefResponse::Create();
    h->GetResponseHeaders(response, length, redirect);
    EXPECT_EQ(response->GetError(), ERR_FILE_NOT_FOUND);
    // An error response states a length of 0, where a normal one states -1.
    EXPECT_EQ(length, 0);
    int64_t skipped = 0;
    // With nothing to skip the call fails at once and puts -2 in the count. The null callback is
    // fine because this path does not park.
    EXPECT_FALSE(h->Skip(10, skipped, nullptr));
    EXPECT_EQ(skipped, -2);
    h->Cancel();
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(SchemeHandlerTest, RoutingByTagAndServiceWorker)
{
    KitLog log;
    // One record per handler, so that a start or stop that reaches the wrong handler is visible.
    HostRecord other, worker;
    ASSERT_TRUE(MV_LumoWeb_SetSchemeHandler("unit-scheme", "B", MakeHandler(&other)));
    ASSERT_TRUE(MV_LumoWebServiceWorker_SetSchemeHandler("unit-scheme", MakeHandler(&worker)));
    // Registering again finds the same factory.
    EXPECT_EQ(PexaSchemeHandlerFactory::GetOrCreate("unit-scheme").get(), factory_.get());

    CefRefPtr<CefResourceHandler> a = Request("A");
    CefRefPtr<CefResourceHandler> b = Request("B");
    EXPECT_EQ(host_.starts, 1);
    EXPECT_EQ(other.starts, 1);
    // An unroutable request is no error for the factory: it returns null and logs at info level,
    // both for an empty tag and for the unknown tag "C".
    EXPECT_FALSE(Request(""));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "scheme_handler web_tag is empty"));
    EXPECT_FALSE(Request("C"));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "scheme_handler not set handler for C"));

    CefRefPtr<CefRequest> request = CefRequest::Create();
    // A service worker's request has no browser and no frame, so there is no tag to look up. The
    // factory takes the handler registered for service workers instead.
    CefRefPtr<CefResourceHandler> w = factory_->Create(nullptr, nullptr, "unit-scheme", request);
    ASSERT_TRUE(w);
    EXPECT_EQ(worker.starts, 1);
    w->Cancel();
    EXPECT_EQ(worker.stops, 1);
    EXPECT_EQ(host_.stops + other.stops, 0);

    // A handler replaced mid-request hears the stop; a cleared one none.
    HostRecord replacement;
    // The handler is looked up again when the request stops. Request a was started by the old
    // handler of "A", but its stop goes to whichever handler holds that tag now; after a clear, as
    // with "B" below, there is none to tell.
    ASSERT_TRUE(MV_LumoWeb_SetSchemeHandler("unit-scheme", "A", MakeHandler(&replacement)));
    a->Cancel();
    EXPECT_EQ(replacement.stops, 1);
    EXPECT_EQ(host_.stops, 0);
    MV_LumoWeb_ClearSchemeHandlers("B");
    b->Cancel();
    EXPECT_EQ(other.stops, 0);
    MV_LumoWeb_ClearSchemeHandlers("never-registered");
}

TEST_F(SchemeHandlerTest, NotInterceptedLeavesTheRequestToTheFramework)
{
    host_.intercept = false;
    // The host's start callback runs even so, since that is where it declines. A declined request
    // gets no stop, so a host must not count on one to release what it set up in the start.
    EXPECT_FALSE(Request("A"));
    EXPECT_EQ(host_.starts, 1);
    EXPECT_EQ(host_.stops, 0);
}

TEST_F(SchemeHandlerTest, HostPushesFromItsOwnThread)
{
    CefRefPtr<CefResourceHandler> h = Request("A");
    ASSERT_TRUE(h);
    // Copied before the thread starts, so the pusher never reads host_ itself.
    const LumoWeb_ResourceHandler* handle = host_.handle;
    std::string expected;
    // 10 x 2 + 90 x 3 + 100 x 4 = 690 bytes. With a 7-byte buffer that takes at least 99 reads,
    // which gives pushes and reads many chances to interleave.
    for (int i = 0; i < 200; ++i) expected += std::to_string(i) + ",";
    std::thread pusher([&] {
        Respond(handle);
        for (int i = 0; i < 200; ++i) Push(handle, std::to_string(i) + ",");
        MV_LumoWebResourceHandler_DidFinish(handle);
    });
    bool handle_now = false;
    CefRefPtr<OpenRecorder> open = new OpenRecorder();
    // The response may come before or after this call, so handle_now can be either value and is
    // not checked.
    h->Open(CefRequest::Create(), handle_now, open.get());
    // The framework's side: read, and wait for a parked read's callback.
    std::vector<char> buffer(7);
    CefRefPtr<LockedReadRecorder> cb = new LockedReadRecorder();
    std::string got;
    for (int spins = 0; spins < 200000 && host_.stops == 0; ++spins) {
        // Taken before Read, because the pusher can complete a parked read before Read has even
        // returned. A count taken afterwards would already include that result, and the wait below
        // would never see it rise.
        size_t before = cb->Count();
        int n = 0;
        bool more = h->Read(buffer.data(), 7, n, cb.get());
        if (!more) break;
        if (n > 0) {
            got.append(buffer.data(), static_cast<size_t>(n));
            continue;
        }
        while (cb->Count() == before) std::this_thread::yield();
        // At most one read is parked at a time, so the newest result is the one for this read.
        int r = cb->Last();
        if (r <= 0) break;
        got.append(buffer.data(), static_cast<size_t>(r));
    }
    // Joined before the checks, because the thread refers to locals of this test and may still be
    // inside its finish call.
    pusher.join();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(SchemeHandlerTest, RequestGettersHeadersAndNullSentinels)
{
    KitLog log;
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetMethod("POST");
    request->SetReferrer("https://ref.test/", 0);
    // The map keeps repeated names, so the two Accept entries stay separate and the list has three
    // entries rather than two.
    CefRequest::HeaderMap headers{{"Accept", "a"}, {"Accept", "b"}, {"X-One", "1"}};
    request->SetHeaderMap(headers);
    CefRefPtr<CefResourceHandler> h = Request("A", "unit-scheme://app/g", request);
    ASSERT_TRUE(h);
    LumoWeb_ResourceRequest* r = host_.request;
    char* text = nullptr;
    MV_LumoWebResourceRequest_GetMethod(r, &text);
    EXPECT_STREQ(text, "POST");
    MV_LumoWeb_ReleaseString(text);
    MV_LumoWebResourceRequest_GetReferrer(r, &text);
    EXPECT_STREQ(text, "https://ref.test/");
    MV_LumoWeb_ReleaseString(text);
    EXPECT_FALSE(MV_LumoWebResourceRequest_IsRedirect(r));

    LumoWeb_RequestHeaderList* list = nullptr;
    MV_LumoWebResourceRequest_GetRequestHeaders(r, &list);
    ASSERT_EQ(MV_LumoWebRequestHeaderList_GetSize(list), 3);
    request->SetHeaderByName("Later", "x", true);  // a snapshot
    EXPECT_EQ(MV_LumoWebRequestHeaderList_GetSize(list), 3);
    char* name = nullptr;
    char* value = nullptr;
    // Index 1 is the second Accept entry, and equal names keep the order they were given in, hence
    // "b". Both strings belong to the caller.
    MV_LumoWebRequestHeaderList_GetHeader(list, 1, &name, &value);
    EXPECT_STREQ(name, "Accept");
    EXPECT_STREQ(value, "b");
    MV_LumoWeb_ReleaseString(name);
    MV_LumoWeb_ReleaseString(value);
    // Releasing does not clear the pointers. They are reset so that the null check after the bad
    // index is meaningful.
    name = value = nullptr;
    // Valid indexes are 0 to 2 here; 3 is the first one past the end and leaves the outputs
    // untouched.
    MV_LumoWebRequestHeaderList_GetHeader(list, 3, &name, &value);
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "scheme_handler get header index is invalid 3"));
    MV_LumoWebRequestHeaderList_Destroy(list);
    // A null request still yields a list, an empty one, and it has to be destroyed like the
    // others.
    MV_LumoWebRequestHeaderList_Create(nullptr, &list);
    EXPECT_EQ(MV_LumoWebRequestHeaderList_GetSize(list), 0);
    MV_LumoWebRequestHeaderList_Destroy(list);

    // A GET without body has no stream.
    LumoWeb_PostDataStream* stream = reinterpret_cast<LumoWeb_PostDataStream*>(1);
    // The stream starts as a non-null dummy, so the null afterwards proves that the getter wrote
    // it. No post data was set on this request.
    MV_LumoWebResourceRequest_GetPostData(r, &stream);
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "scheme_handler resource request donn't have upload stream."));
    h->Cancel();

    // The getters answer null handles with a value that cannot pass for a real one: the error is
    // 1, neither 0 for success nor a negative network error, and sizes, positions and the status
    // are -1.
    EXPECT_EQ(MV_LumoWebResponse_GetError(nullptr), 1);
    EXPECT_EQ(MV_LumoWebResponse_GetStatus(nullptr), -1);
    EXPECT_EQ(MV_LumoWebRequestHeaderList_GetSize(nullptr), -1);
    EXPECT_EQ(MV_LumoWebPostDataStream_GetSize(nullptr), -1);
    EXPECT_EQ(MV_LumoWebPostDataStream_GetPosition(nullptr), -1);
    EXPECT_FALSE(MV_LumoWebResourceRequest_IsMainFrame(nullptr));
    EXPECT_EQ(MV_LumoWebSchemeHandler_GetUserData(nullptr), nullptr);
    EXPECT_FALSE(MV_LumoWeb_SetSchemeHandler("unit-scheme", "A", nullptr));
    MV_LumoWeb_ReleaseString(nullptr);
    MV_LumoWebResourceHandler_DidFinish(nullptr);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "scheme_handler response handler is nullptr"));
    // An empty tag is refused inside; the call still succeeds.
    EXPECT_TRUE(MV_LumoWeb_SetSchemeHandler("unit-scheme", "", handler_));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "scheme_handler web tag is empty"));
    // Null user data keeps the old value.
    MV_LumoWebSchemeHandler_SetUserData(handler_, nullptr);
    EXPECT_EQ(MV_LumoWebSchemeHandler_GetUserData(handler_), &host_);
}

// Post-data stream: the host reads the body in its callbacks.
struct BodyReader {
    std::string body;
    std::vector<int> results;
    // Kept in the reader rather than on a callback's stack, since it must stay valid until the
    // read's callback has run. Five bytes are fewer than the six of the first element, so reads do
    // not line up with the elements.
    uint8_t buffer[5];
    // A value the stream does not report on success, so the 0 checked later proves that the init
    // callback ran.
    int init_result = 99;
};

// Each callback asks for the next piece, so one Read drives the whole body. The result is recorded
// before the early return so that the final 0 is kept too, and a result of 0 or less ends the
// chain.
void OnBodyRead(const LumoWeb_PostDataStream* stream, uint8_t* buffer, int bytes_read)
{
    auto* reader = static_cast<BodyReader*>(MV_LumoWebPostDataStream_GetUserData(stream));
    reader->results.push_back(bytes_read);
    if (bytes_read <= 0) return;
    reader->body.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(bytes_read));
    MV_LumoWebPostDataStream_Read(stream, reader->buffer, sizeof(reader->buffer));
}

// The first read is issued from here, which starts the chain in OnBodyRead.
void OnBodyInit(const LumoWeb_PostDataStream* stream, int result)
{
    auto* reader = static_cast<BodyReader*>(MV_LumoWebPostDataStream_GetUserData(stream));
    reader->init_result = result;
    MV_LumoWebPostDataStream_Read(stream, reader->buffer, sizeof(reader->buffer));
}

TEST_F(SchemeHandlerTest, PostDataStreamReadsByteAndFileElementsInOrder)
{
    KitLog log;
    std::string path = web_view_test::Root() + "/upload.bin";
    {
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before an element refers to it.
        std::ofstream(path) << "FILE-PART";
    }
    CefRefPtr<CefPostData> post = CefPostData::Create();
    for (const char* part : {"first|", "second|"}) {
        CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
        e->SetToBytes(std::strlen(part), part);
        post->AddElement(e);
    }
    CefRefPtr<CefPostDataElement> file = CefPostDataElement::Create();
    file->SetToFile(path);
    post->AddElement(file);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetMethod("POST");
    request->SetPostData(post);
    CefRefPtr<CefResourceHandler> h = Request("A", "unit-scheme://app/post", request);
    ASSERT_TRUE(h);
    std::remove(path.c_str());  // the element holds it open

    LumoWeb_PostDataStream* stream = nullptr;
    MV_LumoWebResourceRequest_GetPostData(host_.request, &stream);
    ASSERT_NE(stream, nullptr);
    BodyReader reader;
    // User data and read callback must be in place before Init: the init callback looks up the
    // reader and starts reading at once, and the entire body has been read by the time Init
    // returns.
    MV_LumoWebPostDataStream_SetUserData(stream, &reader);
    MV_LumoWebPostDataStream_SetReadCallback(stream, OnBodyRead);
    MV_LumoWebPostDataStream_Init(stream, OnBodyInit);
    EXPECT_EQ(reader.init_result, 0);
    EXPECT_EQ(reader.body, "first|second|FILE-PART");
    EXPECT_EQ(reader.results.back(), 0);
    // "first|" is 6 bytes, "second|" 7 and "FILE-PART" 9, 22 in total, with the file's size
    // included.
    EXPECT_EQ(MV_LumoWebPostDataStream_GetSize(stream), 22);
    EXPECT_EQ(MV_LumoWebPostDataStream_GetPosition(stream), 22);
    EXPECT_TRUE(MV_LumoWebPostDataStream_IsEof(stream));
    EXPECT_FALSE(MV_LumoWebPostDataStream_IsChunked(stream));
    EXPECT_FALSE(MV_LumoWebPostDataStream_IsInMemory(stream));
    std::vector<KitLog::Line> lines = log.Lines();
    // The paths depend on the test root, so only the fixed parts of the line are matched.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const KitLog::Line& l) {
        return l.text.rfind("scheme_handler file path: " , 0) == 0 && l.text.find(" real path: ") != std::string::npos;
    }));
    // After the end a read gives 0; a negative length or a null buffer reads nothing.
    size_t calls = reader.results.size();
    MV_LumoWebPostDataStream_Read(stream, reader.buffer, 5);
    EXPECT_EQ(reader.results.back(), 0);
    MV_LumoWebPostDataStream_Read(stream, reader.buffer, -1);
    MV_LumoWebPostDataStream_Read(stream, nullptr, 5);
    // Of the three calls above only the first reaches the callback, with 0 for the end. The other
    // two are dropped without one, so a host that passes bad arguments must not wait for an
    // answer.
    EXPECT_EQ(reader.results.size(), calls + 1);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "scheme_hadnler read buffer is nullptr."));
    // The stream is the caller's to destroy. This happens while reader, which it points to, is
    // still in scope.
    MV_LumoWebResourceRequest_DestroyPostData(stream);
    h->Cancel();
}

}  // namespace

// Host and framework calls on one pipe resource handler in any order: the
// framework gets exactly the pushed bytes in order (none lost or doubled,
// all of them when the host finished), and the stop callback runs at most
// once.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cef_delegate/pexa_pipe_resource_handler.h"
#include "cef_delegate/pexa_scheme_handler_factory.h"
#include "ndk/scheme_handler/lumo_web_scheme_handler.h"
#include "ndk/scheme_handler/lumo_web_scheme_objects.h"

namespace {

// OnStop gets no user pointer, so the count lives in a global, which outlasts one input and has to
// be zeroed for the next.
int g_stops = 0;

void OnStop(const LumoWeb_SchemeHandler*, const LumoWeb_ResourceRequest*) { ++g_stops; }

// Continue just records the count. The fuzzer's collect step interprets it after the outer call
// has returned, when the bookkeeping for that call is up to date.
struct Reader : public CefResourceReadCallback {
    void Continue(int n) override { results.push_back(n); }
    std::vector<int> results;
    IMPLEMENT_REFCOUNTING(Reader);
};

struct Open : public CefCallback {
    void Continue() override {}
    void Cancel() override {}
    IMPLEMENT_REFCOUNTING(Open);
};

}  // namespace

// Each pair of input bytes is an operation and its argument. Host operations go through the raw
// handle, Read and Cancel through the pipe, and after each step the bytes delivered so far are
// compared with a simple model of what was pushed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Registered once per process, under the same scheme and "F" tag that the factory and the pipe
    // below are made with, so that this pipe's stop reaches OnStop.
    static LumoWeb_SchemeHandler* handler = [] {
        LumoWeb_SchemeHandler* h = nullptr;
        MV_LumoWeb_CreateSchemeHandler(&h);
        MV_LumoWebSchemeHandler_SetOnRequestStop(h, OnStop);
        MV_LumoWeb_SetSchemeHandler("fuzz-scheme", "F", h);
        return h;
    }();
    (void)handler;
    g_stops = 0;
    CefRefPtr<MIVO::Pexa::PexaSchemeHandlerFactory> factory = MIVO::Pexa::PexaSchemeHandlerFactory::GetOrCreate("fuzz-scheme");
    auto* request = new LumoWeb_ResourceRequest(CefRequest::Create());
    CefRefPtr<MIVO::Pexa::PexaPipeResourceHandler> pipe =
        new MIVO::Pexa::PexaPipeResourceHandler(request, factory, "F", false);
    auto* handle = new LumoWeb_ResourceHandler(pipe);
    pipe->SetResourceHandlerHandle(handle);
    // The handle is a raw pointer that dies with the request, so once a stop has been counted no
    // host call may use it. The pipe is reference counted and stays usable.
    bool handle_alive = true;

    std::string pushed, delivered;
    uint8_t counter = 0;
    bool finished = false, failed = false, cancelled = false, ended = false;
    CefRefPtr<Reader> reader = new Reader();
    // A parked read is answered into this buffer later, so it must not be resized while parked is
    // set; that is why operation 3 is skipped then.
    std::vector<char> parked_buffer;
    bool parked = false;
    size_t seen_results = 0;
    // Takes in the results that arrived since the last call. Clearing parked at the first result
    // makes a second answer to the same read abort. A count of zero or less ends the body.
    auto collect = [&] {
        for (; seen_results < reader->results.size(); ++seen_results) {
            int n = reader->results[seen_results];
            if (!parked) std::abort();  // a callback without a parked read
            parked = false;
            if (n > 0) {
                if (static_cast<size_t>(n) > parked_buffer.size()) std::abort();
                delivered.append(parked_buffer.data(), static_cast<size_t>(n));
            } else {
                ended = true;
            }
        }
        if (g_stops > 0) handle_alive = false;
    };

    for (size_t i = 0; i + 1 < size && !ended; i += 2) {
        uint8_t op = data[i] % 6;
        size_t arg = data[i + 1];
        if (op == 0 && handle_alive) {
            std::string chunk;
            // Zero to eight bytes of a running counter: an argument of 20 gives two. Neighbouring
            // bytes differ, so a lost or doubled byte shows up in the comparison.
            for (size_t k = 0; k < arg % 9; ++k) chunk += static_cast<char>(counter++);
            // The call is made in any case, but data after a finish, failure or cancel is not
            // expected to reach the reader.
            if (!finished && !failed && !cancelled) pushed += chunk;
            MV_LumoWebResourceHandler_DidReceiveData(handle, reinterpret_cast<const uint8_t*>(chunk.data()),
                                                     static_cast<int64_t>(chunk.size()));
        } else if (op == 1 && handle_alive) {
            if (!failed && !cancelled) finished = true;
            MV_LumoWebResourceHandler_DidFinish(handle);
        } else if (op == 2 && handle_alive) {
            // A failure after a finish still counts, which waives the full drain at the end.
            if (!cancelled) failed = true;
            MV_LumoWebResourceHandler_DidFailWithError(handle, -static_cast<int>(arg % 4));
        } else if (op == 3 && !parked) {
            // One to seven bytes, so a chunk of eight needs more than one read.
            parked_buffer.assign(1 + arg % 7, 0);
            int n = 0;
            // True with a positive n means bytes now, true without them means the callback will
            // answer later, and false means the end.
            bool more = pipe->Read(parked_buffer.data(), static_cast<int>(parked_buffer.size()), n, reader.get());
            if (more && n > 0) {
                delivered.append(parked_buffer.data(), static_cast<size_t>(n));
            } else if (more) {
                parked = true;
            } else {
                ended = true;
            }
        } else if (op == 4) {
            cancelled = true;
            pipe->Cancel();
        } else if (op == 5 && handle_alive) {
            LumoWeb_Response* response = nullptr;
            MV_LumoWeb_CreateResponse(&response);
            MV_LumoWebResourceHandler_DidReceiveResponse(handle, response);
            MV_LumoWeb_DestroyResponse(response);
            bool now = false;
            CefRefPtr<Open> open = new Open();
            pipe->Open(CefRequest::Create(), now, open.get());
        }
        collect();
        // Delivered must be a prefix of pushed: "ab" passes against "abc", while "abcd" fails
        // because the compared part of pushed is shorter.
        if (pushed.compare(0, delivered.size(), delivered) != 0) std::abort();
        if (g_stops > 1) std::abort();
    }
    // A finished, unfailed, uncancelled body drains whole.
    if (finished && !failed && !cancelled && !ended && !parked) {
        // With 12 bytes left the reads give 5, 5 and 2, then false. The guard bounds the loop
        // should the end never come.
        std::vector<char> buffer(5);
        for (int guard = 0; guard < 100000; ++guard) {
            int n = 0;
            if (!pipe->Read(buffer.data(), 5, n, reader.get())) break;
            if (n == 0) std::abort();  // finished: nothing to wait for
            delivered.append(buffer.data(), static_cast<size_t>(n));
        }
        if (delivered != pushed) std::abort();
        if (g_stops != 1) std::abort();
    }
    if (g_stops > 1) std::abort();
    if (g_stops == 0) pipe->Cancel();  // ends the request: frees the handles
    return 0;
}

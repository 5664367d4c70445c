// Scheme-handler bodies, intercepted descriptor bodies and downloads against
// their peers in one run; the throughput ratios (peer time / subject time)
// are printed at the end.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "cef_delegate/pexa_preference_delegate.h"
#include "cef_delegate/pexa_resource_handler.h"
#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_base.h"
#include "mivo_bench/run_collector.h"
#include "ndk/scheme_handler/lumo_web_scheme_handler.h"
#include "pexa_delegate.h"
#include "pexa_download.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "vulog/testing/log_capture.h"
#include "support/loopback_listener.h"
#include "support/run_loop.h"

namespace {

// A body is 16777216 bytes, which makes 256 chunks of 65536. A download is 20971520 bytes, one
// body plus another 4 MiB of it.
constexpr size_t kBodyBytes = 16u << 20;
constexpr size_t kChunk = 64u << 10;
constexpr size_t kDownloadBytes = 20u << 20;

// Both are filled in main before the server and handler threads start and are only read
// afterwards, so those threads share them without a lock.
std::string g_dir;
std::string g_body;

// Runs the message loop until pred holds or the timeout passes. A pred that is constantly false
// turns it into a plain wait that keeps the loop turning.
bool Spin(const std::function<bool()>& pred, std::chrono::seconds timeout = std::chrono::seconds(60))
{
    return web_view_test::RunUntil(pred, timeout, std::chrono::microseconds(200));
}

// Serves "/file" (the body file) and "/download" (with Content-Disposition).
class LoopbackServer {
public:
    LoopbackServer()
    {
        // The listener, and with it port_, is ready before the thread starts, so Url() is valid as
        // soon as the constructor returns.
        fd_ = web_view_test::ListenOnLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // The shutdown wakes the thread blocked in accept4 with an error, which ends Serve;
        // closing the descriptor alone would not reliably do so, and the join could hang.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void Serve()
    {
        // Connections are served one after another, each closed after its reply. A path other than
        // /index and /download gets the body file.
        for (;;) {
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string request = web_view_test::ReadRequestHead(c);
            if (request.find("GET /index") == 0) {
                // The fixed Content-Length matches the page text: 7 + 5 + 8 = 20 bytes.
                std::string page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 20\r\n"
                                   "Connection: close\r\n\r\n<title>bench</title>";
                Write(c, page.data(), page.size());
                close(c);
                continue;
            }
            bool download = request.find("GET /download") == 0;
            size_t size = download ? kDownloadBytes : kBodyBytes;
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Access-Control-Allow-Origin: *\r\nCache-Control: no-store\r\n" +
                               std::string(download ? "Content-Disposition: attachment; filename=\"d.bin\"\r\n" : "") +
                               "Content-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n";
            Write(c, head.data(), head.size());
            // Sends g_body repeatedly up to size. The body file takes one pass; a download takes a
            // full 16 MiB pass and then the 4 MiB that min leaves.
            for (size_t sent = 0; sent < size; sent += g_body.size()) {
                Write(c, g_body.data(), std::min(g_body.size(), size - sent));
            }
            close(c);
        }
    }
    static void Write(int fd, const char* p, size_t n)
    {
        // send may take only part of the buffer, so the loop advances by what was accepted.
        // MSG_NOSIGNAL turns a connection closed by the client into an error return instead of a
        // SIGPIPE that would end the process.
        while (n > 0) {
            ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return;
            p += w, n -= static_cast<size_t>(w);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// Points at a local of main, so it is valid only while the benchmarks run there.
LoopbackServer* g_server = nullptr;
std::shared_ptr<MIVO::Pexa::PexaImpl> g_view;

void OnStart(const LumoWeb_SchemeHandler*, LumoWeb_ResourceRequest* request, const LumoWeb_ResourceHandler* handle,
             bool* intercept)
{
    *intercept = true;
    char* url = nullptr;
    MV_LumoWebResourceRequest_GetUrl(request, &url);
    // Decided before the string is released, since url is not usable after that.
    bool page = url && std::string(url).find("/index.html") != std::string::npos;
    MV_LumoWeb_ReleaseString(url);
    if (page) {
        static const char kPage[] = "<title>bench</title>";
        LumoWeb_Response* response = nullptr;
        MV_LumoWeb_CreateResponse(&response);
        MV_LumoWebResponse_SetStatus(response, 200);
        MV_LumoWebResponse_SetMimeType(response, "text/html");
        MV_LumoWebResourceHandler_DidReceiveResponse(handle, response);
        MV_LumoWeb_DestroyResponse(response);
        // sizeof counts the terminating NUL, so one is subtracted to send just the 20 characters
        // of markup.
        MV_LumoWebResourceHandler_DidReceiveData(handle, reinterpret_cast<const uint8_t*>(kPage), sizeof(kPage) - 1);
        MV_LumoWebResourceHandler_DidFinish(handle);
        return;
    }
    // The large body is produced on its own thread so that this callback can return at once. The
    // thread captures only the handle and reads g_body, which is global; request is not used
    // there.
    std::thread([handle] {
        LumoWeb_Response* response = nullptr;
        MV_LumoWeb_CreateResponse(&response);
        MV_LumoWebResponse_SetStatus(response, 200);
        MV_LumoWebResponse_SetMimeType(response, "application/octet-stream");
        MV_LumoWebResourceHandler_DidReceiveResponse(handle, response);
        MV_LumoWeb_DestroyResponse(response);
        // Chunks point straight into g_body, without a copy on this side. The min matters only if
        // kBodyBytes stops being a multiple of kChunk; now all 256 chunks are full.
        for (size_t off = 0; off < kBodyBytes; off += kChunk) {
            MV_LumoWebResourceHandler_DidReceiveData(handle, reinterpret_cast<const uint8_t*>(g_body.data()) + off,
                                                     static_cast<int64_t>(std::min(kChunk, kBodyBytes - off)));
        }
        MV_LumoWebResourceHandler_DidFinish(handle);
    }).detach();
}

// The peer of the pipe: the whole body ready at once (over 1 MiB it goes
// through the kit's loopback body server, as the pipe's body does).
class WholeBody : public CefResourceHandler {
public:
    bool Open(CefRefPtr<CefRequest>, bool& now, CefRefPtr<CefCallback>) override
    {
        // Tells CEF that the request is handled immediately, so the callback is not needed.
        now = true;
        return true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> r, int64_t& length, CefString&) override
    {
        r->SetStatus(200);
        r->SetMimeType("application/octet-stream");
        r->SetHeaderByName("Access-Control-Allow-Origin", "*", true);
        length = static_cast<int64_t>(g_body.size());
    }
    bool Read(void* out, int size, int& read, CefRefPtr<CefResourceReadCallback>) override
    {
        // Copies what fits and moves the offset on. Once offset_ reaches 16777216, n is 0, and
        // returning false with read at 0 tells CEF that the body is complete.
        size_t n = std::min(g_body.size() - offset_, static_cast<size_t>(size));
        std::memcpy(out, g_body.data() + offset_, n);
        offset_ += n;
        read = static_cast<int>(n);
        return n > 0;
    }
    void Cancel() override {}

private:
    size_t offset_ = 0;
    IMPLEMENT_REFCOUNTING(WholeBody);
};

// "/whole" the peer body, "/fd" the body file through an intercept record.
class BenchFactory : public CefSchemeHandlerFactory {
public:
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                         CefRefPtr<CefRequest> request) override
    {
        std::string url = request->GetURL().ToString();
        // Routes by substring, with the index page first. It supplies the document from which
        // /whole and /fd are fetched as same-origin requests.
        if (url.find("/index") != std::string::npos) {
            auto record = std::make_shared<MIVO::Pexa::PexaUrlResourceResponse>(
                "text/html", "utf-8", 200, "OK", std::map<std::string, std::string>{}, "<title>bench</title>");
            return new MIVO::Pexa::PexaResourceHandler(record);
        }
        if (url.find("/whole") != std::string::npos) return new WholeBody();
        if (url.find("/fd") != std::string::npos) {
            auto record = std::make_shared<MIVO::Pexa::PexaUrlResourceResponse>(
                "application/octet-stream", "", 200, "OK",
                std::map<std::string, std::string>{{"Access-Control-Allow-Origin", "*"}}, "");
            // Each request opens the file anew, because the read position belongs to the open
            // file: a shared descriptor would start the second fetch where the first one ended.
            record->PutResponseFileHandle(open((g_dir + "/body.bin").c_str(), O_RDONLY | O_CLOEXEC));
            records_.push_back(record);  // the host closes its descriptors
            return new MIVO::Pexa::PexaResourceHandler(record);
        }
        return nullptr;
    }
    ~BenchFactory() override
    {
        for (auto& r : records_) {
            if (r->GetResponseFileHandle() > 0) close(r->GetResponseFileHandle());
        }
    }

private:
    std::vector<std::shared_ptr<MIVO::Pexa::PexaUrlResourceResponse>> records_;
    IMPLEMENT_REFCOUNTING(BenchFactory);
};

// Null until the view has its delegate and browser; main waits for a non-null result before it
// runs the benchmarks.
CefRefPtr<CefBrowser> Browser()
{
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(g_view->GetDelegate());
    return delegate ? delegate->GetHandlerDelegate()->GetBrowser() : nullptr;
}

// The page fetches url whole; its byte count.
int64_t PageFetch(const std::string& url)
{
    // Stays -1 when no reply comes in time or the reply has no value, which no caller can mistake
    // for a full body. The url may be relative, in which case it resolves against the page OnPage
    // loaded.
    int64_t bytes = -1;
    bool done = false;
    CefBrowserHostBase::FromHost(Browser()->GetHost())
        ->EvaluateScript("fetch('" + url + "', {cache: 'no-store'}).then(r => r.arrayBuffer()).then(b => b.byteLength)",
                         [&](CefRefPtr<CefValue> value, const std::string&) {
                             bytes = value ? value->GetInt() : -1;
                             done = true;
                         });
    Spin([&] { return done; });
    return bytes;
}

// The page the fetches come from (same origin as what they fetch).
void OnPage(const std::string& url)
{
    // Remembers the page across calls, so repetitions of a benchmark reuse it and only a change of
    // page costs a load.
    static std::string current;
    if (current == url) return;
    current = url;
    g_view->Load(url);
    // Lets the loop run for a second so the page can load. Callers do this before their timed
    // loop, so it is not measured.
    Spin([] { return false; }, std::chrono::seconds(1));
}

// Loads the page off the clock, then times whole fetches. Any byte count other than kBodyBytes
// marks the run as an error, so a truncated body cannot pass as a fast one.
void Fetches(benchmark::State& state, const std::string& page, const std::string& url)
{
    OnPage(page);
    for (auto _ : state) {
        if (PageFetch(url) != static_cast<int64_t>(kBodyBytes)) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
// OnStart treats any path without /index.html as the large body, so /pipe needs no case of its own
// there.
void BM_PipeHandlerBody(benchmark::State& state) { Fetches(state, "mivo-bench://app/index.html", "/pipe"); }
void BM_FulfillBody(benchmark::State& state) { Fetches(state, "https://bench.test.invalid/index", "/whole"); }
void BM_DescriptorBody(benchmark::State& state) { Fetches(state, "https://bench.test.invalid/index", "/fd"); }
void BM_LoopbackFileBody(benchmark::State& state) { Fetches(state, g_server->Url("/index"), "/file"); }

// Descriptor body and loopback file in alternating pairs from one page (the
// descriptor fetch is the cross-origin one), so that load changes hit both
// sides alike; each side's fastest and slowest fetch are kept.
struct PairTimes {
    // Index 0 is the descriptor body and index 1 the loopback file, the order of urls in the
    // benchmark and of the ratio in main. The huge starting value lets the first fetch set the
    // fastest time.
    double fastest[2] = {1e30, 1e30};
    double slowest[2] = {0, 0};
    int pairs = 0;
};
PairTimes g_pairs;

void BM_DescriptorVsLoopbackPairs(benchmark::State& state)
{
    OnPage(g_server->Url("/index"));
    const std::string urls[2] = {"https://bench.test.invalid/fd", "/file"};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            // With pairs at 0 the sides run 0, 1; with pairs at 1 they run 1, 0. Over nine pairs
            // the descriptor goes first five times.
            int side = (g_pairs.pairs + k) % 2;  // alternate which goes first
            auto start = std::chrono::steady_clock::now();
            if (PageFetch(urls[side]) != static_cast<int64_t>(kBodyBytes)) state.SkipWithError("short body");
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            g_pairs.fastest[side] = std::min(g_pairs.fastest[side], seconds);
            g_pairs.slowest[side] = std::max(g_pairs.slowest[side], seconds);
        }
        ++g_pairs.pairs;
    }
    // Each iteration fetches two bodies, so nine iterations count 18 x 16777216 = 301989888 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kBodyBytes));
}

// Stays at -1 while a download has not reached one of the states OnUpdate records.
// BM_BrowserDownload waits on it and accepts only 1 as success.
std::atomic<int> g_state{-1};

void OnBefore(PexaDownloadItem* item, BeforeDownloadCallbackWrapper* wrapper)
{
    // The wrapper is used to continue the download before it is destroyed; this callback disposes
    // of both objects it receives.
    WebDownload_Continue(wrapper, (g_dir + "/download.bin").c_str());
    DestroyBeforeDownloadCallbackWrapper(wrapper);
    WebDownloadItem_Destroy(item);
}

void OnUpdate(PexaDownloadItem* item, DownloadItemCallbackWrapper* wrapper)
{
    int s = WebDownloadItem_GetState(item);
    // Other states are ignored, so the benchmark keeps waiting through intermediate updates.
    if (s == 1 || s == 2 || s == 3) g_state = s;
    DestroyDownloadItemCallbackWrapper(wrapper);
    WebDownloadItem_Destroy(item);
}

void BM_BrowserDownload(benchmark::State& state)
{
    for (auto _ : state) {
        // Reset before the start; otherwise the 1 left by the previous iteration would end the
        // wait immediately.
        g_state = -1;
        WebDownloader_StartDownload(static_cast<int32_t>(g_view->GetPexaId()), g_server->Url("/download").c_str());
        if (!Spin([] { return g_state >= 1; }) || g_state != 1) state.SkipWithError("download failed");
        // Removing the target makes each iteration write a new file. It happens inside the timed
        // loop, as it does in the curl peer.
        std::remove((g_dir + "/download.bin").c_str());
    }
}

void BM_CurlDownload(benchmark::State& state)
{
    std::string command = "curl -s -o " + g_dir + "/curl.bin " + g_server->Url("/download");
    for (auto _ : state) {
        // Each iteration starts a shell and a curl process, and that start-up is part of the
        // peer's measured time.
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
        std::remove((g_dir + "/curl.bin").c_str());
    }
}

void PrintThroughputRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer,
                          double minimum)
{
    const auto* s = c.Find(subject);
    const auto* p = c.Find(peer);
    // A benchmark filter on the command line can leave out either side, which is reported as not
    // measured.
    if (!s || !p) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    // Peer time over subject time, so higher is better for the subject. A peer at 0.17 s and a
    // subject at 0.20 s give 0.85, which is ok against a minimum of 0.8 and UNDER against 0.9. The
    // verdict is only printed; the exit code does not depend on it.
    double ratio = p->GetAdjustedRealTime() / s->GetAdjustedRealTime();
    std::printf("throughput ratio %s vs %s = %.3f (minimum %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, minimum,
                ratio >= minimum ? "ok" : "UNDER");
}

}  // namespace

// The iteration and repetition counts become part of the run names that main looks up, so a change
// here needs the same change in those strings. Real time is used because much of the work happens
// on other threads and in other processes, which the main thread's CPU time would miss.
BENCHMARK(BM_PipeHandlerBody)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FulfillBody)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_DescriptorBody)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_LoopbackFileBody)->UseRealTime()->Iterations(5)->Repetitions(3);
// Has no repetitions, since g_pairs gathers the times itself and main prints from it instead of
// from the collector.
BENCHMARK(BM_DescriptorVsLoopbackPairs)->UseRealTime()->Iterations(9);
BENCHMARK(BM_BrowserDownload)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_CurlDownload)->UseRealTime()->Iterations(3)->Repetitions(3);

int main(int argc, char** argv)
{
    MIVO::testing::LogCapture capture;
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/scheme_handler_bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_dir = pattern;
    g_body.resize(kBodyBytes);
    // Fills the body with varying bytes instead of one repeated value: index 1 gives 131 >> 7 = 1,
    // index 100 gives 13100 >> 7 = 102.
    for (size_t i = 0; i < g_body.size(); ++i) g_body[i] = static_cast<char>((i * 131) >> 7);
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before anything opens it.
    std::ofstream(g_dir + "/body.bin", std::ios::binary) << g_body;

    // CEF takes custom schemes during its initialization, so this comes before
    // InitializeWebEngine.
    MV_LumoWeb_RegisterCustomSchemes("mivo-bench", 1 | 16 | 64);
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    Spin([] { return false; }, std::chrono::seconds(0));
    // The comma makes both calls the loop body: 300 turns of the message loop with a pause of at
    // least 1 ms after each, so at least 300 ms in all.
    for (int i = 0; i < 300; ++i) CefDoMessageLoopWork(), std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LumoWeb_SchemeHandler* handler = nullptr;
    MV_LumoWeb_CreateSchemeHandler(&handler);
    MV_LumoWebSchemeHandler_SetOnRequestStart(handler, OnStart);
    MV_LumoWeb_SetSchemeHandler("mivo-bench", "bench", handler);
    CefRegisterSchemeHandlerFactory("https", "bench.test.invalid", new BenchFactory());
    LoopbackServer server;
    g_server = &server;

    // Only supplies an address for the surface info. It is static so that the address stays valid
    // for as long as the view may hold it.
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 360;
    info.height = 640;
    // Accepts every frame without looking at its pixels, so output adds next to nothing to the
    // measured times.
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    CreatePexa(info, g_view);
    g_view->GetPreference()->PutJavaScriptEnabled(true);
    SetWebTag(static_cast<int32_t>(g_view->GetPexaId()), "bench");
    Spin([] { return Browser() != nullptr; });
    WebDownloadDelegateCallback* callback = nullptr;
    WebDownloader_CreateDownloadDelegateCallback(&callback);
    WebDownloader_SetDownloadBeforeStart(callback, OnBefore);
    WebDownloader_SetDownloadDidUpdate(callback, OnUpdate);
    WebDownloadManager_PutDownloadCallback(callback);

    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintThroughputRatio(collector, "BM_PipeHandlerBody/iterations:5/repeats:3/real_time_median",
                         "BM_FulfillBody/iterations:5/repeats:3/real_time_median", 0.8);
    PrintThroughputRatio(collector, "BM_DescriptorBody/iterations:5/repeats:3/real_time_median",
                         "BM_LoopbackFileBody/iterations:5/repeats:3/real_time_median", 0.9);
    // Zero pairs means the benchmark was filtered out, and the divisions below would have no times
    // to work on. The spread is slowest over fastest minus one: 0.060 s against 0.050 s prints 20
    // %.
    if (g_pairs.pairs > 0) {
        double ratio = g_pairs.fastest[1] / g_pairs.fastest[0];
        std::printf("throughput ratio descriptor body vs loopback file, fastest of %d interleaved pairs = %.3f "
                    "(minimum 0.90) %s; spread descriptor %.0f %%, loopback %.0f %%\n",
                    g_pairs.pairs, ratio, ratio >= 0.9 ? "ok" : "UNDER",
                    100 * (g_pairs.slowest[0] / g_pairs.fastest[0] - 1), 100 * (g_pairs.slowest[1] / g_pairs.fastest[1] - 1));
    }
    PrintThroughputRatio(collector, "BM_BrowserDownload/iterations:3/repeats:3/real_time_median",
                         "BM_CurlDownload/iterations:3/repeats:3/real_time_median", 0.9);
    // The view is destroyed and its last global reference dropped before CefShutdown, which
    // requires that browsers are gone. The scheme handler is cleared and destroyed only after the
    // shutdown, when no more requests can reach it.
    g_view->OnDestroy();
    g_view.reset();
    Spin([] { return false; }, std::chrono::seconds(0));
    CefShutdown();
    MV_LumoWeb_ClearSchemeHandlers("bench");
    MV_LumoWeb_DestroySchemeHandler(handler);
    g_server = nullptr;
    std::remove((g_dir + "/body.bin").c_str());
    // rmdir removes only an empty directory, so body.bin goes first; the download benchmarks
    // delete their own files.
    rmdir(g_dir.c_str());
    return 0;
}

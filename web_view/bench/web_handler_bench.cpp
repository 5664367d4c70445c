// The handler path against its bare peers, in one run; the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_key_code_tables.h"
#include "devtools/message.h"
#include "include/cef_app.h"
#include "kit/browser_host_core.h"
#include "mivo_bench/pairs.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/loopback_listener.h"
#include "support/run_loop.h"
#include "vulog/testing/log_capture.h"
#include "zentri_adapter.h"

namespace {

using K = MIVO::Pexa::ZentriAdapter::KeyEvent;

// Recorded console events of a page, as the browser sends them.
std::vector<devtools::Message> ConsoleEvents()
{
    // The text of each event is parsed once here, before the clock starts, so a block times what
    // OnProtocolEvent does with a ready message and not the JSON parsing.
    std::vector<devtools::Message> events;
    for (int i = 0; i < 64; ++i) {
        devtools::Message m;
        // Multiples of three are warnings: i = 0, 3, ... 63 gives 22 warnings among the 64 events,
        // and the other 42 are logs. Both levels therefore pass through the timed path.
        std::string text = "{\"method\":\"Runtime.consoleAPICalled\",\"params\":{\"type\":\"" +
                           std::string(i % 3 ? "log" : "warning") + "\",\"args\":[{\"type\":\"string\",\"value\":\"line " +
                           std::to_string(i) +
                           "\"}],\"stackTrace\":{\"callFrames\":[{\"url\":\"https://page.test.invalid/app.js\","
                           "\"lineNumber\":" + std::to_string(i) + "}]}}}";
        std::string error;
        devtools::ParseMessage(text, &m, &error);
        events.push_back(m);
    }
    return events;
}

// The host at the far end of the handler path. It only hands the message's data pointer to
// DoNotOptimize, so the compiler must produce the log it is given, and it answers true as
// EmptyClient does, so both sides end in the same result.
class ConsumingHost : public MIVO::Pexa::PexaHandler {
public:
    bool OnConsoleMessage(const MIVO::Pexa::PexaConsoleLog& log) override
    {
        benchmark::DoNotOptimize(log.message.data());
        return true;
    }
};

// The peer: a client whose display handler takes every message and does
// nothing with it.
class EmptyClient : public CefClient, public CefDisplayHandler {
public:
    // The client is its own display handler, so the reference returned counts on the same object
    // and no second allocation enters the comparison.
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    bool OnConsoleMessage(CefRefPtr<CefBrowser>, int, const CefString&, const CefString&, int) override { return true; }
    IMPLEMENT_REFCOUNTING(EmptyClient);
};

// Adds nothing but a public constructor, so a bench can build a host straight from CreateParams
// and feed it events by hand. Both sides of the pair use this class and differ only in
// params.client.
class DetachedHost : public CefBrowserHostCore {
public:
    explicit DetachedHost(const CreateParams& params) : CefBrowserHostCore(params) {}
};

// The host handler's path against the empty client's, in alternating blocks
// of events: one after the other, each side met the machine in another state
// (the row read 0.77-1.05 alone and 1.27-1.41 inside the whole run).
void BM_ConsolePairs(benchmark::State& state)
{
    // Events per timed block. 2,000 is 31 rounds of the 64 events plus 16, so the first 16 events
    // run 32 times in a block and the rest 31 times, alike on both sides.
    constexpr int kBlock = 2000;
    std::vector<devtools::Message> events = ConsoleEvents();
    auto delegate = MIVO::Pexa::PexaHandlerDelegate::Create(nullptr, nullptr, nullptr, true, nullptr);
    delegate->RegisterPexaHandler(std::make_shared<ConsumingHost>());
    CefBrowserHostCore::CreateParams handled;
    handled.client = delegate.get();
    CefRefPtr<DetachedHost> to_host = new DetachedHost(handled);
    CefBrowserHostCore::CreateParams empty;
    empty.client = new EmptyClient();
    CefRefPtr<DetachedHost> to_empty = new DetachedHost(empty);
    // Builds a callable without running it: the clock starts only when the callable is called, and
    // it returns the block's seconds. The host is captured by value, which keeps a reference for
    // as long as the callable lives; the events are shared by reference and must outlive it.
    auto block = [&](CefRefPtr<DetachedHost> host) {
        return [&events, host] {
            auto start = std::chrono::steady_clock::now();
            // The index wraps over the recorded events: i = 64 reads events[0] again, and the last
            // one, i = 1999, reads events[15].
            for (int i = 0; i < kBlock; ++i) host->OnProtocolEvent(events[static_cast<size_t>(i) % events.size()]);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) pairs.Pair(block(to_host), block(to_empty));
    MIVO::bench::ReportPairs(state, pairs);
}

// The codes 0 to 255, those with a mapping and those without. Both lookup rows step through this
// same sequence, and its length must stay 256 because they wrap the index with a mask.
std::vector<int32_t> KeySequence()
{
    std::vector<int32_t> keys;
    for (int32_t code = 0; code < 256; ++code) keys.push_back(code);
    return keys;
}

void BM_ConvertInputCode(benchmark::State& state)
{
    std::vector<int32_t> keys = KeySequence();
    size_t i = 0;
    // The mask replaces a modulo, so the wrap costs next to nothing beside the lookup: i = 256
    // reads keys[0] again. It works only for a length that is a power of two.
    for (auto _ : state) benchmark::DoNotOptimize(MIVO::Pexa::ConvertInputCode("keycode", keys[i++ & 255]));
}

void BM_BareHashMapLookup(benchmark::State& state)
{
    // The peer's table is filled from ConvertInputCode itself, so both rows give the same answer
    // for each code and only the way of finding it differs.
    std::unordered_map<int32_t, int32_t> table;
    for (int32_t code = 0; code < 256; ++code) {
        int32_t v = MIVO::Pexa::ConvertInputCode("keycode", code);
        // A code that converts to -1 is left out of the table, so its lookup is a miss and yields
        // the same -1 below.
        if (v != -1) table[code] = v;
    }
    std::vector<int32_t> keys = KeySequence();
    size_t i = 0;
    for (auto _ : state) {
        auto it = table.find(keys[i++ & 255]);
        benchmark::DoNotOptimize(it == table.end() ? -1 : it->second);
    }
}

// Waits for a condition with a limit of 30 seconds unless the caller gives another; the result
// tells whether the condition came true, which Navigate turns into an error of the row.
bool Spin(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(30))
{
    return web_view_test::RunUntil(done, timeout, std::chrono::microseconds(100));
}

// Every GET of "/<name>" gets a page titled <name>.
class TitleServer {
public:
    TitleServer()
    {
        // The socket listens and port_ is filled before the thread starts, so Serve finds a valid
        // descriptor and Url can be used as soon as the constructor returns.
        fd_ = web_view_test::ListenOnLoopback(&port_, 64);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TitleServer()
    {
        // On Linux, shutdown wakes the accept4 that Serve blocks in, which then fails and ends the
        // thread. A close alone would leave it blocked, and the join would not return.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

private:
    void Serve()
    {
        // One thread answers one connection at a time, so a slow request holds up the next one.
        for (;;) {
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string request = web_view_test::ReadRequestHead(c);
            // Cuts the name out of the request line. In "GET /paused7 HTTP/1.1" the " /" is at 3
            // and the next space at 12, so the name is the 7 characters from 5 on, "paused7". A
            // head without both marks gives an empty name and still gets an answer.
            size_t start = request.find(" /");
            size_t end = start == std::string::npos ? std::string::npos : request.find(' ', start + 2);
            std::string name = end == std::string::npos ? "" : request.substr(start + 2, end - start - 2);
            std::string body = "<title>" + name + "</title>";
            // no-store keeps a page from being answered out of the cache, and Connection: close
            // matches the loop, which reads a single request from each connection and then closes
            // it.
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            (void)send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A host that lets every navigation go on.
class NavigatingHost : public MIVO::Pexa::PexaHandler {
public:
    bool ShouldOverrideNavigation(std::shared_ptr<MIVO::Pexa::PexaUrlResourceRequest> request) override
    {
        benchmark::DoNotOptimize(request->Url().data());
        // Relaxed order is enough: the number is a plain tally that publishes no other data.
        asked.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::atomic<int> asked{0};
};

// Not owned: points to the server on main's stack. It is set before the benchmarks run, since
// Navigate builds its URLs from it.
TitleServer* g_server = nullptr;
std::shared_ptr<MIVO::Pexa::PexaImpl> g_paused_view;  // with a host handler: documents pause for it
std::shared_ptr<MIVO::Pexa::PexaImpl> g_plain_view;   // none: nothing is intercepted

// Creates one 360 x 640 view. The result is null if creation leaves the pointer unset, and the
// callers test for that.
std::shared_ptr<MIVO::Pexa::PexaImpl> MakeView()
{
    // Static, so the address stays valid after this function returns, as long as a view may hold
    // it. Both views are given the same byte.
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 360;
    info.height = 640;
    // Accepts each frame and drops it, so the navigation rows carry no cost of a host that copies
    // pixels.
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    std::shared_ptr<MIVO::Pexa::PexaImpl> view;
    CreatePexa(info, view);
    return view;
}

// Load to the new page's title, a new URL each time.
void Navigate(benchmark::State& state, MIVO::Pexa::PexaImpl* view, const char* tag)
{
    if (!view) {
        state.SkipWithError("no web view");
        return;
    }
    // Shared by both rows and all their repetitions, so no title comes twice. A repeated title
    // could satisfy the wait below while the previous page is still shown, and the load would seem
    // to take no time.
    static int serial = 0;
    for (auto _ : state) {
        std::string name = std::string(tag) + std::to_string(++serial);
        view->Load(g_server->Url(name));
        // The server titles a page with the name in its URL, so serial 7 under the tag "paused"
        // loads /paused7 and the wait ends when the view's title reads "paused7".
        if (!Spin([&] { return view->Title() == name; })) {
            state.SkipWithError("navigation did not finish");
            return;
        }
    }
}

void BM_NavigationWithBrowsePause(benchmark::State& state) { Navigate(state, g_paused_view.get(), "paused"); }
void BM_NavigationWithoutInterception(benchmark::State& state) { Navigate(state, g_plain_view.get(), "plain"); }

// Also part of the run names that PrintRatio looks up, so registration and lookup have to use the
// same constant.
constexpr int kRepetitions = 9;

// The fastest repetition of each (the machine's load only ever adds time),
// by CPU time per iteration.
void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double limit,
                const std::string& suffix = "/repeats:" + std::to_string(kRepetitions),
                double (benchmark::BenchmarkReporter::Run::*time)() const =
                    &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime)
{
    using Run = benchmark::BenchmarkReporter::Run;
    // A run is found by its full name, for instance "BM_ConvertInputCode/repeats:9". The suffix
    // has to follow the options of the BENCHMARK line; a name that does not match gives no run and
    // the row prints "not measured".
    const Run* s = c.Fastest(subject + suffix, time);
    const Run* p = c.Fastest(peer + suffix, time);
    if (!s || !p || (p->*time)() <= 0) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    // Time of the subject over time of the peer, so lower is better: 11 ns against 10 ns is 1.100
    // and passes a limit of 1.20, while 13 ns against 10 ns is 1.300 and prints OVER.
    double ratio = (s->*time)() / (p->*time)();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

// No repetitions here: the alternation happens inside the run, one pair of blocks per iteration,
// 300 in all.
BENCHMARK(BM_ConsolePairs)->UseRealTime()->Iterations(300);
BENCHMARK(BM_ConvertInputCode)->Repetitions(kRepetitions);
BENCHMARK(BM_BareHashMapLookup)->Repetitions(kRepetitions);
// Wall time: the pause is a wait for the UI thread, not CPU.
BENCHMARK(BM_NavigationWithBrowsePause)->UseRealTime()->Iterations(20)->Repetitions(kRepetitions);
// The same fixed count as the paused row, 9 x 20 = 180 navigations each, so both views do equal
// work.
BENCHMARK(BM_NavigationWithoutInterception)->UseRealTime()->Iterations(20)->Repetitions(kRepetitions);

int main(int argc, char** argv)
{
    // Log records go to a socket of this process, not to the machine's daemon.
    MIVO::testing::LogCapture capture;
    // Repetitions of subject and peer interleaved, so that a change of the
    // machine's load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    // A named string, because args keeps a pointer into it that must stay valid through
    // Initialize. It goes right behind the program name, ahead of the flags given on the command
    // line.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    TitleServer server;
    g_server = &server;
    g_paused_view = MakeView();
    g_plain_view = MakeView();
    auto host = std::make_shared<NavigatingHost>();
    // The handler is the one difference between the two views, and it is set before the first load
    // so that this load takes the same path as the measured ones.
    if (g_paused_view) g_paused_view->SetPexaHandler(host);
    // A first load each: start-up is not what is measured.
    for (auto* view : {g_paused_view.get(), g_plain_view.get()}) {
        if (!view) continue;
        view->Load(server.Url("warm"));
        Spin([&] { return view->Title() == "warm"; });
    }
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\nratios of the fastest of %d interleaved repetitions\n", kRepetitions);
    MIVO::bench::PrintPairs(collector, "BM_ConsolePairs",
                            "console to host handler / empty client (blocks of 2,000 events)", 1.2);
    PrintRatio(collector, "BM_ConvertInputCode", "BM_BareHashMapLookup", 1.2);
    // The navigation rows have fixed iterations and real time, which the library adds to the run
    // name, so the default suffix would not find them. The time member is switched to match.
    PrintRatio(collector, "BM_NavigationWithBrowsePause", "BM_NavigationWithoutInterception", 1.3,
               "/iterations:20/repeats:" + std::to_string(kRepetitions) + "/real_time",
               &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    // Each paused navigation asked the host once.
    std::printf("navigations the host was asked about: %d\n", host->asked.load());
    for (auto* view : {g_paused_view.get(), g_plain_view.get()}) {
        // Views are destroyed and their references dropped before CefShutdown, which ends the
        // engine they run on. The server is a local of main and so goes last, after the engine has
        // stopped asking it for pages.
        if (view) view->OnDestroy();
    }
    g_paused_view.reset();
    g_plain_view.reset();
    Spin([] { return false; }, std::chrono::seconds(0));
    g_server = nullptr;
    CefShutdown();
    return 0;
}

// The input path into a real page against the bare protocol, and the frame
// path against a plain copy, in one run; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "cef_delegate/pexa_render_handler.h"
#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_base.h"
#include "mivo_bench/run_collector.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/test_pages.h"
#include "support/test_root.h"
#include "vulog/testing/log_capture.h"
#include "zentri_adapter.h"

namespace {

using Clock = std::chrono::steady_clock;
using K = MIVO::Pexa::ZentriAdapter::KeyEvent;

// Makes the page's answers visible to the benchmarks. The page's script logs "t" for a touchstart
// and "k" for a keydown, and each such log raises one counter that Measure and InputPairs wait on.
class CountingHandler : public MIVO::Pexa::PexaHandler {
public:
    std::atomic<int> touches{0};
    std::atomic<int> keys{0};
    bool OnConsoleMessage(const MIVO::Pexa::PexaConsoleLog& log) override
    {
        // The comparison is exact, so any other console output of the page leaves both counters
        // alone.
        if (log.message == "t") ++touches;
        if (log.message == "k") ++keys;
        return true;
    }
};

// What the benchmarks need of the one page: pexa is the way in for the host's input, host is the
// way in for bare protocol commands to the same browser, and handler counts the answers to both.
struct Page {
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    std::shared_ptr<CountingHandler> handler;
    CefRefPtr<CefBrowserHostBase> host;
};
// Not owned: points to the Page on main's stack, and is set only after a key has been seen to
// reach the document.
Page* g_page = nullptr;

// Runs the CEF message loop on the calling thread until the condition holds. It does not sleep
// between rounds, so an answer is seen without a poll interval added to its latency. The condition
// is tested first: one that already holds returns true with no loop work done, even when the
// timeout is zero.
bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    auto deadline = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() > deadline) return false;
        CefDoMessageLoopWork();
    }
    return true;
}

// Runs one input and waits for the page's answer; the time is wall time.
template <typename Send>
void Measure(benchmark::State& state, std::atomic<int>& counter, Send send)
{
    if (!g_page) {
        state.SkipWithError("no page");
        return;
    }
    for (auto _ : state) {
        // Read before the input is sent, so an answer that arrives while send is still running
        // counts too. With the counter at 7, the wait ends when it reaches 8.
        int before = counter.load();
        auto start = Clock::now();
        send();
        if (!RunUntil([&] { return counter.load() > before; })) {
            state.SkipWithError("the page did not answer");
            return;
        }
        // The rows are registered with UseManualTime, so this value is the time reported: from
        // just before the send until the answer was seen.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// The release belongs to the input: without it the next press would not begin a new touch. The
// page listens for touchstart only, so one call raises the counter by one.
void HostTouch()
{
    g_page->pexa->OnTouchPress(0, 100, 100, false);
    g_page->pexa->OnTouchRelease(0, 100, 100, false);
}

void RawTouch()
{
    // The protocol wants the active points with touchStart and an empty list with touchEnd, hence
    // the single point in the first command and the empty array in the second.
    devtools::Json point = {{"x", 50}, {"y", 50}, {"id", 0}};
    g_page->host->Send("Input.dispatchTouchEvent", {{"type", "touchStart"}, {"touchPoints", {point}}});
    g_page->host->Send("Input.dispatchTouchEvent", {{"type", "touchEnd"}, {"touchPoints", devtools::Json::array()}});
}

// Action 0 and then action 1 of the same key, the counterpart of the rawKeyDown and keyUp that
// RawKey sends. The page logs the keydown alone, so the pair gives one answer.
void HostKey()
{
    g_page->pexa->SendKeyEvent(K::KEYCODE_A, 0);
    g_page->pexa->SendKeyEvent(K::KEYCODE_A, 1);
}

void RawKey()
{
    // rawKeyDown raises the page's keydown event without the text input that a keyDown carrying
    // text would bring, and keydown is all the page listens for.
    g_page->host->Send("Input.dispatchKeyEvent", {{"type", "rawKeyDown"}, {"windowsVirtualKeyCode", 65}, {"key", "a"}});
    g_page->host->Send("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"windowsVirtualKeyCode", 65}, {"key", "a"}});
}

void BM_TouchPressToTouchstart(benchmark::State& state) { Measure(state, g_page->handler->touches, HostTouch); }
void BM_RawDispatchTouchEvent(benchmark::State& state) { Measure(state, g_page->handler->touches, RawTouch); }
void BM_SendKeyEventToKeydown(benchmark::State& state) { Measure(state, g_page->handler->keys, HostKey); }
void BM_RawDispatchKeyEvent(benchmark::State& state) { Measure(state, g_page->handler->keys, RawKey); }

// A row's figure: pairs of one input each way, back to back (which goes
// first alternates), the median of the pairs' ratios subject / peer. Runs
// of one side and then the other met the machine in different states and
// moved the ratio by a third between runs.
void InputPairs(benchmark::State& state, std::atomic<int>& counter, void (*subject)(), void (*peer)())
{
    if (!g_page) {
        state.SkipWithError("no page");
        return;
    }
    // One iteration makes 300 pairs, and each side goes first in 150 of them.
    constexpr int kPairs = 300;
    // Sends one input and returns the seconds until its answer. A timeout is reported as -1.0,
    // which no real interval of a steady clock can be, so the caller needs no second result.
    auto answer = [&](void (*send)()) {
        int before = counter.load();
        auto start = Clock::now();
        send();
        if (!RunUntil([&] { return counter.load() > before; })) return -1.0;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        ratios.clear();
        for (int i = 0; i < kPairs; ++i) {
            double s = 0, p = 0;
            // Even pairs start with the subject and odd ones with the peer, so whatever the first
            // input leaves behind for the second one weighs on both sides alike.
            if (i % 2 == 0) {
                s = answer(subject);
                p = answer(peer);
            } else {
                p = answer(peer);
                s = answer(subject);
            }
            // One missing answer ends the whole row before the counter is set, so no median is
            // taken from a partial set of pairs.
            if (s < 0 || p < 0) {
                state.SkipWithError("the page did not answer");
                return;
            }
            // A peer time of zero cannot be divided by, so that pair is dropped and the median
            // comes from the others.
            if (p > 0) ratios.push_back(s / p);
        }
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    // The median needs the sort above. For an even count this takes the upper of the two middle
    // values: of 1.0, 1.1, 1.2 and 1.3 it is index 2, the 1.2. With 300 ratios it is index 150.
    state.counters["subject_over_peer"] = ratios[ratios.size() / 2];
}

void BM_TouchPairs(benchmark::State& state) { InputPairs(state, g_page->handler->touches, HostTouch, RawTouch); }
void BM_KeyPairs(benchmark::State& state) { InputPairs(state, g_page->handler->keys, HostKey, RawKey); }

// A frame of four bytes per pixel is 1080 x 2340 x 4 = 10,108,800 bytes, the size that each copy
// in the frame rows moves.
constexpr int kFrameWidth = 1080, kFrameHeight = 2340;

void BM_OnPaintToFrameCallback(benchmark::State& state)
{
    // Both buffers are written when they are built, so their first page faults fall before the
    // timed loop. The cast makes the product a size_t from the first factor on.
    std::vector<char> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 1);
    std::vector<char> out(frame.size());
    CefRefPtr<MIVO::Pexa::PexaRenderHandler> handler = MIVO::Pexa::PexaRenderHandler::Create();
    MIVO::Pexa::PexaScreenInfo info;
    info.display_ratio = 3;
    handler->SetScreenInfo(info);
    // Has to agree with the width and height given to OnPaint below, and with the size of both
    // buffers, since the callback copies as many bytes as the reported size calls for.
    handler->SetViewSize(kFrameWidth, kFrameHeight);
    // The host's callback copies the frame out, as a host would.
    handler->RegisterRenderCb([&](const char* buffer, uint32_t w, uint32_t h) {
        std::memcpy(out.data(), buffer, static_cast<size_t>(w) * h * 4);
    });
    for (auto _ : state) {
        // OnPaint is called directly, with a null browser and an empty list of dirty rectangles,
        // so the row holds the handler and the callback's copy but no rendering of a page.
        handler->OnPaint(nullptr, PET_VIEW, {}, frame.data(), kFrameWidth, kFrameHeight);
        benchmark::DoNotOptimize(out.data());
    }
}

// The peer is one memcpy of the same number of bytes, the least that handing a frame to a host's
// own buffer can cost.
void BM_PlainFrameCopy(benchmark::State& state)
{
    std::vector<char> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 1);
    std::vector<char> out(frame.size());
    for (auto _ : state) {
        std::memcpy(out.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(out.data());
    }
}

// The frame row's figure. Each 10 MB copy moves by tens of per cent with
// the machine's memory traffic, so runs of one side and then the other
// compare two different machines: here each pair times one frame through
// the handler and one plain copy back to back (which goes first alternates)
// and the row is the median of the pairs' ratios.
void BM_FramePathPairs(benchmark::State& state)
{
    constexpr int kPairs = 400;
    std::vector<char> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 1);
    // Both sides write the same buffer: two buffers of 10 MB may differ in
    // how much of them huge pages back, which moved the ratio by 5 % from
    // run to run.
    std::vector<char> out(frame.size());
    CefRefPtr<MIVO::Pexa::PexaRenderHandler> handler = MIVO::Pexa::PexaRenderHandler::Create();
    MIVO::Pexa::PexaScreenInfo info;
    info.display_ratio = 3;
    handler->SetScreenInfo(info);
    handler->SetViewSize(kFrameWidth, kFrameHeight);
    handler->RegisterRenderCb([&](const char* buffer, uint32_t w, uint32_t h) {
        std::memcpy(out.data(), buffer, static_cast<size_t>(w) * h * 4);
    });
    // Takes any callable and returns its seconds. Both sides go through this one helper, so the
    // cost of reading the clock is the same for each.
    auto time = [](auto&& work) {
        auto start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        ratios.clear();
        for (int i = 0; i < kPairs; ++i) {
            auto subject = [&] {
                handler->OnPaint(nullptr, PET_VIEW, {}, frame.data(), kFrameWidth, kFrameHeight);
                benchmark::DoNotOptimize(out.data());
            };
            auto peer = [&] {
                std::memcpy(out.data(), frame.data(), frame.size());
                benchmark::DoNotOptimize(out.data());
            };
            double s = 0, p = 0;
            if (i % 2 == 0) {
                s = time(subject);
                p = time(peer);
            } else {
                p = time(peer);
                s = time(subject);
            }
            // The other way round than in InputPairs: plain copy over handler, so higher is better
            // and 1.0 means the handler adds nothing. A copy of 1.9 ms against 2.0 ms through the
            // handler gives 0.95.
            if (s > 0) ratios.push_back(p / s);
        }
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    // PrintPairs looks the figure up by this counter name, so the two strings must stay equal.
    state.counters["peer_over_subject"] = ratios[ratios.size() / 2];
}

void PrintPairs(const MIVO::bench::RunCollector& c, const std::string& run, const std::string& counter,
                const char* row, const char* relation, double limit)
{
    double ratio = c.Counter(run, counter);
    // A ratio of two measured times is above zero, so zero or less is taken as a row without a
    // figure.
    if (ratio <= 0) {
        std::printf("ratio %s: not measured\n", row);
        return;
    }
    // The first character of the relation picks the test as well as appearing in the output. With
    // "<=" and 1.3 a ratio of 1.25 is ok; with ">=" and 0.95 a ratio of 0.93 prints OUT.
    bool ok = relation[0] == '<' ? ratio <= limit : ratio >= limit;
    std::printf("ratio %s, median of alternating pairs = %.3f (%s %.2f) %s\n", row, ratio, relation, limit,
                ok ? "ok" : "OUT");
}

}  // namespace

BENCHMARK(BM_TouchPressToTouchstart)->UseManualTime()->Iterations(200)->Repetitions(3);
BENCHMARK(BM_RawDispatchTouchEvent)->UseManualTime()->Iterations(200)->Repetitions(3);
BENCHMARK(BM_SendKeyEventToKeydown)->UseManualTime()->Iterations(200)->Repetitions(3);
BENCHMARK(BM_RawDispatchKeyEvent)->UseManualTime()->Iterations(200)->Repetitions(3);
BENCHMARK(BM_OnPaintToFrameCallback)->Repetitions(3);
BENCHMARK(BM_PlainFrameCopy)->Repetitions(3);
// A single iteration is enough because the pairs are looped inside it. The count becomes part of
// the run name, "BM_TouchPairs/iterations:1", which main uses for the lookup.
BENCHMARK(BM_TouchPairs)->Iterations(1);
BENCHMARK(BM_KeyPairs)->Iterations(1);
BENCHMARK(BM_FramePathPairs)->Iterations(1);

int main(int argc, char** argv)
{
    MIVO::testing::LogCapture capture;
    web_view_test::Root();
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    // Registered after the engine is initialized, which CEF requires, and before the load, so the
    // page's address is answered from memory and the input rows need no network.
    CefRefPtr<engine_kit_test::TestPageFactory> pages = new engine_kit_test::TestPageFactory();
    CefRegisterSchemeHandlerFactory("https", "input.test.invalid", pages);
    pages->Add("https://input.test.invalid/bench",
               {"text/html", "<body style='height:2000px'><script>"
                             "addEventListener('touchstart', () => console.log('t'));"
                             "addEventListener('keydown', () => console.log('k'));</script></body>"});
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 720;
    info.height = 1280;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    Page page;
    CreatePexa(info, page.pexa);
    if (page.pexa) {
        page.handler = std::make_shared<CountingHandler>();
        page.pexa->SetPexaHandler(page.handler);
        // Needed for any figure at all: the answers the input rows wait for are console messages
        // of the page's script.
        page.pexa->GetPreference()->PutJavaScriptEnabled(true);
        auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(page.pexa->GetDelegate());
        // The browser may appear only after some loop work, so the loop runs until it is there or
        // ten seconds have passed. The condition is tested once more below because the wait may
        // have ended by timeout.
        RunUntil([&] { return delegate && delegate->GetHandlerDelegate()->GetBrowser(); });
        if (delegate && delegate->GetHandlerDelegate()->GetBrowser()) {
            page.host = CefBrowserHostBase::FromHost(delegate->GetHandlerDelegate()->GetBrowser()->GetHost());
            page.pexa->Load("https://input.test.invalid/bench");
            // Loaded when a key reaches the page.
            bool ready = RunUntil([&] {
                // A key sent before the script has added its listener leaves no trace, so each
                // round sends a fresh press and release and gives the page 50 ms to answer.
                // Several may be counted before the first benchmark, which is why the waits
                // compare with an earlier reading and not with zero.
                page.pexa->SendKeyEvent(K::KEYCODE_A, 0);
                page.pexa->SendKeyEvent(K::KEYCODE_A, 1);
                auto until = Clock::now() + std::chrono::milliseconds(50);
                while (Clock::now() < until) CefDoMessageLoopWork();
                return page.handler->keys.load() > 0;
            });
            if (ready) g_page = &page;
        }
    }
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The subject is the host's input path, so the ratio is its cost over the bare protocol's and
    // must stay at or below 1.3.
    PrintPairs(collector, "BM_TouchPairs/iterations:1", "subject_over_peer",
               "BM_TouchPressToTouchstart / BM_RawDispatchTouchEvent", "<=", 1.3);
    PrintPairs(collector, "BM_KeyPairs/iterations:1", "subject_over_peer",
               "BM_SendKeyEventToKeydown / BM_RawDispatchKeyEvent", "<=", 1.3);
    PrintPairs(collector, "BM_FramePathPairs/iterations:1", "peer_over_subject",
               "BM_PlainFrameCopy / BM_OnPaintToFrameCallback", ">=", 0.95);
    g_page = nullptr;
    // The view is torn down and released while the engine still runs; CefShutdown has to come
    // after it. g_page is cleared first, as it points at the structure being taken apart.
    if (page.pexa) page.pexa->OnDestroy();
    page.pexa.reset();
    pages = nullptr;
    CefShutdown();
    return 0;
}

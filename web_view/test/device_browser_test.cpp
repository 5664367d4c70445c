// The device service against the real browser: positions from location_sim
// reach a page's getCurrentPosition, battery_sim's battery its getBattery(),
// a zone change its resolved time zone,
// and a connection lost its offline event (the link events themselves:
// network_change_netns_test.cpp).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_base.h"
#include "kit/browser_host_core.h"
#include "kit/device_emulation.h"
#include "port/cef/libcef/browser/alloy/alloy_browser_host_impl_mivo.h"
#include "port/net/base/network_change_notifier_passive_mivo.h"
#include "port/services/device/device_service_mivo.h"
#include "support/kit_test_env.h"
#include "support/loopback_listener.h"
#include "support/loopback_proxy.h"
#include "support/sim_control.h"
#include "support/test_pages.h"
#include "port/content/browser/touch_emulation_mivo.h"
#include "port/third_party/blink/clockboost_util.h"
#include "port/third_party/blink/renderer/core/editing/clipboard_image_marker_mivo.h"
#include "service_adapters.h"
#include "third_party/blink/v8_script_runner.h"
#include "web_adapter_testing.h"
#include "support/test_root.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPageFactory;

// Initialized before main runs, which builds the simulators' socket and file paths from it.
const std::string& g_root = web_view_test::Root();
// Set to -1 again by the test that kills the simulator, so that main does not signal or wait for a
// process that was already reaped.
pid_t g_sim = -1;
pid_t g_battery_sim = -1;
// Path of the socket through which tests send commands such as "level 20" to the battery
// simulator.
std::string g_battery_control;

class DeviceBrowserTest : public ::testing::Test {
protected:
    // The service runs once for the whole suite and not per test, so the simulators, the zone link
    // and the network state carry over from one test to the next.
    static void SetUpTestSuite() { device::DeviceServiceMivo::Start(); }
    static void TearDownTestSuite() { device::DeviceServiceMivo::Stop(); }
    void SetUp() override
    {
        factory_ = new TestPageFactory();
        // The counter is installed by the page itself while it loads, so an offline event is
        // counted even if it fires before the test evaluates anything.
        factory_->Add("https://page.test.invalid/",
                      {"text/html", "<script>window.offlineEvents = 0;"
                                    "addEventListener('offline', () => ++window.offlineEvents);</script>"});
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "page.test.invalid", factory_));
        client_ = new RecordingClient(100, 100, 1.0f);
        browser_ = CreateTestBrowser(client_);
        ASSERT_TRUE(browser_);
        // A plain pointer that owns nothing; browser_ keeps the host alive for as long as the test
        // uses it.
        host_ = static_cast<CefBrowserHostCore*>(browser_->GetHost().get());
        browser_->GetMainFrame()->LoadURL("https://page.test.invalid/");
        ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when there may be no browser yet.
        if (browser_) browser_->GetHost()->CloseBrowser(true);
        CefClearSchemeHandlerFactories();
    }
    // Runs code in the page and pumps until the answer is in. Strings come back unchanged,
    // integers and booleans as text, and everything else, fractions and undefined included, as
    // "error ...". That is why the scripts below join or stringify their results.
    std::string Eval(const std::string& code)
    {
        bool done = false;
        std::string out;
        host_->EvaluateScript(code, [&](CefRefPtr<CefValue> v, const std::string& error) {
            out = v && v->GetType() == VTYPE_STRING ? v->GetString().ToString()
                  : v && v->GetType() == VTYPE_INT  ? std::to_string(v->GetInt())
                  : v && v->GetType() == VTYPE_BOOL ? (v->GetBool() ? "true" : "false")
                                                    : "error " + error;
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; })) << code;
        return out;
    }
    // The page's current position as "latitude,longitude,accuracy", or
    // "error <code> <message>".
    std::string Position()
    {
        // The heading is the fourth field, as in "48.1372,11.5756,8,270.5", and a failure gives
        // the code alone, as in "error 2". The 3 s timeout makes the promise settle even when no
        // position comes, so a caller can poll.
        return Eval("new Promise(r => navigator.geolocation.getCurrentPosition("
                    "p => r([p.coords.latitude, p.coords.longitude, p.coords.accuracy, p.coords.heading].join()),"
                    "e => r('error ' + e.code), {timeout: 3000}))");
    }

    CefRefPtr<TestPageFactory> factory_;
    CefRefPtr<RecordingClient> client_;
    CefRefPtr<CefBrowser> browser_;
    CefBrowserHostCore* host_ = nullptr;
};

// The resource-schedule reports since `from`, one line each:
// "window_status <status> <pid> <window> <id>", "scene <status> <scene> <id>",
// "window_id <window> <id>", "key_thread <status> <pid> <tid> <role>".
std::vector<std::string> ReportsSince(size_t from)
{
    std::vector<std::string> lines;
    // The list only grows during a test, so a test notes its size before an action and then asks
    // for what was added after it.
    std::vector<MIVO::Pexa::LoadwardenReport> reports = MIVO::Pexa::LoadwardenClientAdapter::Reports();
    for (size_t i = from; i < reports.size(); ++i) {
        const MIVO::Pexa::LoadwardenReport& r = reports[i];
        std::string line = r.kind + " ";
        if (r.kind == "window_status") {
            line += std::to_string(r.status) + " " + std::to_string(r.pid) + " " + std::to_string(r.window) + " " +
                    std::to_string(r.id);
        } else if (r.kind == "scene") {
            line += std::to_string(r.status) + " " + std::to_string(r.scene) + " " + std::to_string(r.id);
        } else if (r.kind == "window_id") {
            // For this kind the window number is carried in the scene field, not in window.
            line += std::to_string(r.scene) + " " + std::to_string(r.id);
        } else if (r.kind == "key_thread") {
            line += std::to_string(r.status) + " " + std::to_string(r.pid) + " " + std::to_string(r.tid) + " " +
                    std::to_string(r.role);
        } else {
            // Other kinds are left out, so they can't disturb the tests that compare the whole
            // list.
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(DeviceBrowserTest, ViewsKeysAndRendererDeathsReachTheResourceScheduler)
{
    CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser_->GetHost());
    ASSERT_TRUE(host);
    // Found when the page was made or committed (its view ready, whose
    // second report comes 10 ms later).
    ASSERT_TRUE(RunUntil([&] { return host->renderer_pid() > 0 && !host->renderer_trace_pending(); }));
    // Outlasts the 10 ms of the delayed second report. Otherwise that report could land after the
    // size is noted below and look like a result of WasHidden.
    engine_kit_test::RunFor(std::chrono::milliseconds(30));
    int32_t pid = host->renderer_pid();
    std::string p = std::to_string(pid);
    size_t from = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();

    // Hidden: status 3 once, no scene; before SetWindowId the ids have all
    // bits set. A view-ready notice while hidden sends nothing.
    host->WasHidden(true);
    MIVO::Pexa::ReportWindowStatus(host.get(), true);
    engine_kit_test::RunFor(std::chrono::milliseconds(40));
    // The same all-set bits print as 4294967295 for the unsigned window and as -1 for the signed
    // id. The single line also shows that the view-ready call added nothing.
    EXPECT_EQ(ReportsSince(from), (std::vector<std::string> {"window_status 3 " + p + " 4294967295 -1"}));

    // Shown: status 2 and scene 4 at once, status 2 again 10 ms later.
    from = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    auto shown = std::chrono::steady_clock::now();
    host->WasHidden(false);
    // Checked without running the loop in between, so both reports must have been made inside
    // WasHidden itself.
    EXPECT_EQ(ReportsSince(from),
              (std::vector<std::string> {"window_status 2 " + p + " 4294967295 -1", "scene 4 4 -1"}));
    ASSERT_TRUE(RunUntil([&] { return ReportsSince(from).size() == 3; }));
    // The time was taken before WasHidden, and the third report must not be there sooner than 10
    // ms after it.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(10));
    EXPECT_EQ(ReportsSince(from).back(), "window_status 2 " + p + " 4294967295 -1");

    // The window: its ids, then the shown reports with them; hidden within
    // 10 ms, the second status 2 is not sent.
    from = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    // Setting the ids repeats the shown reports, since the earlier ones carried no usable window.
    host->SetWindowId(7, 3);
    host->WasOccluded(true);
    engine_kit_test::RunFor(std::chrono::milliseconds(40));
    // The exact list proves an absence: a fifth line with a second status 2 would mean that the
    // delayed report ignored the hiding.
    EXPECT_EQ(ReportsSince(from), (std::vector<std::string> {"window_id 7 3", "window_status 2 " + p + " 7 3",
                                                             "scene 4 4 3", "window_status 3 " + p + " 7 3"}));
    host->WasOccluded(false);

    // A raw key-down is scene 5; key-up and character events send nothing.
    from = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    CefKeyEvent key;
    key.windows_key_code = 65;
    for (cef_key_event_type_t type : {KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR}) {
        key.type = type;
        key.character = key.unmodified_character = type == KEYEVENT_CHAR ? u'a' : 0;
        host->SendKeyEvent(key);
    }
    engine_kit_test::RunFor(std::chrono::milliseconds(40));
    std::vector<std::string> keys = ReportsSince(from);
    // The lines are counted rather than compared as a list, because the delayed status 2 of the
    // WasOccluded call above can fall among them. The key scene carries the id -1 although the
    // window's id is 3 by now.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "scene 4 5 -1"), 1);
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& l) { return l.rfind("scene", 0) == 0; }), 1);

    // The renderer's crash: its pid in both id fields, role 2.
    from = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    // The renderer is a process of its own, so killing it leaves the test running; the client
    // hears of it through its termination callback.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(RunUntil([&] { return client_->terminated > 0; }));
    std::vector<std::string> died = ReportsSince(from);
    // Searched for and not compared in full, since other reports may accompany the death.
    EXPECT_NE(std::find(died.begin(), died.end(), "key_thread 1 " + p + " " + p + " 2"), died.end());
}

// The hook is a plain function pointer and can't capture anything, so the count it keeps has to be
// global.
std::atomic<int> g_scripts_parsed{0};
void CountAndBoost()
{
    ++g_scripts_parsed;
    ClockboostUtil::TryJsClockboostThreadBoost();
}

// Drives the boost logic with real script events but a made-up clock, so eleven seconds of page
// life pass without waiting.
TEST_F(DeviceBrowserTest, ClassicScriptsBoostAtTheirParseEvents)
{
    constexpr int64_t kStart = 1700000000LL * 1000000;
    // The clock counts microseconds: a step at 2.5 s sets it to kStart + 2500000. It is atomic
    // because the hook reads it through the lambda while the test changes it.
    std::atomic<int64_t> now{kStart};
    // The boost state belongs to the process, so scripts of earlier tests would otherwise have
    // used up the window already.
    ClockboostUtil::ResetForTesting();
    ClockboostUtil::SetClockForTesting([&] { return now.load(); });
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(&CountAndBoost);
    g_scripts_parsed = 0;
    // A page made with the hook in place keeps its script events.
    factory_->Add("https://page.test.invalid/scripts", {"text/html", "<script>window.n = 1;</script>"});
    for (const char* name : {"1", "2.5", "11"}) {
        factory_->Add(std::string("https://page.test.invalid/at") + name + ".js", {"text/javascript", "window.n++;"});
    }
    CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client);
    ASSERT_TRUE(browser);
    auto* host = static_cast<CefBrowserHostCore*>(browser->GetHost().get());
    // Drops the adapter calls recorded so far, so that the first count covers this page only.
    MIVO::Pexa::Testing::AdapterTestFace::ClearCalls();
    // Counts the boosts since the last time it was called and then clears the record, so each step
    // sees only its own.
    auto boosts = [] {
        int n = 0;
        for (const std::string& call : MIVO::Pexa::Testing::AdapterTestFace::Calls()) n += call == "clockboost.apply 10020";
        MIVO::Pexa::Testing::AdapterTestFace::ClearCalls();
        return n;
    };
    // The page's own script is the first, at 0 s; then scripts added at 1,
    // 2.5 and 11 s: boosts at 0 and 2.5 s, and at 11 s the window closes.
    browser->GetMainFrame()->LoadURL("https://page.test.invalid/scripts");
    ASSERT_TRUE(RunUntil([&] { return g_scripts_parsed >= 1 && !client->ends.empty(); }));
    EXPECT_EQ(g_scripts_parsed, 1);
    EXPECT_EQ(boosts(), 1);
    // The boost at 0 s still covers the script at 1 s, so that one adds none. The script at 2.5 s
    // gets a new one, and the script at 11 s gets none because it ends the boosting for good.
    struct {
        const char* at;
        int boosts;
    } steps[] = {{"1", 0}, {"2.5", 1}, {"11", 0}};
    for (const auto& step : steps) {
        // The clock moves before the script is added, so its parse event sees the new time.
        now = kStart + static_cast<int64_t>(std::stod(step.at) * 1e6);
        int before = g_scripts_parsed;
        // The evaluated code is a block, which gives each step its own const s, and it ends in 0
        // so that the result is a number and not a DOM element.
        bool done = false;
        // The evaluation itself is no page script and does not count.
        host->EvaluateScript(std::string("{ const s = document.createElement('script'); s.src = '/at") + step.at +
                                 ".js'; document.head.appendChild(s); } 0",
                             [&](CefRefPtr<CefValue>, const std::string&) { done = true; });
        // Two separate events: the evaluation answers as soon as the element is added, while the
        // script is fetched and parsed after that.
        ASSERT_TRUE(RunUntil([&] { return done && g_scripts_parsed > before; })) << step.at;
        EXPECT_EQ(g_scripts_parsed, before + 1) << step.at;
        EXPECT_EQ(boosts(), step.boosts) << "at " << step.at << " s";
    }
    EXPECT_TRUE(ClockboostUtil::IsFinishedForTesting());
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(nullptr);
    // The clock lambda refers to the local now, so it is taken out before the test returns; the
    // hook goes before it, so no script event can ask for the time in between.
    ClockboostUtil::SetClockForTesting(nullptr);
    ClockboostUtil::ResetForTesting();
    browser->GetHost()->CloseBrowser(true);
}

// What reaches the hook is each classic script that compiled, once: not
// modules, other types, nomodule, empty or failed scripts, not evaluations.
TEST_F(DeviceBrowserTest, OnlyClassicScriptsThatCompiledReachTheHook)
{
    // The plus turns the lambda into the plain function pointer that the hook takes.
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(+[] { ++g_scripts_parsed; });
    g_scripts_parsed = 0;
    // The value of n shows which scripts ran. The inline ones and ok.js make 1, 2, 3 and 4, the
    // inline module adds 100 and the module import of ok.js 1 more, so it ends at 105. The
    // throwing script is counted by the hook but adds nothing, and a nomodule script that ran
    // would add another 100.
    factory_->Add("https://page.test.invalid/kinds",
                  {"text/html",
                   "<script>window.n = 1;</script>"                            // 1
                   "<script type=module>window.n += 100;</script>"
                   "<script type='text/template'>x(</script>"
                   "<script type=' TEXT/JavaScript '>window.n++;</script>"     // 2
                   "<script language=javascript>window.n++;</script>"          // 3
                   "<script nomodule>window.n += 100;</script>"
                   "<script>function (</script>"
                   "<script>throw new SyntaxError('at run time');</script>"    // 4: it compiled
                   "<script></script>"
                   "<script src='/ok.js'></script>"                            // 5
                   "<script src='/bad.js'></script>"
                   "<script src='/missing.js'></script>"
                   "<script type=module src='/ok.js'></script>"});
    factory_->Add("https://page.test.invalid/ok.js", {"text/javascript", "window.n++;"});
    factory_->Add("https://page.test.invalid/bad.js", {"text/javascript", "window.n += ("});
    CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client);
    ASSERT_TRUE(browser);
    auto* host = static_cast<CefBrowserHostCore*>(browser->GetHost().get());
    auto read = [&](const std::string& code) {
        std::string out;
        bool done = false;
        host->EvaluateScript(code, [&](CefRefPtr<CefValue> v, const std::string& exception) {
            out = v && v->GetType() == VTYPE_STRING ? v->GetString().ToString() : "exception " + exception;
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return out;
    };
    browser->GetMainFrame()->LoadURL("https://page.test.invalid/kinds");
    ASSERT_TRUE(RunUntil([&] { return g_scripts_parsed >= 5 && !client->ends.empty(); }));
    // Waiting for five alone would also pass with a sixth on its way, so late events get 300 ms to
    // show up before the exact count.
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(g_scripts_parsed, 5);
    // The module ran after load; the ones counted are the ones that ran.
    EXPECT_TRUE(RunUntil([&] { return read("String(window.n)") == "105"; })) << read("String(window.n)");
    EXPECT_EQ(read("typeof window.__kitScriptRan"), "undefined") << "the binding is out of the page's sight";

    // An inline script the page inserts counts once, moved or not.
    EXPECT_EQ(read("const s = document.createElement('script'); s.text = 'window.n++;';"
                   " document.body.appendChild(s); document.head.appendChild(s); String(window.n)"),
              "106");
    EXPECT_TRUE(RunUntil([&] { return g_scripts_parsed >= 6; }));
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(g_scripts_parsed, 6);
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(nullptr);
    browser->GetHost()->CloseBrowser(true);
}

// With a debugger attached the renderer compiles the kit's shims afresh in
// every document: the page's scripts are found without one, and documents
// committed once no script can boost go without the observer.
TEST_F(DeviceBrowserTest, NewDocumentsReportScriptsWithoutTheDebuggerWhileAScriptCanBoost)
{
    constexpr int64_t kStart = 1700000000LL * 1000000;
    std::atomic<int64_t> now{kStart};
    ClockboostUtil::ResetForTesting();
    ClockboostUtil::SetClockForTesting([&] { return now.load(); });
    // The hook of the product itself is used here, not a counting one, so the result is read from
    // the adapter's recorded calls.
    ClockboostUtil::InstallScriptRunHook();
    // Each step loads a different host, so none of them reuses a document or address of the step
    // before.
    for (const char* host : {"a", "b", "c"}) {
        factory_->Add(std::string("https://") + host + ".test.invalid/", {"text/html", "<script>window.n = 1;</script>"});
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", std::string(host) + ".test.invalid", factory_));
    }
    CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client);
    ASSERT_TRUE(browser);
    auto* host = static_cast<CefBrowserHostCore*>(browser->GetHost().get());
    auto debugger_on = [&] {
        // The agent refuses this query while the domain is off.
        devtools::Reply r = host->Call("Debugger.getScriptSource", {{"scriptId", "0"}});
        return r.ok || r.error.find("not enabled") == std::string::npos;
    };
    struct {
        const char* page;
        double at;
        int boosts;
    } steps[] = {
        {"a", 0, 1},    // the first script of the process
        {"b", 2.5, 1},  // another document, still in the window
        {"c", 10, 0},   // its scripts could only close the window
    };
    for (const auto& step : steps) {
        now = kStart + static_cast<int64_t>(step.at * 1e6);
        MIVO::Pexa::Testing::AdapterTestFace::ClearCalls();
        // Noted before the load starts, so the wait below can't be satisfied by the end of the
        // previous page.
        size_t ends = client->ends.size();
        browser->GetMainFrame()->LoadURL(std::string("https://") + step.page + ".test.invalid/");
        ASSERT_TRUE(RunUntil([&] { return client->ends.size() > ends; })) << step.page;
        auto boosts = [] {
            int n = 0;
            for (const std::string& call : MIVO::Pexa::Testing::AdapterTestFace::Calls()) n += call == "clockboost.apply 10020";
            return n;
        };
        // A parse event may follow the load's end.
        if (step.boosts > 0) {
            RunUntil([&] { return boosts() >= step.boosts; });
        } else {
            // The absence of a boost can't be waited for, so the step allows a fixed time in which
            // a wrong one would appear.
            engine_kit_test::RunFor(std::chrono::milliseconds(300));
        }
        EXPECT_EQ(boosts(), step.boosts) << step.page;
        EXPECT_FALSE(debugger_on()) << step.page;
    }
    // The page's script ran all the same.
    std::string n;
    // The empty string marks "no answer yet"; a result that is no string becomes "?", so the wait
    // ends in that case too and the comparison fails with a clear value.
    host->EvaluateScript("String(window.n)", [&](CefRefPtr<CefValue> v, const std::string&) {
        n = v && v->GetType() == VTYPE_STRING ? v->GetString().ToString() : "?";
    });
    EXPECT_TRUE(RunUntil([&] { return !n.empty(); }));
    EXPECT_EQ(n, "1");
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(nullptr);
    ClockboostUtil::SetClockForTesting(nullptr);
    ClockboostUtil::ResetForTesting();
    browser->GetHost()->CloseBrowser(true);
}

// The mark is followed the whole way: put on the live images when the selection is copied, carried
// in the HTML on the clipboard and read back from the paste event.
TEST_F(DeviceBrowserTest, ACopiedSelectionWithTwoImagesPastesThemMarked)
{
    const std::string pixel = "data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==";
    // The images are data URLs, so they need no entries in the factory. Two of them lie inside
    // paragraph t, which gets selected, and the third lies outside it for comparison.
    factory_->Add("https://page.test.invalid/images",
                  {"text/html", "<p id=t>one <img id=a src='" + pixel + "'> two <img id=b src='" + pixel +
                                    "'> three</p><p><img id=c src='" + pixel + "'></p>"
                                    "<div id=e contenteditable></div><script>window.pasted = '';"
                                    "addEventListener('paste', e => pasted = e.clipboardData.getData('text/html'));"
                                    "</script>"});
    browser_->GetMainFrame()->LoadURL("https://page.test.invalid/images");
    // The load in SetUp already left one entry in ends, so this page's own end is the second.
    ASSERT_TRUE(RunUntil([&] { return client_->ends.size() >= 2; }));
    EXPECT_EQ(Eval("const r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
                   "getSelection().removeAllRanges(); getSelection().addRange(r); getSelection().toString()"),
              "one  two  three");
    browser_->GetMainFrame()->Copy();
    // Copy only starts the work in the page. The test waits for the mark on the second image
    // before it pastes, as an earlier paste could find the clipboard not yet filled.
    ASSERT_TRUE(RunUntil([&] { return Eval("String(document.getElementById('b').dataset.mivo)") == "clipboard"; }));
    // The paste goes to the focused element, so the editable one must have the focus first.
    EXPECT_EQ(Eval("document.getElementById('e').focus(); document.activeElement.id"), "e");
    browser_->GetMainFrame()->Paste();
    std::string pasted;
    // The assignment inside the condition keeps the last answer, which the count below then uses.
    ASSERT_TRUE(RunUntil([&] { return !(pasted = Eval("window.pasted")).empty(); })) << "nothing pasted";
    size_t marks = 0;
    for (size_t at = pasted.find("data-mivo=\"clipboard\""); at != std::string::npos;
         at = pasted.find("data-mivo=\"clipboard\"", at + 1)) {
        ++marks;
    }
    EXPECT_EQ(marks, 2u) << pasted;
    // The live images of the selection keep the mark; the one outside it
    // has none.
    EXPECT_EQ(Eval("['a', 'b', 'c'].map(id => document.getElementById(id).dataset.mivo).join()"),
              "clipboard,clipboard,");
}

// A page made on a device with coarse pointers reads as a touch device
// before any touch; on a PC (fine pointers) it does not (the headless
// browser has no mouse of its own to show as fine).
TEST_F(DeviceBrowserTest, PagesSeeTheDevicesPointerKind)
{
    struct Case {
        const char* device;
        const char* seen;  // pointer: coarse, any-pointer: coarse, maxTouchPoints
    } cases[] = {{"phone", "true,true,10"}, {"tablet", "true,true,10"}, {"2in1", "false,false,0"}};
    // Eval works on host_, so each pass points it at its own browser and puts the fixture's back
    // before that browser is released.
    CefBrowserHostCore* fixture_host = host_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Set before the browser is created, because the pointer kind is applied when the page is
        // made and not looked up later.
        web_view_test::SetParam("const.product.devicetype", c.device);
        CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
        CefRefPtr<CefBrowser> browser = CreateTestBrowser(client);
        ASSERT_TRUE(browser);
        host_ = static_cast<CefBrowserHostCore*>(browser->GetHost().get());
        browser->GetMainFrame()->LoadURL("https://page.test.invalid/");
        EXPECT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
        EXPECT_EQ(Eval("[matchMedia('(pointer: coarse)').matches, matchMedia('(any-pointer: coarse)').matches,"
                       " navigator.maxTouchPoints].join()"),
                  c.seen);
        browser->GetHost()->CloseBrowser(true);
        host_ = fixture_host;
    }
    // The parameter is process-wide; left in place, it would make the pages of later tests those
    // of a 2in1.
    web_view_test::ClearParam("const.product.devicetype");
}

TEST_F(DeviceBrowserTest, SimulatorFixesReachGetCurrentPositionAndItsLossAnError)
{
    std::string position;
    // Polled for up to 20 s, since one unanswered request alone takes the 3 s of its own timeout.
    // The expected text comes from the line that main writes to fixes.csv.
    EXPECT_TRUE(RunUntil([&] { return (position = Position()) == "48.1372,11.5756,8,270.5"; },
                         std::chrono::seconds(20)))
        << position;
    // The guard matters: kill with -1 would signal every process that this one may signal.
    ASSERT_GT(g_sim, 0);
    kill(g_sim, SIGKILL);
    // Reaps the child, so that it is really gone and its number can be forgotten.
    waitpid(g_sim, nullptr, 0);
    g_sim = -1;
    // Code 2 is the Geolocation API's "position unavailable". A mere timeout would give 3, so the
    // loss itself must have reached the page.
    EXPECT_TRUE(RunUntil([&] { return (position = Position()) == "error 2"; }, std::chrono::seconds(20))) << position;
}

TEST_F(DeviceBrowserTest, GetBatteryAnswersFromTheSimulatedBattery)
{
    const char* kRead = "navigator.getBattery().then(b => "
                        "[b.charging, b.chargingTime, b.dischargingTime, b.level].join())";
    std::string battery;
    EXPECT_TRUE(RunUntil([&] { return (battery = Eval(kRead)) == "true,Infinity,Infinity,0.5"; })) << battery;
    // The handlers write to an array of the page, so events are kept until it is read at the end.
    // One uses the on-property and the other addEventListener, which covers both ways to
    // subscribe.
    ASSERT_EQ(Eval("navigator.getBattery().then(b => { window.changes = [];"
                   "  b.onchargingchange = e => changes.push(e.type + ' ' + b.charging);"
                   "  b.addEventListener('levelchange', e => changes.push(e.type + ' ' + b.level)); return 'ok'; })"),
              "ok");
    // Not charging with no time known: unknown (infinity), not an empty
    // battery (0).
    ASSERT_EQ(web_view_test::Command(g_battery_control, "status Discharging"), "ok");
    EXPECT_TRUE(RunUntil([&] { return (battery = Eval(kRead)) == "false,Infinity,Infinity,0.5"; })) << battery;
    // Sent only after the page has seen the first change, so the two events come separately and in
    // a known order.
    ASSERT_EQ(web_view_test::Command(g_battery_control, "level 20"), "ok");
    EXPECT_TRUE(RunUntil([&] { return (battery = Eval(kRead)) == "false,Infinity,Infinity,0.2"; })) << battery;
    EXPECT_EQ(Eval("changes.join()"), "chargingchange false,levelchange 0.2");
    // A document loaded afterwards starts from the latest state.
    client_->ends.clear();
    browser_->GetMainFrame()->LoadURL("https://page.test.invalid/");
    ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
    // Read once without polling: the very first answer in the new document must already be the
    // current state, not the one the simulator started with.
    EXPECT_EQ(Eval(kRead), "false,Infinity,Infinity,0.2");
    // Puts the battery back to the state in which main started it, since the simulator is shared
    // by the suite.
    ASSERT_EQ(web_view_test::Command(g_battery_control, "status Charging"), "ok");
    ASSERT_EQ(web_view_test::Command(g_battery_control, "level 50"), "ok");
}

TEST_F(DeviceBrowserTest, AZoneChangeReachesThePagesResolvedTimeZone)
{
    std::string next = g_root + "/etc/localtime.new";
    // The new link is made beside the old one and renamed over it, so there is no moment without a
    // localtime. The zone's name is the part of the target after zoneinfo/.
    ASSERT_EQ(symlink("../usr/share/zoneinfo/Pacific/Auckland", next.c_str()), 0);
    ASSERT_EQ(rename(next.c_str(), (g_root + "/etc/localtime").c_str()), 0);
    std::string zone;
    EXPECT_TRUE(RunUntil([&] { return (zone = Eval("Intl.DateTimeFormat().resolvedOptions().timeZone")) ==
                                      "Pacific/Auckland"; }))
        << zone;
}

TEST_F(DeviceBrowserTest, ALostConnectionMakesThePageOffline)
{
    std::shared_ptr<net::PassiveNotifierNetCallback> callback = net::NetworkChangeNotifierPassive::RegisteredCallback();
    // Fatal, because the threads below call through this pointer.
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(Eval("navigator.onLine"), "true");
    // As the adapter's thread reports it.
    std::thread([&] { callback->NetUnavailable(); }).join();
    EXPECT_TRUE(RunUntil([&] { return Eval("navigator.onLine") == "false"; }));
    // One event for one loss; a repeated notification would make it 2.
    EXPECT_TRUE(RunUntil([&] { return Eval("window.offlineEvents") == "1"; }));
    // Reports a connection again. It checks the way back and also leaves the network state online
    // for the tests that follow. The join ends the thread before the locals it refers to are gone.
    std::thread([&] {
        callback->NetCapabilitiesChange(MIVO::Pexa::NetConnectType::CONNECTION_WIFI,
                                        MIVO::Pexa::NetConnectSubtype::SUBTYPE_OTHER);
    }).join();
    EXPECT_TRUE(RunUntil([&] { return Eval("navigator.onLine") == "true"; }));
}

TEST_F(DeviceBrowserTest, WithScrollingOffKeysLeaveTheScrollPositionAndReachThePageUnhandled)
{
    // At 8000 px the body is far taller than the view of 100, so the keys below would scroll it if
    // nothing held them. The listener notes whether each key arrived already prevented.
    factory_->Add("https://page.test.invalid/tall",
                  {"text/html", "<body style='height:8000px'><script>window.seen = [];"
                                "addEventListener('keydown', e => seen.push(e.key + ':' + e.defaultPrevented));"
                                "</script></body>"});
    browser_->GetMainFrame()->LoadURL("https://page.test.invalid/tall");
    ASSERT_TRUE(RunUntil([&] { return client_->ends.size() >= 2; }));
    CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser_->GetHost());
    ASSERT_TRUE(host) << typeid(*browser_->GetHost().get()).name();
    // A key with a character is sent as a key-down that carries it, one without as a raw key-down;
    // both are followed by the key-up.
    auto press = [&](int code, char16_t character) {
        CefKeyEvent key;
        key.type = character ? KEYEVENT_KEYDOWN : KEYEVENT_RAWKEYDOWN;
        key.windows_key_code = code;
        key.character = key.unmodified_character = character;
        host->SendKeyEvent(key);
        key.type = KEYEVENT_KEYUP;
        host->SendKeyEvent(key);
    };
    // The gate of the page's key world follows the setting (asynchronously).
    auto gate_off = [&](bool off) {
        // The state is read in the named script world, not the page's own. The double negation
        // turns a missing gate into "false", so waiting for the gate to be on also succeeds where
        // there is none.
        bool done = false;
        std::string state;
        host->EvaluateScript("String(!!window.__mivoKeyGate && window.__mivoKeyGate.off)",
                             [&](CefRefPtr<CefValue> v, const std::string&) {
                                 state = v && v->GetType() == VTYPE_STRING ? v->GetString().ToString() : "";
                                 done = true;
                             },
                             "__mivo_keyboard");
        return RunUntil([&] { return done; }) && state == (off ? "true" : "false");
    };
    host->SetScrollable(false);
    // Without this wait the first key could overtake the setting and scroll the page.
    ASSERT_TRUE(RunUntil([&] { return gate_off(true); }));
    press(34, 0);    // Page Down
    press(32, u' ');  // Space
    press(40, 0);    // Arrow Down
    ASSERT_TRUE(RunUntil([&] { return Eval("String(seen.length)") == "3"; }));
    // The name of the Space key is a single blank, hence the entry " :false". False throughout
    // means that the page gets the keys as if nobody had handled them.
    EXPECT_EQ(Eval("seen.join()"), "PageDown:false, :false,ArrowDown:false");
    EXPECT_EQ(Eval("String(scrollY)"), "0");
    host->SetScrollable(true);
    ASSERT_TRUE(RunUntil([&] { return gate_off(false); }));
    // The same key as before, now with scrolling on, which shows that it was the setting and not
    // the page that held it.
    press(34, 0);
    EXPECT_TRUE(RunUntil([&] { return Eval("String(scrollY > 0)") == "true"; }));
}

TEST_F(DeviceBrowserTest, AProxyFileEditReachesPagesOfNewContexts)
{
    web_view_test::LoopbackProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    std::string file = std::getenv("MIVO_HTTP_PROXY_FILE");
    // Written beside the real file and renamed into place, so a reader finds either the old
    // contents or the whole new ones, never half a file.
    std::string next = file + ".new";
    std::ofstream(next, std::ios::trunc) << "host 127.0.0.1\nport " << proxy.port() << "\nexclusion skip.test\n";
    ASSERT_EQ(std::rename(next.c_str(), file.c_str()), 0);
    std::string server, bypass;
    // The edit is noticed some time later. The browser below must be created after that, because
    // the proxy is applied to new contexts.
    ASSERT_TRUE(RunUntil([&] {
        cef_kit::GetBrowserContextProxy(&server, &bypass);
        return !server.empty();
    }));
    EXPECT_EQ(server, "127.0.0.1:" + std::to_string(proxy.port()));
    EXPECT_EQ(bypass, "skip.test");

    CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "http://proxied.example/page");
    ASSERT_TRUE(browser);
    EXPECT_TRUE(RunUntil([&] { return !client->titles.empty() && client->titles.back() == "via proxy"; }));
    std::vector<std::string> requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    // The request line has the full address, the form used towards a proxy; a direct request would
    // only name /page.
    EXPECT_EQ(requests[0], "GET http://proxied.example/page HTTP/1.1");
    // A bypassed host goes direct (and fails here: nothing resolves it).
    size_t before = proxy.Requests().size();
    browser->GetMainFrame()->LoadURL("http://skip.test/");
    EXPECT_TRUE(RunUntil([&] { return !client->errors.empty(); }));
    // The error alone would not prove a direct attempt, as a failing proxy gives one too; the
    // unchanged count shows that the proxy was never asked.
    EXPECT_EQ(proxy.Requests().size(), before);
    browser->GetHost()->CloseBrowser(true);
    // Empties the file, so that contexts made by later tests are not sent to a proxy that ends
    // with this one.
    std::ofstream(file, std::ios::trunc) << "";
}

}  // namespace

// The order matters: the environment variables, files and simulators come first, then the port's
// hooks, and only then the tests, which start the device service and create browsers that rely on
// all of it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The simulator and the zone link before the device service starts.
    std::string socket = g_root + "/location.sock";
    std::string fixes = g_root + "/fixes.csv";
    // The second, third, fifth and last columns are the latitude, longitude, accuracy and heading
    // that Position prints: 48.1372, 11.5756, 8 and 270.5.
    std::ofstream(fixes) << "0,48.1372,11.5756,519.5,8,1.25,270.5\n";
    setenv("MIVO_WEB_LOCATION_SOCKET", socket.c_str(), 1);
    mkdir((g_root + "/etc").c_str(), 0700);
    // The proxy file exists but is empty, so the browsers start without a proxy until a test
    // writes one.
    std::ofstream(std::getenv("MIVO_HTTP_PROXY_FILE"), std::ios::trunc) << "";
    symlink("../usr/share/zoneinfo/Europe/Paris", (g_root + "/etc/localtime").c_str());
    g_sim = fork();
    if (g_sim == 0) {
        // The argument list of execl ends with a null that must have pointer type, hence the cast.
        execl(LOCATION_SIM_PATH, LOCATION_SIM_PATH, "--socket", socket.c_str(), "--fixes", fixes.c_str(), "--loop",
              static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit ends the child without running the parent's exit
        // handlers or flushing its copied buffers a second time.
        _exit(127);
    }
    // Waits up to 5 s (500 times 10 ms) for the simulator to create its socket, and goes on
    // without it after that; the location test then reports the failure.
    for (int i = 0; i < 500 && access(socket.c_str(), F_OK) != 0; ++i) usleep(10000);
    std::string battery_dir = g_root + "/power_supply";
    g_battery_control = g_root + "/battery.sock";
    setenv("MIVO_WEB_POWER_SUPPLY_DIR", battery_dir.c_str(), 1);
    g_battery_sim = fork();
    if (g_battery_sim == 0) {
        execl(BATTERY_SIM_PATH, BATTERY_SIM_PATH, "--dir", battery_dir.c_str(), "--control",
              g_battery_control.c_str(), "--level", "50", "--status", "Charging", static_cast<char*>(nullptr));
        // As for the first child: without this, a failed exec would leave a second copy of the
        // test program running on from here.
        _exit(127);
    }
    // The attributes are in place once "uevent" (written last) is.
    for (int i = 0; i < 500 && access((battery_dir + "/uevent").c_str(), F_OK) != 0; ++i) usleep(10000);
    // The port's browser host (its scroll setting and key gate).
    CefBrowserHostBase::InstallBrowserHostBase();
    // Installed before the first browser exists, so that every view made by the tests is reported.
    MIVO::Pexa::InstallResourceScheduleReports();
    blink::InstallClipboardImageMarker();
    content::InstallTouchEmulation();
    ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment());
    int result = RUN_ALL_TESTS();
    for (pid_t child : {g_sim, g_battery_sim}) {
        // Skips a simulator that a test has already ended or a fork that failed; both leave a
        // number that is not positive, which kill would take for a group of processes.
        if (child <= 0) continue;
        kill(child, SIGKILL);
        // Collects the child after the kill, so none is left behind as a zombie.
        waitpid(child, nullptr, 0);
    }
    return result;
}

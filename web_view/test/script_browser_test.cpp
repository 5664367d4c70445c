// Script results over the real headless browser: the page's values reach
// the host's callback on a thread-pool thread as PexaValues, and the result
// entries are gone afterwards. Native and host objects called from real
// pages through the page bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_base.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "pexa_script_values.h"
#include "kit/page_bridge.h"
#include "port/cef/libcef/renderer/page_bridge_renderer_client.h"
#include "port/third_party/blink/clockboost_util.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"
#include "third_party/blink/v8_script_runner.h"

namespace {

using MIVO::Pexa::PexaDelegate;
using MIVO::Pexa::PexaValue;
using Type = PexaValue::Type;

class ScriptEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
        pages = new engine_kit_test::TestPageFactory();
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "script.test.invalid", pages));
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "bridge.test.invalid", pages));
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "frame.example.test", pages));
    }
    void TearDown() override
    {
        pages = nullptr;
        CefShutdown();
    }
    static CefRefPtr<engine_kit_test::TestPageFactory> pages;
};

CefRefPtr<engine_kit_test::TestPageFactory> ScriptEnvironment::pages;

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

using web_view_test::RunUntil;

class RecordingValueCallback : public MIVO::Pexa::PexaScriptValueCallback {
public:
    void OnReceiveValue(std::shared_ptr<PexaValue> value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = value;
        thread_ = std::this_thread::get_id();
    }
    std::shared_ptr<PexaValue> value()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    std::thread::id thread()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<PexaValue> value_;
    std::thread::id thread_;
};

class ScriptBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char surface[1];
        MIVO::Pexa::PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa_);
        ASSERT_TRUE(pexa_);
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        delegate_ = std::dynamic_pointer_cast<PexaDelegate>(pexa_->GetDelegate());
        ASSERT_TRUE(delegate_);
        ASSERT_TRUE(RunUntil([&] { return delegate_->GetHandlerDelegate()->GetBrowser() != nullptr; }));
    }
    void TearDown() override
    {
        delegate_.reset();
        if (pexa_) pexa_->OnDestroy();
        pexa_.reset();
        RunUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    std::shared_ptr<PexaValue> Run(const std::string& code)
    {
        auto callback = std::make_shared<RecordingValueCallback>();
        delegate_->ExecuteJavaScript(code, callback, false);
        EXPECT_TRUE(RunUntil([&] { return callback->value() != nullptr; })) << code;
        return callback->value();
    }

    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa_;
    std::shared_ptr<PexaDelegate> delegate_;
};

TEST_F(ScriptBrowserTest, FromAnotherThreadTheResultArrivesOnThePoolAndTheEntriesGo)
{
    auto first = std::make_shared<RecordingValueCallback>();
    auto second = std::make_shared<RecordingValueCallback>();
    std::thread caller([&] {
        delegate_->ExecuteJavaScript("[1,\"a\"]", first, false);
        delegate_->ExecuteJavaScript("'b'", second, false);
    });
    caller.join();
    ASSERT_TRUE(RunUntil([&] { return first->value() && second->value(); }));
    EXPECT_NE(first->thread(), std::this_thread::get_id());  // never the UI thread
    EXPECT_EQ(first->value()->GetType(), Type::STRINGARRAY);
    EXPECT_EQ(first->value()->GetStringArray(), std::vector<std::string>{"a"});
    EXPECT_EQ(second->value()->GetString(), "b");
    EXPECT_TRUE(RunUntil([&] { return delegate_->PendingJavaScriptCallbacks() == 0; }));
}

TEST_F(ScriptBrowserTest, ACallsLinesComeInTheOrderOfItsSteps)
{
    std::mutex lock;
    std::vector<std::string> lines;
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string& text) {
        if (text.rfind("runJS", 0) != 0) return;
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(text);
    });
    Run("1");
    bool erased = RunUntil([&] { return delegate_->PendingJavaScriptCallbacks() == 0; });
    RunUntil([] { return false; }, std::chrono::milliseconds(20));
    logging::SetLogSink(nullptr);
    ASSERT_TRUE(erased);
    std::lock_guard<std::mutex> hold(lock);
    const std::vector<std::string> expected = {
        "runJS PexaDelegate::ExecuteJavaScript with callback",
        "runJS result PexaDelegate OnJavaScriptExeResult in ui",
        "runJS result PexaDelegate CallbackDestroyThread in non-ui",
        "runJS PexaDelegate::EraseJavaScriptCallbackImpl unref, id:1",
        "runJS ~JavaScriptResultCallbackImpl destroy",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ScriptBrowserTest, PageValuesBecomeHostValues)
{
    std::shared_ptr<PexaValue> v = Run("[]");
    EXPECT_EQ(v->GetType(), Type::STRINGARRAY);
    EXPECT_TRUE(v->GetStringArray().empty());
    v = Run("[1, 2, 3]");
    EXPECT_EQ(v->GetType(), Type::INT64ARRAY);
    EXPECT_EQ(v->GetInt64Array(), (std::vector<int64_t>{1, 2, 3}));
    v = Run("[true, 1.5]");
    EXPECT_EQ(v->GetType(), Type::DOUBLEARRAY);
    EXPECT_EQ(v->GetDoubleArray(), std::vector<double>{1.5});
    EXPECT_EQ(Run("2.5")->GetDouble(), 2.5);
    EXPECT_EQ(Run("7")->GetInt(), 7);
    EXPECT_TRUE(Run("true")->GetBoolean());
    v = Run("({'Error.name': 'TypeError', 'Error.message': 'bad'})");
    EXPECT_EQ(v->GetType(), Type::ERROR);
    EXPECT_EQ(v->GetErrorName(), "TypeError");
    EXPECT_EQ(v->GetErrorDescription(), "bad");
    v = Run("({})");
    EXPECT_EQ(v->GetType(), Type::ERROR);
    EXPECT_EQ(v->GetErrorName(), "");
    EXPECT_EQ(Run("undefined")->GetType(), Type::NONE);
    EXPECT_EQ(Run("throw new Error('x')")->GetType(), Type::NONE);
}

std::string UserAgentOf(const std::string& url)
{
    std::string agent;
    for (const engine_kit_test::SeenRequest& seen : ScriptEnvironment::pages->seen()) {
        if (seen.url != url) continue;
        auto it = seen.headers.find("User-Agent");
        if (it != seen.headers.end()) agent = it->second.ToString();
    }
    return agent;
}

TEST_F(ScriptBrowserTest, ANewUserAgentCoversGoingBack)
{
    const std::string first = "https://script.test.invalid/first";
    const std::string second = "https://script.test.invalid/second";
    ScriptEnvironment::pages->Add(first, {"text/html", "<p>first</p>"});
    ScriptEnvironment::pages->Add(second, {"text/html", "<p>second</p>"});
    ASSERT_EQ(delegate_->Load(first), 0);
    ASSERT_TRUE(RunUntil([&] { return !UserAgentOf(first).empty() && delegate_->PageLoadProgress() == 100; }));
    ASSERT_EQ(delegate_->Load(second), 0);
    ASSERT_TRUE(RunUntil([&] { return !UserAgentOf(second).empty() && delegate_->PageLoadProgress() == 100; }));
    delegate_->GetHostBase()->SetUserAgent("MivoAgent/2.0");
    delegate_->NavigateBack();
    EXPECT_TRUE(RunUntil([&] { return UserAgentOf(first) == "MivoAgent/2.0"; })) << UserAgentOf(first);
}

// The host's script callback: answers by method name, records what it got.
class RecordingScriptCallback : public MIVO::Pexa::PexaScriptCallback {
public:
    std::shared_ptr<PexaValue> GetJavaScriptResult(std::vector<std::shared_ptr<PexaValue>> args,
                                                   const std::string& method, const std::string&, int32_t routing_id,
                                                   int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!args.empty()) binaries.push_back(args[0]->GetType() == Type::BINARY ? args[0]->GetBinary() : "");
        if (!args.empty()) first_types.push_back(args[0]->GetType());
        last_routing_id = routing_id;
        auto answer = std::make_shared<PexaValue>();
        if (method == "missing") answer->SetErrorCode(3);
        if (method == "object") answer->SetBinary("TYPE_OBJECT_ID;42");
        if (method == "text") answer->SetString("hello");
        return answer;
    }
    bool HasJavaScriptObjectMethods(int32_t, const std::string& method) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++questions[method];
        return method != "plain";
    }
    std::shared_ptr<PexaValue> GetJavaScriptObjectMethods(int32_t) override { return nullptr; }
    void RemoveJavaScriptObjectHolder(int32_t, int32_t) override {}
    void RemoveTransientJavaScriptObject() override {}

    std::mutex mutex;
    std::vector<std::string> binaries;
    std::vector<Type> first_types;
    std::map<std::string, int> questions;
    int32_t last_routing_id = 0;
};

class PageBridgeBrowserTest : public ScriptBrowserTest {
protected:
    // Loads a page whose head script runs first and keeps its findings in
    // window.out, then gives them as text.
    std::string LoadAndRead(const std::string& path, const std::string& head_script)
    {
        const std::string url = "https://bridge.test.invalid/" + path;
        ScriptEnvironment::pages->Add(url, {"text/html", "<html><head><script>window.out = (() => {" + head_script +
                                                              "})();</script></head><body>b</body></html>"});
        EXPECT_EQ(delegate_->Load(url), 0);
        std::string out;
        EXPECT_TRUE(RunUntil([&] {
            std::shared_ptr<PexaValue> v =
                Run("location.href === '" + url + "' && 'out' in window ? String(window.out) : '-'");
            out = v && v->GetType() == Type::STRING ? v->GetString() : "-";
            return out != "-";
        }));
        return out;
    }
};

TEST_F(PageBridgeBrowserTest, NativeFunctionsGetTheirArgumentsAsTextsBeforeThePageRuns)
{
    std::mutex mutex;
    std::vector<std::string> seen;
    MIVO::Pexa::PexaNativeMethodCallback f = [&](const char** argv, int32_t argc) {
        std::lock_guard<std::mutex> lock(mutex);
        for (int32_t i = 0; i < argc; ++i) seen.push_back(argv[i]);
        return const_cast<char*>("from native");
    };
    MIVO::Pexa::PexaNativeMethodCallback h = [](const char**, int32_t) { return const_cast<char*>("h"); };
    const char* names[] = {"f", "g"};
    delegate_->RegisterNativeLumoJSFunction("o", names, {f, f}, 2);
    EXPECT_EQ(LoadAndRead("native", "return o.f(1, 'a', [2]);"), "from native");
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seen, (std::vector<std::string>{"1", "a", "[2]"}));
    }
    const char* only_h[] = {"h"};
    delegate_->RegisterNativeLumoJSFunction("o", only_h, {h}, 1);
    EXPECT_EQ(LoadAndRead("native-again", "return [typeof o.f, typeof o.g, o.h()].join();"), "undefined,undefined,h");
}

TEST_F(PageBridgeBrowserTest, HostObjectErrorsWrappersAndKeys)
{
    auto callback = std::make_shared<RecordingScriptCallback>();
    delegate_->GetHandlerDelegate()->RegisterScriptCallback(callback);
    delegate_->RegisterLumoJSfunction("h", {"text", "missing", "object", "echo", "zeta", "alpha"}, 5);
    std::string out = LoadAndRead("host", R"JS(
      const r = [];
      const text = f => { try { f(); return 'none'; } catch (e) { return e.message; } };
      r.push(h.text());
      r.push(text(() => h.missing()));
      r.push(h.object() === h.object());
      r.push(text(() => new h.text()));
      r.push(text(() => h.text.call({})));
      r.push(Object.keys(h).join(' '));
      r.push(String(h.plain) + String(h.plain));
      h.echo(NaN); h.echo(Infinity); h.echo(new Uint32Array([4294967295]));
      return r.join('|');)JS");
    EXPECT_EQ(out,
              "hello|Method not found|true|Javascript bridge method can't be invoked as a constructor|"
              "Javascript bridge method can't be invoked on a non-injected object|"
              "alpha echo missing object text zeta|undefinedundefined");
    std::lock_guard<std::mutex> lock(callback->mutex);
    EXPECT_EQ(callback->questions["plain"], 1);  // a non-method is asked once
    ASSERT_GE(callback->first_types.size(), 3u);
    size_t n = callback->first_types.size();
    EXPECT_EQ(callback->first_types[n - 3], Type::NONE);  // NaN: the host sees null
    EXPECT_EQ(callback->first_types[n - 2], Type::NONE);
}

TEST_F(PageBridgeBrowserTest, PageObjectsTravelAsMarkersAndTheirListedMethodsRun)
{
    auto callback = std::make_shared<RecordingScriptCallback>();
    delegate_->GetHandlerDelegate()->RegisterScriptCallback(callback);
    delegate_->RegisterLumoJSfunction("h", {"echo"}, 5);
    LoadAndRead("objects", R"JS(
      const f = x => { window.fcalled = 'f' + x; };
      h.echo(f); h.echo(f);
      window.page = {methodNameListForJsProxy: ['a', 1, ''], a(x) { window.called = 'a' + x; }, b() { window.bcalled = 'b'; }};
      h.echo(window.page);
      h.echo(new Promise(() => {}));
      return 'ok';)JS");
    int32_t routing_id = 0;
    {
        std::lock_guard<std::mutex> lock(callback->mutex);
        ASSERT_EQ(callback->binaries.size(), 4u);
        EXPECT_EQ(callback->binaries[0], "TYPE_H5_FUNCTION_ID;1");
        EXPECT_EQ(callback->binaries[1], "TYPE_H5_FUNCTION_ID;2");
        EXPECT_EQ(callback->binaries[2], "TYPE_H5_OBJECT_ID;3;a;");
        EXPECT_EQ(callback->binaries[3], "TYPE_H5_OBJECT_ID;4;then;catch;finally;");
        routing_id = callback->last_routing_id;
    }
    auto arg = std::make_shared<PexaValue>();
    arg->SetInt(7);
    delegate_->CallH5Function(routing_id, 3, "b", {arg});  // not listed: nothing
    delegate_->CallH5Function(routing_id, 3, "a", {arg});
    delegate_->CallH5Function(routing_id, 2, "", {arg});
    EXPECT_TRUE(RunUntil([&] {
        std::shared_ptr<PexaValue> v = Run("String(window.called) + String(window.fcalled)");
        return v && v->GetString() == "a7f7";
    }));
    EXPECT_EQ(Run("typeof window.bcalled")->GetString(), "undefined");
}

// Injected scripts in real pages: start scripts before the page's first
// script (as global scripts), end scripts once the document is parsed and
// before the page's own listeners of that event, origin rules, a set given
// twice, and documents that ask again.
TEST_F(PageBridgeBrowserTest, InjectedScriptsRunAtTheDocumentPoints)
{
    const std::map<std::string, std::vector<std::string>> start = {
        {"window.order = (window.order || '') + 's'; var startGlobal = 1;", {"*"}},
        {"window.elsewhere = 1;", {"https://*.example.test"}},
    };
    delegate_->JavaScriptOnDocumentStart(start);
    delegate_->JavaScriptOnDocumentStart(start);  // the same set again: each script still runs once
    delegate_->JavaScriptOnDocumentEnd({{"window.order += 'e';", {"https://bridge.test.invalid"}}});
    // The page listens in both phases, and dispatches the event once itself
    // (that is not the document's end).
    std::string out = LoadAndRead("injected", R"JS(
      window.addEventListener('DOMContentLoaded', () => { window.order += 'w'; }, true);
      document.addEventListener('DOMContentLoaded', () => { window.order += 'd'; });
      window.order += 'p';
      document.dispatchEvent(new Event('DOMContentLoaded', {bubbles: true}));
      return [window.order, typeof startGlobal, typeof window.elsewhere].join();)JS");
    EXPECT_EQ(out, "spwd,number,undefined");
    auto order = [&] { return Run("String(window.order)")->GetString(); };
    EXPECT_TRUE(RunUntil([&] { return order() == "spwdewd"; })) << order();
    // The page asking for its document points again changes nothing.
    Run("(() => { const x = new XMLHttpRequest(); x.open('POST', 'https://bridge.pexa.invalid/__page', false);"
        " x.send(JSON.stringify({op: 'start'})); x.open('POST', 'https://bridge.pexa.invalid/__page', false);"
        " x.send(JSON.stringify({op: 'end'})); return x.responseText; })()");
    EXPECT_EQ(order(), "spwdewd");
    // A data: page is an opaque origin, which only "*" matches.
    delegate_->Load("data:text/html,<p>d</p>");
    EXPECT_TRUE(RunUntil([&] {
        std::shared_ptr<PexaValue> v = Run("location.protocol === 'data:' && document.readyState === 'complete' ? String(window.order) : '-'");
        return v && v->GetType() == Type::STRING && v->GetString() == "s";
    }));
}

// The port's client that can hold each document's start on the renderer
// thread (until released, at most 2 s) and can tell the kit that frames
// have nothing for new documents, as when a registration races a
// document's start.
class StartClient : public PEXA::PageBridgeRendererClient {
public:
    void DidClearWindowObject(content::RenderFrame* frame) override
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            holding_ = hold_;
            changed_.wait_for(lock, std::chrono::seconds(2), [&] { return !hold_; });
            holding_ = false;
            ++starts_;
        }
        PEXA::PageBridgeRendererClient::DidClearWindowObject(frame);
    }
    bool HasDocumentStartWork(content::RenderFrame* frame) override
    {
        return !understate && PEXA::PageBridgeRendererClient::HasDocumentStartWork(frame);
    }
    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = hold;
        changed_.notify_all();
    }
    bool holding()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return holding_;
    }
    int starts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return starts_;
    }
    std::atomic<bool> understate{false};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false, holding_ = false;
    int starts_ = 0;
};

class DocumentStartTest : public PageBridgeBrowserTest {
protected:
    void SetUp() override
    {
        cef_kit::SetPageBridgeClient(client_);
        PageBridgeBrowserTest::SetUp();
    }
    void TearDown() override
    {
        client_->Hold(false);
        PageBridgeBrowserTest::TearDown();
        cef_kit::SetPageBridgeClient(std::make_shared<PEXA::PageBridgeRendererClient>());
    }
    // Loads a page with the start held: whether its head script ran while
    // the kit was still in the start (the document did not wait).
    bool RanWhileHeld(const std::string& path, const std::string& head_script, std::string* out)
    {
        client_->Hold(true);
        *out = LoadAndRead(path, head_script);
        bool held = client_->holding();
        client_->Hold(false);
        return held;
    }
    std::shared_ptr<StartClient> client_ = std::make_shared<StartClient>();
    MIVO::Pexa::PexaNativeMethodCallback f_ = [](const char**, int32_t) { return const_cast<char*>("from f"); };
    const char* names_[1] = {"f"};
};

// A document waits for its start only while something is registered for
// the page; without, the start is still made, after the page ran.
TEST_F(DocumentStartTest, DocumentsWaitForTheirStartOnlyWhileSomethingIsRegistered)
{
    std::string out;
    EXPECT_TRUE(RanWhileHeld("nothing", "return typeof o;", &out));
    EXPECT_EQ(out, "undefined");
    EXPECT_TRUE(RunUntil([&] { return client_->starts() >= 1; }));
    delegate_->RegisterNativeLumoJSFunction("o", names_, {f_}, 1);
    EXPECT_EQ(LoadAndRead("named", "return o.f();"), "from f");
    // Once the removal reached the frame, documents stop waiting; a new
    // registration makes them wait again.
    delegate_->UnRegisterNativeLumoJSFunction("o");
    int n = 0;
    EXPECT_TRUE(RunUntil([&] { return RanWhileHeld("removed" + std::to_string(++n), "return typeof o;", &out); }));
    EXPECT_EQ(out, "undefined");
    delegate_->RegisterNativeLumoJSFunction("o", names_, {f_}, 1);
    EXPECT_EQ(LoadAndRead("again", "return o.f();"), "from f");
    EXPECT_FALSE(RanWhileHeld("again-held", "return o.f();", &out));
    EXPECT_EQ(out, "from f");
}

// A document that did not wait for its start still gets the objects and
// start scripts that came for it, late.
TEST_F(DocumentStartTest, ADocumentThatDidNotWaitGetsItsObjectsAndScriptsLate)
{
    client_->understate = true;
    delegate_->RegisterNativeLumoJSFunction("o", names_, {f_}, 1);
    delegate_->JavaScriptOnDocumentStart({{"window.s = (window.s || 0) + 1;", {"*"}}});
    int n = 0;
    std::string out;
    EXPECT_TRUE(RunUntil([&] {
        out = LoadAndRead("late" + std::to_string(++n), "return typeof o + ',' + typeof window.s;");
        return out == "undefined,undefined";
    })) << out;
    EXPECT_TRUE(RunUntil([&] {
        std::shared_ptr<PexaValue> v = Run("typeof o === 'object' ? o.f() + ',' + window.s : '-'");
        out = v && v->GetType() == Type::STRING ? v->GetString() : "-";
        return out != "-";
    })) << out;
    EXPECT_EQ(out, "from f,1");
}

// A page that reports its child frames' order of injected and own scripts
// to window.got ("<host> <order>" at its first script and at its load,
// "<host> now <order>" when asked).
class ChildFrameBridgeTest : public PageBridgeBrowserTest {
protected:
    void SetUp() override
    {
        PageBridgeBrowserTest::SetUp();
        delegate_->JavaScriptOnDocumentStart({{"window.order = (window.order || '') + 's';", {"*"}}});
        delegate_->JavaScriptOnDocumentEnd({{"window.order += 'e';", {"*"}}});
        const std::string child =
            "<html><head><script>window.order = (window.order || '') + 'p';"
            "parent.postMessage(location.host + ' ' + window.order, '*');"
            "addEventListener('load', () => parent.postMessage(location.host + ' ' + window.order, '*'));"
            "addEventListener('message', e => parent.postMessage(location.host + ' now ' + window.order, '*'));"
            "</script></head><body>c</body></html>";
        EXPECT_EQ(LoadAndRead("parent", "window.got = []; addEventListener('message', e => got.push(e.data)); return 'ok';"),
                  "ok");
        for (const std::string host : {"bridge.test.invalid", "script.test.invalid", "frame.example.test"}) {
            ScriptEnvironment::pages->Add("https://" + host + "/child", {"text/html", child});
        }
    }
};

// Frames created after the page loaded, of the page's origin and of another
// site: each gets the start scripts before its first script and the end
// scripts by its load.
TEST_F(ChildFrameBridgeTest, ChildFramesCreatedLaterGetTheInjectedScripts)
{
    std::string got;
    for (const std::string host : {"bridge.test.invalid", "frame.example.test"}) {
        Run("(() => { const f = document.createElement('iframe'); f.src = 'https://" + host +
            "/child'; document.body.appendChild(f); })(), 1");
        const std::string expected = host + " sp," + host + " spe";
        EXPECT_TRUE(RunUntil([&] {
            got = Run("String(window.got.filter(m => m.startsWith('" + host + " ')).sort())")->GetString();
            return got == expected;
        })) << host << ": " << got;
    }
}

// Two at once: the second document may start while the first is held for
// its scripts, and its first request may come before the browser reports
// its main world; a child of the parent's origin keeps the window of its
// initial empty document once the page touched that (the polling below
// does). Each should still get each script once (the start script possibly
// late).
TEST_F(ChildFrameBridgeTest, TwoChildFramesAtOnceEachGetTheInjectedScriptsOnce)
{
    for (const auto& hosts : std::vector<std::vector<std::string>>{
             {"script.test.invalid", "frame.example.test"}, {"bridge.test.invalid", "frame.example.test"}}) {
        std::string got;
        Run("window.got = [], document.querySelectorAll('iframe').forEach(f => f.remove()),"
            " ['https://" + hosts[0] + "/child', 'https://" + hosts[1] + "/child'].forEach(src => {"
            " const f = document.createElement('iframe'); f.src = src; document.body.appendChild(f); }), 1");
        for (const std::string& host : hosts) {
            EXPECT_TRUE(RunUntil([&] {
                got = Run("document.querySelectorAll('iframe').forEach(f => f.contentWindow.postMessage('?', '*')),"
                          " String(window.got.filter(m => m.startsWith('" + host + " now ')).map(m => "
                          "m.split(' ')[2].split('').sort().join('')).pop())")->GetString();
                return got == "eps";
            })) << hosts[0] << " with " << hosts[1] << ", " << host << ": " << got;
        }
    }
}

// The page's pauses are on only while its frames have injected scripts;
// the script-run hook does not keep them.
TEST_F(PageBridgeBrowserTest, PausesAreOffOnceNoFrameHasScripts)
{
    blink::V8ScriptRunner::SetCompiledClassicScriptHook(nullptr);
    auto debugger_on = [&] {
        // The agent refuses this query while the domain is off.
        devtools::Reply r = delegate_->GetHostBase()->Call("Debugger.getScriptSource", {{"scriptId", "0"}});
        return r.ok || r.error.find("not enabled") == std::string::npos;
    };
    EXPECT_EQ(LoadAndRead("plain", "return 'ok';"), "ok");
    EXPECT_FALSE(debugger_on());
    delegate_->JavaScriptOnDocumentStart({{"window.s = 1;", {"*"}}});
    EXPECT_TRUE(debugger_on());
    EXPECT_EQ(LoadAndRead("with-start", "return typeof window.s;"), "number");
    delegate_->JavaScriptOnDocumentStart({});
    EXPECT_TRUE(RunUntil([&] { return !debugger_on(); }));
    EXPECT_EQ(LoadAndRead("without", "return typeof window.s;"), "undefined");
    // Scripts again: the pauses come back with them.
    delegate_->JavaScriptOnDocumentEnd({{"window.e = 1;", {"*"}}});
    EXPECT_TRUE(debugger_on());
    LoadAndRead("with-end", "return 'ok';");
    EXPECT_TRUE(RunUntil([&] { return Run("String(window.e)")->GetString() == "1"; }));

    // With the hook wanting script events the domain goes off all the same
    // (the boost window not yet started by an earlier test's scripts).
    ClockboostUtil::ResetForTesting();
    ClockboostUtil::InstallScriptRunHook();
    delegate_->JavaScriptOnDocumentEnd({});
    EXPECT_EQ(LoadAndRead("hooked", "return 'ok';"), "ok");
    EXPECT_TRUE(RunUntil([&] { return !debugger_on(); }));
}

}  // namespace

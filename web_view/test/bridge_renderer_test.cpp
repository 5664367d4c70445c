// Both sides of the script-object bridge without a browser: a renderer
// frame's dispatcher and wrappers talk over a socket-pair channel and the
// real message filter to
// the dispatcher host, whose client is the handler delegate with a
// recording script callback. The test thread is the renderer's main thread;
// the browser's UI thread and pool are real threads.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "base/synchronization.h"
#include "base/task.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "content/browser/browser_thread.h"
#include "ipc/ipc_channel.h"
#include "port/cef/libcef/browser/javascript/javascript_injector.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_dispatcher.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_object.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_value_converter.h"
#include "kit/page_bridge.h"
#include "port/cef/libcef/renderer/page_bridge_renderer_client.h"
#include "support/kit_log.h"

namespace {

using namespace PEXA;
using MIVO::Pexa::PexaValue;
using V = v8::Value;

// The host's script callback: answers by method name and records calls.
class RecordingScriptCallback : public MIVO::Pexa::PexaScriptCallback {
public:
    // The method name selects the answer: "missing" carries an error code, "object" a marker for
    // object 42, "echo" hands back its first argument, and "text" a string. Any other name, or
    // "echo" without arguments, gives an empty value.
    std::shared_ptr<PexaValue> GetJavaScriptResult(std::vector<std::shared_ptr<PexaValue>> args,
                                                   const std::string& method, const std::string&, int32_t,
                                                   int32_t) override
    {
        // Calls arrive on browser threads while the test thread reads the recorded fields, so
        // readers have to take this mutex too.
        std::lock_guard<std::mutex> lock(mutex);
        // Each call replaces the arguments of the one before, so a test must look at them before
        // it calls again.
        last_args = args;
        auto answer = std::make_shared<PexaValue>();
        if (method == "missing") answer->SetErrorCode(3);
        if (method == "object") answer->SetBinary("TYPE_OBJECT_ID;42");
        if (method == "echo") answer = args.empty() ? answer : args[0];
        if (method == "text") answer->SetString("hello");
        return answer;
    }
    bool HasJavaScriptObjectMethods(int32_t, const std::string& method) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++has_method_questions;
        // "plain" is the one name denied, which lets a test look up a property that is not a
        // method.
        return method != "plain";
    }
    std::shared_ptr<PexaValue> GetJavaScriptObjectMethods(int32_t) override { return nullptr; }
    void RemoveJavaScriptObjectHolder(int32_t, int32_t object_id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Ids are kept in order of arrival and duplicates are not merged, so a test can see both
        // the order and a wrongly repeated report.
        removed.push_back(object_id);
    }
    void RemoveTransientJavaScriptObject() override {}

    std::mutex mutex;
    std::vector<std::shared_ptr<PexaValue>> last_args;
    int has_method_questions = 0;
    std::vector<int32_t> removed;
};

// A renderer frame linked to a browser render process over a real channel:
// the browser end is read on its IO thread into the process's filters, the
// frame's synchronous requests wait for their own reply, and what else the
// browser sends is delivered to the dispatcher by the test.
class LinkedFrame : public content::RenderFrame {
public:
    LinkedFrame(int32_t routing_id) : routing_id_(routing_id)
    {
        // A constructor cannot use the ASSERT macros, because they return from the function, so
        // this is an EXPECT.
        EXPECT_TRUE(IPC::Channel::CreatePair(&browser_end_, &renderer_end_));
        link_->channel = browser_end_.get();
        // Pool tasks of the filters may still send while the frame goes: they
        // reach the channel through the link, which the frame closes first.
        process_ = std::make_unique<content::RenderProcessHost>(nullptr, 1, [link = link_](IPC::Message m) {
            // The lock is held across the send, so the destructor cannot clear the pointer while a
            // message is going out. Once it is null, sending just answers false.
            std::lock_guard<std::mutex> lock(link->mutex);
            return link->channel != nullptr && link->channel->Send(m);
        });
        // Reading starts last because the handler uses process_, which has to exist before the
        // first message can arrive.
        browser_end_->StartReading([this](const IPC::Message& m) { process_->OnMessageFromRenderer(m); }, nullptr);
    }
    ~LinkedFrame() override
    {
        {
            // Taking the lock waits for a send in progress. Any later one finds a null channel, so
            // the channel can then be destroyed.
            std::lock_guard<std::mutex> lock(link_->mutex);
            link_->channel = nullptr;
        }
        browser_end_.reset();  // joins the IO thread before the process goes
    }
    content::RenderProcessHost* process() { return process_.get(); }
    void set_dispatcher(std::shared_ptr<MvGinJavascriptBridgeDispatcher> d) { dispatcher_ = d; }

    int32_t GetRoutingID() const override { return routing_id_; }
    std::string GetSecurityOrigin() const override { return "https://page.test"; }
    void ExecuteScriptInMainWorld(const std::u16string&) override {}
    bool Send(IPC::Message message) override
    {
        // The frame stamps its own routing id on what it sends, unless a test has set a non-zero
        // override to pose as another frame.
        message.set_routing_id(routing_id_override_ ? routing_id_override_ : routing_id_);
        return renderer_end_->Send(message);
    }
    bool SendSync(IPC::Message message, IPC::Message* reply) override
    {
        ++sync_requests;
        // A synchronous message keeps the routing id it was written with unless the override is
        // set. The counter lets tests prove that an answer was remembered and not asked for again.
        if (routing_id_override_) message.set_routing_id(routing_id_override_);
        // The limit of 10000 makes a request that gets no reply fail in the end, where an endless
        // wait would hang the test.
        return renderer_end_->SendSync(message, reply, 10000);
    }
    bool HasMainWorldContext() const override { return true; }
    bool AdoptBridgeObject(const std::string& name, int32_t object_id, std::shared_ptr<void> wrapper) override
    {
        // Wrappers without a name are collected under their object id and not replaced, so a
        // second wrapper for the same object would be visible in the count. A named one replaces
        // the earlier wrapper and drops the frame's reference to it.
        if (name.empty()) {
            anonymous[object_id].push_back(wrapper);
        } else {
            globals[name] = std::static_pointer_cast<MvGinJavascriptBridgeObject>(wrapper);
        }
        return true;
    }
    void CallPageFunction(int32_t handle, const std::vector<v8::ValueRef>& args) override
    {
        // Page calls are recorded as short texts, which lets one comparison check the target, the
        // kind of call and the order.
        calls.push_back("function " + std::to_string(handle) + " args " + std::to_string(args.size()));
    }
    void CallPageMethod(int32_t handle, const std::string& method, const std::vector<v8::ValueRef>&) override
    {
        calls.push_back("method " + std::to_string(handle) + "." + method);
    }
    // The next count browser-to-frame messages, handed to the dispatcher
    // (they cross the channel: waits up to 10 s for them).
    void DeliverBrowserMessages(size_t count)
    {
        std::vector<IPC::Message> got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            // One take may return fewer messages than expected, or none, so the loop keeps
            // collecting until the count is reached or the time is up.
            for (IPC::Message& m : renderer_end_->TakeIncoming()) got.push_back(m);
            if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Equality also catches surplus messages that arrived in the same take, not just missing
        // ones.
        EXPECT_EQ(got.size(), count);
        // The dispatcher is called here, on the test thread, which plays the renderer's main
        // thread; the channel does not call it by itself.
        for (const IPC::Message& m : got) dispatcher_->OnMessageReceived(m);
    }

    std::map<std::string, std::shared_ptr<MvGinJavascriptBridgeObject>> globals;
    std::map<int32_t, std::vector<std::shared_ptr<void>>> anonymous;
    std::vector<std::string> calls;
    int sync_requests = 0;
    int32_t routing_id_override_ = 0;

private:
    int32_t routing_id_;
    // Shared by the frame and the process's send function. A task that still holds a copy after
    // the frame is gone finds a valid mutex and a null channel.
    struct Link {
        std::mutex mutex;
        IPC::Channel* channel = nullptr;
    };
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
    std::unique_ptr<IPC::Channel> browser_end_;
    std::unique_ptr<IPC::Channel> renderer_end_;
    // Declared after the channels, so it would be destroyed before them by default. The IO thread
    // of browser_end_ calls into it, which is why the destructor resets that channel by hand
    // first.
    std::unique_ptr<content::RenderProcessHost> process_;
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher_;
};

class BridgeRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui_.Start());
        // The started thread is installed as the browser's UI thread before any browser-side
        // object is made, so their UI work has somewhere to run.
        content::SetUIThreadTaskRunnerForTesting(ui_.task_runner());
        delegate_ = MIVO::Pexa::PexaHandlerDelegate::Create(std::make_shared<MIVO::Pexa::PexaPreferenceDelegate>(),
                                                            MIVO::Pexa::PexaRenderHandler::Create(),
                                                            std::make_shared<MIVO::Pexa::PexaFindDelegate>(), false,
                                                            nullptr);
        callback_ = std::make_shared<RecordingScriptCallback>();
        delegate_->RegisterScriptCallback(callback_);
        frame_ = std::make_unique<LinkedFrame>(7);
        dispatcher_ = MvGinJavascriptBridgeDispatcher::Create(frame_.get());
        frame_->set_dispatcher(dispatcher_);
        contents_ = std::make_unique<content::WebContentsFrames>();
        // The routing id 7 must match the one given to LinkedFrame above; it ties the browser's
        // frame entry to the renderer frame's messages.
        contents_->CreateFrame(frame_->process(), 7, nullptr);
        JavascriptInjector::CreateForWebContents(contents_.get(), delegate_.get());
        host_ = JavascriptInjector::FromWebContents(contents_.get())->dispatcher_host();
    }
    void TearDown() override
    {
        // The wrappers go first, while the dispatcher, the frame and the browser side they report
        // to still exist.
        frame_->globals.clear();
        frame_->anonymous.clear();
        dispatcher_.reset();
        host_ = nullptr;
        contents_.reset();
        ui_.Stop();
        // Cleared after the thread has stopped, so a later test does not inherit a runner whose
        // thread is gone.
        content::SetUIThreadTaskRunnerForTesting(nullptr);
    }
    // The named wrapper after a new window object.
    MvGinJavascriptBridgeObject* Publish(const std::string& name, std::vector<std::string> methods, int32_t id)
    {
        // The announcement crosses the channel as one message. The wrapper comes into being when
        // the window object is cleared, and the frame then adopts it under the name.
        host_->AddNamedObject(name, methods, id);
        frame_->DeliverBrowserMessages(1);
        dispatcher_->DidClearWindowObject();
        // The frame's map owns the wrapper, so the pointer is good until that name is replaced or
        // reset. If nothing was adopted, the lookup gives null.
        return frame_->globals[name].get();
    }
    ScriptCallResult Call(MvGinJavascriptBridgeObject* object, const std::string& method,
                          std::vector<v8::ValueRef> args = {})
    {
        MvGinJavascriptFunctionInvocationHelper* f = object->GetNamedProperty(method);
        // The marker text keeps a failed lookup apart from an error raised by the call itself.
        if (!f) return {V::Undefined(), true, "<not a method>"};
        // The receiver carries the object's own id, as when a page calls the method on the
        // injected object; false means it is not a constructor call.
        return f->Invoke(args, V::BridgeObject(object->object_id(), 7), false);
    }

    base::Thread ui_{"ui"};
    CefRefPtr<MIVO::Pexa::PexaHandlerDelegate> delegate_;
    std::shared_ptr<RecordingScriptCallback> callback_;
    std::unique_ptr<LinkedFrame> frame_;
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher_;
    std::unique_ptr<content::WebContentsFrames> contents_;
    CefRefPtr<MvGinJavascriptBridgeDispatcherHost> host_;
};

TEST_F(BridgeRendererTest, HostObjectCallsErrorsAndWrappers)
{
    // The names are given out of order, so the sorted list expected further down shows that
    // enumeration sorts them.
    MvGinJavascriptBridgeObject* o = Publish("o", {"text", "missing", "object", "echo", "zeta", "alpha"}, 3);
    ASSERT_TRUE(o);
    ScriptCallResult r = Call(o, "text");
    ASSERT_FALSE(r.threw) << r.error_text;
    EXPECT_EQ(r.value->StringValue(), "hello");
    r = Call(o, "missing");
    EXPECT_TRUE(r.threw);
    // Error code 3 from the callback reaches the page as this text.
    EXPECT_EQ(r.error_text, "Method not found");

    ScriptCallResult a = Call(o, "object");
    ScriptCallResult b = Call(o, "object");
    ASSERT_EQ(a.value->kind(), V::Kind::kBridgeObject);
    EXPECT_EQ(a.value->bridge_object_id(), 42);
    // Both results name object 42, and the second reuses the wrapper made for the first.
    EXPECT_EQ(frame_->anonymous[42].size(), 1u);  // one wrapper for both results
    (void)b;

    MvGinJavascriptFunctionInvocationHelper* f = o->GetNamedProperty("text");
    // The helper is invoked directly because Call always passes a proper receiver and no
    // constructor flag. The first check sets the flag with a valid receiver, the second uses a
    // plain object as receiver, so each hits one refusal.
    EXPECT_EQ(f->Invoke({}, V::BridgeObject(3, 7), true).error_text,
              "Javascript bridge method can't be invoked as a constructor");
    EXPECT_EQ(f->Invoke({}, V::Object({}), false).error_text,
              "Javascript bridge method can't be invoked on a non-injected object");
    EXPECT_EQ(o->EnumerateNamedProperties(),
              (std::vector<std::string>{"alpha", "echo", "missing", "object", "text", "zeta"}));

    // Not a method: undefined, and the browser is asked once.
    int before = frame_->sync_requests;
    EXPECT_EQ(o->GetNamedProperty("plain"), nullptr);
    EXPECT_EQ(o->GetNamedProperty("plain"), nullptr);
    // Two lookups cost one request, so the negative answer is remembered as well.
    EXPECT_EQ(frame_->sync_requests, before + 1);
}

TEST_F(BridgeRendererTest, WithoutACallbackTheCallThrowsNoError)
{
    // A dispatcher host without a client answers an empty result with
    // error 0, which the page receives as an Error "No error".
    JavascriptInjector::CreateForWebContents(contents_.get(), nullptr);
    // The host is fetched again so that Publish announces the object through the dispatcher host
    // made without a client.
    host_ = JavascriptInjector::FromWebContents(contents_.get())->dispatcher_host();
    MvGinJavascriptBridgeObject* o = Publish("o", {"f"}, 3);
    ScriptCallResult r = Call(o, "f");
    EXPECT_TRUE(r.threw);
    EXPECT_EQ(r.error_text, "No error");
}

TEST_F(BridgeRendererTest, PageObjectsFunctionsAndPromisesTravelAsMarkers)
{
    MvGinJavascriptBridgeObject* o = Publish("o", {"echo"}, 3);
    // The number is the page-side handle. It comes back in the recorded call when the browser
    // calls the function.
    v8::ValueRef function = V::Function(100);
    Call(o, "echo", {function});
    // Passing the same function again gives it a new id and does not reuse the first. The object
    // passed next therefore gets 3 and the promise 4.
    Call(o, "echo", {function});
    // The list mixes a name with a number and an empty string. Only "a" survives in the marker.
    auto listed = V::Object({{"methodNameListForJsProxy", V::Array({V::String("a"), V::Number(1), V::String("")})}},
                            200);
    Call(o, "echo", {listed});
    std::string text;
    {
        // The lock lives in its own block because the next Call makes the callback take the same
        // mutex on another thread; holding it here would stall that call.
        std::lock_guard<std::mutex> lock(callback_->mutex);
        text = callback_->last_args[0]->GetBinary();
    }
    EXPECT_EQ(text, "TYPE_H5_OBJECT_ID;3;a;");
    Call(o, "echo", {V::Promise(300)});
    {
        std::lock_guard<std::mutex> lock(callback_->mutex);
        text = callback_->last_args[0]->GetBinary();
    }
    // A promise travels like a page object whose methods are then, catch and finally.
    EXPECT_EQ(text, "TYPE_H5_OBJECT_ID;4;then;catch;finally;");
    EXPECT_EQ(dispatcher_->h5_object_count(), 4u);  // the function twice: ids 1 and 2
    // Not an array: an ordinary object.
    Call(o, "echo", {V::Object({{"methodNameListForJsProxy", V::String("a")}, {"k", V::Number(2)}})});
    {
        std::lock_guard<std::mutex> lock(callback_->mutex);
        // The property name alone does not make a marker: its value must be an array. Here it is a
        // string, so the object arrives as a dictionary.
        EXPECT_EQ(callback_->last_args[0]->GetType(), PexaValue::Type::DICTIONARY);
    }

    host_->DoCallH5Function(7, 3, "a", {});
    // Object 3 did not list "b". The message is still sent, which is why three are delivered
    // below, but the frame makes no page call for it.
    host_->DoCallH5Function(7, 3, "b", {});
    // An empty method name calls the object itself: id 1 was given to the function with handle
    // 100.
    host_->DoCallH5Function(7, 1, "", {});
    host_->DoCallH5Function(9, 1, "", {});  // no such frame: nothing sent
    frame_->DeliverBrowserMessages(3);
    EXPECT_EQ(frame_->calls, (std::vector<std::string>{"method 200.a", "function 100 args 0"}));
    // A message whose routing field names another frame is ignored.
    dispatcher_->OnMessageReceived(bridge_msg::WriteDoCallH5Function(8, 1, "", {}));
    EXPECT_EQ(frame_->calls.size(), 2u);
}

TEST_F(BridgeRendererTest, ValuesOnTheWire)
{
    MvGinJavascriptBridgeObject* o = Publish("o", {"echo"}, 3);
    auto converter = std::make_unique<MvGinJavascriptBridgeValueConverter>(dispatcher_);
    // Each value is checked twice: in its wire form straight from the converter, and then as the
    // host receives it after a full call.
    for (double special : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        std::unique_ptr<base::Value> wire = converter->FromV8Value(V::Number(special));
        ASSERT_TRUE(MvGinJavascriptBridgeValue::FromValue(*wire));
        EXPECT_TRUE(MvGinJavascriptBridgeValue::FromValue(*wire)->IsType(MvGinJavascriptBridgeValue::TYPE_NON_FINITE));
        Call(o, "echo", {V::Number(special)});
        std::lock_guard<std::mutex> lock(callback_->mutex);
        EXPECT_EQ(callback_->last_args[0]->GetType(), PexaValue::Type::NONE);  // the host sees null
    }
    // 4294967295 does not fit a signed 32-bit integer, so it needs its own wire form. The Int8
    // element -1 below fits and travels as a plain integer.
    std::unique_ptr<base::Value> u32 =
        converter->FromV8Value(V::TypedArray(v8::TypedArrayKind::kUint32, {4294967295.0}));
    ASSERT_TRUE(u32->is_list());
    ASSERT_EQ(u32->GetList().size(), 1u);
    uint32_t bits = 0;
    ASSERT_TRUE(MvGinJavascriptBridgeValue::FromValue(u32->GetList()[0])->GetAsUInt32(&bits));
    EXPECT_EQ(bits, 4294967295u);
    EXPECT_EQ(converter->FromV8Value(V::TypedArray(v8::TypedArrayKind::kInt8, {-1}))->GetList()[0], base::Value(-1));
    EXPECT_TRUE(MvGinJavascriptBridgeValue::FromValue(*converter->FromV8Value(V::DataView(4))));
    // An integer has no negative zero, so -0.0 must stay a double or its sign would be lost.
    EXPECT_TRUE(converter->FromV8Value(V::Number(-0.0))->is_double());
    EXPECT_EQ(*converter->FromV8Value(V::Number(1.5)), base::Value(1.5));

    v8::ValueRef nested = V::Number(1);
    // Eleven arrays are put around the number. The second call adds one more, which makes twelve
    // in its first argument.
    for (int i = 0; i < 11; ++i) nested = V::Array({nested});
    Call(o, "echo", {nested});
    // One element more than the host receives: the list arrives with 10000 and the last one is
    // dropped.
    std::vector<v8::ValueRef> many(10001, V::Boolean(true));
    Call(o, "echo", {V::Array({nested}), V::Array(many)});
    std::lock_guard<std::mutex> lock(callback_->mutex);
    const PexaValue* at = callback_->last_args[0].get();
    int depth = 0;
    // Steps into the first element while there is a list to enter. Of the twelve arrays ten arrive
    // as lists; what would be the eleventh arrives as an empty value, so the loop ends with depth
    // 10.
    while (at->GetType() == PexaValue::Type::LIST && !at->GetList().empty()) {
        at = &at->GetList()[0];
        ++depth;
    }
    EXPECT_EQ(depth, 10);
    EXPECT_EQ(at->GetType(), PexaValue::Type::NONE);
    EXPECT_EQ(callback_->last_args[1]->GetList().size(), 10000u);
}

TEST_F(BridgeRendererTest, AutomaticIdsAreServedWhileTheUiThreadIsBlocked)
{
    MvGinJavascriptBridgeObject* native = Publish("native", {"text"}, kNativeObjectId);
    ASSERT_TRUE(native);
    // The object was added with kNativeObjectId, but the wrapper carries the first id of the
    // automatic range, assigned in its place.
    EXPECT_EQ(native->object_id(), kFirstAutomaticObjectId);
    // The UI thread waits until the call is done (or the test leaves).
    auto release = std::make_shared<base::WaitableEvent>();
    // Signals on every way out of the test. Without it, leaving early would keep the UI thread
    // waiting and TearDown could not stop it.
    struct Releaser {
        std::shared_ptr<base::WaitableEvent> event;
        ~Releaser() { event->Signal(); }
    } releaser{release};
    ui_.task_runner()->PostTask([release] { release->Wait(); });
    // The reply must come while the UI thread is blocked. If the call needed that thread, it would
    // wait until SendSync gave up.
    ScriptCallResult r = Call(native, "text");
    EXPECT_FALSE(r.threw);
    EXPECT_EQ(r.value->StringValue(), "hello");
    release->Signal();

    // A frame the browser never registered: a warning, and null with error 7.
    web_view_test::KitLog log;
    // No frame was created with routing id 55. The wrapper is the same as before, so the different
    // result comes from the routing id alone.
    frame_->routing_id_override_ = 55;
    r = Call(native, "text");
    // Unlike a method reported as missing, this case does not throw: the page gets null.
    EXPECT_FALSE(r.threw);
    EXPECT_EQ(r.value->kind(), V::Kind::kNull);
    EXPECT_TRUE(log.Has(logging::LOGGING_WARNING, "JSBridge host not found, routingID:55"));
}

TEST_F(BridgeRendererTest, WrapperDeathIsReportedOnceAndNotForReplacedOnes)
{
    Publish("o", {"text"}, 3);
    // An extra reference keeps the first wrapper alive past its replacement, so the test decides
    // when it dies.
    std::shared_ptr<MvGinJavascriptBridgeObject> old = frame_->globals["o"];
    // A new window object: the name gets a new wrapper; the old one dying
    // sends nothing.
    dispatcher_->DidClearWindowObject();
    // This is the current wrapper for the name and its last reference, so its death is reported
    // with object id 3.
    frame_->globals["o"].reset();  // the new page drops its wrapper
    // Copies the list under the lock; the ids are added on a browser thread while the test polls.
    auto removed = [&] {
        std::lock_guard<std::mutex> lock(callback_->mutex);
        return callback_->removed;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The report crosses the channel and is handled on another thread, so the test polls for it
    // with a limit.
    while (removed().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    old.reset();
    // The old wrapper's death would follow the same road: a message sent
    // after it, once handled, shows it sent nothing.
    frame_->Send(bridge_msg::WriteObjectWrapperDeleted(7, 99));
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (removed().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Had the replaced wrapper reported too, a second 3 would stand before the 99.
    EXPECT_EQ(removed(), (std::vector<int32_t>{3, 99}));
}

// The page shim's argument snapshots as the renderer thread reads them.
TEST(PageSnapshotTest, SnapshotsReadAsPageValuesAndMalformedOnesAreRefused)
{
    using devtools::Json;
    // JSON has no literal for NaN, so it travels as a string under "v". The same holds for
    // negative zero at the end of this test.
    v8::ValueRef nan = cef_kit::PageValueFromSnapshot(Json::parse(R"({"t":"num","v":"NaN"})"));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->NumberValue()));
    v8::ValueRef u32 = cef_kit::PageValueFromSnapshot(Json::parse(R"({"t":"ta","k":"Uint32Array","v":[4294967295]})"));
    ASSERT_TRUE(u32);
    EXPECT_EQ(u32->typed_array_kind(), v8::TypedArrayKind::kUint32);
    EXPECT_EQ(u32->TypedElements(), std::vector<double>{4294967295.0});
    // In an object snapshot "h" is the page handle and "p" a list of name and value pairs. The
    // entry tagged "x" stands for a property whose read threw.
    v8::ValueRef listed = cef_kit::PageValueFromSnapshot(Json::parse(
        R"({"t":"o","h":3,"p":[["methodNameListForJsProxy",{"t":"a","v":["a"]}],["x",{"t":"x"}]]})"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->handle(), 3);
    bool threw = false;
    EXPECT_FALSE(listed->Get("x", &threw));  // its read threw in the page
    // Each entry breaks one rule: an array without elements, an unknown typed array kind, a
    // function without a handle, an id given as text, an unknown tag, a value that is no object, a
    // number text that is not a special value, and a property without its value.
    for (const char* bad : {R"({"t":"a"})", R"({"t":"ta","k":"Bogus","v":[]})", R"({"t":"f"})",
                            R"({"t":"w","id":"1"})", R"({"t":"zz"})", R"([1])", R"({"t":"num","v":"1"})",
                            R"({"t":"o","p":[["k"]]})"}) {
        EXPECT_FALSE(cef_kit::PageValueFromSnapshot(Json::parse(bad))) << bad;
    }
    // Maps an object id to the page handle of its wrapper, with 0 for none. Object 7 has handle 9
    // and is written as a wrapper; object 8 has none and becomes the bare "u" value.
    auto handles = [](int32_t id) { return id == 7 ? int64_t{9} : int64_t{0}; };
    EXPECT_EQ(cef_kit::SnapshotFromPageValue(V::BridgeObject(7, 1), handles), Json::parse(R"({"t":"w","w":9,"id":7})"));
    EXPECT_EQ(cef_kit::SnapshotFromPageValue(V::BridgeObject(8, 1), handles), Json::parse(R"({"t":"u"})"));
    EXPECT_EQ(cef_kit::SnapshotFromPageValue(V::Number(-0.0), handles), Json::parse(R"({"t":"num","v":"-0"})"));
}

// A page request answered by the port's renderer side with no browser
// behind the frame: the announced object is named at start, and a call
// that gets no reply throws.
TEST(PageSnapshotTest, RequestsWithoutABrowserGiveNamesAndErrors)
{
    cef_kit::SetPageBridgeClient(std::make_shared<PEXA::PageBridgeRendererClient>());
    // The same id appears in the call below in decimal: 0x3FFFFFFF is 1073741823.
    std::vector<IPC::Message> announced = {bridge_msg::WriteAddNamedObject(1, "o", 0x3FFFFFFF)};
    devtools::Json start =
        devtools::Json::parse(cef_kit::AnswerPageRequestForTesting(announced, R"({"op":"start","doc":"d"})"));
    // Asserted before the entry is indexed. In each entry position 0 holds the name and position 2
    // the object id.
    ASSERT_EQ(start["named"].size(), 1u);
    EXPECT_EQ(start["named"][0][0], "o");
    EXPECT_EQ(start["named"][0][2], 0x3FFFFFFF);
    devtools::Json call = devtools::Json::parse(cef_kit::AnswerPageRequestForTesting(
        announced, R"({"op":"call","w":1,"name":"f","recv":{"t":"w","w":1,"id":1073741823},"args":[]})"));
    // Nobody answers the synchronous request, and the page must still get an error text it can
    // throw. The exact wording is not pinned.
    EXPECT_TRUE(call["error"].is_string());
    // Not JSON, or nested far past any snapshot: refused unread.
    for (const std::string& bad : {std::string("not json"), std::string(100000, '[')}) {
        // The second input is 100000 opening brackets. It must be turned down without parsing
        // level by level, which could use up the stack, and gives the same error as text that is
        // not JSON.
        EXPECT_EQ(devtools::Json::parse(cef_kit::AnswerPageRequestForTesting(announced, bad))["error"],
                  "Javascript bridge method invocation error");
    }
    // The client is global to the process, so it is taken out again to keep it from answering
    // requests of later tests.
    cef_kit::SetPageBridgeClient(nullptr);
}

}  // namespace

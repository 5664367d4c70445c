// The script-object bridge's browser side without a browser: its messages
// and markers, the value translation, the registry and the message filter
// over a recorded render process, with a UI thread of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "base/synchronization.h"
#include "base/task.h"
#include "content/browser/browser_thread.h"
#include "port/cef/libcef/browser/javascript/javascript_injector.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_dispatcher_host.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_message_filter.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"
#include "support/bridge_renderer.h"
#include "support/kit_log.h"

namespace {

using namespace PEXA;
using Marker = MvGinJavascriptBridgeValue;
using Host = MvGinJavascriptBridgeDispatcherHost;

// Yields a placeholder text for a null or non-binary value, so a comparison fails with a readable
// message instead of a crash. The length comes from GetSize, so embedded zero bytes stay in the
// string.
std::string BinaryText(CefRefPtr<CefValue> value)
{
    CefRefPtr<CefBinaryValue> binary = value ? value->GetBinary() : nullptr;
    if (!binary) return "<not binary>";
    return std::string(static_cast<const char*>(binary->GetRawData()), binary->GetSize());
}

// Passes the explicit size, so text with a zero byte in the middle or at the end reaches the
// translation whole. Some cases below depend on that.
CefRefPtr<CefValue> HostBinary(const std::string& bytes)
{
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetBinary(CefBinaryValue::Create(bytes.data(), bytes.size()));
    return value;
}

// Returns 0 when the value is no marker or a marker of another type. The translation writes -1
// into a marker for text it cannot parse, so a test can tell "no object marker" (0) from "marker
// with a refused id" (-1).
int32_t MarkerObjectId(const base::Value& value)
{
    std::unique_ptr<const Marker> marker = Marker::FromValue(value);
    int32_t id = 0;
    if (!marker || !marker->IsType(Marker::TYPE_OBJECT_ID) || !marker->GetAsObjectID(&id)) return 0;
    return id;
}

TEST(BridgeErrorsTest, TextsOfEveryCodeAndUnknownOutside)
{
    // The position in the array is the error code, so the order is part of the check. A new code
    // needs an entry here and a higher bound in the loop.
    const char* texts[] = {"No error",
                           "Unknown Nuvo object ID",
                           "Nuvo object is gone",
                           "Method not found",
                           "Access to Nuvo is blocked",
                           "Nuvo exception was raised during method invocation",
                           "The type of the object passed to the method is incompatible with the type of method's "
                           "argument",
                           "RenderFrame has been deleted"};
    for (int code = 0; code < 8; ++code) {
        EXPECT_STREQ(MvGinJavascriptBridgeErrorToString(static_cast<MvGinJavascriptBridgeError>(code)), texts[code]);
    }
    // 8 is the first value past the last code and -1 lies below the first, so both ends of the
    // range must fall through to the fallback text.
    EXPECT_STREQ(MvGinJavascriptBridgeErrorToString(static_cast<MvGinJavascriptBridgeError>(8)), "Unknown error");
    EXPECT_STREQ(MvGinJavascriptBridgeErrorToString(static_cast<MvGinJavascriptBridgeError>(-1)), "Unknown error");
}

TEST(BridgeMarkerTest, EachKindRoundTripsWithItsHeader)
{
    base::Value object = Marker::CreateObjectIDValue(42);
    ASSERT_TRUE(object.is_blob());
    const base::Value::BlobStorage& bytes = object.GetBlob();
    // Sixteen bytes are three header words of four bytes each, twelve in all, and a four byte
    // payload holding the id.
    ASSERT_EQ(bytes.size(), 16u);
    uint32_t words[4];
    // Copying into words avoids reading the byte blob through a misaligned pointer.
    std::memcpy(words, bytes.data(), 16);
    EXPECT_EQ(words[0], 4u);           // payload size
    EXPECT_EQ(words[1], 0xBEEFCAFEu);  // magic
    EXPECT_EQ(words[2], 2u);           // TYPE_OBJECT_ID
    EXPECT_EQ(words[3], 42u);
    EXPECT_EQ(MarkerObjectId(object), 42);

    float f = 0;
    ASSERT_TRUE(Marker::FromValue(Marker::CreateNonFiniteValue(std::numeric_limits<double>::infinity()))
                    ->GetAsNonFinite(&f));
    EXPECT_TRUE(std::isinf(f));
    std::string h5;
    ASSERT_TRUE(Marker::FromValue(Marker::CreateH5ObjectIDValue("3;then;catch;finally;"))->GetAsH5ObjectID(&h5));
    EXPECT_EQ(h5, "3;then;catch;finally;");
    int32_t function_id = 0;
    // The getter for object ids also reads function ids, so a caller that must tell the two apart
    // has to check the type first, as MarkerObjectId does.
    ASSERT_TRUE(Marker::FromValue(Marker::CreateH5FunctionIDValue(9))->GetAsObjectID(&function_id));
    EXPECT_EQ(function_id, 9);
    uint32_t bits = 0;
    ASSERT_TRUE(Marker::FromValue(Marker::CreateUInt32Value(0xFFFFFFFFu))->GetAsUInt32(&bits));
    // The largest 32 bit value shows that the number is not squeezed through a signed or floating
    // type on the way.
    EXPECT_EQ(bits, 0xFFFFFFFFu);
    // An undefined marker has no payload, so it is the bare twelve byte header. That is also the
    // smallest size a record can have.
    EXPECT_EQ(Marker::CreateUndefinedValue().GetBlob().size(), 12u);
    EXPECT_TRUE(Marker::FromValue(Marker::CreateUndefinedValue())->IsType(Marker::TYPE_UNDEFINED));
}

TEST(BridgeMarkerTest, OnlyWellFormedRecordsAreMarkers)
{
    // Each bad record is the good one with a single change, so a case can fail for one reason
    // only. The edited bytes are the low bytes of little-endian header words: byte 0 belongs to
    // the payload size, byte 4 to the magic and byte 8 to the type.
    base::Value::BlobStorage good = Marker::CreateObjectIDValue(1).GetBlob();
    base::Value::BlobStorage type6 = good;
    type6[8] = 6;
    // Eleven bytes is one short of the header, so the check has to refuse it before reading all
    // three words.
    base::Value::BlobStorage short_one(good.begin(), good.begin() + 11);
    base::Value::BlobStorage size_lies = good;
    // The header now declares 8 payload bytes while 4 follow. The trailing byte case is the
    // reverse, with 4 declared and 5 present, so the size must match exactly and not merely fit.
    size_lies[0] = 8;
    base::Value::BlobStorage bad_magic = good;
    bad_magic[4] = 0;
    base::Value::BlobStorage longer = good;
    longer.push_back(0);
    struct {
        const char* name;
        base::Value value;
        bool is_marker;
    } cases[] = {
        {"well formed", base::Value(good), true},
        {"type 6", base::Value(type6), false},
        {"11 bytes", base::Value(short_one), false},
        {"declared size disagrees", base::Value(size_lies), false},
        {"magic", base::Value(bad_magic), false},
        {"trailing byte", base::Value(longer), false},
        {"not binary", base::Value(5), false},
    };
    for (const auto& c : cases) {
        // The yes-or-no test and the parser must agree on each record, otherwise a caller that
        // checks first could still get null from FromValue.
        EXPECT_EQ(Marker::ContainsMvGinJavascriptBridgeValue(c.value), c.is_marker) << c.name;
        EXPECT_EQ(Marker::FromValue(c.value) != nullptr, c.is_marker) << c.name;
    }
}

TEST(BridgeMessagesTest, TypesRoutingAndFieldsRoundTrip)
{
    // The numbers are spelled out because they travel between processes. A changed constant would
    // still round trip within this test, and only these lines would notice.
    EXPECT_EQ(bridge_msg::kAddNamedObject, 0x80019u);
    EXPECT_EQ(bridge_msg::kRemoveNamedObject, 0x8001Cu);
    EXPECT_EQ(bridge_msg::kDoCallH5Function, 0x80022u);
    EXPECT_EQ(bridge_msg::kGetMethods, 0x80026u);
    EXPECT_EQ(bridge_msg::kHasMethod, 0x8002Du);
    EXPECT_EQ(bridge_msg::kInvokeMethod, 0x80034u);
    EXPECT_EQ(bridge_msg::kObjectWrapperDeleted, 0x80037u);

    IPC::Message add = bridge_msg::WriteAddNamedObject(6, "obj", 5);
    EXPECT_EQ(add.routing_id(), 6);
    EXPECT_EQ(add.priority(), 2u);
    EXPECT_FALSE(add.is_sync());
    // Through bytes, as the channel carries it.
    IPC::Message parsed(static_cast<const char*>(add.data()), add.size());
    ASSERT_TRUE(parsed.is_valid());
    std::string name;
    int32_t id = 0;
    ASSERT_TRUE(bridge_msg::ReadAddNamedObject(parsed, &name, &id));
    EXPECT_EQ(name, "obj");
    EXPECT_EQ(id, 5);
    // "obj": length 3, padded to four bytes.
    EXPECT_EQ(parsed.payload_size(), 4u + 4u + 4u);

    // The list mixes a number, a string, a nested list with an empty value, and a binary marker,
    // so the comparison after reading covers nesting and blobs as well as plain values.
    base::Value::List args;
    args.push_back(base::Value(1));
    args.push_back(base::Value("a"));
    args.push_back(base::Value(base::Value::List{base::Value(2.5), base::Value()}));
    args.push_back(Marker::CreateObjectIDValue(3));
    IPC::Message invoke = bridge_msg::WriteInvokeMethod(9, 0x3FFFFFFF, "f", args);
    EXPECT_TRUE(invoke.is_sync());
    int32_t second_word = 0;
    std::memcpy(&second_word, invoke.payload() + 4, 4);
    EXPECT_EQ(second_word, 0x3FFFFFFF);  // the object id follows the request id
    int32_t object_id = 0;
    std::string method;
    base::Value::List read_args;
    ASSERT_TRUE(bridge_msg::ReadInvokeMethod(invoke, &object_id, &method, &read_args));
    EXPECT_EQ(read_args, args);

    // The method variable still holds "f" from the read above, so finding it empty afterwards
    // proves that the empty string was read and not skipped.
    IPC::Message call = bridge_msg::WriteDoCallH5Function(4, 12, "", args);
    int32_t routing_field = 0, h5_id = 0;
    ASSERT_TRUE(bridge_msg::ReadDoCallH5Function(call, &routing_field, &h5_id, &method, &read_args));
    EXPECT_EQ(routing_field, 4);
    EXPECT_EQ(h5_id, 12);
    EXPECT_TRUE(method.empty());
}

TEST(BridgeMessagesTest, RepliesFollowTheirRequestAndTheReadingRules)
{
    IPC::Message request = bridge_msg::WriteGetMethods(3, 7);
    IPC::Message reply = bridge_msg::WriteGetMethodsReply(request, {"zeta", "alpha"});
    EXPECT_TRUE(reply.is_reply());
    // The reply carries the id of its request, which is how a waiting sender pairs the two.
    EXPECT_EQ(IPC::SyncMessage::GetMessageId(reply), IPC::SyncMessage::GetMessageId(request));
    std::set<std::string> methods;
    ASSERT_TRUE(bridge_msg::ReadGetMethodsReply(reply, &methods));
    EXPECT_EQ(methods, (std::set<std::string>{"alpha", "zeta"}));
    // Ascending on the wire: the first string after the count is "alpha".
    EXPECT_EQ(std::string(reply.payload() + 12, 5), "alpha");

    // A count of -1 must make the read fail instead of being taken as a huge unsigned length.
    IPC::Message negative = IPC::SyncMessage::GenerateReply(request);
    negative.WriteInt(-1);
    EXPECT_FALSE(bridge_msg::ReadGetMethodsReply(negative, &methods));

    IPC::Message invoke = bridge_msg::WriteInvokeMethod(3, 1, "f", {});
    base::Value::List result;
    MvGinJavascriptBridgeError error = kMvGinJavascriptBridgeNoError;
    // First, middle and last of the valid codes. The next loop takes the neighbours just outside,
    // 8 and -1, which the reader refuses, so an out-of-range number never becomes an enum value
    // for the caller.
    for (int code : {0, 3, 7}) {
        ASSERT_TRUE(bridge_msg::ReadInvokeMethodReply(
            bridge_msg::WriteInvokeMethodReply(invoke, {}, static_cast<MvGinJavascriptBridgeError>(code)), &result,
            &error));
        EXPECT_EQ(error, code);
    }
    for (int code : {8, -1}) {
        EXPECT_FALSE(bridge_msg::ReadInvokeMethodReply(
            bridge_msg::WriteInvokeMethodReply(invoke, {}, static_cast<MvGinJavascriptBridgeError>(code)), &result,
            &error))
            << code;
    }
    // An error reply has only its flag and no result fields, so the normal reader must return
    // false for it.
    IPC::Message failed = bridge_msg::WriteReplyError(invoke);
    EXPECT_TRUE(failed.is_reply_error());
    EXPECT_FALSE(bridge_msg::ReadInvokeMethodReply(failed, &result, &error));
    // A truncated request cannot be read.
    IPC::Message truncated = IPC::SyncMessage::Create(3, bridge_msg::kHasMethod);
    // Only the object id is written, so reading the method name runs past the end of the payload.
    truncated.WriteInt(1);
    int32_t id = 0;
    std::string method;
    EXPECT_FALSE(bridge_msg::ReadHasMethod(truncated, &id, &method));
}

// ---------------------------------------------------------------------------
// Value translation.

base::Value Nested(int lists)
{
    // Wraps the number 1 in the given count of one-element lists: Nested(2) is [[1]]. Nested(0) is
    // the plain number.
    base::Value value(1);
    for (int i = 0; i < lists; ++i) value = base::Value(base::Value::List{std::move(value)});
    return value;
}

// Counts the one-element lists around a value and reports the type at which the walk stops. A list
// with any other size also stops it, and the type is then VTYPE_LIST.
int ListDepth(CefRefPtr<CefValue> value, CefValueType* innermost)
{
    int depth = 0;
    while (value && value->GetType() == VTYPE_LIST && value->GetList()->GetSize() == 1) {
        ++depth;
        value = value->GetList()->GetValue(0);
    }
    *innermost = value ? value->GetType() : VTYPE_INVALID;
    return depth;
}

TEST(BridgeTranslationTest, WireArgumentsAreBoundedInDepthAndSize)
{
    // The budget is passed by pointer and shared by the whole recursion. Each level has to hand
    // back what it took, or later siblings and later calls would be cut off too early.
    CefValueType innermost = VTYPE_INVALID;
    int budget = kArgumentDepthBudget;
    base::Value eleven = Nested(11);
    // The outermost list is at depth 0, so the tenth is at depth 9 and the eleventh would be at
    // depth 10. It is replaced by null, which leaves ten lists around a null.
    EXPECT_EQ(ListDepth(Host::ParseBaseValueTOCefValueHelper(&budget, &eleven), &innermost), 10);
    EXPECT_EQ(innermost, VTYPE_NULL);
    EXPECT_EQ(budget, kArgumentDepthBudget);  // given back on the way out
    // Depth 9 is the deepest kept: nine lists keep their number.
    base::Value nine = Nested(9);
    // Nine lists occupy depths 0 to 8 and the number sits at depth 9, so nothing is cut.
    EXPECT_EQ(ListDepth(Host::ParseBaseValueTOCefValueHelper(&budget, &nine), &innermost), 9);
    EXPECT_EQ(innermost, VTYPE_INT);

    // One element over the limit in both containers. The surplus is dropped and the rest still
    // arrives, so a long argument is shortened, not refused.
    base::Value::List many(10001, base::Value(true));
    base::Value::Dict wide;
    for (int i = 0; i < 10001; ++i) wide["k" + std::to_string(100000 + i)] = base::Value(i);
    base::Value many_value(many), wide_value(wide);
    EXPECT_EQ(Host::ParseBaseValueTOCefValueHelper(&budget, &many_value)->GetList()->GetSize(), 10000u);
    EXPECT_EQ(Host::ParseBaseValueTOCefValueHelper(&budget, &wide_value)->GetDictionary()->GetSize(), 10000u);
}

TEST(BridgeTranslationTest, MarkersReachTheHostAsTextAndHostTextBecomesObjectIds)
{
    int budget = kArgumentDepthBudget;
    base::Value object = Marker::CreateObjectIDValue(7);
    base::Value function = Marker::CreateH5FunctionIDValue(3);
    base::Value h5 = Marker::CreateH5ObjectIDValue("12;add;remove;");
    // On the host side a marker becomes binary text made of the type name, a semicolon and the
    // payload. An H5 object payload contains semicolons itself and is passed through unchanged.
    EXPECT_EQ(BinaryText(Host::ParseBaseValueTOCefValueHelper(&budget, &object)), "TYPE_OBJECT_ID;7");
    EXPECT_EQ(BinaryText(Host::ParseBaseValueTOCefValueHelper(&budget, &function)), "TYPE_H5_FUNCTION_ID;3");
    EXPECT_EQ(BinaryText(Host::ParseBaseValueTOCefValueHelper(&budget, &h5)), "TYPE_H5_OBJECT_ID;12;add;remove;");
    // These have no host text and become null: a non-finite number, undefined, a 32 bit unsigned
    // marker, and a two byte blob that is too short to be a marker at all.
    for (const base::Value& nothing : {Marker::CreateNonFiniteValue(NAN), Marker::CreateUndefinedValue(),
                                       Marker::CreateUInt32Value(1), base::Value(base::Value::BlobStorage{1, 2})}) {
        EXPECT_EQ(Host::ParseBaseValueTOCefValueHelper(&budget, &nothing)->GetType(), VTYPE_NULL);
    }

    // The expected ids show the parsing rules. Text ends at the first zero byte, there must be
    // exactly two parts, and the id must be positive. The first part is not compared, so "xyz;42"
    // gives 42. Anything else still becomes an object marker, with id -1.
    struct {
        std::string text;
        int32_t id;
    } cases[] = {
        {"TYPE_OBJECT_ID;12", 12},
        {std::string("TYPE_OBJECT_ID;12\0junk", 22), 12},
        {"xyz;42", 42},
        {"TYPE_OBJECT_ID;0", -1},
        {"TYPE_OBJECT_ID;-4", -1},
        {"TYPE_OBJECT_ID", -1},
        {"a;b;c", -1},
        {"TYPE_OBJECT_ID;12;x", -1},
        {"TYPE_OBJECT_ID;", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarkerObjectId(Host::ParseCefValueTObaseValueHelper(HostBinary(c.text))), c.id) << c.text;
    }
    // A null host value becomes an empty value, so the caller need not check before translating.
    EXPECT_TRUE(Host::ParseCefValueTObaseValueHelper(nullptr).is_none());
}

// ---------------------------------------------------------------------------
// Registry and filter over a recorded render process.

// The client side: which thread answered, and an optional hook that runs
// inside the calls (a host registering while it answers).
class RecordingClient : public CefClient {
public:
    int GetJavaScriptResult(CefRefPtr<CefListValue> args, const CefString& method, const CefString& object_name,
                            CefRefPtr<CefListValue> result, int routing_id, int object_id) override
    {
        // Note locks and releases the mutex itself, so it has to come before the guard below. The
        // mutex is not recursive, and calling it under the guard would block the thread on itself.
        Note(std::this_thread::get_id());
        std::lock_guard<std::mutex> lock(mutex_);
        last_object_name_ = object_name.ToString();
        last_routing_id_ = routing_id;
        // Keeps a copy, so the test can look at the arguments later whatever happens to the
        // caller's list after this call.
        last_args_ = args->Copy();
        (void)object_id;
        // 3 is the number behind kMvGinJavascriptBridgeMethodNotFound, which the invoke test
        // expects to see in the reply.
        if (method.ToString() == "missing") return 3;
        // Reports success but leaves the result list empty, to show what the renderer receives
        // when the host sets nothing.
        if (method.ToString() == "empty") return 0;
        if (method.ToString() == "object") {
            // Eighteen bytes are the seventeen characters of the text and its closing zero, as
            // from a host that counts the terminator. The id must still be read as 42.
            result->SetValue(0, HostBinary(std::string("TYPE_OBJECT_ID;42\0", 18)));
            return 0;
        }
        result->SetString(0, "ok:" + method.ToString());
        return 0;
    }
    bool HasJavaScriptObjectMethods(int object_id, const CefString& method) override
    {
        Note(std::this_thread::get_id());
        // Runs without the client's mutex held, because the hook calls back into the dispatcher
        // host and may lead to further client calls.
        if (hook) hook();
        return object_id == 99 && method.ToString() == "dynamic";
    }
    void GetJavaScriptObjectMethods(int object_id, CefRefPtr<CefValue> value) override
    {
        (void)object_id, (void)value;
        // The value is left untouched, so the dispatcher host has to cope with a host that
        // supplies no method list.
        if (hook) hook();
        get_methods_calls++;
    }
    void RemoveJavaScriptObjectHolder(int holder, int object_id) override
    {
        Note(std::this_thread::get_id());
        removed_holder = holder;
        removed_object = object_id;
    }
    void Note(std::thread::id id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.push_back(id);
    }
    std::thread::id LastThread()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With no call recorded yet, the default id is returned, which matches no running thread,
        // so a comparison with the UI thread fails.
        return threads_.empty() ? std::thread::id() : threads_.back();
    }
    std::string LastObjectName()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_object_name_;
    }
    CefRefPtr<CefListValue> LastArgs()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_args_;
    }

    // Set and cleared by the test thread without a lock, so change it only while no request is
    // being answered.
    std::function<void()> hook;
    // Atomic because the calls arrive on the UI or a pool thread while the test thread reads the
    // values.
    std::atomic<int> get_methods_calls{0};
    std::atomic<int> removed_holder{0};
    std::atomic<int> removed_object{0};

private:
    std::mutex mutex_;
    std::vector<std::thread::id> threads_;
    std::string last_object_name_;
    int last_routing_id_ = 0;
    CefRefPtr<CefListValue> last_args_;
    IMPLEMENT_REFCOUNTING(RecordingClient);
};

class BridgeHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui_.Start());
        // Must come before the bridge is created below, since the bridge sends its UI work through
        // this runner.
        content::SetUIThreadTaskRunnerForTesting(ui_.task_runner());
        // Shared: the signalling thread may still be inside Signal when
        // the wait returns.
        auto known = std::make_shared<base::WaitableEvent>();
        // The thread id can only be taken on the thread itself. Waiting for the event also makes
        // the write to ui_id_ visible to the test thread.
        ui_.task_runner()->PostTask([this, known] {
            ui_id_ = std::this_thread::get_id();
            known->Signal();
        });
        known->Wait();
        client_ = new RecordingClient();
        contents_ = std::make_unique<content::WebContentsFrames>();
        // A null parent makes this the main frame. Its routing id 1 is the one the requests below
        // use.
        main_ = contents_->CreateFrame(renderer_.process(), 1, nullptr);
        JavascriptInjector::CreateForWebContents(contents_.get(), client_.get());
        host_ = JavascriptInjector::FromWebContents(contents_.get())->dispatcher_host();
    }
    void TearDown() override
    {
        // The order matters: our reference and the contents go while the UI thread still runs,
        // then the thread stops, and the global runner is cleared last so that it does not outlive
        // this fixture.
        host_ = nullptr;
        contents_.reset();
        ui_.Stop();
        content::SetUIThreadTaskRunnerForTesting(nullptr);
    }
    // The renderer's request through the process's channel, and the reply.
    IPC::Message Ask(const IPC::Message& request)
    {
        // Blocks until a reply arrives, so it must not be called on the UI thread, where many of
        // the answers are produced. The wait goes by message type and not by request id, so ask
        // one question at a time.
        EXPECT_TRUE(renderer_.process()->OnMessageFromRenderer(request));
        IPC::Message reply;
        EXPECT_TRUE(renderer_.WaitFor(request.type(), &reply));
        return reply;
    }
    std::vector<IPC::Message> SentOfType(uint32_t type)
    {
        std::vector<IPC::Message> out;
        // Take empties the recording, so messages of other types are lost here. Use Take directly
        // when the order between types matters.
        for (IPC::Message& m : renderer_.Take()) {
            if (m.type() == type) out.push_back(m);
        }
        return out;
    }

    base::Thread ui_{"ui"};
    // Written once on the UI thread during SetUp and only read afterwards.
    std::thread::id ui_id_;
    web_view_test::BridgeRenderer renderer_{1};
    CefRefPtr<RecordingClient> client_;
    std::unique_ptr<content::WebContentsFrames> contents_;
    // Owned by contents_ and invalid once that is reset.
    content::RenderFrameHost* main_ = nullptr;
    CefRefPtr<Host> host_;
};

TEST_F(BridgeHostTest, AutomaticIdsStayAndHostIdsMove)
{
    host_->AddNamedObject("a", {"f"}, kNativeObjectId);
    // Registering the same name again with an automatic id keeps the id and replaces the methods,
    // so the frames hear nothing new and only one message is sent. The doubled "g" collapses in
    // the set.
    host_->AddNamedObject("a", {"g", "g"}, kNativeObjectId);
    std::vector<IPC::Message> adds = SentOfType(bridge_msg::kAddNamedObject);
    ASSERT_EQ(adds.size(), 1u);
    std::string name;
    int32_t id = 0;
    ASSERT_TRUE(bridge_msg::ReadAddNamedObject(adds[0], &name, &id));
    // 1073741823 is 0x3FFFFFFF, the first automatic id.
    EXPECT_EQ(id, 1073741823);
    EXPECT_EQ(host_->OnGetMethods(id), (std::set<std::string>{"g"}));

    host_->AddNamedObject("b", {"x"}, 5);
    renderer_.Take();
    // A host-chosen id can change. The frames must first drop "b" under id 5 and then learn it
    // under 7, so the removal is sent before the addition, and the old id no longer has any
    // methods.
    host_->AddNamedObject("b", {"y"}, 7);
    std::vector<IPC::Message> sent = renderer_.Take();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_TRUE(bridge_msg::ReadRemoveNamedObject(sent[0], &name));
    EXPECT_EQ(name, "b");
    ASSERT_TRUE(bridge_msg::ReadAddNamedObject(sent[1], &name, &id));
    EXPECT_EQ(id, 7);
    EXPECT_TRUE(host_->OnGetMethods(5).empty());

    web_view_test::KitLog log;
    // Neither 0 nor -1 is accepted as a host id. The call only logs, and the renderer hears
    // nothing.
    host_->AddNamedObject("c", {"x"}, 0);
    host_->AddNamedObject("c", {"x"}, -1);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "AddNamedObject:c failed due to object_id == 0"));
    EXPECT_TRUE(renderer_.Take().empty());
}

TEST_F(BridgeHostTest, RemovalAndNewFramesHearTheRegistry)
{
    web_view_test::KitLog log;
    // An empty registry and an unknown name in a filled one are logged with different texts. The
    // second is checked further down with "ghost".
    host_->RemoveNamedObject("none");
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "MvGinJavascriptBridgeDispatcherHost::RemoveNamedObject:Map is empty!"));
    EXPECT_TRUE(renderer_.Take().empty());

    host_->AddNamedObject("second", {"m"}, 9);
    host_->AddNamedObject("first", {"m"}, 4);
    renderer_.Take();
    // A frame created later is told about all registered objects. They were added as 9 then 4 but
    // arrive as 4 then 9, so the order follows the id and not the time of registration.
    contents_->CreateFrame(renderer_.process(), 2, main_);
    std::vector<IPC::Message> adds = SentOfType(bridge_msg::kAddNamedObject);
    ASSERT_EQ(adds.size(), 2u);
    std::string name;
    int32_t id = 0;
    ASSERT_TRUE(bridge_msg::ReadAddNamedObject(adds[0], &name, &id));
    EXPECT_EQ(adds[0].routing_id(), 2);
    EXPECT_EQ(id, 4);  // id order
    ASSERT_TRUE(bridge_msg::ReadAddNamedObject(adds[1], &name, &id));
    EXPECT_EQ(id, 9);

    host_->RemoveNamedObject("ghost");
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR,
                        "MvGinJavascriptBridgeDispatcherHost::RemoveNamedObject:object_name:ghost is not exist!"));
    host_->RemoveNamedObject("first");
    EXPECT_EQ(SentOfType(bridge_msg::kRemoveNamedObject).size(), 2u);  // both frames

    // No frame has routing id 77, so the call is dropped without a message.
    host_->DoCallH5Function(77, 1, "", {});
    EXPECT_TRUE(renderer_.Take().empty());
    CefRefPtr<CefValue> arg = CefValue::Create();
    arg->SetInt(5);
    // The arguments pass through the host-to-wire translation: the number stays a number, and the
    // binary text becomes an object marker with id 8.
    host_->DoCallH5Function(2, 3, "then", {arg, HostBinary("TYPE_OBJECT_ID;8")});
    std::vector<IPC::Message> calls = SentOfType(bridge_msg::kDoCallH5Function);
    ASSERT_EQ(calls.size(), 1u);
    int32_t routing_field = 0, h5_id = 0;
    std::string method;
    base::Value::List args;
    ASSERT_TRUE(bridge_msg::ReadDoCallH5Function(calls[0], &routing_field, &h5_id, &method, &args));
    EXPECT_EQ(routing_field, 2);
    EXPECT_EQ(method, "then");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], base::Value(5));
    EXPECT_EQ(MarkerObjectId(args[1]), 8);
}

TEST_F(BridgeHostTest, RequestsRunOnThePoolForAutomaticIdsAndOnUiOtherwise)
{
    host_->AddNamedObject("native", {"f"}, kNativeObjectId);
    // One below the first automatic id, so this case and the one above sit on either side of the
    // boundary that decides the thread.
    host_->AddNamedObject("hosted", {"f"}, 0x3FFFFFFE);
    struct {
        int32_t object_id;
        bool on_ui;
    } cases[] = {{0x3FFFFFFF, false}, {0x3FFFFFFE, true}, {-5, true}};
    for (const auto& c : cases) {
        // The name is not in the registry, so the client has to be asked, and that call is what
        // records the thread.
        IPC::Message reply = Ask(bridge_msg::WriteHasMethod(1, c.object_id, "not-registered"));
        // Starts as true so that the expected false can only come from the reply.
        bool found = true;
        ASSERT_TRUE(bridge_msg::ReadHasMethodReply(reply, &found));
        EXPECT_FALSE(found);
        EXPECT_EQ(client_->LastThread() == ui_id_, c.on_ui) << c.object_id;
    }
    // ObjectWrapperDeleted carries only the id: always the UI thread.
    renderer_.process()->OnMessageFromRenderer(bridge_msg::WriteObjectWrapperDeleted(1, 0x40000000));
    // A deletion has no reply to wait for. Tasks run in the order they are posted, so once this
    // later one has run, the deletion has been handled too.
    auto done = std::make_shared<base::WaitableEvent>();
    ui_.task_runner()->PostTask([done] { done->Signal(); });
    done->Wait();
    EXPECT_EQ(client_->removed_object, 0x40000000);
    // The holder passed to the client is the routing id of the frame that sent the message.
    EXPECT_EQ(client_->removed_holder, 1);
    EXPECT_EQ(client_->LastThread(), ui_id_);
}

TEST_F(BridgeHostTest, InvokeResultsErrorsAndUnknownFrames)
{
    host_->AddNamedObject("o", {"f", "missing", "empty", "object"}, 3);
    base::Value::List result;
    MvGinJavascriptBridgeError error = kMvGinJavascriptBridgeNoError;
    base::Value::List args{base::Value(1), Marker::CreateObjectIDValue(5)};
    ASSERT_TRUE(bridge_msg::ReadInvokeMethodReply(Ask(bridge_msg::WriteInvokeMethod(1, 3, "f", args)), &result, &error));
    EXPECT_EQ(error, kMvGinJavascriptBridgeNoError);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], base::Value("ok:f"));
    EXPECT_EQ(client_->LastObjectName(), "o");
    // The marker arrives at the client already turned into text, while the plain string result
    // comes back as a string.
    EXPECT_EQ(BinaryText(client_->LastArgs()->GetValue(1)), "TYPE_OBJECT_ID;5");

    ASSERT_TRUE(bridge_msg::ReadInvokeMethodReply(Ask(bridge_msg::WriteInvokeMethod(1, 3, "missing", {})), &result,
                                                  &error));
    EXPECT_EQ(error, kMvGinJavascriptBridgeMethodNotFound);
    // With an error code the result list stays empty. Success with nothing set, just below, gives
    // exactly one empty value instead, so the renderer has something to return.
    EXPECT_TRUE(result.empty());
    ASSERT_TRUE(bridge_msg::ReadInvokeMethodReply(Ask(bridge_msg::WriteInvokeMethod(1, 3, "empty", {})), &result,
                                                  &error));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].is_none());
    ASSERT_TRUE(bridge_msg::ReadInvokeMethodReply(Ask(bridge_msg::WriteInvokeMethod(1, 3, "object", {})), &result,
                                                  &error));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(MarkerObjectId(result[0]), 42);
    // An object only the host knows reaches it with an empty name.
    Ask(bridge_msg::WriteInvokeMethod(1, 42, "f", {}));
    EXPECT_EQ(client_->LastObjectName(), "");

    web_view_test::KitLog log;
    // Routing id 55 belongs to no frame. The request is still answered, with an error and one
    // empty value, because the sender is waiting synchronously.
    ASSERT_TRUE(bridge_msg::ReadInvokeMethodReply(Ask(bridge_msg::WriteInvokeMethod(55, 3, "f", {})), &result,
                                                  &error));
    EXPECT_EQ(error, kMvGinJavascriptBridgeRenderFrameDeleted);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].is_none());
    EXPECT_TRUE(log.Has(logging::LOGGING_WARNING, "JSBridge host not found, routingID:55"));

    // A request the browser cannot read is answered with the error flag.
    IPC::Message truncated = IPC::SyncMessage::Create(1, bridge_msg::kInvokeMethod);
    // Only the object id is present, with the method and the arguments cut off.
    truncated.WriteInt(3);
    EXPECT_TRUE(Ask(truncated).is_reply_error());
}

TEST_F(BridgeHostTest, HostMayRegisterFromInsideItsAnswers)
{
    // The registry lock is free while the client answers: registering from
    // inside HasJavaScriptObjectMethods and GetJavaScriptObjectMethods
    // completes instead of waiting for itself.
    host_->AddNamedObject("o", {"f"}, 3);
    // The hook holds its own reference by value, since it runs on another thread than the test
    // body.
    CefRefPtr<Host> host = host_;
    client_->hook = [host] { host->AddNamedObject("late", {"g"}, kNativeObjectId); };
    // Object 99 is not registered, so the question goes to the client, which runs the hook and
    // then answers true.
    IPC::Message reply = Ask(bridge_msg::WriteHasMethod(1, 99, "dynamic"));
    bool found = false;
    ASSERT_TRUE(bridge_msg::ReadHasMethodReply(reply, &found));
    EXPECT_TRUE(found);
    // Filled beforehand so that an empty set afterwards proves the reader clears its output.
    std::set<std::string> methods{"stale"};
    ASSERT_TRUE(bridge_msg::ReadGetMethodsReply(Ask(bridge_msg::WriteGetMethods(1, 1234)), &methods));
    EXPECT_TRUE(methods.empty());
    EXPECT_EQ(client_->get_methods_calls, 1);
    // "o" has a host id, so "late" receives the first automatic one. The hook ran twice, and the
    // second registration under the same name kept that id.
    EXPECT_EQ(host_->OnGetMethods(kFirstAutomaticObjectId), (std::set<std::string>{"g"}));
    client_->hook = nullptr;  // it holds the host, which holds the client
}

TEST_F(BridgeHostTest, PoolCallsOnAutomaticIdsRaceRegistration)
{
    host_->AddNamedObject("native", {"f"}, kNativeObjectId);
    std::atomic<bool> stop{false};
    std::thread registrar([&] {
        for (int i = 0; !stop; ++i) {
            // Each version of the method list contains "f", so whichever one a request meets, the
            // answer must be true. A false would mean that a reader saw the list half replaced.
            host_->AddNamedObject("native", {"f", "g" + std::to_string(i % 3)}, kNativeObjectId);
            // Four further names keep the registry itself changing, not only the method list of
            // one object.
            host_->AddNamedObject("other" + std::to_string(i % 4), {"h"}, kNativeObjectId);
        }
    });
    for (int i = 0; i < 200; ++i) {
        IPC::Message reply = Ask(bridge_msg::WriteHasMethod(1, kFirstAutomaticObjectId, "f"));
        bool found = false;
        ASSERT_TRUE(bridge_msg::ReadHasMethodReply(reply, &found));
        EXPECT_TRUE(found);
    }
    // The flag has to be set before the join, or the registrar would loop forever. The join must
    // finish before the captured locals go out of scope.
    stop = true;
    registrar.join();
}

TEST_F(BridgeHostTest, WithoutMBIModeNoDeletionFilterAndDestructionForgetsTheHost)
{
    host_->AddNamedObject("o", {"f"}, 3);
    // For the same process and the same second argument, the general filter exists and the
    // deletion filter is null.
    EXPECT_TRUE(MvGinJavascriptBridgeMessageFilter::GetOrCreateForProcess(renderer_.process(), false));
    EXPECT_FALSE(MvGinJavascriptBridgeObjectDeletionMessageFilter::GetOrCreateForProcess(renderer_.process(), false));
    // Both the test's reference and the contents must go for the host to be destroyed. The process
    // and its filter live on.
    host_ = nullptr;
    contents_.reset();
    base::Value::List result;
    MvGinJavascriptBridgeError error = kMvGinJavascriptBridgeNoError;
    ASSERT_TRUE(bridge_msg::ReadInvokeMethodReply(Ask(bridge_msg::WriteInvokeMethod(1, 3, "f", {})), &result, &error));
    // The filter still answers, and reports the frame as deleted because no host is left for
    // routing id 1.
    EXPECT_EQ(error, kMvGinJavascriptBridgeRenderFrameDeleted);
}

}  // namespace

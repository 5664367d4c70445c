// Host script objects behind the bridge: the handler delegate's calls of
// native functions and of the host's script callback, and the PexaValue
// conversions both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_value_convert.h"
#include "pexa_script_values.h"
#include "pexa_value.h"
#include "support/kit_log.h"

namespace {

using namespace MIVO::Pexa;
using Type = PexaValue::Type;

CefRefPtr<CefListValue> Args(std::initializer_list<CefRefPtr<CefValue>> values)
{
    CefRefPtr<CefListValue> list = CefListValue::Create();
    size_t i = 0;
    for (const auto& v : values) list->SetValue(i++, v);
    return list;
}

CefRefPtr<CefValue> Int(int v)
{
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetInt(v);
    return value;
}

CefRefPtr<CefValue> Str(const std::string& s)
{
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetString(s);
    return value;
}

CefRefPtr<CefValue> List(CefRefPtr<CefListValue> list)
{
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetList(list);
    return value;
}

class ScriptCallback : public PexaScriptCallback {
public:
    std::shared_ptr<PexaValue> GetJavaScriptResult(std::vector<std::shared_ptr<PexaValue>> args,
                                                   const std::string& method, const std::string& object_name,
                                                   int32_t routing_id, int32_t object_id) override
    {
        last_args = args;
        last_method = method;
        last_object = object_name;
        last_routing_id = routing_id;
        last_object_id = object_id;
        return answer;
    }
    bool HasJavaScriptObjectMethods(int32_t, const std::string& method) override { return method == "known"; }
    std::shared_ptr<PexaValue> GetJavaScriptObjectMethods(int32_t) override { return nullptr; }
    void RemoveJavaScriptObjectHolder(int32_t holder, int32_t object_id) override
    {
        removed = {holder, object_id};
    }
    void RemoveTransientJavaScriptObject() override { transient_removed = true; }

    std::shared_ptr<PexaValue> answer;
    std::vector<std::shared_ptr<PexaValue>> last_args;
    std::string last_method, last_object;
    int32_t last_routing_id = 0, last_object_id = 0;
    std::pair<int32_t, int32_t> removed{0, 0};
    bool transient_removed = false;
};

class ScriptObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        delegate_ = PexaHandlerDelegate::Create(std::make_shared<PexaPreferenceDelegate>(), PexaRenderHandler::Create(),
                                                std::make_shared<PexaFindDelegate>(), false, nullptr);
    }
    // A native method that records its arguments and answers "r:<count>".
    PexaNativeMethodCallback Recorder(const std::string& tag)
    {
        return [this, tag](const char** argv, int32_t argc) -> char* {
            seen_.clear();
            for (int32_t i = 0; i < argc; ++i) seen_.push_back(argv[i]);
            answer_ = tag + ":" + std::to_string(argc);
            return &answer_[0];
        };
    }
    void Register(const char* object, std::vector<const char*> names, std::vector<PexaNativeMethodCallback> callbacks,
                  int32_t count)
    {
        delegate_->RegisterNativeLumoJSFunction(object, names.data(), callbacks, count);
    }
    std::string Call(const std::string& object, const std::string& method, CefRefPtr<CefListValue> args,
                     int* code = nullptr)
    {
        CefRefPtr<CefListValue> result = CefListValue::Create();
        int c = delegate_->GetJavaScriptResult(args, method, object, result, 1, 2);
        if (code) *code = c;
        return result->GetSize() ? result->GetString(0).ToString() : "<empty>";
    }

    CefRefPtr<PexaHandlerDelegate> delegate_;
    std::vector<std::string> seen_;
    std::string answer_;
};

TEST_F(ScriptObjectsTest, NativeFunctionsGetTextArgumentsAndReplaceWholeObjects)
{
    Register("o", {"f", "g"}, {Recorder("f"), Recorder("g")}, 2);
    CefRefPtr<CefListValue> inner = CefListValue::Create();
    inner->SetInt(0, 2);
    int code = -1;
    EXPECT_EQ(Call("o", "f", Args({Int(1), Str("a"), List(inner)}), &code), "f:3");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen_, (std::vector<std::string>{"1", "a", "[2]"}));
    EXPECT_EQ(Call("o", "absent", Args({})), "<empty>");

    Register("o", {"h"}, {Recorder("h")}, 1);
    EXPECT_EQ(Call("o", "f", Args({})), "<empty>");
    EXPECT_EQ(Call("o", "h", Args({})), "h:0");

    // A negative count registers the object with no methods; a null
    // answer is the text "null"; an empty callback is never called.
    Register("none", {"f"}, {Recorder("f")}, -1);
    EXPECT_TRUE(delegate_->HasNativeScriptObject("none"));
    EXPECT_EQ(Call("none", "f", Args({}), &code), "<empty>");
    EXPECT_EQ(code, 0);
    Register("nulls", {"f", "e"}, {[](const char**, int32_t) -> char* { return nullptr; }, nullptr}, 2);
    EXPECT_EQ(Call("nulls", "f", Args({})), "null");
    EXPECT_EQ(Call("nulls", "e", Args({}), &code), "<empty>");
    EXPECT_EQ(code, 0);
    // A later duplicate name wins.
    Register("dup", {"m", "m"}, {Recorder("first"), Recorder("second")}, 2);
    EXPECT_EQ(Call("dup", "m", Args({})), "second:0");
}

TEST_F(ScriptObjectsTest, HostCallbackAnswersAndErrorCodes)
{
    int code = -1;
    EXPECT_EQ(Call("host", "f", Args({}), &code), "<empty>");
    EXPECT_EQ(code, 1);  // no script callback

    auto callback = std::make_shared<ScriptCallback>();
    delegate_->RegisterScriptCallback(callback);
    EXPECT_EQ(Call("host", "f", Args({Int(4), Str("x")}), &code), "<empty>");
    EXPECT_EQ(code, 1);  // a null answer
    ASSERT_EQ(callback->last_args.size(), 2u);
    EXPECT_EQ(callback->last_args[0]->GetInt(), 4);
    EXPECT_EQ(callback->last_args[1]->GetString(), "x");
    EXPECT_EQ(callback->last_method, "f");
    EXPECT_EQ(callback->last_object, "host");
    EXPECT_EQ(callback->last_routing_id, 1);
    EXPECT_EQ(callback->last_object_id, 2);

    callback->answer = std::make_shared<PexaValue>(std::string("done"));
    EXPECT_EQ(Call("host", "f", Args({}), &code), "done");
    EXPECT_EQ(code, 0);
    callback->answer->SetErrorCode(3);
    Call("host", "f", Args({}), &code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(delegate_->HasJavaScriptObjectMethods(1, "known"));
    EXPECT_FALSE(delegate_->HasJavaScriptObjectMethods(1, "other"));
    delegate_->RemoveJavaScriptObjectHolder(8, 9);
    EXPECT_EQ(callback->removed, std::make_pair(8, 9));
    delegate_->RemoveTransientJavaScriptObject();
    EXPECT_TRUE(callback->transient_removed);

    web_view_test::KitLog log;
    delegate_->GetJavaScriptObjectMethods(1, nullptr);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "PexaHandlerDelegate::GetJavaScriptObjectMethods result is null"));
}

TEST(PexaValueConvertTest, ScalarsBinaryAndNesting)
{
    web_view_test::KitLog log;
    EXPECT_EQ(AddPexaValueCef(CefValue::Create())->GetType(), Type::NONE);
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "AddPexaValueCef: not support value"));
    EXPECT_EQ(AddPexaValueCef(nullptr)->GetType(), Type::NONE);
    EXPECT_EQ(ParsePexaValueToValueHelper(std::make_shared<PexaValue>())->GetType(), VTYPE_NULL);
    EXPECT_EQ(ParsePexaValueToValueHelper(nullptr)->GetType(), VTYPE_NULL);

    auto xyz = std::make_shared<PexaValue>(std::string("xyz"));
    CefRefPtr<CefValue> s = ParsePexaValueToValueHelper(xyz);
    EXPECT_EQ(s->GetString().ToString(), "xyz");
    EXPECT_EQ(AddPexaValueCef(s)->GetString(), "xyz");

    auto binary = std::make_shared<PexaValue>();
    binary->SetBinary("xyz");
    CefRefPtr<CefValue> b = ParsePexaValueToValueHelper(binary);
    ASSERT_EQ(b->GetType(), VTYPE_BINARY);
    ASSERT_EQ(b->GetBinary()->GetSize(), 4u);
    EXPECT_EQ(std::memcmp(b->GetBinary()->GetRawData(), "xyz\0", 4), 0);
    std::shared_ptr<PexaValue> back = AddPexaValueCef(b);
    EXPECT_EQ(back->GetType(), Type::BINARY);
    EXPECT_EQ(back->GetBinary(), std::string("xyz\0", 4));
    CefRefPtr<CefValue> empty_binary = CefValue::Create();
    empty_binary->SetBinary(CefBinaryValue::Create(nullptr, 0));
    EXPECT_EQ(AddPexaValueCef(empty_binary)->GetBinary(), "");

    PexaValue list(Type::LIST);
    list.AddListValue(PexaValue(1));
    list.AddListValue(PexaValue(2.5));
    list.AddListValue(PexaValue(true));
    auto dict = std::make_shared<PexaValue>();
    dict->InsertToDictionary("x", list);
    std::shared_ptr<PexaValue> round = AddPexaValueCef(ParsePexaValueToValueHelper(dict));
    ASSERT_EQ(round->GetType(), Type::DICTIONARY);
    const std::vector<PexaValue>& members = round->GetDictionary().at("x").GetList();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].GetType(), Type::INTEGER);
    EXPECT_EQ(members[1].GetType(), Type::DOUBLE);
    EXPECT_EQ(members[2].GetType(), Type::BOOLEAN);

    // No depth limit here.
    auto deep = std::make_shared<PexaValue>(1);
    for (int i = 0; i < 50; ++i) {
        auto outer = std::make_shared<PexaValue>(Type::LIST);
        outer->AddListValue(*deep);
        deep = outer;
    }
    std::shared_ptr<PexaValue> deep_back = AddPexaValueCef(ParsePexaValueToValueHelper(deep));
    int depth = 0;
    const PexaValue* at = deep_back.get();
    while (at->GetType() == Type::LIST) {
        at = &at->GetList()[0];
        ++depth;
    }
    EXPECT_EQ(depth, 50);
    EXPECT_EQ(at->GetInt(), 1);

    EXPECT_TRUE(ConvertCefListToPexaValues(Args({Int(1)}), 0).empty());
    EXPECT_TRUE(ConvertCefListToPexaValues(Args({Int(1)}), -1).empty());
    CefRefPtr<CefListValue> target = CefListValue::Create();
    SetPexaValueAsFirstListMember(target, std::make_shared<PexaValue>(7));
    EXPECT_EQ(target->GetInt(0), 7);
}

}  // namespace

namespace {

using namespace MIVO::Pexa;

CefRefPtr<CefValue> ListOf(std::initializer_list<CefRefPtr<CefValue>> values)
{
    CefRefPtr<CefListValue> list = CefListValue::Create();
    size_t i = 0;
    for (const auto& v : values) list->SetValue(i++, v);
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetList(list);
    return value;
}

TEST(ScriptValuesTest, ResultsAndPortMessagesBothWays)
{
    auto b = CefValue::Create();
    b->SetBool(true);
    auto d = CefValue::Create();
    d->SetDouble(1.5);
    auto s = CefValue::Create();
    s->SetString("a");
    auto i = CefValue::Create();
    i->SetInt(4);
    PexaValue mixed;
    ConvertCefValueToPexaValue(ListOf({i, s}), &mixed);
    EXPECT_EQ(mixed.GetType(), PexaValue::Type::STRINGARRAY);
    EXPECT_EQ(mixed.GetStringArray(), std::vector<std::string>{"a"});
    EXPECT_TRUE(mixed.GetInt64Array().empty());  // only the last kind's array
    PexaValue nulls;
    ConvertCefValueToPexaValue(ListOf({CefValue::Create()}), &nulls);
    EXPECT_EQ(nulls.GetType(), PexaValue::Type::NONE);
    PexaValue bools;
    ConvertCefValueToPexaValue(ListOf({b, d, b}), &bools);
    EXPECT_EQ(bools.GetType(), PexaValue::Type::BOOLEANARRAY);
    EXPECT_EQ(bools.GetBooleanArray(), (std::vector<bool>{true, true}));

    PexaValue error(PexaValue::Type::ERROR);
    error.SetErrorName("E");
    error.SetErrorDescription("m");
    CefRefPtr<CefValue> posted = CefValue::Create();
    ConvertPexaValueToCefValue(error, posted);
    ASSERT_EQ(posted->GetType(), VTYPE_DICTIONARY);
    EXPECT_EQ(posted->GetDictionary()->GetString("Error.message").ToString(), "m");
    PexaValue back;
    ConvertCefValueToPexaValue(posted, &back);
    EXPECT_EQ(back.GetErrorName(), "E");

    PexaValue ints(PexaValue::Type::INT64ARRAY);
    ints.SetInt64Array({1, (int64_t(1) << 33) + 5});
    CefRefPtr<CefValue> narrowed = CefValue::Create();
    ConvertPexaValueToCefValue(ints, narrowed);
    ASSERT_EQ(narrowed->GetList()->GetSize(), 2u);
    EXPECT_EQ(narrowed->GetList()->GetInt(1), 5);

    web_view_test::KitLog log;
    for (PexaValue::Type unsupported : {PexaValue::Type::DICTIONARY, PexaValue::Type::LIST}) {
        CefRefPtr<CefValue> unset = CefValue::Create();
        ConvertPexaValueToCefValue(PexaValue(unsupported), unset);
        EXPECT_EQ(unset->GetType(), VTYPE_NULL);
    }
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "PostPortMessage not support type 6"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "PostPortMessage not support type 7"));
}

}  // namespace

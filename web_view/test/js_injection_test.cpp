// Injected scripts without a browser: rule parsing and matching, the
// channel's payloads, and the host's lists reaching recorded frames whose
// renderer-side objects run them.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "port/js_injection/js_communication.h"
#include "port/js_injection/js_communication_host.h"
#include "port/js_injection/origin_matcher.h"
#include "port/cef/libcef/browser/browser_host_script.h"
#include "support/kit_log.h"

namespace {

using namespace js_injection;

TEST(OriginMatcherTest, RulesParseToTheirTextFormOrAreRefused)
{
    struct {
        const char* rule;
        const char* text;  // null: refused
    } cases[] = {
        {"*", "*"},
        {"  *  ", "*"},
        {"https://*.example.test", "https://*.example.test:443"},
        {"http://a.test", "http://a.test:80"},
        {"https://a.test:8443", "https://a.test:8443"},
        {"ftp://a.test", nullptr},  // only http and https take a host
        {"file://", "file://"},
        {"chrome-extension://", "chrome-extension://"},
        {"https://127.0.0.1", "https://127.0.0.1:443"},
        {"https://[::1]", "https://[::1]:443"},
        {"https://[0:0::1]:8080", "https://[::1]:8080"},
        {"https://[::1", nullptr},
        {"https://", nullptr},
        {"https://a.*.test", nullptr},
        {"https://*.*.test", nullptr},
        {"https://*", nullptr},
        {"https://user@a.test", nullptr},
        {"https://a.test:", nullptr},
        {"https://a.test:99999", nullptr},
        {"https://a.test/path", nullptr},
        {"*://a.test", nullptr},
        {"://a.test", nullptr},
        {"a.test", nullptr},
    };
    for (const auto& c : cases) {
        OriginMatcher matcher;
        bool ok = matcher.AddRuleFromString(c.rule);
        EXPECT_EQ(ok, c.text != nullptr) << c.rule;
        if (!ok || !c.text) continue;
        ASSERT_EQ(matcher.Serialize(), std::vector<std::string>{c.text}) << c.rule;
        OriginMatcher again;
        ASSERT_TRUE(again.AddRuleFromString(c.text)) << c.text;
        EXPECT_EQ(again.rules(), matcher.rules()) << c.text;
    }
    OriginMatcher out;
    std::string error;
    EXPECT_FALSE(OriginMatcher::Parse({"*", " https://a.*.test "}, &out, &error));
    EXPECT_EQ(error, "allowedOriginRules  https://a.*.test  is invalid");
    EXPECT_TRUE(OriginMatcher::Parse({}, &out, &error));
    EXPECT_FALSE(out.Matches(Origin::FromString("https://a.test")));
}

TEST(OriginMatcherTest, OriginsMatchBySchemePortAndPattern)
{
    OriginMatcher any, sub, file;
    ASSERT_TRUE(any.AddRuleFromString("*"));
    ASSERT_TRUE(sub.AddRuleFromString("https://*.example.test"));
    ASSERT_TRUE(file.AddRuleFromString("file://"));
    struct {
        const OriginMatcher* matcher;
        const char* origin;
        bool matches;
    } cases[] = {
        {&any, "null", true},  // a data: page
        {&sub, "null", false},
        {&sub, "https://a.b.example.test", true},
        {&sub, "https://a.b.example.test:443", true},
        {&sub, "https://a.b.example.test:8443", false},
        {&sub, "http://a.b.example.test", false},
        {&sub, "https://example.test", false},
        {&sub, "https://A.example.test", true},
        {&sub, "https://a.EXAMPLE.test", false},
        {&file, "file://", true},
        {&file, "https://a.test", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.matcher->Matches(Origin::FromString(c.origin)), c.matches) << c.origin;
    }
}

// A renderer frame that records what runs in it.
class RecordingFrame : public content::RenderFrame {
public:
    explicit RecordingFrame(int32_t routing_id) : routing_id_(routing_id) {}
    int32_t GetRoutingID() const override { return routing_id_; }
    std::string GetSecurityOrigin() const override { return origin; }
    void ExecuteScriptInMainWorld(const std::u16string& source) override { ran.push_back(source); }
    bool Send(IPC::Message) override { return true; }
    bool SendSync(IPC::Message, IPC::Message*) override { return false; }

    std::string origin = "https://a.test";
    std::vector<std::u16string> ran;

private:
    int32_t routing_id_;
};

// Frames of one page: each browser frame's channel goes to the renderer
// object of its routing id, in order.
class InjectionTest : public ::testing::Test {
protected:
    content::RenderFrameHost* AddFrame(int32_t routing_id, content::RenderFrameHost* parent)
    {
        auto& renderer = renderers_[routing_id];
        renderer.frame = std::make_unique<RecordingFrame>(routing_id);
        renderer.object = std::make_unique<JsCommunication>(renderer.frame.get());
        JsCommunication* object = renderer.object.get();
        frames_.push_back(nullptr);
        size_t index = frames_.size() - 1;
        // The route exists before the frame is announced, as the kit does it.
        pending_sender_ = [this, object, index](const std::string& name, mojo::Message message) {
            EXPECT_EQ(name, mojom::kJsCommunicationName);
            bool ok = object->Accept(message);
            EXPECT_TRUE(ok);
            ++calls_[index];
            return ok;
        };
        content::RenderFrameHost* frame = contents_.CreateFrame(&process_, routing_id, parent);
        return frame;
    }
    RecordingFrame& Frame(int32_t routing_id) { return *renderers_[routing_id].frame; }
    JsCommunication& Object(int32_t routing_id) { return *renderers_[routing_id].object; }

    struct Renderer {
        std::unique_ptr<RecordingFrame> frame;
        std::unique_ptr<JsCommunication> object;
    };
    // Installs the pending route on a new frame before observers hear it.
    class RouteInstaller : public content::WebContentsObserver {
    public:
        RouteInstaller(content::WebContentsFrames* contents, InjectionTest* test)
            : content::WebContentsObserver(contents), test_(test)
        {
        }
        void RenderFrameCreated(content::RenderFrameHost* frame) override
        {
            frame->SetAssociatedInterfaceSender(test_->pending_sender_);
        }

    private:
        InjectionTest* test_;
    };

    content::RenderProcessHost process_{nullptr, 1, [](IPC::Message) { return true; }};
    content::WebContentsFrames contents_;
    RouteInstaller installer_{&contents_, this};
    content::RenderFrameHost::AssociatedSender pending_sender_;
    std::map<int32_t, Renderer> renderers_;
    std::vector<content::RenderFrameHost*> frames_;
    std::map<size_t, int> calls_;
    JsCommunicationHost host_{&contents_};
};

TEST_F(InjectionTest, IdsSpanBothListsAndNewFramesGetEverythingInOrder)
{
    content::RenderFrameHost* main = AddFrame(1, nullptr);
    AddScriptResult a = host_.AddDocumentStartJavaScript(u"s0", {"*"});
    AddScriptResult b = host_.AddDocumentEndJavaScript(u"e1", {"https://a.test"});
    AddScriptResult bad = host_.AddDocumentStartJavaScript(u"never", {"*", "https://*.*.test"});
    AddScriptResult c = host_.AddDocumentStartJavaScript(u"s2", {"https://b.test"});
    ASSERT_TRUE(a.has_script_id && b.has_script_id && c.has_script_id);
    EXPECT_EQ(a.script_id, 0);
    EXPECT_EQ(b.script_id, 1);
    EXPECT_EQ(c.script_id, 2);
    EXPECT_TRUE(bad.has_error);
    EXPECT_FALSE(bad.has_script_id);
    EXPECT_EQ(bad.error_message, "allowedOriginRules https://*.*.test is invalid");
    EXPECT_EQ(Object(1).document_start_count(), 2u);
    EXPECT_EQ(Object(1).document_end_count(), 1u);

    EXPECT_FALSE(host_.RemoveDocumentEndJavaScript(0));  // an id of the other list
    EXPECT_TRUE(host_.RemoveDocumentStartJavaScript(0));
    EXPECT_FALSE(host_.RemoveDocumentStartJavaScript(0));

    AddFrame(2, main);
    EXPECT_EQ(Object(2).document_start_count(), 1u);
    EXPECT_EQ(Object(2).document_end_count(), 1u);
    Frame(2).origin = "https://b.test";
    Object(2).RunScriptsAtDocumentStart();
    Object(2).RunScriptsAtDocumentEnd();
    EXPECT_EQ(Frame(2).ran, (std::vector<std::u16string>{u"s2"}));
    Object(1).RunScriptsAtDocumentStart();
    Object(1).RunScriptsAtDocumentEnd();
    EXPECT_EQ(Frame(1).ran, (std::vector<std::u16string>{u"e1"}));
}

TEST(JsInjectionMessageTest, PayloadsRoundTripAndMalformedOnesAreRefused)
{
    mojom::DocumentStartJavaScript script;
    script.script_id = 5;
    script.script = u"let x = '\u00e9';";
    ASSERT_TRUE(script.matcher.AddRuleFromString("*"));
    ASSERT_TRUE(script.matcher.AddRuleFromString("https://*.a.test:444"));
    mojo::Message message = mojom::EncodeScript(mojom::kAddDocumentEndScript, script);
    EXPECT_EQ(message.name, 3u);
    mojom::DocumentStartJavaScript back;
    ASSERT_TRUE(mojom::DecodeScript(message, &back));
    EXPECT_EQ(back.script_id, 5);
    EXPECT_EQ(back.script, script.script);
    EXPECT_EQ(back.matcher.rules(), script.matcher.rules());

    // A rule that fails its check on arrival makes the call malformed.
    OriginMatcher::Rule forged{false, "ftp", "a.test", 21};
    mojom::DocumentStartJavaScript evil;
    evil.script = u"x";
    mojo::Message forged_message = mojom::EncodeScript(mojom::kAddDocumentStartScript, evil);
    // Rewrite the rule count and append the forged rule by hand.
    base::Pickle pickle(reinterpret_cast<const char*>(forged_message.payload.data()), forged_message.payload.size());
    base::Pickle rebuilt;
    rebuilt.WriteInt(0);
    rebuilt.WriteString16(u"x");
    rebuilt.WriteInt(1);
    rebuilt.WriteBool(true);
    rebuilt.WriteString(forged.scheme);
    rebuilt.WriteString(forged.host_pattern);
    rebuilt.WriteInt(forged.port);
    const uint8_t* bytes = static_cast<const uint8_t*>(rebuilt.data());
    forged_message.payload.assign(bytes, bytes + rebuilt.size());
    EXPECT_FALSE(mojom::DecodeScript(forged_message, &back));

    mojo::Message truncated;
    truncated.name = message.name;
    truncated.payload = message.payload;
    truncated.payload.resize(truncated.payload.size() - 4);
    EXPECT_FALSE(mojom::DecodeScript(truncated, &back));
    int32_t id = 0;
    ASSERT_TRUE(mojom::DecodeRemove(mojom::EncodeRemove(mojom::kRemoveDocumentEndScript, 9), &id));
    EXPECT_EQ(id, 9);
    EXPECT_TRUE(mojom::DecodeSetJsObjects(mojom::EncodeSetJsObjects()));
}

}  // namespace

namespace {

// The browser host's script methods over the same recorded page.
class BrowserHostScriptTest : public InjectionTest {};

TEST_F(BrowserHostScriptTest, ScriptSetsReplaceEachOtherAndListsStayApart)
{
    CefBrowserHostScript script(&contents_, nullptr);
    AddFrame(1, nullptr);
    // Two sets of the same two scripts: each runs once per document.
    for (int round = 0; round < 2; ++round) {
        script.RemoveAllDocumentStartJavaScript();
        script.AddDocumentStartJavaScript("a()", {"*"});
        script.AddDocumentStartJavaScript("b()", {"*"});
    }
    EXPECT_EQ(Object(1).document_start_count(), 2u);
    script.AddDocumentEndJavaScript("a()", {"*"});
    script.RemoveAllDocumentStartJavaScript();
    EXPECT_EQ(Object(1).document_start_count(), 0u);
    EXPECT_EQ(Object(1).document_end_count(), 1u);
    // An invalid rule skips that script only; nothing is remembered for it.
    script.AddDocumentStartJavaScript("bad()", {"https://*.*.test"});
    script.AddDocumentStartJavaScript("good()", {"https://a.test"});
    EXPECT_EQ(script.remembered_start_count(), 1u);
    Object(1).RunScriptsAtDocumentStart();
    EXPECT_EQ(Frame(1).ran, (std::vector<std::u16string>{u"good()"}));
    // Remove-all with nothing remembered sends nothing.
    script.RemoveAllDocumentEndJavaScript();
    int before = calls_[0];
    script.RemoveAllDocumentEndJavaScript();
    EXPECT_EQ(calls_[0], before);
}

TEST_F(BrowserHostScriptTest, PageObjectCallsNeedAPositiveIdAndAnInjector)
{
    web_view_test::KitLog log;
    CefBrowserHostScript without(nullptr, nullptr);
    without.RegisterLumoJSfunction("o", {"f"}, 3);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "CefBrowserHostBase::RegisterLumoJSfunction javascriptInjector is null"));
    CefBrowserHostScript script(&contents_, nullptr);
    script.GetH5ObjectMethods(1, 0, "f", {});
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR,
                        "CefBrowserHostBase::GetH5ObjectMethods javascriptInjector is null or h5_object_id = 0"));
}

}  // namespace

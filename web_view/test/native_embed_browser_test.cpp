// The native embed page model over the real browser: qualifying elements
// and their boxes read from five pages and checked against the page's own
// answers, and touches routed to the host (through the widget's input host
// over a real pipe) instead of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/task.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_core.h"
#include "kit/native_embed_model.h"
#include "mojo/bindings.h"
#include "port/content/browser/renderer_host/native_embed_widget_input_host.h"
#include "port/third_party/blink/renderer/core/frame/web_frame_widget_native_embed.h"
#include "support/kit_test_env.h"
#include "support/run_on.h"
#include "support/test_pages.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;

CefRefPtr<TestPageFactory> g_pages;

class NativeEmbedEnvironment : public engine_kit_test::KitEnvironment {
public:
    void SetUp() override
    {
        KitEnvironment::SetUp();
        g_pages = new TestPageFactory();
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "e.test.invalid", g_pages));
    }
    void TearDown() override
    {
        g_pages = nullptr;
        KitEnvironment::TearDown();
    }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new NativeEmbedEnvironment);

// Touch pointers and touch events only: the browser may move its own mouse
// pointer over the page (a synthetic move after layout).
const char kRecorder[] =
    "<script>window.seen = [];"
    " for (const t of ['pointerdown', 'pointermove', 'pointerup', 'touchstart', 'touchmove', 'touchend'])"
    "  addEventListener(t, e => { if (!e.pointerType || e.pointerType === 'touch') seen.push(e.type); }, true);"
    "</script>";

class NativeEmbedBrowserTest : public ::testing::Test {
protected:
    void Open(const std::string& path, const std::string& body)
    {
        TestPage page;
        page.body = body;
        g_pages->Add("https://e.test.invalid/" + path, page);
        client_ = new RecordingClient(400, 300, 1.0f);
        browser_ = CreateTestBrowser(client_, "https://e.test.invalid/" + path);
        ASSERT_TRUE(browser_);
        ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
        host_ = static_cast<CefBrowserHostCore*>(browser_->GetHost().get());
        model_ = std::make_unique<cef_kit::NativeEmbedPageModel>(host_);
    }
    void TearDown() override
    {
        model_.reset();
        if (browser_) browser_->GetHost()->CloseBrowser(true);
        browser_ = nullptr;
    }
    CefRefPtr<CefValue> Eval(const std::string& code)
    {
        bool done = false;
        CefRefPtr<CefValue> result;
        host_->EvaluateScript(code, [&](CefRefPtr<CefValue> v, const std::string&) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; })) << code;
        return result ? result : CefValue::Create();
    }
    // The page's own bounding rectangle of an element, as a model rectangle.
    cef_kit::NativeEmbedRect PageRect(const std::string& id)
    {
        CefRefPtr<CefValue> v = Eval("(() => { const r = document.getElementById('" + id +
                                     "').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
        CefRefPtr<CefListValue> list = v->GetList();
        if (!list || list->GetSize() != 4) return {};
        auto at = [&](int i) { return list->GetType(i) == VTYPE_INT ? list->GetInt(i) : list->GetDouble(i); };
        return {at(0), at(1), at(2), at(3)};
    }

    CefRefPtr<RecordingClient> client_;
    CefRefPtr<CefBrowser> browser_;
    CefBrowserHostCore* host_ = nullptr;
    std::unique_ptr<cef_kit::NativeEmbedPageModel> model_;
};

TEST(NativeEmbedTypeTest, TheTypeIsLowerCasedAndCutAtItsParameters)
{
    struct Case {
        bool mode;
        const char* type;
        bool native;
        const char* service_type;
    } cases[] = {
        {true, "native/camera", true, "native/camera"},
        {true, "Native/Camera;x=1", true, "native/camera"},
        {true, "NATIVE/video ; codecs", true, "native/video "},
        {true, "application/x-shockwave-flash", false, "application/x-shockwave-flash"},
        {true, "nativex/camera", false, "nativex/camera"},
        {true, "", false, ""},
        {false, "native/camera", false, "native/camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string service_type;
        EXPECT_EQ(cef_kit::NativeEmbedPageModel::IsNativeType(c.mode, c.type, &service_type), c.native);
        EXPECT_EQ(service_type, c.service_type);
    }
}

// Five pages: the model's owners, boxes and hits against the browser's.
TEST_F(NativeEmbedBrowserTest, ModelBoxesAndHitsEqualTheBrowsersOnFivePages)
{
    struct PageCase {
        const char* name;
        const char* body;
        std::vector<std::string> owners;  // qualifying element ids in order
    } pages[] = {
        {"one.html",
         "<body style='margin:0'><embed id=cam type='Native/camera;x=1' src='x://cam'"
         " style='position:absolute;left:100px;top:50px;width:301px;height:201px'></body>",
         {"cam"}},
        {"object.html",
         "<body style='margin:8px'><p>text</p><object id=map type='native/map' data='x://map'"
         " style='width:120px;height:80px;padding:5px;border:3px solid'></object></body>",
         {"map"}},
        {"mixed.html",
         "<body style='margin:0'><embed id=a type='native/a' src='x://a' style='width:50px;height:40px'>"
         "<embed id=b type='image/png' src='x://b' style='width:50px;height:40px'>"
         "<object id=c type='NATIVE/c' data='x://c' style='width:60px;height:30px'></object></body>",
         {"a", "c"}},
        {"hidden.html",
         "<body style='margin:0'><embed id=h type='native/h' src='x://h' style='display:none'>"
         "<embed id=v type='native/v' src='x://v' style='margin-left:30px;width:70px;height:20px'></body>",
         {"v"}},
        {"nested.html",
         "<body style='margin:0'><div style='transform:translate(13px, 17px)'><div style='padding:9px'>"
         "<embed id=n type='native/n' src='x://n' style='width:90px;height:45px'></div></div></body>",
         {"n"}},
    };
    for (const PageCase& page : pages) {
        SCOPED_TRACE(page.name);
        Open(page.name, page.body);
        model_->SetNativeEmbedModeEnabled(true);
        // A copy: the page's own change reports refresh the model meanwhile.
        std::vector<cef_kit::NativeEmbedOwner> owners = model_->owners();
        ASSERT_EQ(owners.size(), page.owners.size());
        for (size_t i = 0; i < page.owners.size(); ++i) {
            const cef_kit::NativeEmbedOwner& owner = owners[i];
            EXPECT_EQ(owner.embed_element_id, page.owners[i]);
            EXPECT_EQ(owner.native_source, "x://" + page.owners[i]);
            EXPECT_EQ(owner.border_box, PageRect(owner.embed_element_id));
            // The browser answers each embed's centre with the embed itself.
            double cx = owner.border_box.x + owner.border_box.width / 2;
            double cy = owner.border_box.y + owner.border_box.height / 2;
            const cef_kit::NativeEmbedOwner* model_hit = model_->HitTestModel(cx, cy);
            ASSERT_NE(model_hit, nullptr);
            EXPECT_EQ(model_hit->backend_node_id, owner.backend_node_id);
            EXPECT_EQ(model_->HitTestBrowser(cx, cy), owner.backend_node_id);
        }
        // Away from every embed neither answers an owner.
        EXPECT_EQ(model_->HitTestModel(395, 295), nullptr);
        int browser_hit = model_->HitTestBrowser(395, 295);
        for (const cef_kit::NativeEmbedOwner& owner : owners) EXPECT_NE(browser_hit, owner.backend_node_id);
        TearDown();
    }
}

TEST_F(NativeEmbedBrowserTest, OwnersTheirSizeAndTheirChangesComeFromThePage)
{
    Open("embed.html",
         "<body style='margin:0'><embed id=cam type='Native/camera;x=1' src='x://cam'"
         " style='position:absolute;left:100px;top:50px;width:301px;height:201px;padding:4px'></body>");
    EXPECT_TRUE(model_->owners().empty());  // the mode is off
    int changes = 0;
    model_->SetChangeCallback([&] { ++changes; });
    model_->SetNativeEmbedModeEnabled(true);
    ASSERT_EQ(model_->owners().size(), 1u);
    const cef_kit::NativeEmbedOwner& owner = model_->owners()[0];
    EXPECT_EQ(owner.tag, "embed");
    EXPECT_EQ(owner.service_type, "native/camera");
    EXPECT_EQ(owner.layout_width(), 301);  // the content box, padding excluded
    EXPECT_EQ(owner.layout_height(), 201);
    EXPECT_EQ(owner.content_box, (cef_kit::NativeEmbedRect {104, 54, 301, 201}));

    // A script resize and a removal reach the model by themselves.
    Eval("document.getElementById('cam').style.width = '150px'");
    ASSERT_TRUE(RunUntil([&] { return !model_->owners().empty() && model_->owners()[0].layout_width() == 150; }));
    Eval("document.getElementById('cam').remove()");
    ASSERT_TRUE(RunUntil([&] { return model_->owners().empty(); }));
    EXPECT_GE(changes, 2);
}

// A burst of changes while the UI thread is busy: the notices queued
// behind it give one refresh (one more at most for notices that come
// while it runs), and the model ends at the burst's last state. Each
// refresh the page started shows a state the page had, in order.
TEST_F(NativeEmbedBrowserTest, ABurstOfChangesIsReadOnceItsNoticesAreQueued)
{
    Open("burst.html", "<body style='margin:0'><embed id=cam type='native/camera' src='x://cam'"
                       " style='width:100px;height:50px'></body>");
    std::vector<int32_t> widths;
    model_->SetChangeCallback([&] {
        if (!model_->owners().empty()) widths.push_back(model_->owners()[0].layout_width());
    });
    model_->SetNativeEmbedModeEnabled(true);
    ASSERT_EQ(model_->owners().size(), 1u);
    // The shim's first report (its size observer's first look) and its
    // refresh come before the burst.
    ASSERT_TRUE(RunUntil([&] { return !widths.empty(); }));
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    const int notices = model_->change_notices(), reads = model_->page_reads();
    widths.clear();

    // 100 resizes, each in a task of its own (its own change notice).
    host_->EvaluateScript("for (let i = 1; i <= 100; i++)"
                          " setTimeout(() => { document.getElementById('cam').style.width = (100 + i) + 'px'; }, i)",
                          [](CefRefPtr<CefValue>, const std::string&) {});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(RunUntil([&] { return !widths.empty() && widths.back() == 200; }));
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    // The page coalesces its reports by its own frames, fewer under load
    // (8 to 100 seen): more notices than the two reads allowed shows them
    // merged.
    EXPECT_GE(model_->change_notices() - notices, 3);
    EXPECT_LE(model_->page_reads() - reads, 2);
    ASSERT_EQ(model_->owners().size(), 1u);
    EXPECT_EQ(model_->owners()[0].layout_width(), 200);
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << ::testing::PrintToString(widths);
}

// A page that animates another element every frame changes nothing the
// model reads: it sends no notices and the model does not read it again;
// a change of the embed is still heard.
TEST_F(NativeEmbedBrowserTest, ChangesOfOtherElementsDoNotReadThePage)
{
    Open("tick.html", "<body style='margin:0'><div id=tick style='width:1px;height:1px'></div>"
                      "<embed id=cam type='native/camera' src='x://cam' style='width:100px;height:50px'>"
                      "<script>let n = 0; (function f() { document.getElementById('tick').style.background ="
                      " (n++ % 2) ? '#000' : '#fff'; requestAnimationFrame(f); })()</script></body>");
    int refreshes = 0;
    model_->SetChangeCallback([&] { ++refreshes; });
    model_->SetNativeEmbedModeEnabled(true);
    // The shim's first report in the page and its refresh.
    ASSERT_TRUE(RunUntil([&] { return refreshes >= 1; }));
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    const int notices = model_->change_notices(), reads = model_->page_reads();
    CefRefPtr<CefValue> frames = Eval("new Promise(r => { const s = n; setTimeout(() => r(n - s), 1000); })");
    EXPECT_GT(frames->GetInt(), 10);  // the page did animate meanwhile
    EXPECT_EQ(model_->change_notices(), notices);
    EXPECT_EQ(model_->page_reads(), reads);

    Eval("document.getElementById('cam').style.height = '70px'");
    ASSERT_TRUE(RunUntil([&] { return model_->owners().size() == 1 && model_->owners()[0].layout_height() == 70; }));
}

class NativeEmbedTouchTest : public NativeEmbedBrowserTest {
protected:
    void SetUpRouting(bool mode)
    {
        Open("touch.html", std::string(kRecorder) +
                               "<body style='margin:0'><embed id=cam type='native/camera' src='x://cam'"
                               " style='position:absolute;left:100px;top:50px;width:301px;height:201px'></body>");
        model_->SetNativeEmbedModeEnabled(mode);
        if (mode) {
            ASSERT_EQ(model_->owners().size(), 1u);
            model_->SetNativeEmbedId(model_->owners()[0].backend_node_id, 1);
        }
        base::ScopedFD renderer_end, browser_end;
        ASSERT_TRUE(mojo::CreateMessagePipe(&renderer_end, &browser_end));
        renderer_.Start();
        browser_io_.Start();
        web_view_test::RunOn(browser_io_, [&] { ASSERT_TRUE(host_input_.Bind(std::move(browser_end))); });
        web_view_test::RunOn(renderer_, [&] {
            ASSERT_TRUE(remote_.Bind(std::move(renderer_end)));
            widget_ = std::make_unique<blink::WebFrameWidgetNativeEmbed>(&remote_);
        });
        // The frame client hands the event to the widget on its thread.
        model_->SetTouchDispatch([this](const cef_kit::PointerEvent& event, const std::string& embed_id,
                                        const cef_kit::NativeEmbedRect& offset, bool cancel) {
            renderer_.task_runner()->PostTask([this, event, embed_id, offset, cancel] {
                widget_->DispatchNativeEmbedTouch(event, embed_id, offset, cancel);
            });
        });
        model_->AttachToTouchInput();
    }
    void TearDown() override
    {
        model_.reset();
        if (renderer_.IsRunning()) web_view_test::RunOn(renderer_, [&] {
            widget_.reset();
            remote_.Reset();
        });
        if (browser_io_.IsRunning()) web_view_test::RunOn(browser_io_, [&] { host_input_.receiver().Reset(); });
        renderer_.Stop();
        browser_io_.Stop();
        NativeEmbedBrowserTest::TearDown();
    }
    std::vector<blink::mojom::NativeEmbedTouchEvent> Received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    void Touch(int id, cef_touch_event_type_t type, float x, float y)
    {
        CefTouchEvent event;
        event.id = id;
        event.type = type;
        event.x = x;
        event.y = y;
        host_->SendTouchEvent(event);
    }
    std::string Seen() { return Eval("seen.join(' ')")->GetString().ToString(); }

    std::mutex mutex_;
    std::vector<blink::mojom::NativeEmbedTouchEvent> received_;
    // The browser's receipt, on a thread of its own.
    content::NativeEmbedWidgetInputHost host_input_ {[this](const std::optional<blink::mojom::NativeEmbedTouchEvent>& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (e) received_.push_back(*e);
    }};
    base::Thread renderer_ {"renderer"};
    base::Thread browser_io_ {"browser_io"};
    mojo::Remote remote_;
    std::unique_ptr<blink::WebFrameWidgetNativeEmbed> widget_;
};

TEST_F(NativeEmbedTouchTest, TouchesOnTheEmbedGoToTheHostAndNotThePage)
{
    SetUpRouting(true);
    Touch(0, CEF_TET_PRESSED, 110.5f, 60);
    Touch(0, CEF_TET_MOVED, 150, 90);
    Touch(0, CEF_TET_RELEASED, 150, 90);
    ASSERT_TRUE(RunUntil([&] { return Received().size() >= 3; }));
    std::vector<blink::mojom::NativeEmbedTouchEvent> received_ = Received();
    ASSERT_EQ(received_.size(), 3u);
    const int types[] = {0, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received_[i].type, types[i]);
        EXPECT_EQ(received_[i].embed_id, "1");
        EXPECT_EQ(received_[i].offset_x, 100);
        EXPECT_EQ(received_[i].offset_y, 50);
    }
    EXPECT_EQ(received_[0].x, 10.5f);
    EXPECT_EQ(received_[0].y, 10);
    EXPECT_EQ(received_[1].x, 50);
    EXPECT_EQ(received_[1].y, 40);
    EXPECT_EQ(Seen(), "");  // no pointer or touch event reached the page

    // A move that leaves the embed sends one cancel; later moves outside nothing.
    Touch(1, CEF_TET_PRESSED, 200, 100);
    Touch(1, CEF_TET_MOVED, 210, 110);
    Touch(1, CEF_TET_MOVED, 20, 20);
    Touch(1, CEF_TET_MOVED, 25, 25);
    ASSERT_TRUE(RunUntil([&] { return Received().size() >= 6; }));
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    received_ = Received();
    received_.erase(received_.begin(), received_.begin() + 3);
    ASSERT_EQ(received_.size(), 3u);
    EXPECT_EQ(received_[2].type, 3);
    EXPECT_EQ(received_[2].x, -80);
    EXPECT_EQ(received_[2].offset_x, 100);
}

TEST_F(NativeEmbedTouchTest, WithTheModeOffThePageGetsItsEvents)
{
    SetUpRouting(false);
    Touch(0, CEF_TET_PRESSED, 110.5f, 60);
    Touch(0, CEF_TET_RELEASED, 110.5f, 60);
    ASSERT_TRUE(RunUntil([&] { return Seen().find("touchend") != std::string::npos; }));
    std::string seen = Seen();
    EXPECT_NE(seen.find("pointerdown"), std::string::npos);
    EXPECT_NE(seen.find("touchstart"), std::string::npos);
    engine_kit_test::RunFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(Received().empty());
}

}  // namespace

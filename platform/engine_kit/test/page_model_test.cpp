// The page model over the real browser: read from pages served through the
// kit's scheme handlers, its own answer for the element under a point and
// that element's box is compared with the browser's (DOM.getNodeForLocation,
// the page's own client rectangles) over a grid of points on five pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "blink_model/page_model.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_core.h"
#include "support/kit_test_env.h"
#include "support/test_pages.h"

namespace {

using devtools::Json;
using devtools::Reply;
using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;

// Open puts this in front of each file name, and SetUp registers the factory for the same host.
// Root-relative addresses in the pages, such as '/inner.html', therefore resolve to the same
// factory as the page itself.
const char kOrigin[] = "https://m.test.invalid/";
// View size at the scale of 1 that Open gives the client. The grid test walks x = 3, 13 ... 393
// and y = 3, 13 ... 293, which makes 40 * 30 = 1200 points; a change here also moves the count its
// limits are taken from.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Shared by the tests of this program: created once the kit is up, filled by Open and dropped in
// TearDown. Nothing here takes a page out again, so file names are kept distinct across the tests.
CefRefPtr<TestPageFactory> g_pages;

// Googletest owns this object and runs SetUp before the first test and TearDown after the last.
// The base class goes first on the way up and last on the way down, so the factory is made and
// dropped while the kit is running.
class PageModelEnvironment : public engine_kit_test::KitEnvironment {
public:
    void SetUp() override
    {
        KitEnvironment::SetUp();
        g_pages = new TestPageFactory();
        // A fatal failure here keeps googletest from running the tests at all, instead of letting
        // each one wait for a page nobody serves.
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "m.test.invalid", g_pages));
    }
    void TearDown() override
    {
        // The reference held by this global goes before the base class shuts down, so it does not
        // outlast the kit.
        g_pages = nullptr;
        KitEnvironment::TearDown();
    }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new PageModelEnvironment);

// One browser and one model of its page at a time. Open builds both, BrowserHit and PageRect ask
// the browser for its own answers over the DevTools protocol, and Close drops everything. A test
// that opens several page sets has to call Close between them.
class PageModelTest : public ::testing::Test {
protected:
    // Serves the pages, opens the first and waits for every frame's load.
    void Open(const std::vector<std::pair<std::string, std::string>>& pages)
    {
        // The whole list is registered before the browser exists, because a frame's request can
        // follow as soon as the first page is parsed.
        for (const auto& page : pages) {
            TestPage served;
            served.body = page.second;
            g_pages->Add(kOrigin + page.first, served);
        }
        client_ = new RecordingClient(kWidth, kHeight, 1.0f);
        // The first entry is the one navigated to, so the list must not be empty; the others are
        // reached through frames.
        browser_ = CreateTestBrowser(client_, kOrigin + pages[0].first);
        ASSERT_TRUE(browser_);
        ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
        // The cast gives access to the kit's own Call and Send, which the public CefBrowserHost
        // does not have. The raw pointer takes no reference; browser_ keeps the host alive.
        host_ = static_cast<CefBrowserHostCore*>(browser_->GetHost().get());
        // One recorded end does not prove that the frames are done too, so the page is polled
        // until its document and its direct child frames are complete. Reading f.document works
        // because the frames share the page's origin: same host, srcdoc or about:blank.
        ASSERT_TRUE(RunUntil([&] {
            Reply r = host_->Call("Runtime.evaluate",
                                  {{"expression", "document.readyState === 'complete' && Array.from(frames).every("
                                                  "f => f.document.readyState === 'complete')"},
                                   {"returnByValue", true}});
            // A failed call or a reply without a value counts as not ready yet, and the poll goes
            // on.
            return r.ok && r.result["result"].value("value", false);
        }));
        // Built only after the wait, so that Load finds the frames' documents in place and not
        // their initial empty ones.
        page_ = std::make_unique<blink_model::Page>(host_);
        ASSERT_TRUE(page_->Load());
    }
    // The model was given the host pointer, so it goes before the browser. Closing with true skips
    // the page's beforeunload handlers, which could hold the close up. A second call does nothing,
    // which the grid test needs: it closes after each page and TearDown closes again.
    void Close()
    {
        page_.reset();
        if (browser_) browser_->GetHost()->CloseBrowser(true);
        browser_ = nullptr;
        host_ = nullptr;
    }
    void TearDown() override { Close(); }

    int BrowserHit(int x, int y)
    {
        // With the flag false, a hit inside a control's built-in shadow tree is reported as the
        // control itself. A failed call becomes 0, meaning no node.
        Reply r = host_->Call("DOM.getNodeForLocation", {{"x", x}, {"y", y}, {"includeUserAgentShadowDOM", false}});
        return r.ok ? r.result.value("backendNodeId", 0) : 0;
    }
    // The page's own bounding client rectangle of a node, moved into the
    // main frame's viewport through its frame elements (borderless frames).
    blink_model::Rect PageRect(int backend_node_id)
    {
        Reply node = host_->Call("DOM.resolveNode", {{"backendNodeId", backend_node_id}});
        std::string object_id = node.ok ? node.result["object"].value("objectId", "") : "";
        // The failure value has a negative width, which no client rectangle has, so Near turns a
        // failed lookup into a failed comparison.
        if (object_id.empty()) return {-1, -1, -1, -1};
        // The function runs with the element as 'this' and climbs from its window to the top one,
        // adding each frame element's origin. For 'box' in inner.html, x is 10 from the body's
        // margin plus 20 from the frame's margin, 30 in the view.
        Reply r = host_->Call(
            "Runtime.callFunctionOn",
            {{"objectId", object_id},
             {"functionDeclaration",
              "function() { const r = this.getBoundingClientRect(); let x = r.x, y = r.y;"
              " for (let w = this.ownerDocument.defaultView; w.frameElement; w = w.parent) {"
              "  const f = w.frameElement.getBoundingClientRect(); x += f.x; y += f.y; }"
              " return [x, y, r.width, r.height]; }"},
             {"returnByValue", true}});
        // The object id is a handle that keeps the element reachable in the page until released.
        // The rectangle came back by value, so the handle has no further use.
        host_->Send("Runtime.releaseObject", {{"objectId", object_id}});
        // The two branches make this expression a temporary, and binding it to a const reference
        // extends its life to the end of the function. A failed call leaves a null value, which
        // the array test below turns into the failure rectangle.
        const Json& v = r.ok ? r.result["result"]["value"] : Json();
        if (!v.is_array() || v.size() != 4) return {-1, -1, -1, -1};
        return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
    }
    // Gives text such as "div#head (17)", or "body (5)" without an id. Null is accepted because
    // the lookup by backend id may find nothing.
    static std::string Describe(const blink_model::Element* e)
    {
        if (!e) return "(none)";
        const std::string* id = e->GetAttribute("id");
        return e->local_name + (id ? "#" + *id : "") + " (" + std::to_string(e->backend_node_id) + ")";
    }
    // Within a pixel of an edge of a turned box: the browser rounds the
    // point it maps into the box, which the model cannot see.
    static bool OnATurnedEdge(const blink_model::Element* e, double x, double y)
    {
        if (!e || !e->has_box) return false;
        const std::array<double, 8>& p = e->box.border.points;
        // The points are x,y pairs running around the box from its first corner. An upright box
        // has a level first and third edge (p[1] == p[3], p[5] == p[7]) and vertical ones between
        // them. Boxes that are only moved or scaled stay upright and get no allowance.
        bool turned = !(p[1] == p[3] && p[2] == p[4] && p[5] == p[7] && p[6] == p[0]);
        if (!turned) return false;
        for (int i = 0; i < 4; ++i) {
            // Edge i runs from corner i to the next; the % 8 wraps the last one, so for i = 3 it
            // ends at p[0], p[1].
            double ax = p[2 * i], ay = p[2 * i + 1], bx = p[(2 * i + 2) % 8], by = p[(2 * i + 3) % 8];
            double dx = bx - ax, dy = by - ay;
            // t is the point's projection along the edge, held to 0..1 so that the distance is to
            // the segment and not to its endless line. For an edge from (0,0) to (10,0) and the
            // point (12,0), 1.2 becomes 1 and the distance is 2.
            double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            if (std::hypot(ax + t * dx - x, ay + t * dy - y) < 1.0) return true;
        }
        return false;
    }
    // The tolerance lets one layout unit of 1/64 pixel (0.0156) pass, but not two (0.0313).
    static bool Near(const blink_model::Rect& a, const blink_model::Rect& b)
    {
        // Client rectangles are floats of layout units; quads are doubles.
        auto close = [](double p, double q) { return std::fabs(p - q) < 0.02; };
        return close(a.x, b.x) && close(a.y, b.y) && close(a.width, b.width) && close(a.height, b.height);
    }

    CefRefPtr<RecordingClient> client_;
    CefRefPtr<CefBrowser> browser_;
    CefBrowserHostCore* host_ = nullptr;
    std::unique_ptr<blink_model::Page> page_;
};

// One page set for the grid test. Without must_hit a page could pass with both sides answering
// 'body' everywhere, for example after a change that moves its boxes out of the view.
struct PageCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // the first is opened
    std::vector<std::string> must_hit;  // ids (or pseudo names) the grid must reach, so the page tests what it means to
};

// Each page puts one group of hit-test rules to work: inline boxes and list markers, paint order,
// transforms and opacity, nested documents, and elements that are hidden, clipped or let the
// pointer through. Moving a box can uncover or hide another, so positions and must_hit have to be
// changed together.
std::vector<PageCase> FivePages()
{
    // Some overlaps to keep: 'high' and 'low' share the square from 60 to 120, where z-index 2
    // wins over the later element; 'f1' and 'f2' share x 40 to 80, where z-index works on a flex
    // item without a position. 'scaled' doubles about its moved centre (255,195) and spans
    // 205..305 by 165..225. 'escape' lies outside 'clip' and is still hit, since 'clip' is not
    // positioned and so does not contain it.
    return {
        {"flow",
         {{"flow.html",
           "<!doctype html><body style='margin:8px'><div id=head style='padding:10px;border:4px solid;height:30px'>"
           "<span id=word style='padding:3px'>word</span></div><ul id=list><li id=one>one</li><li id=two>two</li></ul>"
           "<p id=para style='margin:0 40px;height:40px'>text<button id=press>press</button></p></body>"}},
         {"head", "word", "one", "two", "::marker", "para", "press"}},
        {"stacking",
         {{"stacking.html",
           "<!doctype html><body style='margin:0'>"
           "<div id=high style='position:absolute;left:20px;top:20px;width:100px;height:100px;z-index:2'></div>"
           "<div id=low style='position:absolute;left:60px;top:60px;width:100px;height:100px;z-index:1'></div>"
           "<div id=under style='position:absolute;left:200px;top:0;width:100px;height:100px;z-index:-1'></div>"
           "<div id=flow style='margin:50px 0 0 230px;width:100px;height:100px;background:#eee'></div>"
           "<div id=positioned style='position:relative;left:0;top:-40px;width:150px;height:60px'>"
           "<div id=inside style='width:60px;height:30px'></div></div>"
           "<div id=after style='margin-top:-70px;width:300px;height:40px'></div>"
           "<div style='display:flex;margin-top:40px'><div id=f1 style='width:80px;height:30px;z-index:1;"
           "margin-right:-40px'></div><div id=f2 style='width:80px;height:30px'></div></div></body>"}},
         {"high", "low", "under", "flow", "positioned", "inside", "after", "f1", "f2"}},
        {"transform",
         {{"transform.html",
           "<!doctype html><body style='margin:0'>"
           "<div id=turned style='position:absolute;left:80px;top:60px;width:100px;height:100px;transform:rotate(30deg)'>"
           "<div id=corner style='width:40px;height:40px'></div></div>"
           "<div id=scaled style='margin:200px 0 0 220px;width:50px;height:30px;transform:translate(10px,-20px) scale(2)'>"
           "</div><div id=faded style='opacity:0.5;margin:-180px 0 0 250px;width:100px;height:60px'></div>"
           "<div id=later style='margin:-30px 0 0 280px;width:100px;height:60px'></div></body>"}},
         {"turned", "corner", "scaled", "faded", "later"}},
        {"frames",
         {{"frames.html",
           "<!doctype html><body style='margin:0'><div id=top style='height:20px'></div>"
           "<iframe id=left src='/inner.html' style='border:0;margin-left:20px;width:160px;height:160px'></iframe>"
           "<iframe id=right srcdoc=\"<body style='margin:5px'><p id=doc style='height:30px'>srcdoc</p>\""
           " style='border:0;width:150px;height:100px'></iframe></body>"},
          {"inner.html",
           "<!doctype html><body style='margin:10px'><div id=box style='height:50px;padding:5px'>"
           "<b id=bold>bold</b></div><div id=abs style='position:absolute;left:100px;top:100px;width:40px;"
           "height:40px'></div></body>"}},
         {"top", "box", "bold", "abs", "doc"}},
        {"hidden",
         {{"hidden.html",
           "<!doctype html><body style='margin:0'>"
           "<button id=below style='position:absolute;left:10px;top:10px;width:120px;height:60px'>below</button>"
           "<div id=glass style='position:absolute;left:0;top:0;width:200px;height:100px;pointer-events:none'>"
           "<div id=solid style='pointer-events:auto;margin:70px 0 0 150px;width:40px;height:20px'></div></div>"
           "<div id=ghost style='visibility:hidden;margin:110px 0 0 10px;width:200px;height:50px'>"
           "<div id=shown style='visibility:visible;width:50px;height:20px'></div></div>"
           "<div id=gone style='display:none;width:400px;height:300px'></div>"
           "<div id=clip style='overflow:hidden;margin-left:220px;width:80px;height:40px'>"
           "<div id=wide style='width:170px;height:80px'></div>"
           "<div id=escape style='position:absolute;left:320px;top:150px;width:60px;height:60px'></div></div>"
           "</body>"}},
         {"below", "solid", "shown", "wide", "escape"}},
    };
}

// Every tenth pixel of the view (off the pages' round edges): the model's
// element and its box against the browser's.
TEST_F(PageModelTest, ElementUnderAPointAndItsBoxAgreeWithTheBrowserOnFivePages)
{
    for (const PageCase& page : FivePages()) {
        // Adds the page's name to each failure reported from this pass of the loop, including
        // those from Open.
        SCOPED_TRACE(page.name);
        Open(page.files);
        std::vector<std::string> hit_ids;
        // These pointers belong to the model, so the box comparison below has to run before Close
        // destroys it.
        std::set<const blink_model::Element*> hit;
        int mismatches = 0, points = 0, turned_edges = 0;
        for (int y = 3; y < kHeight; y += 10) {
            for (int x = 3; x < kWidth; x += 10) {
                ++points;
                const blink_model::Element* model = page_->HitTest(x, y);
                int browser = BrowserHit(x, y);
                // Points beside the page's boxes still fall to the root element, so null is an
                // error. It is fatal because the pointer is used on the next line.
                ASSERT_NE(model, nullptr);
                if (model->backend_node_id != browser) {
                    // Either box may be the turned one: near its edge the model can be just inside
                    // it and the browser just outside, or the other way round.
                    if (OnATurnedEdge(model, x, y) || OnATurnedEdge(page_->FindByBackendId(browser), x, y)) {
                        ++turned_edges;
                        continue;
                    }
                    // Five points are described per page, while the count runs on for the total
                    // checked below.
                    if (++mismatches <= 5) {
                        ADD_FAILURE() << "at " << x << "," << y << " the model has " << Describe(model)
                                      << ", the browser " << Describe(page_->FindByBackendId(browser));
                    }
                    continue;
                }
                // Reached only when both sides agree, so must_hit cannot be met by a point where
                // they differ.
                hit.insert(model);
                if (const std::string* id = model->GetAttribute("id")) hit_ids.push_back(*id);
                // A pseudo element has a name such as "::marker" in place of an id, and must_hit
                // lists it that way.
                if (model->is_pseudo) hit_ids.push_back(model->local_name);
            }
        }
        EXPECT_EQ(mismatches, 0) << "of " << points << " points";
        // At most 12 of the 1200 points, so that the allowance for turned edges cannot hide a
        // model that is wrong about the whole box.
        EXPECT_LE(turned_edges, points / 100) << "points left out on the edges of turned boxes";
        for (const std::string& id : page.must_hit) {
            EXPECT_NE(std::find(hit_ids.begin(), hit_ids.end(), id), hit_ids.end()) << id << " never hit";
        }
        // The boxes of every element hit, against the page's own rectangles.
        for (const blink_model::Element* e : hit) {
            if (e->is_pseudo) continue;  // the page's script cannot reach pseudo elements
            // Leaving the test here skips the Close below; TearDown then does it.
            ASSERT_TRUE(e->has_box) << Describe(e);
            blink_model::Rect page_rect = PageRect(e->backend_node_id);
            // For a turned box both sides give the upright rectangle around it: the 100 pixel
            // square turned by 30 degrees is 100 * (0.866 + 0.5) = 136.6 wide in each.
            blink_model::Rect model_rect = e->box.border.Bounds();
            EXPECT_TRUE(Near(model_rect, page_rect))
                << Describe(e) << ": model " << model_rect.x << "," << model_rect.y << " " << model_rect.width << "x"
                << model_rect.height << ", page " << page_rect.x << "," << page_rect.y << " " << page_rect.width << "x"
                << page_rect.height;
        }
        Close();
    }
}

// Checks the structure Load builds, without hit testing: attributes, parent links, and the links
// between a frame element and its document in both directions.
TEST_F(PageModelTest, TreeAttributesAndFrameOwnersComeFromThePage)
{
    Open({{"tree.html",
           "<!doctype html><body><div id=a class='x y' data-k=v title=''><embed id=e type='native/x' src='s'></div>"
           "<iframe id=f src='/child.html'></iframe><iframe id=n></iframe></body>"},
          {"child.html", "<!doctype html><p id=c>child</p>"}});
    const blink_model::Document* main = page_->main_document();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->url, std::string(kOrigin) + "tree.html");
    ASSERT_NE(main->document_element, nullptr);
    EXPECT_EQ(main->document_element->local_name, "html");
    blink_model::Element* a = main->GetElementById("a");
    ASSERT_NE(a, nullptr);
    // The order is that of the markup, and the empty title stays in the list. GetAttribute can
    // thus tell an empty value from a missing attribute, for which it returns null.
    std::vector<std::pair<std::string, std::string>> attributes = {{"id", "a"}, {"class", "x y"}, {"data-k", "v"},
                                                                   {"title", ""}};
    EXPECT_EQ(a->attributes, attributes);
    EXPECT_EQ(a->GetAttribute("missing"), nullptr);
    EXPECT_EQ(a->parent->local_name, "body");
    EXPECT_FALSE(a->IsFrameOwner());

    blink_model::Element* embed = main->GetElementById("e");
    ASSERT_NE(embed, nullptr);
    // An embed counts as a frame owner like an iframe, although its type here is made up.
    EXPECT_TRUE(embed->IsFrameOwner());
    EXPECT_EQ(embed->parent, a);
    blink_model::Element* frame = main->GetElementById("f");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsFrameOwner());
    EXPECT_FALSE(frame->frame_id.empty());
    ASSERT_NE(frame->content_document, nullptr);
    // The link has to hold both ways: the frame element holds its document, and the document
    // points back to that element.
    EXPECT_EQ(frame->content_document->owner, frame);
    EXPECT_EQ(frame->content_document->url, std::string(kOrigin) + "child.html");
    blink_model::Element* child = frame->content_document->GetElementById("c");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->document, frame->content_document.get());
    EXPECT_EQ(main->GetElementById("c"), nullptr);  // the frame's elements stay in its document
    // Unlike GetElementById, which stays within one document, this lookup covers the frames of the
    // page as well.
    EXPECT_EQ(page_->FindByBackendId(child->backend_node_id), child);
    // An empty frame has its about:blank document.
    blink_model::Element* empty = main->GetElementById("n");
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->content_document, nullptr);
    EXPECT_EQ(empty->content_document->url, "about:blank");
}

// Deeper than one reply may nest: read in slices, every level there, the
// browser alive and the innermost hit agreeing.
TEST_F(PageModelTest, ADeepPageIsReadWholeInSlices)
{
    // Also the expected position of the leaf: each level pads one pixel at the top and left, so
    // 150 levels put it at (150,150), still inside the view of 400 by 300.
    constexpr int kDepth = 150;
    std::string body = "<!doctype html><body style='margin:0'>";
    // The divs are left open on purpose of nesting: each new one lands inside the last, and the
    // parser closes them at the end of the page.
    for (int i = 0; i < kDepth; ++i) body += "<div id=d" + std::to_string(i) + " style='padding:1px 0 0 1px'>";
    body += "<i id=leaf>leaf</i>";
    Open({{"deep.html", body}});
    const blink_model::Element* leaf = page_->main_document()->GetElementById("leaf");
    ASSERT_NE(leaf, nullptr);
    int depth = 0;
    // Climbs from the leaf's parent to the first element that is not a div, the body. A level lost
    // or doubled between slices would change the count.
    for (const blink_model::Element* e = leaf->parent; e && e->local_name == "div"; e = e->parent) ++depth;
    EXPECT_EQ(depth, kDepth);
    // Style and box are checked along with the node, since the deepest element needs them for the
    // hit test below.
    EXPECT_TRUE(leaf->has_style);
    ASSERT_TRUE(leaf->has_box);
    blink_model::Rect box = leaf->box.border.Bounds();
    EXPECT_EQ(box.x, kDepth);
    EXPECT_EQ(box.y, kDepth);
    // Two pixels in from the corner, clear of the edge and still within the leaf's text.
    double x = box.x + 2, y = box.y + 2;
    EXPECT_EQ(page_->HitTest(x, y), leaf);
    EXPECT_EQ(BrowserHit(static_cast<int>(x), static_cast<int>(y)), leaf->backend_node_id);
    EXPECT_FALSE(host_->is_lost());
}

// The first hook takes only the down event, so the calls noted in 'seen' show both who was asked
// and where the asking stopped.
TEST_F(PageModelTest, PointerHooksSeeTheModelsTargetAndTheFirstTakerEndsTheEvent)
{
    Open({{"hooks.html", "<!doctype html><body style='margin:0'><div id=pad style='width:100px;height:100px'></div>"}});
    std::vector<std::string> seen;
    // The returned id is kept because this hook is removed later; the second one stays until the
    // page goes.
    int first = page_->AddPointerEventHook([&](const blink_model::PointerEvent& event, const blink_model::Element* target) {
        seen.push_back("first " + (target ? target->local_name : std::string("none")));
        return event.type == blink_model::PointerType::kDown;
    });
    page_->AddPointerEventHook([&](const blink_model::PointerEvent&, const blink_model::Element* target) {
        seen.push_back("second " + (target ? target->local_name : std::string("none")));
        return false;
    });
    blink_model::PointerEvent down;
    down.type = blink_model::PointerType::kDown;
    down.x = down.y = 50;
    EXPECT_TRUE(page_->DispatchPointerEvent(down));
    blink_model::PointerEvent move = down;
    move.type = blink_model::PointerType::kMove;
    // The body is 100 pixels high, so at y = 200 only the root element is left as target.
    move.y = 200;  // below the body
    EXPECT_FALSE(page_->DispatchPointerEvent(move));
    page_->RemovePointerEventHook(first);
    EXPECT_FALSE(page_->DispatchPointerEvent(down));
    // The down event stops at the first hook, the move is refused by both in the order they were
    // added, and the last down reaches the second hook alone.
    std::vector<std::string> expected = {"first div", "first html", "second html", "second div"};
    EXPECT_EQ(seen, expected);
}

// Needs no browser and so does not use the fixture: the quads are plain x,y corner lists.
TEST(PageModelQuadTest, ContainmentIsHalfOpenAndFollowsTurnedAndMirroredQuads)
{
    // The left and top edges belong to the square and the right and bottom ones do not, so boxes
    // side by side never share a point: (10,10) is in, (20,15) is out.
    blink_model::Quad square {{10, 10, 20, 10, 20, 20, 10, 20}};
    blink_model::Quad mirrored {{20, 10, 10, 10, 10, 20, 20, 20}};  // counter-clockwise
    // Tells the quad from its bounds: (3,3) lies in the rectangle 0..30 but outside the slanted
    // edges, while (27,15) is 12 from the centre, within the reach of 15.
    blink_model::Quad diamond {{15, 0, 30, 15, 15, 30, 0, 15}};
    // Without area nothing is inside, not even a point on the line itself.
    blink_model::Quad flat {{0, 0, 10, 0, 10, 0, 0, 0}};
    struct Case {
        const blink_model::Quad* quad;
        double x, y;
        bool inside;
    } cases[] = {
        {&square, 10, 10, true},   {&square, 19.99, 19.99, true}, {&square, 20, 15, false}, {&square, 15, 20, false},
        {&square, 9.99, 15, false}, {&mirrored, 15, 15, true},    {&mirrored, 25, 15, false}, {&diamond, 15, 15, true},
        {&diamond, 3, 3, false},   {&diamond, 27, 15, true},      {&flat, 5, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.quad->Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
    }
    blink_model::Rect bounds = diamond.Bounds();
    EXPECT_EQ(bounds, (blink_model::Rect {0, 0, 30, 30}));
    blink_model::Quad parsed;
    EXPECT_TRUE(blink_model::Quad::FromJson(Json::array({1, 2, 3, 4, 5, 6, 7, 8.5}), &parsed));
    EXPECT_EQ(parsed.points[7], 8.5);
    // Exactly this shape is read: too few entries are refused, and so is a string in the place of
    // a number, while whole and fractional numbers may be mixed.
    EXPECT_FALSE(blink_model::Quad::FromJson(Json::array({1, 2, 3}), &parsed));
    EXPECT_FALSE(blink_model::Quad::FromJson(Json::array({1, 2, 3, 4, 5, 6, 7, "8"}), &parsed));
}

}  // namespace

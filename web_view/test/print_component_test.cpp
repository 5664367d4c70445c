// The print pieces without a browser: the PDF page counter, settings from
// the service's attributes, job names, and the renderer's print component
// against a scripted browser end (where it checks for a cancel, what it
// sends, which events the frame hears).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "port/cef/libcef/browser/printing/mivo_print_manager.h"
#include "port/components/printing/renderer/print_render_frame_helper.h"
#include "port/printing/pdf_metafile.h"

namespace {

using printing::PrintParams;
using printing::PrintRenderFrameHelper;

// Passes the size explicitly, so a NUL byte inside the text is counted as part of the document.
uint32_t Count(const std::string& text)
{
    return printing::CountPdfPages(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(PdfPageCountTest, CountsPageObjectsOnly)
{
    // A page is the name /Type followed by the name /Page, with or without white space between
    // them; a newline or a NUL byte counts as white space. Both names must end there, so /Types,
    // /Pages and /PageLabel do not count, while the end of the data or a % does end a name. The
    // last case gives its length, 12, because a plain literal would stop at the NUL.
    struct Case {
        std::string pdf;
        uint32_t pages;
    } cases[] = {
        {"", 0},
        {"<< /Type /Pages /Count 2 >> << /Type /Page >> << /Type /Page >>", 2},
        {"<</Type/Page/Parent 1 0 R>><</Type/Page>>", 2},
        {"<< /Type\n/Page\r>>", 1},
        {"<< /Types /Page >> << /Type /PageLabel >>", 0},
        {"/Type /Pag", 0},
        {"/Type /Page", 1},
        {std::string("/Type\0/Page%", 12), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Count(c.pdf), c.pages) << c.pdf;
}

TEST(PdfMetafileTest, RegionIsAReadOnlyCopyOfTheDocument)
{
    printing::PdfMetafile metafile;
    // Without data there is nothing to share, and the region says so by being invalid.
    EXPECT_FALSE(metafile.GetReadOnlyRegion().IsValid());
    std::string pdf = "%PDF-1.4 << /Type /Page >> %%EOF";
    metafile.SetData(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    base::PlatformSharedMemoryRegion region = metafile.GetReadOnlyRegion();
    ASSERT_TRUE(region.IsValid());
    EXPECT_EQ(region.mode(), base::PlatformSharedMemoryRegion::Mode::kReadOnly);
    // Fatal on a mismatch, because the mapping below relies on this size.
    ASSERT_EQ(region.size(), pdf.size());
    base::SharedMemoryMapping mapping = region.MapAt(0, region.size());
    ASSERT_TRUE(mapping.IsValid());
    // The mapping has no terminating NUL, so the string is built from pointer and size.
    EXPECT_EQ(std::string(static_cast<const char*>(mapping.memory()), mapping.size()), pdf);
}

// Sizes go from thousandths of an inch to 300 dpi: 4000 x 300 / 1000 = 1200. A zero side falls
// back to the A4 value for that side alone, so 0 x 6000 gives 2481 x 1800, and landscape swaps the
// two results. For the largest width the exact product is 1288490188.5; floats of that size are
// 128 apart, and the nearest one is 1288490240.
TEST(PrintSettingsTest, AttributesBecomeSettingsAndParams)
{
    struct Case {
        uint32_t width, height;
        bool landscape;
        int device_width, device_height;
    } cases[] = {
        {0, 0, false, 2481, 3507},  // A4 at 300 dpi
        {4000, 6000, false, 1200, 1800},
        {4000, 6000, true, 1800, 1200},
        {0, 6000, false, 2481, 1800},
        {0xffffffffu, 1, false, 1288490240, 0},  // single precision, no overflow; 0.3 truncated to 0
    };
    for (const Case& c : cases) {
        printing::PrintAttributesAdapter attributes;
        attributes.pageWidth = c.width;
        attributes.pageHeight = c.height;
        attributes.isLandscape = c.landscape;
        // Four different values, so that a mix-up of two sides would show.
        attributes.marginTop = 10;
        attributes.marginBottom = 20;
        attributes.marginLeft = 30;
        attributes.marginRight = 40;
        printing::PrintSettings settings = printing::SettingsFromAttributes(attributes, true);
        EXPECT_EQ(settings.dpi(), 300);
        EXPECT_EQ(settings.physical_size().width, c.device_width) << c.width;
        EXPECT_EQ(settings.physical_size().height, c.device_height) << c.height;
        EXPECT_EQ(settings.margin_type(), printing::MarginType::kCustomMargins);
        const printing::PageMargins& m = settings.custom_margins();
        // Margins are copied as they are: unlike the page size they are neither scaled to 300 dpi
        // nor turned with landscape. Header and footer stay 0.
        EXPECT_EQ(std::vector<int>({m.header, m.footer, m.left, m.right, m.top, m.bottom}),
                  std::vector<int>({0, 0, 30, 40, 10, 20}));

        PrintParams params;
        printing::RenderParamsFromPrintSettings(settings, &params);
        EXPECT_EQ(params.page_size.width, c.device_width);
        // The page size has already been swapped by now, yet the landscape flag is still passed
        // on.
        EXPECT_EQ(params.landscape, c.landscape);
        EXPECT_TRUE(params.should_print_backgrounds);
    }
    printing::PrintParams a4;
    printing::RenderParamsFromPrintSettings(printing::SettingsFromAttributes({}, false), &a4);
    // 2481 / 300 = 8.27 and 3507 / 300 = 11.69, so the default A4 size survives the trip to device
    // units and back.
    EXPECT_NEAR(a4.paper_width_inches(), 8.27, 1e-9);
    EXPECT_NEAR(a4.paper_height_inches(), 11.69, 1e-9);
    EXPECT_FALSE(a4.should_print_backgrounds);
}

TEST(PrintJobNameTest, TitleLosesItsSchemeAndPathSeparators)
{
    struct Case {
        std::u16string title;
        std::string name;
    } cases[] = {
        {u"scheme://part/one?two", "part_one_two"},
        {u"plain/title?", "plain_title_"},
        {u"a://b://c", "b:__c"},
        {u"", ""},
        {std::u16string(u"x") + char16_t(0xD800) + u"/y", "x\xEF\xBF\xBD_y"},  // an unpaired surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(printing::JobNameFromTitle(c.title), c.name);
}

// The browser end: answers at once; CheckCancel answers true from the
// cancel_at-th call on (0: never).
class ScriptedHost : public printing::mojom::PrintManagerHost {
public:
    void DidGetPrintedPagesCount(int32_t, uint32_t pages) override { reported_pages = pages; }
    void GetDefaultPrintSettings(std::function<void(PrintParams)> reply) override
    {
        PrintParams params;
        printing::RenderParamsFromPrintSettings(printing::SettingsFromAttributes({}, true), &params);
        // The cookie names the job; when such a job fails, this 1 is what turns up in failed.
        params.document_cookie = 1;
        reply(params);
    }
    void DidShowPrintDialog() override {}
    void DidPrintDocument(printing::mojom::DidPrintDocumentParams params, std::function<void(bool)> reply) override
    {
        // Keeps only the size, since the tests just count the documents that reached the browser.
        documents.push_back(params.metafile_data_region.size());
        reply(true);
    }
    void IsPrintingEnabled(std::function<void(bool)> reply) override { reply(enabled); }
    void ScriptedPrint(const printing::mojom::ScriptedPrintParams& request,
                       std::function<void(printing::PrintPagesParams)> reply) override
    {
        printing::PrintPagesParams pages;
        // Recorded before the branch, so refused requests show up in the list as well.
        fenced.push_back(request.from_fenced_frame);
        // As the browser does: a fenced frame gets empty settings.
        if (!request.from_fenced_frame) {
            printing::RenderParamsFromPrintSettings(printing::SettingsFromAttributes({}, true), &pages.params);
            // The settings answer carries the caller's cookie; in the fenced case it stays unset.
            pages.params.document_cookie = request.cookie;
        }
        reply(pages);
    }
    void PrintingFailed(int32_t cookie, int32_t) override { failed.push_back(cookie); }
    // With refuse set, the job ends inside the call, as if the service had turned it down.
    // Otherwise the reply waits in pending until the test calls it to end the job. There is room
    // for one, so a test has to finish a job before it starts the next on the same host.
    void RequestPrint(std::function<void()> reply) override
    {
        ++requests;
        if (refuse) {
            reply();
        } else {
            pending = std::move(reply);
        }
    }
    bool CheckCancel() override
    {
        // Counted before the comparison, so cancel_at 1 cancels at the very first check. checks is
        // not reset between jobs; setting cancel_at back to 0 is what lets a later job run
        // through.
        ++checks;
        return cancel_at > 0 && checks >= cancel_at;
    }
    void RequestFramePrint() override { ++frame_requests; }

    bool enabled = true;
    bool refuse = false;
    int cancel_at = 0;
    int checks = 0, requests = 0, frame_requests = 0;
    uint32_t reported_pages = 0;
    std::vector<size_t> documents;
    std::vector<int32_t> failed;
    std::vector<bool> fenced;
    std::function<void()> pending;
};

// The helper owns the frame, so the test cannot look into it. Both share this log instead, and the
// test can also clear attached to make the frame go away.
struct FrameLog {
    std::vector<std::string> events;
    std::vector<std::string> console;
    int renders = 0;
    bool attached = true;
};

class FakeFrame : public PrintRenderFrameHelper::Frame {
public:
    FakeFrame(std::shared_ptr<FrameLog> log, int pages) : log_(std::move(log)), pages_(pages) {}
    bool IsAttached() const override { return log_->attached; }
    void DispatchPrintEvent(bool is_before) override { log_->events.push_back(is_before ? "before" : "after"); }
    void AddConsoleWarning(const std::string& text) override { log_->console.push_back(text); }
    // Answers before it returns. The text holds only what the page counter looks for: one /Pages
    // node, which is not counted, and a /Page object per page.
    void RenderPdf(const PrintParams&, std::function<void(std::vector<uint8_t>)> done) override
    {
        ++log_->renders;
        std::string pdf = "%PDF-1.4 << /Type /Pages >>";
        for (int i = 0; i < pages_; ++i) pdf += " << /Type /Page >>";
        done(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    }

private:
    std::shared_ptr<FrameLog> log_;
    int pages_;
};

// Wires one helper to its own frame and browser end. log has to stay declared before helper:
// members are built in declaration order, and the helper's frame copies the log pointer.
struct Component {
    explicit Component(int pages)
        : log(std::make_shared<FrameLog>()),
          host(std::make_shared<ScriptedHost>()),
          helper(std::make_shared<PrintRenderFrameHelper>(std::unique_ptr<FakeFrame>(new FakeFrame(log, pages))))
    {
        helper->BindHost(host);
    }
    std::shared_ptr<FrameLog> log;
    std::shared_ptr<ScriptedHost> host;
    std::shared_ptr<PrintRenderFrameHelper> helper;
};

TEST(PrintComponentTest, LongDocumentsAreCheckedInThePageLoopsShortOnesOnlyAtTheFixedPoints)
{
    // 23 pages: print step, page printing, pages known; page loop before
    // index 10 and 20; metafile before pages 5, 10, 15 and 20.
    struct Case {
        int pages, checks;
    } cases[] = {{23, 9}, {4, 3}, {10, 5}, {11, 6}};
    // Three fixed checks come first. The page loop adds one before index 10 and 20, the metafile
    // one before page 5, 10 and so on, counted from 1. So 23 pages give 3 + 2 + 4 = 9; 10 pages
    // give 3 + 0 + 2 = 5, because there is no index 10; 11 pages give 3 + 1 + 2 = 6.
    for (const Case& c : cases) {
        Component component(c.pages);
        // Host and frame both answer at once, so the whole job is over when this returns.
        component.helper->PrintOwnFrame();
        EXPECT_EQ(component.host->checks, c.checks) << c.pages;
        EXPECT_EQ(component.host->reported_pages, static_cast<uint32_t>(c.pages));
        EXPECT_EQ(component.host->documents.size(), 1u);
        EXPECT_TRUE(component.host->failed.empty());
    }
}

TEST(PrintComponentTest, CancelAtEachCheckAbandonsTheJobAndSendsNothing)
{
    // The check at which the platform has finished, and whether the job
    // then ends as failed (from the pages-known check on).
    for (int cancel_at = 1; cancel_at <= 9; ++cancel_at) {
        // 23 pages make nine checks, so every value of cancel_at is reached.
        Component component(23);
        component.host->cancel_at = cancel_at;
        component.helper->PrintOwnFrame();
        // The first true ends the job: the helper does not ask again.
        EXPECT_EQ(component.host->checks, cancel_at);
        EXPECT_TRUE(component.host->documents.empty()) << "cancel at check " << cancel_at;
        // The first two checks come before the frame renders, so a cancel there costs no rendering
        // and reports no failure. From the third on, the PDF exists and the job is reported as
        // failed under cookie 1.
        EXPECT_EQ(component.log->renders, cancel_at <= 2 ? 0 : 1);
        EXPECT_EQ(component.host->failed, cancel_at <= 2 ? std::vector<int32_t>() : std::vector<int32_t>({1}))
            << "cancel at check " << cancel_at;
        // The component is free for the next job.
        component.host->cancel_at = 0;
        component.helper->PrintOwnFrame();
        EXPECT_EQ(component.host->documents.size(), 1u);
    }
}

TEST(PrintComponentTest, ScriptedPrintWaitsForTheJobWithEventsAroundIt)
{
    Component component(2);
    // The argument says that the user started the call. The host keeps the reply, so only
    // beforeprint has been dispatched so far.
    component.helper->ScriptedPrint(true);
    EXPECT_EQ(component.log->events, std::vector<std::string>({"before"}));
    EXPECT_TRUE(component.helper->waiting_for_request_print());
    // The browser prints the frame that called print() while it waits.
    Component other(1);
    // The call goes to a helper with no print of its own, yet the document arrives at the first
    // component's host: the waiting print is found across helpers, and the frame that was asked
    // renders nothing.
    other.helper->PrintRequestedPages();
    EXPECT_EQ(component.host->documents.size(), 1u);
    EXPECT_EQ(other.log->renders, 0);
    // Running the reply ends the wait and dispatches afterprint.
    component.host->pending();
    EXPECT_EQ(component.log->events, std::vector<std::string>({"before", "after"}));
    EXPECT_FALSE(component.helper->waiting_for_request_print());

    Component refused(2);
    // A refused job still gives the page both events, so a page that changes its layout in
    // beforeprint can undo it.
    refused.host->refuse = true;
    refused.helper->ScriptedPrint(true);
    EXPECT_EQ(refused.log->events, std::vector<std::string>({"before", "after"}));
    EXPECT_EQ(refused.log->renders, 0);

    Component disabled(2);
    // With printing disabled the call stops before the events and before the browser is asked.
    disabled.host->enabled = false;
    disabled.helper->ScriptedPrint(true);
    EXPECT_TRUE(disabled.log->events.empty());
    EXPECT_EQ(disabled.host->requests, 0);
}

TEST(PrintComponentTest, PrintCallsTheUserDidNotStartAreRateLimited)
{
    // Seconds since the start of each print() call and whether it goes to
    // the browser: 2 s between the first calls, then 4, 8, 16, 32, 32.
    struct Call {
        int at;
        bool user;
        bool allowed;
    };
    // In "backing off", calls pass at 0, 2, 4, 6, 10, 18, 34, 66 and 98 seconds. The refused call
    // at 9 does not restart the wait: the one at 10 passes because it is 4 seconds after 6. In the
    // last case the user's calls pass at second 0, but they do not lift the limit for the script's
    // call at second 1.
    struct Case {
        const char* name;
        std::vector<Call> calls;
    } cases[] = {
        {"a loop", {{0, false, true}, {0, false, false}, {1, false, false}}},
        {"backing off",
         {{0, false, true},
          {2, false, true},
          {4, false, true},
          {6, false, true},
          {9, false, false},
          {10, false, true},
          {17, false, false},
          {18, false, true},
          {33, false, false},
          {34, false, true},
          {65, false, false},
          {66, false, true},
          {97, false, false},
          {98, false, true}}},
        {"user calls are never limited", {{0, false, true}, {0, true, true}, {0, true, true}, {1, false, false}}},
    };
    for (const Case& c : cases) {
        Component component(1);
        component.host->refuse = true;  // each job answered at once, nothing printed
        auto start = std::chrono::steady_clock::now();
        auto now = start;
        // The clock reads now through a reference, so setting the variable moves the helper's time
        // without any waiting.
        component.helper->SetClockForTesting([&now] { return now; });
        int expected_requests = 0;
        size_t expected_warnings = 0;
        for (const Call& call : c.calls) {
            now = start + std::chrono::seconds(call.at);
            component.helper->ScriptedPrint(call.user);
            expected_requests += call.allowed ? 1 : 0;
            expected_warnings += call.allowed ? 0 : 1;
            EXPECT_EQ(component.host->requests, expected_requests) << c.name << " at " << call.at;
        }
        // One warning per ignored call, checked after the whole sequence.
        EXPECT_EQ(component.log->console.size(), expected_warnings) << c.name;
        for (const std::string& text : component.log->console)
            EXPECT_EQ(text, "Ignoring too frequent calls to print().");
        // An ignored call dispatches no events.
        EXPECT_EQ(component.log->events.size(), 2u * static_cast<size_t>(expected_requests)) << c.name;
    }

    // A printed document starts the count again.
    Component printed(1);
    auto now = std::chrono::steady_clock::now();
    // This time now stays fixed, so any call that passes later does so without time having gone
    // by.
    printed.helper->SetClockForTesting([&now] { return now; });
    printed.helper->ScriptedPrint(false);
    printed.helper->ScriptedPrint(false);
    EXPECT_EQ(printed.host->requests, 1);
    // Prints the waiting call's document; the reply after it ends that job and frees the helper
    // for the next call.
    printed.helper->PrintRequestedPages();
    ASSERT_EQ(printed.host->documents.size(), 1u);
    printed.host->pending();
    printed.helper->ScriptedPrint(false);
    // The third call passes at the same instant at which the second was ignored. Only the printed
    // document can have made the difference.
    EXPECT_EQ(printed.host->requests, 2);
    EXPECT_EQ(printed.log->console.size(), 1u);

    // Printing disabled: no warning, no count.
    Component disabled(1);
    disabled.host->enabled = false;
    disabled.helper->ScriptedPrint(false);
    // Follows at once, so it would draw a warning if the first call had been counted.
    disabled.helper->ScriptedPrint(false);
    EXPECT_TRUE(disabled.log->console.empty());
}

TEST(PrintComponentTest, AFencedFramesScriptedPrintIsMarkedAndRendersNothing)
{
    Component component(2);
    // The second argument marks the call as coming from a fenced frame; the helper has to pass
    // that on in its settings request.
    component.helper->ScriptedPrint(true, true);
    component.helper->PrintRequestedPages();
    EXPECT_EQ(component.host->fenced, std::vector<bool>({true}));
    // The browser's empty settings stop the job before the frame is asked to render.
    EXPECT_EQ(component.log->renders, 0);
    EXPECT_TRUE(component.host->documents.empty());
    // The wait still has to be ended by the reply, and the page gets afterprint although nothing
    // was printed.
    component.host->pending();
    EXPECT_EQ(component.log->events, std::vector<std::string>({"before", "after"}));
    // The next scripted print of an ordinary document prints.
    component.helper->ScriptedPrint(true, false);
    component.helper->PrintRequestedPages();
    EXPECT_EQ(component.host->fenced, std::vector<bool>({true, false}));
    EXPECT_EQ(component.host->documents.size(), 1u);
}

TEST(PrintComponentTest, GoneFramesPrintNothing)
{
    Component component(2);
    component.helper->ScriptedPrint(true);
    // The frame goes away while its print is waiting, after beforeprint was dispatched. Each of
    // the three calls below has to notice this for itself: none may render, and not even
    // afterprint is sent.
    component.log->attached = false;
    component.helper->PrintRequestedPages();
    component.helper->PrintOwnFrame();
    component.helper->DispatchPrintEvent(false);
    EXPECT_EQ(component.log->renders, 0);
    EXPECT_EQ(component.log->events, std::vector<std::string>({"before"}));

    Component detached(2);
    // Here the helper is told of the detach directly, while the log still says attached, so
    // PrintNode has to rely on that notice.
    detached.helper->FrameDetached();
    detached.helper->PrintNode();
    EXPECT_EQ(detached.host->frame_requests, 0);
    Component node(2);
    node.helper->PrintNode();
    // The counterpart with a live frame: PrintNode dispatches beforeprint and asks the browser
    // once through RequestFramePrint.
    EXPECT_EQ(node.host->frame_requests, 1);
    EXPECT_EQ(node.log->events, std::vector<std::string>({"before"}));
}

}  // namespace

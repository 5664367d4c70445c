// Printing real pages through the platform print service: window.print()
// returns at once, the service's job gets the PDF the page prints with the
// job's settings, and the page hears beforeprint and afterprint once each.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/browser_host_base.h"
#include "port/cef/libcef/browser/printing/mivo_print_manager.h"
#include "port/cef/libcef/browser/printing/print_page_hooks.h"
#include "support/kit_test_env.h"
#include "support/test_pages.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunFor;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPageFactory;

// The .invalid domain is reserved and resolves nowhere, so these pages have to come from the
// factory that SetUp registers for this host. The trailing slash lets a test append a bare page
// name.
const std::string kBase = "https://print.test.invalid/";

// Each div asks for a page break after itself, so count divs print as count pages. The page count
// of a spooled PDF therefore tells which document was printed.
std::string PagesOf(int count)
{
    // The title holds a scheme, slashes and a question mark, the characters a job name made from a
    // title has to lose.
    std::string html =
        "<title>https://print.test.invalid/doc?x</title><style>div{height:100px;break-after:page}"
        "div:last-child{break-after:auto}</style><body>";
    for (int i = 1; i <= count; ++i) html += "<div>page " + std::to_string(i) + "</div>";
    // The counters are globals of the page so that a later Evaluate can read them. The listeners
    // have to be in place before any print() call: the loop page appends its own script after this
    // one, and in the other order its first beforeprint would go uncounted.
    html +=
        "<script>window.before = 0; window.after = 0; window.returned = false;"
        "addEventListener('beforeprint', () => ++window.before);"
        "addEventListener('afterprint', () => ++window.after);</script></body>";
    return html;
}

// gtest owns this object once it is registered and runs SetUp once, before the first test. The two
// members are static because the tests and the spool helpers have no pointer to the instance.
class Environment : public engine_kit_test::KitEnvironment {
public:
    void SetUp() override
    {
        // Order matters here: the hooks and the spool variable are in place before the base SetUp
        // runs, and the pages are registered after it.
        CefBrowserHostBase::InstallBrowserHostBase();
        printing::InstallPrinting();
        spool = web_view_test::Root() + "/print_spool";
        // The last argument makes setenv replace an inherited value; otherwise jobs could land in
        // a directory that SpooledFiles does not read.
        setenv("MIVO_WEB_PRINT_DIR", spool.c_str(), 1);
        KitEnvironment::SetUp();
        factory = new TestPageFactory();
        CefRegisterSchemeHandlerFactory("https", "print.test.invalid", factory);
        factory->Add(kBase + "doc23", {"text/html", PagesOf(23)});
        factory->Add(kBase + "doc2", {"text/html", PagesOf(2)});
        // print() in a loop as the page loads: no user started it.
        factory->Add(kBase + "loop",
                     {"text/html", PagesOf(2) + "<script>for (let i = 0; i < 3; ++i) window.print();</script>"});
    }
    static CefRefPtr<TestPageFactory> factory;
    static std::string spool;
};
CefRefPtr<TestPageFactory> Environment::factory;
std::string Environment::spool;
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Returns full paths in whatever order readdir gives, so a test checks that there is exactly one
// file before it uses files[0]. A directory that does not exist counts as empty, which lets a test
// expect no output even when nothing ever created the spool.
std::vector<std::string> SpooledFiles()
{
    std::vector<std::string> files;
    DIR* dir = opendir(Environment::spool.c_str());
    if (!dir) return files;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") files.push_back(Environment::spool + "/" + name);
    }
    closedir(dir);
    return files;
}

// The list is complete before the first file is removed, so the directory does not change while it
// is being read.
void ClearSpool()
{
    for (const std::string& file : SpooledFiles()) std::remove(file.c_str());
}

// Returns what pdfinfo prints. Its error text is merged in, so a missing tool or an unreadable
// file makes the caller's find() fail and the reason shows up in the failure message.
std::string PdfInfo(const std::string& path)
{
    std::string out;
    FILE* pipe = popen(("pdfinfo '" + path + "' 2>&1").c_str(), "r");
    if (!pipe) return out;
    // fgets takes at most 511 characters at a time; a longer line arrives in pieces that the +=
    // joins again.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

// Every test starts with a fresh browser on the 23-page document and an empty spool. The spool is
// shared by all tests, so it is cleared before the browser exists: whatever is found later was
// written during this test.
class PrintBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSpool();
        client = new RecordingClient(400, 300, 1.0f);
        browser = CreateTestBrowser(client, kBase + "doc23");
        ASSERT_TRUE(browser);
        host = CefBrowserHostBase::FromHost(browser->GetHost());
        ASSERT_TRUE(host);
        // The tests read counters that the page's own script sets, so nothing may be evaluated
        // before the client has recorded an entry in ends.
        ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    }
    // gtest runs TearDown even when an ASSERT in SetUp failed, so browser can still be null here.
    // client is set before the first ASSERT.
    void TearDown() override
    {
        if (browser) browser->GetHost()->CloseBrowser(true);
        RunUntil([&] { return client->closed > 0; });
    }

    // The page's script value, as text ("" on an exception).
    std::string Evaluate(const std::string& code)
    {
        std::string text;
        bool done = false;
        // String() turns numbers into text, so a counter of 1 compares as "1". Code with a comma
        // operator needs its own parentheses: String(window.print(), window.after) would convert
        // only the first argument.
        host->EvaluateScript("String(" + code + ")", [&](CefRefPtr<CefValue> value, const std::string&) {
            text = value ? value->GetString().ToString() : "";
            done = true;
        });
        RunUntil([&] { return done; });
        return text;
    }

    CefRefPtr<RecordingClient> client;
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefBrowserHostBase> host;
};

TEST_F(PrintBrowserTest, ScriptedPrintOfTwentyThreePagesReachesTheServiceAsOneJob)
{
    // window.print() comes back before anything was printed.
    EXPECT_EQ(Evaluate("(window.print(), window.after)"), "0");
    // The long limit leaves time to lay out and write 23 pages.
    ASSERT_TRUE(RunUntil([&] { return Evaluate("window.after") == "1"; }, std::chrono::seconds(30)));
    // A wrong second event would come late, so the loop runs on for a while before the counters
    // are compared with exactly 1.
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Evaluate("window.before"), "1");
    EXPECT_EQ(Evaluate("window.after"), "1");

    // After the job the manager still has its settings but no longer holds a descriptor, and
    // CheckCancel answers true because no job is running.
    std::shared_ptr<printing::MivoPrintManager> manager = printing::MivoPrintManager::FromWebContents(host.get());
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->settings());
    // A4 in device units at 300 dpi: 8.27 x 300 = 2481 and 11.69 x 300 = 3507.
    EXPECT_EQ(manager->settings()->physical_size().width, 2481);
    EXPECT_EQ(manager->settings()->physical_size().height, 3507);
    EXPECT_TRUE(manager->CheckCancel());
    EXPECT_EQ(manager->job_fd(), -1);

    std::vector<std::string> files = SpooledFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string info = PdfInfo(files[0]);
    // The spaces are pdfinfo's column padding. The newline makes the number exact: without it, 230
    // pages would match too.
    EXPECT_NE(info.find("Pages:           23\n"), std::string::npos) << info;
    // 8.27 x 11.69 inches.
    EXPECT_NE(info.find("Page size:       595."), std::string::npos) << info;
    // In points, 8.27 x 72 = 595.44 and 11.69 x 72 = 841.68. Only the whole part is compared, so
    // rounding of the decimals does not matter.
    EXPECT_NE(info.find(" x 841."), std::string::npos) << info;
}

TEST_F(PrintBrowserTest, RefusedJobDispatchesBothEventsAndWritesNothing)
{
    // The failure is armed before print() is called, so it is this job that the service refuses.
    MIVO::Pexa::Testing::AdapterTestFace::InjectFailure("print.start");
    // The text 'called' proves that print() returned normally; an exception would make Evaluate
    // return "".
    EXPECT_EQ(Evaluate("(window.print(), 'called')"), "called");
    ASSERT_TRUE(RunUntil([&] { return Evaluate("window.after") == "1"; }));
    // An empty spool proves something only after a job has had time to write, hence the wait
    // before the check.
    RunFor(std::chrono::milliseconds(500));
    EXPECT_EQ(Evaluate("window.before"), "1");
    EXPECT_EQ(Evaluate("window.after"), "1");
    EXPECT_TRUE(SpooledFiles().empty());
}

TEST_F(PrintBrowserTest, PrintInALoopIsIgnoredWithAWarningUnlessTheUserStartedIt)
{
    // Refused jobs print nothing, so nothing starts the count again.
    MIVO::Pexa::Testing::AdapterTestFace::InjectFailure("print.start", 2);
    browser->GetMainFrame()->LoadURL(kBase + "loop");
    // The first entry in ends is doc23 from SetUp, the second is the loop page.
    ASSERT_TRUE(RunUntil([&] { return client->ends.size() >= 2; }));
    ASSERT_TRUE(RunUntil([&] { return Evaluate("window.after") == "1"; }));
    auto warnings = [&] {
        return std::count(client->console.begin(), client->console.end(), "Ignoring too frequent calls to print().");
    };
    // Of the three calls in the loop the first goes to the service and uses up one injected
    // failure; the other two each leave a warning and dispatch no event, so beforeprint is heard
    // once.
    ASSERT_TRUE(RunUntil([&] { return warnings() == 2; }));
    EXPECT_EQ(Evaluate("window.before"), "1");

    // A call the user started (the host's script runs with a user gesture)
    // is not limited.
    EXPECT_EQ(Evaluate("(window.print(), 'called')"), "called");
    ASSERT_TRUE(RunUntil([&] { return Evaluate("window.after") == "2"; }));
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Evaluate("window.before"), "2");
    // Still the two warnings from the loop: the user's call went through and used the second
    // injected failure.
    EXPECT_EQ(warnings(), 2);
    EXPECT_TRUE(SpooledFiles().empty());
}

// Answers every context menu with its print command.
class PrintingMenu : public CefContextMenuHandler {
public:
    // Returning true tells CEF that the client handles the menu itself and answers through the
    // callback, so no real menu has to be shown or clicked.
    bool RunContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                        CefRefPtr<CefMenuModel>, CefRefPtr<CefRunContextMenuCallback> callback) override
    {
        ++menus;
        callback->Continue(MENU_ID_PRINT, 0);
        return true;
    }
    int menus = 0;
    IMPLEMENT_REFCOUNTING(PrintingMenu);
};

// The handler is kept in a member so that CEF gets the same object each time and the test can read
// its menu count.
class MenuClient : public RecordingClient {
public:
    MenuClient() : RecordingClient(400, 300, 1.0f), menu(new PrintingMenu) {}
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return menu; }
    CefRefPtr<PrintingMenu> menu;
};

TEST_F(PrintBrowserTest, ContextMenuPrintPrintsThatPageWithoutWaiting)
{
    // The page with the menu is the older one: the newer page of two pages
    // made after it must not be the one printed.
    CefRefPtr<MenuClient> first_client = new MenuClient();
    CefRefPtr<CefBrowser> first = CreateTestBrowser(first_client, kBase + "doc23");
    ASSERT_TRUE(first);
    ASSERT_TRUE(RunUntil([&] { return !first_client->ends.empty(); }));
    CefRefPtr<RecordingClient> newest_client = new RecordingClient(400, 300, 1.0f);
    CefRefPtr<CefBrowser> newest = CreateTestBrowser(newest_client, kBase + "doc2");
    ASSERT_TRUE(newest);
    ASSERT_TRUE(RunUntil([&] { return !newest_client->ends.empty(); }));
    CefRefPtr<CefBrowserHostBase> first_host = CefBrowserHostBase::FromHost(first->GetHost());
    CefRefPtr<CefBrowserHostBase> newest_host = CefBrowserHostBase::FromHost(newest->GetHost());
    ASSERT_TRUE(first_host && newest_host);

    CefMouseEvent at;
    at.x = 20;
    at.y = 20;
    // The false and true are CEF's mouse-up flag: press, then release. The point (20, 20) lies
    // well inside the 400 x 300 view.
    first->GetHost()->SendMouseClickEvent(at, MBT_RIGHT, false, 1);
    first->GetHost()->SendMouseClickEvent(at, MBT_RIGHT, true, 1);
    ASSERT_TRUE(RunUntil([&] { return first_client->menu->menus == 1; }));
    // Works like Evaluate, but on a page of the caller's choice; Evaluate is tied to the fixture's
    // own browser.
    auto value = [&](CefRefPtr<CefBrowserHostBase> page, const std::string& code) {
        std::string text;
        bool done = false;
        page->EvaluateScript("String(" + code + ")", [&](CefRefPtr<CefValue> v, const std::string&) {
            text = v ? v->GetString().ToString() : "";
            done = true;
        });
        RunUntil([&] { return done; });
        return text;
    };
    // afterprint comes once the platform reports the job.
    ASSERT_TRUE(RunUntil([&] { return value(first_host, "window.after") == "1"; }, std::chrono::seconds(30)));
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(value(first_host, "window.before"), "1");
    EXPECT_EQ(value(first_host, "window.after"), "1");
    // The 23 pages below rule out the newest page, but the fixture's browser shows the same
    // document. The event counters on first_host are what pin the job to the page with the menu.
    EXPECT_EQ(value(newest_host, "window.before"), "0");
    std::vector<std::string> files = SpooledFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(PdfInfo(files[0]).find("Pages:           23\n"), std::string::npos) << PdfInfo(files[0]);

    // TearDown closes only the fixture's browser, so these two have to be closed, and waited for,
    // here.
    first->GetHost()->CloseBrowser(true);
    newest->GetHost()->CloseBrowser(true);
    RunUntil([&] { return first_client->closed > 0 && newest_client->closed > 0; });
}

// What the service hears back through a job's write-result callback.
struct WriteResults {
    // Guards answers, since the callback may run on another thread than the test that polls
    // size().
    std::mutex lock;
    std::vector<std::string> answers;
    // The callback captures this, so the object has to outlive the jobs it is given to. An answer
    // reads as job name and code: "host-1 0" is a success, "host-2 1" a failure.
    std::function<void(std::string, uint32_t)> Callback()
    {
        return [this](std::string job, uint32_t code) {
            std::lock_guard<std::mutex> hold(lock);
            answers.push_back(job + " " + std::to_string(code));
        };
    }
    size_t size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return answers.size();
    }
};

// The test plays the print service here: it opens the descriptor, asks the adapter to write and
// reports the job states itself.
TEST_F(PrintBrowserTest, HostAdapterPrintsThePageAndReportsWhatReachedTheDescriptor)
{
    std::shared_ptr<printing::MivoPrintManager> manager = printing::MivoPrintManager::FromWebContents(host.get());
    ASSERT_TRUE(manager);
    std::unique_ptr<MIVO::Pexa::PrintDocumentAdapter> adapter(manager->CreateWebPrintDocumentAdapter());
    ASSERT_TRUE(adapter);
    WriteResults results;
    std::string path = Environment::spool + "/host.pdf";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    MIVO::Pexa::PrintAttributesAdapter attributes;
    // Page sizes are in thousandths of an inch: 4000 is 4 inches, which at 300 dpi gives the width
    // of 1200 checked below.
    attributes.pageWidth = 4000;
    attributes.pageHeight = 6000;
    adapter->OnStartLayoutWrite("host-1", {}, attributes, static_cast<uint32_t>(fd), results.Callback());
    ASSERT_TRUE(RunUntil([&] { return results.size() == 1; }, std::chrono::seconds(30)));
    // The test owns the descriptor and keeps it open until the answer is in, because the PDF is
    // written through it before the callback runs.
    close(fd);
    EXPECT_EQ(results.answers[0], "host-1 0");
    EXPECT_EQ(manager->settings()->physical_size().width, 1200);
    EXPECT_NE(PdfInfo(path).find("Pages:           23\n"), std::string::npos) << PdfInfo(path);

    // A descriptor that cannot be written is a failed job, not a success.
    int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    adapter->OnStartLayoutWrite("host-2", {}, {}, static_cast<uint32_t>(read_only), results.Callback());
    ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }, std::chrono::seconds(30)));
    close(read_only);
    EXPECT_EQ(results.answers[1], "host-2 1");

    // So is a document the renderer could not hand over.
    printing::mojom::DidPrintDocumentParams broken;
    // Only the cookie is set; the region that should carry the PDF stays empty.
    broken.document_cookie = 1;
    // completed starts as true, so the false checked below can only come from the reply.
    bool replied = false, completed = true;
    manager->DidPrintDocument(std::move(broken), [&](bool done) {
        replied = true;
        completed = done;
    });
    EXPECT_TRUE(replied);
    EXPECT_FALSE(completed);
    // The answer is there without a wait, under the name of the job laid out last.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results.answers[2], "host-2 1");

    // beforeprint on the first layout only, afterprint on the first state only.
    adapter->OnJobStateChanged("host-2", MIVO::Pexa::PRINT_JOB_COMPLETED);
    // The repeated report must not cause a second afterprint.
    adapter->OnJobStateChanged("host-2", MIVO::Pexa::PRINT_JOB_COMPLETED);
    ASSERT_TRUE(RunUntil([&] { return Evaluate("window.after") == "1"; }));
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Evaluate("window.before"), "1");
    EXPECT_EQ(Evaluate("window.after"), "1");
}

TEST_F(PrintBrowserTest, CancelIsAnsweredOnceThePlatformReportedTheJob)
{
    std::shared_ptr<printing::MivoPrintManager> manager = printing::MivoPrintManager::FromWebContents(host.get());
    ASSERT_TRUE(manager);
    // The first job is still with the service when the second request
    // comes: the first waiting print is answered at once.
    int first = 0, second = 0;
    // The reply is held back while the service has the job, and during that time CheckCancel
    // answers false.
    manager->RequestPrint([&] { ++first; });
    EXPECT_FALSE(manager->CheckCancel());
    MIVO::Pexa::Testing::AdapterTestFace::InjectFailure("print.start");
    manager->RequestPrint([&] { ++second; });
    // One reply each: the first print is answered because a new request replaced it, the second
    // because its job was refused.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // Called directly in place of the platform's report. From here on CheckCancel answers true.
    manager->OnPageJobStateChanged();
    EXPECT_TRUE(manager->CheckCancel());
}

TEST_F(PrintBrowserTest, ScriptedPrintFromAFencedFrameGetsNoSettings)
{
    std::shared_ptr<printing::MivoPrintManager> manager = printing::MivoPrintManager::FromWebContents(host.get());
    ASSERT_TRUE(manager);
    manager->GetDefaultPrintSettings([](printing::PrintParams) {});
    // Settings are withheld only when the request is both scripted and from a fenced frame; either
    // one alone still gets them.
    struct Case {
        bool scripted, fenced;
        bool settings;
    } cases[] = {{true, true, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        printing::mojom::ScriptedPrintParams request;
        request.cookie = 1;
        request.is_scripted = c.scripted;
        request.from_fenced_frame = c.fenced;
        printing::PrintPagesParams pages;
        manager->ScriptedPrint(request, [&](printing::PrintPagesParams reply) { pages = std::move(reply); });
        // An unfilled reply has a zero cookie, so a cookie together with a positive dpi means that
        // settings were handed out. pages is new for each case and cannot carry over an earlier
        // reply.
        EXPECT_EQ(pages.params.document_cookie != 0 && pages.params.dpi > 0, c.settings) << c.scripted << c.fenced;
    }
}

}  // namespace

/*
 * Drives a live page through the browser host: evaluating scripts, calling functions, adding
 * bindings and document-start scripts, opening popups and choosing files. The fixture creates one
 * browser per test and waits for its first load, and Eval turns the asynchronous answer into a
 * return value by running the UI loop. What the page causes outside of scripts is read from the
 * recording client's lists. Tests therefore wait on counts in those lists, and a count includes
 * the load made in SetUp.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "kit/kit.h"
#include "kit/browser_host_core.h"
#include "support/kit_test_env.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client_ = new RecordingClient(100, 100, 1.0f);
        browser_ = CreateTestBrowser(client_, "data:text/html,<title>script</title>");
        ASSERT_TRUE(browser_);
        // After this ends holds one entry, so a test that navigates waits for a size of 2, and for
        // 3 after a further load.
        ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
        // A plain pointer that relies on the browser to keep the host alive; a test that closes
        // the browser and goes on using the host must take its own reference.
        host_ = static_cast<CefBrowserHostCore*>(browser_->GetHost().get());
    }
    void TearDown() override
    {
        if (browser_) browser_->GetHost()->CloseBrowser(true);
    }

    // Evaluates and waits; the exception text goes to *exception.
    CefRefPtr<CefValue> Eval(const std::string& code, std::string* exception = nullptr, const std::string& world = "")
    {
        // These locals are filled by the callback, which runs while RunUntil below pumps the loop.
        bool done = false;
        CefRefPtr<CefValue> result;
        std::string error;
        host_->EvaluateScript(code, [&](CefRefPtr<CefValue> v, const std::string& e) {
            result = v;
            error = e;
            done = true;
        }, world);
        EXPECT_TRUE(RunUntil([&] { return done; })) << code;
        if (exception) *exception = error;
        // A missing result becomes an empty value, so callers can chain ->GetInt() or ->GetType()
        // without a null check.
        return result ? result : CefValue::Create();
    }

    CefRefPtr<RecordingClient> client_;
    CefRefPtr<CefBrowser> browser_;
    CefBrowserHostCore* host_ = nullptr;
};

TEST_F(ScriptTest, ResultsBecomeFrameworkValues)
{
    EXPECT_EQ(Eval("1+2")->GetType(), VTYPE_INT);
    EXPECT_EQ(Eval("1+2")->GetInt(), 3);
    EXPECT_DOUBLE_EQ(Eval("1.5")->GetDouble(), 1.5);
    EXPECT_EQ(Eval("'s' + 1")->GetString().ToString(), "s1");
    EXPECT_TRUE(Eval("3 > 2")->GetBool());
    EXPECT_EQ(Eval("undefined")->GetType(), VTYPE_NULL);
    EXPECT_EQ(Eval("null")->GetType(), VTYPE_NULL);
    EXPECT_TRUE(std::isnan(Eval("NaN")->GetDouble()));
    // Negative zero has to arrive as a double, as an int would lose the sign.
    EXPECT_TRUE(std::signbit(Eval("-0")->GetDouble()));
    // A BigInt comes back as its decimal text: 2 to the 40th is 1099511627776.
    EXPECT_EQ(Eval("2n ** 40n")->GetString().ToString(), "1099511627776");
    // The promise is awaited, and its settled value is the result.
    EXPECT_EQ(Eval("Promise.resolve(7)")->GetInt(), 7);
    // 2 ** 31 is 2147483648, one more than the largest int32.
    EXPECT_EQ(Eval("2 ** 31")->GetType(), VTYPE_DOUBLE) << "past int32";

    CefRefPtr<CefValue> list = Eval("[1, 'a', null, [true]]");
    ASSERT_EQ(list->GetType(), VTYPE_LIST);
    EXPECT_EQ(list->GetList()->GetSize(), 4u);
    EXPECT_EQ(list->GetList()->GetString(1).ToString(), "a");
    EXPECT_TRUE(list->GetList()->GetList(3)->GetBool(0));
    CefRefPtr<CefValue> dict = Eval("({a: {b: 'c'}, n: 2})");
    ASSERT_EQ(dict->GetType(), VTYPE_DICTIONARY);
    EXPECT_EQ(dict->GetDictionary()->GetDictionary("a")->GetString("b").ToString(), "c");

    std::string exception;
    // Eval overwrites the string on every call, so the second check cannot pass on the text of the
    // first exception.
    EXPECT_EQ(Eval("throw new Error('boom')", &exception)->GetType(), VTYPE_NULL);
    EXPECT_NE(exception.find("boom"), std::string::npos);
    Eval("syntax error here", &exception);
    EXPECT_NE(exception.find("SyntaxError"), std::string::npos);
}

TEST_F(ScriptTest, FunctionsGetJsonArguments)
{
    bool done = false;
    int result = 0;
    // The outer array is the argument list: a is {"x": 40} and b is 2, which adds up to 42.
    host_->CallFunction("(a, b) => a.x + b", devtools::Json::array({{{"x", 40}}, 2}),
                        [&](CefRefPtr<CefValue> v, const std::string&) {
                            result = v->GetInt();
                            done = true;
                        });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(result, 42);
}

TEST_F(ScriptTest, IsolatedWorldsAndTheirBindingsAreInvisibleToThePage)
{
    std::vector<std::string> page_calls, kit_calls;
    // Bindings and scripts are set up before LoadURL, because document-start scripts take effect
    // in documents created after them. The world name "kit" separates the second binding from the
    // page's own; without a name they belong to the page.
    ASSERT_TRUE(host_->AddBinding("pageNative", [&](const std::string& p) { page_calls.push_back(p); }));
    ASSERT_TRUE(host_->AddBinding("kitNative", [&](const std::string& p) { kit_calls.push_back(p); }, "kit"));
    EXPECT_FALSE(host_->AddDocumentStartScript("window.kitMark = 1", "kit").empty());
    EXPECT_FALSE(host_->AddDocumentStartScript("window.pageMark = 2").empty());
    browser_->GetMainFrame()->LoadURL("data:text/html,<title>second</title>");
    ASSERT_TRUE(RunUntil([&] { return client_->ends.size() == 2; }));

    // Eval without a world runs in the page, where neither the kit's variable nor its binding may
    // show.
    EXPECT_EQ(Eval("typeof window.kitMark")->GetString().ToString(), "undefined");
    EXPECT_EQ(Eval("typeof window.kitNative")->GetString().ToString(), "undefined");
    EXPECT_EQ(Eval("window.pageMark")->GetInt(), 2);
    EXPECT_EQ(Eval("window.kitMark", nullptr, "kit")->GetInt(), 1);

    Eval("pageNative('from page')");
    Eval("kitNative('from kit')", nullptr, "kit");
    // Binding calls reach the host separately from the answer to Eval, so they need their own
    // wait.
    ASSERT_TRUE(RunUntil([&] { return page_calls.size() == 1 && kit_calls.size() == 1; }));
    EXPECT_EQ(page_calls[0], "from page");
    EXPECT_EQ(kit_calls[0], "from kit");
}

// Document scripts go out without waiting for their answers: the next
// document must still see each addition and removal made before it.
TEST_F(ScriptTest, DocumentScriptsChangedJustBeforeANavigationReachItsDocument)
{
    std::string gone = host_->AddDocumentStartScript("window.gone = 1");
    ASSERT_FALSE(gone.empty());
    // Removal takes the identifier that the addition returned, here before any document has run
    // the script.
    host_->RemoveDocumentStartScript(gone);
    EXPECT_FALSE(host_->AddDocumentStartScript("window.kept = 2", "kit").empty());
    browser_->GetMainFrame()->LoadURL("data:text/html,<title>next</title>");
    ASSERT_TRUE(RunUntil([&] { return client_->ends.size() == 2; }));
    EXPECT_EQ(Eval("typeof window.gone")->GetString().ToString(), "undefined");
    EXPECT_EQ(Eval("window.kept", nullptr, "kit")->GetInt(), 2);

    // A reload also makes a new document, so a script added just before it must run there.
    host_->AddDocumentStartScript("window.reloaded = 3");
    browser_->Reload();
    ASSERT_TRUE(RunUntil([&] { return client_->ends.size() == 3; }));
    EXPECT_EQ(Eval("window.reloaded")->GetInt(), 3);
}

TEST_F(ScriptTest, WindowsThePageOpensBecomePopupBrowsers)
{
    // The trailing 1 makes the result a plain number instead of the window object that open
    // returns.
    Eval("window.open('about:blank#pop'); 1");
    ASSERT_TRUE(RunUntil([&] { return client_->popups.size() == 1; }));
    CefRefPtr<CefBrowser> popup = client_->popups[0];
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_FALSE(browser_->IsPopup());
    EXPECT_NE(popup->GetIdentifier(), browser_->GetIdentifier());
    // The popup may be reported before its frame has the final address, so the address is waited
    // for.
    ASSERT_TRUE(RunUntil([&] { return popup->GetMainFrame()->GetURL().ToString() == "about:blank#pop"; }));
    ASSERT_EQ(client_->popup_urls.size(), 1u);

    client_->refuse_popups = true;
    Eval("window.open('about:blank#refused'); 1");
    // The client notes the address before it refuses, so the second entry shows that the request
    // arrived.
    ASSERT_TRUE(RunUntil([&] { return client_->popup_urls.size() == 2; }));
    // A popup that must not appear gives nothing to wait for, so the loop runs on for a while
    // before the count is checked.
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(client_->popups.size(), 1u);
    // TearDown closes only browser_, so the popup is closed here.
    popup->GetHost()->CloseBrowser(true);
}

TEST_F(ScriptTest, FileChoosersGoToTheDialogHandler)
{
    // mkstemp writes the final name over the X characters, so this must be a writable array.
    char path[] = "/tmp/kit_chooser_test.XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    // Set before the click, because the client answers the dialog from this list inside its
    // handler.
    client_->chosen_files = {path};
    Eval("document.body.innerHTML = \"<input id=f type=file multiple accept='image/*, .txt'>\"; 1");
    Eval("document.getElementById('f').click(); 1");
    ASSERT_TRUE(RunUntil([&] { return client_->file_dialog_modes.size() == 1; }));
    EXPECT_EQ(client_->file_dialog_modes[0], FILE_DIALOG_OPEN_MULTIPLE);
    // The accept attribute is split at the comma and the space after it is trimmed.
    EXPECT_EQ(client_->file_dialog_accept, (std::vector<std::string>{"image/*", ".txt"}));
    // The files reach the input some time after the dialog is answered, so the page is asked again
    // until it has one.
    ASSERT_TRUE(RunUntil([&] { return Eval("document.getElementById('f').files.length")->GetInt() == 1; }));
    EXPECT_EQ(Eval("document.getElementById('f').files[0].size")->GetInt(), 3);
    ::unlink(path);
}

TEST_F(ScriptTest, ResolvedChooserFilesReachThePageUnderTheirNames)
{
    char path[] = "/tmp/kit_chooser_test.XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes of the file", 17), 17);
    ::close(fd);
    std::string real(path);
    // Maps the string the dialog returned to a real file and the name shown to the page; false
    // means the string is not one it knows.
    cef_kit::SetFileChooserResolver([real](const std::string& chosen, std::string* real_path, std::string* name) {
        if (chosen != "scheme://shown") return false;
        *real_path = real;
        *name = "shown name.txt";
        return true;
    });
    client_->chosen_files = {"scheme://shown"};
    // The change handler pushes only after the file's text has been read, so an entry in
    // window.seen proves that name and content both arrived.
    Eval("document.body.innerHTML = '<input id=f type=file>'; window.seen = [];"
         "document.getElementById('f').addEventListener('change', async e => {"
         "  const f = e.target.files[0]; window.seen.push(f.name + ':' + await f.text()); }); 1");
    Eval("document.getElementById('f').click(); 1");
    ASSERT_TRUE(RunUntil([&] { return Eval("window.seen.length")->GetInt() == 1; }));
    EXPECT_EQ(Eval("window.seen[0]")->GetString().ToString(), "shown name.txt:bytes of the file");
    EXPECT_EQ(Eval("document.getElementById('f').files.length")->GetInt(), 1);
    // The resolver is set for the whole process, not for this browser, so it is removed before
    // other tests open a chooser.
    cef_kit::SetFileChooserResolver(nullptr);
    ::unlink(path);
}

TEST_F(ScriptTest, ClosedPageAnswersAtOnce)
{
    CefRefPtr<CefBrowserHostCore> keep(host_);  // closing drops the browser's hold on its host
    browser_->GetHost()->CloseBrowser(true);
    std::string exception;
    bool done = false;
    keep->EvaluateScript("1", [&](CefRefPtr<CefValue>, const std::string& e) {
        exception = e;
        done = true;
    });
    // Checked without running the loop: the callback must have been called before EvaluateScript
    // returned.
    EXPECT_TRUE(done);
    EXPECT_FALSE(exception.empty());

    // Set-up calls are refused, each with one line.
    std::mutex mutex;
    std::vector<std::string> refusals;
    // Only lines containing "refused" are kept, so other log output cannot upset the exact
    // comparison below.
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (text.find("refused") != std::string::npos) refusals.push_back(text);
    });
    EXPECT_EQ(keep->AddDocumentStartScript("1", ""), "");
    EXPECT_FALSE(keep->AddBinding("closedBinding", [](const std::string&) {}, ""));
    EXPECT_FALSE(keep->AddContextBinding("closedContextBinding",
                                         [](const std::string&, int, const CefBrowserHostCore::PageContext&) {}));
    // The sink refers to the local mutex and list, so it has to go before they leave scope.
    logging::SetLogSink(nullptr);
    EXPECT_EQ(refusals, (std::vector<std::string>{"document-start script refused: browser closed",
                                                  "binding closedBinding refused: browser closed",
                                                  "binding closedContextBinding refused: browser closed"}));
    // TearDown skips a null browser, so the closed one is not closed a second time.
    browser_ = nullptr;
}

}  // namespace

// A main of its own, because the environment that initialises the framework must be registered
// before the tests run. GoogleTest takes ownership of it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment());
    return RUN_ALL_TESTS();
}

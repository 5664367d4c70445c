// The input path without a browser process: the input handler's slide
// navigation over a scripted delegate, the event handler's conversions into
// a recording host, the input-method bridge's pending edits and keyboard
// states over the input-method simulator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cef_delegate/pexa_event_handler.h"
#include "pexa_input_handler.h"
#include "pexa_input_method_handler.h"
#include "support/kit_log.h"
#include "support/recording_host.h"
#include "vulog/testing/log_capture.h"
#include "web_adapter_testing.h"
#include "zentri_adapter.h"

namespace {

using namespace MIVO::Pexa;
using K = ZentriAdapter::KeyEvent;
using web_view_test::HostBrowser;
using web_view_test::RecordingHost;

// Records the delegate operations the input handler reaches.
class ScriptedDelegate : public PexaDelegateInterface {
public:
    std::vector<std::string> calls;
    bool back_allowed = true;
    bool forward_allowed = true;

    bool IsReady() override { return true; }
    std::shared_ptr<PexaPreferenceDelegate> GetPreference() override { return nullptr; }
    void OnDestroy(bool) override {}
    void SetPexaId(uint32_t) override {}
    int32_t GetFixedLayoutWidth() override { return -1; }
    void Resize(uint32_t, uint32_t, bool) override {}
    void SetVirtualPixelRatio(float) override {}
    void PutRenderUpdateCallback(std::function<void(const char*, uint32_t, uint32_t)>) override {}
    void RegisterInputMethodClient(std::shared_ptr<PexaInputMethodHandler>) override {}
    void RegisterDelegateInterfaceClient(std::shared_ptr<PexaDelegateInterface>) override {}
    int32_t Load(const std::string&) override { return 0; }
    int32_t Load(const std::string&, const std::map<std::string, std::string>&) override { return 0; }
    int32_t PostUrl(const std::string&, const std::vector<char>&) override { return 0; }
    std::string GetUrl() override { return ""; }
    int32_t LoadWithData(const std::string&, const std::string&, const std::string&) override { return 0; }
    std::string GetOriginalUrl() override { return ""; }
    std::string Title() override { return ""; }
    int32_t PageLoadProgress() override { return 0; }
    bool IsNavigatebackwardAllowed() override { return back_allowed; }
    bool IsNavigateForwardAllowed() override { return forward_allowed; }
    bool CanNavigateBackOrForward(int32_t) override { return false; }
    void NavigateBack() override { calls.push_back("back"); }
    void NavigateForward() override { calls.push_back("forward"); }
    void NavigateBackOrForward(int32_t) override {}
    void DeleteNavigateHistory() override {}
    void Reload() override {}
    void Stop() override {}
    std::shared_ptr<PexaHistoryListImpl> GetHistoryList() override { return nullptr; }
    void OnTouchPress(int32_t id, double x, double y, bool) override { Touch("press", id, x, y); }
    void OnTouchRelease(int32_t id, double x, double y, bool) override { Touch("release", id, x, y); }
    void OnTouchMove(int32_t id, double x, double y, bool) override { Touch("move", id, x, y); }
    void OnTouchMove(const std::vector<TouchPoint>& points, bool) override
    {
        calls.push_back("moves " + std::to_string(points.size()));
    }
    bool SendKeyEvent(int32_t code, int32_t action) override
    {
        calls.push_back("key " + std::to_string(code) + " " + std::to_string(action));
        return code != 158;
    }

private:
    void Touch(const char* what, int32_t id, double x, double y)
    {
        calls.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(static_cast<int>(x)) +
                        "," + std::to_string(static_cast<int>(y)));
    }
};

bool HasPexaLine(const std::vector<MIVO::testing::LogRecord>& records, const std::string& function,
                 const std::string& text)
{
    for (const auto& record : records) {
        if (record.tag == "PEXA" && record.message.find(" " + function + "<") == 0 &&
            record.message.find(">: " + text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(InputHandlerTest, EdgeSwipesNavigateOnlyPastTheTravelAndWhenAllowed)
{
    struct Case {
        double press, release;
        bool allowed;
        const char* expected;     // the navigation, "" for none
        const char* received;     // the "receive" line, "" for none
    } cases[] = {
        {5, 120, true, "back", "receive slide navigate back"},
        {5, 105, true, "", ""},  // travel 100 is not enough
        {9, 110.9, true, "back", "receive slide navigate back"},
        {10, 300, true, "", ""},
        {5, 120, false, "", "receive slide navigate back"},
        {2600, 2400, true, "forward", "receive slide navigate forward"},
        {2550, 100, true, "", ""},
        {2600, 2400, false, "", "receive slide navigate forward"},
    };
    for (const Case& c : cases) {
        MIVO::testing::LogCapture log;
        auto delegate = std::make_shared<ScriptedDelegate>();
        delegate->back_allowed = delegate->forward_allowed = c.allowed;
        std::shared_ptr<PexaInputHandler> input = PexaInputHandler::Create(delegate);
        input->OnTouchPress(1, c.press, 40, false);
        input->OnTouchRelease(1, c.release, 40, false);
        std::vector<std::string> expected = {"press 1 " + std::to_string(static_cast<int>(c.press)) + ",40",
                                             "release 1 " + std::to_string(static_cast<int>(c.release)) + ",40"};
        if (*c.expected) expected.push_back(c.expected);
        EXPECT_EQ(delegate->calls, expected) << c.press << " -> " << c.release;
        std::vector<MIVO::testing::LogRecord> records = log.Take();
        if (*c.received) {
            EXPECT_TRUE(HasPexaLine(records, "CheckSlideNavigation", c.received)) << c.press << " -> " << c.release;
        }
        EXPECT_EQ(HasPexaLine(records, "CheckSlideNavigation", "do navigate"), *c.expected != 0);
    }
}

TEST(InputHandlerTest, AReleaseWithoutPositionUsesTheLastTouchPoint)
{
    auto delegate = std::make_shared<ScriptedDelegate>();
    std::shared_ptr<PexaInputHandler> input = PexaInputHandler::Create(delegate);
    input->OnTouchPress(1, 5, 300, false);
    input->OnTouchMove(1, 150, 300, false);
    input->OnTouchRelease(1, 0, 0, false);
    // The slide check sees x 150 too: a back swipe.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"press 1 5,300", "move 1 150,300", "release 1 150,300", "back"}));
    delegate->calls.clear();
    input->OnTouchMove({}, false);
    // The last press (x 5) still counts; the first point of a list is the last point.
    input->OnTouchMove({{2, 150, 41}, {3, 50, 51}}, false);
    input->OnTouchRelease(2, 0, 0, false);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"moves 2", "release 2 150,41", "back"}));
}

TEST(InputHandlerTest, TheBackKeyAndKeysReachTheDelegateUntilDestroyed)
{
    MIVO::testing::LogCapture log;
    auto delegate = std::make_shared<ScriptedDelegate>();
    std::shared_ptr<PexaInputHandler> input = PexaInputHandler::Create(delegate);
    input->OnNavigateBack();
    EXPECT_TRUE(HasPexaLine(log.Take(), "OnNavigateBack", "receive key navigate back"));
    EXPECT_TRUE(input->SendKeyEvent(K::KEYCODE_A, 0));
    EXPECT_FALSE(input->SendKeyEvent(158, 0));
    input->OnDestroy();
    input->OnNavigateBack();
    input->OnTouchPress(1, 5, 5, false);
    EXPECT_FALSE(input->SendKeyEvent(K::KEYCODE_A, 0));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"back", "key 30 0", "key 158 0"}));
}

class EventHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = new RecordingHost();
        host_->browser = new HostBrowser(host_);
        handler_ = PexaEventHandler::Create();
        ASSERT_TRUE(handler_);
        handler_->SetBrowser(host_->browser);
    }
    void TearDown() override
    {
        // The modifier state is process-wide: leave every modifier released.
        for (int32_t key : {K::KEYCODE_CTRL_LEFT, K::KEYCODE_SHIFT_LEFT}) InputEventState::UpdateModifierKeyState(key, 1);
        host_->browser = nullptr;
    }
    CefRefPtr<RecordingHost> host_;
    std::shared_ptr<PexaEventHandler> handler_;
};

TEST_F(EventHandlerTest, KeysConvertWithTheModifierStateAndARawDownAddsItsCharacter)
{
    EXPECT_TRUE(handler_->SendKeyEvent(K::KEYCODE_CTRL_LEFT, 0));
    EXPECT_TRUE(handler_->SendKeyEvent(K::KEYCODE_A, 0));
    EXPECT_TRUE(handler_->SendKeyEvent(K::KEYCODE_A, 1));
    EXPECT_TRUE(handler_->SendKeyEvent(K::KEYCODE_CTRL_LEFT, 1));
    EXPECT_TRUE(handler_->SendKeyEvent(K::KEYCODE_SHIFT_LEFT, 0));
    EXPECT_TRUE(handler_->SendKeyEvent(K::KEYCODE_A, 0));
    std::vector<std::string> calls = host_->Calls();
    ASSERT_EQ(calls.size(), 10u);
    // Ctrl down (raw and char), A with Ctrl's bit 4, A up, Ctrl up.
    EXPECT_EQ(calls[2], "key type=0 mods=4 code=65 native=38 char=97");
    EXPECT_EQ(calls[3], "key type=3 mods=4 code=65 native=38 char=97");
    EXPECT_EQ(calls[4], "key type=2 mods=4 code=65 native=38 char=97");
    EXPECT_EQ(calls[5].substr(0, 17), "key type=2 mods=0");
    // With Shift the letter is upper case.
    EXPECT_EQ(calls[8], "key type=0 mods=2 code=65 native=38 char=65");
    EXPECT_EQ(calls[9], "key type=3 mods=2 code=65 native=38 char=65");
}

TEST_F(EventHandlerTest, UnconvertibleKeysAnswerFalseAndSendNothing)
{
    EXPECT_FALSE(handler_->SendKeyEvent(-1, 0));
    EXPECT_FALSE(handler_->SendKeyEvent(158, 0));  // the platform's back key has no framework key
    EXPECT_TRUE(host_->Calls().empty());
    // Without browser a valid key is still converted.
    handler_->OnDestroy();
    EXPECT_TRUE(handler_->SendKeyEvent(K::KEYCODE_A, 0));
    handler_->OnTouchPress(1, 1, 1, false);
    handler_->SendMouseEvent(1, 1, 1, 1, 1);
    EXPECT_TRUE(host_->Calls().empty());
}

TEST_F(EventHandlerTest, MouseMovesClicksLeavesAndTheWheel)
{
    handler_->SendMouseEvent(10, 20, 0, 3, 0);
    handler_->SendMouseEvent(10, 20, 0, 3, 0);  // the same point: dropped
    handler_->SendMouseEvent(11, 20, 0, 3, 0);
    handler_->SendMouseEvent(5, 6, 1, 1, 2);    // left press focuses first
    handler_->SendMouseEvent(5, 6, 1, 2, 2);    // release, then a leave (not hovering)
    handler_->SendMouseEvent(5, 6, 2, 1, 1);    // right press: no focus
    handler_->SendMouseEvent(0, 0, 0, 6, 0);    // hover starts
    handler_->SendMouseEvent(5, 6, 2, 2, 1);    // released while hovering: no leave
    handler_->SendMouseEvent(5, 6, 0, 9, 0);    // hover ends after a release: leave
    handler_->SendMouseWheelEvent(30.7, 40.2, 0, 1);
    std::vector<std::string> expected = {
        "move 10,20 mods=0 leave=0",
        "move 11,20 mods=0 leave=0",
        "focus 1",
        "click 5,6 mods=16 button=0 up=0 count=2",
        "click 5,6 mods=16 button=0 up=1 count=1",
        "move 5,6 mods=16 leave=1",
        "click 5,6 mods=64 button=2 up=0 count=1",
        "click 5,6 mods=64 button=2 up=1 count=1",
        "move 5,6 mods=0 leave=1",
        "wheel 30,40 mods=0 0 -12",
    };
    EXPECT_EQ(host_->Calls(), expected);
}

TEST_F(EventHandlerTest, TouchesKeepTheirOverlayFlagAndAListIsOneCall)
{
    handler_->OnTouchPress(3, 50.5, 25, true);
    handler_->OnTouchMove(3, 51, 26, false);
    handler_->OnTouchMove({{3, 52, 27}, {4, 60, 61}}, true);
    handler_->OnTouchRelease(3, 52, 27, false);
    handler_->OnTouchCancel();
    std::vector<std::string> expected = {
        "touch id=3 50.5,25 type=1 overlay=1",
        "touch id=3 51,26 type=2 overlay=0",
        "touches id=3 52,27 type=2 overlay=1 id=4 60,61 type=2 overlay=1",
        "touch id=3 52,27 type=0 overlay=0",
        "touch id=0 0,0 type=3 overlay=0",
    };
    EXPECT_EQ(host_->Calls(), expected);
}

TEST(KeyCharacterTest, LettersDigitsAndPunctuationFollowShift)
{
    struct Case {
        int32_t code;
        bool shift;
        uint16_t expected;
    } cases[] = {{0x41, false, 'a'}, {0x41, true, 'A'}, {0x31, false, '1'}, {0x31, true, '!'}, {0xBD, true, '_'},
                 {0x20, false, ' '}, {0x0D, false, 13},  {0x25, false, 0},   {0x70, true, 0}};
    for (const Case& c : cases) EXPECT_EQ(KeyCodeCharacter(c.code, c.shift), c.expected) << c.code;
}

// The input-method bridge without a UI loop: the listener's queries and the
// framework side's selection reports on two threads.
class InputMethodTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::AdapterTestFace::Reset(); }
    void TearDown() override { Testing::AdapterTestFace::Reset(); }
    std::vector<std::string> ImfCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& call : Testing::AdapterTestFace::Calls()) {
            if (call.compare(0, 4, "imf.") == 0) calls.push_back(call);
        }
        return calls;
    }
};

TEST_F(InputMethodTest, AQueryWithAnUnansweredEditTimesOutAfterOneSecond)
{
    web_view_test::KitLog log;
    auto handler = std::make_shared<PexaInputMethodHandler>();
    handler->OnSelectionChanged(u"hello", CefRange(2, 2));
    handler->OnTextSelectionChanged(nullptr, u"", CefRange(2, 2));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handler->GetTextIndexAtCursor(), 2);  // nothing pending: at once
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    handler->MoveCursor(4);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(handler->GetTextIndexAtCursor(), 2);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "GetTextIndexAtCursor wait_for timeout"));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "PexaInputMethodHandler::MoveCursor called"));
    handler->MoveCursor(0);
    handler->MoveCursor(5);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "PexaInputMethodHandler::MoveCursor got none direction"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "invalid direction"));
}

TEST_F(InputMethodTest, SelectionReportsReleaseWaitingQueriesFromAnotherThread)
{
    auto handler = std::make_shared<PexaInputMethodHandler>();
    handler->OnTextSelectionChanged(nullptr, u"", CefRange(4, 4));
    handler->OnSelectionChanged(u"abcdefgh", CefRange(4, 4));
    // The input method moves the cursor three times and asks; the page
    // answers each move with a selection report.
    std::atomic<bool> moved{false}, done{false};
    std::u16string left, right;
    std::thread input_method([&] {
        for (int i = 0; i < 3; ++i) handler->MoveCursor(3);
        moved = true;
        left = handler->GetLeftTextOfCursor(10);
        right = handler->GetRightTextOfCursor(2);
        done = true;
    });
    while (!moved) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handler->OnSelectionChanged(u"abcdefgh", CefRange(4, 4));
    }
    input_method.join();
    EXPECT_TRUE(done);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(left, u"abcd");  // number 10, begin 4: the first 4 units
    EXPECT_EQ(right, u"ef");
}

TEST_F(InputMethodTest, TextQueriesRefuseSelectionsOutsideTheText)
{
    web_view_test::KitLog log;
    auto handler = std::make_shared<PexaInputMethodHandler>();
    handler->OnSelectionChanged(u"abc", CefRange(0, 0));
    handler->OnTextSelectionChanged(nullptr, u"", CefRange(2, 9));
    EXPECT_EQ(handler->GetLeftTextOfCursor(1), u"");
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "param error, end:9"));
    EXPECT_EQ(handler->GetRightTextOfCursor(-1), u"");
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "param error, number:-1, selectBegin:2, selectEnd:9"));
    // A reversed selection is read in order.
    handler->OnTextSelectionChanged(nullptr, u"", CefRange(3, 1));
    EXPECT_EQ(handler->GetLeftTextOfCursor(5), u"a");
    EXPECT_EQ(handler->GetRightTextOfCursor(5), u"");
}

TEST_F(InputMethodTest, ABackgroundHideSoonAfterAHideReattachesOnContinue)
{
    web_view_test::KitLog log;
    auto handler = std::make_shared<PexaInputMethodHandler>();
    handler->SetVirtualDeviceRatio(2);
    handler->OnEditableChanged(true);
    handler->SetFocusStatus(true);
    handler->OnCursorUpdate(CefRect(10, 20, 2, 16));
    // left = r * (x + width), top = r * y, both sizes scaled.
    EXPECT_EQ(ImfCalls(), (std::vector<std::string>{"imf.cursor 24 40 4 32"}));
    Testing::AdapterTestFace::ClearCalls();
    handler->Attach(nullptr, true, 3);
    EXPECT_EQ(ImfCalls().front(), "imf.attach show=1 type=0 enter=6");
    handler->HideTextInput(0, 0);
    handler->HideTextInput(0, 2);  // within 100 ms of the hide
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "keyboard is not attach"));
    Testing::AdapterTestFace::ClearCalls();
    EXPECT_TRUE(handler->Reattach(1, 1));
    EXPECT_EQ(ImfCalls().front(), "imf.attach show=1 type=0 enter=6");
    EXPECT_EQ(PexaInputMethodHandler::LastAttachedId(), 1);
    // The flag is used up.
    handler->HideTextInput(1, 0);
    EXPECT_FALSE(handler->Reattach(1, 1));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "don't need reattach input method"));
    // A late background hide sets nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    handler->HideTextInput(1, 2);
    EXPECT_FALSE(handler->Reattach(1, 1));
}

TEST_F(InputMethodTest, AViewThatDidNotAttachLastLeavesTheKeyboardButDetaches)
{
    auto first = std::make_shared<PexaInputMethodHandler>();
    auto second = std::make_shared<PexaInputMethodHandler>();
    first->OnEditableChanged(true);
    ASSERT_FALSE(first->Reattach(5, 0));  // sets the id only
    first->Attach(nullptr, true, 2);
    second->Reattach(6, 0);
    second->Attach(nullptr, true, 2);
    ASSERT_EQ(PexaInputMethodHandler::LastAttachedId(), 6);
    Testing::AdapterTestFace::ClearCalls();
    first->HideTextInput(5, 1);
    EXPECT_TRUE(ImfCalls().empty());
    // Focus back: it attaches again.
    EXPECT_TRUE(first->Reattach(5, 0));
    EXPECT_EQ(ImfCalls(), (std::vector<std::string>{"imf.attach show=1 type=7 enter=6"}));
}

TEST_F(InputMethodTest, AHandlerReleasedWhileTheInputMethodCallsItGoesOnItsOwnThread)
{
    // The input method calls in (the keyboard shown, a move) while the view
    // lets its handler go: the handler never goes on the input method's
    // thread, inside the adapter's own call (ASan saw the adapter freed there).
    for (int i = 0; i < 30; ++i) {
        auto handler = std::make_shared<PexaInputMethodHandler>();
        handler->Attach(nullptr, true, 0);
        Testing::AdapterTestFace::InputMethodAction("move_cursor 3");
        Testing::AdapterTestFace::InputMethodAction("keyboard_shown 0");
        if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::weak_ptr<PexaInputMethodHandler> weak = handler;
        handler.reset();
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(InputMethodTest, InputModesMapToTextInputTypes)
{
    const int32_t expected[] = {0, 0, 7, 0, 5, 2, 3, 6, 0};
    for (int32_t mode = 0; mode < 9; ++mode) EXPECT_EQ(PexaInputMethodHandler::TextInputType(mode), expected[mode]);
    EXPECT_EQ(PexaInputMethodHandler::TextInputType(-1), 0);
}

}  // namespace

// The handler delegate and the objects it hands to the host, driven through
// the framework roles with fake browsers and frames (no browser process).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <limits>
#include <mutex>

#include "cef_delegate/pexa_context_menu_objects.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_key_code_tables.h"
#include "cef_delegate/pexa_load_reports.h"
#include "cef_delegate/pexa_page_objects.h"
#include "cef_delegate/pexa_result_objects.h"
#include "cef_delegate/pexa_seams.h"
#include "support/recording_handler.h"
#include "support/test_root.h"
#include "zentri_adapter.h"

namespace {

using namespace MIVO::Pexa;
using K = ZentriAdapter::KeyEvent;
using web_view_test::FakeBrowser;
using web_view_test::FakeFrame;
using web_view_test::RecordingHandler;

// System events of one name written since the fixture started.
std::vector<nlohmann::json> Events(const std::string& name, size_t skip_lines)
{
    // Reads the whole log again on every call, so events written between two calls show up in the
    // second. Lines before skip_lines belong to earlier tests and are passed over.
    std::vector<nlohmann::json> events;
    std::vector<std::string> lines =
        web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl"));
    for (size_t i = skip_lines; i < lines.size(); ++i) {
        // Parsing runs with exceptions turned off: a malformed line becomes a discarded value,
        // fails is_object() and is skipped, so one half-written line can't abort the test.
        nlohmann::json event = nlohmann::json::parse(lines[i], nullptr, false);
        if (event.is_object() && event.value("name_", "") == name) events.push_back(event);
    }
    return events;
}

// The number of lines in the event log right now. SetUp stores it as the skip_lines of later
// reads, which keeps events of earlier tests in the same log out of the counts.
size_t EventLines()
{
    return web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl")).size();
}

// Collects six bits per character and emits a byte as soon as eight are there. "TWE=" gives 19, 22
// and 4: after W twelve bits are held and the top eight make 77 ('M'), after E ten are held and
// the next eight make 97 ('a').
std::string Base64Decode(const std::string& in)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : in) {
        size_t v = kAlphabet.find(c);
        // Padding is not in the alphabet, so '=' ends the input here. So does any other foreign
        // character, which would show up as a shortened result in the comparison.
        if (v == std::string::npos) break;
        // Bits already emitted are not cleared. They move up and finally fall off the unsigned
        // 32-bit value, and the 0xFF mask below hides those still there.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// Turns "%2B" into '+' and copies other characters as they are. Two characters must follow the
// percent sign, so a cut-off escape at the end is copied literally. Two characters that don't
// start with a hex digit make std::stoi throw, which fails the test.
std::string PercentDecode(const std::string& in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            out.push_back(static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Key and mouse tables.

TEST(KeyCodeTablesTest, Conversions)
{
    // Both shift keys share the Windows code 16, so the way back from 16 has to pick a side and
    // gives the left key. The right-hand keys are reached through codes of their own, such as 161
    // and 163. A code or table without an entry gives -1, also for a side-specific code such as
    // 165.
    struct Case {
        const char* table;
        int32_t code;
        int32_t expected;
    } cases[] = {
        {"keycode", K::KEYCODE_SHIFT_RIGHT, 16},
        {"keycode", K::KEYCODE_A, 65},
        {"keycode", K::KEYCODE_DPAD_RIGHT, 39},
        {"mivokeycode", 16, K::KEYCODE_SHIFT_LEFT},
        {"mivokeycode", 161, K::KEYCODE_SHIFT_RIGHT},
        {"mivokeycode", 163, K::KEYCODE_CTRL_RIGHT},
        {"mivokeycode", 13, K::KEYCODE_ENTER},
        {"mivokeycode", 165, -1},
        {"mousebutton", 4, 1},
        {"mousebutton", 3, -1},
        {"keyaction", 1, 2},
        {"mivokeyaction", 1, -1},
        {"mivokeyaction", 2, 1},
        {"keycode", 158, -1},  // the back key is in no table
        {"nosuchtable", 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertInputCode(c.table, c.code), c.expected) << c.table << " " << c.code;
    }
}

TEST(KeyCodeTablesTest, ScanCodesAreTheLinuxCodesPlusEightAndTheReverseTableInvertsKeyCodes)
{
    // Counts the codes that have a Windows counterpart. The exact total at the end catches an
    // entry added or lost, which the comparisons in the loop would not notice, since a missing key
    // is missing on both sides.
    int keys = 0;
    for (int32_t linux_code = 0; linux_code < 256; ++linux_code) {
        int32_t windows = ConvertInputCode("keycode", linux_code);
        if (windows == -1) {
            // The two tables must cover the same keys: a code without a Windows key code may not
            // have a scan code either.
            EXPECT_EQ(ConvertInputCode("keyscancode", linux_code), -1) << linux_code;
            continue;
        }
        ++keys;
        EXPECT_EQ(ConvertInputCode("keyscancode", linux_code), linux_code + 8) << linux_code;
        int32_t back = ConvertInputCode("mivokeycode", windows);
        // The reverse table can't be compared with linux_code directly, because several keys share
        // one Windows code. Right shift goes to 16, comes back as left shift, and that again gives
        // 16. So the check is that the Windows code survives the trip.
        EXPECT_EQ(ConvertInputCode("keycode", back), windows) << linux_code;
    }
    EXPECT_EQ(keys, 103);
}

TEST(KeyCodeTablesTest, ModifierStateFollowsEitherSide)
{
    InputEventState state;
    InputEventState::UpdateModifierKeyState(K::KEYCODE_CTRL_LEFT, K::KEY_ACTION_DOWN);
    InputEventState::UpdateModifierKeyState(K::KEYCODE_CTRL_RIGHT, K::KEY_ACTION_DOWN);
    // Left control goes up while the right one is still down, so the control flag 4 has to stay. A
    // single flag cleared by either key would fail here.
    InputEventState::UpdateModifierKeyState(K::KEYCODE_CTRL_LEFT, K::KEY_ACTION_UP);
    EXPECT_EQ(InputEventState::GetModifierKeyFlags(), 4);
    InputEventState::UpdateModifierKeyState(K::KEYCODE_SHIFT_RIGHT, K::KEY_ACTION_DOWN);
    InputEventState::UpdateModifierKeyState(K::KEYCODE_ALT_LEFT, K::KEY_ACTION_DOWN);
    // A letter key must leave the modifier flags alone: the next check still expects control 4,
    // shift 2 and alt 8 and nothing else.
    InputEventState::UpdateModifierKeyState(K::KEYCODE_A, K::KEY_ACTION_DOWN);
    EXPECT_EQ(InputEventState::GetModifierKeyFlags(), 4 | 2 | 8);
    // The mouse flags are the held modifiers plus a bit chosen by the argument: 3 adds 0x4000, 7
    // adds nothing, and 0 adds 0x10 in the last check.
    EXPECT_EQ(InputEventState::GetMouseEventFlags(3), 4 | 2 | 8 | 0x4000);
    EXPECT_EQ(InputEventState::GetMouseEventFlags(7), 4 | 2 | 8);
    // The state is changed and read through static calls, with no object passed, so keys left down
    // would carry over into whatever runs next. The three keys still held are released, and the
    // last check then sees 0x10 without a modifier bit.
    for (int32_t key : {K::KEYCODE_CTRL_RIGHT, K::KEYCODE_SHIFT_RIGHT, K::KEYCODE_ALT_LEFT}) {
        InputEventState::UpdateModifierKeyState(key, K::KEY_ACTION_UP);
    }
    EXPECT_EQ(InputEventState::GetMouseEventFlags(0), 0x10);
}

// ---------------------------------------------------------------------------
// Menus.

class FakeMenuParams : public CefContextMenuParams {
public:
    // The values are plain fields so that a test can change them under a wrapper that already
    // exists. Setting detached turns the getters that return something into ones that return zero,
    // empty or false, like parameters whose content has gone.
    int x = 101, y = 40, media = CM_MEDIATYPE_IMAGE, edit = 0, source = 5;
    bool detached = false;
    int GetXCoord() override { return detached ? 0 : x; }
    int GetYCoord() override { return detached ? 0 : y; }
    // Bit 128 is there to be dropped: the type flag table has no counterpart for it, so a wrapper
    // has to report just the media bit, 8.
    int GetTypeFlags() override { return detached ? 0 : CM_TYPEFLAG_MEDIA | 128; }
    CefString GetLinkUrl() override { return detached ? "" : "https://link.test.invalid/"; }
    CefString GetUnfilteredLinkUrl() override { return GetLinkUrl(); }
    CefString GetSourceUrl() override { return detached ? "" : "https://page.test.invalid/image.png"; }
    bool HasImageContents() override { return !detached; }
    CefString GetTitleText() override { return ""; }
    CefString GetPageUrl() override { return ""; }
    CefString GetFrameUrl() override { return ""; }
    cef_context_menu_media_type_t GetMediaType() override
    {
        return detached ? CM_MEDIATYPE_NONE : static_cast<cef_context_menu_media_type_t>(media);
    }
    CefString GetSelectionText() override { return ""; }
    bool IsEditable() override { return false; }
    int GetEditStateFlags() override { return detached ? 0 : edit; }
    int GetSourceType() override { return detached ? 0 : source; }
    int GetInputFieldType() override { return detached ? 0 : 9; }
    IMPLEMENT_REFCOUNTING(FakeMenuParams);
};

class RecordingMenuCallback : public CefRunContextMenuCallback, public CefRunQuickMenuCallback {
public:
    // One object serves both menu interfaces, since their Continue and Cancel have the same
    // signatures. It keeps the first answer and ignores later ones. A cancel is stored as the pair
    // (-1, 0), so tests can tell it from a chosen command.
    std::vector<std::pair<int, int>> answers;
    void Continue(int command_id, int event_flags) override
    {
        if (answers.empty()) answers.emplace_back(command_id, event_flags);
    }
    void Cancel() override { Continue(-1, 0); }
    IMPLEMENT_REFCOUNTING(RecordingMenuCallback);
};

TEST(MenuObjectsTest, TablesTranslateLookupsAndFlags)
{
    // Flag tables work bit by bit and drop bits they don't know: edit flags 4, 8, 16 and 64 fill
    // the four low bits to give 15, while 1, 2 and 32 vanish. The others look up the whole value.
    // Their results for values such as video media or source 6 are 0, but command 0 becomes 221,
    // so zero is not a neutral command.
    struct Case {
        MenuTable table;
        int32_t in;
        int32_t out;
    } cases[] = {
        {MenuTable::kEditFlags, 4 | 8 | 16 | 64 | 1, 15},
        {MenuTable::kEditFlags, 1 | 2 | 32, 0},
        {MenuTable::kMediaType, CM_MEDIATYPE_VIDEO, 0},
        {MenuTable::kMediaType, CM_MEDIATYPE_CANVAS, 0},
        {MenuTable::kMediaType, CM_MEDIATYPE_IMAGE, 1},
        {MenuTable::kSourceType, 5, 2},
        {MenuTable::kSourceType, 6, 0},
        {MenuTable::kSourceType, 1, 1},
        {MenuTable::kInputFieldType, 9, 0},
        {MenuTable::kCommandId, 0, 221},
        {MenuTable::kCommandId, 9, 220},
        {MenuTable::kCommandId, 3, 112},
        {MenuTable::kEventFlags, 2 | 4, 6},
        {MenuTable::kEventFlags, 128, 0},
        {MenuTable::kTypeFlags, 8 | 128, 8},
        {MenuTable::kQuickMenuFlags, 1 | 16 | 64, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateMenuValue(c.table, c.in), c.out) << static_cast<int>(c.table) << " " << c.in;
    }
}

TEST(MenuObjectsTest, ContextMenuParamsScaleTruncateAndGoBlankWhenDetached)
{
    CefRefPtr<FakeMenuParams> framework = new FakeMenuParams;
    PexaContextMenuParamsImpl params(framework, 2.5f);
    // Coordinates are multiplied by the ratio and cut, not rounded: 101 * 2.5 = 252.5 gives 252,
    // and 40 * 2.5 is exactly 100.
    EXPECT_EQ(params.GetXCoord(), 252);
    EXPECT_EQ(params.GetYCoord(), 100);
    EXPECT_EQ(params.GetMediaType(), 1);
    EXPECT_EQ(params.GetSourceType(), 2);
    EXPECT_EQ(params.GetTypeFlags(), 8);
    framework->x = -3;
    PexaContextMenuParamsImpl negative(framework, 1.5f);
    // The cut goes towards zero: -3 * 1.5 = -4.5 becomes -4, where rounding down would give -5.
    EXPECT_EQ(negative.GetXCoord(), -4);
    // The older wrapper is asked again without being rebuilt. It reads the framework object at the
    // time of the call, so its link and coordinate go blank as soon as the object is detached.
    framework->detached = true;
    EXPECT_EQ(params.GetLinkUrl(), "");
    EXPECT_EQ(params.GetXCoord(), 0);
    PexaContextMenuParamsImpl none(nullptr, 2.0f);
    // With no framework object at all the coordinate is -1, which differs from the 0 of a detached
    // one. The other getters checked here fall back to 0 and false.
    EXPECT_EQ(none.GetXCoord(), -1);
    EXPECT_EQ(none.GetMediaType(), 0);
    EXPECT_FALSE(none.HasImageContents());
}

TEST(MenuObjectsTest, CallbacksTranslateCommandsAndKeepTheFirstAnswer)
{
    CefRefPtr<RecordingMenuCallback> framework = new RecordingMenuCallback;
    PexaContextMenuCallbackImpl context(framework);
    // Command 0 becomes 221 and the event flags lose bit 128, leaving 6. The cancel that follows
    // must not replace this answer.
    context.Continue(0, 2 | 4 | 128);
    context.Cancel();
    ASSERT_EQ(framework->answers.size(), 1u);
    EXPECT_EQ(framework->answers[0], std::make_pair(221, 6));

    CefRefPtr<RecordingMenuCallback> quick_framework = new RecordingMenuCallback;
    PexaQuickMenuCallbackImpl quick(quick_framework);
    // The quick menu wrapper passes command and flags through untranslated. Flag 64 arrives as it
    // was given, and 8 stays 8.
    quick.Continue(8, 64);
    EXPECT_EQ(quick_framework->answers[0], std::make_pair(8, 64));
    PexaContextMenuCallbackImpl detached(nullptr);
    detached.Continue(1, 0);  // nothing to answer; must not crash

    PexaQuickMenuParamsImpl params(1, 2, 3, 4, 2 | 4);
    EXPECT_EQ(params.GetEditStateFlags(), 6);
    // No touch handle was put into these parameters, so asking for one gives a null pointer, and
    // callers have to check for that.
    EXPECT_EQ(params.GetTouchHandleState(3), nullptr);
    EXPECT_EQ(params.GetTouchHandleState(0), nullptr);
}

// ---------------------------------------------------------------------------
// Date and time chooser.

class RecordingChooserCallback : public CefDateTimeChooserCallback {
public:
    // Keeps every answer it gets. The rule that a chooser answers once is therefore tested in the
    // wrapper, because a second call getting through would lengthen this list.
    std::vector<std::pair<bool, double>> answers;
    void Continue(bool success, double value) override { answers.emplace_back(success, value); }
    IMPLEMENT_REFCOUNTING(RecordingChooserCallback);
};

TEST(DateTimeChooserTest, FieldsAndAnswersRoundTrip)
{
    // Type 4 counts months from January 1970, and the month field is zero-based. 641 = 53 * 12 + 5
    // gives year 2023 and month 5, which is June.
    DateTime month = DateTimeFromValue(4, 641);
    EXPECT_EQ(month.year, 2023);
    EXPECT_EQ(month.month, 5);
    EXPECT_EQ(DateTimeToValue(4, month), 641);
    // Values before 1970 must round down to the earlier year: -1 is December 1969, so year 1969
    // and month 11. Plain integer division would give year 1970 and month -1.
    DateTime before = DateTimeFromValue(4, -1);
    EXPECT_EQ(before.year, 1969);
    EXPECT_EQ(before.month, 11);
    EXPECT_EQ(DateTimeToValue(4, before), -1);

    DateTime noon{1970, 0, 2, 12, 30, 45};
    // Type 0 works in whole minutes. One day plus 12:30 is 36.5 hours or 131400000 ms, and the 45
    // seconds are dropped. Type 1 keeps them, so 131445000 reads back with second 45 below.
    EXPECT_EQ(DateTimeToValue(0, noon), 131400000);
    DateTime from = DateTimeFromValue(1, 131445000);
    EXPECT_EQ(from.day, 2);
    EXPECT_EQ(from.hour, 12);
    EXPECT_EQ(from.minute, 30);
    EXPECT_EQ(from.second, 45);
    // Before the epoch and on a leap day.
    for (double value : {-1000.0 * 60, -86400000.0 * 365 * 30 + 3600000, 951782400000.0 + 7200000}) {
        // These values are whole minutes, so type 0 loses nothing and the round trip must be
        // exact. They lie one minute before the epoch, about thirty years before it at one in the
        // morning, and on 29 February 2000 at two.
        EXPECT_EQ(DateTimeToValue(0, DateTimeFromValue(0, value)), value) << value;
    }
    // 951782400000 ms is 11016 days. The first 10957 reach 1 January 2000 and the other 59 pass
    // January and 28 days of February, so this is the 29th, with month 1 counted from zero.
    DateTime leap = DateTimeFromValue(0, 951782400000.0);
    EXPECT_EQ(leap.year, 2000);
    EXPECT_EQ(leap.month, 1);
    EXPECT_EQ(leap.day, 29);

    EXPECT_EQ(DateTimeDialogType(CEF_TEXT_INPUT_TYPE_MONTH), 4);
    EXPECT_EQ(DateTimeDialogType(CEF_TEXT_INPUT_TYPE_TIME), 3);
    EXPECT_EQ(DateTimeDialogType(2), 6);
}

TEST(DateTimeChooserTest, ChooserRecordAndCallback)
{
    CefDateTimeChooserParams params;
    params.dialog_type = CEF_TEXT_INPUT_TYPE_MONTH;
    params.dialog_value = 641;
    params.minimum = 601;
    params.maximum = 600;
    DateTimeChooser chooser;
    std::vector<DateTimeSuggestion> suggestions;
    // A minimum above the maximum is refused, here 601 against 600. The caller has to look at the
    // result before it uses the chooser or the suggestions.
    EXPECT_FALSE(MakeDateTimeChooser(params, {}, &chooser, &suggestions));
    params.minimum = 600;
    // The current value 641 lies outside 600 to 600 and the record is still made: the two bounds
    // are compared with each other, and the value is not held against them.
    EXPECT_TRUE(MakeDateTimeChooser(params, {}, &chooser, &suggestions));  // equal bounds are fine
    params.maximum = 700;
    std::vector<CefDateTimeSuggestion> in(3);
    in[0].value = 641;
    in[1].value = 650;
    in[2].value = 641;
    ASSERT_TRUE(MakeDateTimeChooser(params, in, &chooser, &suggestions));
    EXPECT_EQ(chooser.type, 4);
    EXPECT_TRUE(chooser.has_selected);
    // Two suggestions equal the current value, at 0 and 2, and the last one wins. All three stay
    // in the list; duplicates are not merged.
    EXPECT_EQ(chooser.suggestion_index, 2);
    EXPECT_EQ(suggestions.size(), 3u);
    // Not-a-number means that no value is set. It compares unequal to every suggestion, so nothing
    // is selected and the index is 0. That 0 is also a valid position, so has_selected has to be
    // read first.
    params.dialog_value = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(MakeDateTimeChooser(params, in, &chooser, &suggestions));
    EXPECT_FALSE(chooser.has_selected);
    EXPECT_EQ(chooser.suggestion_index, 0);

    CefRefPtr<RecordingChooserCallback> framework = new RecordingChooserCallback;
    PexaDateTimeChooserCallbackImpl callback(4, framework);
    // The fields go back into months: (2023 - 1970) * 12 + 5 = 641. The refusal after it is
    // dropped, because the wrapper has already answered.
    callback.Continue(true, DateTime{2023, 5, 0, 0, 0, 0});
    callback.Continue(false, DateTime{});
    ASSERT_EQ(framework->answers.size(), 1u);
    EXPECT_EQ(framework->answers[0], std::make_pair(true, 641.0));
}

// ---------------------------------------------------------------------------
// File chooser, find, dialog results.

class RecordingFileCallback : public CefFileDialogCallback {
public:
    // Puts each answer into one line of text, so a single comparison covers the kind of answer,
    // the paths and their order.
    std::vector<std::string> answers;
    void Continue(const std::vector<CefString>& paths) override
    {
        std::string line = "continue";
        for (const CefString& p : paths) line += " " + p.ToString();
        answers.push_back(line);
    }
    void Cancel() override { answers.push_back("cancel"); }
    IMPLEMENT_REFCOUNTING(RecordingFileCallback);
};

TEST(PageObjectsTest, FileSelectorAnswers)
{
    // Empty paths are left out of the answer. An empty list cancels, but a list holding nothing
    // except an empty path still continues, with no files. So the choice depends on the list as
    // given and not on what is left after filtering.
    struct Case {
        std::vector<std::string> paths;
        std::string answer;
    } cases[] = {
        {{"/a", "", "/b"}, "continue /a /b"},
        {{}, "cancel"},
        {{""}, "continue"},
    };
    for (const Case& c : cases) {
        CefRefPtr<RecordingFileCallback> framework = new RecordingFileCallback;
        FileSelectorCallbackImpl callback(framework);
        callback.OnReceiveValue(c.paths);
        // The host calls a second time with another path. The framework must still have a single
        // answer, the first.
        callback.OnReceiveValue({"/again"});
        ASSERT_EQ(framework->answers.size(), 1u);
        EXPECT_EQ(framework->answers[0], c.answer);
    }
}

class RecordingFindListener : public PexaFindListener {
public:
    std::vector<std::string> results;
    void OnFindResult(int32_t index, int32_t count, bool done) override
    {
        results.push_back(std::to_string(index) + " " + std::to_string(count) + " " + std::to_string(done));
    }
};

TEST(PageObjectsTest, FindResultsReachTheHostZeroBased)
{
    auto listener = std::make_shared<RecordingFindListener>();
    PexaFindDelegate find;
    find.SetListener(listener);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(false);
    find.OnFindResult(1, 5, 1, false);  // no search yet: dropped
    find.FindAllAsync(browser, "needle");
    find.OnFindResult(1, -1, -1, false);  // nothing known yet: held back
    // The framework counts matches from one and the host from zero, so match 1 of 5 is reported as
    // "0 5 0". In the next call -1 stands for an unchanged count: the stored 5 is used again and
    // match 3 becomes "2 5 1".
    find.OnFindResult(1, 5, 1, false);
    find.OnFindResult(1, -1, 3, true);
    // The four calls from here on produce a single "0 0 1" between them. A result that arrives
    // after the search was cleared must not bring back the old matches, and FindNext without a
    // search reports nothing.
    find.FindAllAsync(browser, "");
    find.ClearMatches(browser);
    find.OnFindResult(1, 5, 2, true);
    find.FindNext(browser, true);
    EXPECT_EQ(listener->results, (std::vector<std::string>{"0 5 0", "2 5 1", "0 0 1"}));

    PexaFindDelegate fresh;
    fresh.SetListener(listener);
    listener->results.clear();
    fresh.FindAllAsync(browser, "x");
    // A final result is delivered even when no numbers are known. Unlike the unfinished one held
    // back above it becomes "0 0 1", so the host isn't left waiting for the end of the search.
    fresh.OnFindResult(1, -1, -1, true);
    EXPECT_EQ(listener->results, (std::vector<std::string>{"0 0 1"}));
}

class RecordingDialogCallback : public CefJSDialogCallback {
public:
    // The flag is written as 1 or 0 in front of the text, so "1 x" is a confirmation with the text
    // x.
    std::vector<std::string> answers;
    void Continue(bool success, const CefString& text) override
    {
        answers.push_back(std::to_string(success) + " " + text.ToString());
    }
    IMPLEMENT_REFCOUNTING(RecordingDialogCallback);
};

TEST(ResultObjectsTest, DialogResultAnswersOnceAndEmptyWrappersDoNothing)
{
    CefRefPtr<RecordingDialogCallback> framework = new RecordingDialogCallback;
    PexaJsDialogResultImpl result(framework);
    // The first call settles the dialog. The cancel and the confirmation without text after it
    // must not reach the framework, which expects its callback to be run once.
    result.Confirm("x");
    result.Cancel();
    result.Confirm();
    EXPECT_EQ(framework->answers, (std::vector<std::string>{"1 x"}));
    PexaAuthResultImpl auth(nullptr);
    // Without a framework callback the calls that return something report false, so the host can
    // see that its credentials went nowhere. The void calls below just have to return.
    EXPECT_FALSE(auth.Confirm("user", "secret"));
    EXPECT_FALSE(auth.IsHttpAuthInfoSaved());
    PexaContinueCancelResultImpl none(nullptr);
    none.Continue();
    PexaClientCertResultImpl cert(nullptr);
    cert.Ignore();
}

// ---------------------------------------------------------------------------
// The delegate.

class HandlerDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        web_view_test::Root();
        // Taken before the delegate exists, so whatever it writes from its creation onwards falls
        // into this test's share of the log.
        lines_before_ = EventLines();
        preference_ = std::make_shared<PexaPreferenceDelegate>();
        // A view's render handler has its screen information from the start.
        CefRefPtr<PexaRenderHandler> render = PexaRenderHandler::Create();
        PexaScreenInfo screen;
        screen.display_ratio = 1.0;
        render->SetScreenInfo(screen);
        delegate_ = PexaHandlerDelegate::Create(preference_, render, std::make_shared<PexaFindDelegate>(), false,
                                                nullptr);
        // Events carry this number as INSTANCE_ID, which the statistics test looks for.
        delegate_->SetPexaId(7);
        // The handler is made but not registered. Each test decides when to do that, because
        // several check what the delegate does while it has no host.
        handler_ = std::make_shared<RecordingHandler>();
    }
    // This member hides the free function of the same name, so the call needs the leading colons
    // to reach it instead of calling itself.
    std::vector<nlohmann::json> Events(const std::string& name) { return ::Events(name, lines_before_); }
    // Plays a full main-frame load, start before end, on one frame. The browser is null, so these
    // two delegate methods have to work without one.
    void LoadEnd(int status, const std::string& url)
    {
        CefRefPtr<FakeFrame> frame = new FakeFrame(true, url);
        delegate_->OnLoadStart(nullptr, frame, TT_LINK);
        delegate_->OnLoadEnd(nullptr, frame, status);
    }

    size_t lines_before_ = 0;
    std::shared_ptr<PexaPreferenceDelegate> preference_;
    CefRefPtr<PexaHandlerDelegate> delegate_;
    std::shared_ptr<RecordingHandler> handler_;
};

TEST_F(HandlerDelegateTest, PageLoadStatisticsAndErrors)
{
    delegate_->RegisterPexaHandler(handler_);
    LoadEnd(200, "https://events.test.invalid/a");
    auto stats = Events("PAGE_LOAD_STATISTICS");
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0]["ACCESS_SUM_COUNT"], 1);
    EXPECT_EQ(stats[0]["ACCESS_SUCC_COUNT"], 1);
    EXPECT_EQ(stats[0]["ACCESS_FAIL_COUNT"], 0);
    EXPECT_EQ(stats[0]["ACCESS_FAIL_RATIO"], 0);
    EXPECT_EQ(stats[0]["INSTANCE_ID"], 7);
    LoadEnd(200, "https://events.test.invalid/b");
    LoadEnd(404, "https://events.test.invalid/c");
    stats = Events("PAGE_LOAD_STATISTICS");
    ASSERT_EQ(stats.size(), 3u);
    // Three loads have ended, two with 200 and one with 404, so the ratio is 1 / 3. The tolerance
    // allows for a fraction that was written out as text and read back.
    EXPECT_NEAR(stats[2]["ACCESS_FAIL_RATIO"].get<double>(), 1.0 / 3, 1e-6);
    auto errors = Events("PAGE_LOAD_ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["ERROR_TYPE"], "http client error");
    EXPECT_EQ(errors[0]["ERROR_CODE"], 404);
    LoadEnd(503, "https://events.test.invalid/d");
    // A 503 counts as a failure but writes no error event, so the count stays at the one from the
    // 404. Failures and error events therefore don't match one to one.
    EXPECT_EQ(Events("PAGE_LOAD_ERROR").size(), 1u);
    EXPECT_EQ(delegate_->FailureCount(), 2);
    LoadEnd(0, "https://events.test.invalid/e");
    // Status 0 counts as a success, along with the two loads that ended with 200.
    EXPECT_EQ(delegate_->SuccessCount(), 3);
    // Subframes reach neither the host nor the counters.
    CefRefPtr<FakeFrame> sub = new FakeFrame(false, "https://events.test.invalid/sub");
    delegate_->OnLoadEnd(nullptr, sub, 404);
    EXPECT_EQ(delegate_->AccessCount(), 5);
    delegate_->OnLoadError(nullptr, sub, ERR_ABORTED, "net::ERR_ABORTED", "https://events.test.invalid/sub");
    EXPECT_EQ(delegate_->AccessCount(), 5);
    // A refused connection is treated differently from the aborted one, even in the same subframe:
    // the failures go from 2 to 3, an error event is written and the host is told, as the last
    // check shows.
    delegate_->OnLoadError(nullptr, sub, ERR_CONNECTION_REFUSED, "net::ERR_CONNECTION_REFUSED", "x");
    EXPECT_EQ(delegate_->FailureCount(), 3);
    EXPECT_EQ(Events("PAGE_LOAD_ERROR").back()["ERROR_TYPE"], "failded url");
    std::vector<std::string> calls = handler_->Calls();
    EXPECT_EQ(calls[0], "OnPageLoadStart https://events.test.invalid/a");
    EXPECT_EQ(calls[1], "OnPageLoadEnd 200 https://events.test.invalid/a");
    EXPECT_EQ(calls.back(), "OnPageLoadError -102 net::ERR_CONNECTION_REFUSED x");
}

TEST_F(HandlerDelegateTest, WithoutAHandlerAFailedLoadShowsTheEscapedErrorPage)
{
    CefRefPtr<FakeFrame> frame = new FakeFrame(true, "");
    std::string url = "https://x.test.invalid/<script>alert(1)</script>&\"";
    delegate_->OnLoadError(nullptr, frame, ERR_NAME_NOT_RESOLVED, "net::ERR_NAME_NOT_RESOLVED <b>", url);
    ASSERT_EQ(frame->loaded.size(), 1u);
    const std::string prefix = "data:text/html;base64,";
    ASSERT_EQ(frame->loaded[0].compare(0, prefix.size(), prefix), 0);
    // The characters '+', '/' and '=' have to be percent-escaped in the payload. The search starts
    // behind the prefix because "text/html" has a slash of its own.
    EXPECT_EQ(frame->loaded[0].find_first_of("+/=", prefix.size()), std::string::npos);
    // The layers come off in the reverse order of packing, percent escapes first. Base64Decode
    // would stop at the first '%' otherwise.
    std::string html = Base64Decode(PercentDecode(frame->loaded[0].substr(prefix.size())));
    // The URL and the error text both go into the page, so both must be escaped. The ampersands of
    // the entities themselves must not be escaped again, which would happen if '&' were replaced
    // after '<' and '>'.
    EXPECT_EQ(html, "<html><body bgcolor=\"white\"><h2>Failed to load URL "
                    "https://x.test.invalid/&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot; with error "
                    "net::ERR_NAME_NOT_RESOLVED &lt;b&gt; (-105).</h2></body></html>");
    // The failed load is counted and logged although no host is registered.
    EXPECT_EQ(Events("PAGE_LOAD_STATISTICS").size(), 1u);
}

TEST_F(HandlerDelegateTest, RenderExitAndCertificateKinds)
{
    delegate_->OnRenderProcessTerminated(nullptr, TS_PROCESS_CRASHED);  // no handler: only logged
    delegate_->RegisterPexaHandler(handler_);
    delegate_->OnRenderProcessTerminated(nullptr, static_cast<cef_termination_status_t>(5));
    delegate_->OnRenderProcessTerminated(nullptr, TS_ABNORMAL_TERMINATION);
    auto errors = Events("PAGE_LOAD_ERROR");
    // Two events for three exits: the first came while no handler was registered and left no trace
    // in the event log.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0]["ERROR_TYPE"], "render exitted");
    // Status 5 is reported as 4, to the host and in the event alike. A value passed straight
    // through would show 5 here.
    EXPECT_EQ(errors[0]["ERROR_CODE"], 4);
    EXPECT_EQ(errors[0]["ERROR_DESC"], "process exit unkonow");
    EXPECT_EQ(errors[1]["ERROR_DESC"], "Pprocess abnormal termination");
    // A lost render process writes an error event but is not a page access, so it doesn't shift
    // the failure ratio.
    EXPECT_EQ(delegate_->AccessCount(), 0);
    // These codes fold into a few host kinds: -200 gives 1, -201 gives 2, -202 and -217 share 3,
    // and -203 falls to 0. The null callback and certificate information must not stop the host
    // from being told.
    for (int code : {-200, -201, -202, -217, -203}) {
        delegate_->OnCertificateError(nullptr, static_cast<cef_errorcode_t>(code), "", nullptr, nullptr);
    }
    std::vector<std::string> calls = handler_->Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"OnRenderProcessExited 4", "OnRenderProcessExited 0", "OnSslError 1",
                                               "OnSslError 2", "OnSslError 3", "OnSslError 3", "OnSslError 0"}));
}

TEST_F(HandlerDelegateTest, HostAnsweringFalseLeavesTheDefaults)
{
    delegate_->RegisterPexaHandler(handler_);
    CefRefPtr<FakeFrame> frame = new FakeFrame(true, "https://page.test.invalid/");
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("https://page.test.invalid/next");
    EXPECT_FALSE(delegate_->OnBeforeBrowse(nullptr, frame, request, true, false));
    // Without a request there is nothing to ask about, so the host is not called. The second
    // recorded call below is already the prompt.
    EXPECT_FALSE(delegate_->OnBeforeBrowse(nullptr, frame, nullptr, true, false));
    // Starts as true so that the later check proves the delegate writes the flag itself; an
    // untouched variable would fail it.
    bool suppress = true;
    CefRefPtr<RecordingDialogCallback> dialog = new RecordingDialogCallback;
    EXPECT_FALSE(delegate_->OnJSDialog(nullptr, "", JSDIALOGTYPE_PROMPT, "name?", "def", dialog, suppress));
    EXPECT_FALSE(suppress);
    CefRefPtr<RecordingMenuCallback> menu = new RecordingMenuCallback;
    CefRefPtr<FakeMenuParams> params = new FakeMenuParams;
    // Returning false leaves the menu to the framework, yet the callback has been answered with a
    // cancel by then, so no menu request is left open.
    EXPECT_FALSE(delegate_->RunContextMenu(nullptr, frame, params, nullptr, menu));
    ASSERT_EQ(menu->answers.size(), 1u);
    EXPECT_EQ(menu->answers[0].first, -1);  // cancelled
    EXPECT_FALSE(delegate_->GetAuthCredentials(nullptr, "", false, "auth.test.invalid", 443, "realm", "basic", nullptr));
    EXPECT_TRUE(delegate_->OnSetFocus(nullptr, FOCUS_SOURCE_SYSTEM));  // refused
    CefKeyEvent key;
    key.type = KEYEVENT_RAWKEYDOWN;
    key.windows_key_code = 65;
    EXPECT_FALSE(delegate_->OnPreKeyEvent(nullptr, key, nullptr, nullptr));
    std::vector<std::string> calls = handler_->Calls();
    EXPECT_EQ(calls[0], "ShouldOverrideNavigation https://page.test.invalid/next gesture=1 main=1 redirect=0");
    EXPECT_EQ(calls[1], "OnJsPrompt name? def");
    EXPECT_EQ(calls[2], "RunContextMenu media=1 x=101");
    // Windows code 65 comes back as the host's key code for A, and the raw key-down type as action
    // 0.
    EXPECT_EQ(calls.back(), "OnPreKeyEvent " + std::to_string(K::KEYCODE_A) + " 0");

    // From here the host says yes. For navigation that returns true, which stops the load, but for
    // focus it returns false, which lets the focus in. The two framework methods use the return
    // value in opposite senses from the host's view.
    handler_->answer = true;
    EXPECT_TRUE(delegate_->OnBeforeBrowse(nullptr, frame, request, false, false));
    EXPECT_FALSE(delegate_->OnSetFocus(nullptr, FOCUS_SOURCE_SYSTEM));
    EXPECT_TRUE(delegate_->IsFocusAccepted());
}

TEST_F(HandlerDelegateTest, KeysWithoutATableEntryNeverReachTheHost)
{
    delegate_->RegisterPexaHandler(handler_);
    CefKeyEvent key;
    key.type = KEYEVENT_KEYDOWN;  // no "mivokeyaction" entry
    key.windows_key_code = 65;
    EXPECT_FALSE(delegate_->OnPreKeyEvent(nullptr, key, nullptr, nullptr));
    key.type = KEYEVENT_KEYUP;
    key.windows_key_code = 165;  // no "mivokeycode" entry
    EXPECT_FALSE(delegate_->OnKeyEvent(nullptr, key, nullptr));
    // Code 161 has an entry, so this key-up is the first event of the test to reach the host, as
    // right shift with action 1. The two before it were stopped by a lookup of -1.
    key.windows_key_code = 161;
    delegate_->OnKeyEvent(nullptr, key, nullptr);
    EXPECT_EQ(handler_->Calls(),
              (std::vector<std::string>{"OnUnhandledKeyEvent " + std::to_string(K::KEYCODE_SHIFT_RIGHT) + " 1"}));
}

class RecordingPopupCallback : public CefPopupWindowCallback {
public:
    std::vector<std::string> answers;
    void Continue() override { answers.push_back("continue"); }
    void Cancel() override { answers.push_back("cancel"); }
    IMPLEMENT_REFCOUNTING(RecordingPopupCallback);
};

TEST_F(HandlerDelegateTest, EarlyPopupWaitsForTheHost)
{
    CefRefPtr<RecordingPopupCallback> callback = new RecordingPopupCallback;
    delegate_->RegisterPexaHandler(handler_);
    // Multiple windows off: straight on to the late path.
    EXPECT_TRUE(delegate_->OnPreBeforePopup(nullptr, nullptr, "https://p.test.invalid/", CEF_WOD_NEW_POPUP, true,
                                            callback));
    preference_->PutMultiWindowAccess(true);
    // Access is on now, but a target meant for the current tab needs no new window, so it also
    // goes straight on and the host isn't asked.
    EXPECT_TRUE(delegate_->OnPreBeforePopup(nullptr, nullptr, "https://p.test.invalid/", CEF_WOD_CURRENT_TAB, true,
                                            callback));
    delegate_->NotifyPopupWindowResult(true);  // nothing pending
    EXPECT_TRUE(callback->answers.empty());
    // False means that the decision is still open: the host has been asked and the delegate holds
    // the callback until NotifyPopupWindowResult.
    EXPECT_FALSE(delegate_->OnPreBeforePopup(nullptr, nullptr, "https://p.test.invalid/a",
                                             CEF_WOD_NEW_FOREGROUND_TAB, true, callback));
    ASSERT_TRUE(handler_->last_popup);
    int first_serial = handler_->last_popup->GetSerial();
    EXPECT_TRUE(handler_->last_popup->IsDeferred());
    // No view has been attached to the request yet, so its id is still -1.
    EXPECT_EQ(handler_->last_popup->GetPexaId(), -1);
    delegate_->NotifyPopupWindowResult(true);
    // The first notification used up the pending callback. This one finds nothing to answer, so
    // the list keeps its single "continue".
    delegate_->NotifyPopupWindowResult(false);
    EXPECT_EQ(callback->answers, (std::vector<std::string>{"continue"}));
    EXPECT_FALSE(delegate_->OnPreBeforePopup(nullptr, nullptr, "https://p.test.invalid/b", CEF_WOD_NEW_WINDOW, false,
                                             callback));
    // Each request gets the next serial number. Just the step is checked, since the starting
    // number isn't set by this test.
    EXPECT_EQ(handler_->last_popup->GetSerial(), first_serial + 1);
    delegate_->NotifyPopupWindowResult(false);
    EXPECT_EQ(callback->answers.back(), "cancel");
    std::vector<std::string> calls = handler_->Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The text from " serial" on is cut off, because the number in it isn't fixed here. A
    // foreground tab is reported as separate=0 and a new window below as separate=1.
    EXPECT_EQ(calls[0].substr(0, calls[0].find(" serial")),
              "OnNewWindowRequest https://p.test.invalid/a separate=0 gesture=1");
    EXPECT_EQ(calls[1].substr(0, calls[1].find(" serial")),
              "OnNewWindowRequest https://p.test.invalid/b separate=1 gesture=0");
}

TEST_F(HandlerDelegateTest, LatePopupWithoutAViewIsCancelled)
{
    delegate_->RegisterPexaHandler(handler_);
    preference_->PutMultiWindowAccess(true);
    CefWindowInfo window;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    CefRefPtr<CefDictionaryValue> extra = CefDictionaryValue::Create();
    EXPECT_TRUE(delegate_->OnBeforePopup(nullptr, nullptr, "https://p.test.invalid/", "", CEF_WOD_NEW_POPUP, true,
                                         CefPopupFeatures(), window, client, settings, extra, nullptr));
    // True from OnBeforePopup stops the popup. The host attached no view, so the id stays -1 and
    // no client is filled in.
    EXPECT_EQ(extra->GetInt("pexa_id"), -1);
    EXPECT_FALSE(client);
    ASSERT_TRUE(handler_->last_popup);
    EXPECT_FALSE(handler_->last_popup->IsDeferred());
    // Another disposition loads the target in the view itself.
    CefRefPtr<FakeFrame> main = new FakeFrame(true, "");
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(false, main);
    // The delegate has to know its browser before the next call, since that one loads the target
    // into an existing view.
    delegate_->OnAfterCreated(browser);
    EXPECT_TRUE(delegate_->OnBeforePopup(browser, main, "https://p.test.invalid/same", "", CEF_WOD_CURRENT_TAB, true,
                                         CefPopupFeatures(), window, client, settings, extra, nullptr));
    EXPECT_EQ(main->loaded, (std::vector<std::string>{"https://p.test.invalid/same"}));
    // Still the one request from the first popup: loading in the same view doesn't involve the
    // host.
    EXPECT_EQ(handler_->Calls().size(), 1u);
}

TEST_F(HandlerDelegateTest, BrowsersPopupsAndClosing)
{
    CefRefPtr<FakeBrowser> main = new FakeBrowser(false);
    CefRefPtr<FakeBrowser> second = new FakeBrowser(false);
    CefRefPtr<FakeBrowser> popup1 = new FakeBrowser(true);
    CefRefPtr<FakeBrowser> popup2 = new FakeBrowser(true);
    delegate_->OnAfterCreated(main);
    delegate_->OnAfterCreated(second);
    // The first browser that is not a popup stays the delegate's own; the second one doesn't
    // replace it and isn't counted as a popup.
    EXPECT_EQ(delegate_->GetBrowser().get(), main.get());
    EXPECT_EQ(delegate_->PopupCount(), 0u);
    delegate_->OnAfterCreated(popup1);
    delegate_->OnAfterCreated(popup2);
    delegate_->DoClose(popup1);
    // Closing one of two popups doesn't close the view. DoClose leaves the list as it is, and
    // OnBeforeClose takes popup1 out of it.
    EXPECT_FALSE(delegate_->IsClosing());
    delegate_->OnBeforeClose(popup1);
    EXPECT_EQ(delegate_->PopupCount(), 1u);
    delegate_->DoClose(popup2);
    // With one popup left its DoClose marks the delegate as closing, although both ordinary
    // browsers were never closed. The order above matters: without OnBeforeClose for popup1 there
    // would still be two popups.
    EXPECT_TRUE(delegate_->IsClosing());
}

TEST_F(HandlerDelegateTest, ChoosersConsoleCursorAndForms)
{
    delegate_->RegisterPexaHandler(handler_);
    CefRefPtr<RecordingFileCallback> files = new RecordingFileCallback;
    delegate_->OnFileDialog(nullptr, FILE_DIALOG_OPEN, "", "", {"image/*"}, files);
    // An unknown dialog mode is handled as opening a file, so it gives the same host call as the
    // line before.
    delegate_->OnFileDialog(nullptr, static_cast<cef_file_dialog_mode_t>(7), "", "", {}, files);
    delegate_->OnFileDialog(nullptr, FILE_DIALOG_SAVE, "", "", {}, files);
    // Levels 2 and 4 keep their numbers, while 0 and the unknown 99 both become 5.
    for (int level : {0, 2, 4, 99}) delegate_->OnConsoleMessage(nullptr, level, "m", "", 1);
    CefCursorInfo cursor;
    // A width of zero makes the whole picture unusable. The host still hears of the cursor, but
    // with size 0x0 and no pixels, and the height of 16 is not passed on.
    cursor.size = CefSize(0, 16);
    delegate_->OnCursorChange(nullptr, 45, cursor);
    // Two by two pixels at four bytes each, 16 bytes in all, which is what the given size says the
    // buffer holds.
    std::vector<uint8_t> pixels(2 * 2 * 4, 7);
    cursor.size = CefSize(2, 2);
    cursor.buffer = pixels.data();
    delegate_->OnCursorChange(nullptr, 45, cursor);
    // Cursor type 50 adds no host call: the list below has just the two reports for type 45.
    EXPECT_FALSE(delegate_->OnCursorChange(nullptr, 50, cursor));
    // Two forms overlap: the second begins before the first ends. Four changes give two host
    // calls, so the host sees one period of editing and not one for each form.
    delegate_->OnFormEditingStateChanged(nullptr, true, 1);
    delegate_->OnFormEditingStateChanged(nullptr, true, 2);
    delegate_->OnFormEditingStateChanged(nullptr, false, 1);
    delegate_->OnFormEditingStateChanged(nullptr, false, 2);
    std::vector<std::string> calls = handler_->Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "OnFileSelector 0 open file", "OnFileSelector 0 open file", "OnFileSelector 3 save as",
                         "OnConsoleMessage 5 m", "OnConsoleMessage 2 m", "OnConsoleMessage 4 m", "OnConsoleMessage 5 m",
                         "OnCursorChange 45 0x0 none", "OnCursorChange 45 2x2 pixels", "OnActivityStateChanged 0 2",
                         "OnActivityStateChanged 1 2"}));

    CefRefPtr<FakeBrowser> browser = new FakeBrowser(false);
    CefRefPtr<RecordingChooserCallback> chooser = new RecordingChooserCallback;
    CefDateTimeChooserParams params;
    params.dialog_type = CEF_TEXT_INPUT_TYPE_MONTH;
    params.dialog_value = 641;
    params.minimum = 700;
    params.maximum = 600;
    // The bounds are the wrong way round, so the chooser is refused at once with (false, 0.0) and
    // the host is not asked. The page still gets its answer.
    delegate_->OnDateTimeChooserPopup(browser, params, {}, chooser);
    EXPECT_EQ(chooser->answers, (std::vector<std::pair<bool, double>>{{false, 0.0}}));
    params.minimum = 0;
    params.maximum = 1000;
    // The request and its answer cross the chooser pipe; what comes back
    // to this thread runs from a queue drained here.
    std::mutex mutex;
    std::vector<std::function<void()>> ui_tasks;
    // Tasks may be posted from the pipe's thread, so the queue is locked. The function refers to
    // local variables and sits in a shared place, so it has to be taken out again before this test
    // returns.
    HandlerSeams().post_to_ui = [&](std::function<void()> task) {
        std::lock_guard<std::mutex> guard(mutex);
        ui_tasks.push_back(std::move(task));
    };
    // Runs queued tasks until the condition holds, for at most 400 rounds of 5 ms, about two
    // seconds plus the tasks themselves. A lost answer thus fails the test instead of hanging it.
    auto drain_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            std::vector<std::function<void()>> tasks;
            {
                std::lock_guard<std::mutex> guard(mutex);
                // The tasks are moved out under the lock and run after it is released. A task that
                // posts another one would otherwise wait for a mutex this thread already holds.
                tasks.swap(ui_tasks);
            }
            for (auto& task : tasks) task();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked once more, because the condition may have come true during the last round.
        return done();
    };
    delegate_->OnDateTimeChooserPopup(browser, params, {}, chooser);
    // The form report was the last call so far, so any other last call means that the chooser
    // request has come through the pipe.
    ASSERT_TRUE(drain_until([&] { return handler_->Calls().back() != "OnActivityStateChanged 1 2"; }));
    EXPECT_EQ(handler_->Calls().back(), "OnDateTimeChooser 4 2023/5");
    handler_->last_chooser_callback->Continue(true, handler_->last_chooser.dialog_value);
    // Two answers are expected because the refused request already left one in the same recorder.
    EXPECT_TRUE(drain_until([&] { return chooser->answers.size() == 2; }));
    EXPECT_EQ(chooser->answers.back(), std::make_pair(true, 641.0));
    delegate_ = nullptr;  // its pipe thread goes before the queue does
    HandlerSeams().post_to_ui = nullptr;
}

TEST_F(HandlerDelegateTest, ProcessMessagesAndCommittedEntries)
{
    CefRefPtr<CefListValue> empty = CefListValue::Create();
    // The message counts as handled even though nobody receives it, so the caller doesn't pass it
    // on.
    EXPECT_TRUE(delegate_->OnProcessMessageReceived(nullptr, nullptr, "router.push", empty));  // dropped
    delegate_->RegisterPexaHandler(handler_);
    EXPECT_TRUE(delegate_->OnProcessMessageReceived(nullptr, nullptr, "router.push", empty));
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetString(0, "hello");
    EXPECT_TRUE(delegate_->OnProcessMessageReceived(nullptr, nullptr, "web.postmessage", args));
    // An unknown message name returns false and leaves the message to others.
    EXPECT_FALSE(delegate_->OnProcessMessageReceived(nullptr, nullptr, "other", args));
    // Null details are ignored without a host call; the list below has one committed entry, from
    // the call after this.
    delegate_->OnNavigationEntryCommitted(nullptr);
    delegate_->OnNavigationEntryCommitted(
        new CefLoadCommittedDetails("https://page.test.invalid/r", 2, true, false, true));
    delegate_->OnRefreshAccessedHistory(nullptr, nullptr, "https://page.test.invalid/?q=1", true);
    EXPECT_EQ(handler_->Calls(),
              (std::vector<std::string>{"OnRouterPush ", "OnPagePostMessage hello",
                                        "OnNavigationEntryCommitted https://page.test.invalid/r type=2 replaced=1",
                                        "OnRefreshAccessedHistory https://page.test.invalid/?q=1 1"}));
}

class CountingDialogCallback : public CefJSDialogCallback {
public:
    // Atomic because four threads may answer at once, and an unguarded counter could miss the very
    // double answer the test looks for.
    std::atomic<int> answers{0};
    void Continue(bool, const CefString&) override { ++answers; }
    IMPLEMENT_REFCOUNTING(CountingDialogCallback);
};

TEST_F(HandlerDelegateTest, HostThreadsReadTheIconAndAnswerResults)
{
    delegate_->RegisterPexaHandler(handler_);
    // The arrays are static and are compared by address, so the reader can tell which icon it got
    // without reading the pixels.
    static const uint32_t kIcons[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const void* data = nullptr;
            size_t w = 0, h = 0;
            int32_t c = 0, a = 0;
            // False until the first icon has arrived, so these early rounds check nothing.
            if (!delegate_->GetFavicon(&data, w, h, c, a)) continue;
            // A consistent record: the pixels and the sizes of one icon.
            if (!(data == kIcons[0] && w == 1) && !(data == kIcons[1] && w == 2)) ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        int k = i % 2;
        // The icons swap with widths 1 and 2. A reader that saw the pointer of one and the width
        // of the other would raise the bad counter.
        delegate_->OnReceivedIcon(kIcons[k], k + 1, 2, 0, 1);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);

    CefRefPtr<CountingDialogCallback> framework = new CountingDialogCallback;
    auto result = std::make_shared<PexaJsDialogResultImpl>(framework);
    // This recorder has no lock of its own. The wrapper must let one thread through, or two of
    // them would write to the vector together.
    CefRefPtr<RecordingChooserCallback> chooser_framework = new RecordingChooserCallback;
    auto chooser = std::make_shared<PexaDateTimeChooserCallbackImpl>(4, chooser_framework);
    std::vector<std::thread> answering;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value, because it changes while the threads are
        // starting. Every thread offers a different text and month, and whichever comes first
        // wins.
        answering.emplace_back([&, t] {
            result->Confirm(std::to_string(t));
            chooser->Continue(true, DateTime{2023, t, 0, 0, 0, 0});
        });
    }
    for (std::thread& t : answering) t.join();
    EXPECT_EQ(framework->answers, 1);
    EXPECT_EQ(chooser_framework->answers.size(), 1u);
}

TEST_F(HandlerDelegateTest, CookieFilterAsksTheCookieSeam)
{
    EXPECT_TRUE(delegate_->CanSendCookie());
    bool accept = false;
    // The function reads accept by reference, so changing the variable later changes the next
    // answer. Nothing is remembered from the calls before.
    HandlerSeams().is_accept_cookie_allowed = [&accept] { return accept; };
    EXPECT_FALSE(delegate_->CanSendCookie());
    EXPECT_FALSE(delegate_->CanSaveCookie());
    accept = true;
    EXPECT_TRUE(delegate_->CanSaveCookie());
    // The seams are shared by the tests and this function refers to a local variable, so it must
    // be gone before the test ends. An empty seam means that cookies are allowed, as the first
    // check showed.
    HandlerSeams().is_accept_cookie_allowed = nullptr;
}

}  // namespace

namespace {

// The host's screen-capture handle sets mode and source before the answer.
TEST(PageObjectsTest, ScreenCaptureRequestSetsTheChoiceThenAnswers)
{
    // Writes each call into one list, since the order matters here: the mode and source have to be
    // set before the result is reported, as the request is settled by then.
    class Recorded : public CefScreenCaptureAccessRequest {
    public:
        CefString Origin() override { return "https://a.test.invalid"; }
        void SetCaptureMode(int32_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
        void SetSourceId(int32_t id) override { calls.push_back("source " + std::to_string(id)); }
        void ReportRequestResult(bool allowed) override { calls.push_back(allowed ? "allow" : "deny"); }
        std::vector<std::string> calls;
        IMPLEMENT_REFCOUNTING(Recorded);
    };
    CefRefPtr<Recorded> agreed = new Recorded, refused = new Recorded;
    MIVO::Pexa::PexaScreenCaptureAccessRequestImpl(agreed).Agree({2, 41});
    EXPECT_EQ(agreed->calls, (std::vector<std::string>{"mode 2", "source 41", "allow"}));
    MIVO::Pexa::PexaScreenCaptureAccessRequestImpl handle(refused);
    EXPECT_EQ(handle.GetOrigin(), "https://a.test.invalid");
    handle.Refuse();
    // A refusal reports the result alone and sets neither mode nor source.
    EXPECT_EQ(refused->calls, std::vector<std::string>{"deny"});

    // Without a request the origin is empty and both answers do nothing.
    MIVO::Pexa::PexaScreenCaptureAccessRequestImpl none(nullptr);
    EXPECT_EQ(none.GetOrigin(), "");
    none.Agree({0, -1});
    none.Refuse();
}

}  // namespace

// The web-view object without a browser: its table of operations in the
// order hosts call it, the answers of a view whose creation failed, the
// process-wide memory-pressure and screen-lock rules; the renderer frame's
// scroll arithmetic and hit classification over a recording web view; the
// archive names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/sys_info.h"
#include "base/memory/memory_pressure_listener.h"
#include "performance_manager/graph.h"
#include "kit/browser_host_base.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "port/base/log_sink.h"
#include "pexa_screen_lock_tracker.h"
#include "port/cef/libcef/browser/osr/touch_selection_controller_client_osr.h"
#include "port/ui/base/clipboard/clipboard_mivo.h"
#include "mivo_adapter_helper.h"
#include "pasteboard_client_adapter.h"
#include "port/components/performance_manager/background_task_policy.h"
#include "service_adapters.h"
#include "port/cef/libcef/renderer/cef_frame_impl.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::Pexa::CefFrameImpl;
using MIVO::Pexa::ClassifyHit;
using MIVO::Pexa::PexaImpl;

// The byte offset of a virtual operation in the table (Itanium ABI: a
// pointer to a virtual member holds 1 + the offset).
template <typename F>
std::ptrdiff_t SlotOf(F member)
{
    // The copy below reads the first word alone, which is valid only for the two-word layout;
    // another layout stops the build here instead of giving wrong offsets.
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "a pointer to member is two words");
    std::ptrdiff_t word = 0;
    std::memcpy(&word, &member, sizeof(word));
    // The low bit tells a virtual member from a plain function address. With 8-byte pointers, the
    // first operation after the two destructor entries holds 17, and 16 is returned.
    EXPECT_EQ(word & 1, 1) << "not a virtual operation";
    return word - 1;
}

// Hosts reach these operations by their position in the table, so adding, removing or moving a
// virtual operation in the middle shifts the later ones and breaks such a host. The test pins the
// whole sequence by comparing byte offsets.
TEST(WebViewObjectTest, OperationsKeepTheOrderHostsCallThemBy)
{
    using TouchMoveOne = void (PexaImpl::*)(int32_t, double, double, bool);
    using TouchMoveList = void (PexaImpl::*)(const std::vector<MIVO::Pexa::TouchPoint>&, bool);
    using RunCode = void (PexaImpl::*)(const std::string&);
    using RunWithResult =
        void (PexaImpl::*)(const std::string&, std::shared_ptr<MIVO::Pexa::PexaWebValueCallback>, bool);
    using LoadUrl = int32_t (PexaImpl::*)(const std::string&);
    using LoadWithHeaders = int32_t (PexaImpl::*)(const std::string&, const std::map<std::string, std::string>&);
    // The entries stand in table order, not grouped by purpose. Overloaded operations need the
    // casts above, since the address of an overloaded name is ambiguous without a target type.
    // With 8-byte pointers Resize is expected at 16, OnPause at 24, OnContinue at 32.
    const std::vector<std::pair<const char*, std::ptrdiff_t>> slots = {
        {"Resize", SlotOf(&PexaImpl::Resize)},
        {"OnPause", SlotOf(&PexaImpl::OnPause)},
        {"OnContinue", SlotOf(&PexaImpl::OnContinue)},
        {"OnDestroy", SlotOf(&PexaImpl::OnDestroy)},
        {"OnFocus", SlotOf(&PexaImpl::OnFocus)},
        {"OnBlur", SlotOf(&PexaImpl::OnBlur)},
        {"OnTouchPress", SlotOf(&PexaImpl::OnTouchPress)},
        {"OnTouchRelease", SlotOf(&PexaImpl::OnTouchRelease)},
        {"OnTouchMove(point)", SlotOf(static_cast<TouchMoveOne>(&PexaImpl::OnTouchMove))},
        {"OnTouchMove(list)", SlotOf(static_cast<TouchMoveList>(&PexaImpl::OnTouchMove))},
        {"OnTouchCancel", SlotOf(&PexaImpl::OnTouchCancel)},
        {"OnNavigateBack", SlotOf(&PexaImpl::OnNavigateBack)},
        {"SendKeyEvent", SlotOf(&PexaImpl::SendKeyEvent)},
        {"SendMouseWheelEvent", SlotOf(&PexaImpl::SendMouseWheelEvent)},
        {"SendMouseEvent", SlotOf(&PexaImpl::SendMouseEvent)},
        {"Load", SlotOf(static_cast<LoadUrl>(&PexaImpl::Load))},
        {"IsNavigatebackwardAllowed", SlotOf(&PexaImpl::IsNavigatebackwardAllowed)},
        {"IsNavigateForwardAllowed", SlotOf(&PexaImpl::IsNavigateForwardAllowed)},
        {"CanNavigateBackOrForward", SlotOf(&PexaImpl::CanNavigateBackOrForward)},
        {"NavigateBack", SlotOf(&PexaImpl::NavigateBack)},
        {"NavigateForward", SlotOf(&PexaImpl::NavigateForward)},
        {"NavigateBackOrForward", SlotOf(&PexaImpl::NavigateBackOrForward)},
        {"DeleteNavigateHistory", SlotOf(&PexaImpl::DeleteNavigateHistory)},
        {"Reload", SlotOf(&PexaImpl::Reload)},
        {"Zoom", SlotOf(&PexaImpl::Zoom)},
        {"ZoomIn", SlotOf(&PexaImpl::ZoomIn)},
        {"ZoomOut", SlotOf(&PexaImpl::ZoomOut)},
        {"Stop", SlotOf(&PexaImpl::Stop)},
        {"ExecuteJavaScript(code)", SlotOf(static_cast<RunCode>(&PexaImpl::ExecuteJavaScript))},
        {"ExecuteJavaScript(result)", SlotOf(static_cast<RunWithResult>(&PexaImpl::ExecuteJavaScript))},
        {"GetPreference", SlotOf(&PexaImpl::GetPreference)},
        {"GetWebId", SlotOf(&PexaImpl::GetWebId)},
        {"GetHitTestResult", SlotOf(&PexaImpl::GetHitTestResult)},
        {"PutBackgroundColor", SlotOf(&PexaImpl::PutBackgroundColor)},
        {"InitialScale", SlotOf(&PexaImpl::InitialScale)},
        {"PutDownloadCallback", SlotOf(&PexaImpl::PutDownloadCallback)},
        {"PutAccessibilityEventCallback", SlotOf(&PexaImpl::PutAccessibilityEventCallback)},
        {"PutAccessibilityIdGenerator", SlotOf(&PexaImpl::PutAccessibilityIdGenerator)},
        {"SetPexaHandler", SlotOf(&PexaImpl::SetPexaHandler)},
        {"GetPexaHandler", SlotOf(&PexaImpl::GetPexaHandler)},
        {"Title", SlotOf(&PexaImpl::Title)},
        {"PageLoadProgress", SlotOf(&PexaImpl::PageLoadProgress)},
        {"ContentHeight", SlotOf(&PexaImpl::ContentHeight)},
        {"Scale", SlotOf(&PexaImpl::Scale)},
        {"Load(headers)", SlotOf(static_cast<LoadWithHeaders>(&PexaImpl::Load))},
        {"LoadWithDataAndBaseUrl", SlotOf(&PexaImpl::LoadWithDataAndBaseUrl)},
        {"LoadWithData", SlotOf(&PexaImpl::LoadWithData)},
        {"RegisterLumoJSfunction", SlotOf(&PexaImpl::RegisterLumoJSfunction)},
        {"UnregisterLumoJSfunction", SlotOf(&PexaImpl::UnregisterLumoJSfunction)},
        {"RegisterJavaScriptCallback", SlotOf(&PexaImpl::RegisterJavaScriptCallback)},
        {"RegisterFindListener", SlotOf(&PexaImpl::RegisterFindListener)},
        {"FindAllAsync", SlotOf(&PexaImpl::FindAllAsync)},
        {"ClearMatches", SlotOf(&PexaImpl::ClearMatches)},
        {"FindNext", SlotOf(&PexaImpl::FindNext)},
        {"StoreWebArchive", SlotOf(&PexaImpl::StoreWebArchive)},
        {"CreateWebMessagePorts", SlotOf(&PexaImpl::CreateWebMessagePorts)},
        {"PostWebMessage", SlotOf(&PexaImpl::PostWebMessage)},
        {"ClosePort", SlotOf(&PexaImpl::ClosePort)},
        {"PostPortMessage", SlotOf(&PexaImpl::PostPortMessage)},
        {"SetPortMessageCallback", SlotOf(&PexaImpl::SetPortMessageCallback)},
        {"SendDragEvent", SlotOf(&PexaImpl::SendDragEvent)},
        {"ClearSslCache", SlotOf(&PexaImpl::ClearSslCache)},
        {"GetUrl", SlotOf(&PexaImpl::GetUrl)},
        {"ClearClientAuthenticationCache", SlotOf(&PexaImpl::ClearClientAuthenticationCache)},
        {"UpdateLocale", SlotOf(&PexaImpl::UpdateLocale)},
        {"GetOriginalUrl", SlotOf(&PexaImpl::GetOriginalUrl)},
        {"GetFavicon", SlotOf(&PexaImpl::GetFavicon)},
        {"PutNetworkAvailable", SlotOf(&PexaImpl::PutNetworkAvailable)},
        {"HasImages", SlotOf(&PexaImpl::HasImages)},
        {"RemoveCache", SlotOf(&PexaImpl::RemoveCache)},
        {"GetHistoryList", SlotOf(&PexaImpl::GetHistoryList)},
        {"PutReleaseSurfaceCallback", SlotOf(&PexaImpl::PutReleaseSurfaceCallback)},
        {"SerializeWebState", SlotOf(&PexaImpl::SerializeWebState)},
        {"RestoreWebState", SlotOf(&PexaImpl::RestoreWebState)},
        {"PageUp", SlotOf(&PexaImpl::PageUp)},
        {"PageDown", SlotOf(&PexaImpl::PageDown)},
        {"ScrollTo", SlotOf(&PexaImpl::ScrollTo)},
        {"ScrollBy", SlotOf(&PexaImpl::ScrollBy)},
        {"SlideScroll", SlotOf(&PexaImpl::SlideScroll)},
        {"GetCertChainDerData", SlotOf(&PexaImpl::GetCertChainDerData)},
        {"SetScreenOffSet", SlotOf(&PexaImpl::SetScreenOffSet)},
        {"SetAudioMuted", SlotOf(&PexaImpl::SetAudioMuted)},
        {"SetShouldFrameSubmissionBeforeDraw", SlotOf(&PexaImpl::SetShouldFrameSubmissionBeforeDraw)},
        {"NotifyPopupWindowResult", SlotOf(&PexaImpl::NotifyPopupWindowResult)},
        {"SetAudioResumeInterval", SlotOf(&PexaImpl::SetAudioResumeInterval)},
        {"SetAudioExclusive", SlotOf(&PexaImpl::SetAudioExclusive)},
        {"RegisterScreenLockFunction", SlotOf(&PexaImpl::RegisterScreenLockFunction)},
        {"UnRegisterScreenLockFunction", SlotOf(&PexaImpl::UnRegisterScreenLockFunction)},
        {"NotifyMemoryLevel", SlotOf(&PexaImpl::NotifyMemoryLevel)},
        {"StopCameraSession", SlotOf(&PexaImpl::StopCameraSession)},
        {"RestartCameraSession", SlotOf(&PexaImpl::RestartCameraSession)},
        {"GetOrCreateDragData", SlotOf(&PexaImpl::GetOrCreateDragData)},
        {"PutUrlWithHeaders", SlotOf(&PexaImpl::PutUrlWithHeaders)},
        {"SetWindowId", SlotOf(&PexaImpl::SetWindowId)},
        {"OnOccluded", SlotOf(&PexaImpl::OnOccluded)},
        {"OnUnoccluded", SlotOf(&PexaImpl::OnUnoccluded)},
        {"SetToken", SlotOf(&PexaImpl::SetToken)},
        {"ReservedNoOp", SlotOf(&PexaImpl::ReservedNoOp)},
        {"SetEnableLowerFrameRate", SlotOf(&PexaImpl::SetEnableLowerFrameRate)},
        {"SetVirtualKeyBoardArg", SlotOf(&PexaImpl::SetVirtualKeyBoardArg)},
        {"ShouldVirtualKeyboardOverlay", SlotOf(&PexaImpl::ShouldVirtualKeyboardOverlay)},
        {"SetDrawRect", SlotOf(&PexaImpl::SetDrawRect)},
        {"SetDrawMode", SlotOf(&PexaImpl::SetDrawMode)},
        {"CreateWebPrintDocumentAdapter", SlotOf(&PexaImpl::CreateWebPrintDocumentAdapter)},
        {"PostUrl", SlotOf(&PexaImpl::PostUrl)},
        {"JavaScriptOnDocumentStart", SlotOf(&PexaImpl::JavaScriptOnDocumentStart)},
        {"ExecuteAction", SlotOf(&PexaImpl::ExecuteAction)},
        {"GetFocusedAccessibilityNodeInfo", SlotOf(&PexaImpl::GetFocusedAccessibilityNodeInfo)},
        {"GetAccessibilityNodeInfoById", SlotOf(&PexaImpl::GetAccessibilityNodeInfoById)},
        {"GetAccessibilityNodeInfoByFocusMove", SlotOf(&PexaImpl::GetAccessibilityNodeInfoByFocusMove)},
        {"SetAccessibilityState", SlotOf(&PexaImpl::SetAccessibilityState)},
        {"RegisterLumoJSfunctionExt", SlotOf(&PexaImpl::RegisterLumoJSfunctionExt)},
        {"IsEditableFocused", SlotOf(&PexaImpl::IsEditableFocused)},
        {"Discard", SlotOf(&PexaImpl::Discard)},
        {"Restore", SlotOf(&PexaImpl::Restore)},
        {"GetSecurityLevel", SlotOf(&PexaImpl::GetSecurityLevel)},
        {"CallH5Function", SlotOf(&PexaImpl::CallH5Function)},
        {"IsIncognitoMode", SlotOf(&PexaImpl::IsIncognitoMode)},
        {"RegisterNativeLumoJSFunction", SlotOf(&PexaImpl::RegisterNativeLumoJSFunction)},
        {"UnRegisterNativeLumoJSFunction", SlotOf(&PexaImpl::UnRegisterNativeLumoJSFunction)},
        {"RegisterWebNameCallback", SlotOf(&PexaImpl::RegisterWebNameCallback)},
        {"RegisterDestroyCallback", SlotOf(&PexaImpl::RegisterDestroyCallback)},
        {"JavaScriptOnDocumentEnd", SlotOf(&PexaImpl::JavaScriptOnDocumentEnd)},
        {"SetPrintBackground", SlotOf(&PexaImpl::SetPrintBackground)},
        {"GetPrintBackground", SlotOf(&PexaImpl::GetPrintBackground)},
    };
    // The destructor's two entries come first.
    std::ptrdiff_t expected = 2 * static_cast<std::ptrdiff_t>(sizeof(void*));
    for (const auto& slot : slots) {
        EXPECT_EQ(slot.second, expected) << slot.first;
        // The next expectation starts from the offset found, not from the one expected, so a
        // single extra entry is reported where it occurs and not again for every operation after
        // it. If OnPause sat at 32 instead of 24, OnContinue at 40 would still pass.
        expected = slot.second + static_cast<std::ptrdiff_t>(sizeof(void*));
    }
}

// Looks for the text anywhere inside a message, so a prefix or suffix around it does not matter,
// and lines from other code are passed over.
bool HasLine(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    for (const auto& record : records) {
        if (record.message.find(text) != std::string::npos) return true;
    }
    return false;
}

// A view whose creation failed (no frame callback): it has no delegate.
std::shared_ptr<PexaImpl> FailedView()
{
    // The frame callback is left unset, which makes the creation fail, but the out parameter still
    // receives an object. Callers check that pointer before use.
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 100;
    info.height = 100;
    std::shared_ptr<PexaImpl> pexa;
    CreatePexa(info, pexa);
    return pexa;
}

// Each operation must cope with the absent delegate: it returns its default and, where the table
// gives a line, logs why. A caller can therefore use a failed view without checking each time.
TEST(WebViewObjectTest, AViewWithoutDelegateAnswersDefaultsAndSaysWhy)
{
    MIVO::Pexa::InstallLogSink();
    std::shared_ptr<PexaImpl> pexa = FailedView();
    ASSERT_TRUE(pexa);
    ASSERT_FALSE(pexa->GetDelegate());
    std::string id = std::to_string(pexa->GetPexaId());
    // One operation, a check of its answer, and the text its log line must contain. Where the
    // operation returns nothing to judge, the check simply returns true and the line alone
    // decides.
    struct Case {
        const char* operation;
        std::function<bool(PexaImpl&)> call;  // true when the answer is the default
        std::string line;                     // "" when nothing is logged
    };
    const Case cases[] = {
        {"Zoom", [](PexaImpl& p) { return p.Zoom(1.5f) == -1; }, ""},
        {"ZoomIn", [](PexaImpl& p) { return p.ZoomIn() == -1; }, ""},
        {"LoadWithData", [](PexaImpl& p) { return p.LoadWithData("x", "", "") == -1; }, ""},
        {"LoadWithDataAndBaseUrl",
         [](PexaImpl& p) { return p.LoadWithDataAndBaseUrl("https://b.test.invalid/", "x", "", "", "") == -1; }, ""},
        {"PostUrl", [](PexaImpl& p) { return p.PostUrl("https://a.test.invalid/", {}) == -1; }, ""},
        {"GetHitTestResult",
         [](PexaImpl& p) {
             // The result object exists even without a delegate. Its type 0 with empty extra is
             // also what ClassifyHit gives when nothing was hit, so callers need no separate null
             // case.
             auto result = p.GetHitTestResult();
             return result && result->GetType() == 0 && result->GetExtra().empty();
         },
         "get hit test result failed, pexa delegate is nullptr, pexa_id = " + id},
        {"SetPexaHandler",
         [](PexaImpl& p) {
             // The handler is not kept for later: reading it back gives null, because there is no
             // delegate to hold it.
             p.SetPexaHandler(std::make_shared<MIVO::Pexa::PexaHandler>());
             return p.GetPexaHandler() == nullptr;
         },
         "set pexa handler failed, pexa delegate is nullptr, pexa_id = " + id},
        {"CreateWebMessagePorts",
         [](PexaImpl& p) {
             std::vector<std::string> ports;
             p.CreateWebMessagePorts(ports);
             return ports.empty();
         },
         "JSAPI pexa_delegate_ its null"},
        {"GetCertChainDerData",
         [](PexaImpl& p) {
             // Failure shows twice, as false and as a chain left empty, so a caller that looks at
             // just one of them still sees it.
             std::vector<std::string> chain;
             return !p.GetCertChainDerData(chain, false) && chain.empty();
         },
         "get cert chain data failed, pexa_delegate_ is null"},
        {"Discard", [](PexaImpl& p) { return !p.Discard(); }, "Discard failed, pexa delegate is nullptr, pexa_id = " + id},
        {"Restore", [](PexaImpl& p) { return !p.Restore(); }, "Restore failed, pexa delegate is nullptr, pexa_id = " + id},
        {"ShouldVirtualKeyboardOverlay", [](PexaImpl& p) { return !p.ShouldVirtualKeyboardOverlay(); },
         "ShouldVirtualKeyboardOverlay pexa delegate is null"},
        {"CallH5Function",
         [](PexaImpl& p) {
             p.CallH5Function(1, 0, "f", {});
             return true;
         },
         "fail to call h5 function"},
        {"HasImages",
         [](PexaImpl& p) {
             // The callback is null here as well; the operation has to get as far as its log line
             // with neither callback nor delegate.
             p.HasImages(nullptr);
             return true;
         },
         "JSAPI HasImages pexa_delegate_ is null"},
        {"GetOriginalUrl", [](PexaImpl& p) { return p.GetOriginalUrl().empty(); }, "pexa_delegate_ is null"},
        {"GetWebId", [&](PexaImpl& p) { return p.GetWebId() == static_cast<int32_t>(p.GetPexaId()); }, ""},
        {"IsIncognitoMode", [](PexaImpl& p) { return !p.IsIncognitoMode(); }, ""},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a line logged by an earlier operation from
        // satisfying a later one, which matters as several texts are much alike.
        MIVO::testing::LogCapture log;
        EXPECT_TRUE(c.call(*pexa)) << c.operation;
        // With an empty line the log is not looked at, and the answer alone decides the case.
        if (!c.line.empty()) EXPECT_TRUE(HasLine(log.WaitFor(1), c.line)) << c.operation << ": " << c.line;
    }
}

TEST(WebViewObjectTest, TheDrawModeIsKeptWithoutDelegateAndTheDestroyCallbackRunsOnce)
{
    std::shared_ptr<PexaImpl> pexa = FailedView();
    ASSERT_TRUE(pexa);
    // The mode reads back as 1 though there is no delegate, so the view object holds it itself.
    pexa->SetDrawMode(1);
    EXPECT_EQ(pexa->GetDrawMode(), 1);
    std::vector<std::string> destroyed;
    pexa->RegisterDestroyCallback("view-a", [&](const std::string& name) { destroyed.push_back(name); });
    pexa->OnDestroy();
    // A second destroy must not run the callback again; an owner that frees something in it would
    // otherwise do so twice.
    pexa->OnDestroy();
    EXPECT_EQ(destroyed, std::vector<std::string>{"view-a"});
}

// The calls run back to back, inside the three-second window. Level 1 is heard as 2, the second
// view's 5 adds nothing, the first 0 is heard as 1 and its repeat adds nothing. The last 1 is
// heard as 2 again, because the pressure changed in between.
TEST(WebViewObjectTest, AMemoryLevelIsToldOncePerPressureWithinThreeSeconds)
{
    // Declared before the listener, which writes to it by reference and is destroyed first.
    std::vector<int> heard;
    base::MemoryPressureListener listener(
        [&](base::MemoryPressureListener::MemoryPressureLevel level) { heard.push_back(level); });
    std::shared_ptr<PexaImpl> first = FailedView();
    std::shared_ptr<PexaImpl> second = FailedView();
    // The last pressure is shared by every view: the second repeats it.
    first->NotifyMemoryLevel(1);
    second->NotifyMemoryLevel(5);
    first->NotifyMemoryLevel(0);
    first->NotifyMemoryLevel(0);
    second->NotifyMemoryLevel(1);
    EXPECT_EQ(heard, (std::vector<int>{2, 1, 2}));
}

TEST(WebViewObjectTest, AListenerGoneHearsNothing)
{
    int heard = 0;
    // Held by pointer so that it can be destroyed between two notices. The moderate one before the
    // reset counts; the critical one after it must reach nobody, or it would run a callback whose
    // listener is gone.
    auto listener = std::make_unique<base::MemoryPressureListener>(
        [&](base::MemoryPressureListener::MemoryPressureLevel) { ++heard; });
    base::MemoryPressureListener::NotifyMemoryPressure(base::MemoryPressureListener::MEMORY_PRESSURE_LEVEL_MODERATE);
    listener.reset();
    base::MemoryPressureListener::NotifyMemoryPressure(base::MemoryPressureListener::MEMORY_PRESSURE_LEVEL_CRITICAL);
    EXPECT_EQ(heard, 1);
}

// The first function registered with a valid id is the one that stays, and it hears changes
// between "no lock" and "some lock", not each lock. The tracker counts the locks for the whole
// process.
TEST(WebViewObjectTest, TheScreenOnFunctionIsTheFirstValidOneAndHearsTheFirstAndLastLock)
{
    std::shared_ptr<PexaImpl> pexa = FailedView();
    std::vector<bool> first, later;
    // A negative id is refused and must not take the place, or the function with id 3 would be
    // turned away as a late one.
    pexa->RegisterScreenLockFunction(-1, [&](bool on) { later.push_back(on); });
    pexa->RegisterScreenLockFunction(3, [&](bool on) { first.push_back(on); });
    pexa->RegisterScreenLockFunction(4, [&](bool on) { later.push_back(on); });
    // Unregistering does not take the function away: the locks below are still reported to it, and
    // the function with id 4 does not step in.
    pexa->UnRegisterScreenLockFunction(3);
    auto& tracker = PexaScreenLockTracker::Instance();
    tracker.Lock();
    // The count goes from 1 to 2 here and the function hears nothing. It hears true when the count
    // leaves 0 and false when it is back at 0, so two locks and two unlocks give one pair.
    tracker.Lock();
    tracker.UnLock();
    tracker.UnLock();
    tracker.UnLock();  // none held: nothing happens, the count stays 0
    EXPECT_EQ(first, (std::vector<bool>{true, false}));
    // This shows that the spare unlock left the count at 0. Had it dropped to -1, this lock would
    // only bring it to 0 and the second true would be absent.
    tracker.Lock();
    tracker.UnLock();
    EXPECT_EQ(first, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(later.empty());
}

// A web view that records what the frame asks of it.
class RecordingWebView : public MIVO::Pexa::FrameWebView {
public:
    // The offsets are whatever the test put in the fields; scrolling calls do not change them, so
    // each case computes from a known start.
    bool GetScrollOffset(float& x, float& y) override
    {
        x = offset_x;
        y = offset_y;
        return true;
    }
    // The horizontal maximum is a fixed 0, while the vertical one is set by the test. A maximum of
    // 0 stands for a page that fits its view.
    bool GetMaximumScrollOffset(float& x, float& y) override
    {
        x = 0;
        y = max_y;
        return true;
    }
    // Calls are kept as text in one list, so a test compares their kind, numbers and order at
    // once, and an unexpected extra call fails too.
    void SetScrollOffset(float x, float y) override { calls.push_back("set " + Text(x) + "," + Text(y)); }
    void SmoothScroll(int32_t x, int32_t y, int32_t ms) override
    {
        calls.push_back("smooth " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(ms));
    }
    void ZoomAbout(float factor, int32_t x, int32_t y) override
    {
        calls.push_back("zoom " + Text(factor) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void SetInitialPageScale(float scale) override { calls.push_back("initial " + Text(scale)); }
    void SetTextZoomFactor(float) override {}
    void SetOverscrollMode(int32_t) override {}
    // The point is ignored: the preset link, image and editable flag are returned for every
    // position.
    bool HitTest(float, float, std::string& link, std::string& image, bool& editable) override
    {
        link = hit_link;
        image = hit_image;
        editable = hit_editable;
        return true;
    }
    // Answers before it returns, so a test can read the result straight after asking the frame for
    // the image.
    void ContextMenuImage(std::function<void(bool has_node, Image image)> done) override
    {
        Image image;
        image.width = image_width;
        image.height = image_height;
        if (image_width > 0 && image_height > 0) {
            // Four bytes a pixel. The cast comes first so that the product is computed in size_t
            // and not in 32-bit int. A size of 0 or less leaves the pixels empty, which stands for
            // an element without a bitmap.
            image.bgra.assign(static_cast<size_t>(image_width) * image_height * 4, 0x7F);
        }
        image.extension = image_extension;
        done(menu_node, image);
    }
    static std::string Text(float v)
    {
        char buffer[32];
        // "%g" drops trailing zeros, so 70.0 is written as "70" and 1.5 as "1.5"; the expected
        // texts rely on that.
        std::snprintf(buffer, sizeof(buffer), "%g", v);
        return buffer;
    }
    float offset_x = 0;
    float offset_y = 0;
    float max_y = 0;
    std::string hit_link;
    std::string hit_image;
    bool hit_editable = false;
    bool menu_node = false;
    int32_t image_width = 0;
    int32_t image_height = 0;
    std::string image_extension;
    std::vector<std::string> calls;
};

TEST(RendererFrameTest, ScrollCallsMoveTheViewByTheirRules)
{
    // The offsets before the call, whether scrolling is allowed, and the full list of calls the
    // view must receive. An empty list means that the view must not be asked to move at all.
    struct Case {
        const char* name;
        float y;      // current offset
        float max_y;  // largest offset
        bool scrollable;
        std::function<void(CefFrameImpl&)> call;
        std::vector<std::string> expected;
    };
    // Smooth scrolls carry a target, not a distance: from 100, a page of 960 goes to 1060 in 750
    // ms and one of 240 to 340 in 500 ms. Already at the top, the call is still made, with
    // duration 0. ScrollBy(10, -30) from 0,100 sets 10,70. The zoom point 301,200 is halved to
    // 150,100, the odd value rounding down.
    const Case cases[] = {
        {"page down 960", 100, 5000, true, [](CefFrameImpl& f) { f.ScrollPageUpDown(false, true, 960); },
         {"smooth 0,1060 750"}},
        {"page down 240", 100, 5000, true, [](CefFrameImpl& f) { f.ScrollPageUpDown(false, true, 240); },
         {"smooth 0,340 500"}},
        {"to the top at the top", 0, 5000, true, [](CefFrameImpl& f) { f.ScrollPageUpDown(true, false, 960); },
         {"smooth 0,0 0"}},
        {"to the bottom", 100, 1060, true, [](CefFrameImpl& f) { f.ScrollPageUpDown(false, false, 960); },
         {"smooth 0,1060 750"}},
        {"to the bottom of a page that cannot scroll", 0, 0, true,
         [](CefFrameImpl& f) { f.ScrollPageUpDown(false, false, 960); }, {}},
        {"scroll by", 100, 5000, true, [](CefFrameImpl& f) { f.ScrollBy(10, -30); }, {"set 10,70"}},
        {"slide", 0, 5000, true, [](CefFrameImpl& f) { f.SlideScroll(1000, 0); }, {"smooth 138,0 600"}},
        {"scrolling off", 100, 5000, false, [](CefFrameImpl& f) { f.ScrollTo(0, 500); }, {}},
        {"zoom is not scrolling", 100, 5000, false, [](CefFrameImpl& f) { f.ZoomBy(1.5f, 301, 200); },
         {"zoom 1.5 150,100"}},
        {"initial scale", 0, 0, true, [](CefFrameImpl& f) { f.SetInitialScale(2); }, {"initial 2"}},
    };
    for (const Case& c : cases) {
        // A new view for each case, so the recorded calls hold nothing from the one before.
        auto view = std::make_shared<RecordingWebView>();
        view->offset_y = c.y;
        view->max_y = c.max_y;
        CefFrameImpl frame(view);
        // Set before the call, since it decides whether ScrollTo gets through. The zoom case runs
        // with it off and must still reach the view.
        frame.SetScrollable(c.scrollable);
        c.call(frame);
        EXPECT_EQ(view->calls, c.expected) << c.name;
    }
    CefFrameImpl without_view(nullptr);
    without_view.ScrollTo(1, 2);  // logged and dropped
    // The sign of the distance does not matter: 960 up takes as long as 960 down.
    EXPECT_EQ(CefFrameImpl::PageScrollDuration(-960), 750);
}

// Two parts: how link, image and editable flag become one type and its extra text, and how the
// result of a tap is protected from the focus change that the tap itself brings.
TEST(RendererFrameTest, HitDataIsClassifiedAndATapOutlivesTheFocusItCauses)
{
    // The first match decides. A javascript link, in any letter case, gives no link type and hides
    // an image, but an editable field still gives 9. An image beats a mailto link and gives 8. The
    // tel, geo and mailto texts lose their prefix and are percent-decoded, so "tel:%2B123" yields
    // "+123", while the malformed "%zz" stays as it is.
    struct Case {
        const char* link;
        const char* image;
        bool editable;
        int32_t type;
        const char* extra;
    } cases[] = {
        {"tel:%2B123", "", false, 2, "+123"},
        {"geo:0,0?q=1600%20Amphitheatre", "", false, 3, "1600 Amphitheatre"},
        {"mailto:a%40b.test", "", false, 4, "a@b.test"},
        {"mailto:a@b.test", "https://i.test/x.png", false, 8, "https://i.test/x.png"},
        {"", "https://i.test/x.png", false, 5, "https://i.test/x.png"},
        {"https://l.test/", "", false, 7, "https://l.test/"},
        {"javascript:void(0)", "", false, 0, ""},
        {"JavaScript:go()", "https://i.test/x.png", false, 0, ""},
        {"javascript:go()", "", true, 9, ""},
        {"", "", true, 9, ""},
        {"tel:%zz", "", false, 2, "%zz"},
        {"", "", false, 0, ""},
    };
    for (const Case& c : cases) {
        MIVO::Pexa::HitData hit = ClassifyHit(c.link, c.image, c.editable);
        EXPECT_EQ(hit.type, c.type) << c.link << " " << c.image;
        EXPECT_EQ(hit.extra, c.extra) << c.link << " " << c.image;
    }
    auto view = std::make_shared<RecordingWebView>();
    // With no link and no image preset, the tap is classified as an editable field, type 9.
    view->hit_editable = true;
    CefFrameImpl frame(view);
    frame.SendHitEvent(10.7f, 20.2f, 0, 0);
    frame.OnFocusedElementChanged(true, "https://l.test/", "", false);  // the tap's own focus
    EXPECT_EQ(frame.GetHitData().type, 9);
    // The first focus change after the tap was passed over, leaving 9. This second, identical one
    // is taken as a real move of the focus, and its link gives 7.
    frame.OnFocusedElementChanged(true, "https://l.test/", "", false);
    EXPECT_EQ(frame.GetHitData().type, 7);
}

TEST(RendererFrameTest, ContextImagesOverAKibibyteASideShrinkUnlessMemoryIsLarge)
{
    // Counted in KiB: 0x200000 is 2097152, and times 1024 that makes 2 GiB.
    constexpr int64_t k2GiB = 0x200000;
    struct Case {
        int64_t memory_kib;
        int32_t width, height;
        int32_t sent_width, sent_height;
    } cases[] = {
        {k2GiB, 2000, 500, 1024, 256},      // exactly 2 GiB is not above it
        {k2GiB + 1, 2000, 500, 2000, 500},
        {-1, 2000, 500, 1024, 256},         // unknown memory counts as small
        {k2GiB, 1024, 1024, 1024, 1024},
        {k2GiB, 500, 3000, 170, 1024},
        {k2GiB, 3000, 6000, 512, 1024},     // both rules, width first
        {k2GiB, -4, 2000, 0, 1024},
    };
    for (const Case& c : cases) {
        // ContextImageSize changes its arguments in place, so it works on copies and the case
        // keeps its input for the failure message.
        int32_t width = c.width, height = c.height;
        CefFrameImpl::ContextImageSize(c.memory_kib, width, height);
        EXPECT_EQ(width, c.sent_width) << c.memory_kib << " " << c.width << "x" << c.height;
        EXPECT_EQ(height, c.sent_height) << c.memory_kib << " " << c.width << "x" << c.height;
    }

    MIVO::Pexa::InstallLogSink();
    MIVO::testing::LogCapture log;
    auto view = std::make_shared<RecordingWebView>();
    CefFrameImpl frame(view);
    std::vector<MIVO::Pexa::ContextNodeImage> answers;
    // Adds each answer to the list, so the order of the calls below is the index used in the
    // checks.
    auto keep = [&](const MIVO::Pexa::ContextNodeImage& image) { answers.push_back(image); };
    base::SysInfo::SetTotalPhysicalMemoryKBForTesting(0);  // the query fails
    frame.GetImageForContextNode(keep);                    // no menu node: the "no image" answer
    // Exactly 2 GiB, so the shrinking still applies. The failed query before this was not
    // remembered, or the frame would never learn the real size.
    base::SysInfo::SetTotalPhysicalMemoryKBForTesting(k2GiB);
    view->menu_node = true;
    view->image_width = 2000;
    view->image_height = 500;
    view->image_extension = "png";
    frame.GetImageForContextNode(keep);  // the memory is asked again
    // At 4 GiB the picture would go out at full size. It is still cut to 1024 wide, which shows
    // that the frame uses the amount it learned on the call before.
    base::SysInfo::SetTotalPhysicalMemoryKBForTesting(k2GiB * 2);
    frame.GetImageForContextNode(keep);  // and kept once known
    view->image_width = 0;
    frame.GetImageForContextNode(keep);  // an element without bitmap
    // Changed before the ASSERT below, which leaves the test when it fails and would otherwise
    // leave the 4 GiB value in place for later tests.
    base::SysInfo::SetTotalPhysicalMemoryKBForTesting(-1);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_FALSE(answers[0].has_image);
    EXPECT_TRUE(HasLine(log.WaitFor(1), "Get sys meminfo failed"));
    EXPECT_EQ(answers[1].width, 1024);
    EXPECT_EQ(answers[1].height, 256);
    // The pixels must be resampled along with the reported size: 1024 * 256 * 4 = 1048576 bytes,
    // not the 4000000 of the 2000x500 source.
    EXPECT_EQ(answers[1].bgra.size(), 1024u * 256 * 4);
    // The view gave "png"; the frame puts the dot in front.
    EXPECT_EQ(answers[1].extension, ".png");
    EXPECT_EQ(answers[2].width, 1024);
    // An element without a bitmap still counts as an image, with width 0 and no pixels. That
    // differs from the first answer, where there was no menu node.
    EXPECT_TRUE(answers[3].has_image);
    EXPECT_TRUE(answers[3].bgra.empty());
    EXPECT_EQ(answers[3].width, 0);

    CefFrameImpl without_view(nullptr);
    // Without a view the callback is not run at all, so the count stays at four and the log line
    // is the one sign of the call.
    without_view.GetImageForContextNode(keep);
    EXPECT_EQ(answers.size(), 4u);
    EXPECT_TRUE(HasLine(log.WaitFor(1), "GetImageForContextNode frame is nullptr"));
}

// Gives each test a new, empty directory, so that the names found free depend on nothing but the
// files the test itself creates.
class ArchiveDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it chose.
        char name[] = "/tmp/web_archive_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        // The closing slash is part of the stored path: Touch and the expected results append file
        // names directly.
        dir_ = std::string(name) + "/";
    }
    void TearDown() override
    {
        // FTW_DEPTH visits the contents before their directory, since remove fails on a directory
        // that is not empty. FTW_PHYS keeps the walk from following symbolic links out of the
        // tree.
        nftw(dir_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 8,
             FTW_DEPTH | FTW_PHYS);
    }
    void Touch(const std::string& name)
    {
        // An empty file is enough, as the naming looks at whether the name exists. A failed ASSERT
        // here ends this helper and not the calling test.
        FILE* file = std::fopen((dir_ + name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    std::string dir_;
};

TEST_F(ArchiveDirectory, AutoNamesTakeTheFirstFreeCandidate)
{
    // The query and the fragment are left out of the name; the last part of the path is kept with
    // its own extension and ".mht" added.
    EXPECT_EQ(CefBrowserHostBase::AutoArchivePath(dir_, "https://a.test/d/page.html?q=1#f"), dir_ + "page.html.mht");
    Touch("page.html.mht");
    EXPECT_EQ(CefBrowserHostBase::AutoArchivePath(dir_, "https://a.test/d/page.html"), dir_ + "page.html-0.mht");
    // A URL whose path ends in a slash has no last part and falls back to "index". An empty URL
    // gives an empty path, which callers must treat as "no name".
    EXPECT_EQ(CefBrowserHostBase::AutoArchivePath(dir_, "https://a.test/"), dir_ + "index.mht");
    EXPECT_EQ(CefBrowserHostBase::AutoArchivePath(dir_, ""), "");
    Touch("index.mht");
    // Takes the suffixes 0 to 99. With the plain index.mht, 101 names are then in use, and the
    // search gives up with an empty path instead of trying 100.
    for (int n = 0; n < 100; ++n) Touch("index-" + std::to_string(n) + ".mht");
    EXPECT_EQ(CefBrowserHostBase::AutoArchivePath(dir_, "https://a.test/"), "");
}

}  // namespace

namespace {

using MIVO::Pexa::BackgroundModeAdapter;
using MIVO::Pexa::BackgroundTaskAdapter;

// Reads the adapter's process-wide list of running modes, so it sees what was really requested and
// not what the policy believes.
bool AudioHeld()
{
    for (BackgroundModeAdapter mode : BackgroundTaskAdapter::RunningModes()) {
        if (mode == BackgroundModeAdapter::AUDIO_PLAYBACK) return true;
    }
    return false;
}

class PolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph_ = std::make_unique<performance_manager::Graph>();
        // The policy is created in a task on the graph, where its page events are handled too.
        // Steps posted later find it in place.
        graph_->PostTask([](performance_manager::Graph* graph) { MIVO::Pexa::BackgroundTaskPolicy::Create(graph); });
    }
    void TearDown() override
    {
        // The graph goes first, so that no policy event can request running again after the check
        // below. Anything still held is then given back, or the next test would start with it.
        graph_.reset();
        if (AudioHeld()) BackgroundTaskAdapter::RequestBackgroundRunning(false, BackgroundModeAdapter::AUDIO_PLAYBACK);
    }
    // Runs step, then reports whether background running is held.
    bool After(const std::function<void()>& step)
    {
        step();
        // Page changes are posted to the graph. Flushing waits until they are handled; without it
        // AudioHeld could read the state from before the step.
        graph_->Flush();
        return AudioHeld();
    }
    // Made before the graph's thread starts: a capture sets the environment,
    // which that thread reads as it logs.
    MIVO::testing::LogCapture log_;
    std::unique_ptr<performance_manager::Graph> graph_;
};

// Follows one page through its states. Running is held while the page is hidden and has playing
// media or sound; hiding alone is not enough, and showing the page ends it whatever still plays.
TEST_F(PolicyTest, BackgroundRunningFollowsHiddenPagesThatPlay)
{
    MIVO::testing::LogCapture& log = log_;
    int64_t page = graph_->AddPage();
    EXPECT_FALSE(After([&] { graph_->SetVisible(page, false); }));
    EXPECT_TRUE(After([&] { graph_->SetMediaPlaying(page, true); }));
    // Sound on top of playing media changes nothing that is held. Steps like this one account for
    // the "no change" line checked below.
    EXPECT_TRUE(After([&] { graph_->SetAudible(page, true); }));
    EXPECT_TRUE(After([&] { graph_->SetMediaPlaying(page, false); }));  // the sound keeps it
    EXPECT_FALSE(After([&] { graph_->SetVisible(page, true); }));
    std::vector<MIVO::testing::LogRecord> records = log.Take();
    EXPECT_TRUE(HasLine(records, "[BGTASKPOLICY] request bg task success, reason: 0"));
    EXPECT_TRUE(HasLine(records, "[BGTASKPOLICY] request bg task success, reason: 1"));
    EXPECT_TRUE(HasLine(records, "[BGTASKPOLICY] no change"));
    // The sound was never stopped, so hiding the page again is enough to hold running; ending the
    // sound then removes the last reason.
    EXPECT_TRUE(After([&] { graph_->SetVisible(page, false); }));
    EXPECT_FALSE(After([&] { graph_->SetAudible(page, false); }));
}

TEST_F(PolicyTest, APageThatGoesTakesItsShareWithIt)
{
    // Left as created, this page counts as visible. While it is there, the other page's hidden
    // playback does not hold background running, because one visible page is enough to prevent it.
    int64_t shown = graph_->AddPage();
    int64_t playing = graph_->AddPage();
    EXPECT_FALSE(After([&] {
        graph_->SetVisible(playing, false);
        graph_->SetMediaPlaying(playing, true);
    }));
    EXPECT_TRUE(After([&] { graph_->RemovePage(shown); }));  // its visibility went with it
    // The page is removed while its media is still marked as playing. If its share stayed in the
    // count, running would be held for a page that no longer exists.
    EXPECT_FALSE(After([&] { graph_->RemovePage(playing); }));  // so did its media
}

}  // namespace

namespace {

using Client = MIVO::Pexa::CefTouchSelectionControllerClientOSR;

TEST(TouchSelectionTest, QuickMenuCommandsFollowTheFieldAndTheClipboard)
{
    auto only = [](std::vector<std::string> formats) {
        return [formats](const std::string& mime) {
            return std::find(formats.begin(), formats.end(), mime) != formats.end();
        };
    };
    // Each case compares the whole set of flags, so a command offered by mistake fails as surely
    // as one left out.
    struct Case {
        const char* name;
        Client::FieldState field;
        std::vector<std::string> clipboard;
        int flags;
    };
    // The field's number decides most. Page text (0) gets no cut or paste even with text on the
    // clipboard, and a password field (2) gets neither cut nor copy despite its selection. A PNG
    // offers paste in content-editable (15) but not in a text field (1). Select-all goes away when
    // an editable field is empty.
    const Case cases[] = {
        {"page text with a selection", {0, "sel", ""}, {"text/plain"}, Client::kEllipsis | Client::kCopy | Client::kSelectAll},
        {"password field", {2, "sel", "secret"}, {"text/plain"},
         Client::kEllipsis | Client::kPaste | Client::kSelectAll},
        {"password field, empty clipboard", {2, "sel", "secret"}, {}, Client::kEllipsis | Client::kSelectAll},
        {"text field", {1, "sel", "abc"}, {},
         Client::kEllipsis | Client::kCut | Client::kCopy | Client::kSelectAll},
        {"empty text field, only a PNG", {1, "", ""}, {"image/png"}, Client::kEllipsis},
        {"content-editable, only a PNG", {15, "", "x"}, {"image/png"},
         Client::kEllipsis | Client::kPaste | Client::kSelectAll},
        {"content-editable, only HTML", {15, "", ""}, {"text/html"}, Client::kEllipsis | Client::kPaste},
    };
    for (const Case& c : cases) EXPECT_EQ(Client::MenuFlags(c.field, only(c.clipboard)), c.flags) << c.name;
}

TEST(TouchSelectionTest, AHandleMoveTooSoonAfterTheLastTouchesNothing)
{
    MIVO::Pexa::InstallLogSink();
    logging::LogSeverity level = logging::GetMinLogLevel();
    // The dropped move is reported in the log, so the level is lowered to let that line through.
    // The old level is process-wide and is put back at the end.
    logging::SetMinLogLevel(logging::LOGGING_DEBUG);
    MIVO::testing::LogCapture log;
    auto now = std::chrono::steady_clock::now();
    int updates = 0, refreshes = 0;
    Client::Hooks hooks;
    hooks.update_menu = [&] { ++updates; };
    hooks.refresh_handles = [&](bool) { ++refreshes; };
    // The clock is a function that reads the local variable, so the test moves time by adding to
    // it and needs no sleeping.
    Client client(hooks, [&] { return now; });
    client.OnSelectionEvent(1);
    EXPECT_EQ(updates, 1);
    now += std::chrono::milliseconds(200);
    // Only 200 ms after the last move: neither the menu nor the handles are updated, and both
    // counts stay at 1.
    client.OnSelectionEvent(1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(HasLine(log.Take(), "Current Selection Handle Move Event Is Invalid"));
    // The time limit does not apply to event 6: after 50 ms as after 500 ms it updates the menu,
    // which takes the count from 1 to 3.
    for (int gap : {50, 500}) {
        now += std::chrono::milliseconds(gap);
        client.OnSelectionEvent(6);
    }
    EXPECT_EQ(updates, 3);
    // While a handle is dragged the moves only refresh the handles.
    client.OnSelectionEvent(3);
    now += std::chrono::milliseconds(500);
    // Late enough to be accepted, but event 3 has started a drag, so the menu count stays at 3.
    // Event 4 ends the drag.
    client.OnSelectionEvent(1);
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(client.handle_drag_in_progress());
    client.OnSelectionEvent(4);
    EXPECT_FALSE(client.handle_drag_in_progress());
    logging::SetMinLogLevel(level);
}

TEST(TouchSelectionTest, HandlesShownAfterAContextMenuRequestShowTheMenuOnce)
{
    bool requested = true;
    int shown = 0;
    Client::Hooks hooks;
    // The request lives with the page and is asked for on each event. Accepting the menu clears
    // it, which is why the second event 5 shows nothing. Without that, every report of visible
    // handles would open the menu again.
    hooks.context_menu_requested = [&] { return requested; };
    hooks.show_quick_menu = [&] {
        ++shown;
        requested = false;  // an accepted menu clears the page's request
    };
    Client client(hooks);
    client.OnSelectionEvent(5);
    client.OnSelectionEvent(5);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(client.quick_menu_requested());
}

// Plays the embedder: it records where and how large the menu was asked to be, and accepts or
// refuses it as the test sets.
class QuickMenuHandler : public CefContextMenuHandler {
public:
    bool RunQuickMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefPoint& location, const CefSize& size,
                      int flags, CefRefPtr<CefRunQuickMenuCallback>) override
    {
        at = location;
        extent = size;
        shown_flags = flags;
        // True tells the client that the menu is shown; on false the client must leave its showing
        // state clear.
        return accept;
    }
    void OnQuickMenuDismissed(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) override { ++dismissed; }
    bool accept = true;
    CefPoint at;
    CefSize extent;
    int shown_flags = 0;
    int dismissed = 0;
    IMPLEMENT_REFCOUNTING(QuickMenuHandler);
};

TEST(TouchSelectionTest, TheMenuSitsOnTheVisiblePartOfTheSelection)
{
    CefRefPtr<QuickMenuHandler> handler = new QuickMenuHandler();
    Client client(Client::Hooks{});
    // The selection covers x from -10 to 40 and y from 20 to 420. Cut to the 300x200 view, that
    // leaves 0 to 40 and 20 to 200, so the menu gets the origin 0,20 and the size 40x180. The
    // flags pass through unchanged.
    EXPECT_TRUE(client.ShowQuickMenu(handler, nullptr, nullptr, CefRect(-10, 20, 50, 400), CefSize(300, 200), 5, nullptr));
    EXPECT_EQ(handler->at.x, 0);
    EXPECT_EQ(handler->at.y, 20);
    EXPECT_EQ(handler->extent.width, 40);
    EXPECT_EQ(handler->extent.height, 180);
    EXPECT_EQ(handler->shown_flags, 5);
    EXPECT_TRUE(client.menu_showing());
    client.HideQuickMenu(handler, nullptr, nullptr);
    // Hiding again with no menu showing must not send a second dismissal; the handler counts one.
    client.HideQuickMenu(handler, nullptr, nullptr);
    EXPECT_EQ(handler->dismissed, 1);
    // A refused menu leaves the showing flag clear.
    handler->accept = false;
    // The rectangle lies wholly inside the view, so it is the handler's refusal alone that makes
    // this return false.
    EXPECT_FALSE(client.ShowQuickMenu(handler, nullptr, nullptr, CefRect(0, 0, 10, 10), CefSize(300, 200), 1, nullptr));
    EXPECT_FALSE(client.menu_showing());
    EXPECT_FALSE(client.quick_menu_shown());
}

TEST(TouchSelectionTest, TheClipboardIsAskedOnThePasteboard)
{
    MIVO::Pexa::PasteBoardClientAdapter* pasteboard = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetPasteBoard();
    ASSERT_NE(pasteboard, nullptr);
    // One record with HTML alone, so the format check must tell the type that is present from a
    // known type that is absent and from one such as application/zip.
    std::shared_ptr<MIVO::Pexa::PasteDataRecordAdapter> html = MIVO::Pexa::PasteDataRecordAdapter::NewRecord("text/html");
    ASSERT_TRUE(html);
    html->SetHtmlText(std::make_shared<std::string>("<b>x</b>"));
    pasteboard->SetPasteData({html});
    ui::ClipboardMIVO clipboard;
    const ui::ClipboardBuffer buffer = ui::ClipboardBuffer::kCopyPaste;
    EXPECT_TRUE(clipboard.IsFormatAvailable("text/html", buffer));
    EXPECT_FALSE(clipboard.IsFormatAvailable("image/png", buffer));
    EXPECT_FALSE(clipboard.IsFormatAvailable("application/zip", buffer));
    pasteboard->Clear();
    // The pasteboard's change notice marks the snapshot stale.
    for (int i = 0; i < 200 && clipboard.IsFormatAvailable("text/html", buffer); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The notice may arrive on another thread, so the loop above polls for up to 200 * 10 ms = 2
    // seconds and stops as soon as the format is gone. This check fails if the snapshot is still
    // the old one by then.
    EXPECT_FALSE(clipboard.IsFormatAvailable("text/html", buffer));
}

}  // namespace

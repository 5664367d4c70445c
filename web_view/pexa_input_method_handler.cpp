#include "pexa_input_method_handler.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "base/logging.h"
#include "include/cef_task.h"
#include "mivo_adapter_helper.h"
#include "service_adapters.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr uint32_t kNoRange = UINT32_MAX;  // the framework's (-1, -1)

int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::atomic<int32_t> PexaInputMethodHandler::last_attached_id_{0};

// What the adapter calls, on the input method's thread. It owns nothing:
// the handler's last reference never goes on that thread (it would take
// the adapter down inside the adapter's own call). The handler detaches it
// before it goes; a call in flight finishes first (a query within 1 s).
class PexaInputMethodHandler::Listener : public IMFTextListenerAdapter {
public:
    explicit Listener(PexaInputMethodHandler* handler) : handler_(handler) {}
    void Detach()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = nullptr;
    }
    void InsertText(const std::u16string& text) override { Call([&](auto& h) { h.InsertText(text); }); }
    void DeleteForward(int32_t length) override { Call([&](auto& h) { h.DeleteForward(length); }); }
    void DeleteBackward(int32_t length) override { Call([&](auto& h) { h.DeleteBackward(length); }); }
    void SendKeyEventFromInputMethod() override { Call([](auto& h) { h.SendKeyEventFromInputMethod(); }); }
    void SendKeyboardStatus(const IMFAdapterKeyboardStatus& status) override
    {
        Call([&](auto& h) { h.KeyboardStatusChanged(static_cast<int32_t>(status)); });
    }
    void SendFunctionKey(int32_t key) override { Call([&](auto& h) { h.PressFunctionKey(key); }); }
    void SetKeyboardStatus(bool shown) override { Call([&](auto& h) { h.KeyboardShownChanged(shown); }); }
    void MoveCursor(int32_t direction) override { Call([&](auto& h) { h.MoveCursor(direction); }); }
    void HandleSetSelection(int32_t, int32_t) override {}
    void HandleExtendAction(int32_t) override {}
    void HandleSelect(int32_t, int32_t) override {}
    int32_t GetTextIndexAtCursor() override
    {
        int32_t index = 0;
        Call([&](auto& h) { index = h.GetTextIndexAtCursor(); });
        return index;
    }
    std::u16string GetLeftTextOfCursor(int32_t number) override
    {
        std::u16string text;
        Call([&](auto& h) { text = h.GetLeftTextOfCursor(number); });
        return text;
    }
    std::u16string GetRightTextOfCursor(int32_t number) override
    {
        std::u16string text;
        Call([&](auto& h) { text = h.GetRightTextOfCursor(number); });
        return text;
    }

private:
    template <typename F>
    void Call(F f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handler_) f(*handler_);
    }
    std::mutex mutex_;
    PexaInputMethodHandler* handler_;
};

PexaInputMethodHandler::PexaInputMethodHandler()
    : inputmethod_adapter_(MivoAdapterHelper::GetInstance()->CreateIMFAdapter())
{
    if (!inputmethod_adapter_) LOG(ERROR) << "inputmethod_adapter_ create failed";
}

PexaInputMethodHandler::~PexaInputMethodHandler()
{
    // No listener call reaches this object from here on; then the adapter
    // ends the platform's calls.
    if (listener_) listener_->Detach();
    if (inputmethod_adapter_) inputmethod_adapter_->Close();
    inputmethod_adapter_.reset();
}

int32_t PexaInputMethodHandler::TextInputType(int32_t input_mode)
{
    switch (input_mode) {
        case 2: return 7;
        case 3: return 0;
        case 4: return 5;
        case 5: return 2;
        case 6: return 3;
        case 7: return 6;
        default: return 0;
    }
}

CefRefPtr<CefBrowserHost> PexaInputMethodHandler::Host()
{
    std::lock_guard<std::mutex> lock(browser_lock_);
    return browser_ ? browser_->GetHost() : nullptr;
}

void PexaInputMethodHandler::PostToUi(std::function<void(PexaInputMethodHandler*)> task)
{
    // A weak reference, taken on the UI thread: a strong one made here could
    // be the last and take the handler down on the input method's thread.
    // A handler gone by then drops the edit with it.
    std::weak_ptr<PexaInputMethodHandler> weak = weak_from_this();
    CefPostTask(TID_UI, [weak, task] {
        if (std::shared_ptr<PexaInputMethodHandler> self = weak.lock()) task(self.get());
    });
}

IMFAdapterCursorInfo PexaInputMethodHandler::CursorInfo(double offset_x, double offset_y) const
{
    double r = device_pixel_ratio_;
    IMFAdapterCursorInfo info;
    info.left = offset_x + r * (static_cast<double>(cursor_x_) + cursor_width_);
    info.top = offset_y + r * cursor_y_;
    info.width = r * cursor_width_;
    info.height = r * cursor_height_;
    return info;
}

IMFAdapterTextConfig PexaInputMethodHandler::Config() const
{
    IMFAdapterTextConfig config;
    config.inputAttribute.inputPattern = text_input_type_;
    config.inputAttribute.enterKeyType = 6;
    config.cursorInfo = CursorInfo(offset_x_, offset_y_);
    return config;
}

void PexaInputMethodHandler::LogCursor(const char* where, const IMFAdapterCursorInfo& info) const
{
    LOG(DEBUG) << where << " cursorInfo.left = " << info.left << ", cursorInfo.top = " << info.top
               << ", cursorInfo.width = " << info.width << ", cursorInfo.height = " << info.height;
}

void PexaInputMethodHandler::Attach(CefRefPtr<CefBrowser> browser, bool show_keyboard, int32_t input_mode)
{
    show_keyboard_ = show_keyboard;
    text_input_type_ = TextInputType(input_mode);
    composition_text_.clear();
    {
        std::lock_guard<std::mutex> lock(browser_lock_);
        browser_ = browser;
    }
    if (!inputmethod_adapter_) {
        LOG(ERROR) << "inputmethod_adapter_ is nullptr";
        return;
    }
    if (!listener_) listener_ = std::make_shared<Listener>(this);
    IMFAdapterTextConfig config = Config();
    LogCursor("PexaInputMethodHandler::Attach", config.cursorInfo);
    if (!show_keyboard && attached_) {
        LOG(ERROR) << "do not need attach";
        return;
    }
    if (!inputmethod_adapter_->Attach(listener_, show_keyboard, config)) {
        LOG(ERROR) << "inputmethod_adapter_ attach failed";
        return;
    }
    attached_ = true;
    last_attached_id_ = pexa_id_;
    if (focus_status_ && has_cursor_rect_) inputmethod_adapter_->OnCursorUpdate(config.cursorInfo);
}

void PexaInputMethodHandler::ShowTextInput() { LOG(INFO) << "PexaInputMethodHandler::ShowTextInput"; }

void PexaInputMethodHandler::HideTextInput(int32_t pexa_id, int32_t hide_type)
{
    if (!inputmethod_adapter_) {
        LOG(ERROR) << "inputmethod_adapter_ is nullptr";
        return;
    }
    if (attached_) {
        int32_t last = last_attached_id_.load();
        if (last == 0 || hide_type == 0 || last == pexa_id) {
            LOG(INFO) << "need to hide text input, hidetype = " << hide_type;
            inputmethod_adapter_->HideTextInput();
            inputmethod_adapter_->Close();
        }
        last_hide_time_ns_ = SteadyNowNs();
        attached_ = false;
        if (hide_type == 1) reattach_on_focus_ = true;
        if (hide_type == 2) reattach_on_continue_ = true;
        return;
    }
    LOG(INFO) << "keyboard is not attach";
    if (hide_type == 2) {
        int64_t diff = SteadyNowNs() - last_hide_time_ns_;
        if (diff < kReattachWindowNs) {
            reattach_on_continue_ = true;
            LOG(INFO) << "set isNeedReattachOncontinue_ flag, diff = " << diff / 1000000 << "ms";
        }
    } else {
        LOG(INFO) << "not from switch front and background, ingnore";
    }
}

bool PexaInputMethodHandler::Reattach(int32_t pexa_id, int32_t type)
{
    pexa_id_ = pexa_id;
    if (type == 0) {
        if (!reattach_on_focus_ || !editable_node_) {
            LOG(INFO) << "ReAttchOnfocus, don't need reattach input method";
            return false;
        }
        reattach_on_focus_ = false;
    } else {
        if (!reattach_on_continue_ || !editable_node_) {
            LOG(INFO) << "don't need reattach input method";
            return false;
        }
        reattach_on_continue_ = false;
    }
    LOG(INFO) << "need to reattach input method, show_keyboard_ = " << show_keyboard_
              << ",     reattach type = " << type;
    composition_text_.clear();
    if (!listener_) listener_ = std::make_shared<Listener>(this);
    if (!inputmethod_adapter_) {
        LOG(ERROR) << "inputmethod_adapter_ is nullptr";
        return false;
    }
    if (show_keyboard_ || attached_) {
        IMFAdapterTextConfig config = Config();
        if (!show_keyboard_) {
            LOG(ERROR) << "do not need attach";
            return true;
        }
        if (!inputmethod_adapter_->Attach(listener_, show_keyboard_, config)) {
            LOG(ERROR) << "inputmethod_adapter_ attach failed";
            return false;
        }
        attached_ = true;
        last_attached_id_ = pexa_id;
        return show_keyboard_;
    }
    inputmethod_adapter_->HideTextInput();
    inputmethod_adapter_->Close();
    return false;
}

void PexaInputMethodHandler::OnCursorUpdate(const CefRect& rect)
{
    cursor_x_ = rect.x;
    cursor_y_ = rect.y;
    cursor_width_ = rect.width;
    cursor_height_ = rect.height;
    has_cursor_rect_ = true;
    if (!focus_status_ || !inputmethod_adapter_) return;
    IMFAdapterCursorInfo info = CursorInfo(offset_x_, offset_y_);
    LogCursor("PexaInputMethodHandler::OnCursorUpdate", info);
    inputmethod_adapter_->OnCursorUpdate(info);
}

void PexaInputMethodHandler::SetScreenOffSet(double x, double y)
{
    if (focus_status_ && has_cursor_rect_ && (x != offset_x_ || y != offset_y_) && inputmethod_adapter_) {
        IMFAdapterCursorInfo info = CursorInfo(x, y);
        LogCursor("PexaInputMethodHandler::SetScreenOffSet", info);
        inputmethod_adapter_->OnCursorUpdate(info);
    }
    offset_x_ = x;
    offset_y_ = y;
}

void PexaInputMethodHandler::SetFocusStatus(bool focused)
{
    if (focused && has_cursor_rect_ && inputmethod_adapter_) {
        IMFAdapterCursorInfo info = CursorInfo(offset_x_, offset_y_);
        LogCursor("PexaInputMethodHandler::SetFocusStatus", info);
        inputmethod_adapter_->OnCursorUpdate(info);
    }
    focus_status_ = focused;
}

void PexaInputMethodHandler::OnEditableChanged(bool editable) { editable_node_ = editable; }

bool PexaInputMethodHandler::IsEditable()
{
    LOG(INFO) << "PexaInputMethodHandler is_editable_node_ = " << editable_node_;
    return editable_node_;
}

void PexaInputMethodHandler::OnTextSelectionChanged(CefRefPtr<CefBrowser> browser,
                                                    const std::u16string& selected_text, const CefRange& range)
{
    if (composing_ && !composition_text_.empty() && browser && browser->GetHost()) {
        browser->GetHost()->ImeFinishComposingText(false);
    }
    selected_text_ = selected_text;
    composing_ = false;
    {
        std::lock_guard<std::mutex> lock(pending_lock_);
        selection_begin_ = static_cast<int32_t>(std::min<uint32_t>(range.from, INT32_MAX));
        selection_end_ = static_cast<int32_t>(std::min<uint32_t>(range.to, INT32_MAX));
    }
    composition_text_.clear();
}

void PexaInputMethodHandler::OnSelectionChanged(const std::u16string& text, const CefRange& range)
{
    {
        std::lock_guard<std::mutex> lock(pending_lock_);
        surrounding_text_ = text;
    }
    if (inputmethod_adapter_) {
        inputmethod_adapter_->OnSelectionChange(text, static_cast<int>(std::min<uint32_t>(range.from, INT32_MAX)),
                                                static_cast<int>(std::min<uint32_t>(range.to, INT32_MAX)));
    }
    std::lock_guard<std::mutex> lock(pending_lock_);
    if (pending_edits_ > 0) {
        if (--pending_edits_ == 0) {
            LOG(INFO) << "OnSelectionChanged notify_all";
            pending_signal_.notify_all();
        }
    } else {
        LOG(INFO) << "OnSelectionChanged do not need notify_all";
    }
}

void PexaInputMethodHandler::SendKey(CefRefPtr<CefBrowserHost> host, cef_key_event_type_t type, const KeySpec& key)
{
    CefKeyEvent event;
    event.type = type;
    event.windows_key_code = key.windows_key_code;
    event.native_key_code = key.native_key_code;
    event.character = key.character;
    event.unmodified_character = key.character;
    host->SendKeyEvent(event);
}

void PexaInputMethodHandler::SendDeleteSequence(CefRefPtr<CefBrowserHost> host, const KeySpec& key,
                                                int32_t repetitions)
{
    for (int32_t i = 0; i < repetitions; ++i) {
        SendKey(host, KEYEVENT_RAWKEYDOWN, key);
        SendKey(host, KEYEVENT_CHAR, key);
    }
    SendKey(host, KEYEVENT_KEYUP, key);
}

void PexaInputMethodHandler::InsertText(const std::u16string& text)
{
    if (text == u"\n") return;  // Enter comes as a function key
    if (text.empty()) {
        LOG(ERROR) << "insert text empty!";
        return;
    }
    if (!Host()) return;
    PostToUi([text](PexaInputMethodHandler* self) {
        CefRefPtr<CefBrowserHost> host = self->Host();
        if (!host) return;
        {
            std::lock_guard<std::mutex> lock(self->pending_lock_);
            ++self->pending_edits_;
        }
        static const KeySpec kInsert{229, 0, 0};
        self->SendKey(host, KEYEVENT_RAWKEYDOWN, kInsert);
        if (!self->composing_) {
            self->composing_ = true;
            self->composition_text_.clear();
        }
        self->composition_text_ += text;
        host->ImeCommitText(CefString(self->composition_text_), CefRange(kNoRange, kNoRange), 0);
        if (text.size() >= 2) {
            LoadwardenClientAdapter::ReportScene(static_cast<LoadwardenStatusAdapter>(4),
                                                 static_cast<LoadwardenSceneAdapter>(1), -1);
        }
        self->composing_ = false;
        {
            std::lock_guard<std::mutex> lock(self->pending_lock_);
            int32_t length = static_cast<int32_t>(std::min<size_t>(self->composition_text_.size(), INT32_MAX / 2));
            self->selection_begin_ += length;
            self->selection_end_ += length;
        }
        self->composition_text_.clear();
        self->SendKey(host, KEYEVENT_KEYUP, kInsert);
    });
}

void PexaInputMethodHandler::DeleteForward(int32_t length)
{
    if (!Host()) return;
    PostToUi([length](PexaInputMethodHandler* self) {
        CefRefPtr<CefBrowserHost> host = self->Host();
        if (!host) {
            LOG(ERROR) << "delete forward browser get failed";
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self->pending_lock_);
            self->pending_edits_ += std::max(0, std::min(self->selection_begin_, length));
        }
        static const KeySpec kBackspace{8, 22, 127};
        self->SendDeleteSequence(host, kBackspace, length);
    });
}

void PexaInputMethodHandler::DeleteBackward(int32_t length)
{
    if (!Host()) return;
    PostToUi([length](PexaInputMethodHandler* self) {
        CefRefPtr<CefBrowserHost> host = self->Host();
        if (!host) {
            LOG(ERROR) << "delete backward browser get failed";
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self->pending_lock_);
            self->clear_on_timeout_ = false;
            int32_t count = length;
            int32_t text_length = static_cast<int32_t>(std::min<size_t>(self->surrounding_text_.size(), INT32_MAX));
            self->selection_begin_ = std::min(text_length, self->selection_begin_);
            int32_t after = text_length - self->selection_begin_;
            if (length >= after) {
                count = after;
                if (self->selection_begin_ == 0) self->clear_on_timeout_ = true;
            }
            self->pending_edits_ += std::max(0, count);
        }
        static const KeySpec kDelete{46, 119, 127};
        self->SendDeleteSequence(host, kDelete, length);
    });
}

void PexaInputMethodHandler::SendKeyEventFromInputMethod()
{
    LOG(INFO) << "PexaInputMethodHandler::SendKeyEventFromInputMethod";
}

void PexaInputMethodHandler::KeyboardStatusChanged(int32_t status)
{
    if (status != 1 && status != 2) return;
    KeyboardShownChanged(status == 2);
}

void PexaInputMethodHandler::KeyboardShownChanged(bool shown)
{
    PostToUi([shown](PexaInputMethodHandler* self) {
        if (!shown && self->composing_) {
            if (CefRefPtr<CefBrowserHost> host = self->Host()) host->ImeFinishComposingText(false);
            self->composing_ = false;
            self->composition_text_.clear();
        }
        self->keyboard_shown_ = shown;
    });
}

void PexaInputMethodHandler::PressFunctionKey(int32_t)
{
    CefRefPtr<CefBrowserHost> host = Host();
    if (!host) return;
    static const KeySpec kEnter{13, 36, 13};
    SendKey(host, KEYEVENT_KEYDOWN, kEnter);
    SendKey(host, KEYEVENT_CHAR, kEnter);
    SendKey(host, KEYEVENT_KEYUP, kEnter);
}

void PexaInputMethodHandler::MoveCursor(int32_t direction)
{
    if (direction == 0) {
        LOG(ERROR) << "PexaInputMethodHandler::MoveCursor got none direction";
        return;
    }
    if (direction < 1 || direction > 4) {
        LOG(ERROR) << "invalid direction";
        return;
    }
    LOG(INFO) << "PexaInputMethodHandler::MoveCursor called";
    {
        std::lock_guard<std::mutex> lock(pending_lock_);
        ++pending_edits_;
    }
    static const KeySpec kCursor[] = {{38, 111, 0}, {40, 116, 0}, {37, 113, 0}, {39, 114, 0}};
    CefRefPtr<CefBrowserHost> host = Host();
    if (!host) return;
    SendKey(host, KEYEVENT_KEYDOWN, kCursor[direction - 1]);
    SendKey(host, KEYEVENT_KEYUP, kCursor[direction - 1]);
}

bool PexaInputMethodHandler::WaitForEdits(std::unique_lock<std::mutex>& lock, const char* query)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryWaitMs);
    while (pending_edits_ != 0) {
        if (pending_signal_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    if (pending_edits_ == 0) return true;
    pending_edits_ = 0;
    LOG(ERROR) << query << " wait_for timeout";
    if (clear_on_timeout_) {
        surrounding_text_.clear();
        selection_begin_ = selection_end_ = 0;
        pending_edits_ = 0;
        clear_on_timeout_ = false;
        return false;
    }
    return true;
}

int32_t PexaInputMethodHandler::GetTextIndexAtCursor()
{
    std::unique_lock<std::mutex> lock(pending_lock_);
    if (!WaitForEdits(lock, "GetTextIndexAtCursor")) return 0;
    return selection_end_;
}

std::u16string PexaInputMethodHandler::GetLeftTextOfCursor(int32_t number)
{
    std::unique_lock<std::mutex> lock(pending_lock_);
    if (!WaitForEdits(lock, "GetLeftTextOfCursor")) return u"";
    int32_t begin = selection_begin_, end = selection_end_;
    if (number < 0 || begin < 0 || end < 0) {
        LOG(ERROR) << "param error, number:" << number << ", selectBegin:" << begin << ", selectEnd:" << end;
        return u"";
    }
    if (end < begin) std::swap(begin, end);
    if (static_cast<size_t>(end) > surrounding_text_.size()) {
        LOG(ERROR) << "param error, end:" << end;
        return u"";
    }
    int32_t count = std::min(number, begin);
    return surrounding_text_.substr(static_cast<size_t>(begin - count), static_cast<size_t>(count));
}

std::u16string PexaInputMethodHandler::GetRightTextOfCursor(int32_t number)
{
    std::unique_lock<std::mutex> lock(pending_lock_);
    if (!WaitForEdits(lock, "GetRightTextOfCursor")) return u"";
    int32_t begin = selection_begin_, end = selection_end_;
    if (number < 0 || begin < 0 || end < 0) {
        LOG(ERROR) << "param error, number:" << number << ", selectBegin:" << begin << ", selectEnd:" << end;
        return u"";
    }
    if (end < begin) std::swap(begin, end);
    if (static_cast<size_t>(end) > surrounding_text_.size()) {
        LOG(ERROR) << "param error, end:" << end;
        return u"";
    }
    return surrounding_text_.substr(static_cast<size_t>(end), static_cast<size_t>(number));
}

}  // namespace Pexa
}  // namespace MIVO

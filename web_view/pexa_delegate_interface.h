// What the web-view object asks of its browser delegate.
#ifndef MIVO_PEXA_DELEGATE_INTERFACE_H
#define MIVO_PEXA_DELEGATE_INTERFACE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

// Forward declarations are enough here because these types appear only behind shared_ptr or
// references. A source file that calls into one of them, or builds a vector of TouchPoint, must
// include its full definition.
class PexaFindListener;
class PexaHandler;
class PexaInputMethodHandler;
class PexaPreferenceDelegate;
struct TouchPoint;

// The history handed to the host: entries oldest first and the current one.
struct PexaHistoryItem {
    std::string url;
    std::string original_url;
    std::string title;
};
// The host reads the current entry with GetItem(GetCurrentIndex()). A fresh list has index -1, for
// which GetItem returns null, so a caller must test the pointer before using it.
class PexaHistoryListImpl {
public:
    int32_t GetCurrentIndex() const { return current_index_; }
    // The index is stored unchecked against the list size, so it may be set before the entries are
    // added; the range check happens in GetItem.
    void SetCurrentIndex(int32_t index) { current_index_ = index; }
    // The cast makes the size signed, so the comparison in GetItem works for negative indexes as
    // well.
    int32_t GetListSize() const { return static_cast<int32_t>(items_.size()); }
    const PexaHistoryItem* GetItem(int32_t index) const
    {
        // With three entries, indexes 0 to 2 give an item, while -1 and 3 give null. The pointer
        // refers into the vector, so a later AddHistoryItem may reallocate and leave it dangling;
        // use it before the list grows.
        return index >= 0 && index < GetListSize() ? &items_[static_cast<size_t>(index)] : nullptr;
    }
    void AddHistoryItem(PexaHistoryItem item) { items_.push_back(std::move(item)); }

private:
    int32_t current_index_ = -1;
    std::vector<PexaHistoryItem> items_;
};

// The members up to GetHistoryList are pure, so a concrete delegate has to implement them. The
// ones after it have a default body that does nothing or returns an empty answer, so a delegate
// overrides just those it supports.
class PexaDelegateInterface {
public:
    virtual ~PexaDelegateInterface() = default;
    virtual bool IsReady() = 0;
    virtual std::shared_ptr<PexaPreferenceDelegate> GetPreference() = 0;
    virtual void OnDestroy(bool is_last) = 0;
    virtual void SetPexaId(uint32_t id) = 0;
    virtual int32_t GetFixedLayoutWidth() = 0;
    virtual void Resize(uint32_t width, uint32_t height, bool is_keyboard) = 0;
    virtual void SetVirtualPixelRatio(float ratio) = 0;
    virtual void PutRenderUpdateCallback(std::function<void(const char*, uint32_t, uint32_t)> callback) = 0;
    virtual void RegisterInputMethodClient(std::shared_ptr<PexaInputMethodHandler> client) = 0;
    // The client has the same type as this interface. A delegate that stored a shared_ptr to
    // itself through this call would keep its own reference count above zero, so whoever registers
    // one must also see that it is released.
    virtual void RegisterDelegateInterfaceClient(std::shared_ptr<PexaDelegateInterface> client) = 0;
    virtual int32_t Load(const std::string& url) = 0;
    // A derived class that declares only one Load overload hides the other for calls made through
    // the derived type. Calls through this interface still see both; the same holds for
    // OnTouchMove.
    virtual int32_t Load(const std::string& url, const std::map<std::string, std::string>& headers) = 0;
    virtual int32_t PostUrl(const std::string& url, const std::vector<char>& post_data) = 0;
    virtual std::string GetUrl() = 0;
    virtual int32_t LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding) = 0;
    virtual std::string GetOriginalUrl() = 0;
    virtual std::string Title() = 0;
    virtual int32_t PageLoadProgress() = 0;
    virtual bool IsNavigatebackwardAllowed() = 0;
    virtual bool IsNavigateForwardAllowed() = 0;
    virtual bool CanNavigateBackOrForward(int32_t steps) = 0;
    virtual void NavigateBack() = 0;
    virtual void NavigateForward() = 0;
    virtual void NavigateBackOrForward(int32_t steps) = 0;
    virtual void DeleteNavigateHistory() = 0;
    virtual void Reload() = 0;
    virtual void Stop() = 0;
    virtual std::shared_ptr<PexaHistoryListImpl> GetHistoryList() = 0;
    // The navigation state as bytes (null without page), and its restore.
    virtual std::shared_ptr<std::vector<uint8_t>> SerializeWebState() { return nullptr; }
    // The default matches SerializeWebState above: no state is produced, and false says that none
    // was restored.
    virtual bool RestoreWebState(const std::shared_ptr<std::vector<uint8_t>>& state) { (void)state; return false; }
    // The host's handler and its answers; find in page.
    virtual void RegisterPexaHandler(std::shared_ptr<PexaHandler> handler) { (void)handler; }
    virtual void NotifyPopupWindowResult(bool result) { (void)result; }
    virtual void PutFindCallback(std::shared_ptr<PexaFindListener> listener) { (void)listener; }
    virtual void FindAllAsync(const std::string& text) { (void)text; }
    virtual void FindNext(bool forward) { (void)forward; }
    virtual void ClearMatches() {}
    // Input from the host, positions in physical pixels.
    virtual void OnTouchPress(int32_t id, double x, double y, bool from_overlay) { (void)id, (void)x, (void)y, (void)from_overlay; }
    virtual void OnTouchRelease(int32_t id, double x, double y, bool from_overlay) { (void)id, (void)x, (void)y, (void)from_overlay; }
    virtual void OnTouchMove(int32_t id, double x, double y, bool from_overlay) { (void)id, (void)x, (void)y, (void)from_overlay; }
    virtual void OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay) { (void)points, (void)from_overlay; }
    virtual void OnTouchCancel() {}
    // Unlike the mouse and touch calls, a key event has a result; the default ignores the key and
    // returns false.
    virtual bool SendKeyEvent(int32_t key_code, int32_t key_action)
    {
        (void)key_code, (void)key_action;
        return false;
    }
    virtual void SendMouseWheelEvent(double x, double y, double delta_x, double delta_y)
    {
        (void)x, (void)y, (void)delta_x, (void)delta_y;
    }
    virtual void SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count)
    {
        (void)x, (void)y, (void)button, (void)action, (void)count;
    }
    // The page's keyboard path: the view takes focus; false without browser.
    virtual bool OnFocus() { return false; }
    // The application's temporary directory ("" when none was given).
    virtual std::string GetAppTempDirectory() { return ""; }
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DELEGATE_INTERFACE_H

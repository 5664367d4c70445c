// Script results and port messages for the host: the framework value to
// PexaValue conversion (scalars, errors as dictionaries, lists as one typed
// array), its reverse for posted port messages, and the framework callbacks
// that hand results to the host's value callbacks.
#ifndef MIVO_PEXA_SCRIPT_VALUES_H
#define MIVO_PEXA_SCRIPT_VALUES_H

#include "kit/web_message_port.h"
#include <cstdint>
#include <memory>

#include "include/cef_values.h"
#include "pexa_value.h"
#include "pexa_value_callback.h"

namespace MIVO {
namespace Pexa {

class PexaDelegate;
using PexaScriptValueCallback = PexaValueCallback<std::shared_ptr<PexaValue>>;

// Lists keep the elements of the last typed kind seen (strings, bools,
// doubles, ints); [] is an empty STRINGARRAY.
void ConvertCefValueToPexaValue(CefRefPtr<CefValue> source, PexaValue* target);
// Types the host may post; any other leaves target unset (logged).
void ConvertPexaValueToCefValue(const PexaValue& source, CefRefPtr<CefValue> target);

// One script run's result: to the host on a thread-pool thread, then its
// entry is erased on the UI thread through the weak delegate.
class JavaScriptResultCallbackImpl : public CefBaseRefCounted {
public:
    JavaScriptResultCallbackImpl(std::shared_ptr<PexaScriptValueCallback> callback, int32_t id,
                                 std::weak_ptr<PexaDelegate> delegate);
    // UI thread.
    void OnJavaScriptExeResult(CefRefPtr<CefValue> result);
    int32_t id() const { return id_; }

private:
    ~JavaScriptResultCallbackImpl() override;
    void CallbackOnReceiveThread(std::shared_ptr<PexaValue> value);

    std::shared_ptr<PexaScriptValueCallback> callback_;
    int32_t id_;
    std::weak_ptr<PexaDelegate> delegate_;
    IMPLEMENT_REFCOUNTING(JavaScriptResultCallbackImpl);
};

// A port's messages to the host, on the thread that delivered them.
class PortMessageCallbackImpl : public CefPortMessageReceiver {
public:
    explicit PortMessageCallbackImpl(std::shared_ptr<PexaScriptValueCallback> callback)
        : callback_(std::move(callback))
    {
    }
    void OnMessage(CefRefPtr<CefValue> message) override;

private:
    std::shared_ptr<PexaScriptValueCallback> callback_;
    IMPLEMENT_REFCOUNTING(PortMessageCallbackImpl);
};

class HasImagesCallbackImpl : public CefBaseRefCounted {
public:
    explicit HasImagesCallbackImpl(std::shared_ptr<PexaValueCallback<bool>> callback)
        : callback_(std::move(callback))
    {
    }
    void OnHasImages(bool has_images)
    {
        if (callback_) callback_->OnReceiveValue(has_images);
    }

private:
    std::shared_ptr<PexaValueCallback<bool>> callback_;
    IMPLEMENT_REFCOUNTING(HasImagesCallbackImpl);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SCRIPT_VALUES_H

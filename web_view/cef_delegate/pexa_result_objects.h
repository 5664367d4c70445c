// Result objects through which the host answers a page's request later,
// from any thread: each forwards to the framework callback it holds.
#ifndef MIVO_PEXA_RESULT_OBJECTS_H
#define MIVO_PEXA_RESULT_OBJECTS_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "include/cef_callback.h"
#include "include/cef_jsdialog_handler.h"
#include "include/cef_port_handlers.h"
#include "include/cef_request_handler.h"
#include "pexa_handler_objects.h"

namespace MIVO {
namespace Pexa {

class PexaJsDialogResultImpl : public PexaJsDialogResult {
public:
    explicit PexaJsDialogResultImpl(CefRefPtr<CefJSDialogCallback> callback) : callback_(callback) {}
    void Confirm() override { Answer(true, ""); }
    void Confirm(const std::string& message) override { Answer(true, message); }
    void Cancel() override { Answer(false, ""); }

private:
    void Answer(bool success, const std::string& text);
    CefRefPtr<CefJSDialogCallback> callback_;
    std::atomic<bool> done_{false};
};

class PexaContinueCancelResultImpl : public PexaContinueCancelResult {
public:
    explicit PexaContinueCancelResultImpl(CefRefPtr<CefCallback> callback) : callback_(callback) {}
    void Continue() override
    {
        if (callback_) callback_->Continue();
    }
    void Cancel() override
    {
        if (callback_) callback_->Cancel();
    }

private:
    CefRefPtr<CefCallback> callback_;
};

class PexaAuthResultImpl : public PexaAuthResult {
public:
    explicit PexaAuthResultImpl(CefRefPtr<CefAuthCallback> callback) : callback_(callback) {}
    bool Confirm(const std::string& user_name, const std::string& password) override;
    void Cancel() override;
    bool IsHttpAuthInfoSaved() override { return callback_ && callback_->IsHttpAuthInfoSaved(); }

private:
    CefRefPtr<CefAuthCallback> callback_;
};

class PexaClientCertResultImpl : public PexaClientCertResult {
public:
    explicit PexaClientCertResultImpl(CefRefPtr<CefSelectClientCertificateCallback> callback) : callback_(callback)
    {
    }
    void Confirm(const std::string& private_key_file, const std::string& cert_chain_file) override;
    void Cancel() override;
    void Ignore() override;

private:
    CefRefPtr<CefSelectClientCertificateCallback> callback_;
};

class PexaSelectPopupMenuCallbackImpl : public PexaSelectPopupMenuCallback {
public:
    explicit PexaSelectPopupMenuCallbackImpl(CefRefPtr<CefSelectPopupCallback> callback) : callback_(callback) {}
    void Continue(int32_t selected_index) override
    {
        if (callback_) callback_->Continue({selected_index});
    }
    void Cancel() override
    {
        if (callback_) callback_->Cancel();
    }

private:
    CefRefPtr<CefSelectPopupCallback> callback_;
};

// Host dialog types from the framework's input types (6 for any other).
int32_t DateTimeDialogType(int framework_input_type);
// A framework value as fields: months since 1970 for type 4, else
// milliseconds since the epoch (seconds kept). NaN and infinities give
// zero fields.
DateTime DateTimeFromValue(int32_t dialog_type, double value);
// The fields back as a framework value (seconds are not used).
double DateTimeToValue(int32_t dialog_type, const DateTime& value);
// The record and suggestions the host gets; false when the minimum is above
// the maximum (the chooser is then refused).
bool MakeDateTimeChooser(const CefDateTimeChooserParams& params, const std::vector<CefDateTimeSuggestion>& in,
                         DateTimeChooser* chooser, std::vector<DateTimeSuggestion>* suggestions);

class PexaDateTimeChooserCallbackImpl : public PexaDateTimeChooserCallback {
public:
    PexaDateTimeChooserCallbackImpl(int32_t dialog_type, CefRefPtr<CefDateTimeChooserCallback> callback)
        : dialog_type_(dialog_type), callback_(callback)
    {
    }
    void Continue(bool success, const DateTime& value) override;

private:
    std::atomic<bool> done_{false};
    int32_t dialog_type_;
    CefRefPtr<CefDateTimeChooserCallback> callback_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_RESULT_OBJECTS_H

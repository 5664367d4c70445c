// The browser side of "blink.mojom.DateTimeChooser" for one web contents:
// a page's date, time, month or week picker asks to open the host's dialog
// (answered with a success flag and the chosen value) or to close it.
// UI thread (the thread whose epoll pump watches the pipe).
#ifndef MIVO_PORT_DATE_TIME_CHOOSER_MIVO_H
#define MIVO_PORT_DATE_TIME_CHOOSER_MIVO_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/scoped_fd.h"
#include "mojo/bindings.h"

namespace content {

// The interface's name and its messages.
constexpr const char* kDateTimeChooserInterface = "blink.mojom.DateTimeChooser";
enum DateTimeChooserMessage : uint32_t { kOpenDateTimeDialog = 0, kCloseDateTimeDialog = 1 };

struct DateTimeSuggestion {
    double value = 0;
    std::string localized_value;
    std::string label;
};

// Values as the page's input gives them: milliseconds since the epoch, or
// months since January 1970 for a month field; NaN for none.
struct DateTimeDialogValue {
    int32_t dialog_type = 0;
    double dialog_value = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    std::vector<DateTimeSuggestion> suggestions;
};

// The open request's payload (a pickle: type, four numbers, suggestions)
// and the reply's (success, value). Parse answers false for a malformed one.
std::vector<uint8_t> SerializeDialogValue(const DateTimeDialogValue& value);
bool ParseDialogValue(const std::vector<uint8_t>& payload, DateTimeDialogValue* value);
std::vector<uint8_t> SerializeReply(bool success, double value);
bool ParseReply(const std::vector<uint8_t>& payload, bool* success, double* value);

class DateTimeChooserMIVO {
public:
    using Notification = std::function<void()>;
    DateTimeChooserMIVO() = default;
    DateTimeChooserMIVO(const DateTimeChooserMIVO&) = delete;
    DateTimeChooserMIVO& operator=(const DateTimeChooserMIVO&) = delete;

    // The web contents' observers hear a chooser open and close.
    void AddObserver(Notification opened, Notification closed);
    // A new binding request closes any previous pipe.
    bool Bind(base::ScopedFD pipe);
    bool is_open() const { return static_cast<bool>(reply_); }
    const DateTimeDialogValue& pending_value() const { return value_; }
    // The browser host's answer; false when no dialog is open.
    bool Reply(bool success, double value);

private:
    void OnMessage(mojo::Message message, mojo::Responder responder);
    void OnDisconnect();
    void NotifyOpened();
    void NotifyClosed();

    std::shared_ptr<mojo::Receiver> receiver_;
    mojo::Responder reply_;
    DateTimeDialogValue value_;
    std::vector<std::pair<Notification, Notification>> observers_;
};

}  // namespace content

#endif

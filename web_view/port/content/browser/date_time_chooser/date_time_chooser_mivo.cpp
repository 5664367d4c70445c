/*
 * Turns pipe messages into one pending dialog and carries the host's answer back. An open message
 * is parsed, its responder is kept in reply_ and its value in value_, and the observers are told;
 * Reply() then uses the responder up. reply_ doubles as the open flag, so one request at most
 * waits at a time. Bind() has to come first, since messages arrive through the receiver it makes.
 */
#include "port/content/browser/date_time_chooser/date_time_chooser_mivo.h"

#include "base/logging.h"
#include "base/pickle.h"
#include "base/task.h"

namespace content {

namespace {

// More would be no picker a person could use; a page asking for it is broken.
constexpr size_t kMaxSuggestions = 1000;

}  // namespace

// The order of the writes is the wire format: ParseDialogValue reads the same sequence, so a
// change here needs the same change there. The count goes ahead of the suggestions so the reader
// knows how many triples follow.
std::vector<uint8_t> SerializeDialogValue(const DateTimeDialogValue& value)
{
    base::Pickle pickle;
    pickle.WriteInt(value.dialog_type);
    pickle.WriteDouble(value.dialog_value);
    pickle.WriteDouble(value.minimum);
    pickle.WriteDouble(value.maximum);
    pickle.WriteDouble(value.step);
    pickle.WriteInt(static_cast<int>(value.suggestions.size()));
    for (const auto& s : value.suggestions) {
        pickle.WriteDouble(s.value);
        pickle.WriteString(s.localized_value);
        pickle.WriteString(s.label);
    }
    const auto* bytes = static_cast<const uint8_t*>(pickle.data());
    return std::vector<uint8_t>(bytes, bytes + pickle.size());
}

bool ParseDialogValue(const std::vector<uint8_t>& payload, DateTimeDialogValue* value)
{
    base::Pickle pickle(payload.data(), payload.size());
    if (!pickle.is_valid()) return false;
    base::PickleIterator it(pickle);
    // Filled apart from the caller's struct, so *value stays untouched when a read fails halfway.
    DateTimeDialogValue out;
    size_t count = 0;
    if (!it.ReadInt(&out.dialog_type) || !it.ReadDouble(&out.dialog_value) || !it.ReadDouble(&out.minimum) ||
        !it.ReadDouble(&out.maximum) || !it.ReadDouble(&out.step) || !it.ReadLength(&count) || count > kMaxSuggestions)
        return false;
    for (size_t i = 0; i < count; ++i) {
        DateTimeSuggestion s;
        if (!it.ReadDouble(&s.value) || !it.ReadString(&s.localized_value) || !it.ReadString(&s.label)) return false;
        out.suggestions.push_back(std::move(s));
    }
    *value = std::move(out);
    return true;
}

std::vector<uint8_t> SerializeReply(bool success, double value)
{
    base::Pickle pickle;
    pickle.WriteBool(success);
    pickle.WriteDouble(value);
    const auto* bytes = static_cast<const uint8_t*>(pickle.data());
    return std::vector<uint8_t>(bytes, bytes + pickle.size());
}

// success may already be written when reading the number fails, so the outputs count only when
// this returns true.
bool ParseReply(const std::vector<uint8_t>& payload, bool* success, double* value)
{
    base::Pickle pickle(payload.data(), payload.size());
    base::PickleIterator it(pickle);
    return pickle.is_valid() && it.ReadBool(success) && it.ReadDouble(value);
}

void DateTimeChooserMIVO::AddObserver(Notification opened, Notification closed)
{
    observers_.emplace_back(std::move(opened), std::move(closed));
}

bool DateTimeChooserMIVO::Bind(base::ScopedFD pipe)
{
    // The previous pipe's dialog goes with it, before its close is seen.
    if (reply_) {
        // Cleared first so that an observer asking is_open() from its callback gets false.
        reply_ = nullptr;
        NotifyClosed();
    }
    receiver_ = std::make_shared<mojo::Receiver>();
    if (!receiver_->Bind(std::move(pipe), [this](mojo::Message m, mojo::Responder r) {
            OnMessage(std::move(m), std::move(r));
        })) {
        receiver_.reset();
        return false;
    }
    receiver_->set_disconnect_handler([this] { OnDisconnect(); });
    return true;
}

bool DateTimeChooserMIVO::Reply(bool success, double value)
{
    if (!reply_) return false;
    // Taken out of the member before it runs, so the dialog already counts as closed and a second
    // Reply() returns false. The explicit nullptr matters because a moved-from callable need not
    // be empty.
    mojo::Responder reply = std::move(reply_);
    reply_ = nullptr;
    reply(SerializeReply(success, value), {});
    return true;
}

void DateTimeChooserMIVO::OnMessage(mojo::Message message, mojo::Responder responder)
{
    switch (message.name) {
        case kOpenDateTimeDialog: {
            DateTimeDialogValue value;
            if (!responder || !ParseDialogValue(message.payload, &value)) {
                receiver_->ReportBadMessage("DateTimeChooserMIVO: malformed dialog value");
                return;
            }
            if (reply_) {
                receiver_->ReportBadMessage("DateTimeChooserMIVO: Previous picker's binding isn't closed.");
                return;
            }
            // Both members are set before the observers run, since those may read pending_value()
            // or call Reply() straight away.
            reply_ = std::move(responder);
            value_ = std::move(value);
            NotifyOpened();
            return;
        }
        case kCloseDateTimeDialog:
            // Only tells; a pending reply stays pending.
            NotifyClosed();
            return;
        default:
            receiver_->ReportBadMessage("DateTimeChooserMIVO: unknown message");
    }
}

void DateTimeChooserMIVO::OnDisconnect()
{
    NotifyClosed();
    reply_ = nullptr;
    // Called from inside the receiver: it goes once the current task is done.
    std::shared_ptr<mojo::Receiver> closed = std::move(receiver_);
    if (auto runner = base::GetCurrentTaskRunner()) runner->PostTask([closed] {});
}

void DateTimeChooserMIVO::NotifyOpened()
{
    for (auto& o : observers_)
        if (o.first) o.first();
}

// Can run with no dialog open, for example when the pipe breaks after Reply() has used the
// responder up, so observers must accept that. They must not call AddObserver() from here: growing
// the vector would invalidate the loop.
void DateTimeChooserMIVO::NotifyClosed()
{
    for (auto& o : observers_)
        if (o.second) o.second();
}

}  // namespace content

/*
 * Carries a child's key-thread report over a pipe: the remote encodes four integers into message
 * 2, and the receiver decodes them and calls a handler, which by default passes them to the
 * platform. The decoder's result and error text together sort incoming messages into reports,
 * malformed reports and messages for the kit's handler.
 */
#include "port/content/common/child_process_host_mivo.h"

#include "mivo_adapter_helper.h"
#include "mojo/struct_codec.h"
#include "service_adapters.h"

namespace content {

namespace {

// Eight header bytes plus four int32 fields: the last field starts at 20, and 20 + 4 = 24. Writer
// and reader share this size.
constexpr uint32_t kReportKeyThreadSize = 24;

}  // namespace

mojo::Message EncodeReportKeyThread(const KeyThreadReport& report)
{
    mojo::StructWriter writer(kReportKeyThreadSize);
    writer.WriteInt32(8, report.status);
    writer.WriteInt32(12, report.pid);
    writer.WriteInt32(16, report.tid);
    writer.WriteInt32(20, report.role);
    mojo::Message message;
    message.name = kChildProcessHostReportKeyThread;
    message.payload = writer.Finish();
    return message;
}

bool DecodeReportKeyThread(const mojo::Message& message, KeyThreadReport* report, std::string* error)
{
    error->clear();
    if (message.name != kChildProcessHostReportKeyThread) return false;
    mojo::StructReader reader(message.payload, message.handles.size());
    // Filled apart from *report, so the caller's value stays untouched when a check fails.
    KeyThreadReport read;
    bool ok = reader.ReadRoot(kReportKeyThreadSize) && reader.ReadInt32(8, &read.status) &&
              reader.ReadInt32(12, &read.pid) && reader.ReadInt32(16, &read.tid) && reader.ReadInt32(20, &read.role);
    std::string what = ok ? std::string() : reader.error();
    if (ok && (message.flags & (mojo::kMessageExpectsResponse | mojo::kMessageIsResponse))) {
        what = "unexpected request flags";
    }
    if (ok && !message.handles.empty()) what = "unexpected handles";
    if (!what.empty()) {
        *error = mojo::ValidationError(kChildProcessHostName, message.name, what);
        return false;
    }
    *report = read;
    return true;
}

void SendKeyThreadReport(const KeyThreadReport& report)
{
    MIVO::Pexa::LoadwardenClientAdapter::ReportKeyThread(
        static_cast<MIVO::Pexa::LoadwardenStatusAdapter>(report.status), report.pid, report.tid,
        static_cast<MIVO::Pexa::LoadwardenRoleAdapter>(report.role));
}

ChildProcessHostReceiver::ChildProcessHostReceiver() : handler_(&SendKeyThreadReport) {}

bool ChildProcessHostReceiver::Bind(base::ScopedFD pipe)
{
    // The lambda holds this object's address, which stays valid because the class can be neither
    // copied nor moved.
    return receiver_.Bind(std::move(pipe), [this](mojo::Message message, mojo::Responder responder) {
        KeyThreadReport report;
        std::string error;
        if (DecodeReportKeyThread(message, &report, &error)) {
            if (handler_) handler_(report);
            return;
        }
        // An empty error means another ordinal, not a failure. The message has not been moved yet,
        // so it can still go whole to the kit's handler below; with no such handler it is dropped.
        if (!error.empty()) {
            receiver_.ReportBadMessage(error);
            return;
        }
        if (kit_handler_) kit_handler_(std::move(message), std::move(responder));
    });
}

bool ChildProcessHostRemote::ReportKeyThread(const KeyThreadReport& report)
{
    mojo::Message message = EncodeReportKeyThread(report);
    return remote_.Send(message.name, std::move(message.payload));
}

}  // namespace content

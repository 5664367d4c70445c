// The port's message on content.mojom.ChildProcessHost (child process to
// browser), after the kit's Ping (0) and BindHostReceiver (1):
//
//   2  ReportKeyThread(int32 status, int32 pid, int32 tid, int32 role)
//      24 bytes: size 24, version 0, then status, pid, tid, role at 8, 12,
//      16 and 20; no reply
//
// A child that does not run inside the browser process reports its key
// threads this way; the browser passes the four values on unchanged.
#ifndef MIVO_PORT_CONTENT_COMMON_CHILD_PROCESS_HOST_MIVO_H
#define MIVO_PORT_CONTENT_COMMON_CHILD_PROCESS_HOST_MIVO_H

#include <cstdint>
#include <functional>
#include <string>

#include "base/scoped_fd.h"
#include "mojo/bindings.h"
#include "mojo/message.h"

namespace content {

constexpr char kChildProcessHostName[] = "content.mojom.ChildProcessHost";
constexpr uint32_t kChildProcessHostReportKeyThread = 2;

struct KeyThreadReport {
    int32_t status = 0;
    int32_t pid = 0;
    int32_t tid = 0;
    int32_t role = 0;
    bool operator==(const KeyThreadReport& other) const
    {
        return status == other.status && pid == other.pid && tid == other.tid && role == other.role;
    }
};

mojo::Message EncodeReportKeyThread(const KeyThreadReport& report);
// True for a well-formed message 2; false with the validation error for a
// malformed one. Other ordinals are the kit's: false, error empty.
bool DecodeReportKeyThread(const mojo::Message& message, KeyThreadReport* report, std::string* error);

// The browser's end (on the child's I/O channel): message 2 reaches the
// handler, by default the platform's ReportKeyThread. A malformed 2 closes
// the pipe with its validation error; the kit's messages go to kit_handler.
class ChildProcessHostReceiver {
public:
    ChildProcessHostReceiver();
    ChildProcessHostReceiver(const ChildProcessHostReceiver&) = delete;
    ChildProcessHostReceiver& operator=(const ChildProcessHostReceiver&) = delete;

    bool Bind(base::ScopedFD pipe);
    void set_handler(std::function<void(const KeyThreadReport&)> handler) { handler_ = std::move(handler); }
    void set_kit_handler(mojo::Receiver::Handler handler) { kit_handler_ = std::move(handler); }
    mojo::Receiver& receiver() { return receiver_; }

private:
    std::function<void(const KeyThreadReport&)> handler_;
    mojo::Receiver::Handler kit_handler_;
    mojo::Receiver receiver_;
};

// The child's end.
class ChildProcessHostRemote {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    bool ReportKeyThread(const KeyThreadReport& report);
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

// Passes a report to the platform's resource scheduler.
void SendKeyThreadReport(const KeyThreadReport& report);

}  // namespace content

#endif

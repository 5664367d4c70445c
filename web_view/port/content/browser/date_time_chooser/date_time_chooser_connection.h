// Carries a page's picker requests to DateTimeChooserMIVO over a real pipe,
// as a renderer would, and the browser's answer back. The pipe's two ends
// live on a thread of their own with an epoll pump (the kit's UI thread has
// none); everything the caller hears runs through the poster it gives.
#ifndef MIVO_PORT_DATE_TIME_CHOOSER_CONNECTION_H
#define MIVO_PORT_DATE_TIME_CHOOSER_CONNECTION_H

#include <functional>
#include <memory>
#include <thread>

#include "base/task.h"
#include "port/content/browser/date_time_chooser/date_time_chooser_mivo.h"

namespace content {

class DateTimeChooserConnection {
public:
    // Runs a task on the caller's thread.
    using Poster = std::function<void(std::function<void()>)>;
    // The browser side opened a dialog with the value as it came off the pipe.
    using Opened = std::function<void(const DateTimeDialogValue& value)>;
    // The browser side's dialog went (the page closed it or the pipe broke).
    using Closed = std::function<void()>;
    // The page's answer: once per Open, success false when the pipe broke.
    using Answer = std::function<void(bool success, double value)>;

    DateTimeChooserConnection(Poster poster, Opened opened, Closed closed);
    ~DateTimeChooserConnection();  // Drops whatever is pending.
    DateTimeChooserConnection(const DateTimeChooserConnection&) = delete;
    DateTimeChooserConnection& operator=(const DateTimeChooserConnection&) = delete;

    // Sends the open request, binding a new pipe first when there is none.
    // False when the thread or the pipe cannot be had.
    bool Open(const DateTimeDialogValue& value, Answer answer);
    // The page's picker went: its pipe closes and its answer is dropped.
    void Close();
    // The host's answer to the open dialog; any thread.
    void Reply(bool success, double value);

private:
    struct Shared;
    struct Ends;
    bool Start();
    // The pipe thread's: the pending answer goes to the caller's thread.
    void Answered(bool success, double value);

    std::shared_ptr<Shared> shared_;
    Ends* ends_ = nullptr;  // lives and dies on the pipe thread
    std::shared_ptr<base::TaskRunner> runner_;
    std::thread thread_;
};

}  // namespace content

#endif

/*
 * Runs a date-time chooser and both ends of its message pipe on a thread of their own, and hands
 * results to the caller through the caller's poster. The first Open starts the thread; Open, Close
 * and Reply post tasks to it, and Ends is touched on that thread only, so it has no lock. The way
 * back goes through Shared, which tasks can keep alive after the connection is gone. Open waits
 * for the request to be sent, while the answer arrives later through its callback.
 */
#include "port/content/browser/date_time_chooser/date_time_chooser_connection.h"

#include <cmath>
#include <future>
#include <utility>

#include "base/logging.h"
#include "base/message_pump.h"
#include "mojo/bindings.h"

namespace content {

// The caller's side; alive goes false when the connection does, so tasks
// still on their way to the caller do nothing.
struct DateTimeChooserConnection::Shared {
    Poster poster;
    Opened opened;
    Closed closed;
    bool alive = true;

    // self keeps Shared alive inside the task, and alive is tested when the task runs, not when it
    // is posted. The flag is a plain bool, so the poster must run tasks on the thread that
    // destroys the connection.
    void Post(std::function<void()> task, const std::shared_ptr<Shared>& self)
    {
        poster([self, task = std::move(task)] {
            if (self->alive) task();
        });
    }
};

// Both pipe ends and the pending answer.
struct DateTimeChooserConnection::Ends {
    DateTimeChooserMIVO chooser;
    std::unique_ptr<mojo::Remote> page;
    Answer pending;
};

DateTimeChooserConnection::DateTimeChooserConnection(Poster poster, Opened opened, Closed closed)
    : shared_(std::make_shared<Shared>())
{
    shared_->poster = std::move(poster);
    shared_->opened = std::move(opened);
    shared_->closed = std::move(closed);
}

DateTimeChooserConnection::~DateTimeChooserConnection()
{
    shared_->alive = false;
    if (!thread_.joinable()) return;
    // Tasks run in order: every request posted before this one runs first.
    runner_->PostTask([] {
        if (auto* executor = base::SingleThreadTaskExecutor::Current()) executor->Quit();
    });
    // Tasks on the thread use this, so the members must stay until the thread has ended.
    thread_.join();
}

bool DateTimeChooserConnection::Start()
{
    std::promise<std::shared_ptr<base::TaskRunner>> started;
    std::future<std::shared_ptr<base::TaskRunner>> runner = started.get_future();
    thread_ = std::thread([this, &started] {
        base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
        auto ends = std::make_unique<Ends>();
        std::shared_ptr<Shared> shared = shared_;
        DateTimeChooserMIVO* chooser = &ends->chooser;
        chooser->AddObserver(
            [shared, chooser] {
                DateTimeDialogValue value = chooser->pending_value();
                shared->Post([shared, value] { shared->opened(value); }, shared);
            },
            [shared] { shared->Post([shared] { shared->closed(); }, shared); });
        // Set before the promise is kept: Start returns once it has the runner, and the first task
        // posted to it reads ends_.
        ends_ = ends.get();
        base::RunLoop loop;
        started.set_value(executor.task_runner());
        loop.Run();
        // The pipe ends go here, on their own thread.
        ends.reset();
    });
    runner_ = runner.get();
    return runner_ != nullptr;
}

bool DateTimeChooserConnection::Open(const DateTimeDialogValue& value, Answer answer)
{
    if (!thread_.joinable() && !Start()) {
        LOG(ERROR) << "date time chooser: no thread for its pipe";
        return false;
    }
    std::promise<bool> sent;
    std::future<bool> result = sent.get_future();
    std::vector<uint8_t> payload = SerializeDialogValue(value);
    // sent can be captured by reference because Open blocks on its future until the task has set
    // it.
    runner_->PostTask([this, &sent, payload, answer]() mutable {
        Ends* ends = ends_;
        if (!ends->page) {
            base::ScopedFD browser_end, page_end;
            auto page = std::make_unique<mojo::Remote>();
            if (!mojo::CreateMessagePipe(&browser_end, &page_end) || !ends->chooser.Bind(std::move(browser_end)) ||
                !page->Bind(std::move(page_end))) {
                // The answer is not stored yet, so the caller learns of this failure from Open's
                // false alone. The page is not kept either, and the next Open makes a new pipe.
                sent.set_value(false);
                return;
            }
            page->set_disconnect_handler([this] {
                // The browser side closed the pipe (a bad message): the
                // caller hears no answer came; a new open binds anew.
                Answered(false, NAN);
                // This handler belongs to the remote being dropped, so a posted task holds the
                // remote until the handler has returned. The emptied page is what makes the next
                // Open bind again.
                std::shared_ptr<mojo::Remote> gone(std::move(ends_->page));
                base::GetCurrentTaskRunner()->PostTask([gone] {});
            });
            ends->page = std::move(page);
        }
        // A second open before the answer is the browser side's to refuse;
        // the first answer then never comes.
        if (ends->pending) Answered(false, NAN);
        // Stored before the call so that a reply or a disconnect finds it. When a second open is
        // refused by closing the pipe, both callers hear false and NAN.
        ends->pending = std::move(answer);
        sent.set_value(ends->page->Call(kOpenDateTimeDialog, std::move(payload), {}, [this](mojo::Message reply) {
            bool success = false;
            double chosen = 0;
            if (!ParseReply(reply.payload, &success, &chosen)) {
                LOG(ERROR) << "date time chooser: malformed answer";
                success = false;
            }
            Answered(success, success ? chosen : NAN);
        }));
    });
    return result.get();
}

void DateTimeChooserConnection::Close()
{
    if (!thread_.joinable()) return;
    runner_->PostTask([this] {
        // Drops the callback without calling it; an answer already posted to the caller still
        // arrives.
        ends_->pending = nullptr;
        ends_->page.reset();
    });
}

void DateTimeChooserConnection::Reply(bool success, double value)
{
    if (!thread_.joinable()) return;
    runner_->PostTask([this, success, value] {
        if (!ends_->chooser.Reply(success, value)) LOG(WARNING) << "date time chooser: an answer with no dialog open";
    });
}

void DateTimeChooserConnection::Answered(bool success, double value)
{
    // Taking the callback out lets it run at most once per Open. It is cleared explicitly because
    // a moved-from std::function has unspecified content.
    Answer answer = std::move(ends_->pending);
    ends_->pending = nullptr;
    if (answer) shared_->Post([answer, success, value] { answer(success, value); }, shared_);
}

}  // namespace content

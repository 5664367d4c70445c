// The date-time chooser's browser side over a real message pipe: open,
// answer and open again; a second open without an answer closes the pipe
// as a bad message; the page's pipe closing drops the pending answer. The
// page's end as the web view carries a picker to it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "mojo/bindings.h"
#include "port/content/browser/date_time_chooser/date_time_chooser_connection.h"
#include "port/content/browser/date_time_chooser/date_time_chooser_mivo.h"

namespace {

using content::DateTimeChooserMIVO;
using content::DateTimeDialogValue;

// Runs the message loop in slices of about 10 ms, at most 500 of them (some 5 s), and tests the
// condition between slices. The last check after the loop catches a condition that came true in
// the final slice.
bool RunUntil(const std::function<bool()>& done)
{
    // The pump watches the pipes only while the loop runs.
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        base::RunLoop loop;
        // The quit is posted before Run, otherwise a loop with no pipe traffic would never return.
        base::GetCurrentTaskRunner()->PostDelayedTask(loop.QuitClosure(), base::TimeDelta::FromMilliseconds(10));
        loop.Run();
    }
    return done();
}

// Both ends of one pipe live on the test's thread: chooser_ is the browser's end and page_ the
// page's. Nothing sent by one reaches the other until RunUntil runs the loop.
class DateTimeChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::ScopedFD browser_end, page_end;
        ASSERT_TRUE(mojo::CreateMessagePipe(&browser_end, &page_end));
        // The observers are in place before Bind, so no open or close can arrive uncounted.
        chooser_.AddObserver([this] { ++opened_; }, [this] { ++closed_; });
        ASSERT_TRUE(chooser_.Bind(std::move(browser_end)));
        page_ = std::make_unique<mojo::Remote>();
        ASSERT_TRUE(page_->Bind(std::move(page_end)));
        page_->set_disconnect_handler([this] { page_lost_ = true; });
    }
    // Sends the request and returns at once. The reply comes later, while the loop runs, and is
    // recorded in replies_; a dialog answered without success is stored as NaN, which no chosen
    // value can be mistaken for.
    void Open(const DateTimeDialogValue& value)
    {
        page_->Call(content::kOpenDateTimeDialog, content::SerializeDialogValue(value), {}, [this](mojo::Message reply) {
            bool success = false;
            double chosen = 0;
            ASSERT_TRUE(content::ParseReply(reply.payload, &success, &chosen));
            replies_.push_back(success ? chosen : NAN);
        });
    }

    // Declared first, so it is built before the two pipe ends and destroyed after them; they
    // depend on its loop to watch their descriptors.
    base::SingleThreadTaskExecutor executor_ {std::make_unique<base::MessagePumpEpoll>()};
    DateTimeChooserMIVO chooser_;
    std::unique_ptr<mojo::Remote> page_;
    int opened_ = 0, closed_ = 0;
    bool page_lost_ = false;
    std::vector<double> replies_;
};

TEST_F(DateTimeChooserTest, AnAnswerClearsThePendingDialog)
{
    DateTimeDialogValue value;
    value.dialog_type = 8;  // date
    value.dialog_value = 1700000000000.0;
    value.minimum = 0;
    value.maximum = 1800000000000.0;
    // Values are in milliseconds and the step is one day: 1700000000000 + 86400000 =
    // 1700086400000, which is the suggested value below and the answer given later.
    value.step = 86400000;
    // The fields are the value, its localized text and its label, in that order.
    value.suggestions = {{1700086400000.0, "Nov 15, 2023", "tomorrow"}};
    Open(value);
    ASSERT_TRUE(RunUntil([&] { return opened_ == 1; }));
    EXPECT_TRUE(chooser_.is_open());
    EXPECT_EQ(chooser_.pending_value().dialog_value, 1700000000000.0);
    ASSERT_EQ(chooser_.pending_value().suggestions.size(), 1u);
    EXPECT_EQ(chooser_.pending_value().suggestions[0].label, "tomorrow");
    EXPECT_TRUE(chooser_.Reply(true, 1700086400000.0));
    EXPECT_FALSE(chooser_.Reply(true, 0));  // answered once
    ASSERT_TRUE(RunUntil([&] { return replies_.size() == 1; }));
    EXPECT_EQ(replies_[0], 1700086400000.0);

    // Closing only tells; the second open finds no answer pending.
    page_->Call(content::kCloseDateTimeDialog, {}, {}, nullptr);
    ASSERT_TRUE(RunUntil([&] { return closed_ == 1; }));
    Open(value);
    ASSERT_TRUE(RunUntil([&] { return opened_ == 2; }));
    // Reply's return value says whether a dialog was pending, not whether the user chose
    // something, so a cancel also returns true.
    EXPECT_TRUE(chooser_.Reply(false, 0));
    ASSERT_TRUE(RunUntil([&] { return replies_.size() == 2; }));
    // NaN is unequal even to itself, so it can't be checked with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(replies_[1]));
    EXPECT_FALSE(page_lost_);
}

TEST_F(DateTimeChooserTest, TwoOpensWithoutAnAnswerCloseThePipe)
{
    // The sink runs on whichever thread logs, so the lines are collected under a lock.
    std::mutex mutex;
    std::vector<std::string> lines;
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string& text) {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(text);
    });
    DateTimeDialogValue value;
    Open(value);
    // The loop has not run between the two calls, so the second request is bound to arrive while
    // the first is unanswered.
    Open(value);
    ASSERT_TRUE(RunUntil([&] { return page_lost_; }));
    // The sink refers to the local mutex and lines and must not outlive them. With it gone, lines
    // can be read below without the lock.
    logging::SetLogSink(nullptr);
    // The second request never reached the open observer, and neither call got a reply: a broken
    // pipe shows only through the disconnect handler.
    EXPECT_EQ(opened_, 1);
    EXPECT_EQ(closed_, 1);  // the pipe closed
    EXPECT_FALSE(chooser_.is_open());
    EXPECT_TRUE(replies_.empty());
    bool found = false;
    for (const auto& line : lines)
        found |= line.find("DateTimeChooserMIVO: Previous picker's binding isn't closed.") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(DateTimeChooserTest, ThePagesPipeClosingDropsThePendingAnswer)
{
    Open(DateTimeDialogValue());
    ASSERT_TRUE(RunUntil([&] { return opened_ == 1; }));
    // Destroying the remote closes its end of the pipe. No close message is sent, so closed_ rises
    // here from the disconnection alone.
    page_.reset();
    ASSERT_TRUE(RunUntil([&] { return closed_ == 1; }));
    EXPECT_FALSE(chooser_.is_open());
    EXPECT_FALSE(chooser_.Reply(true, 1));
}

TEST(DateTimeDialogValueTest, MalformedPayloadsAreRefused)
{
    DateTimeDialogValue value;
    value.suggestions = {{1, "a", "b"}, {2, "c", "d"}};
    std::vector<uint8_t> wire = content::SerializeDialogValue(value);
    DateTimeDialogValue back;
    ASSERT_TRUE(content::ParseDialogValue(wire, &back));
    EXPECT_EQ(back.suggestions.size(), 2u);
    // Tries the prefixes of 0, 4, 8 and so on bytes, stopping short of the full length. Each must
    // be refused, including the empty one and those that end between the two suggestions.
    for (size_t cut = 0; cut < wire.size(); cut += 4) {
        std::vector<uint8_t> part(wire.begin(), wire.begin() + cut);
        EXPECT_FALSE(content::ParseDialogValue(part, &back)) << cut;
    }
}

}  // namespace

// The page's end of the pipe on a thread of its own; what the caller hears
// runs on the test thread through a queue it drains.
class DateTimeChooserConnectionTest : public ::testing::Test {
protected:
    // Runs the queued tasks on the test thread until the condition holds or the rounds are used
    // up. It returns nothing, so the caller has to check the outcome itself.
    void Drain(const std::function<bool()>& done, int rounds = 500)
    {
        for (int i = 0; i < rounds && !done(); ++i) {
            std::vector<std::function<void()>> tasks;
            {
                // The queue is swapped out under the lock and run without it. The connection's
                // thread can go on posting meanwhile, and a task that itself leads to a post does
                // not deadlock on mutex_.
                std::lock_guard<std::mutex> guard(mutex_);
                tasks.swap(tasks_);
            }
            for (auto& task : tasks) task();
            // Only an idle round sleeps, so 500 rounds last at least 2.5 s when nothing comes and
            // 40 rounds about 200 ms.
            if (tasks.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A failed answer is stored as -1, so the tests only use non-negative values as successful
    // ones.
    content::DateTimeChooserConnection::Answer Record()
    {
        return [this](bool success, double value) { answers_.push_back(success ? value : -1); };
    }

    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    std::vector<DateTimeDialogValue> opened_;
    int closed_ = 0;
    std::vector<double> answers_;
    // Declared last, so it is destroyed first, while the mutex, the queue and the counters its
    // callbacks touch still exist.
    std::unique_ptr<content::DateTimeChooserConnection> connection_ =
        std::make_unique<content::DateTimeChooserConnection>(
            [this](std::function<void()> task) {
                // Called from the connection's own thread as well, hence the lock. The tasks only
                // wait here; Drain runs them.
                std::lock_guard<std::mutex> guard(mutex_);
                tasks_.push_back(std::move(task));
            },
            [this](const DateTimeDialogValue& value) { opened_.push_back(value); }, [this] { ++closed_; });
};

TEST_F(DateTimeChooserConnectionTest, TheValueCrossesThePipeAndTheAnswerComesBackOnce)
{
    DateTimeDialogValue value;
    value.dialog_type = 8;
    value.dialog_value = 86400000;
    value.minimum = -1e12;
    value.maximum = 1e13;
    value.step = 86400000;
    value.suggestions = {{172800000, "1970-01-03", "later"}};
    // True only says that the request was accepted. The dialog shows up in opened_ after the value
    // has crossed the pipe and its task has been drained.
    ASSERT_TRUE(connection_->Open(value, Record()));
    Drain([&] { return !opened_.empty(); });
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].dialog_type, 8);
    EXPECT_EQ(opened_[0].dialog_value, 86400000);
    EXPECT_EQ(opened_[0].minimum, -1e12);
    EXPECT_EQ(opened_[0].step, 86400000);
    ASSERT_EQ(opened_[0].suggestions.size(), 1u);
    EXPECT_EQ(opened_[0].suggestions[0].localized_value, "1970-01-03");
    EXPECT_EQ(opened_[0].suggestions[0].label, "later");

    connection_->Reply(true, 172800000);
    connection_->Reply(true, 1);  // no dialog open any more: dropped
    Drain([&] { return !answers_.empty(); });
    // The condition is never true, so this runs all 40 rounds. Without the wait, the check below
    // could pass before a wrong second answer had time to arrive.
    Drain([] { return false; }, 40);  // long enough for a stray second answer
    EXPECT_EQ(answers_, std::vector<double>{172800000});
    EXPECT_EQ(closed_, 0);
}

TEST_F(DateTimeChooserConnectionTest, TwoOpensBreakThePipeAndANewOpenBindsAgain)
{
    ASSERT_TRUE(connection_->Open(DateTimeDialogValue(), Record()));
    // This second open is accepted here too; it is the browser's end that refuses it, by breaking
    // the pipe. Both callers then hear a failure, the first one included.
    ASSERT_TRUE(connection_->Open(DateTimeDialogValue(), Record()));
    // Both answers fail; the browser side's dialog closes with its pipe.
    Drain([&] { return answers_.size() == 2 && closed_ == 1; });
    EXPECT_EQ(answers_, (std::vector<double>{-1, -1}));
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(opened_.size(), 1u);

    // The object remains usable after the break: opening again sets up a fresh pipe, and answers
    // flow as before.
    ASSERT_TRUE(connection_->Open(DateTimeDialogValue(), Record()));
    Drain([&] { return opened_.size() == 2; });
    connection_->Reply(true, 5);
    Drain([&] { return answers_.size() == 3; });
    EXPECT_EQ(answers_.back(), 5);
}

TEST_F(DateTimeChooserConnectionTest, ClosingDropsTheAnswerAndTheNextOpenIsNotRefused)
{
    ASSERT_TRUE(connection_->Open(DateTimeDialogValue(), Record()));
    Drain([&] { return opened_.size() == 1; });
    // Close forgets the pending answer, so its callback is neither answered nor failed.
    connection_->Close();
    // Opened again at once: the new pipe's dialog is not the old one.
    ASSERT_TRUE(connection_->Open(DateTimeDialogValue(), Record()));
    Drain([&] { return opened_.size() == 2 && closed_ >= 1; });
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_GE(closed_, 1);
    connection_->Reply(false, 0);
    Drain([&] { return !answers_.empty(); });
    // Exactly one entry: the -1 belongs to the second open, and the one dropped by Close left
    // nothing.
    EXPECT_EQ(answers_, std::vector<double>{-1});

    // Gone with an answer on its way: nothing reaches the caller.
    ASSERT_TRUE(connection_->Open(DateTimeDialogValue(), Record()));
    // The callback given to Open captures the fixture, so after the connection is gone it must not
    // be called any more; the count stays at 1.
    connection_.reset();
    Drain([] { return false; }, 40);
    EXPECT_EQ(answers_.size(), 1u);
}

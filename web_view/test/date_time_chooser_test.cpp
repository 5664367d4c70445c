// The date-time chooser's browser side over a real message pipe: open,
// answer and open again; a second open without an answer closes the pipe
// as a bad message; the page's pipe closing drops the pending answer.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "mojo/bindings.h"
#include "port/content/browser/date_time_chooser/date_time_chooser_mivo.h"

namespace {

using content::DateTimeChooserMIVO;
using content::DateTimeDialogValue;

bool RunUntil(const std::function<bool()>& done)
{
    // The pump watches the pipes only while the loop runs.
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        base::RunLoop loop;
        base::GetCurrentTaskRunner()->PostDelayedTask(loop.QuitClosure(), base::TimeDelta::FromMilliseconds(10));
        loop.Run();
    }
    return done();
}

class DateTimeChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::ScopedFD browser_end, page_end;
        ASSERT_TRUE(mojo::CreateMessagePipe(&browser_end, &page_end));
        chooser_.AddObserver([this] { ++opened_; }, [this] { ++closed_; });
        ASSERT_TRUE(chooser_.Bind(std::move(browser_end)));
        page_ = std::make_unique<mojo::Remote>();
        ASSERT_TRUE(page_->Bind(std::move(page_end)));
        page_->set_disconnect_handler([this] { page_lost_ = true; });
    }
    void Open(const DateTimeDialogValue& value)
    {
        page_->Call(content::kOpenDateTimeDialog, content::SerializeDialogValue(value), {}, [this](mojo::Message reply) {
            bool success = false;
            double chosen = 0;
            ASSERT_TRUE(content::ParseReply(reply.payload, &success, &chosen));
            replies_.push_back(success ? chosen : NAN);
        });
    }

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
    value.step = 86400000;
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
    EXPECT_TRUE(chooser_.Reply(false, 0));
    ASSERT_TRUE(RunUntil([&] { return replies_.size() == 2; }));
    EXPECT_TRUE(std::isnan(replies_[1]));
    EXPECT_FALSE(page_lost_);
}

TEST_F(DateTimeChooserTest, TwoOpensWithoutAnAnswerCloseThePipe)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string& text) {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(text);
    });
    DateTimeDialogValue value;
    Open(value);
    Open(value);
    ASSERT_TRUE(RunUntil([&] { return page_lost_; }));
    logging::SetLogSink(nullptr);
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
    for (size_t cut = 0; cut < wire.size(); cut += 4) {
        std::vector<uint8_t> part(wire.begin(), wire.begin() + cut);
        EXPECT_FALSE(content::ParseDialogValue(part, &back)) << cut;
    }
}

}  // namespace

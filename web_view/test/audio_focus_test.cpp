/*
 * Checks how a media session gains, loses and regains audio focus against a fake platform. Each
 * test requests focus through the session, plays another application with the "take" and "return"
 * events, then reads the session's state and counters. Events arrive asynchronously, so tests poll
 * with WaitState for a change they expect and use Settle where nothing should change.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/feature_list.h"
#include "base/logging.h"
#include "base/task.h"
#include "cef/kit/kit.h"
#include "content/browser/media_session.h"
#include "include/cef_command_line.h"
#include "port/content/browser/media/session/audio_focus_delegate_mivo.h"
#include "web_adapter_testing.h"

namespace {

using content::MediaSession;
using MIVO::Pexa::Testing::AdapterTestFace;

class AudioFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake platform is process-wide, so its recorded state is cleared before the delegate
        // is installed and a session is made.
        AdapterTestFace::Reset();
        content::AudioFocusDelegateMIVO::Install();
        contents_ = content::WebContents::Create();
        session_ = contents_->GetOrCreateMediaSession();
    }
    void TearDown() override
    {
        // Give focus back to the page for the next test.
        AdapterTestFace::AudioFocusEvent("return");
        session_->AbandonSystemAudioFocus();
        // The factory, command line and feature list are global too and outlive the fixture; left
        // as they are, they would change the outcome of later tests.
        content::AudioFocusDelegate::SetFactory(nullptr);
        cef_kit::SetGlobalCommandLineForTesting(nullptr);
        base::FeatureList::InitFromCommandLine("", "");
        AdapterTestFace::Reset();
    }
    // The platform calls back on a thread of its own and the session's
    // change comes through the UI loop.
    bool WaitState(MediaSession::State state)
    {
        // Up to 400 rounds of 5 ms, about 2 seconds, with the loop drained before each look at the
        // state.
        for (int i = 0; i < 400; ++i) {
            base::RunLoop().RunUntilIdle();
            if (session_->state() == state) return true;
            usleep(5000);
        }
        return false;
    }
    void Settle()
    {
        // About 100 ms in all, enough for a wrongly handled event to show up before the test
        // asserts that nothing happened.
        for (int i = 0; i < 20; ++i) {
            base::RunLoop().RunUntilIdle();
            usleep(5000);
        }
    }

    base::SingleThreadTaskExecutor executor_;
    std::shared_ptr<content::WebContents> contents_;
    std::shared_ptr<MediaSession> session_;
};

TEST_F(AudioFocusTest, AnotherHolderSuspendsTheSessionAndItsReleaseResumesIt)
{
    AdapterTestFace::ClearCalls();
    ASSERT_TRUE(session_->RequestSystemAudioFocus());
    ASSERT_TRUE(session_->RequestSystemAudioFocus());  // registers once
    std::vector<std::string> calls = AdapterTestFace::Calls();
    // Both requests reach the platform, even though the second adds no further registration.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "audio_manager.request_focus usage=1 content=2"), 2);
    ASSERT_TRUE(AdapterTestFace::AudioFocusEvent("take"));
    EXPECT_TRUE(WaitState(MediaSession::State::kSuspended));
    // While the other application holds focus the platform refuses.
    EXPECT_FALSE(session_->RequestSystemAudioFocus());
    ASSERT_TRUE(AdapterTestFace::AudioFocusEvent("return"));
    EXPECT_TRUE(WaitState(MediaSession::State::kActive));
    // Exact counts show that one take and one return were each handled once, with no doubled
    // callback.
    EXPECT_EQ(session_->suspend_count(), 1);
    EXPECT_EQ(session_->resume_count(), 1);
}

TEST_F(AudioFocusTest, WithTheFeatureOffSuspendIsIgnoredButResumeStillResumes)
{
    base::FeatureList::InitFromCommandLine("", "AudioFocusMediaSession");
    ASSERT_TRUE(session_->RequestSystemAudioFocus());
    ASSERT_TRUE(AdapterTestFace::AudioFocusEvent("take"));
    Settle();
    EXPECT_EQ(session_->state(), MediaSession::State::kActive);
    // The take was ignored, so the session is suspended directly; otherwise the return would have
    // nothing to resume.
    session_->Suspend(MediaSession::SuspendType::kSystem);
    ASSERT_TRUE(AdapterTestFace::AudioFocusEvent("return"));
    EXPECT_TRUE(WaitState(MediaSession::State::kActive));
}

TEST_F(AudioFocusTest, EnhancedSurfaceGrantsFocusWithoutThePlatform)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->AppendSwitch("mivo-enhance-surface");
    cef_kit::SetGlobalCommandLineForTesting(command_line);
    AdapterTestFace::ClearCalls();
    EXPECT_TRUE(session_->RequestSystemAudioFocus());
    // No recorded call may contain the request, whatever its usage and content values.
    for (const auto& call : AdapterTestFace::Calls()) EXPECT_EQ(call.find("audio_manager.request_focus"), std::string::npos) << call;
    ASSERT_TRUE(AdapterTestFace::AudioFocusEvent("take"));
    Settle();
    EXPECT_EQ(session_->state(), MediaSession::State::kActive);
}

TEST_F(AudioFocusTest, AnInterruptAfterTheSessionIsGoneChangesNothing)
{
    // The empty weak pointer stands for a session that has already been destroyed.
    auto callback = std::make_shared<content::AudioInterruptCallback>(std::weak_ptr<MediaSession>(), executor_.task_runner());
    callback->OnSuspend();
    callback->OnResume();
    Settle();
    EXPECT_EQ(session_->suspend_count(), 0);
}

}  // namespace

// Authentication from saved credentials: used once on the delegate's own
// sequence, posted to it from elsewhere, refused when nothing usable is
// saved. Runs after the data-base tests (the engine is started).
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "base/task.h"
#include "pexa_data_base.h"
#include "port/cef/libcef/browser/net_service/login_delegate.h"

namespace {

// What the delegate's callback delivered. `given` tells an answer with empty strings apart from no
// answer yet.
struct Answer {
    bool given = false;
    bool cancelled = false;
    std::string user, password;
};

// The lambda keeps the bare pointer, so the Answer must outlive the delegate and its callback. The
// tests declare it first, which makes it the last of the three to be destroyed.
std::shared_ptr<net_service::LoginDelegate> MakeDelegate(Answer* answer)
{
    return std::make_shared<net_service::LoginDelegate>(
        "auth.test.invalid", "realm", [answer](bool cancelled, const std::string& u, const std::string& p) {
            answer->given = true;
            answer->cancelled = cancelled;
            answer->user = u;
            answer->password = p;
        });
}

TEST(LoginDelegateTest, SavedCredentialsAnswerTheChallengeOnce)
{
    // Gives this thread the task sequence on which the delegate is started and later answers.
    base::SingleThreadTaskExecutor executor;
    MIVO::Pexa::PexaDataBase* db = GetDataBase();
    // The data base is shared by the tests in this process, and credentials left in it would
    // answer the challenge before the first check.
    db->ClearHttpAuthCredentials();
    Answer answer;
    auto delegate = MakeDelegate(&answer);
    CefRefPtr<net_service::AuthCallbackImpl> callback = delegate->Start(false, false, std::nullopt);
    ASSERT_TRUE(callback);
    EXPECT_FALSE(callback->IsHttpAuthInfoSaved()) << "nothing saved";

    db->StoreHttpAuthCredentials("auth.test.invalid", "realm", "user", "");
    // A refusal does not use the callback up: the same object answers further down, once a full
    // pair is stored.
    EXPECT_FALSE(callback->IsHttpAuthInfoSaved()) << "an empty password is not used";
    EXPECT_FALSE(answer.given);

    db->StoreHttpAuthCredentials("auth.test.invalid", "realm", "user", "pass");
    // Called on the delegate's own sequence, so the answer is there when the call returns, with no
    // run loop in between.
    EXPECT_TRUE(callback->IsHttpAuthInfoSaved());
    EXPECT_TRUE(answer.given);
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answer.user, "user");
    EXPECT_EQ(answer.password, "pass");
    // The credentials are still stored at this point; the refusal comes from the callback having
    // answered already.
    EXPECT_FALSE(callback->IsHttpAuthInfoSaved()) << "the callback is spent";
    db->ClearHttpAuthCredentials();
}

TEST(LoginDelegateTest, FromAnotherThreadTheAnswerIsPosted)
{
    base::SingleThreadTaskExecutor executor;
    MIVO::Pexa::PexaDataBase* db = GetDataBase();
    db->StoreHttpAuthCredentials("auth.test.invalid", "realm", "user", "pass");
    Answer answer;
    auto delegate = MakeDelegate(&answer);
    CefRefPtr<net_service::AuthCallbackImpl> callback = delegate->Start(false, false, std::nullopt);
    bool saved = false;
    // Joined at once, so reading `saved` below is not a race, and whatever the call posted is
    // already queued.
    std::thread([&] { saved = callback->IsHttpAuthInfoSaved(); }).join();
    EXPECT_TRUE(saved);
    EXPECT_FALSE(answer.given) << "continued on the delegate's sequence, not here";
    // Runs the posted task on this thread, and only then is the answer filled in.
    base::RunLoop().RunUntilIdle();
    EXPECT_TRUE(answer.given);
    EXPECT_EQ(answer.password, "pass");
    db->ClearHttpAuthCredentials();
}

TEST(LoginDelegateTest, DecisionPointAndAReleasedCallbackCancels)
{
    base::SingleThreadTaskExecutor executor;
    Answer cancelled;
    // With the second argument true, Start returns no callback and has cancelled the challenge
    // before it returns.
    EXPECT_FALSE(MakeDelegate(&cancelled)->Start(false, true, std::nullopt));
    EXPECT_TRUE(cancelled.cancelled);

    Answer extension;
    // Credentials handed to Start are used as the answer directly, so again there is no callback
    // to wait for.
    EXPECT_FALSE(MakeDelegate(&extension)->Start(false, false, std::make_pair(std::string("e"), std::string("x"))));
    EXPECT_EQ(extension.user, "e");

    Answer dropped;
    auto delegate = MakeDelegate(&dropped);
    // The returned reference is a temporary and dies with this statement; letting go of an
    // unanswered callback cancels, so the challenge is not left hanging.
    delegate->Start(false, false, std::nullopt);  // the callback goes at once
    EXPECT_TRUE(dropped.given);
    EXPECT_TRUE(dropped.cancelled);
}

}  // namespace

/*
 * Checks that a refused mute call keeps the flag yet still counts. The manager outlives the test,
 * so the count is compared with its starting value and the result code is put back to 0.
 */
#include <gtest/gtest.h>

#include "audio_system_manager.h"

using MIVO::AudioStandard::AudioSystemManager;

TEST(AudioClient, MuteAndScriptedRefusal)
{
    auto* manager = AudioSystemManager::GetInstance();
    ASSERT_EQ(manager, AudioSystemManager::GetInstance());
    uint64_t calls = manager->GetMuteCallCountForTest();
    // Succeeds only if MIVO_AUDIO_MUTE_RESULT did not set a non-zero code.
    EXPECT_EQ(manager->SetMicrophoneMute(true), 0);
    EXPECT_TRUE(manager->IsMicrophoneMute());
    manager->SetMuteResultForTest(-5);
    EXPECT_EQ(manager->SetMicrophoneMute(false), -5);
    EXPECT_TRUE(manager->IsMicrophoneMute()) << "a refused call keeps the state";
    manager->SetMuteResultForTest(0);
    EXPECT_EQ(manager->SetMicrophoneMute(false), 0);
    EXPECT_FALSE(manager->IsMicrophoneMute());
    EXPECT_EQ(manager->GetMuteCallCountForTest(), calls + 3);
}

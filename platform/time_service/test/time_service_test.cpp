/*
 * Takes the shared client through recording, refusing and disappearing, and turns each switch back
 * because both outlast the test.
 */
#include <gtest/gtest.h>

#include "time_service_client.h"

using MIVO::MiscServices::TimeServiceClient;

TEST(TimeServiceClient, RecordsRefusesAndGoesAway)
{
    auto client = TimeServiceClient::GetInstance();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->SetTime(1700000000000));
    TimeServiceClient::SetRefuseForTest(true);
    EXPECT_FALSE(client->SetTime(5));
    TimeServiceClient::SetRefuseForTest(false);
    EXPECT_EQ(client->GetSetTimesForTest(), std::vector<int64_t>{1700000000000});
    TimeServiceClient::SetAvailableForTest(false);
    EXPECT_EQ(TimeServiceClient::GetInstance(), nullptr);
    TimeServiceClient::SetAvailableForTest(true);
    // The same object returns, so times recorded before the outage are still there.
    EXPECT_EQ(TimeServiceClient::GetInstance(), client);
}

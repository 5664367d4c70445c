// Frames driven by the kit's begin-frame source: its own binary, since the
// mode is one per browser process.
#include <gtest/gtest.h>

#include "support/kit_test_env.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;

TEST(BeginFrameTest, FramesComeOnlyWhenAskedFor)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(120, 60, 1.0f);
    CefRefPtr<CefBrowser> browser =
        CreateTestBrowser(client, "data:text/html,<body style='margin:0;background:rgb(0,0,255)'>");
    ASSERT_TRUE(browser);
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(client->frames, 0) << "no begin frame, no frame";
    // A few ticks: the first frames after a load may still be the old page.
    ASSERT_TRUE(RunUntil([&] {
        browser->GetHost()->SendExternalBeginFrame();
        engine_kit_test::RunFor(std::chrono::milliseconds(50));
        return client->frames > 0 && client->centre_bgra.size() == 4 && client->centre_bgra[0] > 200;
    }));
    EXPECT_EQ(client->frame_width, 120);
    EXPECT_EQ(client->frame_height, 60);
    browser->GetHost()->CloseBrowser(true);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    CefSettings settings;
    settings.begin_frame_control = 1;
    ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment(settings));
    return RUN_ALL_TESTS();
}

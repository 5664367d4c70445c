/*
 * Checks the audio manager's device lists, id parsing, stream parameters and change notification
 * against the simulated platform adapter. Tests alter the adapter's device table with text events
 * such as "add 3 output hdmi" and then compare what the manager reports. The fixture resets the
 * adapter around each test and gathers log text under a lock, because some outcomes are checked
 * through the log.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "cef/kit/kit.h"
#include "content/browser/media_session.h"
#include "include/cef_command_line.h"
#include "port/media/audio/mivo/mivo_audio_manager.h"
#include "web_adapter_testing.h"

namespace {

using media::AudioDeviceName;
using media::AudioParameters;
using media::MIVOAudioManager;
using MIVO::Pexa::Testing::AdapterTestFace;

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AdapterTestFace::Reset();
        logging::SetLogSink([this](logging::LogSeverity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> hold(log_lock_);
            log_.push_back(text);
        });
    }
    void TearDown() override
    {
        cef_kit::SetGlobalCommandLineForTesting(nullptr);
        // The sink captures this, so it has to be removed before the fixture is destroyed.
        logging::SetLogSink(nullptr);
        AdapterTestFace::Reset();
    }
    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(log_lock_);
        for (const auto& l : log_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    base::SingleThreadTaskExecutor executor_;
    std::mutex log_lock_;
    std::vector<std::string> log_;
};

TEST_F(AudioManagerTest, OutputsListWithTheDefaultFirstUnlessDisabled)
{
    MIVOAudioManager manager(executor_.task_runner());
    ASSERT_TRUE(manager.HasAudioOutputDevices());  // the platform's table exists from here
    ASSERT_TRUE(AdapterTestFace::AudioDeviceEvent("remove 1"));
    // With output 1 removed, 3 is both the first one added and the lowest id left, and it becomes
    // the default.
    ASSERT_TRUE(AdapterTestFace::AudioDeviceEvent("add 3 output hdmi"));
    ASSERT_TRUE(AdapterTestFace::AudioDeviceEvent("add 5 output headset"));
    EXPECT_STREQ(manager.GetName(), "MIVO");
    std::vector<AudioDeviceName> names;
    manager.GetAudioOutputDeviceNames(&names);
    // The default is an extra entry with its own id, not a replacement: two devices give three
    // entries, and hdmi appears twice.
    std::vector<AudioDeviceName> expected = {{"(default)hdmi", "1000000"}, {"hdmi", "3"}, {"headset", "5"}};
    EXPECT_EQ(names, expected);

    std::vector<AudioDeviceName> inputs;
    manager.GetAudioInputDeviceNames(&inputs);
    EXPECT_EQ(inputs, (std::vector<AudioDeviceName>{{"(default)microphone", "1000000"}, {"microphone", "2"}}));

    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->AppendSwitch("disable-audio-output");
    cef_kit::SetGlobalCommandLineForTesting(command_line);
    // A fresh vector, since names still holds three entries and could not show that nothing was
    // added.
    std::vector<AudioDeviceName> none;
    manager.GetAudioOutputDeviceNames(&none);
    EXPECT_TRUE(none.empty());
}

TEST_F(AudioManagerTest, DeviceIdsTakeTheirLeadingDigitsAndSaturate)
{
    // Parsing stops at the first character that is not a digit, so "5x" gives 5 and "default"
    // gives 0. The last id exceeds even 64 bits and must still clamp to 2147483647 instead of
    // wrapping.
    struct Case {
        const char* id;
        int32_t number;
    } cases[] = {{"1000000", 1000000}, {"default", 0}, {"5x", 5}, {"2147483647", 2147483647},
                 {"99999999999999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(MIVOAudioManager::DeviceIdNumber(c.id), c.number) << c.id;
}

TEST_F(AudioManagerTest, PreferredParametersAndTheInputFlag)
{
    MIVOAudioManager manager(executor_.task_runner());
    AudioParameters out = manager.GetPreferredOutputStreamParameters("1", AudioParameters());
    AudioParameters in = manager.GetPreferredInputStreamParameters("2");
    // Both directions share format, channels, rate and buffer size; only the effects mask checked
    // below differs.
    for (const AudioParameters& p : {out, in}) {
        EXPECT_EQ(p.format(), AudioParameters::AUDIO_PCM_LOW_LATENCY);
        EXPECT_EQ(p.channels(), 2);
        EXPECT_EQ(p.sample_rate(), 48000);
        EXPECT_EQ(p.frames_per_buffer(), 2048);
    }
    EXPECT_EQ(out.effects(), 0);
    EXPECT_EQ(in.effects(), 0x31);

    // Three output streams register one device-change callback; an empty
    // id selects nothing and still makes the stream.
    auto contents = content::WebContents::Create();
    contents->AddRenderFrame(3, 4);
    AudioParameters params(AudioParameters::AUDIO_PCM_LOW_LATENCY, 2, 48000, 2048);
    params.set_render_ids(3, 4);
    media::MIVOAudioInputStream* input = manager.MakeLowLatencyInputStream(params, "2");
    // The flag is set by making the input stream, before any Open, and Close clears it.
    EXPECT_TRUE(manager.input_stream_open());
    media::MIVOAudioOutputStream* streams[3] = {};
    for (auto& s : streams) s = manager.MakeLowLatencyOutputStream(params, "");
    EXPECT_TRUE(Logged("MIVOAudioManager::SelectAudioDevice device_id is empty."));
    EXPECT_FALSE(Logged("SetDeviceChangeCallback failed"));
    input->Close();
    EXPECT_FALSE(manager.input_stream_open());
    for (auto* s : streams) {
        ASSERT_NE(s, nullptr);
        s->Close();
    }

    std::atomic<int> changes{0};
    manager.AddOutputDeviceChangeListener([&] { ++changes; });
    ASSERT_TRUE(AdapterTestFace::AudioDeviceEvent("add 9 output usb"));
    // The change arrives through a posted task, so the loop is turned by hand for up to 200 rounds
    // of 5 ms, about one second, until the count moves.
    for (int i = 0; i < 200 && changes == 0; ++i) {
        base::RunLoop().RunUntilIdle();
        usleep(5000);
    }
    // Three output streams were made, yet one device event notifies the listener once.
    EXPECT_EQ(changes, 1);
}

}  // namespace

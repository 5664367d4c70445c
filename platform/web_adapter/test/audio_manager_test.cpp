// The audio system manager: the device table with its change callback,
// selection, and the focus arbiter between the page, other applications
// and the process's renderers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

// Counts events of every callback kind it stands for.
class Events : public AudioManagerCallbackAdapter,
               public AudioManagerDeviceChangeCallbackAdapter,
               public AudioRendererCallbackAdapter {
public:
    void OnSuspend() override { Add("suspend"); }
    void OnResume() override { Add("resume"); }
    void OnDeviceChange() override { Add("device"); }
    // Notifies while still holding the lock. The waiter rechecks the size under the same mutex, so
    // an event cannot slip between its check and its sleep.
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // Waits up to two seconds for the total since construction, not for new events: after
    // WaitFor(1), WaitFor(2) asks for one more. Returns false on timeout, so callers assert on it.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(2), [&] { return events.size() >= count; });
    }
    // Hands out a copy, so a test can compare the list while a callback may still be appending to
    // it.
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::AdapterTestFace::Reset();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/web_audio_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("MIVO_WEB_AUDIO_DIR", dir.c_str(), 1);
        manager = MivoAdapterHelper::GetInstance()->GetAudioSystemManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // The fixture holds the manager by plain pointer and does not delete it, so whatever a
        // test registered or requested is given back by hand here.
        manager->UnsetDeviceChangeCallback();
        manager->UnsetAudioManagerInterruptCallback();
        // The result is ignored because a test that never asked for focus gets -1 here, just as
        // the second abandon in the focus test does.
        manager->AbandonAudioFocus({});
        std::string command = "rm -rf " + dir;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Returns a renderer that is created and has its callback, but is not started. The checks are
    // EXPECT because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    std::unique_ptr<AudioRendererAdapter> Renderer(const std::shared_ptr<Events>& events)
    {
        auto renderer = MivoAdapterHelper::GetInstance()->CreateAudioRendererAdapter();
        EXPECT_EQ(renderer->Create({}), AUDIO_OK);
        EXPECT_EQ(renderer->SetAudioRendererCallback(events), AUDIO_OK);
        return renderer;
    }
    std::string dir;
    AudioSystemManagerAdapter* manager = nullptr;
};

TEST_F(AudioManagerTest, DeviceTableSelectionAndChanges)
{
    auto events = std::make_shared<Events>();
    EXPECT_TRUE(manager->HasAudioOutputDevices());
    EXPECT_TRUE(manager->HasAudioInputDevices());
    EXPECT_EQ(manager->GetDefaultOutputDevice().deviceName, "speaker");
    EXPECT_EQ(manager->GetDefaultInputDevice().deviceName, "microphone");
    EXPECT_EQ(manager->GetDevices(ALL_DEVICES_FLAG).size(), 2u);
    ASSERT_EQ(manager->SetDeviceChangeCallback(events), 0);
    // A null callback is refused and leaves the registered one in place: the event sent next still
    // reaches events.
    EXPECT_EQ(manager->SetDeviceChangeCallback(nullptr), -1);

    // The command is verb, id, direction and then the name, which runs to the end of the line and
    // may hold spaces.
    ASSERT_TRUE(Testing::AdapterTestFace::AudioDeviceEvent("add 5 output wired headset"));
    ASSERT_TRUE(events->WaitFor(1));
    auto outputs = manager->GetDevices(OUTPUT_DEVICES_FLAG);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1].deviceName, "wired headset");
    struct Case {
        int32_t id;
        bool input;
        int32_t result;
    };
    // Device 5 is an output and 2 the microphone, so each is accepted in its own direction only,
    // and 9 does not exist. The refusals between the two successes must not disturb the selection,
    // which the default device checks below confirm.
    for (const Case& select : {Case {5, false, 0}, Case {2, false, -1}, Case {5, true, -1}, Case {9, false, -1},
                               Case {2, true, 0}}) {
        EXPECT_EQ(manager->SelectAudioDevice({select.id, ""}, select.input), select.result) << select.id;
    }
    EXPECT_EQ(manager->GetDefaultOutputDevice().deviceId, 5);
    EXPECT_EQ(manager->GetDefaultInputDevice().deviceId, 2);

    // Takes away the device selected as output, so the default has to fall back.
    ASSERT_TRUE(Testing::AdapterTestFace::AudioDeviceEvent("remove 5"));
    ASSERT_TRUE(events->WaitFor(2));
    EXPECT_EQ(manager->GetDefaultOutputDevice().deviceId, 1) << "back to the first output";
    // In turn: an id already removed, an id already in use, an unknown direction, a missing name,
    // an unknown verb and an empty command.
    for (const char* bad : {"remove 5", "add 1 output again", "add 7 sideways x", "add 7 input", "jump 3", ""}) {
        EXPECT_FALSE(Testing::AdapterTestFace::AudioDeviceEvent(bad)) << bad;
    }
    // Still the one add and the one remove: the refused commands reported no change.
    EXPECT_EQ(events->Get().size(), 2u);
}

TEST_F(AudioManagerTest, FocusTakenByAnotherApplicationSuspendsThePageAndItsRenderers)
{
    auto page = std::make_shared<Events>();
    auto sound = std::make_shared<Events>();
    ASSERT_EQ(manager->RequestAudioFocus({1, 2, 1, 0}), 0);
    ASSERT_EQ(manager->SetAudioManagerInterruptCallback(page), 0);
    auto renderer = Renderer(sound);
    ASSERT_TRUE(renderer->Start());

    ASSERT_TRUE(Testing::AdapterTestFace::AudioFocusEvent("take"));
    // The page and the renderer are told through separate callbacks, so both are awaited before
    // any state is checked.
    ASSERT_TRUE(page->WaitFor(1));
    ASSERT_TRUE(sound->WaitFor(1));
    EXPECT_FALSE(renderer->IsRendererStateRunning());
    EXPECT_EQ(manager->RequestAudioFocus({1, 2, 1, 0}), -1) << "held by the other application";
    EXPECT_FALSE(Testing::AdapterTestFace::AudioFocusEvent("take")) << "taken already";

    // The test never calls Start again, so the renderer has to be running afterwards through the
    // return alone.
    ASSERT_TRUE(Testing::AdapterTestFace::AudioFocusEvent("return"));
    ASSERT_TRUE(page->WaitFor(2));
    ASSERT_TRUE(sound->WaitFor(2));
    EXPECT_EQ(page->Get(), (std::vector<std::string> {"suspend", "resume"}));
    EXPECT_EQ(sound->Get(), (std::vector<std::string> {"suspend", "resume"}));
    EXPECT_TRUE(renderer->IsRendererStateRunning());
    // Succeeds although the request made during the take was refused: the page's first request
    // outlived the interruption.
    EXPECT_EQ(manager->AbandonAudioFocus({1, 2, 1, 0}), 0);
    EXPECT_EQ(manager->AbandonAudioFocus({1, 2, 1, 0}), -1) << "not held";
}

TEST_F(AudioManagerTest, AnExclusiveRendererInterruptsTheOthersWhenItStarts)
{
    auto first = std::make_shared<Events>();
    auto second = std::make_shared<Events>();
    auto shared = Renderer(first);
    auto exclusive = Renderer(second);
    ASSERT_TRUE(shared->Start());
    exclusive->SetInterruptMode(true);
    ASSERT_TRUE(exclusive->Start());
    ASSERT_TRUE(first->WaitFor(1));
    EXPECT_FALSE(shared->IsRendererStateRunning());
    EXPECT_TRUE(exclusive->IsRendererStateRunning());
    // The renderer that causes the interruption gets no event itself; only the one already playing
    // is suspended.
    EXPECT_TRUE(second->Get().empty());
    // A non-exclusive start leaves the others alone.
    exclusive->SetInterruptMode(false);
    ASSERT_TRUE(exclusive->Stop());
    ASSERT_TRUE(exclusive->Start());
    EXPECT_TRUE(second->Get().empty());
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

// Pasteboard, the small service adapters, displays, the input method and
// the renderer launch.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "mivo_adapter_helper.h"
#include "test_env.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

using Testing::AdapterTestFace;

// Reset runs both before and after each test. TearDown also runs when a failed ASSERT ends the
// test body early, so no test has to undo its injected failures itself.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { AdapterTestFace::Reset(); }
    void TearDown() override { AdapterTestFace::Reset(); }
    MivoAdapterHelper& Helper() { return *MivoAdapterHelper::GetInstance(); }
};

// Counts change notices and remembers the thread that delivered the latest one. Both fields are
// written inside the lambda given to Notify, so a test reads them through WaitFor or under
// waiter.mutex.
class CountingObserver : public PasteboardObserverAdapter {
public:
    void OnPasteboardChanged() override
    {
        waiter.Notify([this] {
            ++changes;
            thread = std::this_thread::get_id();
        });
    }
    TestEnv::Waiter waiter;
    int changes = 0;
    std::thread::id thread;
};

TEST_F(ServiceTest, PasteboardKeepsRecordsAndTellsObserversOnItsThread)
{
    PasteBoardClientAdapter* board = Helper().GetPasteBoard();
    ASSERT_NE(board, nullptr);
    // Clearing comes before the observer is added, so this clear is not counted and the first
    // write below can be awaited as exactly one change.
    board->ClearContent();
    auto observer = std::make_shared<CountingObserver>();
    board->AddPasteboardChangedObserver(observer);

    // An unsupported type yields a null record rather than an empty one, so callers have to check
    // the result before using it.
    EXPECT_EQ(PasteDataRecordAdapter::NewRecord("application/x-unknown"), nullptr);
    auto html = PasteDataRecordAdapter::NewRecord("text/html");
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->SetHtml(std::make_shared<std::string>("<b>bold</b>")));
    EXPECT_TRUE(html->SetText(std::make_shared<std::string>("bold")));
    // A null text is refused without wiping the text already set: the record still reads back
    // "bold" after its trip through the board.
    EXPECT_FALSE(html->SetText(nullptr));
    auto image = PasteDataRecordAdapter::NewRecord("pixelMap");
    ASSERT_NE(image, nullptr);
    // 3 x 2 pixels, rows padded to 16 bytes.
    std::vector<uint32_t> pixels(8, 0);
    // Three pixels are partly or fully transparent. Their colours must return unchanged, {200,
    // 100, 50, 0} included, so the round trip may not multiply colour by alpha.
    const uint8_t rgba[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                {10, 20, 30, 40}, {200, 100, 50, 0}, {1, 2, 3, 4}};
    // The source array is packed three pixels to a row while the buffer holds four. Pixel x=0, y=1
    // is rgba[3] but goes to pixels[4]; pixels[3] and pixels[7] stay zero as padding.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            std::memcpy(&pixels[y * 4 + x], rgba[y * 3 + x], 4);
        }
    }
    auto data = std::make_shared<ClipBoardImageData>();
    data->data = pixels.data();
    // 8 pixels of 4 bytes make 32 bytes, which equals rowBytes 16 times height 2.
    data->dataSize = pixels.size() * 4;
    data->rowBytes = 16;
    data->width = 3;
    data->height = 2;
    EXPECT_TRUE(image->SetImage(data));
    // Byte 0 of a PNG signature is the non-ASCII 0x89, so the readable letters start at offset 1.
    EXPECT_EQ(image->GetPngData().substr(1, 3), "PNG");
    // A row of 3 pixels needs 12 bytes, so 4 cannot be valid. The refused call must also leave the
    // earlier picture in the record, because the same record is written to the board next and read
    // back as 3 x 2.
    data->rowBytes = 4;  // shorter than a row
    EXPECT_FALSE(image->SetImage(data));

    // The null entry is skipped instead of failing the whole write, which is why two records are
    // read back from a list of three.
    board->WriteRecords({html, image, nullptr}, CopyOptionMode::IN_APP);
    // The notice arrives on another thread, so the count has to be waited for; reading it straight
    // after the write could still find 0.
    ASSERT_TRUE(observer->waiter.WaitFor([&] { return observer->changes == 1; }));
    EXPECT_NE(observer->thread, std::this_thread::get_id());
    EXPECT_TRUE(board->HasContent());
    EXPECT_EQ(board->GetCopyOption(), CopyOptionMode::IN_APP);
    PasteRecordVector records;
    ASSERT_TRUE(board->ReadRecords(records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(*records[0]->GetHtml(), "<b>bold</b>");
    EXPECT_EQ(*records[0]->GetText(), "bold");
    // Content a record does not have comes back as a null pointer, not as an empty string, so it
    // must be tested before it is dereferenced.
    EXPECT_EQ(records[1]->GetHtml(), nullptr);
    ClipBoardImageData read;
    ASSERT_TRUE(records[1]->GetImage(read));
    ASSERT_EQ(read.width, 3);
    ASSERT_EQ(read.height, 2);
    // The image read back is packed without padding: pixel i sits at byte i * 4, so the second row
    // starts at byte 12, not at 16 as in the buffer that was set.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(read.data) + i * 4, rgba[i], 4), 0) << i;
    }
    EXPECT_FALSE(records[0]->GetImage(read));
    // The signature is complete but no valid PNG chunks follow, so a check of the first eight
    // bytes alone would not be enough to refuse this.
    EXPECT_FALSE(image->SetPngData("\x89PNG\r\n\x1a\n truncated"));

    board->ClearContent();
    // Clearing counts as a change too, which takes the counter from 1 to 2.
    ASSERT_TRUE(observer->waiter.WaitFor([&] { return observer->changes == 2; }));
    EXPECT_FALSE(board->HasContent());
    // Reading an empty board reports failure rather than success with an empty list.
    EXPECT_FALSE(board->ReadRecords(records));
    board->RemovePasteboardChangedObserver(observer);
    // Two more changes follow the removal. An observer still registered would go past 2 here.
    board->WriteRecords({html}, CopyOptionMode::LOCAL_DEVICE);
    board->ClearContent();
    // A change after removal: the notifier has run past it, nobody heard it.
    auto later = std::make_shared<CountingObserver>();
    board->AddPasteboardChangedObserver(later);
    board->WriteRecords({html}, CopyOptionMode::LOCAL_DEVICE);
    // The test needs only proof that a notice was delivered after the removal, so it accepts any
    // count from 1 up instead of fixing how many of the preceding changes this observer hears.
    ASSERT_TRUE(later->waiter.WaitFor([&] { return later->changes >= 1; }));
    std::lock_guard<std::mutex> lock(observer->waiter.mutex);
    EXPECT_EQ(observer->changes, 2);
    // Leaves the board empty and without this test's observers for whatever runs next.
    board->RemovePasteboardChangedObserver(later);
    board->ClearContent();
}

// Reports through pointers to the test's locals, which must outlive the callback. The destructor
// sets a flag, so the test can see when the object given away as a raw pointer is deleted.
class InitedCallback : public WebRunInitedCallback {
public:
    explicit InitedCallback(int* runs, bool* destroyed) : runs_(runs), destroyed_(destroyed) {}
    ~InitedCallback() override { *destroyed_ = true; }
    void RunInitedCallback() override { ++*runs_; }

private:
    int* runs_;
    bool* destroyed_;
};

TEST_F(ServiceTest, SmallAdaptersDoAndRecordTheirWork)
{
    InitWebAdapter* init = Helper().GetInitWebAdapter();
    ASSERT_NE(init, nullptr);
    int runs = 0;
    bool destroyed = false;
    // Ownership passes to the adapter with this call: the test never deletes the callback and
    // instead checks that it was destroyed.
    init->SetRunWebInitedCallback(new InitedCallback(&runs, &destroyed));
    init->RunWebInitedCallback();
    // The callback is one-shot. The first run calls and deletes it, so this second run must find
    // nothing: runs stays 1 and the getter returns null.
    init->RunWebInitedCallback();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(init->GetRunWebInitedCallback(), nullptr);

    EXPECT_TRUE(BackgroundTaskAdapter::RequestBackgroundRunning(true, BackgroundModeAdapter::AUDIO_PLAYBACK));
    EXPECT_EQ(BackgroundTaskAdapter::RunningModes(),
              std::vector<BackgroundModeAdapter> {BackgroundModeAdapter::AUDIO_PLAYBACK});
    EXPECT_TRUE(BackgroundTaskAdapter::RequestBackgroundRunning(false, BackgroundModeAdapter::AUDIO_PLAYBACK));
    // The mode was stopped by the line before, so stopping it again is refused: a stop succeeds
    // only for a mode that is running.
    EXPECT_FALSE(BackgroundTaskAdapter::RequestBackgroundRunning(false, BackgroundModeAdapter::AUDIO_PLAYBACK));
    // The cast forces a number the adapter does not accept as a mode. It must be refused and must
    // not show up in the list of running modes.
    EXPECT_FALSE(BackgroundTaskAdapter::RequestBackgroundRunning(true, static_cast<BackgroundModeAdapter>(42)));
    EXPECT_TRUE(BackgroundTaskAdapter::RunningModes().empty());

    // The list may already hold reports when the test gets here, so the checks index from this
    // size instead of from 0.
    size_t before = LoadwardenClientAdapter::Reports().size();
    LoadwardenClientAdapter::ReportScene(LoadwardenStatusAdapter::AUDIO_STATUS_STOP, LoadwardenSceneAdapter::CLICK, -1);
    LoadwardenClientAdapter::ReportPexaInit(LoadwardenStatusAdapter::WEB_INIT_END, 3);
    LoadwardenClientAdapter::ReportKeyThread(LoadwardenStatusAdapter::THREAD_CREATED, getpid(), 77,
                                             LoadwardenRoleAdapter::IMPORTANT_DISPLAY);
    // 4294967295 is the largest 32-bit unsigned value and would turn into -1 in a signed field of
    // that width. The -1 beside it must stay negative, so the two arguments check both signs of
    // storage at once.
    LoadwardenClientAdapter::ReportWindowStatus(LoadwardenStatusAdapter::FOCUS_WINDOW, 41, 4294967295u, -1);
    auto reports = LoadwardenClientAdapter::Reports();
    ASSERT_EQ(reports.size(), before + 4);
    EXPECT_EQ(reports[before].kind, "scene");
    // The fields are compared as plain numbers, which ties the enumerators to their values:
    // AUDIO_STATUS_STOP is 4, CLICK is 1 and IMPORTANT_DISPLAY is 2. Reordering an enum would
    // break these checks.
    EXPECT_EQ(reports[before].status, 4);
    EXPECT_EQ(reports[before].scene, 1);
    EXPECT_EQ(reports[before + 1].id, 3);
    EXPECT_EQ(reports[before + 2].tid, 77);
    EXPECT_EQ(reports[before + 2].role, 2);
    EXPECT_EQ(reports[before + 3].kind, "window_status");
    EXPECT_EQ(reports[before + 3].pid, 41);
    EXPECT_EQ(reports[before + 3].window, 4294967295u);
    EXPECT_EQ(reports[before + 3].id, -1);

    auto boost = Helper().CreateClockboostClientAdapter();
    ASSERT_NE(boost, nullptr);
    EXPECT_EQ(boost->ClockboostRequest(10070), 0);
    AdapterTestFace::InjectFailure("clockboost.request");
    EXPECT_NE(boost->ClockboostRequest(10071), 0);
    // Only accepted requests are kept: 10071 failed by injection, so 10070 stands alone.
    EXPECT_EQ(boost->Requests(), std::vector<int32_t> {10070});
    boost->ApplyConfig(10020);
    boost->ApplyConfigSwitch(10025, true);
    boost->ApplyConfigSwitch(10025, false);

    // No access-token service runs here: every check is a refusal.
    AccessTokenAdapter* token = Helper().GetAccessTokenAdapterInstance();
    ASSERT_NE(token, nullptr);
    EXPECT_FALSE(token->VerifyAccessToken("mivo.permission.CAMERA"));
    EXPECT_FALSE(token->VerifyAccessToken(""));

    auto calls = AdapterTestFace::Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "init_web.run"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "clockboost.request 10070"), calls.end());
    auto applied = std::find(calls.begin(), calls.end(), "clockboost.apply 10020");
    ASSERT_NE(applied, calls.end());
    // Guards applied[1] and applied[2] below, which would otherwise read past the end of the log.
    // The three calls must also stand next to each other in the order they were made.
    ASSERT_GE(calls.end() - applied, 3);
    EXPECT_EQ(applied[1], "clockboost.switch 10025 on");
    EXPECT_EQ(applied[2], "clockboost.switch 10025 off");
}

// Turns each event into a short string, "+5" for an added device 5 and "-1" for a removed device
// 1, and stores the delivering thread beside it. The lambdas capture the id by reference, so
// Notify has to run them before it returns.
class DeviceListener : public DeviceListenerAdapter {
public:
    void OnDeviceAdded(int32_t id, const std::string&) override
    {
        waiter.Notify([&] { events.push_back("+" + std::to_string(id)); threads.push_back(std::this_thread::get_id()); });
    }
    void OnDeviceRemoved(int32_t id, const std::string&) override
    {
        waiter.Notify([&] { events.push_back("-" + std::to_string(id)); threads.push_back(std::this_thread::get_id()); });
    }
    TestEnv::Waiter waiter;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
};

TEST_F(ServiceTest, InputDevicesFromSettingsAndInjectedChanges)
{
    // Each line is an id, a capability number and a name that runs to the end of the line, so "2 6
    // Touch Panel" becomes id 2, capabilities 6, name "Touch Panel". The line starting with # is
    // skipped.
    TestEnv::WriteFile(TestEnv::Root() + "/input/devices", "# id caps name\n1 1 Virtual Keyboard\n2 6 Touch Panel\n");
    auto zod = Helper().CreateZODAdapter();
    ASSERT_NE(zod, nullptr);
    std::vector<int32_t> ids;
    // The list is handed over in a callback that must run before the call returns, since ids is
    // read on the very next line.
    EXPECT_EQ(zod->ListDeviceIds([&](std::vector<int32_t>& list) { ids = list; }), 0);
    EXPECT_EQ(ids, (std::vector<int32_t> {1, 2}));
    std::shared_ptr<InputDeviceInfo> info;
    EXPECT_EQ(zod->QueryDevice(2, [&](std::shared_ptr<InputDeviceInfo> device) { info = device; }), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "Touch Panel");
    EXPECT_EQ(info->capabilities, 6u);
    // The callback runs for an unknown id too and delivers null: info still held the touch panel
    // and is null afterwards. A caller must therefore check the record as well as the return
    // value.
    EXPECT_NE(zod->QueryDevice(9, [&](std::shared_ptr<InputDeviceInfo> device) { info = device; }), 0);
    EXPECT_EQ(info, nullptr);

    auto listener = std::make_shared<DeviceListener>();
    // The event type is matched by name: "other" is refused, "change" is accepted.
    EXPECT_NE(zod->RegisterDeviceListener("other", listener), 0);
    ASSERT_EQ(zod->RegisterDeviceListener("change", listener), 0);
    EXPECT_TRUE(AdapterTestFace::InputDeviceEvent("add 5 2 USB Mouse"));
    EXPECT_TRUE(AdapterTestFace::InputDeviceEvent("remove 1"));
    // Removing an unknown id and using an unknown verb are both refused and send no notice, so the
    // listener ends up with exactly two events.
    EXPECT_FALSE(AdapterTestFace::InputDeviceEvent("remove 99"));
    EXPECT_FALSE(AdapterTestFace::InputDeviceEvent("jump 1"));
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->events.size() == 2; }));
    {
        std::lock_guard<std::mutex> lock(listener->waiter.mutex);
        EXPECT_EQ(listener->events, (std::vector<std::string> {"+5", "-1"}));
        EXPECT_NE(listener->threads[0], std::this_thread::get_id());
    }
    zod->ListDeviceIds([&](std::vector<int32_t>& list) { ids = list; });
    // Starting from {1, 2}, adding 5 and removing 1 leaves {2, 5}.
    EXPECT_EQ(ids, (std::vector<int32_t> {2, 5}));
    // With its adapter destroyed, the test has no adapter left to take an event, so the injection
    // below reports false.
    zod.reset();
    EXPECT_FALSE(AdapterTestFace::InputDeviceEvent("add 6 1 Late"));
}

// Adapters share the process's devices: one made after a change sees it,
// and a listener told of a device finds it through any adapter (the web
// view's device manager asks a second adapter for the record).
TEST_F(ServiceTest, InputDeviceAdaptersShareOneTable)
{
    TestEnv::WriteFile(TestEnv::Root() + "/input/devices", "1 1 Virtual Keyboard\n");
    auto first = Helper().CreateZODAdapter();
    auto second = Helper().CreateZODAdapter();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // On each added device this listener looks the id up through a second adapter and stores the
    // name it finds. The raw pointer does not own that adapter, which has to stay alive for as
    // long as notices can arrive.
    struct Asking : DeviceListenerAdapter {
        ZODAdapter* other = nullptr;
        TestEnv::Waiter waiter;
        std::vector<std::string> found;
        void OnDeviceAdded(int32_t id, const std::string&) override
        {
            // Stays "none" when the lookup yields no record, so a device announced before it can
            // be found shows up as a wrong name.
            std::string name = "none";
            // This calls into an adapter from inside a notification, so delivery must not hold a
            // lock that the query needs.
            other->QueryDevice(id, [&](std::shared_ptr<InputDeviceInfo> info) {
                if (info != nullptr) name = info->name;
            });
            waiter.Notify([&] { found.push_back(name); });
        }
        void OnDeviceRemoved(int32_t, const std::string&) override {}
    };
    auto listener = std::make_shared<Asking>();
    listener->other = second.get();
    ASSERT_EQ(first->RegisterDeviceListener("change", listener), 0);
    // Ids 10 to 59 give 50 events. They are injected without waiting in between, so lookups for
    // early devices can overlap the adding of later ones.
    for (int id = 10; id < 60; ++id) {
        ASSERT_TRUE(AdapterTestFace::InputDeviceEvent("add " + std::to_string(id) + " 2 Mouse " + std::to_string(id)));
    }
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->found.size() == 50; }));
    {
        std::lock_guard<std::mutex> lock(listener->waiter.mutex);
        // Delivery order must match injection order: index 0 is "Mouse 10" and index 49 is "Mouse
        // 59".
        for (int i = 0; i < 50; ++i) EXPECT_EQ(listener->found[i], "Mouse " + std::to_string(i + 10));
    }
    auto third = Helper().CreateZODAdapter();
    std::vector<int32_t> ids;
    third->ListDeviceIds([&](std::vector<int32_t>& list) { ids = list; });
    // One keyboard from the file plus 50 added mice make 51, seen by an adapter that did not exist
    // when they were added.
    EXPECT_EQ(ids.size(), 51u);
    // Unregistering has to come before the end of the scope: second is destroyed before first, and
    // the listener still points at it.
    first->UnregisterDevListener("change");
}

// Stores each display event as a verb and an id, such as "create 11", so that kind, target and
// order can be compared in one list. The thread field keeps only the latest caller.
class DisplayListener : public DisplayListenerAdapter {
public:
    void OnCreate(DisplayId id) override { Add("create " + std::to_string(id)); }
    void OnDestroy(DisplayId id) override { Add("destroy " + std::to_string(id)); }
    void OnChange(DisplayId id) override { Add("change " + std::to_string(id)); }
    void Add(const std::string& event)
    {
        waiter.Notify([&] { events.push_back(event); thread = std::this_thread::get_id(); });
    }
    TestEnv::Waiter waiter;
    std::vector<std::string> events;
    std::thread::id thread;
};

TEST_F(ServiceTest, DisplaysFromSettingsAndTheirChangesOnTheDisplayThread)
{
    auto manager = Helper().CreateDisplayMgrAdapter();
    ASSERT_NE(manager, nullptr);
    auto display = manager->GetDefaultDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetId(), 7u);
    EXPECT_EQ(display->GetWidth(), 1200);
    EXPECT_EQ(display->GetHeight(), 2000);
    EXPECT_FLOAT_EQ(display->GetVirtualPixelRatio(), 2.5f);
    EXPECT_EQ(display->GetRotation(), RotationType::ROTATION_0);
    EXPECT_EQ(display->GetOrientation(), OrientationType::VERTICAL);
    EXPECT_TRUE(manager->QueryDefaultDisplayFlag());

    auto listener = std::make_shared<DisplayListener>();
    ASSERT_TRUE(manager->RegisterDisplayListener(listener));
    // A listener can be registered only once and null is refused, so one change cannot reach the
    // same listener twice.
    EXPECT_FALSE(manager->RegisterDisplayListener(listener));
    EXPECT_FALSE(manager->RegisterDisplayListener(nullptr));
    // Each line gives id, width, height, pixel ratio and rotation ahead of a last field. The new
    // set is compared with the one in force: 7 differs, 11 is new and 9 is missing, which gives
    // one change, one create and one destroy, in that order.
    ASSERT_TRUE(AdapterTestFace::SetDisplays("display 7 2000 1200 2.5 1 2\ndisplay 11 640 480 1 0 0\n"));
    // The negative width makes the whole text invalid. Nothing of it is applied or announced: the
    // listener still gets three events and the width read below is 2000.
    EXPECT_FALSE(AdapterTestFace::SetDisplays("display 7 -1 1200 2.5 1 2\n"));
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->events.size() == 3; }));
    {
        std::lock_guard<std::mutex> lock(listener->waiter.mutex);
        EXPECT_EQ(listener->events, (std::vector<std::string> {"change 7", "create 11", "destroy 9"}));
        EXPECT_NE(listener->thread, std::this_thread::get_id());
    }
    display = manager->GetDefaultDisplay();
    EXPECT_EQ(display->GetWidth(), 2000);
    EXPECT_EQ(display->GetRotation(), RotationType::ROTATION_90);
    EXPECT_FALSE(manager->IsDefaultPortrait());

    // The settings file drives the same road.
    TestEnv::WriteFile(TestEnv::Root() + "/display/displays", "display 7 2000 1200 3 1 2\ndisplay 11 640 480 1 0 0\n");
    // Only the ratio of display 7 differs from the set in force, 3 instead of 2.5, so exactly one
    // event is added. No call follows the write; the change has to be picked up from the file
    // itself.
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->events.size() == 4; }));
    EXPECT_FLOAT_EQ(manager->GetDefaultDisplay()->GetVirtualPixelRatio(), 3.0f);

    EXPECT_TRUE(manager->UnregisterDisplayListener(listener));
    EXPECT_FALSE(manager->UnregisterDisplayListener(listener));
    // Brings display 9 back so that its later removal gives the probe a "destroy 9" to wait for.
    ASSERT_TRUE(AdapterTestFace::SetDisplays("display 7 1200 2000 2.5 0 1\ndisplay 9 800 600 1 1 2\n"));
    auto probe = std::make_shared<DisplayListener>();
    ASSERT_TRUE(manager->RegisterDisplayListener(probe));
    ASSERT_TRUE(AdapterTestFace::SetDisplays("display 7 1200 2000 2.5 0 1\n"));
    // The wait looks for a known last event instead of a count, because notices of the preceding
    // change may or may not reach a probe registered right after it. Once this event is in, the
    // old listener would have been told as well, so its count of 4 can be trusted.
    ASSERT_TRUE(probe->waiter.WaitFor([&] { return !probe->events.empty() && probe->events.back() == "destroy 9"; }));
    {
        std::lock_guard<std::mutex> lock(listener->waiter.mutex);
        EXPECT_EQ(listener->events.size(), 4u);
    }
    // The adapter's destructor unregisters the probe.
    manager.reset();
    ASSERT_TRUE(AdapterTestFace::SetDisplays("display 7 1200 2000 2.5 0 1\ndisplay 9 800 600 1 1 2\n"));
    auto flush = Helper().CreateDisplayMgrAdapter();
    auto last = std::make_shared<DisplayListener>();
    // The earlier adapter is gone, so this listener needs a new one, which has to live until the
    // wait below is over.
    ASSERT_TRUE(flush->RegisterDisplayListener(last));
    ASSERT_TRUE(AdapterTestFace::SetDisplays("display 7 1200 2000 2.5 0 1\n"));
    ASSERT_TRUE(last->waiter.WaitFor([&] { return !last->events.empty() && last->events.back() == "destroy 9"; }));
    std::lock_guard<std::mutex> probeLock(probe->waiter.mutex);
    EXPECT_EQ(probe->events.back(), "destroy 9") << "nothing after its adapter was gone";
}

// Records each call from the input method as one line of text, all through Add, so a whole session
// can be compared as a list. The three getters return fixed answers, and neither they nor
// HandleExtendAction and HandleSelect leave a trace in events.
class TextListener : public IMFTextListenerAdapter {
public:
    // Each UTF-16 unit is narrowed to one char, which keeps ASCII text such as "hello" intact and
    // suits only that.
    void InsertText(const std::u16string& text) override { Add("insert " + std::string(text.begin(), text.end())); }
    void DeleteForward(int32_t length) override { Add("delete_forward " + std::to_string(length)); }
    void DeleteBackward(int32_t length) override { Add("delete_backward " + std::to_string(length)); }
    void SendKeyEventFromInputMethod() override { Add("send_key"); }
    void SendKeyboardStatus(const IMFAdapterKeyboardStatus& status) override
    {
        Add("status " + std::to_string(static_cast<int>(status)));
    }
    void SendFunctionKey(int32_t key) override { Add("function_key " + std::to_string(key)); }
    void SetKeyboardStatus(bool shown) override { Add(std::string("shown ") + (shown ? "1" : "0")); }
    void MoveCursor(int32_t direction) override { Add("move_cursor " + std::to_string(direction)); }
    void HandleSetSelection(int32_t start, int32_t end) override
    {
        Add("select " + std::to_string(start) + " " + std::to_string(end));
    }
    void HandleExtendAction(int32_t) override {}
    void HandleSelect(int32_t, int32_t) override {}
    int32_t GetTextIndexAtCursor() override { return 0; }
    std::u16string GetLeftTextOfCursor(int32_t) override { return u""; }
    std::u16string GetRightTextOfCursor(int32_t) override { return u""; }
    void Add(const std::string& event)
    {
        waiter.Notify([&] { events.push_back(event); threads.push_back(std::this_thread::get_id()); });
    }
    TestEnv::Waiter waiter;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
};

TEST_F(ServiceTest, InputMethodSimulatorCallsTheListenerFromItsThread)
{
    auto imf = Helper().CreateIMFAdapter();
    ASSERT_NE(imf, nullptr);
    auto listener = std::make_shared<TextListener>();
    IMFAdapterTextConfig config;
    // These two numbers are followed through to the call log, where they must appear as type=1 and
    // enter=6.
    config.inputAttribute.inputPattern = 1;
    config.inputAttribute.enterKeyType = 6;
    EXPECT_FALSE(imf->Attach(nullptr, true, config));
    // Before a listener is attached there is nobody to receive an action, so it is refused rather
    // than kept for later: "insert early" is not among the events.
    EXPECT_FALSE(AdapterTestFace::InputMethodAction("insert early"));
    ASSERT_TRUE(imf->Attach(listener, true, config));
    imf->OnCursorUpdate({10, 20, 2, 30});
    imf->OnSelectionChange(u"hello", 2, 4);
    const char* actions[] = {"insert hello", "delete_forward 1", "delete_backward 2", "function_key 6",
                             "move_cursor 3", "keyboard_shown 1", "select 1 3", "send_key"};
    for (const char* action : actions) {
        EXPECT_TRUE(AdapterTestFace::InputMethodAction(action)) << action;
    }
    // An action without its number and an unknown verb are both refused and must not reach the
    // listener, or the count below would go past nine.
    EXPECT_FALSE(AdapterTestFace::InputMethodAction("delete_forward"));
    EXPECT_FALSE(AdapterTestFace::InputMethodAction("levitate 1"));
    // Nine events for eight actions: no action asks for "status 2", which arrives ahead of them
    // once a listener is attached with the keyboard shown.
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->events.size() == 9; }));
    {
        std::lock_guard<std::mutex> lock(listener->waiter.mutex);
        EXPECT_EQ(listener->events,
                  (std::vector<std::string> {"status 2", "insert hello", "delete_forward 1", "delete_backward 2",
                                             "function_key 6", "move_cursor 3", "shown 1", "select 1 3",
                                             "send_key"}));
        for (const auto& thread : listener->threads) {
            EXPECT_NE(thread, std::this_thread::get_id());
        }
    }
    imf->HideTextInput();
    imf->Close();
    // Closing detaches the listener, so actions are refused again as they were before the attach.
    EXPECT_FALSE(AdapterTestFace::InputMethodAction("insert after close"));
    auto calls = AdapterTestFace::Calls();
    for (const char* expected : {"imf.attach show=1 type=1 enter=6", "imf.cursor 10 20 2 30", "imf.selection hello 2 4",
                                 "imf.hide", "imf.close"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
    }
    AdapterTestFace::InjectFailure("imf.attach");
    EXPECT_FALSE(imf->Attach(listener, false, config));
}

// A listener that destroys its input method from inside a callback, on the
// simulator's own thread.
class SelfClosingListener : public TextListener {
public:
    // The adapter's destructor runs here on the thread that is making this call, so it must not
    // wait for that thread to finish. The event is recorded after the reset, so seeing it proves
    // that the destructor returned. The test's own shared pointer keeps the listener alive
    // meanwhile.
    void InsertText(const std::u16string& text) override
    {
        imf.reset();
        TextListener::InsertText(text);
    }
    std::unique_ptr<IMFAdapter> imf;
};

TEST_F(ServiceTest, InputMethodDestroyedFromItsOwnCallback)
{
    auto listener = std::make_shared<SelfClosingListener>();
    listener->imf = Helper().CreateIMFAdapter();
    ASSERT_NE(listener->imf, nullptr);
    ASSERT_TRUE(listener->imf->Attach(listener, false, IMFAdapterTextConfig()));
    ASSERT_TRUE(AdapterTestFace::InputMethodAction("insert bye"));
    // Attached with the keyboard not shown, the listener gets no status event first, so the insert
    // is the only one.
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->events.size() == 1; }));
    EXPECT_FALSE(AdapterTestFace::InputMethodAction("insert again"));
}

TEST_F(ServiceTest, RendererLaunchSplitsTheCommandLineAndHandsOverDescriptors)
{
    std::string out = TestEnv::Root() + "/renderer.out";
    // Selects the program to launch through the environment, so the stub runs in place of a real
    // renderer; the second variable names the file where its report is read below.
    setenv("MIVO_WEB_RENDERER_PROGRAM", RENDERER_STUB_PATH, 1);
    setenv("MIVO_WEB_RENDERER_STUB_OUT", out.c_str(), 1);
    auto tessrun = Helper().CreateTessrunAdapter();
    ASSERT_NE(tessrun, nullptr);
    int ipc[2];
    // The test keeps the read end of each pipe and hands over the write end, so every descriptor
    // can be recognised by the word that arrives through it.
    int shared[2];
    int crash[2];
    ASSERT_EQ(pipe(ipc), 0);
    ASSERT_EQ(pipe(shared), 0);
    ASSERT_EQ(pipe(crash), 0);
    pid_t pid = 0;
    // The command line is split at each #. The empty piece between the two ## is dropped and the
    // space in "--lang=en US" does not split, which gives the four arguments expected in the
    // stub's report.
    ASSERT_EQ(tessrun->LaunchRenderer("renderer#--type=renderer#--lang=en US##--flag", ipc[1], shared[1], crash[1], pid),
              0);
    ASSERT_GT(pid, 0);
    // The test must drop its own copies of the write ends. While one stayed open, a read from a
    // pipe the child never wrote to would block instead of returning end of file.
    close(ipc[1]);
    close(shared[1]);
    close(crash[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char buffer[64] = {};
    EXPECT_EQ(read(ipc[0], buffer, sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "ipc");
    // Cleared before each reuse because read adds no terminator: "crash" written over "shared"
    // would otherwise compare as "crashd".
    std::memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(read(shared[0], buffer, sizeof(buffer)), 6);
    EXPECT_STREQ(buffer, "shared");
    std::memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(read(crash[0], buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "crash");
    // Whatever numbers pipe() returned here, the child reports its descriptors as 3, 4 and 5.
    EXPECT_EQ(TestEnv::ReadFile(out), "renderer\n--type=renderer\n--lang=en US\n--flag\nfds 3 4 5\n");
    for (int fd : {ipc[0], shared[0], crash[0]}) {
        close(fd);
    }
    EXPECT_NE(tessrun->LaunchRenderer("renderer", -1, 4, 5, pid), 0);
    // The three descriptors passed next are ordinary ones, so the missing program is what makes
    // the launch fail. That failure has to come back as the return value, not just as a child that
    // exits.
    setenv("MIVO_WEB_RENDERER_PROGRAM", "/nonexistent/renderer", 1);
    EXPECT_NE(tessrun->LaunchRenderer("renderer", 0, 1, 2, pid), 0);
    unsetenv("MIVO_WEB_RENDERER_PROGRAM");
    // Outside a renderer there is nothing to attach.
    EXPECT_FALSE(tessrun->AttachRendererHost(nullptr));
}

// A document that writes fixed bytes to the descriptor it is given and then answers or stays
// silent, as chosen at construction. It keeps the attributes and states it receives for the test
// to check.
class PrintDocument : public PrintDocumentAdapter {
public:
    explicit PrintDocument(std::string bytes, bool answer) : bytes_(std::move(bytes)), answer_(answer) {}
    void OnStartLayoutWrite(const std::string& jobId, const PrintAttributesAdapter&,
                            const PrintAttributesAdapter& newAttrs, uint32_t fd,
                            std::function<void(std::string, uint32_t)> callback) override
    {
        // True only if a single write took the whole document; a short write is reported as a
        // failed job.
        bool written = write(static_cast<int>(fd), bytes_.data(), bytes_.size()) == static_cast<ssize_t>(bytes_.size());
        // The attributes are stored before the answer is given, because the answer can end the job
        // and the test reads them as soon as the final state arrives.
        waiter.Notify([&] {
            attributes = newAttrs;
            layoutThread = std::this_thread::get_id();
        });
        if (answer_) {
            // An answer carrying another job's id must be ignored. If it were taken for this job,
            // the job would end as failed before the real answer on the next line.
            callback("some other job", PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
            callback(jobId, written ? PRINT_JOB_CREATE_FILE_COMPLETED_SUCCESS : PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
        }
    }
    void OnJobStateChanged(const std::string& jobId, uint32_t state) override
    {
        waiter.Notify([&] { states.push_back(jobId + " " + std::to_string(state)); });
    }
    TestEnv::Waiter waiter;
    PrintAttributesAdapter attributes;
    std::thread::id layoutThread;
    std::vector<std::string> states;

private:
    const std::string bytes_;
    const bool answer_;
};

TEST_F(ServiceTest, PrintJobWritesTheDocumentAndReportsItsFinalState)
{
    PrintManagerAdapter* printer = Helper().GetPrintManagerInstance();
    ASSERT_NE(printer, nullptr);
    setenv("MIVO_WEB_PRINT_DIR", (TestEnv::Root() + "/print").c_str(), 1);
    PrintAttributesAdapter chosen;
    chosen.pageWidth = 8268;
    chosen.pageHeight = 11693;
    chosen.isLandscape = true;
    chosen.marginTop = 400;
    // Print below is given default attributes, so the 8268, 11693, landscape and 400 that reach
    // the document can only come from this call.
    printer->SetJobAttributes(chosen);
    const std::string pdf = "%PDF-1.4\n" + std::string(5000, 'x') + "\n%%EOF\n";
    auto document = std::make_shared<PrintDocument>(pdf, true);
    // The null document is what is refused here: the null last argument is accepted when the
    // silent document is printed further down.
    EXPECT_EQ(printer->Print("page", nullptr, PrintAttributesAdapter(), nullptr), -1);
    ASSERT_EQ(printer->Print("page", document, PrintAttributesAdapter(), this), 0);
    ASSERT_TRUE(document->waiter.WaitFor([&] { return document->states.size() == 1; }));
    std::string jobId;
    {
        std::lock_guard<std::mutex> lock(document->waiter.mutex);
        // The stored text is the job id, a space and the state number, so everything before the
        // first space is the id.
        jobId = document->states[0].substr(0, document->states[0].find(' '));
        EXPECT_EQ(document->states[0], jobId + " 4");
        EXPECT_EQ(document->attributes.pageWidth, 8268u);
        EXPECT_TRUE(document->attributes.isLandscape);
        EXPECT_EQ(document->attributes.marginTop, 400u);
        EXPECT_NE(document->layoutThread, std::this_thread::get_id());
    }
    // The file is read only after the final state has arrived, when the whole document must be in
    // it.
    EXPECT_EQ(TestEnv::ReadFile(printer->OutputPath(jobId)), pdf);

    // A document that never answers: the job ends blocked after the time-out.
    setenv("MIVO_WEB_PRINT_TIMEOUT_MS", "200", 1);
    auto silent = std::make_shared<PrintDocument>("partial", false);
    ASSERT_EQ(printer->Print("page", silent, PrintAttributesAdapter(), nullptr), 0);
    ASSERT_TRUE(silent->waiter.WaitFor([&] { return silent->states.size() == 1; }));
    unsetenv("MIVO_WEB_PRINT_TIMEOUT_MS");
    std::lock_guard<std::mutex> lock(silent->waiter.mutex);
    EXPECT_EQ(silent->states[0].substr(silent->states[0].find(' ') + 1), "3");
    // With a valid document the call can still fail at the start, and the caller then gets -1 at
    // once, just as for a null document.
    AdapterTestFace::InjectFailure("print.start");
    EXPECT_EQ(printer->Print("page", document, PrintAttributesAdapter(), nullptr), -1);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

// The device services of the port without a browser: the screen-on
// tracker and power-save blockers, the battery manager against battery_sim,
// the time-zone monitor over the local-time link, the location provider
// against location_sim, the clipboard over the pasteboard and the user
// agent's parts.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "mivo_adapter_helper.h"
#include "pasteboard_client_adapter.h"
#include "pexa_screen_lock_tracker.h"
#include "mivo_testing/temp_dir.h"
#include "port/chrome/browser/extensions/api/resources_private/resources_private_api_mivo.h"
#include "port/chrome/browser/unsupported_features_mivo.h"
#include "port/components/viz/client/frame_eviction_manager_mivo.h"
#include "port/components/viz/service/display_embedder/compositor_gpu_thread_mivo.h"
#include "port/content/common/user_agent_mivo.h"
#include "port/services/device/battery/battery_status_manager_mivo.h"
#include "port/services/device/geolocation/mivo/location_provider_mivo.h"
#include "port/services/device/time_zone_monitor/time_zone_monitor_mivo.h"
#include "port/services/device/wake_lock/power_save_blocker/power_save_blocker_mivo.h"
#include "port/third_party/blink/renderer/core/exported/web_view_preferences_mivo.h"
#include "port/third_party/blink/renderer/modules/webdatabase/database_tracker_mivo.h"
#include "port/ui/base/clipboard/clipboard_mivo.h"
#include "port/ui/events/devices/device_data_manager_mivo.h"
#include "port/ui/events/gesture_detection/gesture_configuration_mivo.h"
#include "support/sim_control.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

using web_view_test::Command;
using web_view_test::Connectable;

const std::string& g_root = web_view_test::Root();
const double kInf = std::numeric_limits<double>::infinity();

using MIVO::Pexa::Testing::AdapterTestFace;

// The kit's log lines, for the texts the services promise.
class LogLines {
public:
    LogLines() : level_(logging::GetMinLogLevel())
    {
        logging::SetMinLogLevel(logging::LOGGING_DEBUG);
        logging::SetLogSink([this](logging::LogSeverity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> guard(mutex_);
            lines_.push_back(text);
        });
    }
    ~LogLines()
    {
        logging::SetLogSink(nullptr);
        logging::SetMinLogLevel(level_);
    }
    bool Has(const std::string& text) { return Count(text) > 0; }
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        int count = 0;
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }

private:
    logging::LogSeverity level_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Runs the current thread's tasks until done() holds, at most 10 s.
bool RunUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i) {
        if (base::GetCurrentTaskRunner()) base::RunLoop().RunUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A simulator as a child process, killed and reaped at the end.
class Child {
public:
    ~Child() { Kill(); }
    bool Start(std::vector<std::string> argv)
    {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (auto& arg : argv) args.push_back(&arg[0]);
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        return pid_ > 0;
    }
    void Kill()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The process-wide tracker, in one test: the order of its steps matters.
TEST(ScreenLockTest, TheHandleHearsTheFirstLockAndTheLastUnlock)
{
    LogLines log;
    PexaScreenLockTracker& tracker = PexaScreenLockTracker::Instance();
    EXPECT_EQ(&tracker, &PexaScreenLockTracker::Instance());
    // A blocker before any handle is not counted...
    { device::PowerSaveBlocker early(device::PowerSaveBlocker::PowerSaveBlockerType::kPreventDisplaySleep,
                                     device::PowerSaveBlocker::Reason::kVideoPlayback, "video"); }
    EXPECT_TRUE(log.Has("set screen on function is nullptr"));

    std::mutex mutex;
    std::vector<bool> calls, ignored;
    tracker.AddScreenLock(-1, 1, [&](bool on) { ignored.push_back(on); });
    tracker.AddScreenLock(3, 1, std::function<void(bool)>());
    EXPECT_TRUE(log.Has("invalid windowId or handle"));
    tracker.AddScreenLock(3, 1, [&](bool on) { std::lock_guard<std::mutex> g(mutex); calls.push_back(on); });
    tracker.AddScreenLock(4, 2, [&](bool on) { ignored.push_back(on); });
    tracker.RemoveScreenLock(3, 1);  // the handle stays
    EXPECT_TRUE(log.Has("register screen on function"));

    // ...so the unlock it owes after registration finds count 0: logged, and
    // the count stays 0 instead of going to -1.
    tracker.UnLock();
    EXPECT_TRUE(log.Has("pexa screen unlock wrong, count_ = 0"));
    {
        device::PowerSaveBlocker first(device::PowerSaveBlocker::PowerSaveBlockerType::kPreventDisplaySleep,
                                       device::PowerSaveBlocker::Reason::kVideoPlayback, "a");
        EXPECT_EQ(calls, (std::vector<bool>{true}));  // the next blocker keeps the screen on
        auto second = std::make_unique<device::PowerSaveBlocker>(
            device::PowerSaveBlocker::PowerSaveBlockerType::kPreventAppSuspension,
            device::PowerSaveBlocker::Reason::kAudioPlayback, "b");
        EXPECT_TRUE(log.Has("pexa screen lock ignore, count_ = 2"));
        second.reset();
        EXPECT_TRUE(log.Has("pexa screen unlock ignore, count_ = 1"));
        EXPECT_EQ(calls, (std::vector<bool>{true}));
    }
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));

    // Blockers from many threads: the handle still alternates and ends off.
    calls.clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                device::PowerSaveBlocker blocker(device::PowerSaveBlocker::PowerSaveBlockerType::kPreventDisplaySleep,
                                                 device::PowerSaveBlocker::Reason::kOther, "");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_FALSE(calls.empty());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], i % 2 == 0) << i;
    EXPECT_FALSE(calls.back());
    EXPECT_TRUE(ignored.empty());
}

class BatteryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = g_root + "/battery";
        control_ = g_root + "/battery.sock";
        setenv("MIVO_WEB_POWER_SUPPLY_DIR", dir_.c_str(), 1);
    }
    void StartSim(const std::string& level, const std::string& status)
    {
        ASSERT_TRUE(sim_.Start({BATTERY_SIM_PATH, "--dir", dir_, "--control", control_, "--level", level, "--status", status}));
        // The attributes are in place once "uevent" (written last) is.
        ASSERT_TRUE(RunUntil([&] { return Connectable(control_) && access((dir_ + "/uevent").c_str(), F_OK) == 0; }));
    }
    std::vector<device::BatteryStatus> Statuses()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return statuses_;
    }
    device::BatteryStatusManager::BatteryUpdateCallback Collector()
    {
        return [this](const device::BatteryStatus& status) {
            std::lock_guard<std::mutex> guard(mutex_);
            statuses_.push_back(status);
        };
    }

    std::string dir_, control_;
    Child sim_;
    std::mutex mutex_;
    std::vector<device::BatteryStatus> statuses_;
};

TEST_F(BatteryTest, StatusesFollowTheSimulatedBattery)
{
    StartSim("50", "Charging");
    auto manager = device::BatteryStatusManagerMivo::Create(Collector());
    ASSERT_TRUE(manager->StartListeningBatteryChange());
    EXPECT_TRUE(manager->StartListeningBatteryChange());  // already listening: no second report
    ASSERT_EQ(Statuses().size(), 1u);
    device::BatteryStatus first = Statuses()[0];
    EXPECT_TRUE(first.charging);
    EXPECT_EQ(first.charging_time, kInf);
    EXPECT_EQ(first.discharging_time, kInf);
    EXPECT_DOUBLE_EQ(first.level, 0.5);

    // Not charging: the discharging time is unknown, not 0 (an empty battery).
    EXPECT_EQ(Command(control_, "status Discharging"), "ok");
    ASSERT_TRUE(RunUntil([&] { return Statuses().size() >= 2 && !Statuses().back().charging; }));
    EXPECT_EQ(Statuses().back().discharging_time, kInf);
    EXPECT_EQ(Command(control_, "level 20"), "ok");
    ASSERT_TRUE(RunUntil([&] { return Statuses().back().level == 0.2; }));

    manager->StopListeningBatteryChange();
    size_t heard = Statuses().size();
    EXPECT_EQ(Command(control_, "level 30"), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Statuses().size(), heard);
}

TEST_F(BatteryTest, WithoutAnAdapterStartingFails)
{
    AdapterTestFace::SetNull("CreateBatteryClientAdapter");
    auto manager = device::BatteryStatusManagerMivo::Create(Collector());
    EXPECT_FALSE(manager->StartListeningBatteryChange());
    EXPECT_TRUE(Statuses().empty());
    AdapterTestFace::SetNull("CreateBatteryClientAdapter", false);
}

TEST(TimeZoneTest, AZoneChangeReachesEveryClient)
{
    base::SingleThreadTaskExecutor executor;
    std::string etc = g_root + "/etc";
    mkdir(etc.c_str(), 0700);
    std::string link = etc + "/localtime";
    unlink(link.c_str());
    ASSERT_EQ(symlink("../usr/share/zoneinfo/Europe/Paris", link.c_str()), 0);
    auto monitor = device::TimeZoneMonitorMivoImpl::Create();
    std::vector<std::string> a, b;
    monitor->AddClient([&](const std::string& zone) { a.push_back(zone); });
    monitor->AddClient([&](const std::string& zone) { b.push_back(zone); });
    std::string next = etc + "/localtime.new";
    ASSERT_EQ(symlink("../usr/share/zoneinfo/America/Argentina/Buenos_Aires", next.c_str()), 0);
    ASSERT_EQ(rename(next.c_str(), link.c_str()), 0);
    ASSERT_TRUE(RunUntil([&] { return !a.empty() && !b.empty(); }));
    EXPECT_EQ(a, (std::vector<std::string>{"America/Argentina/Buenos_Aires"}));
    EXPECT_EQ(a, b);
    monitor.reset();
    unlink(link.c_str());
}

class LocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket_ = g_root + "/location.sock";
        std::string fixes = g_root + "/fixes.csv";
        std::ofstream(fixes) << "0,48.1372,11.5756,519.5,8,1.25,270.5\n";
        setenv("MIVO_WEB_LOCATION_SOCKET", socket_.c_str(), 1);
        ASSERT_TRUE(sim_.Start({LOCATION_SIM_PATH, "--socket", socket_, "--fixes", fixes, "--loop"}));
        ASSERT_TRUE(RunUntil([&] { return Connectable(socket_); }));
        provider_ = device::LocationProviderMivo::Create();
        provider_->SetUpdateCallback([this](const device::LocationProvider* from, const device::GeopositionResult& r) {
            EXPECT_EQ(from, provider_.get());
            results_.push_back(r);
        });
    }
    void TearDown() override { provider_.reset(); }

    base::SingleThreadTaskExecutor executor_;
    std::string socket_;
    Child sim_;
    std::unique_ptr<device::LocationProvider> provider_;
    std::vector<device::GeopositionResult> results_;
};

TEST_F(LocationTest, AFixCarriesItsValuesAndItsOwnTime)
{
    EXPECT_EQ(provider_->GetPosition(), nullptr);
    double before = base::Time::Now().InSecondsFSinceUnixEpoch();
    provider_->StartProvider(true);
    ASSERT_TRUE(RunUntil([&] { return !results_.empty(); }));
    const device::GeopositionResult& result = results_.front();
    ASSERT_FALSE(result.is_error) << result.error.message;
    EXPECT_DOUBLE_EQ(result.position.latitude, 48.1372);
    EXPECT_DOUBLE_EQ(result.position.longitude, 11.5756);
    EXPECT_DOUBLE_EQ(result.position.altitude, 519.5);
    EXPECT_DOUBLE_EQ(result.position.accuracy, 8);
    EXPECT_DOUBLE_EQ(result.position.speed, 1.25);
    EXPECT_DOUBLE_EQ(result.position.heading, 270.5);
    EXPECT_EQ(result.position.altitude_accuracy, -1);
    // The report's time, not a fixed 1970 one.
    EXPECT_NEAR(result.position.timestamp.InSecondsFSinceUnixEpoch(), before, 10);
    ASSERT_NE(provider_->GetPosition(), nullptr);
    EXPECT_FALSE(provider_->GetPosition()->is_error);
}

TEST_F(LocationTest, SettingOffAndALostSimulatorGiveErrors)
{
    Command(socket_, "switch off");
    ASSERT_EQ(Command(socket_, "switch?"), "switch off");
    provider_->StartProvider(false);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_TRUE(results_[0].is_error);
    EXPECT_EQ(results_[0].error.code, 2);
    EXPECT_EQ(results_[0].error.message, "Failed to get location!");
    ASSERT_NE(provider_->GetPosition(), nullptr);
    EXPECT_TRUE(provider_->GetPosition()->is_error);

    Command(socket_, "switch on");
    ASSERT_EQ(Command(socket_, "switch?"), "switch on");
    results_.clear();
    provider_->StartProvider(false);  // stops the first request, starts again
    ASSERT_TRUE(RunUntil([&] { return !results_.empty(); }));
    EXPECT_FALSE(results_.back().is_error);
    sim_.Kill();
    ASSERT_TRUE(RunUntil([&] { return results_.back().is_error; }));
    EXPECT_EQ(results_.back().error.code, 2);
    EXPECT_EQ(results_.back().error.message, "Failed to get location!");
}

TEST(LocationErrorTest, ErrorTexts)
{
    struct Case {
        int32_t code;
        const char* message;
    } cases[] = {{1, "Failed to get location!"},
                 {2, "Unknown error during the locating occured!"},
                 {-1, "Unknown error during the locating occured!"}};
    for (const Case& c : cases) {
        device::GeopositionResult r = device::LocationProviderCallback::FromError(c.code);
        EXPECT_TRUE(r.is_error);
        EXPECT_EQ(r.error.code, 2) << c.code;
        EXPECT_EQ(r.error.message, c.message) << c.code;
        EXPECT_TRUE(r.error.technical.empty());
    }
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { Pasteboard()->ClearContent(); }
    void TearDown() override { Pasteboard()->ClearContent(); }
    static MIVO::Pexa::PasteBoardClientAdapter* Pasteboard()
    {
        return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetPasteBoard();
    }
    // Another application's write: straight to the pasteboard.
    static void WriteElsewhere(const std::vector<std::string>& texts)
    {
        MIVO::Pexa::PasteRecordVector records;
        for (const auto& text : texts) {
            auto record = MIVO::Pexa::PasteDataRecordAdapter::NewRecord("text/plain");
            record->SetText(std::make_shared<std::string>(text));
            records.push_back(record);
        }
        Pasteboard()->WriteRecords(records, MIVO::Pexa::CopyOptionMode::CROSS_DEVICE);
    }
    ui::ClipboardMIVO clipboard_;
    const ui::ClipboardBuffer kBuffer = ui::ClipboardBuffer::kCopyPaste;
};

TEST_F(ClipboardTest, TextAndHtmlGoInOneRecord)
{
    base::UnguessableToken before = clipboard_.GetSequenceNumber(kBuffer);
    clipboard_.WriteText("h\xc3\xa9llo");
    clipboard_.WriteHTML("<b>h\xc3\xa9llo</b>", "https://a.test/");
    clipboard_.CommitPendingData("https://a.test");
    EXPECT_FALSE(clipboard_.GetSequenceNumber(kBuffer) == before);
    EXPECT_EQ(clipboard_.GetSource(), "https://a.test");

    MIVO::Pexa::PasteRecordVector records;
    ASSERT_TRUE(Pasteboard()->ReadRecords(records));
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0]->GetText() && records[0]->GetHtml());
    EXPECT_EQ(*records[0]->GetText(), "h\xc3\xa9llo");
    EXPECT_EQ(*records[0]->GetHtml(), "<b>h\xc3\xa9llo</b>");

    EXPECT_EQ(clipboard_.ReadAvailableTypes(kBuffer), (std::vector<std::string>{"text/plain", "text/html"}));
    EXPECT_EQ(clipboard_.ReadText(kBuffer), u"h\u00e9llo");
    std::u16string markup;
    std::string url = "x";
    uint32_t start = 9, end = 9;
    clipboard_.ReadHTML(kBuffer, &markup, &url, &start, &end);
    EXPECT_EQ(markup, u"<b>h\u00e9llo</b>");
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, markup.size());
    EXPECT_FALSE(clipboard_.IsFormatAvailable("web smart paste", kBuffer));

    clipboard_.Clear(kBuffer);
    EXPECT_FALSE(Pasteboard()->HasContent());
    EXPECT_EQ(clipboard_.GetSource(), "");
}

TEST_F(ClipboardTest, AnotherApplicationsRecordsChangeContentNotTheSequence)
{
    clipboard_.WriteText("mine");
    clipboard_.CommitPendingData("");
    EXPECT_EQ(clipboard_.ReadText(kBuffer), u"mine");
    base::UnguessableToken sequence = clipboard_.GetSequenceNumber(kBuffer);
    WriteElsewhere({"one", "two"});
    EXPECT_TRUE(clipboard_.GetSequenceNumber(kBuffer) == sequence);
    EXPECT_EQ(clipboard_.ReadText(kBuffer), u"onetwo");
    std::u16string markup;
    uint32_t start = 0, end = 0;
    clipboard_.ReadHTML(kBuffer, &markup, nullptr, &start, &end);
    EXPECT_EQ(markup, u"<span>onetwo</span>");
    EXPECT_FALSE(clipboard_.IsFormatAvailable("text/html", kBuffer));
    EXPECT_TRUE(clipboard_.IsFormatAvailable("text/uri-list", kBuffer));
}

// Pixels with partial alpha: premultiplied BGRA in, straight alpha out.
TEST_F(ClipboardTest, APremultipliedImageReadsBackAsPngOfItsPixels)
{
    LogLines log;
    EXPECT_TRUE(clipboard_.ReadPng(kBuffer).empty());
    EXPECT_TRUE(log.Has("no bitMap format in pasteboard"));

    // 2 x 2, BGRA premultiplied, the last row padded to 12 bytes.
    uint8_t pixels[] = {10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0,
                        64, 32, 0, 128, 100, 100, 100, 255, 0, 0, 0, 0};
    ui::PixelMapSource source;
    source.alpha = ui::PixelMapSource::Alpha::kPremul;
    source.pixels = reinterpret_cast<uint32_t*>(pixels);
    source.byte_size = sizeof(pixels);
    source.row_bytes = 12;
    source.width = 2;
    source.height = 2;
    auto record = MIVO::Pexa::PasteDataRecordAdapter::NewRecord("pixelMap");
    ASSERT_TRUE(record->SetImage(ui::ClipboardMIVO::CreatePixelMapRecord(source)));
    Pasteboard()->WriteRecords({record}, MIVO::Pexa::CopyOptionMode::CROSS_DEVICE);
    EXPECT_TRUE(clipboard_.IsFormatAvailable("image/png", kBuffer));

    std::vector<uint8_t> png = clipboard_.ReadPng(kBuffer);
    gfx::Bitmap back;
    ASSERT_TRUE(gfx::PNGCodec::Decode(png.data(), png.size(), &back));
    ASSERT_EQ(back.width, 2);
    ASSERT_EQ(back.height, 2);
    const uint8_t straight[] = {10, 20, 30, 255, 0, 0, 0, 0, 128, 64, 0, 128, 100, 100, 100, 255};
    for (size_t i = 0; i < sizeof(straight); ++i) EXPECT_NEAR(back.pixels[i], straight[i], 1) << i;
}

TEST_F(ClipboardTest, AKitBitmapIsWrittenUnpremultipliedAndPastesBack)
{
    struct Case {
        ui::PixelMapSource::Alpha alpha;
        MIVO::Pexa::ClipBoardImageAlphaType written;
    } cases[] = {
        {ui::PixelMapSource::Alpha::kOpaque, MIVO::Pexa::ClipBoardImageAlphaType::ALPHA_TYPE_OPAQUE},
        {ui::PixelMapSource::Alpha::kPremul, MIVO::Pexa::ClipBoardImageAlphaType::ALPHA_TYPE_PREMULTIPLIED},
        {ui::PixelMapSource::Alpha::kUnpremul, MIVO::Pexa::ClipBoardImageAlphaType::ALPHA_TYPE_POSTMULTIPLIED},
        {ui::PixelMapSource::Alpha::kUnknown, MIVO::Pexa::ClipBoardImageAlphaType::ALPHA_TYPE_UNKNOWN},
    };
    for (const Case& c : cases) {
        ui::PixelMapSource source;
        source.alpha = c.alpha;
        EXPECT_EQ(ui::ClipboardMIVO::CreatePixelMapRecord(source)->alphaType, c.written);
    }

    gfx::Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 1;
    bitmap.pixels = {1, 2, 3, 4, 50, 60, 70, 80, 200, 210, 220, 255};
    clipboard_.WriteBitmap(bitmap);
    clipboard_.CommitPendingData("");
    std::vector<uint8_t> png = clipboard_.ReadPng(kBuffer);
    gfx::Bitmap back;
    ASSERT_TRUE(gfx::PNGCodec::Decode(png.data(), png.size(), &back));
    EXPECT_EQ(back.pixels, bitmap.pixels);
}

TEST(UserAgentTest, TheOsPartTheBrandAndThePointerFollowTheDevice)
{
    struct Case {
        const char* device;
        const char* os_name;
        const char* version;
        const char* user_agent;
        int32_t pointer;
        int32_t cache;
    } cases[] = {
        {"phone", "Mivora", "4.1.0",
         "Mozilla/5.0 (Phone; Mivora 4.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 Safari/537.36  "
         "LumoWeb/4.1.6.1 Mobile",
         2, 3},
        {"tablet", "", "5.2",
         "Mozilla/5.0 (Tablet; Mivora 5.2) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 Safari/537.36  "
         "LumoWeb/4.1.6.1",
         2, 2},
        {"2in1", "Mivo", "1.0.0",
         "Mozilla/5.0 (PC; Mivo 1.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 Safari/537.36  "
         "LumoWeb/4.1.6.1",
         4, 2},
        // An unknown type is labelled a phone but is no mobile, with no pointer.
        {"wearable", "Mivora", "4.1",
         "Mozilla/5.0 (Phone; Mivora 4.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 Safari/537.36  "
         "LumoWeb/4.1.6.1",
         1, 2},
    };
    for (const Case& c : cases) {
        web_view_test::SetParam("const.product.devicetype", c.device);
        web_view_test::SetParam("const.product.os.name", c.os_name);
        web_view_test::SetParam("const.product.os.version", c.version);
        EXPECT_EQ(content::BuildUserAgentFromOSAndProduct(content::BuildOSCpuInfo(), "Chrome/114.0.0.0"), c.user_agent)
            << c.device;
        EXPECT_EQ(content::BuildDefaultUserAgent("Mozilla/5.0 (X11) HeadlessChrome/114.0.5735.1 Safari/537.36"),
                  c.user_agent)
            << c.device;
        EXPECT_EQ(content::GetAvailablePointerTypes(), c.pointer) << c.device;
        EXPECT_EQ(content::GetHttpCacheBackendType(), c.cache) << c.device;
    }
    EXPECT_EQ(content::GetUserAgentPlatform(), "");
    for (const char* key : {"const.product.devicetype", "const.product.os.name", "const.product.os.version"})
        web_view_test::ClearParam(key);
}

// Features the platform lacks: each answers "none" with its line, and a
// request's callback is answered rather than dropped.
TEST(UnsupportedFeatureTest, EachAnswersNoneAndNamesItself)
{
    LogLines log;
    int hid_calls = 0, serial_calls = 0, payment_calls = 0;
    EXPECT_EQ(chrome_mivo::RunHidChooser([&](std::vector<chrome_mivo::HidDeviceInfo> devices) {
                  EXPECT_TRUE(devices.empty());
                  ++hid_calls;
              }),
              nullptr);
    EXPECT_EQ(chrome_mivo::RunSerialChooser([&](std::unique_ptr<chrome_mivo::SerialPortInfo> port) {
                  EXPECT_EQ(port, nullptr);
                  ++serial_calls;
              }),
              nullptr);
    chrome_mivo::ShowPaymentRequestDisplay([&](bool shown) {
        EXPECT_FALSE(shown);
        ++payment_calls;
    });
    EXPECT_EQ(hid_calls, 1);
    EXPECT_EQ(serial_calls, 1);
    EXPECT_EQ(payment_calls, 1);
    EXPECT_FALSE(chrome_mivo::BindWebPaymentsInterface());
    EXPECT_TRUE(chrome_mivo::GetDiscoveryNetworkInfoList().empty());
    EXPECT_EQ(chrome_mivo::FaviconSourceGetNativeTheme(), nullptr);
    EXPECT_EQ(chrome_mivo::CreateClientCertStore(nullptr), nullptr);
    EXPECT_NE(chrome_mivo::CreateClientCertStore([] { return std::make_unique<chrome_mivo::ClientCertStore>(); }),
              nullptr);
    chrome_mivo::OpenLoginPage();
    EXPECT_EQ(chrome_mivo::OnUseCustomChromeFrameChanged(true), 1);
    EXPECT_EQ(chrome_mivo::OnUseCustomChromeFrameChanged(false), 2);
    chrome_mivo::TabDraggingKindChanged();
    chrome_mivo::ViewCertButtonPressed(true);
    chrome_mivo::OnReceiveBookmarkDragData();
    for (const char* line : {"ChromeHidDelegate::RunChooser TODO for OS_MIVO", "ChromeSerialDelegate::RunChooser TODO for OS_MIVO",
                             "PaymentRequestDisplayManagerFactory not supported on MIVO", "WebPayments not supported on MIVO",
                             "GetDiscoveryNetworkInfoList TODO in OS_MIVO", "FaviconSource::GetNativeTheme TODO for OS_MIVO",
                             "ProfileNetworkContextService::CreateClientCertStore TODO for OS_MIVO",
                             "OpenLoginPage TODO for OS_MIVO",
                             "DesktopBrowserFrameAuraLinux::OnUseCustomChromeFrameChanged TODO for OS_MIVO",
                             "DesktopBrowserFrameAuraLinux::TabDraggingKindChanged TODO for OS_MIVO",
                             "CertificateSelector::ViewCertButtonPressed TODO for OS_MIVO",
                             "WebDragBookmarkHandlerAura::OnReceiveDragData TODO for OS_MIVO"})
        EXPECT_TRUE(log.Has(line)) << line;

    auto none = chrome_mivo::NewTabPageThirdPartyStrings(nullptr);
    EXPECT_EQ(none.at("themeId"), "");
    EXPECT_FALSE(log.Has("CreateNewTabPageThirdPartyUiHtmlSource TODO for OS_MIVO"));
    chrome_mivo::ThemeValues theme {"#102030", "center", "no-repeat", "abc", true, false};
    auto themed = chrome_mivo::NewTabPageThirdPartyStrings(&theme);
    EXPECT_EQ(themed.at("colorBackground"), "");
    EXPECT_EQ(themed.at("backgroundPosition"), "center");
    EXPECT_EQ(themed.at("themeId"), "abc");
    EXPECT_EQ(themed.at("hascustombackground"), "true");
    EXPECT_TRUE(log.Has("CreateNewTabPageThirdPartyUiHtmlSource TODO for OS_MIVO"));
}

// The PDF viewer prints everywhere but on phones; annotations are always on.
TEST(DeviceTypeChangeTest, PdfStringsFollowTheDeviceType)
{
    struct Case {
        const char* device_type;
        bool printing;
    } cases[] = {{"mobile", false}, {"tablet", true}, {"2IN1", true}, {"", true}, {"Mobile", true}};
    for (const Case& c : cases) {
        std::map<std::string, bool> strings {{"printingEnabled", !c.printing}, {"otherEntry", true}};
        extensions_mivo::AddPdfStrings(c.device_type, &strings);
        EXPECT_EQ(strings.at("printingEnabled"), c.printing) << c.device_type;
        EXPECT_TRUE(strings.at("pdfAnnotationsEnabled")) << c.device_type;
        EXPECT_TRUE(strings.at("otherEntry")) << c.device_type;
    }
}

// A 2-in-1 ignores the host's viewport preferences; other devices take them.
TEST(DeviceTypeChangeTest, TwoInOneKeepsTheDefaultViewportAndScaleLimits)
{
    blink_mivo::ViewportPreferences prefs;
    prefs.viewport_style = blink_mivo::ViewportStyle::kMobile;
    prefs.default_minimum_page_scale_factor = 0.25f;
    prefs.default_maximum_page_scale_factor = 5.0f;
    blink_mivo::ViewportSettings two_in_one = blink_mivo::ApplyViewportPreferences(prefs, "2IN1");
    EXPECT_EQ(two_in_one.viewport_style, blink_mivo::ViewportStyle::kDefault);
    EXPECT_FLOAT_EQ(two_in_one.default_minimum_page_scale, 1.0f);
    EXPECT_FLOAT_EQ(two_in_one.default_maximum_page_scale, 4.0f);
    for (const char* type : {"mobile", "tablet", "", "2in1"}) {
        blink_mivo::ViewportSettings settings = blink_mivo::ApplyViewportPreferences(prefs, type);
        EXPECT_EQ(settings.viewport_style, blink_mivo::ViewportStyle::kMobile) << type;
        EXPECT_FLOAT_EQ(settings.default_minimum_page_scale, 0.25f) << type;
        EXPECT_FLOAT_EQ(settings.default_maximum_page_scale, 5.0f) << type;
    }
}

TEST(DatabaseLocationTest, OriginsGiveTheKitsIdentifiers)
{
    struct Case {
        const char* origin;
        const char* identifier;
    } cases[] = {
        {"https://notes.example", "https_notes.example_0"},
        {"https://notes.example:443/path?q", "https_notes.example_0"},
        {"HTTP://Notes.Example:8080", "http_notes.example_8080"},
        {"http://user:secret@a.test:81/", "http_a.test_81"},
        {"https://[::1]:8443", "https_[::1]_8443"},
        {"file:///data/page.html", "file__0"},
        {"about:blank", "__0"},
        {"", "__0"},
        {"https://", "__0"},
        {"https://a.test:99999", "__0"},
        {"https://a.test:8x", "__0"},
        {"https://[::1", "__0"},
    };
    for (const Case& c : cases) EXPECT_EQ(blink_mivo::DatabaseIdentifierOf(c.origin), c.identifier) << c.origin;
}

// One directory per origin; its second open logs the directory error again
// and still answers the same path.
TEST(DatabaseLocationTest, DatabasesLiveInTheirOriginsDirectory)
{
    LogLines log;
    MIVO::testing::TempDir base("database_tracker_test");
    blink_mivo::DatabaseTracker tracker(base.path() + "/");
    std::string directory = base.File("https_notes.example_0");

    EXPECT_EQ(tracker.FullPathForDatabase("https://notes.example", "notes"), directory + "/notes.db");
    struct stat info {};
    ASSERT_EQ(stat(directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(log.Count(" database open directory failed;"), 0);

    EXPECT_EQ(tracker.FullPathForDatabase("https://notes.example", "drafts"), directory + "/drafts.db");
    EXPECT_EQ(log.Count(" database open directory failed;"), 1);

    // A page's name cannot leave its origin's directory.
    EXPECT_EQ(tracker.FullPathForDatabase("https://notes.example", "../../etc/x"), directory + "/.._.._etc_x.db");
    EXPECT_EQ(log.Count(" database open directory failed;"), 2);

    // A base that cannot hold directories: logged, the path given anyway.
    blink_mivo::DatabaseTracker missing(base.File("absent/"));
    EXPECT_EQ(missing.FullPathForDatabase("https://a.test", "n"), base.File("absent/https_a.test_0/n.db"));
    EXPECT_EQ(log.Count(" database open directory failed;"), 3);
}

// Keyboards, mice and touchpads from the input adapter: the devices present
// at start, then additions and removals from the adapter's thread.
TEST(DeviceDataManagerTest, ListsFollowThePlatformsDevices)
{
    MIVO::testing::TempDir dir("device_data_manager_test");
    std::ofstream(dir.File("devices")) << "3 6 combo keys\n4 8 pad\n5 1 touch only\n";
    setenv("MIVO_WEB_INPUT_DEVICES", dir.File("devices").c_str(), 1);
    LogLines log;
    base::SingleThreadTaskExecutor executor;
    struct Counts : ui_mivo::InputDeviceObserver {
        int mice = 0, touchpads = 0, keyboards = 0;
        void OnMouseDevicesChanged() override { ++mice; }
        void OnTouchpadDevicesChanged() override { ++touchpads; }
        void OnKeyboardDevicesChanged() override { ++keyboards; }
    } counts;
    auto ids = [](const std::vector<ui_mivo::InputDevice>& list) {
        std::vector<int32_t> out;
        for (const auto& device : list) out.push_back(device.id);
        return out;
    };
    {
        ui_mivo::DeviceDataManager manager;
        manager.AddObserver(&counts);
        ASSERT_TRUE(RunUntil([&] { return manager.touchpad_devices().size() == 1; }));
        EXPECT_EQ(ids(manager.mouse_devices()), std::vector<int32_t>({3}));
        EXPECT_EQ(ids(manager.keyboard_devices()), std::vector<int32_t>({3}));
        EXPECT_EQ(ids(manager.touchpad_devices()), std::vector<int32_t>({4}));
        EXPECT_EQ(manager.keyboard_devices()[0].name, "combo keys");
        EXPECT_EQ(manager.keyboard_devices()[0].type, 1);
        EXPECT_TRUE(log.Has("DeviceDataManager add mouse device id: 3"));
        EXPECT_TRUE(log.Has("DeviceDataManager add keyboard device id: 3"));
        EXPECT_TRUE(log.Has("DeviceDataManager add touchpad device id: 4"));

        // A device reported again is not added twice.
        counts = {};
        ASSERT_TRUE(AdapterTestFace::InputDeviceEvent("add 3 6 combo keys"));
        ASSERT_TRUE(AdapterTestFace::InputDeviceEvent("add 7 2 plain keys"));
        ASSERT_TRUE(RunUntil([&] { return manager.keyboard_devices().size() == 2; }));
        EXPECT_EQ(ids(manager.keyboard_devices()), std::vector<int32_t>({3, 7}));
        EXPECT_EQ(ids(manager.mouse_devices()), std::vector<int32_t>({3}));
        EXPECT_EQ(counts.keyboards, 1);
        EXPECT_EQ(counts.mice, 0);

        ASSERT_TRUE(AdapterTestFace::InputDeviceEvent("remove 3"));
        ASSERT_TRUE(RunUntil([&] { return manager.mouse_devices().empty(); }));
        EXPECT_EQ(ids(manager.keyboard_devices()), std::vector<int32_t>({7}));
        EXPECT_EQ(ids(manager.touchpad_devices()), std::vector<int32_t>({4}));
        EXPECT_EQ(counts.mice, 1);
        EXPECT_EQ(counts.keyboards, 2);
        EXPECT_EQ(counts.touchpads, 0);
        EXPECT_TRUE(log.Has("DeviceDataManager remove mouse device id: 3"));
        EXPECT_TRUE(log.Has("DeviceDataManager remove keyboard device id: 3"));

        // Records still queued when the manager goes reach nothing.
        ASSERT_TRUE(AdapterTestFace::InputDeviceEvent("add 8 4 late mouse"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    base::RunLoop().RunUntilIdle();
    unsetenv("MIVO_WEB_INPUT_DEVICES");
}

// Without a task runner on the manager's thread records are dropped.
TEST(DeviceDataManagerTest, WithoutATaskRunnerRecordsAreDropped)
{
    MIVO::testing::TempDir dir("device_data_manager_test");
    std::ofstream(dir.File("devices")) << "3 6 combo keys\n";
    setenv("MIVO_WEB_INPUT_DEVICES", dir.File("devices").c_str(), 1);
    LogLines log;
    std::thread([&] {
        ui_mivo::DeviceDataManager manager;
        EXPECT_TRUE(manager.keyboard_devices().empty());
    }).join();
    EXPECT_TRUE(log.Has("DeviceDataManager ctor sequenced_task_runner is null"));
    unsetenv("MIVO_WEB_INPUT_DEVICES");
}

TEST(GraphicsHookTest, HiddenFrameLimitFollowsTheDeviceAndMemory)
{
    struct Case {
        int32_t device_type;
        int64_t memory_mb;
        int32_t limit;
    } cases[] = {{1, 512, 100000}, {2, 0, 100000}, {0, 512, 4}, {0, 1024, 5}, {0, 65536, 5},
                 {3, 256, 3},      {0, 0, 2},      {-1, 768, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(viz_mivo::MaxNumberOfSavedFrames(c.device_type, c.memory_mb), c.limit)
            << c.device_type << " " << c.memory_mb;
}

TEST(GraphicsHookTest, DrDcDecidesTheSharedImageManagersFlags)
{
    struct Case {
        bool drdc, workaround, raw_draw, page_flip;
        bool thread_safe, other_thread;
    } cases[] = {
        {false, false, false, false, false, false}, {true, false, false, false, true, true},
        {true, true, false, false, false, false},   {false, false, true, false, true, false},
        {false, false, false, true, true, false},   {true, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        auto flags = viz_mivo::SharedImageManagerFlagsFor(c.drdc, c.workaround, c.raw_draw, c.page_flip);
        EXPECT_EQ(flags.thread_safe, c.thread_safe) << c.drdc << c.workaround << c.raw_draw << c.page_flip;
        EXPECT_EQ(flags.display_context_on_another_thread, c.other_thread)
            << c.drdc << c.workaround << c.raw_draw << c.page_flip;
    }
}

// With DrDC no resource bitmap is alpha-only.
TEST(GraphicsHookTest, AnAlphaBitmapBecomesRgbaOnlyWithDrDc)
{
    auto alpha = std::make_shared<viz_mivo::Bitmap>();
    alpha->color_type = 1;
    alpha->alpha_type = 2;
    alpha->width = 2;
    alpha->height = 1;
    alpha->pixels = {0x40, 0xFF};
    EXPECT_EQ(viz_mivo::ResourceBitmapSource(alpha, false), alpha);
    auto rgba = viz_mivo::ResourceBitmapSource(alpha, true);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->color_type, 4);
    EXPECT_EQ(rgba->alpha_type, 2);
    EXPECT_EQ(rgba->width, 2);
    EXPECT_EQ(rgba->height, 1);
    EXPECT_TRUE(rgba->immutable);
    EXPECT_EQ(rgba->pixels, std::vector<uint8_t>({0, 0, 0, 0x40, 0, 0, 0, 0xFF}));
    auto colour = std::make_shared<viz_mivo::Bitmap>();
    colour->width = 1;
    colour->height = 1;
    colour->pixels = {1, 2, 3, 4};
    EXPECT_EQ(viz_mivo::ResourceBitmapSource(colour, true), colour);

    auto other_type = std::make_shared<viz_mivo::Bitmap>(*colour);
    other_type->color_type = 6;
    EXPECT_EQ(viz_mivo::ResourceBitmapSource(other_type, true), nullptr);
    auto short_pixels = std::make_shared<viz_mivo::Bitmap>(*alpha);
    short_pixels->pixels.pop_back();
    EXPECT_EQ(viz_mivo::ResourceBitmapSource(short_pixels, true), nullptr);
    EXPECT_EQ(viz_mivo::ResourceBitmapSource(nullptr, true), nullptr);
}

// The compositor GPU thread exists only with DrDC and no workaround, and
// reports itself as a key thread from the thread.
TEST(GraphicsHookTest, TheCompositorGpuThreadReportsItself)
{
    using MIVO::Pexa::LoadwardenClientAdapter;
    EXPECT_EQ(viz_mivo::CreateCompositorGpuThread(false, false), nullptr);
    EXPECT_EQ(viz_mivo::CreateCompositorGpuThread(true, true), nullptr);
    size_t before = LoadwardenClientAdapter::Reports().size();
    auto thread = viz_mivo::CreateCompositorGpuThread(true, false);
    ASSERT_NE(thread, nullptr);
    int64_t thread_id = 0;
    std::mutex mutex;
    thread->task_runner()->PostTask([&] {
        std::lock_guard<std::mutex> guard(mutex);
        thread_id = static_cast<int64_t>(syscall(SYS_gettid));
    });
    thread->Stop();
    std::vector<MIVO::Pexa::LoadwardenReport> reports = LoadwardenClientAdapter::Reports();
    int key_threads = 0;
    for (size_t i = std::min(before, reports.size()); i < reports.size(); ++i) {
        const auto& report = reports[i];
        if (report.kind != "key_thread") continue;
        ++key_threads;
        EXPECT_EQ(report.status, 0);
        EXPECT_EQ(report.pid, getpid());
        EXPECT_EQ(report.tid, thread_id);
        EXPECT_EQ(report.role, 2);
    }
    EXPECT_EQ(key_threads, 1);
}

TEST(GraphicsHookTest, GestureSlopsFollowTheCommandLineAndTheDisplay)
{
    struct Case {
        const char* slop;  // null: no switch
        bool compensate;
        int display;  // -1 no adapter, 0 landscape, 1 portrait
        float touch_slop, span_slop, compensation;
        bool landscape_flag;
    } cases[] = {
        {nullptr, false, -1, 8, 16, 0, false}, {"12.5", false, 1, 12.5f, 25, 0, false},
        {"abc", true, 0, 8, 16, 5, true},      {"12.5x", false, 0, 8, 16, 0, true},
        {"", false, -1, 8, 16, 0, false},      {"nan", false, -1, 8, 16, 0, false},
        {"0", false, -1, 0, 0, 0, false},      {"-3", false, -1, 8, 16, 0, false},
    };
    for (const Case& c : cases) {
        CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
        if (c.slop) command_line->AppendSwitchWithValue("touch-slop-distance", c.slop);
        if (c.compensate) command_line->AppendSwitch("compensate-for-unstable-pinch-zoom");
        bool portrait = c.display == 1;
        auto config = ui_mivo::GestureConfiguration::Make(command_line, c.display < 0 ? nullptr : &portrait);
        SCOPED_TRACE(c.slop ? c.slop : "(none)");
        EXPECT_FLOAT_EQ(config.max_touch_move_in_pixels_for_click, c.touch_slop);
        EXPECT_FLOAT_EQ(config.span_slop, c.span_slop);
        EXPECT_FLOAT_EQ(config.compensate_for_unstable_pinch_zoom, c.compensation);
        EXPECT_EQ(config.double_tap_to_zoom_in_landscape, c.landscape_flag);
        EXPECT_EQ(config.semi_long_press_time_in_ms, config.long_press_time_in_ms);
    }
    auto none = ui_mivo::GestureConfiguration::Make(nullptr, nullptr);
    EXPECT_FLOAT_EQ(none.max_touch_move_in_pixels_for_click, 8);
    EXPECT_FLOAT_EQ(none.span_slop, 16);
}

}  // namespace

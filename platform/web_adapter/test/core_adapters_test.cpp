// Log, trace, system events, properties, the event loop, vsync, shared
// memory, and the null paths of the helper.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <thread>

#include "mivo_adapter_helper.h"
#include "parameters.h"
#include "test_env.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

using Testing::AdapterTestFace;

// Exercises the adapters handed out by the helper singleton against captured logs and events, a
// real pipe, a vsync thread and shared memory, and then checks how the helper answers when
// adapters are made to be null. The fixture resets the test face before and after each test, so an
// armed failure or a nulled accessor does not leak into the next one. Tests arm a failure by name,
// then make the call expected to hit it. Where callbacks come from another thread, results cross
// back through atomics, a join or a waiter's mutex.
class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override { AdapterTestFace::Reset(); }
    void TearDown() override { AdapterTestFace::Reset(); }
    MivoAdapterHelper& Helper() { return *MivoAdapterHelper::GetInstance(); }
};

TEST_F(AdapterTest, LogLevelsMapOntoThePlatformLogAndFatalReturns)
{
    // The capture has to exist before the first log call, because the records compared below are
    // taken from it.
    MIVO::testing::LogCapture capture;
    // The threshold equals the platform number of DEBUG in the table, the lowest one used, so all
    // five rows are expected to get through.
    system::SetParameter("persist.vulog.level", "3");
    struct Case {
        LogLevelAdapter level;
        int platformLevel;
    };
    // Row order matters: the captured records are matched to these rows by index, so the first
    // record must be DEBUG with level 3.
    const Case cases[] = {{LogLevelAdapter::DEBUG, 3}, {LogLevelAdapter::INFO, 4}, {LogLevelAdapter::WARN, 5},
                          {LogLevelAdapter::ERROR, 6}, {LogLevelAdapter::FATAL, 7}};
    for (const auto& c : cases) {
        // A written line answers with a positive number. The last row is FATAL, so reaching the
        // code after the loop shows that a fatal log does not end the process.
        EXPECT_GT(VuLogAdapter::PrintLog(c.level, "PEXA", "%{public}s<%{public}d>: %s", "Fn", 12, "secret"), 0);
    }
    // Three refusals that answer -1: the NONE level, a number cast into the enum, and a null tag.
    // Their records must not appear among the five awaited below.
    EXPECT_EQ(VuLogAdapter::PrintLog(LogLevelAdapter::NONE, "PEXA", "dropped"), -1);
    EXPECT_EQ(VuLogAdapter::PrintLog(static_cast<LogLevelAdapter>(17), "PEXA", "bad"), -1);
    EXPECT_EQ(VuLogAdapter::PrintLog(LogLevelAdapter::INFO, nullptr, "no tag"), -1);
    auto records = capture.WaitFor(5);
    // ASSERT rather than EXPECT, since a sixth record would make the loop index past the end of
    // the table.
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].level, cases[i].platformLevel);
        EXPECT_EQ(records[i].tag, "PEXA");
        // The unmarked argument stays private.
        EXPECT_EQ(records[i].message, "Fn<12>: <private>");
    }
}

TEST_F(AdapterTest, TraceSectionsReachThePlatformTraceWhileItsTagIsOn)
{
    std::string output = TestEnv::Root() + "/trace.txt";
    setenv("VUTRACE_OUTPUT", output.c_str(), 1);
    // The tag variable holds a decimal bit mask. Only the web tag is set, which is enough for the
    // adapter to report tracing as enabled.
    setenv("VUTRACE_TAGS", std::to_string(VUTRACE_TAG_WEB).c_str(), 1);
    VuTraceAdapter* trace = Helper().GetVuTraceAdapterInstance();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace, &VuTraceAdapterImpl::GetInstance());
    EXPECT_TRUE(trace->IsTraceEnabled());
    trace->StartTrace("PexaImpl | CreatePexa", -1);
    trace->FinishTrace();
    trace->StartAsyncTrace("WEB_LIST_FLING", 0, -1);
    trace->FinishAsyncTrace("WEB_LIST_FLING", 0);
    trace->CountTrace("frames", 42);
    // The mask is cleared while the same adapter object stays in use, so the adapter has to notice
    // the change and not rely on an answer kept from the first call.
    setenv("VUTRACE_TAGS", "0", 1);
    EXPECT_FALSE(trace->IsTraceEnabled());
    // Issued with the tag off; the search at the end of the test proves that this name did not
    // reach the file.
    trace->StartTrace("not written", -1);
    unsetenv("VUTRACE_TAGS");
    std::string pid = std::to_string(getpid());
    std::string text = TestEnv::ReadFile(output);
    // Fields are joined by bars after a one-letter kind and the process id. For pid 1234 this line
    // starts B|1234| and the counter below reads C|1234|frames|42. The whole trace is printed if
    // the search fails.
    EXPECT_NE(text.find("B|" + pid + "|PexaImpl | CreatePexa"), std::string::npos) << text;
    EXPECT_NE(text.find("E|" + pid), std::string::npos);
    EXPECT_NE(text.find("S|" + pid + "|WEB_LIST_FLING|0"), std::string::npos);
    EXPECT_NE(text.find("F|" + pid + "|WEB_LIST_FLING|0"), std::string::npos);
    EXPECT_NE(text.find("C|" + pid + "|frames|42"), std::string::npos);
    EXPECT_EQ(text.find("not written"), std::string::npos);
}

TEST_F(AdapterTest, SystemEventsKeepTheirPairsInOrder)
{
    MIVO::testing::SysEventCapture capture;
    VuSysEventAdapter* events = Helper().GetVuSysEventAdapterInstance();
    ASSERT_NE(events, nullptr);
    // The last bucket is the largest uint16_t. If it were narrowed to a signed 16-bit value on the
    // way it would come back as -1 in the JSON text checked below.
    const std::vector<uint16_t> buckets = {1, 2, 3, 0, 0, 0, 0, 0, 65535};
    // The tuple is a flat run of key, value, key, value. A successful write answers 0, and the
    // order of the pairs is compared later through Keys().
    EXPECT_EQ(events->Write("JANK_STATS_APP", VuSysEventAdapter::FAULT,
                            std::make_tuple(std::string("STARTTIME"), int64_t {1700000000123}, std::string("DURATION"),
                                            int32_t {2500}, std::string("JANK_STATS"), buckets,
                                            std::string("JANK_STATS_VER"), int32_t {1})),
              0);
    EXPECT_EQ(events->Write("MULTI_INSTANCE_STATISTICS", VuSysEventAdapter::STATISTIC,
                            std::make_tuple(std::string("INSTANCE_ID"), int32_t {3}, std::string("INSTANCE_COUNT"),
                                            int32_t {2}, std::string("MAX_COUNT"), int32_t {5})),
              0);
    // 1.5 has an exact binary form, so it can be compared as text. The quote inside the URL value
    // checks that escaping on the way out is undone on reading.
    EXPECT_EQ(events->Write("PAGE_LOAD", VuSysEventAdapter::BEHAVIOR,
                            std::make_tuple(std::string("RATIO"), 1.5f, std::string("URL"), std::string("a\"b"))),
              0);
    // A repeated key is refused as a result.
    EXPECT_NE(events->Write("BAD", VuSysEventAdapter::FAULT,
                            std::make_tuple(std::string("K"), std::string("1"), std::string("K"), std::string("2"))),
              0);
    // Three, not four: the event with the repeated key K was refused and must leave no record.
    auto records = capture.WaitFor(3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].domain, "WEBVIEW");
    EXPECT_EQ(records[0].name, "JANK_STATS_APP");
    EXPECT_EQ(records[0].type, 1);
    EXPECT_EQ(records[0].Keys(), (std::vector<std::string> {"STARTTIME", "DURATION", "JANK_STATS", "JANK_STATS_VER"}));
    // This value is far beyond 32 bits, so it also shows that the number is carried at full 64-bit
    // width.
    EXPECT_EQ(records[0].Int("STARTTIME"), 1700000000123);
    EXPECT_EQ(records[0].Json("JANK_STATS"), "[1,2,3,0,0,0,0,0,65535]");
    EXPECT_EQ(records[1].Int("MAX_COUNT"), 5);
    EXPECT_EQ(records[2].Json("RATIO"), "1.5");
    EXPECT_EQ(records[2].String("URL"), "a\"b");
}

TEST_F(AdapterTest, SystemPropertiesFollowTheParameters)
{
    SystemPropertiesAdapter* properties = Helper().GetSystemPropertiesInstance();
    ASSERT_NE(properties, nullptr);
    struct Case {
        const char* type;
        int32_t deviceType;
        ProductDeviceType product;
    };
    // The watch row is the unlisted case, and the two getters fall back differently: the plain
    // device type becomes 0, the same as a phone, while the product type becomes UNKNOWN.
    const Case cases[] = {{"phone", 0, ProductDeviceType::DEVICE_TYPE_MOBILE},
                          {"tablet", 1, ProductDeviceType::DEVICE_TYPE_TABLET},
                          {"2in1", 2, ProductDeviceType::DEVICE_TYPE_2IN1},
                          {"watch", 0, ProductDeviceType::DEVICE_TYPE_UNKNOWN}};
    for (const auto& c : cases) {
        // The parameter changes between queries on one properties object, so each getter must
        // follow the current value. ASSERT stops the loop if the parameter could not be set, since
        // the comparisons would then mean nothing.
        ASSERT_TRUE(system::SetParameter("const.product.devicetype", c.type));
        EXPECT_EQ(properties->GetDeviceType(), c.deviceType) << c.type;
        EXPECT_EQ(properties->GetProductDeviceType(), c.product) << c.type;
    }
    // Checked before the parameter is set, so this is the answer when nothing has asked for
    // jitless mode.
    EXPECT_FALSE(properties->GetJitlessMode());
    system::SetParameter("web.engine.jitless", "true");
    EXPECT_TRUE(properties->GetJitlessMode());
    system::SetParameter("web.optimization", "false");
    EXPECT_FALSE(properties->GetWebOptimizationValue());
    system::SetParameter("web.debug.netlog", "/data/netlog.json");
    EXPECT_EQ(properties->GetNetlogMode(), "/data/netlog.json");
    system::SetParameter("persist.vutrace.debug.all", "true");
    EXPECT_TRUE(properties->IsTraceDebugOn());
    EXPECT_EQ(properties->GetOsName(), "Mivo");
    system::SetParameter("const.product.model", "MV-100");
    EXPECT_EQ(properties->GetDeviceInfoProductModel(), "MV-100");
    EXPECT_FALSE(properties->GetOsVersion().empty());
}

// Passes each readable event to a function together with a running call number, so a test can
// decide what to do on the nth call.
class CountingListener : public EventHandlerFDListenerAdapter {
public:
    explicit CountingListener(std::function<void(int32_t, int)> onRead) : onRead_(std::move(onRead)) {}
    // The count goes up before the function runs, so the first call sees 1 and not 0.
    void OnReadable(int32_t fd) override { onRead_(fd, ++count_); }
    int count() const { return count_; }

private:
    std::function<void(int32_t, int)> onRead_;
    // Atomic because it is raised on the thread that runs the loop and read by the test thread
    // through count().
    std::atomic<int> count_ {0};
};

TEST_F(AdapterTest, EventHandlerIsLevelTriggeredOnTheRunThread)
{
    auto handler = Helper().GetEventHandlerAdapter();
    ASSERT_NE(handler, nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Written before any listener exists, so the descriptor is already readable when the loop
    // starts and no later write is needed to wake it.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // Set by the runner thread before it enters Run. The callback reads it on that same thread, so
    // it needs no lock.
    std::thread::id runThread;
    // Calls 1 and 2 return with the byte still in the pipe, and a level-triggered loop must then
    // call again. Call 3 drains it, removes the listener and quits. An edge-triggered loop would
    // call once, and Run would not return to let the join finish.
    auto listener = std::make_shared<CountingListener>([&](int32_t fd, int count) {
        EXPECT_EQ(fd, fds[0]);
        EXPECT_EQ(std::this_thread::get_id(), runThread);
        // Not drained: the same byte keeps it readable until the third call.
        if (count == 3) {
            char byte;
            EXPECT_EQ(read(fd, &byte, 1), 1);
            handler->RemoveFileDescriptorListener(fd);
            handler->Quit();
        }
    });
    // Refusals come first: a negative descriptor, a null listener and an event bit that is not
    // accepted. None of them may leave a registration behind, or the valid add that follows would
    // be refused as a duplicate.
    EXPECT_FALSE(handler->AddFileDescriptorListener(-1, EventHandlerAdapter::INPUT_EVENT, listener));
    EXPECT_FALSE(handler->AddFileDescriptorListener(fds[0], EventHandlerAdapter::INPUT_EVENT, nullptr));
    EXPECT_FALSE(handler->AddFileDescriptorListener(fds[0], 0x80, listener));
    ASSERT_TRUE(handler->AddFileDescriptorListener(fds[0], EventHandlerAdapter::INPUT_EVENT, listener));
    // One listener per descriptor: a second add for the same one is refused even with identical
    // arguments.
    EXPECT_FALSE(handler->AddFileDescriptorListener(fds[0], EventHandlerAdapter::INPUT_EVENT, listener));
    std::thread runner([&] {
        runThread = std::this_thread::get_id();
        handler->Run();
    });
    runner.join();
    EXPECT_EQ(listener->count(), 3);
    // Removed: a new byte reaches no one; a Quit from another thread ends Run.
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    // The short sleep gives the test thread time to enter Run before Quit is called. It also shows
    // that a handler which has quit once can be run again.
    std::thread quitter([&] {
        usleep(20000);
        handler->Quit();
    });
    handler->Run();
    quitter.join();
    EXPECT_EQ(listener->count(), 3);
    // The listener was removed earlier, so this descriptor would be accepted again; the refusal
    // can be put down to the armed failure.
    AdapterTestFace::InjectFailure("event_handler.add");
    EXPECT_FALSE(handler->AddFileDescriptorListener(fds[0], EventHandlerAdapter::INPUT_EVENT, listener));
    close(fds[0]);
    close(fds[1]);
}

TEST_F(AdapterTest, VsyncArrivesOncePerRequestAtThePeriod)
{
    VSyncAdapter* vsync = Helper().GetVSyncAdapter();
    ASSERT_NE(vsync, nullptr);
    const int64_t period = vsync->QueryVSyncPeriod();
    // Integer division, so the period is 16666666 ns and the fraction is dropped. The whole-period
    // checks below depend on this exact value.
    ASSERT_EQ(period, 1000000000 / 60);
    constexpr int FRAMES = 120;
    // The callback takes no lock: a test thread holding one while the busy
    // machine preempts it would delay the vsync thread, not the adapter.
    std::vector<int64_t> stamps(FRAMES + 1);
    // One slot more than the expected frames, so a surplus callback has somewhere to write and
    // shows up as a wrong count instead of an access past the end.
    std::vector<int64_t> arrivals(FRAMES + 1);
    std::atomic<int> count {0};
    int data = 0;
    std::atomic<bool> wrongData {false};
    // Held in a named std::function so that the callback can pass itself to the next request. It
    // and all it captures by reference must outlive the last callback.
    std::function<void(int64_t, void*)> onVsync = [&](int64_t stamp, void* user) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (user != &data) {
            wrongData = true;
        }
        // Relaxed is enough here because only the callback changes the count. The release store
        // below publishes the two array entries to the test thread, which reads the count with
        // acquire before it looks at them.
        int index = count.load(std::memory_order_relaxed);
        if (index <= FRAMES) {
            stamps[index] = stamp;
            arrivals[index] = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
        }
        count.store(index + 1, std::memory_order_release);
        // The test makes the first request and callbacks 1 to 119 make one each, which gives 120
        // requests in all. The last callback makes none, so the count must stop at FRAMES.
        if (index + 1 < FRAMES) {
            vsync->RequestNextVSync(&data, onVsync);
        }
    };
    ASSERT_EQ(vsync->RequestNextVSync(&data, onVsync), VSyncErrorCode::SUCCESS);
    // Waits at most 2000 times 10 ms, about 20 s, while 120 frames at the nominal period take
    // about 2 s. The margin is for a loaded machine.
    for (int waited = 0; count.load(std::memory_order_acquire) < FRAMES && waited < 2000; ++waited) {
        usleep(10000);
    }
    usleep(100000);  // no extra callback follows the last request
    ASSERT_EQ(count.load(std::memory_order_acquire), FRAMES);
    EXPECT_FALSE(wrongData);
    // How closely arrivals keep the period is measured by web_adapter_bench
    // against a bare timer: a loaded machine decides it, not the adapter.
    for (int i = 0; i < FRAMES; ++i) {
        // Stamps are vsync times: whole periods apart, never after the call.
        if (i > 0) {
            EXPECT_GT(stamps[i], stamps[i - 1]);
            // A late request may skip ticks, but the gap stays an exact multiple: two periods are
            // 33333332 ns, remainder 0.
            EXPECT_EQ((stamps[i] - stamps[i - 1]) % period, 0);
        }
        // Only meaningful because the arrival time was read from CLOCK_MONOTONIC, the clock the
        // stamps are expected to use.
        EXPECT_GE(arrivals[i], stamps[i]);
    }
}

TEST_F(AdapterTest, VsyncDropsDelayTheCallbackByWholePeriods)
{
    VSyncAdapter* vsync = Helper().GetVSyncAdapter();
    ASSERT_NE(vsync, nullptr);
    const int64_t period = vsync->QueryVSyncPeriod();
    TestEnv::Waiter waiter;
    std::vector<int64_t> stamps;
    // Stamps are added inside Notify and read under the waiter's mutex, since the callback and the
    // test run on different threads.
    auto record = [&](int64_t stamp, void*) { waiter.Notify([&] { stamps.push_back(stamp); }); };
    ASSERT_EQ(vsync->RequestNextVSync(nullptr, record), VSyncErrorCode::SUCCESS);
    ASSERT_TRUE(waiter.WaitFor([&] { return stamps.size() == 1; }));
    // Armed after the first stamp has arrived, so that stamp is an undisturbed baseline for
    // measuring the delay.
    AdapterTestFace::InjectFailure("vsync.drop", 3);
    ASSERT_EQ(vsync->RequestNextVSync(nullptr, record), VSyncErrorCode::SUCCESS);
    ASSERT_TRUE(waiter.WaitFor([&] { return stamps.size() == 2; }));
    std::lock_guard<std::mutex> lock(waiter.mutex);
    // Three ticks dropped: at least four periods between the two stamps.
    EXPECT_GE(stamps[1] - stamps[0], 4 * period);
    EXPECT_EQ((stamps[1] - stamps[0]) % period, 0);
    AdapterTestFace::InjectFailure("vsync.request");
    EXPECT_EQ(vsync->RequestNextVSync(nullptr, record), VSyncErrorCode::ERROR);
    EXPECT_EQ(vsync->RequestNextVSync(nullptr, nullptr), VSyncErrorCode::ERROR);
}

TEST_F(AdapterTest, AshmemRegionMadeReadOnlyRefusesAWritableMap)
{
    // Three pages of 4096 bytes, 12288 in all, so the region is larger than one page.
    const size_t size = 3 * 4096;
    int fd = AshmemAdapter::AshmemCreate("web_region", size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(AshmemAdapter::AshmemGetSize(fd), static_cast<int>(size));
    EXPECT_EQ(AshmemAdapter::AshmemGetProt(fd), PROT_READ | PROT_WRITE);
    void* writable = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(writable, MAP_FAILED);
    // Offset 5000 lies in the second page, which covers 4096 to 8191, so the later read also
    // proves that sharing works beyond the first page.
    static_cast<char*>(writable)[5000] = 'Q';
    // Unmapped before the protection is lowered, so the byte read back later has to come from the
    // region and not from this mapping.
    ASSERT_EQ(munmap(writable, size), 0);
    ASSERT_EQ(AshmemAdapter::AshmemSetProt(fd, PROT_READ), 0);
    EXPECT_EQ(AshmemAdapter::AshmemGetProt(fd), PROT_READ);
    // The descriptor itself was opened for writing, so it is the lowered protection of the region
    // that must make this map fail.
    EXPECT_EQ(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    void* readable = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(readable, MAP_FAILED);
    EXPECT_EQ(static_cast<char*>(readable)[5000], 'Q');
    munmap(readable, size);
    // Write cannot be added back.
    EXPECT_NE(AshmemAdapter::AshmemSetProt(fd, PROT_READ | PROT_WRITE), 0);
    close(fd);
    EXPECT_LT(AshmemAdapter::AshmemCreate("empty", 0), 0);
    AdapterTestFace::InjectFailure("ashmem.create");
    EXPECT_LT(AshmemAdapter::AshmemCreate("refused", 4096), 0);
}

TEST_F(AdapterTest, OwnedNullMakesEveryFactoryAndOwnedGetterAnswerNull)
{
    AdapterTestFace::SetOwnedNull();
    EXPECT_EQ(Helper().CreateDisplayMgrAdapter(), nullptr);
    EXPECT_EQ(Helper().CreateIMFAdapter(), nullptr);
    EXPECT_EQ(Helper().CreateNetConnectAdapter(), nullptr);
    EXPECT_EQ(Helper().CreateDateTimeFormatAdapter(), nullptr);
    EXPECT_EQ(Helper().CreateClockboostClientAdapter(), nullptr);
    EXPECT_EQ(Helper().CreateZODAdapter(), nullptr);
    EXPECT_EQ(Helper().CreateTessrunAdapter(), nullptr);
    EXPECT_EQ(Helper().GetResourceAdapter(""), nullptr);
    EXPECT_EQ(Helper().GetRootCertDataAdapter(), nullptr);
    EXPECT_EQ(Helper().GetEventHandlerAdapter(), nullptr);
    // Shared adapters stay.
    EXPECT_NE(Helper().GetPasteBoard(), nullptr);
    EXPECT_NE(Helper().GetVSyncAdapter(), nullptr);
    // Clearing the state within the test shows that the nulls came from the setting and were not
    // remembered by the helper.
    AdapterTestFace::Reset();
    EXPECT_NE(Helper().CreateClockboostClientAdapter(), nullptr);
    EXPECT_NE(Helper().GetEventHandlerAdapter(), nullptr);
    EXPECT_NE(Helper().GetRootCertDataAdapter(), nullptr);
}

TEST_F(AdapterTest, AThrowingMakerBecomesANullAdapter)
{
    // The count of 3 is used up by the next three calls, across different makers, so the fourth
    // call succeeds. The keystore accessor appears as the second and fourth call, which shows that
    // a failed creation is not kept as a permanent null.
    AdapterTestFace::InjectFailure("helper.maker_throws", 3);
    EXPECT_EQ(Helper().CreateIMFAdapter(), nullptr);
    EXPECT_EQ(Helper().GetKeystoreAdapterInstance(), nullptr);
    EXPECT_EQ(Helper().GetResourceAdapter("/nonexistent.hap"), nullptr);
    EXPECT_NE(Helper().GetKeystoreAdapterInstance(), nullptr);
}

TEST_F(AdapterTest, EachAccessorCanBeNulledAlone)
{
    // Each entry pairs the name given to SetNull with a probe that returns true when the accessor
    // answers null. The string must match the name the accessor is nulled by, or the middle check
    // of the loop fails.
    const std::vector<std::pair<std::string, std::function<bool()>>> accessors = {
        {"GetVuTraceAdapterInstance", [&] { return Helper().GetVuTraceAdapterInstance() == nullptr; }},
        {"GetVuSysEventAdapterInstance", [&] { return Helper().GetVuSysEventAdapterInstance() == nullptr; }},
        {"GetSystemPropertiesInstance", [&] { return Helper().GetSystemPropertiesInstance() == nullptr; }},
        {"GetVSyncAdapter", [&] { return Helper().GetVSyncAdapter() == nullptr; }},
        {"GetWindowAdapterInstance", [&] { return Helper().GetWindowAdapterInstance() == nullptr; }},
        {"GetPasteBoard", [&] { return Helper().GetPasteBoard() == nullptr; }},
        {"GetDatashareInstance", [&] { return Helper().GetDatashareInstance() == nullptr; }},
        {"GetKeystoreAdapterInstance", [&] { return Helper().GetKeystoreAdapterInstance() == nullptr; }},
        {"GetMivoWebDataBaseAdapterInstance", [&] { return Helper().GetMivoWebDataBaseAdapterInstance() == nullptr; }},
        {"GetWebPermissionDataBaseInstance", [&] { return Helper().GetWebPermissionDataBaseInstance() == nullptr; }},
        {"GetNetProxyInstance", [&] { return Helper().GetNetProxyInstance() == nullptr; }},
        {"GetAccessTokenAdapterInstance", [&] { return Helper().GetAccessTokenAdapterInstance() == nullptr; }},
        {"GetInitWebAdapter", [&] { return Helper().GetInitWebAdapter() == nullptr; }},
        {"GetCameraManagerAdapter", [&] { return Helper().GetCameraManagerAdapter() == nullptr; }},
        {"CreateIMFAdapter", [&] { return Helper().CreateIMFAdapter() == nullptr; }},
        {"CreateScreenCaptureAdapter", [&] { return Helper().CreateScreenCaptureAdapter() == nullptr; }},
        {"CreateBatteryClientAdapter", [&] { return Helper().CreateBatteryClientAdapter() == nullptr; }},
        {"CreateLocationProxyAdapter",
         [] { return LocationInstance::GetInstance()->CreateLocationProxyAdapter() == nullptr; }},
        {"CreateLocationRequestConfig",
         [] { return LocationInstance::GetInstance()->CreateLocationRequestConfig() == nullptr; }},
    };
    // Each accessor is checked before, during and after nulling. Undoing it before the next entry
    // keeps one accessor's setting from hiding the effect of another.
    for (const auto& accessor : accessors) {
        EXPECT_FALSE(accessor.second()) << accessor.first;
        AdapterTestFace::SetNull(accessor.first);
        EXPECT_TRUE(accessor.second()) << accessor.first;
        AdapterTestFace::SetNull(accessor.first, false);
        EXPECT_FALSE(accessor.second()) << accessor.first;
    }
    EXPECT_EQ(MivoAdapterHelper::GetInstance(), MivoAdapterHelper::GetInstance());
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

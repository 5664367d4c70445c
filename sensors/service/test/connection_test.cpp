// The connection selector over scripted hardware, and the mock generator
// behind its compatible connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include <functional>

#include "compatible_connection.h"
#include "log_expect.h"
#include "mivo_testing/thread_names.h"
#include "mivo_testing/wait_until.h"
#include "scripted_connection.h"
#include "sensor_zoqa_connection.h"
#include "sensors_errors.h"
#include "vulog/testing/log_capture.h"
#include "zoqa_service_impl.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;
using sensor_test::ScriptedConnection;

// Whether the stopped generator's thread has left the process. Its last log
// line, written after it reports itself ended, reads the environment, which
// the next test's log capture rewrites.
bool MockThreadGone()
{
    return MIVO::testing::WaitUntil([] { return MIVO::testing::ThreadNames().count("OS_SenMock") == 0; });
}

// Being a set, the result loses order and duplicates: a list holding id 15 twice looks the same as
// one holding it once. A repeated sensor shows only in sensors.size().
std::set<int32_t> Ids(const std::vector<Sensor>& sensors)
{
    std::set<int32_t> ids;
    for (const auto& sensor : sensors) {
        ids.insert(sensor.GetSensorId());
    }
    return ids;
}

// The scripted connection records calls as text, method name and argument joined by a colon. The
// whole string must match, so "EnableSensor:1" does not count "EnableSensor:14".
int CountCalls(const std::shared_ptr<ScriptedConnection>& connection, const std::string& call)
{
    auto calls = connection->Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// LogsAfter takes a level along with the expected text. The selector logs a failed hardware call
// at INFO and a failed mock call at ERROR, so the cases have to name the level.
constexpr int LEVEL_INFO = 4;
constexpr int LEVEL_ERROR = 6;

// A selector of its own over one scripted hardware connection.
class SelectorTest : public ::testing::Test {
protected:
    // May be called several times in one test: each call installs a factory for the new script's
    // connection and connects again, which is how the tests cause a reconnect. The factory shares
    // ownership of the returned object, so a test can read the calls that the selector made on it.
    // The outcome of ConnectZoqa goes into result_, as the return value is taken.
    std::shared_ptr<ScriptedConnection> Connect(ScriptedConnection::Script script)
    {
        auto hardware = std::make_shared<ScriptedConnection>(script);
        selector_.SetHardwareFactory([hardware] { return hardware; });
        result_ = selector_.ConnectZoqa();
        return hardware;
    }
    void TearDown() override
    {
        // The mock generator is process-wide: leave it stopped and empty.
        for (int32_t id : ZoqaServiceImpl::GetInstance().GetEnabledSensors()) {
            // Disabling the last enabled sensor is what ends the generator's thread, so this loop
            // has to come before the wait below.
            ZoqaServiceImpl::GetInstance().DisableSensor(id);
        }
        EXPECT_TRUE(MockThreadGone());
    }

    SensorZoqaConnection selector_;
    int32_t result_ = -1;
};

// Without a connection each operation fails with its own code, not with a shared one.
TEST_F(SelectorTest, ListBeforeConnectFails)
{
    std::vector<Sensor> sensors;
    EXPECT_EQ(selector_.GetSensorList(sensors), SR_SENSOR_LIST_FAILED);
    EXPECT_EQ(selector_.EnableSensor(1), SR_ENABLE_FAILED);
    EXPECT_EQ(selector_.DestroyZoqaConnection(), SR_DEVICE_ERROR);
}

// 14, 15 and 268 are the ids the mock can supply when the hardware lacks them. Here the hardware
// lists all three, so nothing is generated and each call must go to the hardware.
TEST_F(SelectorTest, HardwareWithAllGeneratedIdsServesEverything)
{
    auto hardware = Connect({.sensorIds = {1, 14, 15, 268}});
    ASSERT_EQ(result_, SR_OK);
    std::vector<Sensor> sensors;
    ASSERT_EQ(selector_.GetSensorList(sensors), SR_OK);
    EXPECT_EQ(Ids(sensors), (std::set<int32_t>{1, 14, 15, 268}));
    EXPECT_EQ(sensors[1].GetVendorName(), "scripted");
    for (int32_t id : {1, 14, 15, 268}) {
        EXPECT_EQ(selector_.EnableSensor(id), SR_OK);
        EXPECT_FALSE(selector_.FindOneInMockSet(id));
    }
    EXPECT_EQ(CountCalls(hardware, "EnableSensor:15"), 1);
    // An enable that was also sent to the mock would show up in the generator's own list.
    EXPECT_TRUE(ZoqaServiceImpl::GetInstance().GetEnabledSensors().empty());
    EXPECT_EQ(selector_.DestroyZoqaConnection(), SR_OK);
}

// The list starts with the hardware's two sensors in their own order, followed by the generated
// ones. The order within the generated pair is left open, which is why those two are compared as a
// set.
TEST_F(SelectorTest, MissingGeneratedIdsComeFromTheMock)
{
    auto hardware = Connect({.sensorIds = {1, 14}});
    ASSERT_EQ(result_, SR_OK);
    std::vector<Sensor> sensors;
    ASSERT_EQ(selector_.GetSensorList(sensors), SR_OK);
    ASSERT_EQ(sensors.size(), 4u);
    EXPECT_EQ(sensors[0].GetSensorId(), 1);
    EXPECT_EQ(sensors[1].GetSensorId(), 14);
    EXPECT_EQ(sensors[1].GetVendorName(), "scripted");
    EXPECT_EQ(Ids({sensors[2], sensors[3]}), (std::set<int32_t>{15, 268}));
    for (const Sensor& generated : {sensors[2], sensors[3]}) {
        EXPECT_EQ(generated.GetFirmwareVersion(), "1.0.1");
        EXPECT_EQ(generated.GetPower(), 20.0f);
        EXPECT_EQ(generated.GetMaxRange(), 9999.0f);
        // The periods are in nanoseconds: 100 ms at the shortest and 1 s at the longest, the
        // latter equal to the generator's cap on a batch interval.
        EXPECT_EQ(generated.GetMinSamplePeriodNs(), 100000000);
        EXPECT_EQ(generated.GetMaxSamplePeriodNs(), 1000000000);
        EXPECT_EQ(generated.GetFifoMaxEventCount(), 0);
        EXPECT_EQ(generated.GetSensorName(), generated.GetSensorId() == 15 ? "sensor_sar" : "sensor_headPosture");
    }
    EXPECT_TRUE(selector_.FindOneInMockSet(15));
    EXPECT_TRUE(selector_.FindOneInMockSet(268));
    // The mock is able to generate 14, but the hardware lists it, so it does not belong to the
    // mock's set.
    EXPECT_FALSE(selector_.FindOneInMockSet(14));
    // One enable per route. Both ends are checked afterwards, because a call sent to both
    // connections would still return SR_OK.
    EXPECT_EQ(selector_.EnableSensor(15), SR_OK);
    EXPECT_EQ(selector_.EnableSensor(14), SR_OK);
    EXPECT_EQ(ZoqaServiceImpl::GetInstance().GetEnabledSensors(), std::vector<int32_t>{15});
    auto calls = hardware->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EnableSensor:14"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EnableSensor:15"), 0);
    EXPECT_EQ(selector_.DisableSensor(15), SR_OK);
}

// Two failures lead to the same fallback: a refused connect, and a connect that succeeds but whose
// sensor list then fails. ConnectZoqa still returns SR_OK, because the mock takes over with its
// single sensor.
TEST_F(SelectorTest, UnavailableHardwareFallsBackToTheMockAlone)
{
    MIVO::testing::LogCapture logs;
    for (ScriptedConnection::Script script : {ScriptedConnection::Script {.connect = SR_CONNECT_FAILED},
                                              ScriptedConnection::Script {.list = SR_SENSOR_LIST_FAILED}}) {
        std::shared_ptr<ScriptedConnection> hardware;
        // The logged ret is the code of the step that failed: the connect code if the script sets
        // one, otherwise the list code.
        EXPECT_TRUE(sensor_test::LogsAfter(
            logs, "SensorZoqaConnection",
            "in ConnectZoqa, Connect zoqa service failed, try to connect compatible connection, ret:" +
                std::to_string(script.connect != 0 ? SR_CONNECT_FAILED : SR_SENSOR_LIST_FAILED),
            [&] { hardware = Connect(script); }, LEVEL_ERROR));
        ASSERT_EQ(result_, SR_OK);
        std::vector<Sensor> sensors;
        ASSERT_EQ(selector_.GetSensorList(sensors), SR_OK);
        ASSERT_EQ(sensors.size(), 1u);
        EXPECT_EQ(sensors[0].GetSensorName(), "sensor_test");
        EXPECT_EQ(sensors[0].GetVendorName(), "default");
        // Without hardware no missing ids are generated: 14 is absent from the list, not supplied
        // by the mock.
        EXPECT_FALSE(selector_.FindOneInMockSet(14));
        EXPECT_EQ(selector_.EnableSensor(1), SR_OK);
        EXPECT_EQ(selector_.DisableSensor(1), SR_OK);
        EXPECT_EQ(CountCalls(hardware, "EnableSensor:1"), 0);
    }
}

// A reconnect (a start after a stop) lists every sensor once.
TEST_F(SelectorTest, ReconnectDoesNotListSensorsTwice)
{
    // Two hardware and two generated sensors make 4, and a list that was appended to on reconnect
    // would be longer. The third connect moves 15 and 268 to the hardware: the size stays 4, but
    // the mock's set must lose them.
    Connect({.sensorIds = {1, 14}});
    Connect({.sensorIds = {1, 14}});
    std::vector<Sensor> sensors;
    ASSERT_EQ(selector_.GetSensorList(sensors), SR_OK);
    EXPECT_EQ(sensors.size(), 4u);
    Connect({.sensorIds = {1, 14, 15, 268}});
    ASSERT_EQ(selector_.GetSensorList(sensors), SR_OK);
    EXPECT_EQ(sensors.size(), 4u);
    EXPECT_FALSE(selector_.FindOneInMockSet(15));
}

// A caller that keeps its copy gets the list again only after a connect
// changed it; the membership query answers as the full list would.
TEST_F(SelectorTest, KeptCopiesFollowConnectsAndMembershipMatchesTheList)
{
    // kept and version belong together: the version tells the selector which list the copy came
    // from, and a call that refreshes the copy also updates the version.
    std::vector<Sensor> kept;
    uint64_t version = 0;
    bool listed = true;
    EXPECT_EQ(selector_.GetSensorList(kept, version), SR_SENSOR_LIST_FAILED);
    EXPECT_EQ(selector_.IsListed(1, listed), SR_SENSOR_LIST_FAILED);

    // Each list differs from the one before it, with 4, 5, 1 and 4 entries. The last has the size
    // of the first but holds 7 in place of 1, so a comparison by size alone would not tell them
    // apart.
    const std::vector<ScriptedConnection::Script> scripts = {
        {.sensorIds = {1, 14}},                      // 15 and 268 generated
        {.sensorIds = {1, 14, 15, 268, 999}},        // nothing generated
        {.connect = SR_CONNECT_FAILED},              // the mock's list alone
        {.sensorIds = {7}},                          // all three generated
    };
    for (size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(i);
        Connect(scripts[i]);
        ASSERT_EQ(result_, SR_OK);
        // Versions are only compared for being different; the test assumes no order or step
        // between them.
        uint64_t before = version;
        ASSERT_EQ(selector_.GetSensorList(kept, version), SR_OK);
        EXPECT_NE(version, before);
        std::vector<Sensor> fresh;
        ASSERT_EQ(selector_.GetSensorList(fresh), SR_OK);
        EXPECT_EQ(kept, fresh);

        // Unchanged since: the copy is not touched.
        kept.back().SetSensorName("kept");
        ASSERT_EQ(selector_.GetSensorList(kept, version), SR_OK);
        EXPECT_EQ(kept.back().GetSensorName(), "kept");
        // Removes the marker, so that the copy again matches the list its version stands for.
        kept = fresh;

        std::set<int32_t> ids = Ids(fresh);
        // 2 is in none of the four lists, 999 only in the second and 7 only in the fourth, so the
        // query is tested for both answers and for ids that come and go.
        for (int32_t id : {1, 7, 14, 15, 268, 999, 2}) {
            ASSERT_EQ(selector_.IsListed(id, listed), SR_OK);
            EXPECT_EQ(listed, ids.count(id) == 1) << id;
        }
    }
}

// IPC threads route while the service reconnects: no call may reach a
// connection that the reconnect released (ASan would see it).
TEST_F(SelectorTest, RoutedCallsSurviveAReconnect)
{
    // With this script id 1 is routed to the hardware and id 15 to the mock, so the router thread
    // uses both connections while they are being replaced. The results of its calls are ignored:
    // what counts is that they return.
    Connect({.sensorIds = {1, 14}});
    std::atomic<bool> stop {false};
    std::atomic<int> calls {0};
    std::thread router([&] {
        while (!stop.load()) {
            selector_.SetMode(1, 0);
            selector_.SetBatch(15, 200000000, 0);
            ++calls;
        }
    });
    for (int i = 0; i < 50; ++i) {
        Connect({.sensorIds = {1, 14}});
        ASSERT_EQ(result_, SR_OK);
    }
    // The 50 reconnects may be over before the router has run much; the wait gives it time to get
    // through some rounds before the count is checked.
    MIVO::testing::WaitUntil([&] { return calls.load() > 10; });
    // The router loops until it sees this flag, so the flag must be set before the join.
    stop = true;
    router.join();
    EXPECT_GT(calls.load(), 0);
}

// The hardware answers -5 to each operation, and that value must not reach the caller: the
// selector replaces it with the code of the operation that failed.
TEST_F(SelectorTest, FailuresOfEitherRouteBecomeTheOperationsOwnCode)
{
    MIVO::testing::LogCapture logs;
    auto hardware = Connect({.enable = -5, .disable = -5, .batch = -5, .mode = -5, .sensorIds = {1, 14}});
    ASSERT_EQ(result_, SR_OK);
    // An empty message marks a case without a log line to wait for; its level is not used. The
    // order of the last two cases matters: sensor 15 must still be off when its disable is
    // expected to fail.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
        int level;
        const char* message;
    } cases[] = {
        {"enable on hardware", [this] { return selector_.EnableSensor(1); }, SR_ENABLE_FAILED, LEVEL_INFO,
         "in EnableSensor, Enable sensor failed, sensorId:1"},
        {"disable on hardware", [this] { return selector_.DisableSensor(1); }, SR_DISABLE_FAILED, LEVEL_INFO,
         "in DisableSensor, Disable sensor failed, sensorId:1"},
        {"batch on hardware", [this] { return selector_.SetBatch(1, 1, 0); }, SR_SET_PARAMS_FAILED, LEVEL_INFO,
         "in SetBatch, Set batch failed, sensorId:1"},
        {"mode on hardware", [this] { return selector_.SetMode(1, 0); }, SR_SET_MODE_FAILED, LEVEL_INFO,
         "in SetMode, Set mode failed, sensorId:1"},
        {"disable on the mock, never enabled", [this] { return selector_.DisableSensor(15); }, SR_DISABLE_FAILED,
         LEVEL_ERROR, "in DisableSensor, Disable sensor failed in compatible, sensorId:15"},
        {"enable on the mock", [this] { return selector_.EnableSensor(15); }, SR_OK,
         LEVEL_ERROR, ""},
    };
    for (const auto& c : cases) {
        if (c.message[0] == '\0') {
            EXPECT_EQ(c.call(), c.expected) << c.what;
            continue;
        }
        // LogsAfter reports only whether the line appeared, so the call's own result comes out
        // through the capture. It starts as SR_OK, which no case with a message expects.
        int32_t result = SR_OK;
        EXPECT_TRUE(sensor_test::LogsAfter(
            logs, "SensorZoqaConnection", c.message, [&] { result = c.call(); }, c.level))
            << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
    }
    // The last case left sensor 15 enabled, so this disable succeeds where the earlier one was
    // refused.
    EXPECT_EQ(selector_.DisableSensor(15), SR_OK);
}

// In the first two cases the hardware lists all the generated ids and serves alone; in the last
// two it lists only 1, so the mock is needed as well. A hardware failure must come through in both
// setups. Each round also connects again after a destroy, even after a failed one.
TEST_F(SelectorTest, DestroyNeedsEveryConnectionToSucceed)
{
    struct Case {
        ScriptedConnection::Script script;
        int32_t expected;
    } cases[] = {
        {{.sensorIds = {1, 14, 15, 268}}, SR_OK},
        {{.destroy = -1, .sensorIds = {1, 14, 15, 268}}, SR_DEVICE_ERROR},
        {{.sensorIds = {1}}, SR_OK},
        {{.destroy = -1, .sensorIds = {1}}, SR_DEVICE_ERROR},
    };
    for (const auto& c : cases) {
        Connect(c.script);
        EXPECT_EQ(selector_.DestroyZoqaConnection(), c.expected);
    }
}

TEST_F(SelectorTest, DataReportRegistersWithBothConnections)
{
    // Listing only id 1 leaves ids for the mock to supply, so the registration has two connections
    // to reach.
    auto hardware = Connect({.sensorIds = {1}});
    sptr<ReportDataCallback> ring(new ReportDataCallback());
    EXPECT_EQ(selector_.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring), SR_OK);
    EXPECT_EQ(CountCalls(hardware, "RegisterDataReport:0"), 1);
    // Now the hardware refuses, and the registration as a whole must fail even though the mock
    // would accept the same ring.
    auto refusing = Connect({.registerReport = -1, .sensorIds = {1}});
    EXPECT_EQ(selector_.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring),
              SR_CALLBACK_REGISTER_FAILED);
}

// The generator, reached through a compatible connection into one ring.
class MockGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ring_ = new ReportDataCallback();
        ASSERT_EQ(connection_.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring_), SR_OK);
        // 1 ms between cycles lets a test collect 20 events quickly. The interval is kept in the
        // process-wide generator, not in the fixture, so it is set again for each test.
        ASSERT_EQ(connection_.SetBatch(1, 1000000, 0), SR_OK);
    }
    void TearDown() override
    {
        for (int32_t id : generator_.GetEnabledSensors()) {
            generator_.DisableSensor(id);
        }
        EXPECT_TRUE(MockThreadGone());
    }
    // Copies of the events in the ring now, oldest first.
    std::vector<SensorData> Events()
    {
        // The generator's thread may add events at the same moment. Holding the lock for the whole
        // copy keeps readPos, eventNum and the entries consistent with each other.
        std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
        CircularEventBuf& buf = ring_->GetEventData();
        std::vector<SensorData> events;
        // The events may run past the end of the array, hence the modulo: with readPos at
        // CIRCULAR_BUF_LEN - 1 and two events, the last slot and then slot 0 are copied. Nothing
        // is consumed, so a later call sees the same events again.
        for (int i = 0; i < buf.eventNum; ++i) {
            events.push_back(buf.circularBuf[(buf.readPos + i) % CIRCULAR_BUF_LEN]);
        }
        return events;
    }
    // The count includes events already in the ring, so a caller that wants new ones must ask for
    // more than it has seen. If the wait gives up, the result is shorter than count, and it is up
    // to the caller to check the size.
    std::vector<SensorData> WaitForEvents(int32_t sensorId, size_t count)
    {
        std::vector<SensorData> matching;
        MIVO::testing::WaitUntil([&] {
            // Each poll scans the ring from the start, so matches from the previous poll must go
            // or they would be counted twice.
            matching.clear();
            for (const auto& event : Events()) {
                if (event.sensorTypeId == sensorId) {
                    matching.push_back(event);
                }
            }
            return matching.size() >= count;
        });
        return matching;
    }
    // dataLen is in bytes: 12 gives three floats and 20 gives five. The bytes are copied, not
    // cast, because a byte array need not be aligned for float.
    static std::vector<float> Floats(const SensorData& event)
    {
        std::vector<float> values(event.dataLen / sizeof(float));
        memcpy(values.data(), event.data, values.size() * sizeof(float));
        return values;
    }
    static size_t MockThreads() { return MIVO::testing::ThreadNames().count("OS_SenMock"); }

    CompatibleConnection connection_;
    // The same singleton that connection_ passes its calls to, so a test can enable a sensor
    // through one and inspect it through the other.
    ZoqaServiceImpl& generator_ = ZoqaServiceImpl::GetInstance();
    sptr<ReportDataCallback> ring_;
};

// The compatible connection lists only sensor 1, although the generator also accepts 14, 15 and
// 268; those appear in the selector's list, not in this one.
TEST_F(MockGeneratorTest, ListsOneAccelerometer)
{
    std::vector<Sensor> sensors;
    ASSERT_EQ(connection_.GetSensorList(sensors), SR_OK);
    ASSERT_EQ(sensors.size(), 1u);
    EXPECT_EQ(sensors[0].GetSensorId(), 1);
    EXPECT_EQ(sensors[0].GetSensorTypeId(), 1);
    EXPECT_EQ(sensors[0].GetSensorName(), "sensor_test");
    EXPECT_EQ(sensors[0].GetVendorName(), "default");
    EXPECT_EQ(sensors[0].GetResolution(), 0.000001f);
}

// 9.8 squared is 96.04, so the test compares the sum of squares and needs no root. A tolerance of
// 0.01 on the square allows about 0.0005 on the length.
TEST_F(MockGeneratorTest, AccelerometerVectorsHaveLengthNinePointEight)
{
    ASSERT_EQ(connection_.EnableSensor(1), SR_OK);
    auto events = WaitForEvents(1, 20);
    ASSERT_GE(events.size(), 20u);
    for (const auto& event : events) {
        EXPECT_EQ(event.timestamp, -1);
        EXPECT_EQ(event.mode, -1);
        EXPECT_EQ(event.option, 3u);
        ASSERT_EQ(event.dataLen, 12u);
        auto v = Floats(event);
        EXPECT_GT(v[0], 0.0f);
        EXPECT_GT(v[1], 0.0f);
        EXPECT_GT(v[2], 0.0f);
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 96.04, 0.01);
    }
}

// The 20 bytes are five floats whose squares add up to 1. The sum is kept in double so that adding
// them up brings in little rounding error of its own. Sensor 14 runs alongside, and its events are
// told apart by id.
TEST_F(MockGeneratorTest, HeadPostureSquaresAddUpToOne)
{
    ASSERT_EQ(connection_.EnableSensor(268), SR_OK);
    ASSERT_EQ(connection_.EnableSensor(14), SR_OK);
    auto events = WaitForEvents(268, 20);
    ASSERT_GE(events.size(), 20u);
    for (const auto& event : events) {
        ASSERT_EQ(event.dataLen, 20u);
        double sum = 0;
        for (float value : Floats(event)) {
            sum += static_cast<double>(value) * value;
        }
        EXPECT_NEAR(sum, 1.0, 1e-5);
    }
    for (const auto& event : WaitForEvents(14, 5)) {
        for (float value : Floats(event)) {
            EXPECT_GE(value, 0.0f);
            EXPECT_LT(value, 9999.0f);
        }
    }
}

// Enabling a sensor twice is logged but still counts as success, unlike the other cases. 14 is a
// supported sensor that is merely off, while 2 and 3 are not supported at all, and the messages
// keep the two apart.
TEST_F(MockGeneratorTest, EnableAndDisableRefusals)
{
    MIVO::testing::LogCapture logs;
    ASSERT_EQ(generator_.EnableSensor(1), SR_OK);
    struct Case {
        const char* message;
        std::function<int32_t()> call;
        int32_t expected;
    } cases[] = {
        {"in EnableSensor, sensorId:1 has been enabled", [this] { return generator_.EnableSensor(1); }, SR_OK},
        {"in EnableSensor, Not support enable sensorId:2", [this] { return generator_.EnableSensor(2); }, SR_INVALID},
        {"in DisableSensor, sensorId:14 should be enable first", [this] { return generator_.DisableSensor(14); },
         SR_INVALID},
        {"in DisableSensor, Not support disable sensorId:3", [this] { return generator_.DisableSensor(3); },
         SR_INVALID},
        {"in Register, CHKPR(cb) is null, return value is -1", [this] { return generator_.Register(nullptr); }, -1},
    };
    for (const auto& c : cases) {
        int32_t result = 0;
        EXPECT_TRUE(sensor_test::LogsAfter(logs, "ZoqaServiceImpl", c.message, [&] { result = c.call(); }))
            << c.message;
        EXPECT_EQ(result, c.expected) << c.message;
    }
    EXPECT_EQ(generator_.GetEnabledSensors(), std::vector<int32_t>{1});
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return MockThreads() > 0; }));
    // The repeated enable of sensor 1 must not have started a second thread. The wait before it
    // gives the first thread time to appear under its name.
    EXPECT_EQ(MockThreads(), 1u);
}

// A negative sampling or report value selects the default of 200 ms, even if the other one is
// valid, as with 5 and -1. Larger values are cut to 1 s, and 0 is kept as it is.
TEST_F(MockGeneratorTest, BatchIntervalDefaultsAndCap)
{
    struct Case {
        int64_t sampling;
        int64_t report;
        int64_t interval;
    } cases[] = {{-1, 0, 200000000}, {5, -1, 200000000}, {50000000, 0, 50000000},
                 {INT64_MAX, 0, 1000000000}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(generator_.SetBatch(1, c.sampling, c.report), SR_OK);
        EXPECT_EQ(generator_.GetSamplingInterval(), c.interval) << c.sampling;
    }
    // The last case left an interval of 0; this returns to the pace chosen in SetUp.
    generator_.SetBatch(1, 1000000, 0);
}

// One thread serves all enabled sensors and lives until the last one is disabled: turning off 1
// must leave it running for 15.
TEST_F(MockGeneratorTest, LastDisableEndsTheThreadAndEnableStartsAnother)
{
    MIVO::testing::LogCapture logs;
    ASSERT_EQ(generator_.EnableSensor(1), SR_OK);
    ASSERT_EQ(generator_.EnableSensor(15), SR_OK);
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return MockThreads() > 0; }));
    EXPECT_EQ(MockThreads(), 1u);
    ASSERT_EQ(generator_.DisableSensor(1), SR_OK);
    EXPECT_TRUE(generator_.IsThreadRunning());
    EXPECT_TRUE(sensor_test::LogsAfter(logs, "ZoqaServiceImpl", "in DataReportThread, Thread stop",
                                       [this] { ASSERT_EQ(generator_.DisableSensor(15), SR_OK); }));
    // Both conditions are needed, because the thread reports itself ended a little before it
    // leaves the process.
    EXPECT_TRUE(MIVO::testing::WaitUntil([this] { return MockThreads() == 0 && !generator_.IsThreadRunning(); }));
    ASSERT_EQ(generator_.EnableSensor(1), SR_OK);
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return MockThreads() == 1; }));
}

// A centuries-long batch must not freeze the thread nor hang the next
// enable, which joins it.
TEST_F(MockGeneratorTest, LongBatchNeitherFreezesDataNorHangsEnable)
{
    ASSERT_EQ(generator_.EnableSensor(1), SR_OK);
    ASSERT_EQ(generator_.SetBatch(1, INT64_MAX, 0), SR_OK);
    // Counts what the ring already holds, including events from before the long batch was set. Two
    // events beyond that number must arrive to show that the thread still runs.
    size_t before = WaitForEvents(1, 1).size();
    // Capped at 1 s: more events within a few seconds.
    EXPECT_GT(WaitForEvents(1, before + 2).size(), before + 1);
    // The thread may be sleeping through a cycle of up to 1 s. Staying under 500 ms means that the
    // disable wakes it, so that the enable does not have to sit out the rest of the cycle.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(generator_.DisableSensor(1), SR_OK);
    ASSERT_EQ(generator_.EnableSensor(1), SR_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    generator_.SetBatch(1, 1000000, 0);
}

// After a restart the service registers again: each event enters the ring
// once.
TEST_F(MockGeneratorTest, RegisteringAgainDeliversEachEventOnce)
{
    // SetUp has already registered this ring, so this is the second registration.
    ASSERT_EQ(connection_.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring_), SR_OK);
    ASSERT_EQ(generator_.SetBatch(1, 100000000, 0), SR_OK);
    ASSERT_EQ(connection_.EnableSensor(1), SR_OK);
    WaitForEvents(1, 3);
    ASSERT_EQ(connection_.DisableSensor(1), SR_OK);
    // Once the thread has stopped, no further event can arrive and the ring holds the complete
    // run.
    MIVO::testing::WaitUntil([this] { return !generator_.IsThreadRunning(); });
    // Each cycle draws new values: a doubled delivery shows as two equal
    // neighbours.
    auto events = Events();
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_NE(memcmp(events[i].data, events[i - 1].data, 12), 0) << i;
    }
    EXPECT_EQ(connection_.RegisterDataReport(&ReportDataCallback::ReportEventCallback, nullptr), SR_INVALID_INPUT);
}

// The callback is static and finds the ring through the earlier registration, so the test can feed
// it events directly, without the generator's thread.
TEST(CompatibleReportTest, EventsThatCannotBeCopiedAreDropped)
{
    sptr<ReportDataCallback> ring(new ReportDataCallback());
    CompatibleConnection connection;
    ASSERT_EQ(connection.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring), SR_OK);
    uint8_t bytes[80] = {1, 2, 3, 4};
    // The last two fields are the data pointer and its length. 80 bytes are more than one ring
    // entry takes, and a length of 0 leaves nothing to copy; only the 4-byte event may pass.
    SensorEvent tooBig = {1, -1, -1, 3, -1, bytes, 80};
    SensorEvent empty = {1, -1, -1, 3, -1, bytes, 0};
    SensorEvent good = {1, -1, -1, 3, -1, bytes, 4};
    CompatibleConnection::ReportSensorDataCallback(nullptr);
    CompatibleConnection::ReportSensorDataCallback(&tooBig);
    CompatibleConnection::ReportSensorDataCallback(&empty);
    CompatibleConnection::ReportSensorDataCallback(&good);
    std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
    CircularEventBuf& buf = ring->GetEventData();
    // Of the four calls just one may leave an event, and in a fresh ring it lands in slot 0.
    ASSERT_EQ(buf.eventNum, 1);
    EXPECT_EQ(buf.circularBuf[0].dataLen, 4u);
    EXPECT_EQ(buf.circularBuf[0].data[3], 4);
    EXPECT_EQ(buf.circularBuf[0].data[4], 0);
}

}  // namespace

// The hardware connection, the event callback and the dump in one process:
// a scripted interface object stands in for the hardware (its death is
// delivered by hand), events go into a real event ring, dumps into a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "client_info.h"
#include "mivo_testing/temp_dir.h"
#include "report_data_callback.h"
#include "sensor_dump.h"
#include "sensor_event_callback.h"
#include "sensors_errors.h"
#include "v2_0/isensor_interface.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"
#include "zoqa/zoqa_object.h"
#include "zoqa_connection.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;
using namespace MIVO::ZOQA::Sensor::V2_0;

// A parameter directory of the test's own: log levels set on the machine
// do not hide the debug lines the tests look for.
class PrivateParameters : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<MIVO::testing::TempDir>("sensor_hardware_unit");
        // The last argument, 1, replaces a value already set in the caller's environment; with 0
        // an inherited directory would win and its log levels would apply.
        setenv("MIVO_PARAM_DIR", dir_->path().c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    // Owns the directory from SetUp until TearDown, so the path in the environment variable stays
    // valid while the tests run.
    std::unique_ptr<MIVO::testing::TempDir> dir_;
};
::testing::Environment* const g_parameters = ::testing::AddGlobalTestEnvironment(new PrivateParameters());

// Records every call; results per call name are settable.
class ScriptedInterface : public ISensorInterface {
public:
    int32_t GetAllSensorInfo(std::vector<YorxSensorInformation>& info) override
    {
        // The list is filled in even when a failing result is scripted for the call, because the
        // result is looked up separately in Note.
        info = sensors;
        return Note("GetAllSensorInfo", "");
    }
    int32_t Enable(int32_t sensorId) override { return Note("Enable", std::to_string(sensorId)); }
    int32_t Disable(int32_t sensorId) override { return Note("Disable", std::to_string(sensorId)); }
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override
    {
        std::string args = std::to_string(sensorId) + "," + std::to_string(samplingInterval) + "," +
                           std::to_string(reportInterval);
        int32_t result = Note("SetBatch", args);
        // Note has released the mutex by the time it returns. Calling it with this lock held would
        // deadlock, since std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mutex);
        // The override applies after the call was recorded, so a batch that fails with -7 still
        // appears in the list of calls.
        return failBatchOf == sensorId ? -7 : result;
    }
    int32_t SetMode(int32_t sensorId, int32_t mode) override
    {
        return Note("SetMode", std::to_string(sensorId) + "," + std::to_string(mode));
    }
    int32_t Register(int32_t groupId, const sptr<ISensorCallback>& callbackObj) override
    {
        // Keeps the callback registered last, so a test can act as the hardware and deliver events
        // through it. Unregister leaves it in place.
        callback = callbackObj;
        return Note("Register", std::to_string(groupId));
    }
    int32_t Unregister(int32_t groupId, const sptr<ISensorCallback>&) override
    {
        return Note("Unregister", std::to_string(groupId));
    }

    std::vector<std::string> Calls()
    {
        // The copy is made under the lock, so the caller can walk it while further calls are
        // recorded.
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    // Keyed by the bare method name without arguments, for example "Enable". A name with no entry
    // yields 0.
    std::map<std::string, int32_t> results;
    // Id of the one sensor whose SetBatch fails; -1 matches none of the ids the tests use.
    int32_t failBatchOf = -1;
    std::vector<YorxSensorInformation> sensors;
    sptr<ISensorCallback> callback;

private:
    // Shared by the scripted methods: it takes the lock, stores the call as text such as
    // "SetBatch(1,100000000,5)", then looks up the result. Recording comes first, so failing calls
    // are listed too.
    int32_t Note(const std::string& call, const std::string& args)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call + "(" + args + ")");
        auto it = results.find(call);
        return it == results.end() ? 0 : it->second;
    }
};

// Builds a hardware record with recognizable values. The type 999 differs from the ids used with
// it, so a sensor type copied from this field would show up in the list test.
YorxSensorInformation Info(int32_t id)
{
    YorxSensorInformation info;
    info.sensorName = "hw_" + std::to_string(id);
    info.vendorName = "scripted";
    info.sensorId = id;
    info.sensorTypeId = 999;  // never read
    info.maxRange = 8.0f;
    info.accuracy = 0.5f;
    info.power = 2.0f;
    info.minDelay = 5000000;
    info.maxDelay = 900000000;
    return info;
}

// Counts records that contain the text, not occurrences: a message that holds it twice adds 1.
size_t Count(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    size_t n = 0;
    for (const auto& record : records) {
        n += record.message.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Wires a connection to the scripted hardware and an event ring. The getter must be set before
// ConnectZoqa, and RegisterDataReport must follow a successful connect, or it answers SR_INVALID.
class HardwareConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hardware_ = new ScriptedInterface();
        stub_ = ZOQA::ZoqaObjCast<ISensorInterface>(sptr<ISensorInterface>(hardware_.GetRefPtr()));
        // The lambda captures this local reference instead of the fixture, so the getter owns a
        // share of the hardware object and does not depend on the fixture's lifetime.
        sptr<ScriptedInterface> hardware = hardware_;
        ZoqaConnection::SetInterfaceGetter([hardware] { return sptr<ISensorInterface>(hardware.GetRefPtr()); });
        ring_ = new ReportDataCallback();
        ASSERT_EQ(connection_.ConnectZoqa(), SR_OK);
        ASSERT_EQ(connection_.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring_), SR_OK);
    }
    void TearDown() override
    {
        // The basic-info map is process-wide: forget what a case left.
        hardware_->failBatchOf = -1;
        // Covers the ids that the cases batch or enable, 1 to 4. Results are ignored because most
        // of these sensors are not on.
        for (int32_t id = 1; id <= 5; ++id) {
            connection_.DisableSensor(id);
        }
        // The getter is set through a static call and would otherwise stay in force for the tests
        // that follow.
        ZoqaConnection::SetInterfaceGetter(nullptr);
    }
    // The interface's death as the IPC library reports it.
    void Die() { connection_.ProcessDeathObserver(wptr<IRemoteObject>(stub_)); }
    // The calls of the reconnection that touch sensors.
    std::vector<std::string> SensorCalls()
    {
        std::vector<std::string> calls;
        for (const auto& call : hardware_->Calls()) {
            // rfind with position 0 is a prefix test, so "Disable(1)" does not pass as an enable,
            // and Register and GetAllSensorInfo are left out.
            if (call.rfind("SetBatch", 0) == 0 || call.rfind("Enable", 0) == 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }
    SensorData LastRecord()
    {
        CircularEventBuf& ring = ring_->GetEventData();
        // writePosition is the slot to be written next, so the newest record lies one before it.
        // Adding CIRCULAR_BUF_LEN before the modulo keeps the index from going negative: at
        // writePosition 0 it gives the last slot.
        int32_t last = (ring.writePosition + CIRCULAR_BUF_LEN - 1) % CIRCULAR_BUF_LEN;
        return ring.circularBuf[last];
    }
    // The tests compare this number before and after an event rather than against a fixed value.
    int32_t RecordCount() { return ring_->GetEventData().eventNum; }

    sptr<ScriptedInterface> hardware_;
    // A strong reference to the hardware's remote object. Die passes on a weak pointer made from
    // it, which can still be resolved while this member is held.
    sptr<IRemoteObject> stub_;
    sptr<ReportDataCallback> ring_;
    ZoqaConnection connection_;
};

TEST_F(HardwareConnectionTest, ReconnectionRestoresWhatWasOn)
{
    // Each case runs some calls on a live connection and lists the exact SetBatch and Enable calls
    // expected after the death. SetBatch creates the remembered entry and Enable marks it as on,
    // so an enable without a batch leaves nothing to restore.
    struct Case {
        const char* name;
        std::function<void(ZoqaConnection&)> before;
        int32_t failBatchOf;
        std::vector<std::string> reconnection;
    };
    const std::vector<Case> cases = {
        {"batch then enable",
         [](ZoqaConnection& c) {
             c.SetBatch(1, 100000000, 5);
             c.EnableSensor(1);
         },
         -1, {"SetBatch(1,100000000,5)", "Enable(1)"}},
        {"a new batch of a sensor that is on keeps it on",
         [](ZoqaConnection& c) {
             c.SetBatch(1, 100000000, 0);
             c.EnableSensor(1);
             // The later interval replaces the stored one without clearing the on state: the
             // replay holds 50000000 and no trace of 100000000.
             c.SetBatch(1, 50000000, 0);
         },
         -1, {"SetBatch(1,50000000,0)", "Enable(1)"}},
        {"disable erases the entry",
         [](ZoqaConnection& c) {
             c.SetBatch(1, 100000000, 0);
             c.EnableSensor(1);
             c.DisableSensor(1);
         },
         -1, {}},
        {"batched but never enabled",
         [](ZoqaConnection& c) { c.SetBatch(2, 100000000, 0); }, -1, {}},
        {"enable without a batch is not remembered", [](ZoqaConnection& c) { c.EnableSensor(3); }, -1, {}},
        {"a failing stored batch skips its enable and goes on",
         [](ZoqaConnection& c) {
             // These calls run while failBatchOf is still -1, so both sensors are stored as on.
             // During the replay the batch of sensor 1 returns -7, its enable is left out, and
             // sensor 4 still gets both calls.
             c.SetBatch(1, 100000000, 0);
             c.EnableSensor(1);
             c.SetBatch(4, 20000000, 0);
             c.EnableSensor(4);
         },
         1, {"SetBatch(1,100000000,0)", "SetBatch(4,20000000,0)", "Enable(4)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(connection_);
        // Clearing after the preparation leaves just the reconnection's calls in the list. The
        // failure is armed here too, because arming it earlier would make the preparing SetBatch
        // fail.
        hardware_->ClearCalls();
        hardware_->failBatchOf = c.failBatchOf;
        Die();
        EXPECT_EQ(SensorCalls(), c.reconnection);
        // The reconnection registered the fresh callback and listed sensors.
        std::vector<std::string> calls = hardware_->Calls();
        // Stops the test before the two index accesses below can run past the end of the list.
        ASSERT_GE(calls.size(), 2u);
        // As the very first call, the registration comes before sensors are switched back on, so a
        // callback is in place when their events start.
        EXPECT_EQ(calls[0], "Register(0)");
        EXPECT_EQ(calls[1], "GetAllSensorInfo()");
        hardware_->failBatchOf = -1;
        // The cases share one connection, so an entry left on here would be replayed in the next
        // case as well.
        for (int32_t id = 1; id <= 5; ++id) {
            connection_.DisableSensor(id);
        }
    }
}

TEST_F(HardwareConnectionTest, EventsStillArriveAfterAReconnection)
{
    YorxSensorEvents event;
    event.sensorId = 1;
    // Twelve zero bytes are enough: the payload is not empty and is below the 64-byte limit, so
    // the event is accepted.
    event.data.assign(12, 0);
    event.dataLen = 12;
    ASSERT_NE(hardware_->callback, nullptr);
    // Holding the old callback keeps its memory in use. If it were freed, the new callback could
    // land at the same address and the inequality check below would fail by chance.
    sptr<ISensorCallback> before = hardware_->callback;
    Die();
    ASSERT_NE(hardware_->callback, nullptr);
    EXPECT_NE(hardware_->callback, before);  // a fresh callback object
    int32_t count = RecordCount();
    // The event goes through the new callback and still reaches ring_, although RegisterDataReport
    // was not called again: the report function and its target outlive the hardware's death.
    EXPECT_EQ(hardware_->callback->OnDataEvent(event), SR_OK);
    EXPECT_EQ(RecordCount(), count + 1);
}

TEST_F(HardwareConnectionTest, ListTakesAtMost200RecordsAndGivesHeadPostureFifoFive)
{
    for (int32_t id = 1; id <= 250; ++id) {
        // The record at index 249 gets id 268, beyond the 200 that are kept, so it must not show
        // up in the result.
        hardware_->sensors.push_back(Info(id == 250 ? 268 : id));
    }
    hardware_->sensors[3] = Info(268);  // listed early enough to be kept
    MIVO::testing::LogCapture logs;
    std::vector<Sensor> sensors;
    ASSERT_EQ(connection_.GetSensorList(sensors), SR_OK);
    ASSERT_EQ(sensors.size(), 200u);
    // The log line gives the number the hardware delivered, 250, not the 200 that remain after the
    // cut.
    EXPECT_EQ(Count(logs.WaitFor(1), "SensorInfos size:250"), 1u);
    const Sensor& head = sensors[3];
    EXPECT_EQ(head.GetSensorId(), 268);
    // The type equals the id although the hardware record says 999, so it is taken from sensorId.
    EXPECT_EQ(head.GetSensorTypeId(), 268);
    EXPECT_EQ(head.GetFifoMaxEventCount(), 5);
    const Sensor& first = sensors[0];
    EXPECT_EQ(first.GetSensorTypeId(), 1);
    EXPECT_EQ(first.GetSensorName(), "hw_1");
    EXPECT_EQ(first.GetResolution(), 0.5f);
    EXPECT_EQ(first.GetMinSamplePeriodNs(), 5000000);
    EXPECT_EQ(first.GetMaxSamplePeriodNs(), 900000000);
    // Compares with a default-constructed Sensor: apart from head posture, the connection leaves
    // the FIFO count as it was.
    EXPECT_EQ(first.GetFifoMaxEventCount(), Sensor().GetFifoMaxEventCount());
}

TEST_F(HardwareConnectionTest, FailingCallsWriteOneFaultEventEach)
{
    MIVO::testing::SysEventCapture events;
    // A different code per call shows that each method returns its own hardware result unchanged
    // and that the fault event carries the same number.
    hardware_->results = {{"Enable", -3}, {"Disable", -4}, {"SetBatch", -5}, {"SetMode", -6},
                          {"GetAllSensorInfo", -8}};
    std::vector<Sensor> sensors;
    EXPECT_EQ(connection_.EnableSensor(1), -3);
    EXPECT_EQ(connection_.DisableSensor(1), -4);
    EXPECT_EQ(connection_.SetBatch(1, 1, 1), -5);
    EXPECT_EQ(connection_.SetMode(1, 1), -6);
    EXPECT_EQ(connection_.GetSensorList(sensors), -8);
    EXPECT_TRUE(sensors.empty());
    auto records = events.WaitFor(5);
    // An exact count: a second event for one failure would make it six.
    ASSERT_EQ(records.size(), 5u);
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"EnableSensor", -3}, {"DisableSensor", -4}, {"SetBatch", -5}, {"SetMode", -6}, {"GetSensorList", -8}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].domain, "SENSOR");
        EXPECT_EQ(records[i].name, "YORX_SERVICE_EXCEPTION");
        EXPECT_EQ(records[i].type, 1);
        // The event names the connection's method, not the hardware's: a failing GetAllSensorInfo
        // is reported as "GetSensorList".
        EXPECT_EQ(records[i].String("PKG_NAME"), expected[i].first);
        EXPECT_EQ(records[i].Int("ERROR_CODE"), expected[i].second);
    }
    // Without this, the DisableSensor calls in TearDown would fail with -4.
    hardware_->results.clear();
}

TEST(HardwareConnectTimingTest, RetriesThenConnectsOrGivesUp)
{
    sptr<ScriptedInterface> hardware = new ScriptedInterface();
    int lookups = 0;
    // The third lookup finds the interface.
    ZoqaConnection::SetInterfaceGetter([&lookups, hardware]() -> sptr<ISensorInterface> {
        // Two lookups return null and the third returns the object. The counter is captured by
        // reference, so this getter must be replaced before the test function ends.
        return ++lookups < 3 ? nullptr : sptr<ISensorInterface>(hardware.GetRefPtr());
    });
    MIVO::testing::LogCapture logs;
    MIVO::testing::SysEventCapture events;
    ZoqaConnection connection;
    // A steady clock is used because a change of the wall clock during the waits would distort the
    // measured time.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.ConnectZoqa(), SR_OK);
    auto took = std::chrono::steady_clock::now() - start;
    // The lower bounds fit a wait of 200 ms after each failed lookup: 2 x 200 here and 5 x 200 for
    // the five failures below, the last one included. The upper bounds leave room for a slow
    // machine.
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_LT(took, std::chrono::milliseconds(700));
    auto records = logs.WaitFor(3);
    EXPECT_EQ(Count(records, "Connect zoqa service failed, retry:1"), 1u);
    EXPECT_EQ(Count(records, "Connect zoqa service failed, retry:2"), 1u);
    EXPECT_EQ(Count(records, "retry:3"), 0u);

    // Never available: five attempts, about a second, one fault event.
    ZoqaConnection::SetInterfaceGetter([] { return sptr<ISensorInterface>(); });
    // Drops the lines of the first connect; its two retry messages would otherwise raise the count
    // of five to seven.
    logs.Take();
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.ConnectZoqa(), SR_INVALID);
    took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(1400));
    records = logs.WaitFor(6);
    EXPECT_EQ(Count(records, "Connect zoqa service failed, retry:"), 5u);
    EXPECT_EQ(Count(records, "Connect V2_0 zoqa failed"), 1u);
    auto faults = events.WaitFor(1);
    // The capture has been running since before the first connect, so a single event also shows
    // that a connect which succeeds after retries writes none.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].String("PKG_NAME"), "ConnectZoqa");
    EXPECT_EQ(faults[0].Int("ERROR_CODE"), 75628547);

    // Not connected: everything but a connect answers 19.
    std::vector<Sensor> sensors;
    // The same object was connected a moment ago. The failed second attempt leaves it without an
    // interface, so the calls below are refused.
    EXPECT_EQ(connection.DestroyZoqaConnection(), SR_INVALID);
    EXPECT_EQ(connection.EnableSensor(1), SR_INVALID);
    EXPECT_EQ(connection.GetSensorList(sensors), SR_INVALID);
    sptr<ReportDataCallback> ring = new ReportDataCallback();
    EXPECT_EQ(connection.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring), SR_INVALID);
    ZoqaConnection::SetInterfaceGetter(nullptr);
}

// Gives the floats' bytes in the machine's own order, four per value, as an event payload carries
// them: seven floats become 28 bytes.
std::vector<uint8_t> Floats(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST_F(HardwareConnectionTest, EventsBecomeRecords)
{
    // data and dataLen are set separately so that they can disagree. Rows that expect a refusal
    // leave out the last three fields, which the loop does not read for them.
    struct Case {
        const char* name;
        int32_t sensorId;
        int32_t mode;
        std::vector<uint8_t> data;
        uint32_t dataLen;
        int32_t result;
        // Checked when delivered.
        uint32_t recordLen;
        int32_t recordMode;
        std::vector<uint8_t> recordData;  // the first bytes; the rest are 0
    };
    // The expected head posture record: a 4-byte integer, then four floats, 20 bytes. From the
    // input {0.5, 3.7, 9.9, 1, 2, 3, 4} the second value becomes the integer 3, the first and
    // third are dropped, and the last four follow.
    std::vector<uint8_t> headPosture(20);
    int32_t three = 3;
    memcpy(headPosture.data(), &three, 4);
    memcpy(headPosture.data() + 4, Floats({1.0f, 2.0f, 3.0f, 4.0f}).data(), 16);
    std::vector<uint8_t> negativeOrder = headPosture;
    // -1.5 becomes -1 because the conversion cuts towards zero; rounding down would give -2.
    int32_t minusOne = -1;
    memcpy(negativeOrder.data(), &minusOne, 4);
    std::vector<uint8_t> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Edge cases: six floats are too few for head posture, proximity turns mode 0 into 2, and 12
    // bytes with a length of 16 keep the 16 while the missing bytes read as zero. Empty data is
    // refused even with a length of 8; 64 bytes pass and 65 do not.
    const std::vector<Case> cases = {
        {"head posture", 268, 0, Floats({0.5f, 3.7f, 9.9f, 1, 2, 3, 4}), 28, SR_OK, 20, 0, headPosture},
        {"negative order", 268, 0, Floats({0.5f, -1.5f, 9.9f, 1, 2, 3, 4}), 28, SR_OK, 20, 0, negativeOrder},
        {"head posture short of seven floats", 268, 0, Floats({0.5f, 3.7f, 9.9f, 1, 2, 3}), 24, SR_INVALID_INPUT},
        {"proximity mode", 12, 0, Floats({5.0f}), 4, SR_OK, 4, 2, Floats({5.0f})},
        {"length field kept", 1, 1, twelve, 16, SR_OK, 16, 1, twelve},
        {"empty data", 1, 0, {}, 8, SR_INVALID_INPUT},
        {"64 bytes", 1, 0, std::vector<uint8_t>(64, 0xab), 64, SR_OK, 64, 0, std::vector<uint8_t>(64, 0xab)},
        {"65 bytes", 1, 0, std::vector<uint8_t>(65, 0xab), 65, SR_INVALID_INPUT},
    };
    sptr<ISensorCallback> callback = hardware_->callback;
    ASSERT_NE(callback, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YorxSensorEvents event;
        event.sensorId = c.sensorId;
        event.version = 7;
        event.timestamp = 123456789;
        event.option = 3;
        event.mode = c.mode;
        event.data = c.data;
        event.dataLen = c.dataLen;
        int32_t before = RecordCount();
        ASSERT_EQ(callback->OnDataEvent(event), c.result);
        if (c.result != SR_OK) {
            // A refused event must leave the ring untouched, with no half-written record.
            EXPECT_EQ(RecordCount(), before);
            continue;
        }
        EXPECT_EQ(RecordCount(), before + 1);
        SensorData record = LastRecord();
        // The event's sensorId ends up in the record's sensorTypeId field.
        EXPECT_EQ(record.sensorTypeId, c.sensorId);
        EXPECT_EQ(record.version, 7);
        EXPECT_EQ(record.timestamp, 123456789);
        EXPECT_EQ(record.option, 3u);
        EXPECT_EQ(record.mode, c.recordMode);
        EXPECT_EQ(record.dataLen, c.recordLen);
        std::vector<uint8_t> expected = c.recordData;
        // Pads the expectation to the full array, so the comparison also proves that the bytes
        // behind the payload are zero: for proximity, everything after the first four.
        expected.resize(sizeof(record.data), 0);
        EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + sizeof(record.data)), expected);
    }
}

TEST_F(HardwareConnectionTest, HeadPostureOrderOutsideInt32DoesNotOverflow)
{
    // Converting a float outside the int32 range, or a NaN, is undefined behavior in C++, so the
    // order has to be limited before the conversion.
    for (float order : {3.0e10f, -3.0e10f, std::nanf("")}) {
        YorxSensorEvents event;
        event.sensorId = 268;
        event.data = Floats({0.0f, order, 0, 1, 2, 3, 4});
        event.dataLen = 28;
        ASSERT_EQ(hardware_->callback->OnDataEvent(event), SR_OK);
        int32_t stored = 0;
        SensorData record = LastRecord();
        memcpy(&stored, record.data, 4);
        // Too large gives INT32_MAX and too small INT32_MIN. A NaN compares false both ways and
        // therefore ends at 0.
        EXPECT_EQ(stored, order > 0 ? INT32_MAX : (order < 0 ? INT32_MIN : 0));
    }
}

TEST_F(HardwareConnectionTest, PrintControl)
{
    MIVO::testing::LogCapture logs;
    const int64_t t = 5000000000;
    // Then times far apart on both sides of 0: the distance does not
    // overflow, and an earlier time never prints.
    for (int64_t at : {t, t + 30000000000, t + 60000000000, t + 119000000000, INT64_MIN + 5, INT64_MAX - 5}) {
        YorxSensorEvents event;
        event.sensorId = 267;
        event.timestamp = at;
        event.data = Floats({1, 2, 3, 4, 5, 6, 7});
        event.dataLen = 28;
        ASSERT_EQ(hardware_->callback->OnDataEvent(event), SR_OK);
    }
    // Three events with the same timestamp all print, so the one-minute spacing does not apply to
    // sensor 17.
    for (int i = 0; i < 3; ++i) {
        YorxSensorEvents event;
        event.sensorId = 17;
        event.timestamp = 42;
        event.data = Floats({1.5f, 2.5f});
        event.dataLen = 8;
        ASSERT_EQ(hardware_->callback->OnDataEvent(event), SR_OK);
    }
    auto records = logs.WaitFor(6);
    std::vector<std::string> prints;
    for (const auto& record : records) {
        if (record.message.find("SensorData: ") != std::string::npos) {
            EXPECT_EQ(record.tag, "ZoqaConnection");
            prints.push_back(record.message);
        }
    }
    // Three prints of sensor 267 come first, then three of sensor 17; the index checks below rely
    // on this number and order.
    ASSERT_EQ(prints.size(), 6u);
    const std::string prefix = "in PrintSensorData, SensorData: ";
    EXPECT_EQ(prints[0], prefix + "sensorId: 267\ntimestamp: 5000000000\n"
                                  "1.000000, 2.000000, 3.000000, 4.000000, 5.000000, 6.000000, 7.000000\n");
    EXPECT_NE(prints[1].find("timestamp: 65000000000\n"), std::string::npos);
    // This is INT64_MAX - 5, printed in full.
    EXPECT_NE(prints[2].find("timestamp: 9223372036854775802\n"), std::string::npos);
    for (size_t i = 3; i < 6; ++i) {
        // Both floats are printed, although the dump's dimension table gives sensor 17 a single
        // value.
        EXPECT_EQ(prints[i], prefix + "sensorId: 17\ntimestamp: 42\n1.500000, 2.500000\n");
    }
}

TEST(SensorEventCallbackTest, VersionAndDescriptor)
{
    sptr<SensorEventCallback> callback = new SensorEventCallback();
    uint32_t major = 0;
    // Starts at 9 so that the expected 0 proves GetVersion wrote it.
    uint32_t minor = 9;
    EXPECT_EQ(callback->GetVersion(major, minor), 0);
    EXPECT_EQ(major, 2u);
    EXPECT_EQ(minor, 0u);
    // The callback lives in this process, so it is the local object and not a proxy for a remote
    // one.
    EXPECT_FALSE(callback->IsProxy());
    EXPECT_EQ(callback->GetDesc(), u"mivo.zoqa.sensor.v2_0.ISensorCallback");
}

// The dump into a pipe; returns what it wrote.
std::string Dump(const std::vector<std::string>& options, const std::vector<Sensor>& sensors = {})
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "";
    }
    // The options start at index 1; the leading element stands where an argument list has
    // something other than an option.
    std::vector<std::string> args = {""};
    args.insert(args.end(), options.begin(), options.end());
    // The dump is written in full before reading starts, so it must fit into the pipe's buffer or
    // the write would block for good. The largest here is 32 help texts, about 7 KB.
    SensorDump::GetInstance().ParseCommand(fds[1], args, sensors, ClientInfo::GetInstance());
    // The write end has to be closed before the loop: read reports the end of the data, 0, once no
    // writer is left.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    return out;
}

// Compared for equality, so a change to the help text in the dump has to be repeated here.
const char* const HELP =
    "Usage:\n"
    "      -h, --help: dump help\n"
    "      -l, --list: dump the sensor list\n"
    "      -c, --channel: dump the sensor data channel info\n"
    "      -o, --open: dump the opening sensors\n"
    "      -d, --data: dump the last 10 packages sensor data\n";
const char* const UNRECOGNIZED = "Unrecognized option, More info with: \"vudumper -s 3601 -a -h\"\n";

TEST(SensorDumpTest, OptionsAndRefusals)
{
    // The limit counts letters, not arguments: one argument with 33 letters is 33 options and is
    // refused as a whole, while 32 letters run the help 32 times.
    std::string many = "-" + std::string(33, 'h');
    EXPECT_EQ(Dump({many}), "Cmd param number not more than 32\n");
    EXPECT_EQ(Dump({"-" + std::string(32, 'h')}).size(), 32 * strlen(HELP));
    EXPECT_EQ(Dump({"-h"}), HELP);
    EXPECT_EQ(Dump({"--help", "-h"}), std::string(HELP) + HELP);
    // An unknown option prints its line and does not stop the options after it.
    EXPECT_EQ(Dump({"-x", "-h"}), std::string(UNRECOGNIZED) + HELP);
    EXPECT_EQ(Dump({"--nope"}), UNRECOGNIZED);
    // Each dump parses afresh.
    EXPECT_EQ(Dump({"-h"}), HELP);
    // One character of two UTF-8 bytes. Each byte is taken as a short option of its own, so the
    // refusal appears twice.
    std::string non = "-\xc3\xa9";
    EXPECT_EQ(Dump({non}), std::string(UNRECOGNIZED) + UNRECOGNIZED);
    // "-l -c --data" counts three options: all run, in order.
    std::string three = Dump({"-l", "-c", "--data"});
    size_t list = three.find("Total sensor:");
    size_t channel = three.find("Sensor channel info:\n");
    size_t data = three.find("Last 10 packages sensor data:\n");
    // These checks come before the order comparisons because npos is the largest size_t and would
    // distort them.
    ASSERT_NE(list, std::string::npos);
    ASSERT_NE(channel, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    EXPECT_LT(list, channel);
    EXPECT_LT(channel, data);
    std::string combined = Dump({"-lc"});
    EXPECT_EQ(combined.rfind("Current time: ", 0), 0u);
    EXPECT_LT(combined.find("Total sensor:0, Sensor list:\n"), combined.find("Sensor channel info:\n"));
}

TEST(SensorDumpTest, ListSkipsSensorsOutsideTheTable)
{
    Sensor accelerometer;
    accelerometer.SetSensorId(1);
    accelerometer.SetSensorName("acc");
    accelerometer.SetVendorName("v");
    accelerometer.SetMaxRange(2.5f);
    accelerometer.SetFifoMaxEventCount(4);
    accelerometer.SetMinSamplePeriodNs(5000000);
    accelerometer.SetMaxSamplePeriodNs(1000000000);
    Sensor unknown;
    // An id without an entry in the sensor table: it counts towards "Total sensor:2" but gets no
    // line of its own.
    unknown.SetSensorId(999);
    std::string out = Dump({"-l"}, {accelerometer, unknown});
    // The first line holds the current time, which changes from run to run, so the exact
    // comparison starts after it.
    size_t firstLine = out.find('\n');
    ASSERT_NE(firstLine, std::string::npos);
    EXPECT_EQ(out.rfind("Current time: ", 0), 0u);
    EXPECT_EQ(out.substr(firstLine + 1),
              "Total sensor:2, Sensor list:\n"
              "sensorId:       1 | sensorType:ACCELEROMETER | sensorName:acc | vendorName:v | maxRange:2.500000| "
              "fifoMaxEventCount:4 | minSamplePeriodNs:5000000 | maxSamplePeriodNs:1000000000\n");
}

TEST(SensorDumpTest, DataReportNumbersAcrossSensors)
{
    ClientInfo& clients = ClientInfo::GetInstance();
    // The queues belong to a process-wide object; events left by another test would shift the
    // numbers. They are emptied again at the end for the same reason.
    for (int32_t id : {1, 5, 278}) {
        clients.ClearDataQueue(id);
    }
    auto event = [](int64_t ts, std::vector<float> values, uint32_t len) {
        SensorData data {};
        data.timestamp = ts;
        // data() of an empty vector may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (!values.empty()) {
            memcpy(data.data, values.data(), values.size() * sizeof(float));
        }
        data.dataLen = len;
        return data;
    };
    for (int i = 0; i < 3; ++i) {
        SensorData data = event(1500000000 + i, {0.0f, 0.0f, 9.8f}, 12);
        clients.UpdateDataQueue(1, data);
    }
    SensorData light = event(2000000000, {7.0f}, 4);
    clients.UpdateDataQueue(5, light);
    SensorData empty = event(3000000000, {}, 0);
    clients.UpdateDataQueue(5, empty);
    // Sensor 278 has an event queued, but the report must leave it out, name and all.
    SensorData heart = event(4, {60.0f}, 4);
    clients.UpdateDataQueue(278, heart);
    std::string out = Dump({"-d"});
    EXPECT_EQ(out.rfind("Last 10 packages sensor data:\n", 0), 0u);
    EXPECT_EQ(out.find("HEART RATE"), std::string::npos);
    for (int n = 1; n <= 5; ++n) {
        char number[8];
        snprintf(number, sizeof(number), "      %2d ", n);
        EXPECT_NE(out.find(number), std::string::npos) << n << "\n" << out;
    }
    // Five events are reportable, three of sensor 1 and two of sensor 5 with the empty one
    // included. A sixth number would mean that the heart rate event was counted.
    EXPECT_EQ(out.find("       6 "), std::string::npos);
    EXPECT_NE(out.find("sensorId:        1 | sensorType: ACCELEROMETER:\n"), std::string::npos);
    // The nanosecond timestamp is shown as seconds with nine decimals: 1500000000 becomes
    // 1.500000000.
    EXPECT_NE(out.find("(ts=1.500000000, time="), std::string::npos);
    EXPECT_NE(out.find(") | data:0.000000,0.000000,9.800000\n"), std::string::npos);
    EXPECT_NE(out.find(") | data:7.000000\n"), std::string::npos);
    // The empty event's line has no data and no line feed of its own.
    size_t emptyAt = out.find("(ts=3.000000000");
    ASSERT_NE(emptyAt, std::string::npos);
    // The search starts at the empty event's timestamp, so it finds the marker on that event's own
    // line.
    size_t dataAt = out.find("| data:", emptyAt);
    ASSERT_NE(dataAt, std::string::npos);
    // 7 is the length of "| data:". What follows is either the end of the dump or the next
    // sensor's header, directly on the same line.
    std::string rest = out.substr(dataAt + 7);
    EXPECT_TRUE(rest.empty() || rest.rfind("sensorId:", 0) == 0) << rest;
    for (int32_t id : {1, 5, 278}) {
        clients.ClearDataQueue(id);
    }
}

TEST(SensorDumpTest, DataDimensions)
{
    // Sensor id to number of floats printed per event. The id 999, which is not in the sensor
    // table, gets 3 as the fallback. For 268 the 4 matches the floats behind the leading integer
    // of its record.
    const std::map<int32_t, int32_t> dimensions = {
        {5, 1}, {8, 1}, {9, 1}, {10, 1}, {12, 1}, {13, 1}, {15, 1}, {16, 1}, {17, 1}, {260, 1}, {264, 1},
        {265, 1}, {266, 1}, {278, 1}, {280, 1}, {14, 2}, {259, 4}, {268, 4}, {261, 6}, {263, 6}, {281, 6},
        {267, 7}, {1, 3}, {2, 3}, {256, 3}, {999, 3}};
    for (const auto& entry : dimensions) {
        // The id is added to the failure message, since the loop would otherwise not tell which
        // entry was wrong.
        EXPECT_EQ(SensorDump::GetInstance().GetDataDimension(entry.first), entry.second) << entry.first;
    }
}

}  // namespace

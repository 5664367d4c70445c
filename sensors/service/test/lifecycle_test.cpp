// The service object's start and stop in this process, over scripted
// hardware, with a registry of its own to publish to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "iservice_registry.h"
#include "log_expect.h"
#include "message_option.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "scripted_connection.h"
#include "sensor_service.h"
#include "sensors_errors.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;
using sensor_test::ScriptedConnection;

// Drives the sensor service object through stop, failed start, start, repeated start and restart,
// and checks its sensor list replies, with scripted hardware in place of a real connection. Script
// only installs the hardware; the next OnStart or ConnectZoqa brings it into use, so the order
// Script, then connect, then query matters. The registry child is started partway through the
// first test, because a start without a registry has to be seen first. Service and connection are
// process-wide singletons, so accepted ids and connection state carry over from one test to the
// next.
std::vector<int32_t> Ids(const std::unordered_map<int32_t, Sensor>& sensors)
{
    std::vector<int32_t> ids;
    for (const auto& entry : sensors) {
        ids.push_back(entry.first);
    }
    // Iteration order of an unordered_map is unspecified, so the ids are sorted before they are
    // compared with a literal vector.
    std::sort(ids.begin(), ids.end());
    return ids;
}

class LifecycleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        temp_ = new MIVO::testing::TempDir("sensor_lifecycle");
        dir_ = temp_->path();
        // Both variables have to be set before the registry is spawned and before the service
        // first publishes, since the child inherits the environment as it is at that moment.
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        std::string params = dir_ + "/params";
        mkdir(params.c_str(), 0755);
        setenv("MIVO_PARAM_DIR", params.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The child goes first, because its registry entry lives in the directory that temp_ owns.
        MIVO::testing::StopChild(registry_, SIGTERM);
        delete temp_;
        temp_ = nullptr;
    }

    static bool StartRegistry()
    {
        registry_ = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
        // Existence of the entry is the sign that the child is up. A timeout gives false, which
        // the caller turns into a fatal failure.
        return MIVO::testing::WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; });
    }

    std::shared_ptr<ScriptedConnection> Script(ScriptedConnection::Script script)
    {
        auto hardware = std::make_shared<ScriptedConnection>(script);
        // The lambda holds a shared_ptr copy, so the hardware lives as long as the factory does,
        // and the test can read the calls recorded on that same object.
        SensorZoqaConnection::GetInstance().SetHardwareFactory([hardware] { return hardware; });
        return hardware;
    }

    static MIVO::testing::TempDir* temp_;
    static std::string dir_;
    static pid_t registry_;
    MIVO::testing::LogCapture logs_;
    sptr<SensorService> service_ = SensorDelayedSpSingleton<SensorService>::GetInstance();
};

MIVO::testing::TempDir* LifecycleTest::temp_ = nullptr;
std::string LifecycleTest::dir_;
pid_t LifecycleTest::registry_ = -1;

TEST_F(LifecycleTest, StartStopAndRestart)
{
    EXPECT_EQ(service_, SensorDelayedSpSingleton<SensorService>::GetInstance());
    EXPECT_EQ(service_->GetClassName(), "SensorService");

    // Stop before any start: nothing reaches the connection.
    auto hardware = Script({.sensorIds = {1, 5, 5, 14, 15, 268}});
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "SensorService", "in OnStop, Already stopped", [this] { service_->OnStop(); }));
    EXPECT_TRUE(hardware->Calls().empty());

    // Without a registry the start cannot publish and stays not started.
    // The repeated id keeps its first record, with one warning.
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "SensorService", "in OnStart, Publish SensorService error",
                                       [this] { service_->OnStart(); }));
    EXPECT_FALSE(service_->IsRunning());
    auto accepted = service_->AcceptedSensors();
    // The failed publish does not undo the earlier steps: six scripted records give five accepted
    // ids while IsRunning stays false.
    EXPECT_EQ(Ids(accepted), (std::vector<int32_t>{1, 5, 14, 15, 268}));
    EXPECT_EQ(accepted[5].GetFirmwareVersion(), "1");  // the first of the two

    ASSERT_TRUE(StartRegistry());
    // The same object is started again after its failed start; no stop is needed in between.
    service_->OnStart();
    ASSERT_TRUE(service_->IsRunning());
    EXPECT_EQ(Ids(service_->AcceptedSensors()), (std::vector<int32_t>{1, 5, 14, 15, 268}));

    // The published object is the registered one: a request over IPC sees
    // its list.
    sptr<IRemoteObject> published =
        SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager()->GetSystemAbility(3601);
    ASSERT_NE(published, nullptr);
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    data.WriteInterfaceToken(u"ISensorService");
    ASSERT_EQ(published->SendRequest(GET_SENSOR_LIST, data, reply, option), 0);
    // The reply carries both records with id 5, hence six, whereas the accepted sensors are keyed
    // by id and number five.
    EXPECT_EQ(reply.ReadUint32(), 6u);

    // Taken after the successful start, so any further hardware call made by the redundant start
    // would change the size.
    size_t connects = hardware->Calls().size();
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "SensorService", "in OnStart, SensorService has already started",
                                       [this] { service_->OnStart(); }));
    EXPECT_EQ(hardware->Calls().size(), connects);

    service_->OnStop();
    EXPECT_FALSE(service_->IsRunning());
    auto calls = hardware->Calls();
    // The history also covers the start that failed to publish, so a count of one means that only
    // the stop destroyed the connection.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DestroyZoqaConnection:0"), 1);

    // A later list fetch that sees a new sensor adds it to the accepted ids;
    // none is ever removed.
    Script({.sensorIds = {1, 7, 14, 15, 268}});
    // The service is stopped here, so the test connects by itself to bring the new script into
    // use.
    ASSERT_EQ(SensorZoqaConnection::GetInstance().ConnectZoqa(), SR_OK);
    auto sensors = service_->GetSensorList();
    EXPECT_EQ(sensors.size(), 5u);
    // Id 5 is gone from the fetched list but stays accepted, and 7 joins: five earlier ids plus
    // one make six.
    EXPECT_EQ(Ids(service_->AcceptedSensors()), (std::vector<int32_t>{1, 5, 7, 14, 15, 268}));

    service_->OnStart();
    EXPECT_TRUE(service_->IsRunning());
    // Leaves the shared service stopped for whatever test runs next.
    service_->OnStop();
}

// Code 2 answers with the list the connection has at each request: the same
// bytes while it is unchanged, the new list after a connect.
TEST_F(LifecycleTest, ListRepliesFollowTheConnection)
{
    // Calls the stub directly, so no registry or running service is needed. The interface token
    // has to be written before the request is handled.
    auto request = [this](MessageParcel& reply) {
        MessageParcel data;
        MessageOption option;
        data.WriteInterfaceToken(u"ISensorService");
        return service_->OnRemoteRequest(GET_SENSOR_LIST, data, reply, option);
    };
    auto bytes = [](MessageParcel& parcel) {
        const auto* start = reinterpret_cast<const uint8_t*>(parcel.GetData());
        return std::vector<uint8_t>(start, start + parcel.GetDataSize());
    };
    const std::vector<ScriptedConnection::Script> scripts = {
        {.sensorIds = {1, 14}},
        {.connect = SR_CONNECT_FAILED},
        {.sensorIds = {3, 14, 15, 268}},
    };
    for (size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(i);
        Script(scripts[i]);
        // The second script fails its connect, yet ConnectZoqa is still expected to report SR_OK,
        // and the replies must match whatever list the service then has.
        ASSERT_EQ(SensorZoqaConnection::GetInstance().ConnectZoqa(), SR_OK);
        MessageParcel first;
        MessageParcel second;
        ASSERT_EQ(request(first), SR_OK);
        ASSERT_EQ(request(second), SR_OK);
        EXPECT_EQ(bytes(first), bytes(second));
        std::vector<Sensor> expected = service_->GetSensorList();
        // A reply is a uint32 count followed by that many marshalled sensors. The reads consume
        // the parcel in that order, so zero readable bytes at the end proves there is nothing
        // extra.
        ASSERT_EQ(first.ReadUint32(), expected.size());
        for (const Sensor& sensor : expected) {
            auto read = Sensor::Unmarshalling(first);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(*read, sensor);
        }
        EXPECT_EQ(first.GetReadableBytes(), 0u);
    }

    // Over 200: each reply, repeated or not, logs the full count.
    std::vector<int32_t> many;
    // Ids 1000 to 1249 make 250 sensors, enough to pass the limit of 200 per reply.
    for (int32_t id = 1000; id < 1250; ++id) {
        many.push_back(id);
    }
    Script({.sensorIds = many});
    ASSERT_EQ(SensorZoqaConnection::GetInstance().ConnectZoqa(), SR_OK);
    for (int round = 0; round < 2; ++round) {
        MessageParcel reply;
        EXPECT_TRUE(sensor_test::LogsAfter(logs_, "SensorServiceStub", "in GetAllSensorsInner, SensorCount:253",
                                           [&] { ASSERT_EQ(request(reply), SR_OK); }))
            << round;
        // The logged 253 is the size of the whole list, three more than the scripted ids; the
        // count written to the parcel is cut to 200.
        EXPECT_EQ(reply.ReadUint32(), 200u);
    }
}

}  // namespace

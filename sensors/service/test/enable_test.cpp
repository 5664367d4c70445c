// Enabling, disabling and the power policy of the service object in this
// process, over scripted hardware, with callers chosen through the calling
// identity. The access-token service runs in a host of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "log_expect.h"
#include "scripted_connection.h"
#include "sensor_power_policy.h"
#include "sensor_service.h"
#include "sensors_errors.h"
#include "service_env.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;
using sensor_test::ScriptedConnection;
using sensor_test::ServiceEnv;

constexpr int64_t MS = 1000000;
constexpr int32_t ACCELEROMETER = 1;
constexpr int32_t GYROSCOPE = 2;
constexpr int32_t PEDOMETER_DETECTION = 265;
constexpr int32_t PEDOMETER = 266;
constexpr int32_t HEART_RATE = 278;

// Reads the whole event file again on each call, so the result covers what was written since the
// last ClearEvents, oldest first. Lines that do not parse are skipped, and the name is compared
// only after a successful parse.
std::vector<MIVO::testing::SysEventRecord> Events(const std::string& name)
{
    std::ifstream in(ServiceEnv::Get().eventFile());
    std::vector<MIVO::testing::SysEventRecord> records;
    std::string line;
    while (std::getline(in, line)) {
        MIVO::testing::SysEventRecord record;
        std::string error;
        if (MIVO::testing::ParseSysEventLine(line, &record, &error) && record.name == name) {
            records.push_back(record);
        }
    }
    return records;
}

// The tests share one running service and one scripted connection, because both are set up once
// for the suite. They stay apart by using their own ranges of pids and by the cleanup before and
// after each test.
class EnableTest : public ::testing::Test {
protected:
    // The token host and the hardware factory are in place before OnStart, so the service comes up
    // on the scripted sensors and with a token service to talk to.
    static void SetUpTestSuite()
    {
        ServiceEnv::Get();
        ASSERT_TRUE(ServiceEnv::Get().StartAccessTokenHost());
        hardware_ = new std::shared_ptr<ScriptedConnection>(std::make_shared<ScriptedConnection>(
            ScriptedConnection::Script {.sensorIds = {ACCELEROMETER, GYROSCOPE, PEDOMETER_DETECTION, PEDOMETER,
                                                      HEART_RATE, SensorManager::PROXIMITY_SENSOR_ID},
                                        .fifoDepth = 100}));
        // The lambda holds its own shared pointer and returns the same object on every call. A
        // service that is stopped and started again therefore gets the connection whose calls the
        // tests inspect.
        auto hardware = *hardware_;
        SensorZoqaConnection::GetInstance().SetHardwareFactory([hardware] { return hardware; });
        SensorDelayedSpSingleton<SensorService>::GetInstance()->OnStart();
        ASSERT_TRUE(SensorDelayedSpSingleton<SensorService>::GetInstance()->IsRunning());
    }
    void SetUp() override
    {
        // Call counts and event lists in a test start from zero, without what the cleanup of the
        // previous test caused.
        hardware()->Clear();
        ServiceEnv::Get().ClearEvents();
    }
    // Works through the pids in pids_, which As fills. A test that subscribes a pid without As has
    // to add it there itself, or its subscriptions stay in the registry for the tests that follow.
    void TearDown() override
    {
        // Each test's callers leave nothing behind.
        for (int32_t pid : pids_) {
            for (int32_t id : ClientInfo::GetInstance().GetSensorIdByPid(pid)) {
                service_->DisableSensor(id, pid);
            }
            ClientInfo::GetInstance().DestroySensorChannel(pid);
        }
        SensorPowerPolicy::GetInstance().ResetSensors();
        IPCSkeleton::ResetCallingIdentity();
    }

    static ScriptedConnection* hardware() { return hardware_->get(); }

    // Calls from here on come from pid with the uid and token given.
    void As(int32_t pid, int32_t uid = 10002)
    {
        ASSERT_TRUE(IPCSkeleton::SetCallingIdentity(std::to_string(uid) + ";" + std::to_string(uid) + ";" +
                                                    std::to_string(pid) + ";" + std::to_string(uid)));
        if (std::find(pids_.begin(), pids_.end(), pid) == pids_.end()) {
            pids_.push_back(pid);
        }
    }

    // A data channel for pid, as the channel request would store it.
    sptr<SensorBasicDataChannel> Channel(int32_t pid, int32_t uid = 10002)
    {
        sptr<SensorBasicDataChannel> channel = new SensorBasicDataChannel();
        EXPECT_EQ(channel->CreateSensorBasicChannel(), 0);
        channel->SetSensorStatus(true);
        EXPECT_TRUE(ClientInfo::GetInstance().UpdateAppThreadInfo(pid, uid, static_cast<uint32_t>(uid)));
        EXPECT_TRUE(ClientInfo::GetInstance().UpdateSensorChannel(pid, channel));
        return channel;
    }

    static std::shared_ptr<ScriptedConnection>* hardware_;
    sptr<SensorService> service_ = SensorDelayedSpSingleton<SensorService>::GetInstance();
    std::vector<int32_t> pids_;
    MIVO::testing::LogCapture logs_;
};

std::shared_ptr<ScriptedConnection>* EnableTest::hardware_ = nullptr;

TEST_F(EnableTest, EnableChecksIdAndRatioFirst)
{
    struct Case {
        const char* what;
        int32_t sensorId;
        int64_t period;
        int64_t delay;
        // The ratio is the integer quotient delay / period, and up to 1000 is accepted. 1001 ms
        // over 1 ms gives 1001 and is refused. One nanosecond less gives 1000999999 / 1000000 =
        // 1000 and passes.
        int32_t result;
    } cases[] = {
        {"ratio exactly 1000", ACCELEROMETER, 1 * MS, 1000 * MS, SR_OK},
        {"ratio just over 1000", ACCELEROMETER, 1 * MS, 1001 * MS, SR_INVALID},
        {"ratio truncating to 1000", GYROSCOPE, 1 * MS, 1001 * MS - 1, SR_OK},
        {"unknown sensor", 12345, 1 * MS, 0, SR_INVALID},
        // Passes the ratio test, then the effective parameters refuse it.
        {"period 0", HEART_RATE, 0, 5 * MS, SR_SUBSCRIBE_FAILED},
    };
    As(41001);
    for (const auto& c : cases) {
        EXPECT_EQ(service_->EnableSensor(c.sensorId, c.period, c.delay), c.result) << c.what;
    }
    // Two calls for the accelerometer made one hardware call, so the refused one stopped before
    // the hardware.
    EXPECT_EQ(hardware()->Count("EnableSensor", ACCELEROMETER), 1);
    EXPECT_EQ(hardware()->Count("EnableSensor", HEART_RATE), 0);
    // A refused subscription must not stay behind in the registry, where the sensor would count as
    // on.
    EXPECT_FALSE(ClientInfo::GetInstance().GetSensorState(HEART_RATE));
}

TEST_F(EnableTest, FirstUserSwitchesOnAndLastUserSwitchesOff)
{
    As(41101);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 10 * MS, 0), SR_OK);
    As(41102);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 20 * MS, 0), SR_OK);
    // The second user joins a sensor that is already running, so the hardware is not switched on
    // again. The event is still written for each successful call, hence two of them below.
    EXPECT_EQ(hardware()->Count("EnableSensor", ACCELEROMETER), 1);
    auto enables = Events("ENABLE_SENSOR");
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(enables[0].type, 2);
    EXPECT_EQ(enables[0].Keys(), (std::vector<std::string> {"LEVEL", "UID", "PKG_NAME", "TYPE"}));
    EXPECT_EQ(enables[0].Int("TYPE"), ACCELEROMETER);

    // The first of the two: 0, still on, the event written anyway.
    EXPECT_EQ(service_->DisableSensor(ACCELEROMETER, 41101), SR_OK);
    EXPECT_EQ(hardware()->Count("DisableSensor", ACCELEROMETER), 0);
    EXPECT_EQ(Events("DISABLE_SENSOR").size(), 1u);
    EXPECT_TRUE(ClientInfo::GetInstance().GetSensorState(ACCELEROMETER));
    EXPECT_EQ(service_->DisableSensor(ACCELEROMETER, 41102), SR_OK);
    EXPECT_EQ(hardware()->Count("DisableSensor", ACCELEROMETER), 1);
    EXPECT_FALSE(ClientInfo::GetInstance().GetSensorState(ACCELEROMETER));

    // A negative pid: refused after the id check, no event.
    ServiceEnv::Get().ClearEvents();
    EXPECT_EQ(service_->DisableSensor(ACCELEROMETER, -1), SR_BAD_PID);
    // Both the id and the pid are bad here, and the result is the one for the id. That shows the
    // id is checked before the pid.
    EXPECT_EQ(service_->DisableSensor(12345, -1), SR_INVALID);
    EXPECT_TRUE(Events("DISABLE_SENSOR").empty());
}

TEST_F(EnableTest, HardwareGetsTheBestOfAllSubscriptions)
{
    As(41201);
    ASSERT_EQ(service_->EnableSensor(GYROSCOPE, 5 * MS, 0), SR_OK);
    // A batch holds the sensor, the period and the delay last given to the hardware.
    EXPECT_EQ(hardware()->Batches().back(), (ScriptedConnection::Batch {GYROSCOPE, 5 * MS, 0}));
    // Slower and with a longer delay: nothing to change.
    size_t batches = hardware()->Batches().size();
    As(41202);
    ASSERT_EQ(service_->EnableSensor(GYROSCOPE, 10 * MS, 100 * MS), SR_OK);
    // The best of 5 ms and 10 ms is still 5 ms, and the best of the delays 0 and 100 ms is still
    // 0. The hardware setting is unchanged, so no batch call is made.
    EXPECT_EQ(hardware()->Batches().size(), batches);
    As(41203);
    ASSERT_EQ(service_->EnableSensor(GYROSCOPE, 2 * MS, 0), SR_OK);
    EXPECT_EQ(hardware()->Batches().back(), (ScriptedConnection::Batch {GYROSCOPE, 2 * MS, 0}));
    // The fastest leaves: the others' best again.
    EXPECT_EQ(service_->DisableSensor(GYROSCOPE, 41203), SR_OK);
    // With the 2 ms user gone, the best is taken again over the two that remain: period 5 ms and
    // delay 0.
    EXPECT_EQ(hardware()->Batches().back(), (ScriptedConnection::Batch {GYROSCOPE, 5 * MS, 0}));
}

TEST_F(EnableTest, SecondUserOfAnOnChangeSensorGetsTheStoredEvent)
{
    As(41301);
    ASSERT_EQ(service_->EnableSensor(SensorManager::PROXIMITY_SENSOR_ID, 10 * MS, 0), SR_OK);
    SensorData stored {};
    stored.sensorTypeId = SensorManager::PROXIMITY_SENSOR_ID;
    stored.mode = 2;
    stored.data[0] = 1;
    // Put straight into the registry, as if the sensor had reported it, so that no hardware event
    // or data thread is involved.
    ClientInfo::GetInstance().StoreEvent(stored);
    // The channel has to exist before the enable call, because the stored event is sent to it
    // during that call. The read below succeeds without waiting.
    sptr<SensorBasicDataChannel> channel = Channel(41302);
    As(41302);
    ASSERT_EQ(service_->EnableSensor(SensorManager::PROXIMITY_SENSOR_ID, 10 * MS, 0), SR_OK);
    SensorData received {};
    ASSERT_EQ(channel->ReceiveData(&received, sizeof(received)), static_cast<ssize_t>(sizeof(received)));
    EXPECT_EQ(received.data[0], 1);

    // The last user gone, the stored state is "far".
    ASSERT_EQ(service_->DisableSensor(SensorManager::PROXIMITY_SENSOR_ID, 41301), SR_OK);
    ASSERT_EQ(service_->DisableSensor(SensorManager::PROXIMITY_SENSOR_ID, 41302), SR_OK);
    ASSERT_EQ(ClientInfo::GetInstance().GetStoreEvent(SensorManager::PROXIMITY_SENSOR_ID, received), SR_OK);
    // Switching off the last user overwrites the stored value, so the next user is not told of an
    // object that was near some time ago.
    EXPECT_EQ(received.data[0], SensorManager::PROXIMITY_FAR);

    // A continuous stored event is not sent to a new user.
    stored.sensorTypeId = ACCELEROMETER;
    stored.mode = 0;
    ClientInfo::GetInstance().StoreEvent(stored);
    As(41301);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 10 * MS, 0), SR_OK);
    As(41302);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 10 * MS, 0), SR_OK);
    // The same channel is still open after the sensor was disabled, and 0 means that no record is
    // waiting on it.
    EXPECT_EQ(channel->ReceiveData(&received, sizeof(received)), 0);
}

TEST_F(EnableTest, PowerPolicy)
{
    SensorPowerPolicy& policy = SensorPowerPolicy::GetInstance();
    // No subscription: nothing recorded.
    EXPECT_EQ(service_->SuspendSensors(41401), SR_SUSPEND_FAILED);
    EXPECT_EQ(service_->ResumeSensors(41401), SR_RESUME_FAILED);
    EXPECT_EQ(service_->SuspendSensors(-5), SR_BAD_PID);

    // Pedometers only: recorded with nothing saved, they keep running.
    As(41402);
    ASSERT_EQ(service_->EnableSensor(PEDOMETER, 100 * MS, 0), SR_OK);
    ASSERT_EQ(service_->EnableSensor(PEDOMETER_DETECTION, 100 * MS, 0), SR_OK);
    // Pedometers are left out of a suspension. The pid is still recorded, so the resume that
    // follows succeeds and takes it off the list.
    EXPECT_EQ(service_->SuspendSensors(41402), SR_OK);
    EXPECT_EQ(policy.GetSuspendPidList(), (std::vector<int32_t> {41402}));
    EXPECT_EQ(hardware()->Count("DisableSensor", PEDOMETER), 0);
    EXPECT_EQ(service_->ResumeSensors(41402), SR_OK);
    EXPECT_TRUE(policy.GetSuspendPidList().empty());

    // A shared sensor stays on; the alone one goes off; resume restores both.
    As(41403);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 200 * MS, 0), SR_OK);
    As(41404);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 100 * MS, 0), SR_OK);
    ASSERT_EQ(service_->EnableSensor(GYROSCOPE, 100 * MS, 0), SR_OK);
    // Forgets the calls made while subscribing, so the counts below belong to the suspension
    // alone.
    hardware()->Clear();
    EXPECT_EQ(service_->SuspendSensors(41404), SR_OK);
    EXPECT_EQ(hardware()->Count("DisableSensor", ACCELEROMETER), 0);
    EXPECT_EQ(hardware()->Count("DisableSensor", GYROSCOPE), 1);
    // The suspended pid asked for 100 ms and the remaining one for 200 ms, so the shared sensor
    // slows down to 200 ms while it stays on.
    EXPECT_EQ(hardware()->Batches().back(), (ScriptedConnection::Batch {ACCELEROMETER, 200 * MS, 0}));
    EXPECT_TRUE(ClientInfo::GetInstance().GetSensorIdByPid(41404).empty());

    // A new subscription after the suspension merges into the saved set.
    ASSERT_EQ(service_->EnableSensor(HEART_RATE, 100 * MS, 0), SR_OK);
    EXPECT_EQ(service_->SuspendSensors(41404), SR_OK);
    std::vector<ActiveInfo> active;
    EXPECT_EQ(service_->GetActiveInfoList(41404, active), SR_OK);
    EXPECT_TRUE(active.empty());

    hardware()->Clear();
    EXPECT_EQ(service_->ResetSensors(), SR_OK);
    // The accelerometer kept running for pid 41403, so restoring 41404 adds a subscription without
    // a switch-on. The other two sensors had no user left and are switched on once.
    EXPECT_EQ(hardware()->Count("EnableSensor", ACCELEROMETER), 0);
    EXPECT_EQ(hardware()->Count("EnableSensor", GYROSCOPE), 1);
    EXPECT_EQ(hardware()->Count("EnableSensor", HEART_RATE), 1);
    EXPECT_EQ(service_->GetActiveInfoList(41404, active), SR_OK);
    // The three are the accelerometer and gyroscope of the first suspension and the heart-rate
    // sensor of the second, so the merge lost none.
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(ClientInfo::GetInstance().GetCurPidSensorInfo(ACCELEROMETER, 41404).GetSamplingPeriodNs(), 100 * MS);

    // A saved delay of more than 1000 periods cannot be restored: the pid
    // stays suspended.
    SensorBasicInfo odd;
    odd.SetSamplingPeriodNs(1 * MS);
    odd.SetMaxReportDelayNs(2000 * MS);
    odd.SetSensorState(true);
    // EnableSensor would refuse a ratio of 2000, so the subscription is written into the registry
    // directly. Suspending saves it, and resuming then fails on the ratio check.
    ASSERT_TRUE(ClientInfo::GetInstance().UpdateSensorInfo(GYROSCOPE, 41405, odd));
    // This pid did not pass through As, so it is listed by hand for the cleanup.
    pids_.push_back(41405);
    EXPECT_EQ(service_->SuspendSensors(41405), SR_OK);
    EXPECT_EQ(service_->ResumeSensors(41405), SR_RESUME_FAILED);
    EXPECT_EQ(policy.GetSuspendPidList(), (std::vector<int32_t> {41405}));
    EXPECT_EQ(service_->ResetSensors(), SR_RESET_FAILED);
    ClientInfo::GetInstance().RemoveSubscriber(GYROSCOPE, 41405);
}

TEST_F(EnableTest, DeathLeavesNothingOfTheProcessInTheRegistry)
{
    ClientInfo& clients = ClientInfo::GetInstance();
    sptr<IRemoteObject> client = new IPCObjectStub(u"test.client");
    sptr<SensorBasicDataChannel> channel = Channel(41901, 10002);
    As(41901, 10002);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 100 * MS, 0), SR_OK);
    ASSERT_EQ(service_->EnableSensor(GYROSCOPE, 100 * MS, 0), SR_OK);
    // A death notification carries only the remote object. This entry is how the service gets from
    // the object to the pid.
    clients.SaveClientPid(client, 41901);
    clients.UpdateCmd(ACCELEROMETER, 10002, 1);
    service_->ProcessDeathObserver(client);
    // The process was the last user of both sensors, so its death has to reach the hardware once
    // for each.
    EXPECT_EQ(hardware()->Count("DisableSensor", ACCELEROMETER), 1);
    EXPECT_EQ(hardware()->Count("DisableSensor", GYROSCOPE), 1);
    EXPECT_TRUE(clients.GetSensorIdByPid(41901).empty());
    EXPECT_EQ(clients.GetSensorChannelByPid(41901), nullptr);
    EXPECT_EQ(clients.FindClientPid(client), -1);
    // The command lists go under the uid the process had.
    EXPECT_TRUE(clients.GetCmdList(ACCELEROMETER, 10002).empty());
    // A second notification for the same object changes nothing.
    service_->ProcessDeathObserver(client);
    EXPECT_EQ(hardware()->Count("DisableSensor", ACCELEROMETER), 1);

    // Also without a sensor on: the uid is read before the channel and
    // identity go.
    sptr<IRemoteObject> idle = new IPCObjectStub(u"test.client");
    // The uid differs from the first process's, so the command list checked below belongs to this
    // process alone.
    sptr<SensorBasicDataChannel> idleChannel = Channel(41902, 10005);
    clients.SaveClientPid(idle, 41902);
    clients.UpdateCmd(GYROSCOPE, 10005, 1);
    // Without this check, the empty list at the end could also mean that the command had not been
    // stored.
    ASSERT_FALSE(clients.GetCmdList(GYROSCOPE, 10005).empty());
    service_->ProcessDeathObserver(idle);
    EXPECT_TRUE(clients.GetCmdList(GYROSCOPE, 10005).empty());
}

TEST_F(EnableTest, DeathOfASuspendedProcessForgetsItsSavedSensors)
{
    sptr<IRemoteObject> client = new IPCObjectStub(u"test.client");
    As(41701);
    ASSERT_EQ(service_->EnableSensor(HEART_RATE, 100 * MS, 0), SR_OK);
    ClientInfo::GetInstance().SaveClientPid(client, 41701);
    // Suspension has already removed the live subscription, so the saved copy is what the death
    // still has to clear. If it stayed, the reset below would switch the sensor on for a process
    // that is gone.
    ASSERT_EQ(service_->SuspendSensors(41701), SR_OK);
    service_->ProcessDeathObserver(client);
    // A reset after the death does not switch the dead process's sensor on.
    hardware()->Clear();
    service_->ResetSensors();
    EXPECT_EQ(hardware()->Count("EnableSensor", HEART_RATE), 0);
    EXPECT_FALSE(ClientInfo::GetInstance().GetSensorState(HEART_RATE));
    // With the saved set forgotten, the pid looks like one that was not suspended, and resuming it
    // fails.
    EXPECT_EQ(service_->ResumeSensors(41701), SR_RESUME_FAILED);
}

TEST_F(EnableTest, ConcurrentClientsLeaveTheHardwareOnExactlyWhenSubscribed)
{
    constexpr int CLIENTS = 4;
    const int32_t sensors[] = {ACCELEROMETER, GYROSCOPE, PEDOMETER};
    std::vector<std::thread> threads;
    for (int i = 0; i < CLIENTS; ++i) {
        int32_t pid = 41801 + i;
        // Added on the main thread before the worker starts. The workers do not touch this vector,
        // which has no lock.
        pids_.push_back(pid);
        threads.emplace_back([this, pid, &sensors] {
            // Sets the identity without As, since As would change pids_ from several threads at
            // once.
            IPCSkeleton::SetCallingIdentity(std::string("10002;10002;") + std::to_string(pid) + ";10002");
            // The pid is the seed and rand_r keeps its state in this local variable. Each thread
            // therefore repeats its own sequence of operations from run to run, though the
            // interleaving of the threads can differ.
            unsigned seed = static_cast<unsigned>(pid);
            for (int step = 0; step < 300; ++step) {
                int32_t sensorId = sensors[rand_r(&seed) % 3];
                // Of the six values, two enable, and disable, suspend, resume and reset have one
                // each. The results are ignored because many calls must fail, such as resuming a
                // pid that is not suspended.
                switch (rand_r(&seed) % 6) {
                    case 0:
                    case 1:
                        // The random part is 0 to 2, which gives periods of 10, 20 or 30 ms and so
                        // makes the best period change as well.
                        service_->EnableSensor(sensorId, (1 + rand_r(&seed) % 3) * 10 * MS, 0);
                        break;
                    case 2:
                        service_->DisableSensor(sensorId, pid);
                        break;
                    case 3:
                        service_->SuspendSensors(pid);
                        break;
                    case 4:
                        service_->ResumeSensors(pid);
                        break;
                    default:
                        service_->ResetSensors();
                        break;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Replays the recorded calls after the threads have joined, keeping the last switch for each
    // sensor. "EnableSensor:266" sets on[266] to true, and a later "DisableSensor:266" sets it
    // back.
    std::map<int32_t, bool> on;
    for (const auto& call : hardware()->Calls()) {
        size_t colon = call.find(':');
        std::string operation = call.substr(0, colon);
        int32_t id = std::stoi(call.substr(colon + 1));
        if (operation == "EnableSensor") {
            on[id] = true;
        } else if (operation == "DisableSensor") {
            on[id] = false;
        }
    }
    for (int32_t id : sensors) {
        // A sensor without any recorded switch reads as false here, which matches a registry
        // without a subscription.
        EXPECT_EQ(on[id], ClientInfo::GetInstance().GetSensorState(id)) << "sensor " << id;
    }
}

// Runs the real command-line tool and waits for it to end. Returns its exit code, or -1 if it did
// not exit normally, so callers compare with 0.
int TokenCli(const std::string& verb, const std::string& token, const std::string& permission)
{
    pid_t child = MIVO::testing::SpawnChild({TOKEN_CLI_PATH, verb, token, permission});
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(EnableTest, RevokeTurnsEveryProcessOfTheTokenOffForItsSensors)
{
    ClientInfo& clients = ClientInfo::GetInstance();
    sptr<SensorBasicDataChannel> first = Channel(41601, 10002);
    sptr<SensorBasicDataChannel> second = Channel(41602, 10002);
    As(41601, 10002);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 100 * MS, 0), SR_OK);
    ASSERT_EQ(service_->EnableSensor(PEDOMETER_DETECTION, 100 * MS, 0), SR_OK);
    As(41602, 10002);
    ASSERT_EQ(service_->EnableSensor(PEDOMETER_DETECTION, 100 * MS, 0), SR_OK);
    ASSERT_EQ(service_->EnableSensor(PEDOMETER, 100 * MS, 0), SR_OK);
    // Both processes must be on the sensor beforehand, or the empty list after the revocation
    // would prove nothing.
    ASSERT_EQ(clients.GetSensorChannel(PEDOMETER_DETECTION).size(), 2u);

    ASSERT_EQ(TokenCli("revoke", "10002", "mivo.permission.ACTIVITY_MOTION"), 0);
    // The revocation travels from the token host's process to the service, so its effect comes
    // some time after the tool has returned and has to be waited for.
    EXPECT_TRUE(MIVO::testing::WaitUntil([&clients] {
        return clients.GetSensorChannel(PEDOMETER_DETECTION).empty() && clients.GetSensorChannel(PEDOMETER).empty();
    }));
    EXPECT_EQ(clients.GetSensorChannel(ACCELEROMETER).size(), 1u);
    // Another permission is outside the callback's scope.
    ASSERT_EQ(TokenCli("revoke", "10002", "mivo.permission.ACCELEROMETER"), 0);
    // Granting activity motion after the unrelated revocation gives an effect to wait for. Once
    // both processes are back on the sensor, the accelerometer's channel is counted again.
    ASSERT_EQ(TokenCli("grant", "10002", "mivo.permission.ACTIVITY_MOTION"), 0);
    EXPECT_TRUE(MIVO::testing::WaitUntil(
        [&clients] { return clients.GetSensorChannel(PEDOMETER_DETECTION).size() == 2u; }));
    EXPECT_EQ(clients.GetSensorChannel(ACCELEROMETER).size(), 1u);
    // The token host runs for the whole suite, so the permission is given back for the tests that
    // come after.
    ASSERT_EQ(TokenCli("grant", "10002", "mivo.permission.ACCELEROMETER"), 0);
}

// Runs last in the suite: it stops and restarts the service.
TEST_F(EnableTest, RestartKeepsTheDataPathTheDataThreadServes)
{
    sptr<SensorBasicDataChannel> channel = Channel(41501);
    As(41501);
    ASSERT_EQ(service_->EnableSensor(ACCELEROMETER, 10 * MS, 0), SR_OK);
    auto callback = hardware()->ReportCallback();
    service_->OnStop();
    service_->OnStart();
    ASSERT_TRUE(service_->IsRunning());
    // The callback owns the ring that events are written to. If a restart installed a new one, the
    // hardware would fill a ring other than the one the data thread reads.
    EXPECT_EQ(hardware()->ReportCallback(), callback);
    SensorData event {};
    event.sensorTypeId = ACCELEROMETER;
    event.timestamp = 77;
    ASSERT_TRUE(hardware()->Produce(event));
    SensorData received {};
    // Produce stores the event and the data thread delivers it later. The predicate reads the
    // channel on each try and ends at the first complete record. The channel itself was made
    // before the restart.
    ASSERT_TRUE(MIVO::testing::WaitUntil(
        [&] { return channel->ReceiveData(&received, sizeof(received)) == static_cast<ssize_t>(sizeof(received)); }));
    EXPECT_EQ(received.timestamp, 77);
}

TEST(ActiveInfoPacketTest, BodyIs24BytesInMachineOrder)
{
    auto packet = SensorPowerPolicy::BuildActiveInfoPacket(ActiveInfo(100, 1, 200000000, 0));
    EXPECT_EQ(packet->GetMsgId(), 1);
    ASSERT_FALSE(packet->ChkRWError());
    // Two 4-byte fields and two 8-byte fields make 24 bytes, without padding or header. 200000000
    // is 0x0bebc200 and appears as 00 c2 eb 0b, so the expected bytes are those of a little-endian
    // machine.
    const unsigned char expected[24] = {0x64, 0, 0, 0, 1, 0, 0, 0, 0x00, 0xc2, 0xeb, 0x0b, 0, 0, 0, 0,
                                        0,    0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(packet->Size(), sizeof(expected));
    EXPECT_EQ(memcmp(packet->Data(), expected, sizeof(expected)), 0);
}

TEST(ActiveInfoPacketTest, AppendPastTheEndIsLoggedAndRecorded)
{
    MIVO::testing::LogCapture logs;
    MIVO::Sensors::NetPacket packet(1);
    // Forty values of 8 bytes are 320 bytes, more than the packet holds, so the error flag is set
    // somewhere inside the loop.
    for (int i = 0; i < 40; ++i) {
        packet << static_cast<int64_t>(i);
    }
    EXPECT_TRUE(packet.ChkRWError());
    // Once the flag is set, even a 4-byte append is refused and logged. The log is checked around
    // this one write, apart from the messages of the loop.
    EXPECT_TRUE(sensor_test::LogsAfter(logs, "StreamBuffer", "in operator<<, Write data failed", [&packet] {
        packet << static_cast<int32_t>(1);
    }));
}

}  // namespace

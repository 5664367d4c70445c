// The client registry and the stream server, each on an instance of its own.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <functional>

#include "client_info.h"
#include "log_expect.h"
#include "ipc_object_stub.h"
#include "permission_util.h"
#include "stream_server.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

// Checks the bookkeeping of ClientInfo (subscriptions, channels, process identities, command lists
// and dump queues) and the socket pair sessions of StreamServer. Each test works on a fresh
// object, so pids, uids and tokens are plain numbers and nothing carries over. State is built up
// through the update calls and then read back through the lookups by pid, token, sensor or
// descriptor. Where a refusal also logs, LogsAfter runs the action once and waits for the exact
// message, so changing a log text breaks these tests too.
constexpr int64_t MAX_TIME = INT64_MAX;

// Builds a subscription that is switched on, with both times in nanoseconds. The state has to be
// set, because UpdateSensorInfo refuses a default record as switched off. Passing false for
// permission keeps the subscription but withholds its data.
SensorBasicInfo On(int64_t period, int64_t delay, bool permission = true)
{
    SensorBasicInfo info;
    info.SetSamplingPeriodNs(period);
    info.SetMaxReportDelayNs(delay);
    info.SetSensorState(true);
    info.SetPermState(permission);
    return info;
}

int OpenFdCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries. The descriptor opendir itself uses is counted on every
        // call, so only differences between two counts are meaningful.
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

class ClientInfoTest : public ::testing::Test {
protected:
    ClientInfo clients_;
    MIVO::testing::LogCapture logs_;
};

TEST_F(ClientInfoTest, SentinelsAreRefusedWithTheirFailureValues)
{
    sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
    EXPECT_FALSE(clients_.UpdateSensorInfo(1, -2, On(1, 0)));
    EXPECT_FALSE(clients_.UpdateSensorInfo(1, 1, SensorBasicInfo()));  // switched off
    EXPECT_FALSE(clients_.GetSensorState(-1));
    EXPECT_FALSE(clients_.OnlyCurPidSensorEnabled(1, -1));
    // With no subscriber to report, both times come back as the largest value, so any real period
    // or delay compares as smaller.
    EXPECT_EQ(clients_.GetBestSensorInfo(-1).GetSamplingPeriodNs(), MAX_TIME);
    EXPECT_EQ(clients_.GetCurPidSensorInfo(1, -1).GetMaxReportDelayNs(), MAX_TIME);
    EXPECT_FALSE(clients_.UpdateSensorChannel(-1, channel));
    EXPECT_TRUE(clients_.GetSensorChannelByUid(-1).empty());
    EXPECT_TRUE(clients_.GetSensorChannel(-1).empty());
    EXPECT_FALSE(clients_.DestroySensorChannel(-1));
    EXPECT_FALSE(clients_.UpdateAppThreadInfo(1, -1, 5));
    EXPECT_FALSE(clients_.UpdateAppThreadInfo(-1, 10001, 5));
    EXPECT_EQ(clients_.GetUidByPid(77), -1);
    // The unsigned 32-bit form of -1, as the token id is unsigned.
    EXPECT_EQ(clients_.GetTokenIdByPid(77), 4294967295u);
    EXPECT_EQ(clients_.GetPidByTokenId(5), -1);
    EXPECT_EQ(clients_.ComputeBestPeriodCount(-1, channel), 0u);
    // Also prepares the last case of the table below, which adds pid 9 again and expects a
    // duplicate; pid 10 is never added, so deleting it fails.
    EXPECT_EQ(clients_.AddActiveInfoCBPid(9), 0);
    // The refusals with their log lines, one at a time.
    SensorData data {};
    // Each closure performs the call and returns true only when the result is the expected failure
    // value, so message and return value are both checked.
    struct Case {
        const char* message;
        std::function<bool()> refused;
    } cases[] = {
        {"in UpdateSensorInfo, Params are invalid", [&] { return !clients_.UpdateSensorInfo(-1, 1, On(1, 0)); }},
        {"in UpdateSensorChannel, CHKPR(channel) is null, return value is 0",
         [&] { return !clients_.UpdateSensorChannel(1, nullptr); }},
        {"in GetSensorChannelByPid, pid is invalid", [&] { return clients_.GetSensorChannelByPid(-1) == nullptr; }},
        {"in SaveClientPid, CHKPF(sensorClient) is null", [&] { return !clients_.SaveClientPid(nullptr, 1); }},
        {"in FindClientPid, CHKPR(sensorClient) is null, return value is -1",
         [&] { return clients_.FindClientPid(nullptr) == -1; }},
        {"in GetStoreEvent, Can't get store event, sensorId:1", [&] { return clients_.GetStoreEvent(1, data) == -2; }},
        {"in DelActiveInfoCBPid, Pid is not exists", [&] { return clients_.DelActiveInfoCBPid(10) == -1; }},
        {"in AddActiveInfoCBPid, Pid is duplicated", [&] { return clients_.AddActiveInfoCBPid(9) == -1; }},
    };
    for (auto& c : cases) {
        // Reset for each case, so a call that logs the right text but returns the wrong value
        // still fails.
        bool refused = false;
        EXPECT_TRUE(sensor_test::LogsAfter(logs_, "ClientInfo", c.message, [&] { refused = c.refused(); }))
            << c.message;
        EXPECT_TRUE(refused) << c.message;
    }
}

TEST_F(ClientInfoTest, The201stProcessIsRefusedAndKnownOnesAreReplaced)
{
    sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
    // Fills both tables to their limit of 200. Uid and token are derived from the pid: pid 7 gets
    // uid 10007 and token 5007.
    for (int32_t pid = 1; pid <= 200; ++pid) {
        ASSERT_TRUE(clients_.UpdateSensorChannel(pid, channel));
        ASSERT_TRUE(clients_.UpdateAppThreadInfo(pid, 10000 + pid, 5000 + pid));
    }
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "ClientInfo", "in UpdateSensorChannel, Max support channel size:200",
                                       [&] { EXPECT_FALSE(clients_.UpdateSensorChannel(201, channel)); }));
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "ClientInfo", "in UpdateAppThreadInfo, Max support channel size is 200",
                                       [&] { EXPECT_FALSE(clients_.UpdateAppThreadInfo(201, 10201, 5201)); }));
    sptr<SensorBasicDataChannel> other(new SensorBasicDataChannel());
    // The limit applies to new pids only. With both tables full, pid 7 still gets its channel, uid
    // and token replaced, and the new token 6007 leads back to it.
    EXPECT_TRUE(clients_.UpdateSensorChannel(7, other));
    EXPECT_TRUE(clients_.UpdateAppThreadInfo(7, 20007, 6007));
    EXPECT_EQ(clients_.GetSensorChannelByPid(7), other);
    EXPECT_EQ(clients_.GetUidByPid(7), 20007);
    EXPECT_EQ(clients_.GetPidByTokenId(6007), 7);
}

TEST_F(ClientInfoTest, SubscriptionsAndTheirBestParameters)
{
    EXPECT_TRUE(clients_.UpdateSensorInfo(1, 100, On(400, 4000)));
    EXPECT_TRUE(clients_.UpdateSensorInfo(1, 101, On(100, 8000, false)));
    EXPECT_TRUE(clients_.UpdateSensorInfo(1, 100, On(400, 2000)));  // replaced
    SensorBasicInfo best = clients_.GetBestSensorInfo(1);
    // The best record takes the smallest of each value separately: period 100 comes from pid 101,
    // delay 2000 from pid 100 after its replacement. Pid 101 counts although it has no permission.
    EXPECT_EQ(best.GetSamplingPeriodNs(), 100);
    EXPECT_EQ(best.GetMaxReportDelayNs(), 2000);
    // Pid 101 is subscribed as well, so pid 100 is not the only one.
    EXPECT_FALSE(clients_.OnlyCurPidSensorEnabled(1, 100));
    EXPECT_EQ(clients_.GetSensorIdByPid(101), std::vector<int32_t>{1});

    // The channel of a process with no record: both times are the largest.
    sptr<SensorBasicDataChannel> own(new SensorBasicDataChannel());
    sptr<SensorBasicDataChannel> stray(new SensorBasicDataChannel());
    clients_.UpdateSensorChannel(100, own);
    clients_.UpdateSensorChannel(101, own);
    // The period count is the channel's own period divided by the best one, here the largest time
    // over 100. The fifo count is the channel's delay over its period, which is 1 when both are
    // the largest time.
    EXPECT_EQ(clients_.ComputeBestPeriodCount(1, stray), static_cast<uint64_t>(MAX_TIME / 100));
    EXPECT_EQ(clients_.ComputeBestFifoCount(1, stray), 1u);
    sptr<SensorBasicDataChannel> hundred(new SensorBasicDataChannel());
    // Moves pid 100 to a channel of its own, while pid 101 stays on the earlier one. Its period
    // 400 over the best 100 gives 4, and its delay 2000 over its period 400 gives 5.
    clients_.UpdateSensorChannel(100, hundred);
    EXPECT_EQ(clients_.ComputeBestPeriodCount(1, hundred), 4u);
    EXPECT_EQ(clients_.ComputeBestFifoCount(1, hundred), 5u);

    // Data goes only where the permission holds, whatever the state.
    auto channels = clients_.GetSensorChannel(1);
    // Pid 101 still has a channel and an enabled subscription, but its permission is false, so
    // only the channel of pid 100 is returned.
    EXPECT_EQ(channels, std::vector<sptr<SensorBasicDataChannel>>{hundred});

    clients_.RemoveSubscriber(1, 100);
    clients_.RemoveSubscriber(1, 101);
    // Sensor 1 is emptied with RemoveSubscriber and sensor 2 with ClearCurPidSensorInfo. Both then
    // report a disabled state, but with different messages, so the two ways of removal are told
    // apart here.
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "ClientInfo", "in GetSensorState, Can't find sensorInfo, sensorId:1",
                                       [&] { EXPECT_FALSE(clients_.GetSensorState(1)); }));
    EXPECT_EQ(clients_.GetBestSensorInfo(1).GetSamplingPeriodNs(), MAX_TIME);
    clients_.UpdateSensorInfo(2, 100, On(1, 0));
    clients_.ClearCurPidSensorInfo(2, 100);
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "ClientInfo", "in GetSensorState, Can't find sensorId:2",
                                       [&] { EXPECT_FALSE(clients_.GetSensorState(2)); }));
}

// Pid 100 is given subscriptions, a channel and an identity, and one DestroySensorChannel call
// must clear them all. Pid 101 shares sensor 2 and must keep its subscription.
TEST_F(ClientInfoTest, DestroyingAChannelDropsTheProcessEverywhere)
{
    sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
    clients_.UpdateSensorInfo(1, 100, On(1, 0));
    clients_.UpdateSensorInfo(2, 100, On(1, 0));
    clients_.UpdateSensorInfo(2, 101, On(1, 0));
    clients_.UpdateSensorChannel(100, channel);
    clients_.UpdateAppThreadInfo(100, 10001, 5);
    EXPECT_FALSE(clients_.CallingService(100));
    EXPECT_TRUE(clients_.DestroySensorChannel(100));
    EXPECT_TRUE(clients_.GetSensorIdByPid(100).empty());
    EXPECT_EQ(clients_.GetSensorIdByPid(101), std::vector<int32_t>{2});
    EXPECT_EQ(clients_.GetUidByPid(100), -1);
    EXPECT_EQ(clients_.GetSensorChannelByPid(100), nullptr);
    // True once nothing ties the pid to the registry any more. Registering it for active info
    // alone makes the answer false again.
    EXPECT_TRUE(clients_.CallingService(100));
    clients_.AddActiveInfoCBPid(100);
    EXPECT_FALSE(clients_.CallingService(100));
    EXPECT_EQ(clients_.AddActiveInfoCBPid(100), -1);
}

TEST_F(ClientInfoTest, DumpQueuesKeepTheLastTenAndNeverHeartRate)
{
    // Eleven samples with timestamps 0 to 10 go to each sensor. The queue holds ten, so timestamp
    // 0 is dropped and 1 becomes the front.
    for (int i = 0; i < 11; ++i) {
        SensorData data {};
        data.timestamp = i;
        clients_.UpdateDataQueue(1, data);
        data.sensorTypeId = 278;
        clients_.UpdateDataQueue(278, data);
    }
    auto queues = clients_.GetDumpQueue();
    EXPECT_EQ(queues.count(278), 0u);
    ASSERT_EQ(queues[1].size(), 10u);
    EXPECT_EQ(queues[1].front().timestamp, 1);
    EXPECT_EQ(queues[1].back().timestamp, 10);
    clients_.ClearDataQueue(1);
    // Clearing sensor 1 empties the whole result, which also shows that sensor 278 left no entry
    // behind.
    EXPECT_TRUE(clients_.GetDumpQueue().empty());
}

TEST_F(ClientInfoTest, ClientObjectKeepsItsFirstPid)
{
    sptr<IRemoteObject> client(new IPCObjectStub(u"ISensorClient"));
    EXPECT_TRUE(clients_.SaveClientPid(client, 100));
    // The second save reports success but changes nothing: the lookup still gives 100, and only
    // DestroyClientPid removes the pairing.
    EXPECT_TRUE(clients_.SaveClientPid(client, 200));
    EXPECT_EQ(clients_.FindClientPid(client), 100);
    clients_.DestroyClientPid(client);
    EXPECT_EQ(clients_.FindClientPid(client), -1);
}

// A revocation must reach every process of the token, not only the first.
TEST_F(ClientInfoTest, PermissionChangesReachEveryProcessOfTheToken)
{
    // Two processes share token 5 and subscribe to all three sensors. Pid 102 under token 6 is the
    // control that must stay untouched.
    for (int32_t pid : {100, 101}) {
        clients_.UpdateAppThreadInfo(pid, 10001, 5);
        clients_.UpdateSensorChannel(pid, sptr<SensorBasicDataChannel>(new SensorBasicDataChannel()));
        for (int32_t sensorId : {265, 266, 278}) {
            clients_.UpdateSensorInfo(sensorId, pid, On(1, 0));
        }
    }
    clients_.UpdateAppThreadInfo(102, 10002, 6);
    clients_.UpdateSensorChannel(102, sptr<SensorBasicDataChannel>(new SensorBasicDataChannel()));
    clients_.UpdateSensorInfo(265, 102, On(1, 0));

    clients_.ChangeSensorPerm(5, "mivo.permission.UNKNOWN", false);
    // A permission name that matches no sensor changes nothing, so all three subscribers of sensor
    // 265 still receive data.
    EXPECT_EQ(clients_.GetSensorChannel(265).size(), 3u);
    clients_.ChangeSensorPerm(5, ACTIVITY_MOTION_PERMISSION, false);
    EXPECT_EQ(clients_.GetSensorChannel(265).size(), 1u);  // only the other token's
    EXPECT_TRUE(clients_.GetSensorChannel(266).empty());
    // Sensors 265 and 266 follow the activity permission and 278 the health one, so revoking the
    // first leaves both channels of 278 in place.
    EXPECT_EQ(clients_.GetSensorChannel(278).size(), 2u);
    clients_.ChangeSensorPerm(5, READ_HEALTH_DATA_PERMISSION, false);
    EXPECT_TRUE(clients_.GetSensorChannel(278).empty());
    clients_.ChangeSensorPerm(5, ACTIVITY_MOTION_PERMISSION, true);
    // Revoking only marks the subscriptions. Granting the permission again brings both channels
    // back without a new UpdateSensorInfo.
    EXPECT_EQ(clients_.GetSensorChannel(266).size(), 2u);
    // Token 99 belongs to no process, so the lookup yields -1 and the change is dropped with a log
    // line.
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "ClientInfo", "in ChangeSensorPerm, Invalid pid:-1",
                                       [&] { clients_.ChangeSensorPerm(99, ACTIVITY_MOTION_PERMISSION, false); }));
}

TEST_F(ClientInfoTest, CommandListsGoWithTheirUidUnderEverySensor)
{
    clients_.UpdateCmd(1, 10001, 3);
    clients_.UpdateCmd(1, 10001, 4);
    clients_.UpdateCmd(2, 10001, 5);
    clients_.UpdateCmd(2, 10002, 6);
    // Commands for the same sensor and uid are appended in order of arrival.
    EXPECT_EQ(clients_.GetCmdList(1, 10001), (std::vector<int32_t>{3, 4}));
    // Takes only a uid, so it has to go through the lists of every sensor: 10001 disappears under
    // both 1 and 2, while 10002 keeps its command under 2.
    clients_.DestroyCmd(10001);
    EXPECT_TRUE(clients_.GetCmdList(1, 10001).empty());
    EXPECT_TRUE(clients_.GetCmdList(2, 10001).empty());
    EXPECT_EQ(clients_.GetCmdList(2, 10002), std::vector<int32_t>{6});
}

// Holds only the log capture. The tests create the server themselves, so its sessions end with the
// test body.
class StreamServerTest : public ::testing::Test {
protected:
    MIVO::testing::LogCapture logs_;
};

TEST_F(StreamServerTest, PairsHaveBigBuffersAndTheServerEndIsKept)
{
    StreamServer server;
    int32_t serverFd = -1;
    int32_t clientFd = -1;
    ASSERT_EQ(server.AddSocketPairInfo(10001, 42, 0, serverFd, clientFd), 0);
    for (int fd : {serverFd, clientFd}) {
        for (int option : {SO_SNDBUF, SO_RCVBUF}) {
            int size = 0;
            socklen_t length = sizeof(size);
            ASSERT_EQ(getsockopt(fd, SOL_SOCKET, option, &size, &length), 0);
            // Only a lower bound is checked, because Linux reports about twice the size that was
            // requested.
            EXPECT_GE(size, 32768);
        }
    }
    int type = 0;
    socklen_t length = sizeof(type);
    ASSERT_EQ(getsockopt(clientFd, SOL_SOCKET, SO_TYPE, &type, &length), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    // The descriptor kept for a pid is the server's end of the pair. The client's end is handed to
    // the caller, who has to close it, as done below.
    EXPECT_EQ(server.GetClientFd(42), serverFd);
    EXPECT_EQ(server.GetClientPid(serverFd), 42);
    auto session = server.GetSessionByPid(42);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetUid(), 10001);
    close(clientFd);
}

TEST_F(StreamServerTest, The102ndSessionIsRefusedAndLeavesNothingOpen)
{
    StreamServer server;
    std::vector<int32_t> clientFds;
    for (int32_t pid = 1; pid <= 101; ++pid) {
        int32_t serverFd = -1;
        int32_t clientFd = -1;
        ASSERT_EQ(server.AddSocketPairInfo(10001, pid, 0, serverFd, clientFd), 0);
        clientFds.push_back(clientFd);
    }
    // Taken with 101 sessions open. An equal count after the refusal means that both ends of the
    // rejected pair were closed again.
    int before = OpenFdCount();
    int32_t serverFd = -1;
    int32_t clientFd = -1;
    EXPECT_TRUE(sensor_test::LogsAfter(logs_, "StreamServer", "in AddSession, Too many clients, size:101", [&] {
        EXPECT_EQ(server.AddSocketPairInfo(10001, 102, 0, serverFd, clientFd), -1);
    }));
    EXPECT_EQ(OpenFdCount(), before);
    for (int fd : clientFds) {
        close(fd);
    }
}

TEST_F(StreamServerTest, SessionsThatCannotBeKept)
{
    StreamServer server;
    // No session is accepted in this test, so the count at the end must equal this one exactly.
    int before = OpenFdCount();
    int32_t serverFd = -1;
    int32_t clientFd = -1;
    struct Case {
        const char* message;
        std::function<void()> action;
    } cases[] = {
        {"in AddSession, Pid is invalid",
         [&] { EXPECT_EQ(server.AddSocketPairInfo(10001, 0, 0, serverFd, clientFd), -1); }},
        {"in AddSession, CHKPF(sess) is null", [&] { EXPECT_FALSE(server.AddSession(nullptr)); }},
        {"in AddSession, Fd is Invalid",
         [&] { EXPECT_FALSE(server.AddSession(std::make_shared<Sensors::StreamSession>("", -1, 1, 5))); }},
        {"in DelSession, Pid session not exist", [&] { server.DelSession(77); }},
        {"in GetSessionByPid, Session not found", [&] { EXPECT_EQ(server.GetSessionByPid(77), nullptr); }},
        {"in GetSession, Session not found", [&] { EXPECT_EQ(server.GetSession(12345), nullptr); }},
    };
    for (auto& c : cases) {
        // The expectations on return values sit inside the actions, so a case fails on either a
        // wrong value or a missing message.
        EXPECT_TRUE(sensor_test::LogsAfter(logs_, "StreamServer", c.message, c.action)) << c.message;
    }
    // The refused pair left nothing open.
    EXPECT_EQ(OpenFdCount(), before);
}

TEST_F(StreamServerTest, SecondChannelOfAPidReplacesItsDescriptor)
{
    StreamServer server;
    int32_t firstServer = -1;
    int32_t firstClient = -1;
    int32_t secondServer = -1;
    int32_t secondClient = -1;
    ASSERT_EQ(server.AddSocketPairInfo(10001, 42, 0, firstServer, firstClient), 0);
    ASSERT_EQ(server.AddSocketPairInfo(10001, 42, 0, secondServer, secondClient), 0);
    // The pid now leads to the second descriptor, while the first session can still be found by
    // its own descriptor. The two lookups therefore disagree about how many sessions pid 42 has.
    EXPECT_EQ(server.GetClientFd(42), secondServer);
    EXPECT_NE(server.GetSession(firstServer), nullptr);
    // Removes only the session the pid currently points to, the second one.
    server.DelSession(42);
    EXPECT_EQ(server.GetClientFd(42), -1);
    // The replaced session stays until the server goes.
    EXPECT_NE(server.GetSession(firstServer), nullptr);
    close(firstClient);
    close(secondClient);
}

// A sender that still holds a session when it is removed must not write to
// the descriptor number, which may already belong to something else.
TEST_F(StreamServerTest, SenderHoldingARemovedSessionSendsNothing)
{
    StreamServer server;
    int32_t serverFd = -1;
    int32_t clientFd = -1;
    ASSERT_EQ(server.AddSocketPairInfo(10001, 42, 0, serverFd, clientFd), 0);
    // A shared reference outlives the removal, as it would in a thread that is just about to send.
    auto held = server.GetSessionByPid(42);
    ASSERT_NE(held, nullptr);
    server.DelSession(42);
    // Removal sets the descriptor inside the session object to -1, so every holder of the session
    // sees that it is closed.
    EXPECT_EQ(held->GetFd(), -1);
    // The number is reused by the next descriptor opened.
    int fds[2];
    // New descriptors take the lowest free numbers, so one of these is likely to get the number
    // the removed session used.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_FALSE(held->SendMsg("x", 1));
    char byte = 0;
    // With MSG_DONTWAIT, -1 means that no byte is waiting. Both ends are read, because a stray
    // write to either one would show up at the other.
    EXPECT_EQ(recv(fds[1], &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(recv(fds[0], &byte, 1, MSG_DONTWAIT), -1);
    close(fds[0]);
    close(fds[1]);
    close(clientFd);
}

}  // namespace

// The stub in this process over a recording service double, with the
// access-token service in a host of its own: this process is a native
// caller holding the manage permission.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "accesstoken_kit.h"
#include "sensor_service_stub.h"
#include "sensors_errors.h"
#include "service_env.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;
using sensor_test::ServiceEnv;

// Feeds hand-built parcels to the service stub and checks both the reply and what reaches the
// operations behind it. RecordingService supplies those operations: tests set its sizes and
// results, and it notes some calls as text. Only the access-token service runs in another process.
// Tests get a new double each, but share the token host and its table. The descriptor count here
// reads /proc/self/fd and includes the one opened for the reading itself, so only the difference
// between two counts has meaning.
int OpenFdCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

class RecordingService : public SensorServiceStub {
public:
    int32_t EnableSensor(int32_t sensorId, int64_t period, int64_t delay) override
    {
        // The text holds the arguments in order, such as "Enable 14 200000000 0", so one string
        // comparison checks the operation and its values.
        calls.push_back("Enable " + std::to_string(sensorId) + " " + std::to_string(period) + " " +
                        std::to_string(delay));
        return SR_OK;
    }
    int32_t DisableSensor(int32_t sensorId) override
    {
        calls.push_back("Disable " + std::to_string(sensorId));
        return SR_OK;
    }
    std::vector<Sensor> GetSensorList() override
    {
        // Ids equal positions, which lets a test see which sensors survive a cut and in what
        // order.
        std::vector<Sensor> sensors(sensorCount);
        for (size_t i = 0; i < sensors.size(); ++i) {
            sensors[i].SetSensorId(static_cast<int32_t>(i));
        }
        return sensors;
    }
    int32_t TransferDataChannel(const sptr<SensorBasicDataChannel>&, const sptr<IRemoteObject>&) override
    {
        calls.push_back("Transfer");
        return SR_OK;
    }
    int32_t DestroySensorChannel(sptr<IRemoteObject>) override { return SR_OK; }
    int32_t SuspendSensors(int32_t pid) override
    {
        calls.push_back("Suspend " + std::to_string(pid));
        return SR_OK;
    }
    int32_t ResumeSensors(int32_t) override { return SR_OK; }
    int32_t GetActiveInfoList(int32_t pid, std::vector<ActiveInfo>& list) override
    {
        // The list is filled even when the result is a failure, so a test can tell that the stub
        // leaves it out of the reply.
        list.assign(activeInfoCount, ActiveInfo(pid, 1, 2, 3));
        return activeInfoResult;
    }
    int32_t CreateSocketChannel(sptr<IRemoteObject>, int32_t& clientFd) override
    {
        // A failure opens no sockets and leaves clientFd untouched.
        if (socketResult != SR_OK) {
            return socketResult;
        }
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        // The double keeps this end open for the test to read from and close; the other end passes
        // to the caller.
        peerFd = fds[0];
        clientFd = fds[1];
        return SR_OK;
    }
    int32_t DestroySocketChannel(sptr<IRemoteObject>) override { return SR_OK; }
    int32_t EnableActiveInfoCB() override { return SR_OK; }
    int32_t DisableActiveInfoCB() override { return SR_OK; }
    int32_t ResetSensors() override { return SR_OK; }

    size_t sensorCount = 0;
    size_t activeInfoCount = 0;
    int32_t activeInfoResult = SR_OK;
    int32_t socketResult = SR_OK;
    int peerFd = -1;
    std::vector<std::string> calls;
};

class StubTest : public ::testing::Test {
protected:
    // The stub asks the token service about its caller over IPC, so that service must answer
    // before the first request.
    static void SetUpTestSuite() { ASSERT_TRUE(ServiceEnv::Get().StartAccessTokenHost()); }
    static void TearDownTestSuite() { ServiceEnv::Get().StopHost(); }

    int32_t Call(uint32_t code, MessageParcel& data, MessageParcel& reply)
    {
        // The stub is called directly, without an IPC transaction, so the reply can be read as
        // soon as this returns.
        MessageOption option;
        return service_->OnRemoteRequest(code, data, reply, option);
    }

    // The test framework builds a new fixture for each test, so recorded calls and settings start
    // empty.
    sptr<RecordingService> service_ = new RecordingService();
};

TEST_F(StubTest, ListAndActiveInfosAreCutAt200)
{
    service_->sensorCount = 250;
    MessageParcel data;
    MessageParcel reply;
    data.WriteInterfaceToken(u"ISensorService");
    ASSERT_EQ(Call(GET_SENSOR_LIST, data, reply), SR_OK);
    // The reply starts with the number of entries, and it must be the number after the cut, or a
    // reader would run past the data.
    ASSERT_EQ(reply.ReadUint32(), 200u);
    for (int32_t i = 0; i < 200; ++i) {
        auto sensor = Sensor::Unmarshalling(reply);
        ASSERT_NE(sensor, nullptr);
        EXPECT_EQ(sensor->GetSensorId(), i);
    }
    // Nothing may follow the 200th sensor: the other 50 are absent, not merely uncounted.
    EXPECT_EQ(reply.GetReadableBytes(), 0u);

    service_->activeInfoCount = 250;
    MessageParcel request;
    MessageParcel infos;
    request.WriteInterfaceToken(u"ISensorService");
    request.WriteInt32(42);
    ASSERT_EQ(Call(GET_ACTIVE_INFO_LIST, request, infos), SR_OK);
    ASSERT_EQ(infos.ReadUint32(), 200u);
    auto first = ActiveInfo::Unmarshalling(infos);
    ASSERT_NE(first, nullptr);
    // The double puts the pid it receives into each entry, so 42 coming back shows that the stub
    // passed the request's pid on.
    EXPECT_EQ(first->GetPid(), 42);

    service_->activeInfoResult = SR_INVALID;
    MessageParcel failing;
    MessageParcel empty;
    failing.WriteInterfaceToken(u"ISensorService");
    failing.WriteInt32(42);
    EXPECT_EQ(Call(GET_ACTIVE_INFO_LIST, failing, empty), SR_INVALID);
    // The double still produced 250 entries here, yet not even a count may be written on failure.
    EXPECT_EQ(empty.GetDataSize(), 0u);
}

TEST_F(StubTest, SocketChannelHandsOutTheClientEndAndKeepsNoCopy)
{
    // The inner scope destroys the parcels before the final count, so descriptors they hold are
    // released by then.
    int before = OpenFdCount();
    {
        MessageParcel data;
        MessageParcel reply;
        data.WriteInterfaceToken(u"ISensorService");
        data.WriteRemoteObject(sptr<IRemoteObject>(new IPCObjectStub(u"ISensorClient")));
        // The socket pair opens two descriptors and the reply adds a copy of the client end. The
        // stub must close its original: 2 + 1 - 1 leaves two more than before.
        ASSERT_EQ(Call(CREATE_SOCKET_CHANNEL, data, reply), SR_OK);
        // The double's peer end and the reply's copy are all that is open.
        EXPECT_EQ(OpenFdCount(), before + 2);
        int fd = reply.ReadFileDescriptor();
        ASSERT_GE(fd, 0);
        // A byte written here and read at the peer end proves that the reply carries the other
        // half of this very pair.
        EXPECT_EQ(write(fd, "x", 1), 1);
        char byte = 0;
        EXPECT_EQ(read(service_->peerFd, &byte, 1), 1);
        close(fd);
        close(service_->peerFd);
    }
    EXPECT_EQ(OpenFdCount(), before);

    // A refused channel must leave the reply empty, with no descriptor in it.
    service_->socketResult = SR_INVALID;
    MessageParcel data;
    MessageParcel reply;
    data.WriteInterfaceToken(u"ISensorService");
    data.WriteRemoteObject(sptr<IRemoteObject>(new IPCObjectStub(u"ISensorClient")));
    EXPECT_EQ(Call(CREATE_SOCKET_CHANNEL, data, reply), SR_INVALID);
    EXPECT_EQ(reply.GetDataSize(), 0u);
}

TEST_F(StubTest, WellFormedRequestsReachTheOperations)
{
    struct Case {
        uint32_t code;
        std::vector<int64_t> fields;  // int32 for the first, int64 after
        const char* call;
    } cases[] = {
        {ENABLE_SENSOR, {14, 200000000, 0}, "Enable 14 200000000 0"},
        {DISABLE_SENSOR, {15}, "Disable 15"},
        {SUSPEND_SENSORS, {42}, "Suspend 42"},
    };
    for (const auto& c : cases) {
        MessageParcel data;
        MessageParcel reply;
        data.WriteInterfaceToken(u"ISensorService");
        // Field widths must match what the stub reads: a first field of 64 bits would shift the
        // periods after it.
        for (size_t i = 0; i < c.fields.size(); ++i) {
            if (i == 0) {
                data.WriteInt32(static_cast<int32_t>(c.fields[i]));
            } else {
                data.WriteInt64(c.fields[i]);
            }
        }
        EXPECT_EQ(Call(c.code, data, reply), SR_OK) << c.call;
        // Calling back on an empty vector is undefined, so this check is fatal. The calls pile up
        // over the rows, which is why the last one is compared.
        ASSERT_FALSE(service_->calls.empty());
        EXPECT_EQ(service_->calls.back(), c.call);
    }
    // A foreign token runs nothing.
    size_t calls = service_->calls.size();
    MessageParcel data;
    MessageParcel reply;
    // Only the last letter differs from the real token, so a match on a prefix would let the
    // request through.
    data.WriteInterfaceToken(u"ISensorServicf");
    data.WriteInt32(14);
    EXPECT_EQ(Call(DISABLE_SENSOR, data, reply), SR_NULL_HANDLE);
    EXPECT_EQ(service_->calls.size(), calls);
}

// The token records the service's package names come from, over IPC, and
// their names surviving an edit by token_cli.
TEST_F(StubTest, TokenInformationComesFromTheTableNames)
{
    using namespace MIVO::Security::AccessToken;
    // Rows of type 0 in the table answer as applications and rows of type 1 as native processes.
    // Token 0 is the row of the host and this test.
    VexaTokenInfo app;
    ASSERT_EQ(AccessTokenKit::GetVexaTokenInfo(ServiceEnv::APP, app), 0);
    EXPECT_EQ(app.bundleName, "mivo.app.plain");
    EXPECT_EQ(app.tokenID, static_cast<AccessTokenID>(ServiceEnv::APP));
    NativeTokenInfo native;
    ASSERT_EQ(AccessTokenKit::GetNativeTokenInfo(0, native), 0);
    EXPECT_EQ(native.processName, "sensor_test_host");
    // The wrong kind or an unknown token leaves the record alone.
    NativeTokenInfo untouched;
    // A preset name makes an unwanted write visible. One lookup below uses a token of the other
    // kind, the next a token with no row.
    untouched.processName = "kept";
    EXPECT_EQ(AccessTokenKit::GetNativeTokenInfo(ServiceEnv::APP, untouched), ERR_TOKENID_NOT_EXIST);
    EXPECT_EQ(AccessTokenKit::GetNativeTokenInfo(424242, untouched), ERR_TOKENID_NOT_EXIST);
    EXPECT_EQ(AccessTokenKit::GetVexaTokenInfo(ServiceEnv::NATIVE_WITHOUT_MANAGE, app), ERR_TOKENID_NOT_EXIST);
    EXPECT_EQ(untouched.processName, "kept");

    pid_t cli = MIVO::testing::SpawnChild({TOKEN_CLI_PATH, "grant", std::to_string(ServiceEnv::APP),
                                           "mivo.permission.ACCELEROMETER"});
    int status = 0;
    // Waiting for the tool to exit makes sure that its edit is finished before the table is
    // queried again.
    waitpid(cli, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    VexaTokenInfo again;
    ASSERT_EQ(AccessTokenKit::GetVexaTokenInfo(ServiceEnv::APP, again), 0);
    EXPECT_EQ(again.bundleName, "mivo.app.plain");
    // The token host was not restarted, so the running service has picked up the new grant.
    // Nothing here takes it back, so a test run later in this process would find APP with the
    // permission.
    EXPECT_EQ(AccessTokenKit::VerifyAccessToken(ServiceEnv::APP, "mivo.permission.ACCELEROMETER"), PERMISSION_GRANTED);
}

}  // namespace

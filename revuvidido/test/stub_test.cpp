// The stub against a recording service double, and the service's start,
// stop and dump, all in this process. The access-token service runs in a
// host of its own; this process (root) holds both permissions, so the
// refusals are left to the IPC test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "light_zoqa_connection.h"
#include "message_option.h"
#include "mivo_testing/open_descriptors.h"
#include "recording_service.h"
#include "revuvidido_env.h"
#include "revuvidido_service.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"

namespace {
using namespace MIVO;
using namespace MIVO::Sensors;
using revuvidido_test::Env;
using revuvidido_test::RecordingService;

using MIVO::testing::OpenDescriptors;

// Requests are packed by Send and handed straight to OnRemoteRequest of a RecordingService, whose
// list of calls shows what got through and with which values. The lifecycle tests instead start,
// stop and dump the RevuvididoService singleton, and check it through its state, the log, the
// event file and the light and vibrator connections. Singletons keep their state from one test to
// the next, so a test that starts the service has to stop it again. The suite setup has to bring
// up the access-token host before any request is sent.
std::vector<MIVO::testing::SysEventRecord> Events()
{
    std::vector<MIVO::testing::SysEventRecord> records;
    // The file is read afresh on each call, so the result holds everything written since the last
    // ClearEvents.
    std::stringstream lines(revuvidido_test::ReadFile(Env::Get().eventFile()));
    std::string line;
    while (std::getline(lines, line)) {
        MIVO::testing::SysEventRecord record;
        if (MIVO::testing::ParseSysEventLine(line, &record, nullptr)) {
            records.push_back(record);
        }
    }
    return records;
}

// Needs the complete message and ignores the tag, so it cannot tell which of two connections wrote
// a line they share.
bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& message)
{
    for (const auto& record : records) {
        if (record.message == message) {
            return true;
        }
    }
    return false;
}

class StubTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root for the access-token table";
        }
        ASSERT_TRUE(Env::Get().StartHost({ACCESS_TOKEN_SA_PATH}, {3503}));
    }

    // Calls the handler in this process and returns its result; what the handler wrote is left in
    // reply for the caller to read. The lambda has to write the fields in the order in which the
    // handler reads them.
    int Send(uint32_t code, const std::function<void(MessageParcel&)>& fields, MessageParcel& reply,
             bool rightToken = true)
    {
        MessageParcel data;
        MessageOption option;
        // The token goes in before the fields because the handler checks it first.
        data.WriteInterfaceToken(rightToken ? IRevuvididoService::GetDescriptor() : std::u16string(u"IWrong"));
        fields(data);
        // The request parcel is destroyed when Send returns, together with whatever it still
        // holds. The descriptor test depends on this when it counts open descriptors after the
        // calls.
        return service_->OnRemoteRequest(code, data, reply, option);
    }
    // For checks on the result alone; the reply is thrown away.
    int Send(uint32_t code, const std::function<void(MessageParcel&)>& fields, bool rightToken = true)
    {
        MessageParcel reply;
        return Send(code, fields, reply, rightToken);
    }

    // New for each test, so recorded calls, lights and a failure set through result do not carry
    // over.
    sptr<RecordingService> service_ = new RecordingService();
};

TEST_F(StubTest, WrongTokenIsRefusedForEveryCode)
{
    // The range runs past the known codes on purpose: 11 and 12 also answer with the token
    // mismatch, so the token is checked before the code is looked up.
    for (uint32_t code = 0; code <= 12; ++code) {
        EXPECT_EQ(Send(code, [](MessageParcel& data) { data.WriteInt32(1); }, false), RESULT_TOKEN_MISMATCH) << code;
    }
    EXPECT_TRUE(service_->calls.empty());
}

TEST_F(StubTest, UnknownCodeGetsTheDefaultAnswer)
{
    // The expected value is taken from a bare stub of the IPC library, so the test does not fix
    // the number itself.
    sptr<IPCObjectStub> plain = new IPCObjectStub(u"IRevuvididoService");
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    int expected = plain->OnRemoteRequest(11, data, reply, option);
    EXPECT_EQ(Send(11, [](MessageParcel&) {}), expected);
    EXPECT_TRUE(service_->calls.empty());
}

TEST_F(StubTest, FieldsReachTheServiceOrCutRequestsFail)
{
    struct Case {
        const char* what;
        uint32_t code;
        std::function<void(MessageParcel&)> fields;
        int result;
        const char* call;  // nullptr: the service is not called
    };
    // A row marked "cut" leaves out trailing fields of its full request. Vibrate, for example,
    // reads three integers: with 0, 500 and 2 it reaches the service, with only 0 and 500 it
    // answers -1. The last row announces 5000 events and supplies none.
    const Case cases[] = {
        {"vibrate", 0, [](MessageParcel& d) { d.WriteInt32(0); d.WriteInt32(500); d.WriteInt32(2); }, 0, "Vibrate"},
        {"vibrate cut", 0, [](MessageParcel& d) { d.WriteInt32(0); d.WriteInt32(500); }, -1, nullptr},
        {"effect", 1, [](MessageParcel& d) { d.WriteInt32(0); d.WriteString("haptic.fail"); d.WriteInt32(1); d.WriteInt32(0); },
         0, "PlayVibratorEffect"},
        {"effect cut", 1, [](MessageParcel& d) { d.WriteInt32(0); d.WriteString("haptic.fail"); }, -1, nullptr},
        {"stop all", 3, [](MessageParcel& d) { d.WriteInt32(0); }, 0, "StopVibratorAll"},
        {"stop all cut", 3, [](MessageParcel&) {}, -1, nullptr},
        {"stop mode", 4, [](MessageParcel& d) { d.WriteInt32(0); d.WriteString("time"); }, 0, "StopVibratorByMode"},
        {"stop mode cut", 4, [](MessageParcel& d) { d.WriteInt32(0); }, -1, nullptr},
        {"support", 5, [](MessageParcel& d) { d.WriteString("haptic.fail"); }, 0, "IsSupportEffect"},
        {"support cut", 5, [](MessageParcel&) {}, -1, nullptr},
        {"turn on", 7, [](MessageParcel& d) { d.WriteInt32(1); d.WriteInt32(0xff); LightAnimationIPC(1, 100, 100).Marshalling(d); },
         0, "TurnOn"},
        {"turn on without animation", 7, [](MessageParcel& d) { d.WriteInt32(1); d.WriteInt32(0xff); }, -1, nullptr},
        // Plain reads: missing ids read as 0.
        {"turn off without id", 8, [](MessageParcel&) {}, 0, "TurnOff"},
        {"pattern", 9, [](MessageParcel& d) { VibratePattern p; p.events.resize(2); p.Marshalling(d); d.WriteInt32(0); VibrateParameter{}.Marshalling(d); },
         0, "PlayPattern"},
        {"pattern without usage", 9, [](MessageParcel& d) { VibratePattern{}.Marshalling(d); }, -1, nullptr},
        {"pattern without parameter", 9, [](MessageParcel& d) { VibratePattern{}.Marshalling(d); d.WriteInt32(0); }, -1, nullptr},
        {"pattern count too big", 9, [](MessageParcel& d) { d.WriteInt32(0); d.WriteInt32(0); d.WriteUint32(5000); }, -1, nullptr},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so a size of 1 below means one call for this request.
        service_->calls.clear();
        EXPECT_EQ(Send(c.code, c.fields), c.result) << c.what;
        if (c.call == nullptr) {
            // A request that fails to unpack has to stop before the service, which must not see
            // half-read values.
            EXPECT_TRUE(service_->calls.empty()) << c.what;
        } else {
            // An assertion and not an expectation, because the next line reads the first element.
            ASSERT_EQ(service_->calls.size(), 1u) << c.what;
            EXPECT_EQ(service_->calls[0].name, c.call) << c.what;
        }
    }
}

TEST_F(StubTest, RepliesOfTheReadingCodes)
{
    MessageParcel supportReply;
    ASSERT_EQ(Send(5, [](MessageParcel& d) { d.WriteString("haptic.fail"); }, supportReply), 0);
    // The answer to code 5 travels in the reply; the return value only says that the request
    // worked.
    EXPECT_TRUE(supportReply.ReadBool());
    MessageParcel emptyList;
    ASSERT_EQ(Send(6, [](MessageParcel&) {}, emptyList), 0);
    // An empty list still writes its count, so a client can always read the number first.
    EXPECT_EQ(emptyList.ReadUint32(), 0u);
    service_->lights.resize(2);
    service_->lights[1].SetLightName("second");
    MessageParcel list;
    ASSERT_EQ(Send(6, [](MessageParcel&) {}, list), 0);
    ASSERT_EQ(list.ReadUint32(), 2u);
    // Unmarshalling returns an object that the caller owns. Each call reads on from where the last
    // one stopped, so the count has to be read first and the lights in list order.
    std::unique_ptr<LightInfoIPC> first(LightInfoIPC::Unmarshalling(list));
    std::unique_ptr<LightInfoIPC> second(LightInfoIPC::Unmarshalling(list));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->GetLightName(), "second");
    MessageParcel delay;
    ASSERT_EQ(Send(10, [](MessageParcel&) {}, delay), 0);
    EXPECT_EQ(delay.ReadInt32(), 10);
    // Failures: 5 answers the service's code with nothing written, 10 -1.
    service_->result = 401;
    MessageParcel failedSupport;
    EXPECT_EQ(Send(5, [](MessageParcel& d) { d.WriteString("x"); }, failedSupport), 401);
    EXPECT_EQ(failedSupport.GetDataSize(), 0u);
    EXPECT_EQ(Send(10, [](MessageParcel&) {}), -1);
}

TEST_F(StubTest, CustomVibrationDescriptorIsClosedAfterTheCallOnEveryPath)
{
    MIVO::testing::LogCapture logs;
    auto fields = [](bool withFd) {
        // The flag is captured by value because the outer lambda's parameter is gone by the time
        // Send runs the inner one.
        return [withFd](MessageParcel& d) {
            d.WriteInt32(0);
            d.WriteInt32(1);
            VibrateParameter{70, 0, 0}.Marshalling(d);
            d.WriteInt64(16);
            d.WriteInt64(1024);
            if (withFd) {
                int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                d.WriteFileDescriptor(fd);
                // Closing here is right because the parcel holds a duplicate: the service still
                // finds its descriptor open during the call, as fdOpen shows below.
                close(fd);
            }
        };
    };
    EXPECT_EQ(Send(2, fields(false)), -1);
    EXPECT_TRUE(service_->calls.empty());
    auto records = logs.WaitFor(1);
    EXPECT_TRUE(Logged(records, "in PlayVibratorCustomStub Parcel ReadFileDescriptor failed"));

    // Counted after the first request, so that descriptors opened once on first use, for logging
    // or the permission check, are in both counts.
    int before = OpenDescriptors();
    for (int i = 0; i < 100; ++i) {
        // Even rounds succeed and odd ones fail, fifty each, so a descriptor left open on just one
        // of the two paths would raise the count by 50.
        service_->result = i % 2 == 0 ? 0 : -1;
        EXPECT_EQ(Send(2, fields(true)), service_->result);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    ASSERT_EQ(service_->calls.size(), 100u);
    EXPECT_TRUE(service_->calls[0].fdOpen);
    // In the order the double records them: the first integer 0, the two 64-bit values 16 and
    // 1024, the second integer 1, and 70 from the parameter.
    EXPECT_EQ(service_->calls[0].numbers, (std::vector<int64_t>{0, 16, 1024, 1, 70}));
}

// Inherits the suite setup, which googletest runs for this suite as well, so the access-token host
// is there even when these tests run alone.
class LifecycleTest : public StubTest {};

TEST_F(LifecycleTest, StartWithoutHardwareFallsBackAndStopsOnce)
{
    MIVO::testing::LogCapture logs;
    Env::Get().ClearEvents();
    sptr<RevuvididoService> service = RevuvididoDelayedSpSingleton<RevuvididoService>::GetInstance();
    EXPECT_EQ(service->GetClassName(), "RevuvididoService");
    // Repeated calls have to give the same object, since the checks below and the next test rely
    // on shared state.
    EXPECT_EQ(service.GetRefPtr(), RevuvididoDelayedSpSingleton<RevuvididoService>::GetInstance().GetRefPtr());
    auto start = std::chrono::steady_clock::now();
    service->OnStartFuzz();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(service->GetState(), STATE_RUNNING);
    // The start runs the failed attempts on the calling thread and returns only when they are
    // over.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    auto records = logs.WaitFor(20, std::chrono::seconds(3));
    for (int retry = 1; retry <= 10; ++retry) {
        EXPECT_TRUE(Logged(records, "in ConnectZoqa Connect zoqa service failed, retry:" + std::to_string(retry)))
            << retry;
    }
    EXPECT_TRUE(Logged(records, "in ConnectZoqa Zoqa direct failed"));
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].domain, "REVUVIDIDO");
    EXPECT_EQ(events[0].name, "VIBRATOR_YORX_SERVICE_EXCEPTION");
    EXPECT_EQ(events[0].String("PKG_NAME"), "ConnectZoqa");
    EXPECT_EQ(events[0].Int("ERROR_CODE"), 75694085);
    std::vector<LightInfoIPC> lights;
    LightZoqaConnection::GetInstance().GetLightList(lights);
    // The light list is filled although no hardware answered, which shows that the fallback took
    // over.
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].GetLightName(), "light_test");

    // Drops the lines of the first start, so that the next record awaited is the one from the
    // repeated start.
    logs.Take();
    service->OnStartFuzz();
    EXPECT_TRUE(Logged(logs.WaitFor(1), "in OnStartFuzz state_ already started"));

    service->OnStop();
    EXPECT_EQ(service->GetState(), STATE_STOPPED);
    logs.Take();
    // A second stop only logs; the state was already checked after the first.
    service->OnStop();
    EXPECT_TRUE(Logged(logs.WaitFor(1), "in OnStop RevuvididoService stopped already"));

    // A restart lists the light once, not twice.
    service->OnStartFuzz();
    EXPECT_EQ(service->GetState(), STATE_RUNNING);
    // The vector still holds the light from the first query. A size of 1 afterwards shows that the
    // call replaces the contents and that the restart did not add a second light.
    LightZoqaConnection::GetInstance().GetLightList(lights);
    EXPECT_EQ(lights.size(), 1u);
    // The simulated vibrator serves through the selector.
    EXPECT_EQ(VibratorZoqaConnection::GetInstance().StartOnce(30), 0);
    EXPECT_EQ(VibratorZoqaConnection::GetInstance().Stop(ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_ONCE), 0);
    // Leaves the singleton stopped for whichever lifecycle test comes next.
    service->OnStop();
}

TEST_F(LifecycleTest, DumpRefusesBadDescriptorsAndEmptyArguments)
{
    sptr<RevuvididoService> service = RevuvididoDelayedSpSingleton<RevuvididoService>::GetInstance();
    // The arguments are valid here, so the error can only come from the descriptor.
    EXPECT_EQ(service->Dump(-1, {u"-h"}), RESULT_DUMP_PARAM_ERROR);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Returns the error but still writes text to the pipe, which is compared at the end. The
    // output is short enough to fit in the pipe's buffer, so nobody has to read while Dump writes.
    EXPECT_EQ(service->Dump(fds[1], {}), RESULT_DUMP_PARAM_ERROR);
    EXPECT_EQ(service->Dump(fds[1], {u"-h"}), RESULT_OK);
    // The write end has to be closed before the loop: read reports the end of the data only when
    // no writer is left, and would otherwise block for ever.
    close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    const std::string help = "Usage:\n      -h, --help: dump help\n      -r, --record: dump the list of vibrate recorded\n";
    // No arguments: the error line and the help; "-h": the help again.
    EXPECT_EQ(output, "args cannot be empty\n" + help + help);
}

}  // namespace

// OnRemoteRequest of the stub with fuzzer requests (codes 0 to 14, with
// objects and descriptors), against a service double that records the
// operations it is asked for. Every descriptor the request carried must be
// closed afterwards, and an operation may only run for a well-formed
// request.
//
// Bytes: code (mod 15), token choice (0 the right token, 1 a wrong one,
// else none), then the items of fuzz_parcel.h.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "fuzz_parcel.h"
#include "sensor_service_stub.h"
#include "sensors_errors.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

class RecordingService : public SensorServiceStub {
public:
    int32_t EnableSensor(int32_t, int64_t, int64_t) override { return Note(); }
    int32_t DisableSensor(int32_t) override { return Note(); }
    std::vector<Sensor> GetSensorList() override
    {
        Note();
        Sensor sensor;
        sensor.SetSensorId(1);
        return std::vector<Sensor>(3, sensor);
    }
    int32_t TransferDataChannel(const sptr<SensorBasicDataChannel>& channel, const sptr<IRemoteObject>& client) override
    {
        if (channel == nullptr || client == nullptr || channel->GetSendDataFd() < 0) {
            abort();
        }
        return Note();
    }
    int32_t DestroySensorChannel(sptr<IRemoteObject> client) override { return client == nullptr ? -1 : Note(); }
    int32_t SuspendSensors(int32_t) override { return Note(); }
    int32_t ResumeSensors(int32_t) override { return Note(); }
    int32_t GetActiveInfoList(int32_t pid, std::vector<ActiveInfo>& list) override
    {
        list.assign(2, ActiveInfo(pid, 1, 1, 0));
        return Note();
    }
    int32_t CreateSocketChannel(sptr<IRemoteObject>, int32_t& clientFd) override
    {
        // A real descriptor: the stub hands a copy out and closes its own.
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            return SR_INVALID;
        }
        close(fds[0]);
        clientFd = fds[1];
        return Note();
    }
    int32_t DestroySocketChannel(sptr<IRemoteObject>) override { return Note(); }
    int32_t EnableActiveInfoCB() override { return Note(); }
    int32_t DisableActiveInfoCB() override { return Note(); }
    int32_t ResetSensors() override { return Note(); }

    int operations = 0;

private:
    int32_t Note()
    {
        ++operations;
        return SR_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static sptr<RecordingService> service(new RecordingService());
    int before = sensor_fuzz::OpenFdCount();
    int operations = service->operations;
    int32_t result = 0;
    uint32_t code = data[0] % 15;
    {
        MessageParcel request;
        MessageParcel reply;
        MessageOption option;
        if (data[1] == 0) {
            request.WriteInterfaceToken(u"ISensorService");
        } else if (data[1] == 1) {
            request.WriteInterfaceToken(u"ISensorClient");
        }
        sensor_fuzz::FillParcel(request, data + 2, size - 2);
        result = service->OnRemoteRequest(code, request, reply, option);
        // A reply descriptor is the caller's: take it and close it.
        if (code == CREATE_SOCKET_CHANNEL && result == SR_OK) {
            int fd = reply.ReadFileDescriptor();
            if (fd < 0) {
                abort();
            }
            close(fd);
        }
    }
    if (sensor_fuzz::OpenFdCount() != before) {
        abort();
    }
    // Without the right token nothing runs, and a refused request runs
    // nothing either.
    bool ran = service->operations != operations;
    if ((data[1] != 0 && (ran || result != SR_NULL_HANDLE)) || (ran && result != SR_OK)) {
        abort();
    }
    return 0;
}

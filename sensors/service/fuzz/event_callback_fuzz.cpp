// OnDataEvent with arbitrary events: any id (12, 17, 267, 268 picked often),
// any mode, length field and data size. Reads stay inside the event's data
// (ASan), and a delivered record keeps its length field: a write past the
// 64-byte array would land on it.
//
// Bytes: id selector, mode (4), length field (4), timestamp (8), then the
// data.
#include <cstring>
#include <vector>

#include "i_sensor_zoqa_connection.h"
#include "quiet_interface.h"
#include "report_data_callback.h"
#include "sensors_errors.h"
#include "v2_0/isensor_interface.h"
#include "zoqa_connection.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;
using namespace MIVO::ZOQA::Sensor::V2_0;

struct Harness {
    Harness()
    {
        ZoqaConnection::SetInterfaceGetter([this] { return sptr<ISensorInterface>(hardware.GetRefPtr()); });
        connection.ConnectZoqa();
        connection.RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring);
    }
    sptr<QuietInterface> hardware = new QuietInterface();
    sptr<ReportDataCallback> ring = new ReportDataCallback();
    ZoqaConnection connection;
};

template <typename T>
T Take(const uint8_t*& data, size_t& size)
{
    T value {};
    size_t n = size < sizeof(T) ? size : sizeof(T);
    memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness* harness = new Harness();
    if (size < 1 || harness->hardware->callback == nullptr) {
        return 0;
    }
    static const int32_t ids[] = {12, 17, 267, 268};
    uint8_t selector = Take<uint8_t>(data, size);
    YorxSensorEvents event;
    event.sensorId = selector < 200 ? ids[selector % 4] : Take<int32_t>(data, size);
    event.mode = Take<int32_t>(data, size);
    event.dataLen = Take<uint32_t>(data, size);
    event.timestamp = Take<int64_t>(data, size);
    event.data.assign(data, data + size);
    CircularEventBuf& buffer = harness->ring->GetEventData();
    int32_t result = harness->hardware->callback->OnDataEvent(event);
    if (result != SR_OK) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
    const SensorData& record = buffer.circularBuf[(buffer.writePosition + CIRCULAR_BUF_LEN - 1) % CIRCULAR_BUF_LEN];
    uint32_t expectedLength = event.sensorId == 268 ? 20 : event.dataLen;
    if (record.dataLen != expectedLength || event.data.size() > sizeof(record.data) ||
        (event.sensorId == 12 && record.mode != 2)) {
        __builtin_trap();
    }
    return 0;
}

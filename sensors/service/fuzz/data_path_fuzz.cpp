// Arbitrary event streams through the ring and one cycle of the data
// thread, to real channels whose readers the fuzzer stops and starts: no
// crash, at most one cached record per sensor and channel, and every write
// a whole number of records.
//
// Bytes: a header byte per channel (three channels: bit 0 subscribed to
// sensor 1, bit 1 to sensor 2, bits 2-3 the period in 10 ms steps, bits
// 4-5 the report delay in periods), then items: one control byte (bit 0
// fill the channel given by bits 1-2 until a send fails, bit 3 drain every
// channel, bit 4 run a cycle) and a 16-byte event (type id, mode, data
// length, timestamp).
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "client_info.h"
#include "i_sensor_zoqa_connection.h"
#include "report_data_callback.h"
#include "sensor_data_processer.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

constexpr int CHANNELS = 3;
constexpr int32_t FIRST_PID = 60000;

void Drain(const sptr<SensorBasicDataChannel>& channel)
{
    std::vector<char> buffer(64 * sizeof(SensorData) + 1);
    ssize_t got = 0;
    while ((got = channel->ReceiveData(buffer.data(), buffer.size())) > 0) {
        if (got % sizeof(SensorData) != 0) {
            abort();
        }
    }
}

void Fill(const sptr<SensorBasicDataChannel>& channel)
{
    SensorData filler {};
    filler.sensorTypeId = -1;
    for (int i = 0; i < 4096 && channel->SendData(&filler, sizeof(filler)) == 0; ++i) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < CHANNELS) {
        return 0;
    }
    ClientInfo& clients = ClientInfo::GetInstance();
    std::unordered_map<int32_t, Sensor> sensors;
    for (int32_t id : {1, 2}) {
        Sensor sensor;
        sensor.SetSensorId(id);
        sensor.SetSensorTypeId(id);
        sensors.emplace(id, sensor);
    }
    sptr<SensorDataProcesser> processer = new SensorDataProcesser(sensors);
    sptr<ReportDataCallback> callback = new ReportDataCallback();
    std::vector<sptr<SensorBasicDataChannel>> channels;
    for (int i = 0; i < CHANNELS; ++i) {
        int32_t pid = FIRST_PID + i;
        sptr<SensorBasicDataChannel> channel = new SensorBasicDataChannel();
        if (channel->CreateSensorBasicChannel(SensorBasicDataChannel::MIN_BUFFER_SIZE) != 0) {
            return 0;
        }
        channel->SetSensorStatus(true);
        clients.UpdateAppThreadInfo(pid, pid, pid);
        clients.UpdateSensorChannel(pid, channel);
        uint8_t header = data[i];
        SensorBasicInfo info;
        info.SetSamplingPeriodNs(10000000LL * (1 + ((header >> 2) & 3)));
        info.SetMaxReportDelayNs(info.GetSamplingPeriodNs() * ((header >> 4) & 3));
        info.SetSensorState(true);
        for (int32_t id : {1, 2}) {
            if ((header & id) != 0) {
                clients.UpdateSensorInfo(id, pid, info);
            }
        }
        channels.push_back(channel);
    }
    size_t at = CHANNELS;
    bool pending = false;
    while (at + 17 <= size) {
        uint8_t control = data[at];
        SensorData event {};
        std::memcpy(&event.sensorTypeId, data + at + 1, 4);
        std::memcpy(&event.mode, data + at + 5, 4);
        std::memcpy(&event.dataLen, data + at + 9, 4);
        std::memcpy(&event.timestamp, data + at + 13, 4);
        at += 17;
        if ((control & 1) != 0) {
            Fill(channels[((control >> 1) & 3) % CHANNELS]);
        }
        if ((control & 8) != 0) {
            for (const auto& channel : channels) {
                Drain(channel);
            }
        }
        {
            std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
            callback->ReportEventCallback(&event, callback);
        }
        pending = true;
        if ((control & 16) != 0) {
            processer->ProcessEvents(callback);
            pending = false;
        }
    }
    if (pending) {
        processer->ProcessEvents(callback);
    }
    for (int i = 0; i < CHANNELS; ++i) {
        // The cache holds one record per sensor, keyed by its own id.
        for (const auto& [id, record] : channels[i]->GetDataCacheBuf()) {
            if (record.sensorTypeId != id) {
                abort();
            }
        }
        Drain(channels[i]);
        int32_t pid = FIRST_PID + i;
        clients.RemoveSubscriber(1, static_cast<uint32_t>(pid));
        clients.RemoveSubscriber(2, static_cast<uint32_t>(pid));
        clients.DestroySensorChannel(pid);
    }
    return 0;
}

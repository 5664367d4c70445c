// CreateSensorBasicChannel with fuzzer requests (items of fuzz_parcel.h):
// either the channel takes one packet socket and can send on it, or it
// keeps nothing; no descriptor of the request stays open.
#include <cstdlib>

#include "fuzz_parcel.h"
#include "sensor_basic_data_channel.h"
#include "sensor_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int before = sensor_fuzz::OpenFdCount();
    {
        MIVO::sptr<MIVO::Sensors::SensorBasicDataChannel> channel(new MIVO::Sensors::SensorBasicDataChannel());
        MIVO::MessageParcel request;
        sensor_fuzz::FillParcel(request, data, size);
        int32_t result = channel->CreateSensorBasicChannel(request);
        if (result == 0) {
            MIVO::Sensors::SensorData record {};
            // The peer end went with the request, so the send fails, but it
            // must not crash.
            if (channel->GetSendDataFd() < 0) {
                abort();
            }
            channel->SendData(&record, sizeof(record));
        } else if (channel->GetSendDataFd() >= 0) {
            abort();
        }
    }
    if (sensor_fuzz::OpenFdCount() != before) {
        abort();
    }
    return 0;
}

// The interface's parcel forms and the simulator's configuration.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_config.h"
#include "v2_0/isensor_interface.h"
#include "zoqa/zoqa_object.h"

namespace {

using namespace MIVO;
using namespace MIVO::ZOQA::Sensor::V2_0;

// Writes a list and an event, reads them back and compares fields. The values differ from the
// defaults or from each other where a swapped or skipped field should show up.
TEST(SensorParcelTest, RecordsSurviveTheParcel)
{
    YorxSensorInformation info = sensor_sim::DefaultSensor(268);
    info.fifoMaxEventCount = 9;
    std::vector<YorxSensorInformation> list = {sensor_sim::DefaultSensor(1), info};
    MessageParcel parcel;
    ASSERT_TRUE(YorxSensorInformationListMarshalling(parcel, list));
    // Starting with an unrelated record shows that reading replaces the list: a reader that
    // appended would give 3 entries, not 2.
    std::vector<YorxSensorInformation> back = {sensor_sim::DefaultSensor(5)};
    ASSERT_TRUE(YorxSensorInformationListUnmarshalling(parcel, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].sensorId, 268);
    EXPECT_EQ(back[1].sensorName, "sim_sensor_268");
    EXPECT_EQ(back[1].fifoMaxEventCount, 9u);
    EXPECT_EQ(back[1].maxDelay, 1000000000);

    YorxSensorEvents event;
    event.sensorId = 12;
    event.timestamp = -5;
    event.mode = 3;
    event.data = {1, 2, 3, 4, 5};
    event.dataLen = 64;  // the hardware's own field, kept as sent
    MessageParcel eventParcel;
    ASSERT_TRUE(YorxSensorEventsBlockMarshalling(eventParcel, event));
    YorxSensorEvents read;
    ASSERT_TRUE(YorxSensorEventsBlockUnmarshalling(eventParcel, read));
    EXPECT_EQ(read.data, event.data);
    EXPECT_EQ(read.dataLen, 64u);
    EXPECT_EQ(read.timestamp, -5);
    EXPECT_EQ(read.mode, 3);
}

// Checks that damaged input makes the readers return false and that a failed list read leaves no
// records behind.
TEST(SensorParcelTest, CutAndOversizedParcelsDoNotRead)
{
    MessageParcel huge;
    huge.WriteUint32(MAX_SENSOR_INFO_COUNT + 1);
    std::vector<YorxSensorInformation> list;
    EXPECT_FALSE(YorxSensorInformationListUnmarshalling(huge, list));

    MessageParcel full;
    ASSERT_TRUE(YorxSensorInformationListMarshalling(full, {sensor_sim::DefaultSensor(1), sensor_sim::DefaultSensor(2)}));
    // The cuts end at three different places: 2 bytes stop inside the 4-byte count, 20 bytes stop
    // inside the first record, and the full size less 4 loses the last word of the second record,
    // after the first has been read whole.
    for (size_t cut : {size_t(2), size_t(20), full.GetDataSize() - 4}) {
        MessageParcel shorter;
        shorter.WriteBuffer(reinterpret_cast<const void*>(full.GetData()), cut);
        // Refilled on each pass, so an empty list afterwards is the work of this call and not left
        // over from the one before.
        list = {sensor_sim::DefaultSensor(9)};
        EXPECT_FALSE(YorxSensorInformationListUnmarshalling(shorter, list)) << cut;
        EXPECT_TRUE(list.empty());
    }
    // Writes the event's fields by hand in the marshalling order, up to the length word of the
    // data vector. If that order changes, this has to follow or the test fails for another reason.
    MessageParcel event;
    event.WriteInt32(1);
    event.WriteInt32(1);
    event.WriteInt64(1);
    event.WriteUint32(0);
    event.WriteInt32(0);
    event.WriteUint32(1000000);  // a vector longer than the parcel
    YorxSensorEvents read;
    EXPECT_FALSE(YorxSensorEventsBlockUnmarshalling(event, read));
}

// Spells the descriptors out because they serve as the interface token. Two processes with
// different strings would refuse each other's requests.
TEST(SensorParcelTest, DescriptorsAndLocalCasts)
{
    EXPECT_EQ(ISensorInterface::GetDescriptor(), u"mivo.zoqa.sensor.v2_0.ISensorInterface");
    EXPECT_EQ(ISensorCallback::GetDescriptor(), u"mivo.zoqa.sensor.v2_0.ISensorCallback");
    // No in-process implementation is loaded.
    EXPECT_EQ(ISensorInterface::Get(true), nullptr);
}

TEST(SimConfigTest, SensorLists)
{
    struct Case {
        const char* text;
        bool ok;
        size_t count;
        int32_t last;
    };
    // The last id checks the order as well as the count: "1-3,268" expands to 1, 2, 3, 268. A
    // leading minus is a sign, so "-1" is one id, while a falling range, an empty item and a range
    // above the 100000 limit are errors.
    const std::vector<Case> cases = {
        {"1,12", true, 2, 12}, {"1-250", true, 250, 250}, {"5", true, 1, 5}, {"1-3,268", true, 4, 268},
        {"-1", true, 1, -1},   {"", false, 0, 0},         {"3-1", false, 0, 0}, {"1,,2", false, 0, 0},
        {"x", false, 0, 0},    {"1-200000", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> ids;
        std::string error;
        EXPECT_EQ(sensor_sim::ParseSensorList(c.text, ids, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ids.size(), c.count) << c.text;
            EXPECT_EQ(ids.back(), c.last) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

// Parses one text with every directive, then a set of bad lines one at a time.
TEST(SimConfigTest, Directives)
{
    sensor_sim::SimConfig config;
    std::string error;
    ASSERT_TRUE(sensor_sim::ParseConfig("# comment\n"
                                        "sensor 7 name=seven vendor=v min=2000000 max=3000000\n"
                                        "event 7 delay=10 ts=99 len=16 mode=1 floats=0.5,-1.5\n"
                                        "event 7 bytes=00ff\n"
                                        "event 7\n"
                                        "fail SetBatch -3 2\n"
                                        "fail Enable -4 0\n"
                                        "exit-after 5\n",
                                        config, error))
        << error;
    ASSERT_EQ(config.sensors.size(), 1u);
    EXPECT_EQ(config.sensors[0].sensorName, "seven");
    EXPECT_EQ(config.sensors[0].minDelay, 2000000);
    const auto& script = config.scripts[7];
    // Stops the test on a wrong size, which also covers a missing script, since operator[] above
    // would have created an empty one.
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script[0].delayMs, 10);
    EXPECT_EQ(script[0].event.timestamp, 99);
    EXPECT_TRUE(script[0].hasTimestamp);
    // len sets dataLen only: it is 16 here while the data holds just the 8 bytes of two floats.
    EXPECT_EQ(script[0].event.dataLen, 16u);
    ASSERT_EQ(script[0].event.data.size(), 8u);
    // The second float starts at byte 4. It is copied out because a byte vector need not be
    // aligned for a float.
    float second = 0;
    memcpy(&second, script[0].event.data.data() + 4, 4);
    EXPECT_EQ(second, -1.5f);
    EXPECT_EQ(script[1].event.data, (std::vector<uint8_t>{0x00, 0xff}));
    // Without len, the length follows the data: "00ff" is 2 bytes.
    EXPECT_EQ(script[1].event.dataLen, 2u);
    EXPECT_TRUE(script[2].event.data.empty());
    EXPECT_EQ(config.faults["SetBatch"].code, -3);
    EXPECT_EQ(config.faults["SetBatch"].remaining, 2);
    // A count of 0 in the file is stored as -1, the mark for failing every call.
    EXPECT_EQ(config.faults["Enable"].remaining, -1);
    EXPECT_EQ(config.exitAfterSeconds, 5);

    for (const char* bad : {"sensor x", "event 1 floats=1,,2", "event 1 bytes=0", "event 1 bytes=zz",
                            "fail Launch 1", "fail Enable x", "exit-after -1", "bogus", "sensor 1 colour=red",
                            "event 1 delay=-5"}) {
        sensor_sim::SimConfig other;
        EXPECT_FALSE(sensor_sim::ParseConfig(std::string("\n") + bad, other, error)) << bad;
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

}  // namespace

/*
 * Exercises the parcel records, the data channel, the event ring, the stream session and the
 * permission table using real sockets and parcels in one process. The record tests compare bytes
 * and sizes as well as values, so a change of wire form shows up even when both directions agree.
 * The channel tests also compare the number of open descriptors before and after, which catches a
 * leak or a double close that return codes would not reveal.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "active_info.h"
#include "message_parcel.h"
#include "permission_util.h"
#include "report_data_callback.h"
#include "sensor.h"
#include "sensor_basic_data_channel.h"
#include "stream_session.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

// The directory stream's own descriptor is counted too, but equally in every call, so two results
// can be compared. The entries "." and ".." are skipped by their first character.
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

// A complete, valid record; tests change just the fields they are about.
Sensor SampleSensor()
{
    Sensor sensor;
    sensor.SetSensorId(1);
    sensor.SetSensorTypeId(1);
    sensor.SetSensorName("sensor_test");
    sensor.SetVendorName("default");
    sensor.SetFirmwareVersion("1.0.0");
    sensor.SetHardwareVersion("1.0.0");
    sensor.SetMaxRange(9999.0f);
    sensor.SetResolution(0.000001f);
    sensor.SetPower(23.0f);
    sensor.SetMinSamplePeriodNs(100000000);
    sensor.SetMaxSamplePeriodNs(1000000000);
    sensor.SetFifoMaxEventCount(5);
    sensor.SetFlags(Sensor::SENSOR_FLAG_ON_CHANGE);
    return sensor;
}

TEST(SensorRecordTest, RoundTripsAndRefusesEveryTruncation)
{
    Parcel parcel;
    Sensor sensor = SampleSensor();
    ASSERT_TRUE(sensor.Marshalling(parcel));
    auto back = Sensor::Unmarshalling(parcel);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, sensor);
    // The record takes 8 + 16 + 12 + 12 + 12 + 36 = 96 bytes, so the cuts run from 0 to 92 in
    // steps of one 4-byte parcel unit. Each cut loses at least the last field and must give null,
    // not a partly filled sensor.
    for (size_t size = 0; size < parcel.GetDataSize(); size += 4) {
        Parcel cut;
        cut.WriteBuffer(reinterpret_cast<const void*>(parcel.GetData()), size);
        EXPECT_EQ(Sensor::Unmarshalling(cut), nullptr) << size;
    }
}

// The wire form, pinned field by field, and the size a writer reserves.
TEST(SensorRecordTest, MarshallingWritesEachFieldInOrderAndItsSize)
{
    // Names of every length modulo 4, empty included, hit each padding.
    for (size_t length = 0; length <= 8; ++length) {
        Sensor sensor = SampleSensor();
        // Lengths 3 and 4 lie on either side of a padding step: 4 + 4 = 8 bytes against 4 + 8 =
        // 12. The vendor name runs the opposite way, so both texts change in each round.
        sensor.SetSensorName(std::string(length, 'n'));
        sensor.SetVendorName(std::string(8 - length, 'v'));
        sensor.SetHardwareVersion("");
        // The sample has 1 for both id and type; a different type makes a swap of the two visible.
        sensor.SetSensorTypeId(7);
        // Written one field at a time, so equal bytes show that the two blocks in Marshalling
        // match separate writes.
        Parcel reference;
        reference.WriteInt32(sensor.GetSensorId());
        reference.WriteInt32(sensor.GetSensorTypeId());
        reference.WriteString(sensor.GetSensorName());
        reference.WriteString(sensor.GetVendorName());
        reference.WriteString(sensor.GetFirmwareVersion());
        reference.WriteString(sensor.GetHardwareVersion());
        reference.WriteFloat(sensor.GetMaxRange());
        reference.WriteFloat(sensor.GetResolution());
        reference.WriteFloat(sensor.GetPower());
        reference.WriteInt64(sensor.GetMinSamplePeriodNs());
        reference.WriteInt64(sensor.GetMaxSamplePeriodNs());
        reference.WriteInt32(sensor.GetFifoMaxEventCount());
        reference.WriteUint32(sensor.GetFlags());
        Parcel parcel;
        ASSERT_TRUE(sensor.Marshalling(parcel));
        // Has to stop the test on a mismatch, because memcmp below reads this many bytes from both
        // parcels.
        ASSERT_EQ(parcel.GetDataSize(), reference.GetDataSize()) << length;
        EXPECT_EQ(memcmp(reinterpret_cast<const void*>(parcel.GetData()),
                         reinterpret_cast<const void*>(reference.GetData()), parcel.GetDataSize()),
                  0)
            << length;
        EXPECT_EQ(sensor.MarshalledSize(), parcel.GetDataSize()) << length;
    }
}

TEST(SensorRecordTest, RefusesOverlongNames)
{
    Parcel parcel;
    Sensor sensor = SampleSensor();
    sensor.SetVendorName(std::string(Sensor::MAX_TEXT_LENGTH + 1, 'v'));
    // Writing succeeds even though the name is one character over the limit; the refusal comes
    // from the reader.
    ASSERT_TRUE(sensor.Marshalling(parcel));
    EXPECT_EQ(Sensor::Unmarshalling(parcel), nullptr);
}

TEST(ActiveInfoTest, RoundTrips)
{
    Parcel parcel;
    ASSERT_TRUE(ActiveInfo(42, 1, 200000000, 0).Marshalling(parcel));
    auto back = ActiveInfo::Unmarshalling(parcel);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPid(), 42);
    EXPECT_EQ(back->GetSensorId(), 1);
    EXPECT_EQ(back->GetSamplingPeriodNs(), 200000000);
    // The first read used up the whole record, so a second one finds no data and returns null.
    EXPECT_EQ(ActiveInfo::Unmarshalling(parcel), nullptr);
}

// A client's channel handed over in a parcel, as the request carries it.
TEST(DataChannelTest, RecordsSentByTheServiceReachTheClient)
{
    int before = OpenFdCount();
    {
        // The block ends the lives of both channels, so their destructors have closed everything
        // before the final count.
        sptr<SensorBasicDataChannel> client(new SensorBasicDataChannel());
        ASSERT_EQ(client->CreateSensorBasicChannel(), 0);
        sptr<SensorBasicDataChannel> service(new SensorBasicDataChannel());
        {
            // The parcel is gone before anything is sent, which shows that the service's end does
            // not depend on it.
            MessageParcel data;
            ASSERT_TRUE(client->SendToBinder(data));
            ASSERT_EQ(service->CreateSensorBasicChannel(data), 0);
        }
        SensorData records[2] {};
        records[0].sensorTypeId = 1;
        records[1].sensorTypeId = 14;
        ASSERT_EQ(service->SendData(records, sizeof(records)), 0);
        SensorData got[4] {};
        // One packet of 2 * 96 = 192 bytes comes back although the buffer has room for four
        // records; the result is the packet's length, not the buffer's.
        ASSERT_EQ(client->ReceiveData(got, sizeof(got)), static_cast<ssize_t>(sizeof(records)));
        EXPECT_EQ(got[1].sensorTypeId, 14);
        // 0 means nothing is waiting; a vanished peer would give -1.
        EXPECT_EQ(client->ReceiveData(got, sizeof(got)), 0);
    }
    EXPECT_EQ(OpenFdCount(), before);
}

TEST(DataChannelTest, FullSocketIsReportedNotWaitedFor)
{
    sptr<SensorBasicDataChannel> client(new SensorBasicDataChannel());
    // The smallest allowed buffer fills after few records, since nothing reads the other end.
    ASSERT_EQ(client->CreateSensorBasicChannel(SensorBasicDataChannel::MIN_BUFFER_SIZE), 0);
    SensorData record {};
    int32_t result = 0;
    // The bound makes the test fail instead of looping forever if the socket never reports that it
    // is full.
    for (int i = 0; i < 10000 && result == 0; ++i) {
        result = client->SendData(&record, sizeof(record));
    }
    EXPECT_EQ(result, SensorBasicDataChannel::ERR_SEND_AGAIN);
    client->DestroySensorDataChannel();
    EXPECT_EQ(client->SendData(&record, sizeof(record)), SensorBasicDataChannel::ERR_CHANNEL_CLOSED);
    // The channel is closed by now, yet the bad argument is reported, because SendData checks its
    // arguments first.
    EXPECT_EQ(client->SendData(nullptr, 1), SensorBasicDataChannel::ERR_BAD_ARGUMENT);
}

TEST(DataChannelTest, BadTransfersAreRefusedAndTheirDescriptorsClosed)
{
    int stream[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
    int packet[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, packet), 0);
    // Each row spoils one thing and keeps the rest valid, so the expected code shows which check
    // refused it. The last row passes a real, open socket that fails only on its type.
    struct Case {
        const char* what;
        int32_t magic;
        int32_t size;
        int fd;
        int32_t result;
    } cases[] = {
        {"wrong magic", 0x1234, 32768, packet[0], SensorBasicDataChannel::ERR_CHANNEL_FIELDS},
        {"size too small", 0x53444331, 100, packet[0], SensorBasicDataChannel::ERR_CHANNEL_FIELDS},
        {"size too big", 0x53444331, 1 << 24, packet[0], SensorBasicDataChannel::ERR_CHANNEL_FIELDS},
        {"no descriptor", 0x53444331, 32768, -1, SensorBasicDataChannel::ERR_CHANNEL_FD},
        {"stream socket", 0x53444331, 32768, stream[0], SensorBasicDataChannel::ERR_CHANNEL_FD},
    };
    int before = OpenFdCount();
    for (const auto& c : cases) {
        sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
        MessageParcel data;
        data.WriteInt32(c.magic);
        data.WriteInt32(c.size);
        // The row with -1 writes no descriptor at all, so reading one from the parcel must fail.
        if (c.fd >= 0) {
            data.WriteFileDescriptor(c.fd);
        }
        EXPECT_EQ(channel->CreateSensorBasicChannel(data), c.result) << c.what;
        EXPECT_EQ(channel->GetSendDataFd(), -1) << c.what;
    }
    // The four sockets made above are still open, so an equal count shows that the refused
    // transfers neither leaked a descriptor nor closed one of these.
    EXPECT_EQ(OpenFdCount(), before);
    for (int fd : {stream[0], stream[1], packet[0], packet[1]}) {
        close(fd);
    }
}

TEST(EventRingTest, FullRingOverwritesTheOldestAndKeepsTheCount)
{
    sptr<ReportDataCallback> ring(new ReportDataCallback());
    // The last six events overwrite slots 0 to 5, which held timestamps 0 to 5. Both positions
    // therefore end at 6, and the oldest event kept has timestamp 6.
    for (int i = 0; i < CIRCULAR_BUF_LEN + 6; ++i) {
        SensorData event {};
        event.timestamp = i;
        ASSERT_EQ(ring->ReportEventCallback(&event, ring), 0);
    }
    CircularEventBuf& buf = ring->GetEventData();
    EXPECT_EQ(buf.eventNum, CIRCULAR_BUF_LEN);
    EXPECT_EQ(buf.writePosition, 6);
    EXPECT_EQ(buf.readPos, 6);
    // Read in order from the read position: the oldest kept event first.
    for (int k = 0; k < CIRCULAR_BUF_LEN; ++k) {
        EXPECT_EQ(buf.circularBuf[(buf.readPos + k) % CIRCULAR_BUF_LEN].timestamp, k + 6);
    }
    // 22 is SR_INVALID_INPUT, returned before the ring is touched.
    EXPECT_EQ(ring->ReportEventCallback(nullptr, ring), 22);
}

TEST(StreamSessionTest, SendsHeaderAndBodyAndNothingAfterClose)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The session now owns fds[0], so the test itself closes only fds[1].
    auto session = std::make_shared<Sensors::StreamSession>("", fds[0], 10001, 4321);
    EXPECT_EQ(session->GetPid(), 4321);
    EXPECT_EQ(session->GetSharedPtr(), session);
    Sensors::NetPacket packet(7);
    ASSERT_TRUE(packet.Write<int32_t>(0x01020304));
    ASSERT_TRUE(session->SendMsg(packet));
    char bytes[64];
    // 12 bytes of header plus the 4-byte body.
    ASSERT_EQ(recv(fds[1], bytes, sizeof(bytes), 0), 16);
    // A client splits the stream with the transport's own reader.
    ::StreamBuffer* received = StreamBufferCreate();
    ASSERT_TRUE(StreamBufferWriteChar(received, bytes, 16));
    struct Seen {
        int32_t msgId = 0;
        int32_t body = 0;
        int count = 0;
    } seen;
    ASSERT_EQ(ReadClientPackets(received, &seen,
                                [](const void* stream, const ::NetPacket* got) -> int32_t {
                                    auto* out = static_cast<Seen*>(const_cast<void*>(stream));
                                    out->msgId = got->msgId;
                                    memcpy(&out->body, StreamBufferData(got->buffer), sizeof(out->body));
                                    ++out->count;
                                    // The callback has to free each packet's buffer; the stream
                                    // buffer it was split from is freed separately below.
                                    StreamBufferDelete(got->buffer);
                                    return 0;
                                }),
              0);
    StreamBufferDelete(received);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.msgId, 7);
    EXPECT_EQ(seen.body, 0x01020304);
    // A body that cannot fit one packet is refused before anything is sent.
    Sensors::NetPacket big(8);
    // Header and body together come to MAX_PACKET_BUF_SIZE + 1 bytes. The append itself succeeds,
    // so the refusal comes from the size check in SendMsg.
    std::vector<char> filler(MAX_PACKET_BUF_SIZE - sizeof(PacketHeader) + 1, 'x');
    ASSERT_TRUE(big.Write(filler.data(), filler.size()));
    EXPECT_FALSE(session->SendMsg(big));
    // The session is still open, so -1 means that no byte was queued. Without MSG_DONTWAIT the
    // call would wait for data that never comes.
    EXPECT_EQ(recv(fds[1], bytes, sizeof(bytes), MSG_DONTWAIT), -1);
    session->Close();
    EXPECT_EQ(session->GetFd(), -1);
    EXPECT_FALSE(session->SendMsg(packet));
    // The peer sees the end of the stream: the descriptor really closed.
    EXPECT_EQ(recv(fds[1], bytes, sizeof(bytes), 0), 0);
    close(fds[1]);
}

TEST(PermissionTableTest, SensorTypesAndTheirPermissions)
{
    // Types 265 and 266 share one permission. 14 and -1 are outside the table and must give an
    // empty name, which CheckSensorPermission treats as needing no permission.
    struct Case {
        int32_t type;
        const char* permission;
    } cases[] = {{1, "mivo.permission.ACCELEROMETER"}, {2, "mivo.permission.GYROSCOPE"},
                 {265, "mivo.permission.ACTIVITY_MOTION"}, {266, "mivo.permission.ACTIVITY_MOTION"},
                 {278, "mivo.permission.READ_HEALTH_DATA"}, {14, ""}, {-1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(PermissionUtil::SensorPermission(c.type), c.permission) << c.type;
    }
}

}  // namespace

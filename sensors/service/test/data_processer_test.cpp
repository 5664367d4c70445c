// The data thread's cycle on real channels: down-sampling, batching, the
// on-change path, the retry cache and the ring's wrap-around.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "fifo_cache_data.h"
#include "flush_info_record.h"
#include "i_sensor_zoqa_connection.h"
#include "sensor_data_processer.h"
#include "sensors_errors.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

// Periods and delays are handed to the registry in nanoseconds, so 10 * MS stands for 10 ms.
constexpr int64_t MS = 1000000;

// The value-initialised struct leaves the payload at zero. The tests use the timestamp as an
// event's label: the lists {1, 4, 7} and {2, 3} name events by it. Mode 0 takes the down-sampling
// and batching path, while a mode containing bit 2 is sent at once.
SensorData Event(int32_t sensorId, int64_t timestamp, int32_t mode = 0)
{
    SensorData data {};
    data.sensorTypeId = sensorId;
    data.timestamp = timestamp;
    data.mode = mode;
    data.dataLen = 12;
    return data;
}

// One client process of the registry with its own channel and a
// subscription; gone at the end.
struct Client {
    int32_t sensorId;
    int32_t pid;
    sptr<SensorBasicDataChannel> channel = new SensorBasicDataChannel();

    // The member initialiser has already made the channel, so the body can open it, activate it,
    // store it under the pid and add the subscription last. Uid and token are both 20000 + pid, so
    // clients with different pids never share an identity. The checks are EXPECT because gtest's
    // ASSERT macros return from the function and cannot be used in a constructor.
    Client(int32_t sensor, int32_t clientPid, int64_t periodNs, int64_t delayNs,
           int32_t bufferSize = SensorBasicDataChannel::DEFAULT_BUFFER_SIZE)
        : sensorId(sensor), pid(clientPid)
    {
        EXPECT_EQ(channel->CreateSensorBasicChannel(bufferSize), 0);
        channel->SetSensorStatus(true);
        ClientInfo& clients = ClientInfo::GetInstance();
        EXPECT_TRUE(clients.UpdateAppThreadInfo(pid, 20000 + pid, 20000 + pid));
        EXPECT_TRUE(clients.UpdateSensorChannel(pid, channel));
        SensorBasicInfo info;
        info.SetSamplingPeriodNs(periodNs);
        info.SetMaxReportDelayNs(delayNs);
        info.SetSensorState(true);
        EXPECT_TRUE(clients.UpdateSensorInfo(sensorId, pid, info));
    }
    // The registry is a singleton that outlives the client. A subscription left here would still
    // count towards the sensor's best period, and so change the period count of later clients.
    ~Client()
    {
        ClientInfo::GetInstance().RemoveSubscriber(sensorId, static_cast<uint32_t>(pid));
        ClientInfo::GetInstance().DestroySensorChannel(pid);
    }
    // Sizes of the writes waiting on the channel, and their timestamps.
    std::vector<size_t> Writes(std::vector<int64_t>* timestamps = nullptr)
    {
        std::vector<size_t> sizes;
        std::vector<SensorData> buffer(64);
        ssize_t got = 0;
        while ((got = channel->ReceiveData(buffer.data(), buffer.size() * sizeof(SensorData))) > 0) {
            sizes.push_back(static_cast<size_t>(got));
            for (size_t i = 0; timestamps != nullptr && i < static_cast<size_t>(got) / sizeof(SensorData); ++i) {
                timestamps->push_back(buffer[i].timestamp);
            }
        }
        return sizes;
    }
};

class DataProcesserTest : public ::testing::Test {
protected:
    // The id doubles as the type id, so a sensor can be found under the value that Event puts in
    // sensorTypeId.
    std::unordered_map<int32_t, Sensor> SensorMap(std::initializer_list<int32_t> ids)
    {
        std::unordered_map<int32_t, Sensor> map;
        for (int32_t id : ids) {
            Sensor sensor;
            sensor.SetSensorId(id);
            sensor.SetSensorTypeId(id);
            map.emplace(id, sensor);
        }
        return map;
    }

    // Stores the events and runs one cycle.
    void Cycle(const sptr<SensorDataProcesser>& processer, const std::vector<SensorData>& events)
    {
        {
            // The callback writes into the shared ring, so the events are stored under the data
            // mutex. The inner block releases it before ProcessEvents runs.
            std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
            // The copy gives the callback a modifiable event, but it lives for one iteration. The
            // test relies on the callback having stored the contents by the time it returns.
            for (SensorData event : events) {
                ASSERT_EQ(callback_->ReportEventCallback(&event, callback_), 0);
            }
        }
        // A failed ASSERT leaves this helper, not the test that called it, so the caller's own
        // checks still run afterwards.
        ASSERT_EQ(processer->ProcessEvents(callback_), SR_OK);
    }

    // gtest builds a new fixture object for each test, so each test starts with its own callback
    // and ring. The cases of DownSamplingAndBatching share one.
    sptr<ReportDataCallback> callback_ = new ReportDataCallback();
};

TEST_F(DataProcesserTest, DownSamplingAndBatching)
{
    struct Case {
        const char* what;
        int64_t periodNs;  // the channel's; the hardware's best is its own
        int64_t delayNs;
        int32_t mode;
        int events;
        // Bytes of each write in order, so one entry of 384 and four entries of 96 tell a batch
        // from single sends although both carry four records.
        std::vector<size_t> writes;
        std::vector<int64_t> timestamps;
    };
    // A second, faster subscriber sets the best period to 10 ms.
    const Case cases[] = {
        {"period count 3 sends events 1, 4, 7", 30 * MS, 0, 0, 8, {96, 96, 96}, {1, 4, 7}},
        {"period count 1 and FIFO count 4: first event is bookkeeping, then one batch", 10 * MS, 40 * MS, 0, 6,
         {384}, {2, 3, 4, 5}},
        {"mode bit 2 goes out at once", 30 * MS, 40 * MS, 2, 3, {96, 96, 96}, {1, 2, 3}},
        {"mode 6 has bit 2 as well", 30 * MS, 40 * MS, 6, 2, {96, 96}, {1, 2}},
    };
    // Raised before use, so the cases run on sensors 701 to 704, with pids such as 30701 and
    // 31701. No case meets the subscriptions of another.
    int32_t sensorId = 700;
    for (const auto& c : cases) {
        ++sensorId;
        sptr<SensorDataProcesser> processer = new SensorDataProcesser(SensorMap({sensorId}));
        // With a best period of 10 ms, a 30 ms channel has period count 30 / 10 = 3, and a 40 ms
        // delay at 10 ms gives FIFO count 40 / 10 = 4. In the second case event 1 opens the
        // bookkeeping, 2 to 5 fill the batch, and 6 stays waiting.
        Client fast(sensorId, 30000 + sensorId, 10 * MS, 0);
        Client client(sensorId, 31000 + sensorId, c.periodNs, c.delayNs);
        std::vector<SensorData> events;
        for (int i = 1; i <= c.events; ++i) {
            events.push_back(Event(sensorId, i, c.mode));
        }
        Cycle(processer, events);
        std::vector<int64_t> timestamps;
        EXPECT_EQ(client.Writes(&timestamps), c.writes) << c.what;
        EXPECT_EQ(timestamps, c.timestamps) << c.what;
        // The fast client has period count 1 and no delay, so it gets one write per event whatever
        // the other client asked for.
        EXPECT_EQ(fast.Writes().size(), static_cast<size_t>(c.events)) << c.what;
    }
}

TEST_F(DataProcesserTest, RingWrapsFrom1023ToZero)
{
    const int32_t sensorId = 720;
    sptr<SensorDataProcesser> processer = new SensorDataProcesser(SensorMap({sensorId}));
    Client client(sensorId, 32000, 10 * MS, 0);
    CircularEventBuf& ring = callback_->GetEventData();
    {
        std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
        // Equal positions with a count of zero describe an empty ring whose next slot is the last
        // one. Event 1 goes into slot 1023 and event 2 into slot 0, which leaves the read position
        // at 1.
        ring.readPos = 1023;
        ring.writePosition = 1023;
        ring.eventNum = 0;
    }
    Cycle(processer, {Event(sensorId, 1), Event(sensorId, 2)});
    std::vector<int64_t> timestamps;
    client.Writes(&timestamps);
    EXPECT_EQ(timestamps, (std::vector<int64_t> {1, 2}));
    EXPECT_EQ(ring.readPos, 1);
    EXPECT_EQ(ring.eventNum, 0);
}

TEST_F(DataProcesserTest, InactiveChannelGetsNothingAndKeepsItsCounters)
{
    const int32_t sensorId = 730;
    sptr<SensorDataProcesser> processer = new SensorDataProcesser(SensorMap({sensorId}));
    Client fast(sensorId, 33000, 10 * MS, 0);
    Client client(sensorId, 33001, 30 * MS, 0);
    Cycle(processer, {Event(sensorId, 1)});
    EXPECT_EQ(client.Writes().size(), 1u);
    client.channel->SetSensorStatus(false);
    // Had these two events been counted, event 4 would have been the third after event 1 and would
    // have been sent. Events 4 and 5 are skipped and 6 goes out, which shows that the count stood
    // still.
    Cycle(processer, {Event(sensorId, 2), Event(sensorId, 3)});
    EXPECT_TRUE(client.Writes().empty());
    client.channel->SetSensorStatus(true);
    // The counter did not move while inactive: two more events, the third
    // after the first is sent.
    Cycle(processer, {Event(sensorId, 4), Event(sensorId, 5), Event(sensorId, 6)});
    std::vector<int64_t> timestamps;
    client.Writes(&timestamps);
    EXPECT_EQ(timestamps, (std::vector<int64_t> {6}));
}

TEST_F(DataProcesserTest, FullChannelGetsTheCachedRecordBeforeTheNextOne)
{
    const int32_t sensorId = 740;
    sptr<SensorDataProcesser> processer = new SensorDataProcesser(SensorMap({sensorId}));
    // The smallest buffer lets the filling loop reach a failed send after few records.
    Client client(sensorId, 34000, 10 * MS, 0, SensorBasicDataChannel::MIN_BUFFER_SIZE);
    // Fill the socket until a send fails.
    SensorData filler = Event(-1, 0);
    int sent = 0;
    // The limit ends the loop even if no send fails, and the assertion after it then stops the
    // test. Failed sends are not counted, so sent is the number of records really in the socket.
    while (client.channel->SendData(&filler, sizeof(filler)) == SR_OK && sent < 10000) {
        ++sent;
    }
    ASSERT_LT(sent, 10000);
    Cycle(processer, {Event(sensorId, 1)});
    ASSERT_EQ(client.channel->GetDataCacheBuf().size(), 1u);
    EXPECT_EQ(client.channel->GetDataCacheBuf().at(sensorId).timestamp, 1);
    // Still full: the newer event replaces the cached one, at most one kept.
    Cycle(processer, {Event(sensorId, 2)});
    ASSERT_EQ(client.channel->GetDataCacheBuf().size(), 1u);
    EXPECT_EQ(client.channel->GetDataCacheBuf().at(sensorId).timestamp, 2);

    std::vector<int64_t> drained;
    client.Writes(&drained);
    // Exactly the fillers come out, so neither event 1 nor event 2 reached the socket while it was
    // full.
    EXPECT_EQ(drained.size(), static_cast<size_t>(sent));
    // With room again, the cached event 2 is sent ahead of event 3 and the cache empties. Event 1
    // was overwritten in the cache and is lost.
    Cycle(processer, {Event(sensorId, 3)});
    std::vector<int64_t> timestamps;
    client.Writes(&timestamps);
    EXPECT_EQ(timestamps, (std::vector<int64_t> {2, 3}));
    EXPECT_TRUE(client.channel->GetDataCacheBuf().empty());
}

TEST_F(DataProcesserTest, GoneChannelsAreDroppedAndUnknownSensorsAreContinuous)
{
    const int32_t sensorId = 750;
    // Sensor 750 is unknown to this processer: handled as continuous.
    sptr<SensorDataProcesser> processer = new SensorDataProcesser(SensorMap({1}));
    // Held by pointer so that the client can be destroyed in mid-test, while the processer that
    // has already served its channel lives on.
    auto first = std::make_unique<Client>(sensorId, 35000, 10 * MS, 0);
    Cycle(processer, {Event(sensorId, 1, 2)});
    EXPECT_EQ(first->Writes().size(), 1u);
    first.reset();
    Client second(sensorId, 35001, 10 * MS, 0);
    Cycle(processer, {Event(sensorId, 2), Event(sensorId, 3)});
    std::vector<int64_t> timestamps;
    second.Writes(&timestamps);
    EXPECT_EQ(timestamps, (std::vector<int64_t> {2, 3}));
}

TEST(FifoCacheDataTest, ChannelIsHeldWeakly)
{
    sptr<FifoCacheData> cache = new FifoCacheData();
    EXPECT_EQ(cache->GetChannel(), nullptr);
    sptr<SensorBasicDataChannel> channel = new SensorBasicDataChannel();
    cache->SetChannel(channel);
    cache->SetPeriodCount(3);
    cache->SetFifoCacheData({Event(1, 1)});
    // Resetting clears the period count and the stored events but keeps the channel.
    cache->InitFifoCache();
    EXPECT_EQ(cache->GetPeriodCount(), 0u);
    EXPECT_TRUE(cache->GetFifoCacheData().empty());
    EXPECT_EQ(cache->GetChannel(), channel);
    // This drops the last strong reference. The cache does not keep the channel alive, so its
    // getter now returns null.
    channel = nullptr;
    EXPECT_EQ(cache->GetChannel(), nullptr);
}

TEST(FlushInfoRecordTest, RecordsAndClearsOldestFirst)
{
    FlushInfoRecord& record = FlushInfoRecord::GetInstance();
    const int32_t sensorId = 760;
    EXPECT_EQ(record.SetFlushInfo(sensorId, nullptr, true), SR_NULL_REMOTE);
    sptr<SensorBasicDataChannel> first = new SensorBasicDataChannel();
    sptr<SensorBasicDataChannel> second = new SensorBasicDataChannel();
    ASSERT_EQ(record.SetFlushInfo(sensorId, first, true), SR_OK);
    ASSERT_EQ(record.SetFlushInfo(sensorId, second, false), SR_OK);
    // This is a copy, so later changes to the record do not show in it. It has to be fetched again
    // after the clear below.
    auto infos = record.GetFlushInfo()[sensorId];
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_TRUE(infos[0].flushFromEnable);
    EXPECT_EQ(record.GetFlushChannelIndex(infos, second), 1);
    EXPECT_EQ(record.GetFlushChannelIndex(infos, nullptr), -1);
    EXPECT_TRUE(record.IsFlushChannelValid({first, second}, second));
    EXPECT_FALSE(record.IsFlushChannelValid({}, second));

    // A channel that went away matches a null channel.
    first = nullptr;
    // The record holds weak references. With first destroyed, entry 0 promotes to null and matches
    // the null argument, which found nothing while both channels were alive.
    EXPECT_EQ(record.GetFlushChannelIndex(record.GetFlushInfo()[sensorId], nullptr), 0);

    record.ClearFlushInfoItem(sensorId);
    infos = record.GetFlushInfo()[sensorId];
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].flushChannel.promote(), second);
    record.ClearFlushInfoItem(sensorId + 1);
    // Looked up with count, because operator[] on a map would create the very entry whose absence
    // is checked.
    EXPECT_EQ(record.GetFlushInfo().count(sensorId + 1), 0u);

    // A pid without a data channel records nothing.
    EXPECT_EQ(record.FlushProcess(sensorId, 0, 999999, false), -1);
    EXPECT_EQ(record.GetFlushInfo()[sensorId].size(), 1u);
}

}  // namespace

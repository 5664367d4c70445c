// The FFmpeg demuxer plug-in over real files made by ffmpeg: registration,
// selection, reading against FFmpeg's own stream copy, caching, pieces,
// DRM records and seeking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "demux_fixtures.h"
#include "ffmpeg_demuxer_plugin.h"
#include "ffmpeg_demuxer_plugin_peer.h"
#include "plugin/plugin_registry.h"
#include "vulog/testing/log_capture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace FFmpeg {

namespace {

using DemuxTesting::Fixture;
using DemuxTesting::OpenInput;
using DemuxTesting::ReadFileBytes;
using DemuxTesting::RunShell;
using DemuxTesting::ScratchPath;

// Four MiB, that is 4194304 bytes. Tests that pass this capacity expect result 0 for each packet,
// so it has to stay above the largest packet of the fixtures; a bigger packet would come back in
// pieces.
constexpr int32_t kLargeCapacity = 4 << 20;

// Matches by substring, so callers can give just the stable part of a message. Level 0 accepts a
// record of any level, while another value has to equal the record's level. When several texts are
// checked, the caller keeps the taken records in a variable, as a second Take would not return
// them again.
bool HasMessage(const std::vector<testing::LogRecord>& records, const std::string& text, int level = 0)
{
    for (const auto& record : records) {
        if (record.message.find(text) != std::string::npos && (level == 0 || record.level == level)) {
            return true;
        }
    }
    return false;
}

// The parser stand-in is on the loader's search path in every run but the
// one of the tests named WithoutParser.
bool ParserExpected()
{
    // An unset variable counts as a run with the parser; only the exact text "0" turns the
    // expectation off. The HEVC tests skip themselves by this answer, so a run set up the wrong
    // way fails instead of skipping.
    const char* value = std::getenv("MIVO_DEMUX_PARSER");
    return value == nullptr || std::string(value) != "0";
}

// What one ReadSample call left behind. The bytes are a copy, so they stay comparable after later
// reads, and the buffer is kept for tests that look at its metadata.
struct Sample {
    int32_t result = 0;
    int64_t pts = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> bytes;
    std::shared_ptr<Media::AVBuffer> buffer;
};

// Offers the full large capacity but fails each Write, so a read into it ends in a write error and
// not in a partial sample for lack of room.
class FailingMemory : public Media::AVMemory {
public:
    FailingMemory() : AVMemory(kLargeCapacity) {}
    int32_t Write(const uint8_t*, int32_t, int32_t) override { return -1; }
};

class DemuxerFixture : public ::testing::Test {
protected:
    void SetUp() override { DemuxTesting::QuietDebugLogs(true); }
    void TearDown() override { DemuxTesting::QuietDebugLogs(false); }

    // Can be called several times in one test: each call replaces the input and the plug-in, so
    // reading starts again at the beginning of the file with nothing selected. The function is
    // void because the ASSERT macros return without a value.
    void Open(const std::string& name)
    {
        std::string path = Fixture(name);
        ASSERT_FALSE(path.empty());
        input_ = OpenInput(path);
        ASSERT_NE(nullptr, input_);
        plugin_ = std::make_shared<FFmpegDemuxerPlugin>();
        ASSERT_EQ(0, plugin_->InitWithSource(reinterpret_cast<uintptr_t>(input_.get())));
    }

    // Uses a new buffer for each call, so nothing of an earlier sample can show up in the result.
    // The plug-in's result is only recorded here; checking it is left to the caller, since many
    // tests expect a partial result or an end of stream.
    Sample Read(uint32_t track, int32_t capacity = kLargeCapacity)
    {
        Sample sample;
        sample.buffer = Media::AVBuffer::CreateAVBuffer(capacity);
        sample.result = plugin_->ReadSample(track, sample.buffer);
        sample.pts = sample.buffer->pts_;
        sample.flags = sample.buffer->flag_;
        const uint8_t* data = sample.buffer->memory_->GetAddr();
        sample.bytes.assign(data, data + sample.buffer->memory_->GetSize());
        return sample;
    }

    // Every sample of the track until end of stream, pieces joined.
    std::vector<uint8_t> ReadAll(uint32_t track, int32_t capacity = kLargeCapacity, int* samples = nullptr)
    {
        std::vector<uint8_t> all;
        int count = 0;
        // The bound stops a run that would otherwise hang if end of stream were never reported,
        // for example with a capacity of 0, where each read stays partial.
        for (int guard = 0; guard < 100000; ++guard) {
            Sample sample = Read(track, capacity);
            if (sample.result != 0 && sample.result != kResultPartialSample) {
                ADD_FAILURE() << "track " << track << " result " << sample.result;
                break;
            }
            // End of stream is a successful read whose flags equal the end flag alone, so the
            // result has to be checked together with the flags. The loop leaves before that empty
            // sample can be counted.
            if (sample.result == 0 && sample.flags == kSampleFlagEos) {
                break;
            }
            all.insert(all.end(), sample.bytes.begin(), sample.bytes.end());
            // Only the piece that completes a packet has result 0. A packet of 2500 bytes read
            // with capacity 1000 arrives as 1000, 1000 and 500 bytes with two partial results and
            // one 0, and so adds one to the count.
            count += sample.result == 0 ? 1 : 0;
        }
        if (samples != nullptr) {
            *samples = count;
        }
        return all;
    }

    // FFmpeg's own stream copy of one stream, with extra ffmpeg options.
    std::vector<uint8_t> Reference(const std::string& name, const std::string& map, const std::string& options)
    {
        // The counter gives each reference of a test its own file name, such as ref_1 and ref_2.
        // With -nostdin ffmpeg cannot ask before replacing a file, so -y is needed in case the
        // name already exists.
        std::string out = ScratchPath("ref_" + std::to_string(++references_));
        // EXPECT and not ASSERT, because this function returns a value. If ffmpeg fails, the
        // failure is recorded here and the caller still goes on to compare whatever was read back.
        EXPECT_EQ(0, RunShell("ffmpeg -nostdin -loglevel error -y -i '" + Fixture(name) + "' -map " + map +
                              " -c copy " + options + " '" + out + "'"));
        return ReadFileBytes(out);
    }

    testing::LogCapture capture_;
    // Declared before plugin_ so that it is destroyed after it: the plug-in receives only the
    // address of this context, and ownership stays here.
    DemuxTesting::InputPtr input_;
    std::shared_ptr<FFmpegDemuxerPlugin> plugin_;
    int references_ = 0;
};

// Needs no media file: these tests build the plug-in or its registration themselves.
class FFmpegDemuxerRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { DemuxTesting::QuietDebugLogs(true); }
    void TearDown() override { DemuxTesting::QuietDebugLogs(false); }
};

// Notes the order of the registration calls and passes the definitions on to a real registry, so a
// test can look them up afterwards. The statuses it answers with do not come from that registry:
// the one for the plug-in is set by the test, and the one for the package is a constant error.
class RecordingRegister : public Register {
public:
    Status AddPluginDef(const PluginDefBase& definition) override
    {
        calls.push_back("plugin");
        registry.AddPluginDef(definition);
        return pluginStatus;
    }
    Status AddPackageDef(const PackageDef& definition) override
    {
        calls.push_back("package");
        registry.AddPackageDef(definition);
        return Status::ERROR_UNKNOWN;  // not reported by the plug-in
    }
    std::vector<std::string> calls;
    PluginRegistry registry;
    Status pluginStatus = Status::OK;
};

TEST_F(FFmpegDemuxerRegistrationTest, RegistersPackageThenDemuxerWithTheirValues)
{
    testing::LogCapture capture;
    auto reg = std::make_shared<RecordingRegister>();
    // OK is expected although the package call above answers with an error, which shows that only
    // the status of the plug-in definition reaches the caller.
    EXPECT_EQ(Status::OK, register_FFmpegDemuxer(reg));
    EXPECT_EQ((std::vector<std::string>{"package", "plugin"}), reg->calls);
    ASSERT_EQ(1u, reg->registry.Packages().size());
    const PackageDef& package = reg->registry.Packages()[0];
    EXPECT_EQ(65536u, package.pkgVersion);
    EXPECT_EQ("FFmpegDemuxer", package.name);
    EXPECT_EQ(2, static_cast<int>(package.licenseType));
    const DemuxerPluginDef* demuxer = reg->registry.FindDemuxer("ffmpegDemuxer");
    ASSERT_NE(nullptr, demuxer);
    EXPECT_EQ(65536u, demuxer->apiVersion);
    EXPECT_EQ(2, static_cast<int>(demuxer->pluginType));
    EXPECT_EQ("ffmpeg demuxer", demuxer->description);
    EXPECT_EQ(100u, demuxer->rank);
    // The score is the same for two different sources, one of them a path that does not exist, so
    // it says nothing about whether the source can be opened.
    EXPECT_EQ(100, demuxer->sniffer(""));
    EXPECT_EQ(100, demuxer->sniffer("file:///no/such/file.xyz"));
    auto plugin = demuxer->creator();
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ("Demuxer", plugin->GetName());
    // A definition already held by a registry has to keep working after the unregister call, so
    // its creator is used once more.
    unregister_FFmpegDemuxer();
    EXPECT_NE(nullptr, demuxer->creator());

    // The plug-in definition's status is the result; a null registry is refused.
    reg->pluginStatus = Status::ERROR_NOT_EXISTED;
    EXPECT_EQ(Status::ERROR_NOT_EXISTED, register_FFmpegDemuxer(reg));
    EXPECT_EQ(Status::ERROR_INVALID_PARAMETER, register_FFmpegDemuxer(nullptr));
}

TEST_F(FFmpegDemuxerRegistrationTest, FrameworkDefaultsAndLogLevelOfEachConstruction)
{
    testing::LogCapture capture;
    // Sets a different level first, so the next check can pass only if the constructor itself
    // changed it. FFmpeg keeps this level for the whole process, not for each plug-in.
    av_log_set_level(AV_LOG_DEBUG);
    FFmpegDemuxerPlugin plugin;
    EXPECT_EQ(AV_LOG_ERROR, av_log_get_level());
    for (auto status : {plugin.Init(), plugin.Deinit(), plugin.Prepare(), plugin.Reset(), plugin.Start(),
                        plugin.Stop()}) {
        EXPECT_EQ(Status::OK, status);
    }
    Any value;
    EXPECT_EQ(-6, static_cast<int>(plugin.GetParameter(Tag::MEDIA_DURATION, value)));
    EXPECT_EQ(-6, static_cast<int>(plugin.SetParameter(Tag::MEDIA_DURATION, value)));
    EXPECT_EQ(-6, static_cast<int>(plugin.SetCallback(nullptr)));
    EXPECT_EQ(nullptr, plugin.GetAllocator());
    EXPECT_TRUE(HasMessage(capture.Take(), "FFmpegDemuxerPlugin::FFmpegDemuxerPlugin", 4));
}

TEST_F(FFmpegDemuxerRegistrationTest, NullSourceIsRefused)
{
    testing::LogCapture capture;
    FFmpegDemuxerPlugin plugin;
    // Drops what the constructor logged, so the following check sees just the records of
    // InitWithSource.
    capture.Take();
    EXPECT_EQ(kResultInvalidRequest, plugin.InitWithSource(0));
    EXPECT_TRUE(HasMessage(capture.Take(), "InitWithSource failed, the source is null", 6));
    // After the refused source, selecting gives the invalid request result and not the invalid
    // track one, because there is no file whose tracks could be checked.
    EXPECT_EQ(kResultInvalidRequest, plugin.SelectTrackByID(0));
}

TEST_F(DemuxerFixture, SelectionResultsAndMessages)
{
    Open("subs.mkv");  // 0 H.264, 1 subtitle, 2 attachment
    struct Case {
        const char* name;
        bool select;
        uint32_t track;
        int32_t result;
        const char* message;
        int level;
    };
    // The cases share one plug-in and depend on their order: "video again" needs the selection
    // made by "video", and the last case needs it still there. The logged list is the state before
    // the change, which is why the first selection shows an empty list and the removal still shows
    // track 0. Selecting twice and unselecting an unknown track are warnings with result 0, not
    // errors.
    const Case cases[] = {
        {"out of range", true, 3, kResultInvalidTrack, "trackIndex is invalid! Just have 3 tracks in file", 6},
        {"subtitle", true, 1, kResultInvalidTrack, "unsupport stream type: subtitle", 6},
        {"attachment", true, 2, kResultInvalidTrack, "unsupport stream type: unknow", 6},
        {"video", true, 0, 0, "Selected tracks in file: .", 4},
        {"video again", true, 0, 0, "track 0 is already in selected list!", 5},
        {"unselect unknown", false, 1, 0, "Unselect track failed, track 1 is not in selected list!", 5},
        {"unselect video", false, 0, 0, "Selected track in file: 0 |  | remove track: 0", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture_.Take();
        int32_t result = c.select ? plugin_->SelectTrackByID(c.track) : plugin_->UnselectTrackByID(c.track);
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(HasMessage(capture_.Take(), c.message, c.level));
    }
    EXPECT_TRUE(plugin_->GetSelectedTrackIds().empty());
}

TEST_F(DemuxerFixture, SelectedListTextAndImageAndRawStreams)
{
    Open("h264_aac.mp4");
    EXPECT_EQ(0, plugin_->SelectTrackByID(0));
    EXPECT_EQ(0, plugin_->SelectTrackByID(1));
    capture_.Take();
    // Selecting track 1 again changes nothing, but the list is logged as it stood before the call,
    // so this is the call whose message shows both tracks.
    EXPECT_EQ(0, plugin_->SelectTrackByID(1));
    EXPECT_TRUE(HasMessage(capture_.Take(), "Selected tracks in file: 0 | 1 | ."));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), plugin_->GetSelectedTrackIds());
    // 25 frames a second for 5 seconds give about 125 frames, so 100 leaves room for small
    // differences between encoders.
    EXPECT_GT(plugin_->GetTotalStreamFrames(0), 100);

    Open("cover.mp4");
    capture_.Take();
    // The audio track of the same file is accepted, so the refusal that follows concerns the cover
    // picture and not the whole file.
    EXPECT_EQ(0, plugin_->SelectTrackByID(0));
    EXPECT_EQ(kResultInvalidTrack, plugin_->SelectTrackByID(1));
    EXPECT_TRUE(HasMessage(capture_.Take(), "unsupport image track", 6));
    Open("raw.avi");
    capture_.Take();
    EXPECT_EQ(kResultInvalidTrack, plugin_->SelectTrackByID(0));
    EXPECT_TRUE(HasMessage(capture_.Take(), "unsupport raw video", 6));
}

TEST_F(DemuxerFixture, EveryTrackMatchesFFmpegStreamCopyWholeAndInPieces)
{
    Open("h264_aac.mp4");
    // One context for two streams: only the H.264 video needs converting, and the AAC track has
    // none.
    EXPECT_EQ(1u, plugin_->BitStreamContextCount());
    EXPECT_TRUE(plugin_->HasBitStreamContext(0));
    // MP4 stores H.264 units with length fields, while the plug-in delivers them with start codes.
    // The reference goes through the same kind of conversion, so the two can be compared byte for
    // byte.
    auto refVideo = Reference("h264_aac.mp4", "0:v", "-bsf:v h264_mp4toannexb -f h264");
    // The data format writes packet payloads one after another without any header, which is what
    // the joined samples of an unconverted track look like.
    auto refAudio = Reference("h264_aac.mp4", "0:a", "-f data");
    auto counts = DemuxTesting::ProbePacketCounts(Fixture("h264_aac.mp4"));
    ASSERT_EQ(2u, counts.size());
    // The small capacity repeats the whole comparison in pieces. Bytes and sample counts have to
    // be the same in both runs, because ReadAll joins the pieces and counts a packet once.
    for (int32_t capacity : {kLargeCapacity, 1000}) {
        SCOPED_TRACE(capacity);
        Open("h264_aac.mp4");
        ASSERT_EQ(0, plugin_->SelectTrackByID(0));
        ASSERT_EQ(0, plugin_->SelectTrackByID(1));
        int videoSamples = 0;
        int audioSamples = 0;
        // All video first: every audio packet is cached on the way, then
        // served from the cache in file order.
        EXPECT_EQ(refVideo, ReadAll(0, capacity, &videoSamples));
        // Nothing bounds the cache of a track that is not read: all its
        // packets wait, in queues of 100.
        EXPECT_TRUE(plugin_->CachePool().HasCache(1));
        // Adding 99 before dividing rounds up to whole queues: 236 packets give 335 / 100 = 3
        // queues, while 200 packets give exactly 2.
        EXPECT_EQ(static_cast<size_t>((counts[1] + 99) / 100), plugin_->CachePool().TrackQueues(1).size());
        EXPECT_EQ(refAudio, ReadAll(1, capacity, &audioSamples));
        EXPECT_EQ(counts[0], videoSamples);
        EXPECT_EQ(counts[1], audioSamples);
    }
}

TEST_F(DemuxerFixture, EachVideoStreamHasItsOwnFilterOrNone)
{
    Open("mixed.mp4");  // 0 H.264, 1 MPEG-4 Part 2, 2 H.264 (other size), 3 AAC
    auto records = capture_.Take();
    EXPECT_TRUE(HasMessage(records, "Can not find valid bit stream filter for mpeg4, stream will not be converted", 5));
    EXPECT_TRUE(HasMessage(records, "init bitStreamContext failed for format mpeg4, stream will not be converted", 5));
    // The two H.264 streams have different sizes and parameter sets, so each needs a filter of its
    // own. Sharing one could put the headers of one stream into the other.
    EXPECT_EQ(2u, plugin_->BitStreamContextCount());
    EXPECT_FALSE(plugin_->HasBitStreamContext(1));
    for (uint32_t track = 0; track < 4; ++track) {
        ASSERT_EQ(0, plugin_->SelectTrackByID(track));
    }
    // Read in turn, so that packets of the streams interleave in each filter's
    // path as they do in the file.
    std::vector<std::vector<uint8_t>> got(4);
    std::vector<bool> done(4, false);
    // Goes round the tracks until all four have ended; a finished track uses up its turn but is
    // not read again. The guard bounds the turns, skipped ones included.
    for (int guard = 0; guard < 100000 && std::count(done.begin(), done.end(), true) < 4; ++guard) {
        uint32_t track = guard % 4;
        if (done[track]) {
            continue;
        }
        Sample sample = Read(track);
        ASSERT_EQ(0, sample.result);
        // The sample that ends a track carries no bytes, so appending it on the next line leaves
        // the collected data unchanged.
        done[track] = sample.flags == kSampleFlagEos;
        got[track].insert(got[track].end(), sample.bytes.begin(), sample.bytes.end());
    }
    EXPECT_EQ(Reference("mixed.mp4", "0:0", "-bsf:v h264_mp4toannexb -f h264"), got[0]);
    EXPECT_EQ(Reference("mixed.mp4", "0:1", "-f data"), got[1]);
    EXPECT_EQ(Reference("mixed.mp4", "0:2", "-bsf:v h264_mp4toannexb -f h264"), got[2]);
    EXPECT_EQ(Reference("mixed.mp4", "0:3", "-f data"), got[3]);
}

TEST_F(DemuxerFixture, UnselectedStreamsAreNeverCached)
{
    Open("mixed.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(3));
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    // Reading the audio to its end walks through the whole file, so packets of all the other
    // streams pass by. Only those of track 0, selected but not read, may be kept.
    ReadAll(3);
    for (uint32_t track : {1u, 2u}) {
        EXPECT_TRUE(plugin_->CachePool().TrackQueues(track).empty());
    }
    EXPECT_TRUE(plugin_->CachePool().HasCache(0));
    // Unselecting drops the cache of the track.
    EXPECT_EQ(0, plugin_->UnselectTrackByID(0));
    EXPECT_TRUE(plugin_->CachePool().TrackQueues(0).empty());
}

TEST_F(DemuxerFixture, EndOfStreamRepeatsAnEmptyEosSample)
{
    Open("h264_aac.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    ReadAll(1);
    // ReadAll has already consumed the first end of stream. These further reads show that it is a
    // lasting state: each gives result 0, the end flag alone and time 0.
    for (int i = 0; i < 3; ++i) {
        Sample sample = Read(1);
        EXPECT_EQ(0, sample.result);
        EXPECT_EQ(kSampleFlagEos, sample.flags);
        EXPECT_EQ(0, sample.pts);
        EXPECT_TRUE(sample.bytes.empty());
    }
}

TEST_F(DemuxerFixture, PiecesCarryFlagFourAndTheSamePresentationTime)
{
    Open("h264_aac.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    Sample whole = Read(0);
    ASSERT_EQ(0, whole.result);
    // More than 2000 bytes guarantee at least three pieces at capacity 1000: 2001 bytes would give
    // 1000, 1000 and 1. That way the test also covers a piece that is neither first nor last.
    ASSERT_GT(whole.bytes.size(), 2000u);
    EXPECT_EQ(kSampleFlagSync, whole.flags);
    Sample second = Read(0);
    EXPECT_EQ(0u, second.flags);

    Open("h264_aac.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    std::vector<uint8_t> joined;
    Sample piece = Read(0, 1000);
    EXPECT_EQ(kResultPartialSample, piece.result);
    EXPECT_EQ(kSampleFlagSync | kSampleFlagPartial, piece.flags);
    EXPECT_EQ(1000u, piece.bytes.size());
    // The loop body handles only partial pieces. The one that completes the packet falls out of
    // the loop and is appended afterwards, once its flags are checked: the sync flag stays and the
    // partial flag is gone.
    while (piece.result == kResultPartialSample) {
        EXPECT_EQ(whole.pts, piece.pts);
        joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        piece = Read(0, 1000);
    }
    ASSERT_EQ(0, piece.result);
    EXPECT_EQ(kSampleFlagSync, piece.flags);
    joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
    EXPECT_EQ(whole.bytes, joined);

    // Capacity 0 receives nothing, every time.
    for (int i = 0; i < 3; ++i) {
        Sample empty = Read(0, 0);
        EXPECT_EQ(kResultPartialSample, empty.result);
        EXPECT_TRUE(empty.bytes.empty());
    }
    // The three reads without room took nothing from the second packet, so one large read still
    // returns all of it.
    EXPECT_EQ(second.bytes, Read(0).bytes);
}

TEST_F(DemuxerFixture, FailedWriteKeepsACachedPacketForTheNextRead)
{
    Open("h264_aac.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    // Audio reads go forward through the file and put the video packets they pass into the cache.
    // The loop stops as soon as one is there, because the check below needs a cache with a single
    // video packet.
    for (int i = 0; i < 100 && !plugin_->CachePool().HasCache(0); ++i) {
        ASSERT_EQ(0, Read(1).result);  // caches the first video packet on the way
    }
    ASSERT_TRUE(plugin_->CachePool().HasCache(0));
    capture_.Take();
    auto failing = Media::AVBuffer::CreateAVBuffer(std::make_shared<FailingMemory>());
    EXPECT_EQ(kResultWriteFailed, plugin_->ReadSample(0, failing));
    EXPECT_TRUE(HasMessage(capture_.Take(), "Write data to sample failed", 6));
    // Time 0 and the sync flag identify the first video packet, so the failed write neither
    // dropped it nor moved on to the next one.
    Sample retried = Read(0);
    EXPECT_EQ(0, retried.result);
    EXPECT_EQ(0, retried.pts);
    EXPECT_EQ(kSampleFlagSync, retried.flags);

    // A fresh packet whose write failed is not kept.
    auto failingAgain = Media::AVBuffer::CreateAVBuffer(std::make_shared<FailingMemory>());
    // The next read must fetch its packet from the file. If another video packet were still
    // cached, that read would repeat the cached case above, so the test stops here instead.
    ASSERT_FALSE(plugin_->CachePool().HasCache(0));
    EXPECT_EQ(kResultWriteFailed, plugin_->ReadSample(0, failingAgain));
    EXPECT_FALSE(plugin_->CachePool().HasCache(0));

    // The file has only tracks 0 and 1, yet the answer is the one for an unselected track: reading
    // checks the selection and gives the invalid request result.
    EXPECT_EQ(kResultInvalidRequest, plugin_->ReadSample(2, Media::AVBuffer::CreateAVBuffer(10)));
    EXPECT_TRUE(HasMessage(capture_.Take(), "read frame failed, track 2 has not been selected", 6));
}

TEST_F(DemuxerFixture, TransportStreamVideoStartsAtZeroWhileAudioKeepsItsOffset)
{
    Open("h264_aac.ts");
    // Converts the start from the stream's own time base to microseconds, the unit of the sample's
    // time.
    int64_t audioStart = av_rescale_q(input_->streams[1]->start_time, input_->streams[1]->time_base, {1, 1000000});
    ASSERT_GT(audioStart, 1000000);  // MPEG-TS muxers start near 1.4 s
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    EXPECT_EQ(0, Read(0).pts);
    Sample audio = Read(1);
    // The expected and the delivered time are rounded by separate conversions, so they may differ
    // by one microsecond.
    EXPECT_NEAR(static_cast<double>(audioStart), static_cast<double>(audio.pts), 1.0);
}

TEST(ConversionTest, TimeConversionsAndSeekModeFlags)
{
    struct Case {
        int64_t value;
        AVRational base;
        int64_t to;
        int64_t from;
    };
    // The plain side is in nanoseconds. With base 1/1000, a value of 1000000000 is one second or
    // 1000 ticks in one direction, and a million seconds or 1000000000000000 ns in the other. A
    // base with numerator 0 cannot be converted and gives the value FFmpeg uses for no time; the
    // loop skips the way back for it.
    const Case cases[] = {
        {1000000000, {1, 1000}, 1000, 1000000000000000},
        {1000000000, {1, 90000}, 90000, 11111111111111},
        {500, {1, 1000000000}, 500, 500},
        {1000000000, {0, 1}, AV_NOPTS_VALUE, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.to, ConvertTimeToFFmpeg(c.value, c.base)) << c.value << " in " << c.base.den;
        if (c.base.num != 0) {
            EXPECT_EQ(c.from, ConvertTimeFromFFmpeg(c.value, c.base)) << c.value << " in " << c.base.den;
        }
    }
    EXPECT_EQ(-1, ConvertTimeFromFFmpeg(AV_NOPTS_VALUE, {1, 1000}));
    // FFmpeg's flag 8 seeks by frame and 1 seeks backward; the closest mode combines both to 9.
    // That value is not a final choice, since ChooseSeekFlags settles on one of the two
    // directions. Mode 3 lies outside the known ones and gives -1.
    EXPECT_EQ(8, SeekModeToFFmpegFlags(AVSeekMode::SEEK_MODE_NEXT_SYNC));
    EXPECT_EQ(1, SeekModeToFFmpegFlags(AVSeekMode::SEEK_MODE_PREVIOUS_SYNC));
    EXPECT_EQ(9, SeekModeToFFmpegFlags(AVSeekMode::SEEK_MODE_CLOSEST_SYNC));
    EXPECT_EQ(-1, SeekModeToFFmpegFlags(static_cast<AVSeekMode>(3)));
    EXPECT_EQ("End of file", AVStrError(AVERROR_EOF));
}

TEST_F(DemuxerFixture, SeekFlagChoice)
{
    Open("h264_aac.mp4");  // video key frames at 0, 2 and 4 s
    AVStream* video = input_->streams[0];
    AVStream* audio = input_->streams[1];
    // Turns seconds into ticks of the stream: with a time base of 1/12800, 1.5 seconds are 19200
    // ticks.
    auto at = [](AVStream* stream, double seconds) {
        return static_cast<int64_t>(seconds * stream->time_base.den / stream->time_base.num);
    };
    struct Case {
        const char* name;
        AVStream* stream;
        double seconds;
        AVSeekMode mode;
        int flags;
    };
    // The closest mode compares the distances to the key frames on both sides. From 1.5 s it is
    // 1.5 s back and 0.5 s ahead, so the seek goes forward; from 1.0 s both are 1 s and the tie
    // goes backward. Standing on a key frame gives the forward flag, and after the last key frame
    // only backward remains. Audio goes backward in both modes tried here.
    const Case cases[] = {
        {"closest, equal distances", video, 1.0, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 1},
        {"closest, nearer next", video, 1.5, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 8},
        {"closest, nearer previous", video, 0.4, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 1},
        {"closest, on a key frame", video, 2.0, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 8},
        {"closest, past the last key frame", video, 4.5, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 1},
        {"next", video, 1.0, AVSeekMode::SEEK_MODE_NEXT_SYNC, 8},
        {"previous", video, 1.0, AVSeekMode::SEEK_MODE_PREVIOUS_SYNC, 1},
        {"audio, next", audio, 1.0, AVSeekMode::SEEK_MODE_NEXT_SYNC, 1},
        {"audio, closest", audio, 1.5, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.flags, ChooseSeekFlags(c.stream, at(c.stream, c.seconds), c.mode)) << c.name;
    }
}

TEST_F(DemuxerFixture, SeekingLandsOnTheChosenKeyFrameAndDropsCaches)
{
    Open("h264_aac.mp4");
    capture_.Take();
    EXPECT_EQ(kResultInvalidRequest, plugin_->SeekToTime(1000, AVSeekMode::SEEK_MODE_CLOSEST_SYNC));
    EXPECT_TRUE(HasMessage(capture_.Take(), "no track has been selected", 5));
    // Audio first, video second: the video track is the seek track.
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    EXPECT_EQ(kResultInvalidRequest, plugin_->SeekToTime(1000, static_cast<AVSeekMode>(3)));
    EXPECT_TRUE(HasMessage(capture_.Take(), "unsupported seek mode: 3", 6));
    struct Case {
        int64_t ms;
        AVSeekMode mode;
        int64_t videoPts;
    };
    // Targets are in milliseconds and sample times in microseconds: closest to 1500 ms is the key
    // frame at 2 s, so 2000000 is expected.
    const Case cases[] = {
        {1000, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 0},
        {1500, AVSeekMode::SEEK_MODE_CLOSEST_SYNC, 2000000},
        {1000, AVSeekMode::SEEK_MODE_NEXT_SYNC, 2000000},
        {3000, AVSeekMode::SEEK_MODE_PREVIOUS_SYNC, 2000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(0, Read(1).result);  // caches video on the way
        ASSERT_EQ(0, plugin_->SeekToTime(c.ms, c.mode));
        // Both caches have to be checked before the next read, because reading one track can fill
        // the cache of the other again.
        EXPECT_FALSE(plugin_->CachePool().HasCache(0));
        EXPECT_FALSE(plugin_->CachePool().HasCache(1));
        Sample video = Read(0);
        EXPECT_EQ(c.videoPts, video.pts);
        EXPECT_EQ(kSampleFlagSync, video.flags);
    }
    // Past the end: refused, and the caches stay.
    for (int i = 0; i < 100 && !plugin_->CachePool().HasCache(0); ++i) {
        ASSERT_EQ(0, Read(1).result);
    }
    // Remembered so that the refused seek can be compared with it. The later assertion that it is
    // true makes sure the comparison was made with a filled cache.
    bool cached = plugin_->CachePool().HasCache(0);
    capture_.Take();
    EXPECT_EQ(kResultInvalidRequest, plugin_->SeekToTime(60000, AVSeekMode::SEEK_MODE_PREVIOUS_SYNC));
    EXPECT_TRUE(HasMessage(capture_.Take(), "failed, max = ", 6));
    EXPECT_EQ(cached, plugin_->CachePool().HasCache(0));
    // This many milliseconds still fits into 64 bits as microseconds but not as nanoseconds, so
    // the target has to be refused and not wrapped round to a time inside the file.
    EXPECT_EQ(kResultInvalidRequest, plugin_->SeekToTime(INT64_MAX / 1000, AVSeekMode::SEEK_MODE_PREVIOUS_SYNC));
    // ResetStatus drops the caches as a seek does, each track keeping one queue.
    ASSERT_TRUE(cached);
    plugin_->ResetStatus();
    EXPECT_FALSE(plugin_->CachePool().HasCache(0));
    // One empty queue stays for each selected track, unlike after unselecting, which leaves a
    // track with no queue at all.
    EXPECT_EQ(1u, plugin_->CachePool().TrackQueues(0).size());
    EXPECT_EQ(1u, plugin_->CachePool().TrackQueues(1).size());
}

TEST_F(DemuxerFixture, MatroskaSeekLimitIsTheDurationInTheStreamTimeBase)
{
    Open("subs.mkv");  // 5 s; durations in the metadata, in microseconds
    // Confirms that the stream itself has no duration, so the limit has to come from elsewhere and
    // be converted to the stream's time base.
    ASSERT_EQ(AV_NOPTS_VALUE, input_->streams[0]->duration);
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    EXPECT_EQ(0, plugin_->SeekToTime(4000, AVSeekMode::SEEK_MODE_PREVIOUS_SYNC));
    EXPECT_EQ(4000000, Read(0).pts);
    EXPECT_EQ(kResultInvalidRequest, plugin_->SeekToTime(6000, AVSeekMode::SEEK_MODE_PREVIOUS_SYNC));
    // The number equals the file's duration in microseconds. A limit taken over without conversion
    // would let this target through, although it stands for 5000 seconds in a file of 5.
    EXPECT_EQ(kResultInvalidRequest, plugin_->SeekToTime(5000000, AVSeekMode::SEEK_MODE_PREVIOUS_SYNC));
}

TEST_F(DemuxerFixture, CheckStartTimeLimits)
{
    Open("h264_aac.mp4");
    AVStream* video = input_->streams[0];
    struct Case {
        const char* name;
        int64_t start;
        int64_t duration;
        int64_t contextDuration;
        int64_t target;
        bool accepted;
        int64_t shifted;
    };
    // Times are in ticks of 1/12800 s, except the context duration, which is in microseconds:
    // 5000000 becomes 64000 ticks, so 51200 passes and 76800 does not. The start time is added
    // only to an accepted target; a refused one comes back unchanged, also when the sum would
    // overflow. Without any duration the limit is 0, so only time 0 of the two tried is accepted.
    const Case cases[] = {
        {"within the stream", 0, 5 * 12800, AV_NOPTS_VALUE, 12800, true, 12800},
        {"past the stream", 0, 5 * 12800, AV_NOPTS_VALUE, 6 * 12800, false, 6 * 12800},
        {"start added for video", 512, 5 * 12800, AV_NOPTS_VALUE, 12800, true, 12800 + 512},
        {"overflow with start", 512, 5 * 12800, AV_NOPTS_VALUE, INT64_MAX - 100, false, INT64_MAX - 100},
        {"context duration rescaled", 0, AV_NOPTS_VALUE, 5000000, 6 * 12800, false, 6 * 12800},
        {"context duration, within", 0, AV_NOPTS_VALUE, 5000000, 4 * 12800, true, 4 * 12800},
        {"no duration anywhere", 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 1, false, 1},
        {"no duration, time 0", 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0, true, 0},
    };
    // The numbers in the table are valid only for this time base, so the test stops if the file
    // was written with another one.
    ASSERT_EQ(12800, video->time_base.den);
    int64_t savedDuration = input_->duration;
    for (const auto& c : cases) {
        video->start_time = c.start;
        video->duration = c.duration;
        input_->duration = c.contextDuration;
        // A copy, because CheckStartTime changes its argument and the table is constant.
        int64_t target = c.target;
        EXPECT_EQ(c.accepted, CheckStartTime(input_.get(), video, target)) << c.name;
        EXPECT_EQ(c.shifted, target) << c.name;
    }
    input_->duration = savedDuration;
}

TEST_F(DemuxerFixture, EncryptedSamplesCarryTheirCencRecord)
{
    Open("cenc.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    // A second context on the same file, so that looking for the raw packet does not move the read
    // position of the one the plug-in uses.
    auto reference = OpenInput(Fixture("cenc.mp4"));
    ASSERT_NE(nullptr, reference);
    AVPacket* pkt = av_packet_alloc();
    // Skips packets of other streams. The comma expression in the condition releases such a packet
    // and yields true to go on; for stream 1 the condition stops before it, so the packet and its
    // side data stay valid.
    do {
        ASSERT_EQ(0, av_read_frame(reference.get(), pkt));
    } while (pkt->stream_index != 1 && (av_packet_unref(pkt), true));
    size_t sideSize = 0;
    const uint8_t* side = av_packet_get_side_data(pkt, AV_PKT_DATA_ENCRYPTION_INFO, &sideSize);
    ASSERT_NE(nullptr, side);
    ASSERT_GT(sideSize, 0u);
    Sample sample = Read(1);
    ASSERT_EQ(0, sample.result);
    std::vector<uint8_t> record;
    ASSERT_TRUE(sample.buffer->meta_->GetData(Media::Tag::DRM_CENC_INFO, record));
    ASSERT_EQ(kDrmCencInfoSize, record.size());
    // The record has a fixed size while the side data may be shorter or longer, so only the part
    // both have is compared. The packet is freed after that, because the side pointer refers to
    // its memory.
    size_t shown = std::min(sideSize, kDrmCencInfoSize);
    EXPECT_EQ(0, std::memcmp(side, record.data(), shown));
    av_packet_free(&pkt);

    // A clear file's samples have none.
    Open("h264_aac.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    EXPECT_FALSE(Read(1).buffer->meta_->Find(Media::Tag::DRM_CENC_INFO));
}

TEST(DrmCencInfoTest, SideDataOfAnyLengthFillsTheRecordWithoutOverread)
{
    DemuxTesting::QuietDebugLogs(false);
    testing::LogCapture capture;
    FFmpegDemuxerPlugin plugin;
    // The lengths lie far below, just around and far above 576 bytes, so both filling up a short
    // source and cutting off a long one are covered, along with an exact edge.
    for (size_t length : {1u, 100u, 575u, 576u, 577u, 2000u}) {
        SCOPED_TRACE(length);
        auto packet = std::make_shared<SamplePacket>();
        packet->pkt = av_packet_alloc();
        uint8_t* side = av_packet_new_side_data(packet->pkt, AV_PKT_DATA_ENCRYPTION_INFO, length);
        ASSERT_NE(nullptr, side);
        for (size_t i = 0; i < length; ++i) {
            // Gives values from 1 to 251 and never 0, so a zero in the record can only be filling.
            // The period of 251 does not match a block size such as 256, so bytes copied from a
            // wrong offset would show.
            side[i] = static_cast<uint8_t>(i % 251 + 1);
        }
        auto sample = Media::AVBuffer::CreateAVBuffer(16);
        EXPECT_EQ(0, FFmpegDemuxerPluginPeer::SetDrmCencInfo(plugin, sample, packet));
        std::vector<uint8_t> record;
        ASSERT_TRUE(sample->meta_->GetData(Media::Tag::DRM_CENC_INFO, record));
        ASSERT_EQ(kDrmCencInfoSize, record.size());
        for (size_t i = 0; i < kDrmCencInfoSize; ++i) {
            // Bytes beyond the end of the side data have to be zero, not leftovers of memory.
            ASSERT_EQ(i < length ? side[i] : 0, record[i]) << i;
        }
        av_packet_free(&packet->pkt);
    }
    auto sample = Media::AVBuffer::CreateAVBuffer(16);
    EXPECT_EQ(kResultInvalidRequest, FFmpegDemuxerPluginPeer::SetDrmCencInfo(plugin, sample, nullptr));
    EXPECT_TRUE(HasMessage(capture.Take(), "SetDrmCencInfo parameter err", 6));
}

TEST_F(DemuxerFixture, HevcThroughTheParserDecodesToTheSourceFrames)
{
    if (!ParserExpected()) {
        GTEST_SKIP() << "this run has no parser on the search path";
    }
    Open("hevc.mp4");
    ASSERT_TRUE(plugin_->HasHevcParser());
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    std::vector<uint8_t> stream = ReadAll(0);
    std::string path = ScratchPath("plugin.h265");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fwrite(stream.data(), 1, stream.size(), out);
    std::fclose(out);
    std::string ours = ScratchPath("ours.md5");
    std::string theirs = ScratchPath("theirs.md5");
    // Decoded frames are compared, not stream bytes, because the parser may lay the stream out
    // differently. The grep drops the header lines and awk keeps only the last column, the
    // checksum, so timestamps that differ between a raw stream and MP4 play no part.
    ASSERT_EQ(0, RunShell("ffmpeg -nostdin -loglevel error -f hevc -i '" + path + "' -f framemd5 - | grep -v '^#' | "
                          "awk -F, '{print $NF}' > '" + ours + "'"));
    ASSERT_EQ(0, RunShell("ffmpeg -nostdin -loglevel error -i '" + Fixture("hevc.mp4") + "' -f framemd5 - | "
                          "grep -v '^#' | awk -F, '{print $NF}' > '" + theirs + "'"));
    auto ourSums = ReadFileBytes(ours);
    // A checksum of 32 digits and a line end take 33 bytes, so this asks for about a hundred
    // frames and keeps two empty lists from passing as equal.
    EXPECT_GT(ourSums.size(), 100u * 33);
    EXPECT_EQ(ReadFileBytes(theirs), ourSums);
}

TEST_F(DemuxerFixture, HevcPiecesSurviveTheParsersNextConversion)
{
    if (!ParserExpected()) {
        GTEST_SKIP() << "this run has no parser on the search path";
    }
    Open("hevc_pair.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    // Whole samples are read first as the reference; the file is then opened again to read the
    // same packets in pieces.
    Sample whole0 = Read(0);
    Sample whole1 = Read(1);
    // Above 300 bytes, capacity 100 gives at least four pieces, so much of the packet is still
    // waiting when track 1 is converted. Those waiting bytes must not be overwritten by that
    // conversion.
    ASSERT_GT(whole0.bytes.size(), 300u);

    Open("hevc_pair.mp4");
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    ASSERT_EQ(0, plugin_->SelectTrackByID(1));
    Sample piece = Read(0, 100);
    ASSERT_EQ(kResultPartialSample, piece.result);
    std::vector<uint8_t> joined = piece.bytes;
    // Track 1's packet goes through the same parser in between.
    EXPECT_EQ(whole1.bytes, Read(1).bytes);
    // Appends before testing the result, so the completing piece is joined inside the loop as
    // well.
    do {
        piece = Read(0, 100);
        joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
    } while (piece.result == kResultPartialSample);
    EXPECT_EQ(0, piece.result);
    EXPECT_EQ(whole0.bytes, joined);
}

TEST_F(DemuxerFixture, HevcWithoutParserIsDeliveredAsStored)
{
    if (ParserExpected()) {
        GTEST_SKIP() << "this run has the parser on the search path";
    }
    Open("hevc.mp4");
    // A missing parser library does not make opening fail: it is logged, the track can still be
    // selected, and its packets come out unconverted. They therefore match a plain copy of the
    // stored payloads.
    EXPECT_FALSE(plugin_->HasHevcParser());
    auto records = capture_.Take();
    EXPECT_TRUE(HasMessage(records, "dlopen failed due to libhevc_stream_parser.so", 6));
    EXPECT_TRUE(HasMessage(records, "init hevcParser_ failed for format HEVC, stream will not be converted", 5));
    ASSERT_EQ(0, plugin_->SelectTrackByID(0));
    EXPECT_EQ(Reference("hevc.mp4", "0:v", "-f data"), ReadAll(0));
}

}  // namespace
}  // namespace FFmpeg
}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

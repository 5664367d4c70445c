/*
 * Checks which codec name comes back for a requested format, first on tables made here and then on
 * the process-wide registry. The early tests build records with Record and requests with Mime, and
 * pass both to the static FindTargetCodec, so neither a capability file nor the registry takes
 * part. The later ones ask an engine object, with CapsFileOverride naming the project's file
 * before the engine is created. An empty string stands for "no codec fits" throughout. The
 * hardware record registered along the way is not taken out again, so it stays in the registry for
 * later tests in the same process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "avcodec_ability_singleton.h"
#include "avcodeclist_engine_gst_impl.h"
#include "caps_test_util.h"
#include "vulog/testing/log_capture.h"

using MIVO::Media::AVCodecAbilitySingleton;
using MIVO::Media::AVCodecListEngineGstImpl;
using MIVO::Media::CapabilityData;
using MIVO::Media::Format;
using MIVO::Media::Range;
using MIVO::Media::testing::CapsFileOverride;
using MIVO::Media::testing::TempCapsFile;

namespace {

// The ranges and lists are the same for every record, so a test can tell records apart by name,
// type and mime alone. The limits are picked to have a near neighbour outside: 1000 is the last
// bit rate that fits and 1001 the first that does not. Fields not set here keep the defaults of
// CapabilityData.
CapabilityData Record(const std::string& name, int32_t type, const std::string& mime)
{
    CapabilityData data;
    data.codecName = name;
    data.codecType = type;
    data.mimeType = mime;
    data.bitrate = Range(1, 1000);
    data.width = Range(16, 1920);
    data.height = Range(16, 1080);
    data.frameRate = Range(1, 30);
    data.channels = Range(1, 2);
    data.format = {1, 2};
    data.sampleRate = {44100, 48000};
    return data;
}

// A request that holds the mime and nothing else. Each further key a test puts in can only be the
// cause of a changed answer because this base is known to match.
Format Mime(const std::string& mime)
{
    Format format;
    format.PutStringValue("codec_mime", mime);
    return format;
}

// Takes the table as an argument, so the order and content of the records are fully under the
// test's control.
std::string Find(const Format& format, const std::vector<CapabilityData>& table, MIVO::Media::AVCodecType type)
{
    return AVCodecListEngineGstImpl::FindTargetCodec(format, table, type);
}

constexpr auto VDEC = MIVO::Media::AVCODEC_TYPE_VIDEO_DECODER;
constexpr auto VENC = MIVO::Media::AVCODEC_TYPE_VIDEO_ENCODER;
constexpr auto ADEC = MIVO::Media::AVCODEC_TYPE_AUDIO_DECODER;
constexpr auto AENC = MIVO::Media::AVCODEC_TYPE_AUDIO_ENCODER;

}  // namespace

// Each row: one key added to a "video/avc" format, and whether the video
// decoder record (bit rate 1-1000, 16-1920 x 16-1080, 1-30 fps, formats 1
// and 2) still admits it.
TEST(CodecListTest, VideoTestsInOrder)
{
    const std::vector<CapabilityData> table = {Record("vdec", VDEC, "video/avc")};
    // The put function changes the format it is given, which lets one row set no key, one key or
    // several of different value types.
    struct Case {
        const char* what;
        std::function<void(Format&)> put;
        bool admitted;
    };
    // Several rows fix rules that are easy to break. A width of 100000 is admitted when height is
    // absent, so the size counts only as a pair. A double frame rate has a small tolerance at both
    // ends: 30.00005 and 0.99995 are 0.00005 outside 1-30 and pass, while 30.001 and 0.999 are
    // 0.001 outside and fail. An int rate has no such slack, and a float rate is not tested at
    // all, so even 500 passes.
    const Case cases[] = {
        {"nothing more", [](Format&) {}, true},
        {"bitrate at max", [](Format& f) { f.PutIntValue("bitrate", 1000); }, true},
        {"bitrate above", [](Format& f) { f.PutIntValue("bitrate", 1001); }, false},
        {"bitrate at min", [](Format& f) { f.PutIntValue("bitrate", 1); }, true},
        {"width only", [](Format& f) { f.PutIntValue("width", 100000); }, true},
        {"size inside", [](Format& f) { f.PutIntValue("width", 1920); f.PutIntValue("height", 1080); }, true},
        {"height outside", [](Format& f) { f.PutIntValue("width", 1920); f.PutIntValue("height", 1081); }, false},
        {"pixel format listed", [](Format& f) { f.PutIntValue("pixel_format", 2); }, true},
        {"pixel format not listed", [](Format& f) { f.PutIntValue("pixel_format", 3); }, false},
        {"double rate within tolerance", [](Format& f) { f.PutDoubleValue("frame_rate", 30.00005); }, true},
        {"double rate beyond", [](Format& f) { f.PutDoubleValue("frame_rate", 30.001); }, false},
        {"double rate below min", [](Format& f) { f.PutDoubleValue("frame_rate", 0.999); }, false},
        {"double rate just under min", [](Format& f) { f.PutDoubleValue("frame_rate", 0.99995); }, true},
        {"int rate at max", [](Format& f) { f.PutIntValue("frame_rate", 30); }, true},
        {"int rate above", [](Format& f) { f.PutIntValue("frame_rate", 31); }, false},
        {"float rate: any other type", [](Format& f) { f.PutFloatValue("frame_rate", 500.0f); }, true},
        {"samplerate ignored for video", [](Format& f) { f.PutIntValue("samplerate", 1); }, true},
        {"channel_count ignored for video", [](Format& f) { f.PutIntValue("channel_count", 99); }, true},
    };
    // Every row starts from a new format, so keys from an earlier row cannot leak into the next.
    // SCOPED_TRACE adds the row's name to a failure, which would otherwise show only the shared
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Format format = Mime("video/avc");
        c.put(format);
        EXPECT_EQ(Find(format, table, VDEC), c.admitted ? "vdec" : "");
    }
}

TEST(CodecListTest, AudioTestsAndTypes)
{
    // The video encoder record stands first with the same mime on purpose: a search that ignored
    // the type would return "venc" for both lookups below.
    const std::vector<CapabilityData> table = {
        Record("venc", VENC, "audio/mp4a-latm"),  // wrong type, same mime
        Record("adec", ADEC, "audio/mp4a-latm"),
        Record("aenc", AENC, "audio/mp4a-latm"),
    };
    Format format = Mime("audio/mp4a-latm");
    format.PutIntValue("pixel_format", 99);  // never excludes audio
    EXPECT_EQ(Find(format, table, ADEC), "adec");
    EXPECT_EQ(Find(format, table, AENC), "aenc");
    // 48000 is in the list {44100, 48000} and 2 is the top of the channel range 1-2, so both keys
    // sit on the admitted side.
    format.PutIntValue("samplerate", 48000);
    format.PutIntValue("channel_count", 2);
    EXPECT_EQ(Find(format, table, ADEC), "adec");
    // The sample rate is matched against the listed values, not as a span: 22050 is simply not in
    // the list.
    format.PutIntValue("samplerate", 22050);
    EXPECT_EQ(Find(format, table, ADEC), "");
    // The sample rate goes back to a listed value first, so that the channel count of 3 is the
    // sole reason for the empty answer.
    format.PutIntValue("samplerate", 44100);
    format.PutIntValue("channel_count", 3);
    EXPECT_EQ(Find(format, table, ADEC), "");

    EXPECT_EQ(Find(Mime("audio/MP4A-LATM"), table, ADEC), "");  // case-sensitive
    EXPECT_EQ(Find(Mime("audio/mp4a"), table, ADEC), "");       // whole string
}

TEST(CodecListTest, FirstFittingRecordWinsAndMimeIsRequired)
{
    // An empty format list matters only once a pixel format is asked for. Without that key this
    // first record wins; with pixel_format 1 the empty list admits nothing and the search moves on
    // to "second". "third" fits equally well but is never returned, as the first fit ends the
    // search.
    CapabilityData empty = Record("no-formats", VDEC, "video/avc");
    empty.format.clear();
    const std::vector<CapabilityData> table = {empty, Record("second", VDEC, "video/avc"),
                                               Record("third", VDEC, "video/avc")};
    EXPECT_EQ(Find(Mime("video/avc"), table, VDEC), "no-formats");
    Format withPixel = Mime("video/avc");
    withPixel.PutIntValue("pixel_format", 1);
    EXPECT_EQ(Find(withPixel, table, VDEC), "second");

    // Must exist before the lookups, since it is their log output that is examined afterwards.
    MIVO::testing::LogCapture capture;
    Format noMime;
    noMime.PutIntValue("width", 100);
    for (auto type : {VDEC, VENC, ADEC, AENC}) {
        EXPECT_EQ(Find(noMime, table, type), "");
    }
    bool logged = false;
    // One matching record is enough, so this does not prove that each of the four types logged the
    // message.
    for (const auto& r : capture.Take()) {
        logged = logged || (r.level == 3 && r.message.find("} Get MimeType from format failed") != std::string::npos);
    }
    EXPECT_TRUE(logged);
}

// The registry on the project's capability file, then with a hardware codec.
TEST(CodecListTest, ProjectFileThenHardwareCodec)
{
    // Has to come before the first use of the registry, because a file that was read successfully
    // is not read again in this process.
    CapsFileOverride override(CODEC_CAPS_DATA);
    AVCodecListEngineGstImpl engine;
    Format video = Mime("video/avc");
    video.PutIntValue("width", 1920);
    video.PutIntValue("height", 1080);
    video.PutDoubleValue("frame_rate", 30.00005);
    EXPECT_EQ(engine.FindVideoDecoder(video), "avdec_h264");
    EXPECT_EQ(engine.FindVideoEncoder(video), "x264enc");

    Format audio = Mime("audio/mp4a-latm");
    audio.PutIntValue("samplerate", 44100);
    audio.PutIntValue("channel_count", 2);
    EXPECT_EQ(engine.FindAudioDecoder(audio), "avdec_aac");
    EXPECT_EQ(engine.FindAudioEncoder(audio), "avenc_aac");
    EXPECT_EQ(engine.FindAudioDecoder(Format()), "");

    // Fits the video request through its wider ranges: 1920 and 1080 lie in 32-4096, and 30.00005
    // in 1-60. Bit rate and formats can stay unset because the request has no such keys.
    CapabilityData hardware;
    hardware.codecName = "omx_vna_video_decoder_avc";
    hardware.codecType = VDEC;
    hardware.mimeType = "video/avc";
    hardware.isVendor = true;
    hardware.width = Range(32, 4096);
    hardware.height = Range(32, 4096);
    hardware.frameRate = Range(1, 60);
    // The software decoder was looked up before this call because the order of the table changes
    // here: hardware records go to the front, and the first fitting record wins, so "avdec_h264"
    // is now hidden behind the new one.
    AVCodecAbilitySingleton::GetInstance().RegisterZoqaCapability({hardware});
    EXPECT_EQ(engine.FindVideoDecoder(video), "omx_vna_video_decoder_avc");
    // The total includes the one record just registered, so the project file is expected to supply
    // 20. Adding or removing a codec there means changing this number.
    EXPECT_EQ(engine.GetCodecCapabilityInfos().size(), 21u);
}

// The decoder the engine names really decodes an ffmpeg-made AAC track.
TEST(CodecListTest, FoundAudioDecoderDecodesAnAacTrack)
{
    // The shell returns non-zero if either tool is absent, and the test is then skipped rather
    // than failed.
    if (std::system("command -v ffmpeg > /dev/null && command -v gst-launch-1.0 > /dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg or gst-launch-1.0 missing";
    }
    CapsFileOverride override(CODEC_CAPS_DATA);
    AVCodecListEngineGstImpl engine;
    Format audio = Mime("audio/mp4a-latm");
    audio.PutIntValue("samplerate", 44100);
    audio.PutIntValue("channel_count", 2);
    std::string decoder = engine.FindAudioDecoder(audio);
    // Stops here on an empty name, which would otherwise leave a gap between two "!" in the
    // pipeline text below.
    ASSERT_FALSE(decoder.empty());

    TempCapsFile dir;  // a private directory for the track
    // The capability file itself is never written here. The track lies beside its path, as
    // codec_caps.xml.m4a in the same directory.
    std::string track = dir.path() + ".m4a";
    // Two channels at 44100 Hz, the same values the decoder was chosen for.
    std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a aac " +
                       track;
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The name found is put into the pipeline as an element, so a name that GStreamer does not
    // know makes the launch fail just as a decoding error does.
    std::string play = "gst-launch-1.0 -q filesrc location=" + track + " ! qtdemux ! aacparse ! " + decoder +
                       " ! audioconvert ! fakesink > /dev/null 2>&1";
    EXPECT_EQ(std::system(play.c_str()), 0);
    // The track must go before dir is destroyed, because rmdir does not remove a directory that
    // still holds a file.
    std::remove(track.c_str());
}

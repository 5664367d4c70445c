// The renderer-side client over real shared buffers: frames mapped and
// painted, each given back once a newer one is painted, the newest kept;
// frames that cannot be shown given back at once; nothing sent and every
// mapping and descriptor released when the client goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/task.h"
#include "media/blink/video_frame_compositor.h"
#include "port/content/renderer/media/mivo/mivo_media_player_renderer_client.h"
#include "window_adapter.h"

namespace {

using content::MIVOMediaPlayerRendererClient;
using media::mojom::MediaPlayerBufferInfo;

constexpr int32_t kNv12 = static_cast<int32_t>(MIVO::Pexa::PixelFormatAdapter::PIXEL_FMT_YCBCR_420_SP);
constexpr int32_t kRgba = static_cast<int32_t>(MIVO::Pexa::PixelFormatAdapter::PIXEL_FMT_RGBA_8888);

// Collects the buffer numbers the client gives back, in order. An empty list means that the client
// still holds everything it was sent.
struct Browser : media::mojom::MediaPlayerRendererExtension {
    std::vector<int32_t> finished;
    void FinishPaint(int32_t fd) override { finished.push_back(fd); }
};

// A browser-side buffer: width x height of the format, every byte value.
MediaPlayerBufferInfo Frame(int32_t browser_fd, int32_t format, int width, int height, uint8_t value)
{
    MediaPlayerBufferInfo info;
    // RGBA takes 4 bytes a pixel; NV12 takes a full-size luma plane plus half as much chroma, so 8
    // x 4 needs 32 + 16 = 48 bytes. The cast comes first so that the product is computed as
    // `size_t`.
    size_t bytes = format == kRgba ? size_t(width) * height * 4 : size_t(width) * height * 3 / 2;
    info.handle = base::ScopedFD(memfd_create("frame", 0));
    std::vector<uint8_t> fill(bytes, value);
    EXPECT_EQ(write(info.handle.get(), fill.data(), bytes), static_cast<ssize_t>(bytes));
    info.size = static_cast<uint32_t>(bytes);
    // The browser's number is only a label to be handed back. The tests choose it freely, and it
    // does not match the local descriptor in `handle`.
    info.fd = browser_fd;
    info.coded_width = info.visible_width = width;
    info.coded_height = info.visible_height = height;
    info.format = format;
    return info;
}

// `F_GETFD` fails on a closed descriptor and changes nothing on an open one. A number that has
// been reused would read as open, so call this before anything else opens a descriptor.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

class RendererClientTest : public ::testing::Test {
protected:
    // Runs the tasks already posted to this thread. Frame updates take effect through such tasks,
    // so a test must drain before it looks at what was painted or given back.
    void Drain() { base::RunLoop().RunUntilIdle(); }
    base::SingleThreadTaskExecutor executor_;
    media::VideoFrameCompositor compositor_;
    Browser browser_;
    // Declared last because it holds pointers to the members above: they exist when this
    // initializer runs, and the client is destroyed before them.
    std::unique_ptr<MIVOMediaPlayerRendererClient> client_ = [this] {
        auto client = std::make_unique<MIVOMediaPlayerRendererClient>(executor_.task_runner(), &compositor_, &browser_);
        client->Initialize(nullptr, nullptr);
        return client;
    }();
};

TEST_F(RendererClientTest, EachPaintGivesBackTheFrameBeforeItAndTheNewestStaysMapped)
{
    client_->OnFrameUpdate(Frame(11, kRgba, 4, 2, 7));
    Drain();
    EXPECT_TRUE(browser_.finished.empty());
    // Painting the same frame again gives nothing back.
    for (int i = 0; i < 3; ++i) compositor_.PaintSingleFrame(compositor_.GetCurrentFrame(), true);
    Drain();
    EXPECT_TRUE(browser_.finished.empty());
    // Asserted rather than expected, since `front()` on an empty list is undefined.
    ASSERT_EQ(client_->records().size(), 1u);

    client_->OnFrameUpdate(Frame(12, kRgba, 4, 2, 8));
    Drain();
    // Painting 12 is what releases 11. Frame 12 itself stays out of the list until 13 has been
    // painted.
    EXPECT_EQ(browser_.finished, std::vector<int32_t>{11});
    client_->OnFrameUpdate(Frame(13, kRgba, 4, 2, 9));
    Drain();
    EXPECT_EQ(browser_.finished, (std::vector<int32_t>{11, 12}));
    ASSERT_EQ(client_->records().size(), 1u);
    EXPECT_EQ(client_->records().front().browser_fd, 13);
    EXPECT_TRUE(IsOpen(client_->records().front().local_fd));
    // The ABGR frame shows the mapping itself.
    const auto& shown = compositor_.GetCurrentFrame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->format(), media::PIXEL_FORMAT_ABGR);
    // Equal addresses mean that no pixels were copied, so the mapping has to last as long as this
    // frame can be painted. That is why the newest record is kept.
    EXPECT_EQ(shown->data(0), client_->records().front().address);
    // Byte 5 lies in the second pixel, and the value 9 belongs to the third frame.
    EXPECT_EQ(shown->data(0)[5], 9);
}

TEST_F(RendererClientTest, Nv12IsShownConvertedToI420)
{
    MediaPlayerBufferInfo info = Frame(21, kNv12, 64, 32, 0);
    // Luma 100, chroma pairs (U 60, V 200).
    std::vector<uint8_t> bytes(64 * 32, 100);
    // Chroma is 32 x 16 interleaved pairs, 1024 bytes: even positions hold U and odd ones V. With
    // the 2048 luma bytes this makes 3072, the size `Frame` gave the buffer.
    for (int i = 0; i < 64 * 16; ++i) bytes.push_back(i % 2 ? 200 : 60);
    // Writes at offset 0 explicitly, because `Frame` left the file offset at the end.
    ASSERT_EQ(pwrite(info.handle.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    // Narrower than the coded 64, so the checks below can tell the visible size from the coded
    // one.
    info.visible_width = 60;
    client_->OnFrameUpdate(std::move(info));
    Drain();
    const auto& shown = compositor_.GetCurrentFrame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->format(), media::PIXEL_FORMAT_I420);
    EXPECT_EQ(shown->visible_rect(), gfx::Rect(0, 0, 60, 32));
    EXPECT_EQ(shown->natural_size(), gfx::Size(60, 32));
    EXPECT_EQ(shown->data(0)[0], 100);
    // I420 keeps U and V in separate planes, so the first pair (60, 200) has to be split between
    // planes 1 and 2.
    EXPECT_EQ(shown->data(1)[0], 60);
    EXPECT_EQ(shown->data(2)[0], 200);
    // The buffer is held like an RGBA one even though the picture was converted: it goes back
    // after a newer paint, not after the conversion.
    EXPECT_EQ(client_->records().size(), 1u);
    EXPECT_TRUE(browser_.finished.empty());
}

// Frames that cannot be shown are given back at once, their descriptor
// closed; the queue and the frame on screen stay as they were.
TEST_F(RendererClientTest, FramesThatCannotBeShownAreGivenBackAtOnce)
{
    // Puts one good frame on screen. Its single record and its picture are the state that each
    // case below must leave untouched.
    client_->OnFrameUpdate(Frame(1, kRgba, 4, 2, 1));
    Drain();
    struct Case {
        const char* what;
        MediaPlayerBufferInfo info;
    };
    std::vector<Case> cases;
    cases.push_back({"an empty visible width", Frame(30, kRgba, 4, 2, 1)});
    cases.back().info.visible_width = 0;
    cases.push_back({"a negative coded width", Frame(31, kRgba, 4, 2, 1)});
    cases.back().info.coded_width = -4;
    cases.push_back({"a size beyond the buffer", Frame(32, kRgba, 4, 2, 1)});
    // Claims 1048576 bytes for a file of 32. Touching mapped pages past the end of a file raises
    // SIGBUS, so the size has to be checked against the file itself.
    cases.back().info.size = 1 << 20;
    cases.push_back({"a size of 0", Frame(33, kRgba, 4, 2, 1)});
    cases.back().info.size = 0;
    cases.push_back({"bytes too few for the coded size", Frame(34, kNv12, 8, 4, 1)});
    // 32 bytes cover the luma plane alone; an 8 x 4 NV12 frame needs 48.
    cases.back().info.size = 8 * 4;
    cases.push_back({"an odd NV12 width", Frame(35, kNv12, 8, 4, 1)});
    // 7 x 4 x 3 / 2 is 42, which fits in the 48 bytes, so the byte count is not what rules this
    // frame out.
    cases.back().info.coded_width = 7;
    cases.push_back({"no descriptor", Frame(36, kRgba, 4, 2, 1)});
    // The browser's number 36 is still in the info, and it must be given back even though no
    // buffer came with it.
    cases.back().info.handle.reset();
    for (auto& c : cases) {
        browser_.finished.clear();
        // Both numbers are read before the move below, which empties the handle.
        int local = c.info.handle.get();
        int32_t browser_fd = c.info.fd;
        // Plain `auto` copies the frame pointer, so the later comparison checks that the very same
        // frame is still current.
        auto before = compositor_.GetCurrentFrame();
        client_->OnFrameUpdate(std::move(c.info));
        Drain();
        EXPECT_EQ(browser_.finished, std::vector<int32_t>{browser_fd}) << c.what;
        // The case without a descriptor has -1 here and nothing to check.
        if (local >= 0) EXPECT_FALSE(IsOpen(local)) << c.what;
        EXPECT_EQ(client_->records().size(), 1u) << c.what;
        EXPECT_EQ(compositor_.GetCurrentFrame(), before) << c.what;
    }
}

TEST_F(RendererClientTest, FramesFromAnotherThreadArePostedAndTheEndReleasesAllSilently)
{
    // A compositor that reports no paints (a hidden element) lets three
    // frames pile up.
    compositor_.SetOnFinishPaintCallback(nullptr);
    // Joining at once means that all three calls have finished before `records()` is read. It is
    // still empty then, because the work was only posted and this thread has not run it yet.
    std::thread([this] {
        for (int32_t fd = 41; fd <= 43; ++fd) client_->OnFrameUpdate(Frame(fd, kRgba, 4, 2, 3));
    }).join();
    EXPECT_TRUE(client_->records().empty());
    Drain();
    // All three were painted, as the next check shows, but without the paint callback the client
    // never learns that an older frame is done with.
    ASSERT_EQ(client_->records().size(), 3u);
    EXPECT_EQ(compositor_.frames_painted(), 3);
    std::vector<int> locals;
    // Copied out first, since the records go away with the client.
    for (const auto& r : client_->records()) locals.push_back(r.local_fd);
    client_.reset();
    // Drained after the reset so that a return posted during destruction would show up in
    // `finished`.
    Drain();
    EXPECT_TRUE(browser_.finished.empty());
    for (int fd : locals) EXPECT_FALSE(IsOpen(fd)) << fd;
}

}  // namespace

namespace {

// The wrapped message renderer: records the calls, answers Initialize with
// a set status.
struct MessageRenderer : media::Renderer {
    // Points to a log shared with `StatisticsClient`, so the order of calls across both objects
    // can be compared as one list. The log must outlive both.
    std::vector<std::string>* calls;
    media::PipelineStatus status;
    MessageRenderer(std::vector<std::string>* c, media::PipelineStatus s) : calls(c), status(s) {}
    void Initialize(media::MediaResource*, media::RendererClient*, media::PipelineStatusCallback cb) override
    {
        calls->push_back("Initialize");
        // Answers inside the call, so the wrapper's own status callback has run by the time its
        // Initialize returns.
        cb(status);
    }
    void Flush(base::OnceClosure cb) override
    {
        calls->push_back("Flush");
        cb();
    }
    void StartPlayingFrom(base::TimeDelta t) override { calls->push_back("Start " + std::to_string(t.InMilliseconds())); }
    void SetPlaybackRate(double r) override { calls->push_back("Rate " + std::to_string(r)); }
    void SetVolume(float v) override { calls->push_back("Volume " + std::to_string(v)); }
    base::TimeDelta GetMediaTime() override { return base::TimeDelta::FromMilliseconds(1234); }
    // Differs from the type the wrapper is expected to report, which shows that the wrapper
    // answers this call itself while it forwards GetMediaTime.
    media::RendererType GetRendererType() override { return media::RendererType::kRendererImpl; }
};

struct StatisticsClient : media::RendererClient {
    std::vector<std::string>* calls;
    explicit StatisticsClient(std::vector<std::string>* c) : calls(c) {}
    void OnStatisticsUpdate(const media::PipelineStatistics& s) override
    {
        // "none" needs each counter at zero and both averages at `kNoTimestamp`, meaning that the
        // update carries decoder details and no measurements.
        bool none = s.audio_bytes_decoded == 0 && s.video_bytes_decoded == 0 && s.video_frames_decoded == 0 &&
                    s.video_frames_dropped == 0 && s.audio_memory_usage == 0 && s.video_memory_usage == 0 &&
                    s.video_keyframe_distance_average == media::PipelineStatistics::kNoTimestamp &&
                    s.video_frame_duration_average == media::PipelineStatistics::kNoTimestamp;
        // Gives the decoder type, optional flag words and then the encryption type: a platform
        // decoder of type 4 without a decrypting stream and with encryption type 0 reads "4
        // platform 0".
        auto info = [](const media::PipelineDecoderInfo& i) {
            return std::to_string(i.decoder_type) + (i.is_platform_decoder ? " platform" : "") +
                   (i.has_decrypting_demuxer_stream ? " decrypting" : "") + " " + std::to_string(i.encryption_type);
        };
        calls->push_back(std::string("Statistics ") + (none ? "none" : "counted") + ", audio " +
                         info(s.audio_pipeline_info) + ", video " + info(s.video_pipeline_info));
    }
    void OnError(media::PipelineStatus) override {}
    void OnEnded() override {}
    void OnBufferingStateChange(media::BufferingState, int32_t) override {}
};

// Control goes through the wrapped message renderer; an initialise that
// succeeds tells the pipeline of the platform decoders before its status,
// one that fails passes the status on alone.
TEST(RendererClientWrapperTest, ControlGoesToTheMessageRendererAndInitializeReportsThePlatformDecoders)
{
    for (media::PipelineStatus status : {media::PIPELINE_OK, media::PIPELINE_ERROR_INITIALIZATION_FAILED}) {
        SCOPED_TRACE(status);
        base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
        media::VideoFrameCompositor compositor;
        std::vector<std::string> calls;
        // The two unused ends stay open for the whole pass, so the client does not see its pipes
        // disconnect. Being declared before the client, they are also closed after it.
        base::ScopedFD receiver, remote, unused_a, unused_b;
        ASSERT_TRUE(mojo::CreateMessagePipe(&receiver, &unused_a));
        ASSERT_TRUE(mojo::CreateMessagePipe(&remote, &unused_b));
        MIVOMediaPlayerRendererClient client(executor.task_runner(), &compositor,
                                             std::make_unique<MessageRenderer>(&calls, status), std::move(receiver),
                                             std::move(remote));
        StatisticsClient pipeline(&calls);
        media::MediaResource resource(media::MediaResource::Type::kUrl);
        int reported = -1;
        client.Initialize(&resource, &pipeline, [&](media::PipelineStatus s) {
            reported = s;
            calls.push_back("Status " + std::to_string(s));
        });
        // Checked without running a loop, so the callback has to arrive during Initialize itself.
        // The flush below is checked in the same way.
        EXPECT_EQ(reported, status);
        client.SetVolume(0.5f);
        client.StartPlayingFrom(base::TimeDelta::FromMilliseconds(40));
        client.SetPlaybackRate(2.0);
        bool flushed = false;
        client.Flush([&] { flushed = true; });
        EXPECT_TRUE(flushed);
        EXPECT_EQ(client.GetMediaTime().InMilliseconds(), 1234);
        EXPECT_EQ(client.GetRendererType(), media::RendererType::kMivoMediaPlayer);
        std::vector<std::string> expected = {"Initialize"};
        // Placed between "Initialize" and the status, so the pipeline must know the decoders
        // before it hears of success. A failed start has no such entry.
        if (status == media::PIPELINE_OK) expected.push_back("Statistics none, audio 4 platform 0, video 9 platform 0");
        // `std::to_string` prints floating-point values with six decimals. GetMediaTime and
        // GetRendererType log nothing and so do not appear here.
        expected.insert(expected.end(), {"Status " + std::to_string(status), "Volume 0.500000", "Start 40",
                                         "Rate 2.000000", "Flush"});
        EXPECT_EQ(calls, expected);
    }
}

}  // namespace

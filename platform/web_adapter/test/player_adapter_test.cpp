// The player over GStreamer on a clip made by ffmpeg (2 s, 320x240, 25
// frames per second, H.264/AAC): state and info order, frames in the
// consumer surface's queue matched against a reference decode, seeking,
// speed, and the refusals.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

// Plays a known clip through the player adapter and checks two streams of results: info and error
// events gathered by a callback, and video buffers handed to a consumer listener. Each stream has
// its own log and mutex, and tests wait on the event log's condition variable before they judge
// the frames. The fixture connects both before a test starts; a test then sets source and surface,
// prepares, plays or seeks, and waits for the matching event. Copied luma planes are compared with
// a raw reference decode to tell which frames of the clip arrived.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kFrames = 50;
// 50 frames of 40 ms make the clip's 2000 ms. The same 40 ms serves as the tolerance for times and
// positions: one frame either way.
constexpr int32_t kFrameMs = 40;
const std::string kClip = std::string(WEB_MEDIA_DIR) + "/clip.mp4";

using Clock = std::chrono::steady_clock;

// Log of what the player reported. Entries are appended and not removed, so a wait is also
// satisfied by an event logged before the wait began.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<int32_t>> infos;  // type, extra, value
    std::vector<int32_t> errors;

    // Waits for an info of the type (and extra, unless -1) after `from`.
    bool WaitInfo(int32_t type, int32_t extra, int timeoutMs = 10000, size_t* at = nullptr)
    {
        std::unique_lock<std::mutex> lock(mutex);
        size_t index = 0;
        bool found = changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            // The search starts from the front each time, so the earliest match wins, and index is
            // left pointing at it.
            for (index = 0; index < infos.size(); ++index) {
                if (infos[index][0] == type && (extra < 0 || infos[index][1] == extra)) {
                    return true;
                }
            }
            return false;
        });
        // After a timeout index is just the length of the list, so it is passed on only when a
        // match was found.
        if (found && at != nullptr) {
            *at = index;
        }
        return found;
    }

    bool WaitError(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !errors.empty(); });
    }
};

// Keeps a reference to the fixture's log, which must therefore outlive the player that owns this
// callback.
class Callback : public MivoMediaPlayerCallback {
public:
    explicit Callback(Events& events) : events_(events) {}
    void OnInfo(int32_t type, int32_t extra, int32_t value) override
    {
        std::lock_guard<std::mutex> lock(events_.mutex);
        events_.infos.push_back({type, extra, value});
        events_.changed.notify_all();
    }
    void OnError(int32_t errorType) override
    {
        std::lock_guard<std::mutex> lock(events_.mutex);
        events_.errors.push_back(errorType);
        events_.changed.notify_all();
    }

private:
    Events& events_;
};

// A copy of the buffer's figures and luma, taken while the buffer is in hand, so that tests can
// read it after the buffer has gone back to the surface.
struct Frame {
    // The descriptor is kept as a bare number to be checked; nothing here owns or closes it.
    int32_t fd, width, height, stride, format;
    uint32_t size;
    std::vector<uint8_t> luma;  // rows of width bytes
};

struct Frames {
    std::mutex mutex;
    std::vector<Frame> received;
    // Not owned. It has to be set before the listener is registered, because the listener returns
    // buffers through it.
    ConsumerSurfaceAdapter* surface = nullptr;
    bool hold = false;  // keep every buffer acquired
    // Owns the buffers kept back under hold; they must be dropped while the surface still exists.
    std::vector<std::unique_ptr<SurfaceBufferAdapter>> held;
};

class Listener : public IBufferConsumerListenerAdapter {
public:
    explicit Listener(Frames& frames) : frames_(frames) {}
    void OnBufferAvailable(std::unique_ptr<SurfaceBufferAdapter> buffer) override
    {
        Frame frame {buffer->GetFileDescriptor(), buffer->GetWidth(), buffer->GetHeight(), buffer->GetStride(),
                     buffer->GetFormat(), buffer->GetSize(), {}};
        const auto* base = static_cast<const uint8_t*>(buffer->GetVirAddr());
        // Serves as a switch as much as a size: only one-byte formats have their luma copied. An
        // RGBA frame is recorded with an empty luma, which MatchFrame answers with -1.
        int32_t bytesPerPixel = frame.format == static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888) ? 4 : 1;
        for (int32_t row = 0; base != nullptr && bytesPerPixel == 1 && row < frame.height; ++row) {
            // Rows are stride bytes apart but only width bytes of each are kept, so padding never
            // enters the comparison. With a stride of 384, row 2 would start at byte 768 and give
            // bytes 768 to 1087.
            frame.luma.insert(frame.luma.end(), base + row * frame.stride, base + row * frame.stride + frame.width);
        }
        // Taken after the pixels are copied, so the copying does not keep a test waiting for the
        // log.
        std::lock_guard<std::mutex> lock(frames_.mutex);
        frames_.received.push_back(std::move(frame));
        if (frames_.hold) {
            frames_.held.push_back(std::move(buffer));
        } else {
            EXPECT_EQ(frames_.surface->ReleaseBuffer(std::move(buffer), -1), GSERROR_OK);
        }
    }

private:
    Frames& frames_;
};

// Cuts the raw reference file into frames and keeps the Y plane of each. A file that cannot be
// read gives an empty list.
std::vector<std::vector<uint8_t>> ReferenceLuma()
{
    std::ifstream in(std::string(WEB_MEDIA_DIR) + "/clip.nv12", std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> frames;
    size_t lumaBytes = static_cast<size_t>(kWidth) * kHeight;
    // NV12 holds a full-size Y plane and then chroma of half that size: 76800 + 38400 = 115200
    // bytes a frame.
    size_t frameBytes = lumaBytes * 3 / 2;
    // An incomplete frame at the end of the file is left out.
    for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes) {
        frames.emplace_back(all.begin() + at, all.begin() + at + lumaBytes);
    }
    return frames;
}

// The reference frame whose Y plane is nearest to this one (mean absolute
// difference under 1 on every fourth pixel; neighbouring test-pattern frames
// differ by more), or -1.
int MatchFrame(const std::vector<uint8_t>& luma, const std::vector<std::vector<uint8_t>>& reference)
{
    int best = -1;
    uint64_t bestDifference = UINT64_MAX;
    for (size_t index = 0; index < reference.size(); ++index) {
        // Planes of another size are skipped rather than read past their end; if none fits, the
        // difference stays at its maximum and the answer is -1.
        if (luma.size() != reference[index].size()) {
            continue;
        }
        uint64_t difference = 0;
        for (size_t at = 0; at < luma.size(); at += 4) {
            // Both bytes are promoted to int before the subtraction, so a darker pixel gives a
            // negative number for abs and does not wrap.
            difference += static_cast<uint64_t>(std::abs(luma[at] - reference[index][at]));
        }
        if (difference < bestDifference) {
            bestDifference = difference;
            best = static_cast<int>(index);
        }
    }
    // A plane of 76800 bytes has 19200 samples, and as many are allowed in total difference: a sum
    // of 19199 is a mean just under 1 and matches, while 19200 gives -1.
    return bestDifference < luma.size() / 4 ? best : -1;
}

// Owns the player, the surface and the two logs they write to. The logs are declared first and so
// destroyed last, because the callback and the listener refer to them.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears switches that an earlier test may have left set on the test face.
        Testing::AdapterTestFace::Reset();
        surface = MivoAdapterHelper::GetInstance()->CreateConsumerSurfaceAdapter();
        player = MivoAdapterHelper::GetInstance()->CreatePlayerAdapter();
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(player, nullptr);
        frames.surface = surface.get();
        ASSERT_EQ(player->SetPlayerCallback(std::make_unique<Callback>(events)), 0);
        surface->RegisterConsumerListener(std::make_unique<Listener>(frames));
        // The test that holds every buffer expects exactly this number of frames.
        surface->SetQueueSize(3);
    }

    void TearDown() override
    {
        // The player goes first, then the held buffers, and the surface last. Left to the members'
        // own destruction, in reverse order of declaration, the surface would go before the held
        // buffers.
        player.reset();
        std::lock_guard<std::mutex> lock(frames.mutex);
        frames.held.clear();
    }

    // Brings the player to the prepared state. A result of 0 from Prepare is not taken as the end
    // of preparing: the state change is awaited, so Play, Seek and GetDuration can follow
    // directly.
    void Prepare(const std::string& source = kClip)
    {
        ASSERT_EQ(player->SetSource(source), 0);
        ASSERT_EQ(player->SetVideoSurface(surface.get()), 0);
        ASSERT_EQ(player->Prepare(), 0);
        ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_PREPARED));
    }

    // Copies the states out under the lock in the order they were reported, repeats included, so
    // that a test can compare the whole sequence.
    std::vector<int32_t> States()
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        std::vector<int32_t> states;
        for (const auto& info : events.infos) {
            if (info[0] == INFO_TYPE_STATE_CHANGE) {
                states.push_back(info[1]);
            }
        }
        return states;
    }

    Events events;
    Frames frames;
    std::unique_ptr<ConsumerSurfaceAdapter> surface;
    std::unique_ptr<PlayerAdapter> player;
};

TEST_F(PlayerTest, PlaysTheClipIntoTheQueueAsNv12FramesOfTheTestPattern)
{
    Prepare();
    int32_t duration = -1;
    ASSERT_EQ(player->GetDuration(duration), 0);
    EXPECT_NEAR(duration, 2000, kFrameMs);
    auto start = Clock::now();
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1));
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The clip lasts 2000 ms, so an end reached much earlier would mean frames were pushed through
    // without keeping to their times.
    EXPECT_GE(wall, 1800);
    // Read straight after the EOS info, so it relies on the completed state being reported before
    // EOS.
    EXPECT_EQ(States(), (std::vector<int32_t> {PLAYER_PREPARED, PLAYER_STARTED, PLAYER_PLAYBACK_COMPLETE}));
    EXPECT_TRUE(events.errors.empty());

    auto reference = ReferenceLuma();
    ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));
    std::set<int> matched;
    std::lock_guard<std::mutex> lock(frames.mutex);
    for (const Frame& frame : frames.received) {
        EXPECT_GT(frame.fd, 0);
        EXPECT_EQ(frame.format, static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_YCBCR_420_SP));
        EXPECT_EQ(frame.width, kWidth);
        EXPECT_EQ(frame.height, kHeight);
        EXPECT_GE(frame.stride, kWidth);
        // Y plane and chroma together: at a stride of 320 that is 320 * 240 * 3 / 2 = 115200
        // bytes.
        EXPECT_GE(frame.size, static_cast<uint32_t>(frame.stride * kHeight * 3 / 2));
        int index = MatchFrame(frame.luma, reference);
        if (index >= 0) {
            // A set, so a frame delivered twice counts once.
            matched.insert(index);
        }
    }
    // Leaves room for five of the 50 frames to be dropped or not recognised.
    EXPECT_GE(matched.size(), 45u) << frames.received.size() << " frames received";
}

TEST_F(PlayerTest, SeekReportsThePositionReached)
{
    Prepare();
    ASSERT_EQ(player->Seek(1000, PlayerSeekMode::SEEK_CLOSEST), 0);
    // Seeking finishes later than the call returns, and the position reached comes as the third
    // number of the info.
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_SEEKDONE, -1));
    std::lock_guard<std::mutex> lock(events.mutex);
    for (const auto& info : events.infos) {
        if (info[0] == INFO_TYPE_SEEKDONE) {
            EXPECT_NEAR(info[2], 1000, kFrameMs);
        }
    }
    int32_t position = -1;
    ASSERT_EQ(player->GetCurrentTime(position), 0);
    EXPECT_NEAR(position, 1000, kFrameMs);
}

TEST_F(PlayerTest, DoubleSpeedHalvesTheWallTime)
{
    Prepare();
    // Set after preparing and before Play, so the whole clip runs at double speed.
    ASSERT_EQ(player->SetPlaybackSpeed(PlaybackRateMode::SPEED_FORWARD_2_00_X), 0);
    auto start = Clock::now();
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1));
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // One second for the two-second clip; at normal speed it would be two.
    EXPECT_GE(wall, 850);
    // The upper bound is what tells double speed from normal, where the clip takes at least 1800
    // ms.
    EXPECT_LE(wall, 1600);
}

TEST_F(PlayerTest, PauseAndPlayAgainAfterTheEnd)
{
    Prepare();
    ASSERT_EQ(player->Play(), 0);
    // Pause is refused unless the player is playing, so the started state is awaited first.
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_STARTED));
    ASSERT_EQ(player->Pause(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_PAUSED));
    EXPECT_NE(player->Pause(), 0);  // only while playing
    // Seeking while paused leaves only 100 ms of the clip to play, hence the shorter wait for the
    // end. It must add no state of its own to the sequence checked below.
    ASSERT_EQ(player->Seek(1900, PlayerSeekMode::SEEK_CLOSEST), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_SEEKDONE, -1));
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1, 5000));
    EXPECT_EQ(States(), (std::vector<int32_t> {PLAYER_PREPARED, PLAYER_STARTED, PLAYER_PAUSED, PLAYER_STARTED,
                                               PLAYER_PLAYBACK_COMPLETE}));
}

// A speed change is a flushing seek that takes the pipeline out of playing
// for a moment; a pause sent meanwhile still ends in the paused state, and
// playing again from there goes on at the new speed.
TEST_F(PlayerTest, APauseDuringASpeedChangeIsReportedAsPaused)
{
    Prepare();
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_STARTED));
    ASSERT_EQ(player->SetPlaybackSpeed(PlaybackRateMode::SPEED_FORWARD_2_00_X), 0);
    ASSERT_EQ(player->Pause(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_PAUSED, 3000));
    int32_t before = -1;
    ASSERT_EQ(player->GetCurrentTime(before), 0);
    // Playback still running at double speed would move on by about 600 ms in this time, far
    // beyond the 40 ms allowed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int32_t after = -1;
    ASSERT_EQ(player->GetCurrentTime(after), 0);
    EXPECT_NEAR(after, before, kFrameMs);  // paused indeed
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1, 5000));
    EXPECT_EQ(States(), (std::vector<int32_t> {PLAYER_PREPARED, PLAYER_STARTED, PLAYER_PAUSED, PLAYER_STARTED,
                                               PLAYER_PLAYBACK_COMPLETE}));
}

TEST_F(PlayerTest, RgbaWhenTheSurfaceAsksForIt)
{
    // The format travels as decimal text in the surface's user data and is set before the player
    // is given the surface.
    surface->SetUserData("SURFACE_FORMAT", std::to_string(static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888)));
    Prepare();
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1));
    std::lock_guard<std::mutex> lock(frames.mutex);
    ASSERT_FALSE(frames.received.empty());
    EXPECT_EQ(frames.received[0].format, static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888));
    // Four bytes a pixel: at least 1280 bytes a row, and so at least 307200 for the 240 rows.
    EXPECT_GE(frames.received[0].stride, kWidth * 4);
    EXPECT_GE(frames.received[0].size, static_cast<uint32_t>(frames.received[0].stride * kHeight));
}

// A consumer that gives nothing back holds at most the queue's three
// buffers; the player drops the rest and still reaches the end.
TEST_F(PlayerTest, AConsumerHoldingEveryBufferGetsThreeAndPlaybackEnds)
{
    // Set before any frame can arrive, so that not even the first buffer is given back.
    frames.hold = true;
    Prepare();
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1));
    std::lock_guard<std::mutex> lock(frames.mutex);
    EXPECT_EQ(frames.received.size(), 3u);
}

TEST_F(PlayerTest, SourceByDescriptorOutlivesTheCallersDescriptor)
{
    int fd = open(kClip.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Gives the file's size but also leaves the descriptor positioned at the end, so the player
    // cannot rely on that position when it reads.
    off_t size = lseek(fd, 0, SEEK_END);
    ASSERT_EQ(player->SetSource(fd, 0, size), 0);
    // Closed before the player has prepared: from here on it can read only through a descriptor of
    // its own.
    close(fd);
    ASSERT_EQ(player->SetVideoSurface(surface.get()), 0);
    ASSERT_EQ(player->Prepare(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_PREPARED));
    // A seek after preparing shows that the source can still be read.
    ASSERT_EQ(player->Seek(1500, PlayerSeekMode::SEEK_CLOSEST), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_SEEKDONE, -1));
}

// The clip inside a bigger file: the player reads only its byte range.
TEST_F(PlayerTest, SourceByDescriptorAtAnOffset)
{
    constexpr off_t kLead = 4096;
    std::ifstream in(kClip, std::ios::binary);
    std::vector<char> clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(clip.empty());
    char path[] = "/tmp/web_adapter_offset_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The name goes at once while the open descriptor keeps the file alive, so nothing stays
    // behind in the temporary directory even if the test stops early.
    unlink(path);
    std::vector<char> lead(kLead, '\x5a');
    ASSERT_EQ(write(fd, lead.data(), lead.size()), kLead);
    ASSERT_EQ(write(fd, clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
    ASSERT_EQ(write(fd, lead.data(), 100), 100);  // trailing bytes that are not the clip's
    off_t total = kLead + static_cast<off_t>(clip.size()) + 100;

    struct Case {
        const char* name;
        int64_t offset, size;
    };
    // Each range breaks one rule; the second, for instance, starts at 4096 and would end 4096
    // bytes past the end of the file. All are tried on the player used below, so a refusal must
    // leave it able to take a proper source.
    for (const Case& c : {Case {"negative offset", -1, 100}, Case {"range past the end", kLead, total},
                          Case {"offset past the end", total + 1, 1}, Case {"offset without a size", kLead, 0},
                          Case {"negative size", 0, -1}}) {
        EXPECT_NE(player->SetSource(fd, c.offset, c.size), 0) << c.name;
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    EXPECT_NE(player->SetSource(pipeFds[0], 0, 0), 0);  // not a file
    close(pipeFds[0]);
    close(pipeFds[1]);

    // Exactly the clip's bytes, leaving out the 4096 before them and the 100 after.
    ASSERT_EQ(player->SetSource(fd, kLead, static_cast<int64_t>(clip.size())), 0);
    close(fd);
    ASSERT_EQ(player->SetVideoSurface(surface.get()), 0);
    ASSERT_EQ(player->Prepare(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_PREPARED));
    int32_t duration = -1;
    ASSERT_EQ(player->GetDuration(duration), 0);
    EXPECT_NEAR(duration, 2000, kFrameMs);
    ASSERT_EQ(player->Seek(1500, PlayerSeekMode::SEEK_CLOSEST), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_SEEKDONE, -1));
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1));
    EXPECT_TRUE(events.errors.empty());
    auto reference = ReferenceLuma();
    std::lock_guard<std::mutex> lock(frames.mutex);
    std::set<int> matched;
    for (const Frame& frame : frames.received) {
        int index = MatchFrame(frame.luma, reference);
        if (index >= 0) {
            matched.insert(index);
        }
    }
    // From 1500 ms on about 12 or 13 of the 50 frames are left, of which 10 must be recognised.
    EXPECT_GE(matched.size(), 10u);
    ASSERT_FALSE(matched.empty());
    // 1500 / 40 is 37.5, so playing resumes around frame 37, with one frame of slack. A frame from
    // the start of the clip, queued while preparing, would break this bound.
    EXPECT_GE(*matched.begin(), 36);  // from the seek on
    EXPECT_EQ(*matched.rbegin(), kFrames - 1);
}

// Audio focus taken elsewhere pauses a playing player (hint 2); given back,
// it reports hint 1 and plays again only when asked.
TEST_F(PlayerTest, AudioFocusInterruptsAndResumes)
{
    // Copies the hints of the interrupt events in the order they came, taking the lock for each
    // call.
    auto interrupts = [&] {
        std::lock_guard<std::mutex> lock(events.mutex);
        std::vector<int32_t> values;
        for (const auto& info : events.infos) {
            if (info[0] == INFO_TYPE_INTERRUPT_EVENT) {
                values.push_back(info[2]);
            }
        }
        return values;
    };
    // The audio system manager is where other applications' focus shows.
    ASSERT_NE(MivoAdapterHelper::GetInstance()->GetAudioSystemManager(), nullptr);
    Prepare();
    // The results of these two calls are not checked; what counts is that neither leaves an
    // interrupt behind once the player has started.
    Testing::AdapterTestFace::AudioFocusEvent("take");
    Testing::AdapterTestFace::AudioFocusEvent("return");
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_STARTED));
    EXPECT_TRUE(interrupts().empty());  // focus moved before it played: nothing to interrupt

    ASSERT_TRUE(Testing::AdapterTestFace::AudioFocusEvent("take"));
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_INTERRUPT_EVENT, -1));
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_PAUSED));
    EXPECT_EQ(interrupts(), std::vector<int32_t> {INTERRUPT_HINT_PAUSE});
    ASSERT_TRUE(Testing::AdapterTestFace::AudioFocusEvent("return"));
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_STATE_CHANGE, PLAYER_PAUSED));
    // Polls for up to a second until there are two interrupts. WaitInfo would not do here, as the
    // first interrupt is still in the log and would satisfy it.
    for (int i = 0; i < 100 && interrupts().size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(interrupts(), (std::vector<int32_t> {INTERRUPT_HINT_PAUSE, INTERRUPT_HINT_RESUME}));
    EXPECT_EQ(States().back(), PLAYER_PAUSED);
    ASSERT_EQ(player->Play(), 0);
    ASSERT_TRUE(events.WaitInfo(INFO_TYPE_EOS, -1));
    EXPECT_EQ(States(), (std::vector<int32_t> {PLAYER_PREPARED, PLAYER_STARTED, PLAYER_PAUSED, PLAYER_STARTED,
                                               PLAYER_PLAYBACK_COMPLETE}));
}

TEST_F(PlayerTest, RefusalsBeforeAndAfterPrepare)
{
    int32_t out = -1;
    EXPECT_NE(player->Prepare(), 0);  // no source
    EXPECT_NE(player->Play(), 0);
    EXPECT_NE(player->Seek(0, PlayerSeekMode::SEEK_CLOSEST), 0);
    EXPECT_NE(player->GetDuration(out), 0);
    // A refused query leaves the caller's variable as it was.
    EXPECT_EQ(out, -1);
    EXPECT_NE(player->SetSource(""), 0);
    EXPECT_NE(player->SetSource("no scheme"), 0);
    EXPECT_NE(player->SetSource(-1, 0, 0), 0);
    EXPECT_NE(player->SetVolume(1.5f, 1.5f), 0);
    // One channel out of range is enough for the pair to be refused.
    EXPECT_NE(player->SetVolume(-0.1f, 0.5f), 0);
    EXPECT_EQ(player->SetVolume(0.5f, 0.5f), 0);
    EXPECT_NE(player->SetPlaybackSpeed(static_cast<PlaybackRateMode>(5)), 0);
    EXPECT_NE(player->SetVideoSurface(nullptr), 0);
    EXPECT_NE(player->SetPlayerCallback(nullptr), 0);
    // Preparing must still succeed after all the refusals above, so none of them may spoil the
    // player.
    Prepare();
    EXPECT_NE(player->Prepare(), 0);  // once
    EXPECT_NE(player->SetSource(kClip), 0);
    EXPECT_NE(player->Seek(-5, PlayerSeekMode::SEEK_CLOSEST), 0);
    EXPECT_NE(player->Seek(0, static_cast<PlayerSeekMode>(9)), 0);
}

TEST_F(PlayerTest, AMissingFileIsAnIoError)
{
    ASSERT_EQ(player->SetSource("/nonexistent/clip.mp4"), 0);
    ASSERT_EQ(player->SetVideoSurface(surface.get()), 0);
    player->Prepare();  // fails at once or later: the error comes either way
    ASSERT_TRUE(events.WaitError());
    EXPECT_EQ(events.errors[0], PLAYER_ERROR_IO);
    // Looked at once the error has arrived, so it relies on the error state being reported before
    // the error itself.
    EXPECT_EQ(States().back(), PLAYER_STATE_ERROR);
}

TEST(PlayerAccessorTest, NulledAccessorsAnswerNull)
{
    Testing::AdapterTestFace::SetNull("CreatePlayerAdapter");
    EXPECT_EQ(MivoAdapterHelper::GetInstance()->CreatePlayerAdapter(), nullptr);
    // The first switch names a single accessor; this one takes in the surface factory without
    // naming it. Reset undoes both.
    Testing::AdapterTestFace::SetOwnedNull();
    EXPECT_EQ(MivoAdapterHelper::GetInstance()->CreateConsumerSurfaceAdapter(), nullptr);
    Testing::AdapterTestFace::Reset();
    EXPECT_NE(MivoAdapterHelper::GetInstance()->CreateConsumerSurfaceAdapter(), nullptr);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

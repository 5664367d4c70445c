/*
 * Start builds the player, its callback and the frame surface in one go, and calls that come too
 * early are parked in pending fields. Nothing counts as prepared until OnPlayerStateChanged hears
 * so from the player; it then replays the parked speed, seek, volume and play in that order.
 * Frames enter through OnBufferAvailable, are described to the client and wait in cached_buffers_
 * until FinishPaint returns the front one to the surface. Both of those may be called from another
 * thread and repost themselves to task_runner_, holding only a weak reference to Alive.
 */
#include "port/media/base/mivo/mivo_media_player_bridge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>

#include "base/logging.h"
#include "mivo_adapter_helper.h"
#include "port/media/base/mivo/mivo_media_player_callback.h"
#include "port/media/base/mivo/mivo_media_player_listener.h"

namespace media {
namespace {

using MIVO::Pexa::GSErrorCode;
using MIVO::Pexa::PixelFormatAdapter;

// The error a prepare that gave up after the player exists reports, so the
// element does not wait for ever for a duration.
constexpr int32_t kPrepareFailedError = 1;

// "file:///a/b" and "file:/a/b" name "/a/b"; a host part is not a local file.
std::string FilePath(const std::string& url)
{
    std::string rest = url.substr(url.find(':') + 1);
    if (rest.rfind("//", 0) == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return std::string();
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost") return std::string();
        rest = rest.substr(slash);
    }
    size_t end = rest.find_first_of("?#");
    return end == std::string::npos ? rest : rest.substr(0, end);
}

// Guards both makers, which are shared by all bridges in the process.
std::mutex g_makers_lock;
MivoMediaPlayerBridge::PlayerMaker g_player_maker;
MivoMediaPlayerBridge::SurfaceMaker g_surface_maker;

std::unique_ptr<MIVO::Pexa::PlayerAdapter> MakePlayer()
{
    {
        std::lock_guard<std::mutex> hold(g_makers_lock);
        // The maker runs with the lock held, so it must not call SetPlatformForTesting: the mutex
        // is not recursive. The helper below is reached only after the lock is released.
        if (g_player_maker) return g_player_maker();
    }
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreatePlayerAdapter();
}

std::unique_ptr<MIVO::Pexa::ConsumerSurfaceAdapter> MakeSurface()
{
    {
        std::lock_guard<std::mutex> hold(g_makers_lock);
        if (g_surface_maker) return g_surface_maker();
    }
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateConsumerSurfaceAdapter();
}

}  // namespace

// Affects only adapters made afterwards; a bridge that already has its player and surface keeps
// them.
void MivoMediaPlayerBridge::SetPlatformForTesting(PlayerMaker player, SurfaceMaker surface)
{
    std::lock_guard<std::mutex> hold(g_makers_lock);
    g_player_maker = std::move(player);
    g_surface_maker = std::move(surface);
}

// No platform object is made here. The client is a plain pointer the bridge does not own, so it
// has to outlive the bridge's calls to it; null is accepted and means no notifications.
MivoMediaPlayerBridge::MivoMediaPlayerBridge(const std::string& url, const std::string& /*user_agent*/, Client* client,
                                             bool is_hls)
    : client_(client), url_(url), is_hls_(is_hls), alive_(std::make_shared<Alive>(Alive{this}))
{
}

MivoMediaPlayerBridge::~MivoMediaPlayerBridge()
{
    // Queued tasks find the bridge gone; the buffers still held are only
    // dropped, the surface that gave them out goes right after.
    alive_->bridge = nullptr;
    alive_.reset();
    cached_buffers_.clear();
    consumer_surface_.reset();
    player_.reset();
}

std::string MivoMediaPlayerBridge::Scheme() const
{
    size_t colon = url_.find(':');
    if (colon == std::string::npos) return std::string();
    std::string scheme = url_.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

int32_t MivoMediaPlayerBridge::Initialize()
{
    // Only refuses blob URLs; the player itself is not made until Start.
    if (Scheme() == "blob") {
        NOTREACHED();
        return -1;
    }
    return 0;
}

void MivoMediaPlayerBridge::Start()
{
    // With a player present, Start either plays at once or leaves a note for the prepared report.
    // Only the first Start, with no player yet, goes on to Prepare.
    if (player_) {
        if (prepared_) {
            player_->Play();
        } else {
            pending_play_ = true;
        }
        return;
    }
    pending_play_ = true;
    Prepare();
}

void MivoMediaPlayerBridge::Prepare()
{
    if (Scheme() == "blob") {
        NOTREACHED();
        return;
    }
    player_ = MakePlayer();
    // player_ stays null here, so the next Start tries to make a player again.
    if (!player_) {
        LOG(ERROR) << "media create player_adapter failed";
        return;
    }
    if (!PrepareStarted()) {
        // This reaches the client from inside its own call to Start, not from a later task.
        if (client_) client_->OnError(kPrepareFailedError);
        return;
    }

}

int32_t MivoMediaPlayerBridge::SetSource()
{
    // Only local files are opened here; any other URL is handed to the player as it stands.
    if (Scheme() != "file") return player_->SetSource(url_);
    int fd = open(FilePath(url_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LOG(ERROR) << "SetFdSource error:Open file failed";
        return -1;
    }
    // Stays -1 if fstat fails, so the caller sees an error while both routes still pass through
    // the close below.
    int32_t ret = -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        LOG(ERROR) << "SetFdSource error:Get file state failed";
    } else {
        ret = player_->SetSource(fd, 0, static_cast<int64_t>(st.st_size));
    }
    close(fd);
    return ret;
}

// The steps after the player exists; false where one of them gave up.
bool MivoMediaPlayerBridge::PrepareStarted()
{
    // The sequence running now becomes the bridge's own: OnBufferAvailable and FinishPaint compare
    // against it, and the callback and listener are given it.
    task_runner_ = base::GetCurrentTaskRunner();
    if (!task_runner_) {
        LOG(ERROR) << "media task runner failed";
        return false;
    }
    // Installed before the source and the prepare so that no report from either can be missed. The
    // callback keeps alive_ only weakly and so does not prolong the bridge's life.
    int32_t ret = player_->SetPlayerCallback(std::make_unique<MivoMediaPlayerCallback>(task_runner_, alive_));
    if (ret != 0) {
        LOG(ERROR) << "SetPlayerCallback error::ret=" << ret;
        return false;
    }
    ret = SetSource();
    if (ret != 0) {
        LOG(ERROR) << "SetSource error::ret=" << ret;
        return false;
    }
    consumer_surface_ = MakeSurface();
    if (!consumer_surface_) {
        LOG(ERROR) << "media create consumer surface adapter failed";
        return false;
    }
    // The listener is in place before the player gets the surface, so the first frame already has
    // a receiver.
    consumer_surface_->RegisterConsumerListener(std::make_unique<MivoMediaPlayerListener>(task_runner_, alive_));
    consumer_surface_->SetUserData(surface_format_key_,
                                   std::to_string(static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888)));
    consumer_surface_->SetQueueSize(3);
    ret = player_->SetVideoSurface(consumer_surface_.get());
    if (ret != 0) {
        LOG(ERROR) << "SetVideoSurface error::ret=" << ret;
        consumer_surface_.reset();
        return false;
    }
    // A 0 here does not set prepared_; that waits for the PLAYER_PREPARED report.
    ret = player_->Prepare();
    if (ret != 0) {
        LOG(ERROR) << "Prepare error::ret=" << ret << " url=" << url_;
        return false;
    }
    return true;
}

void MivoMediaPlayerBridge::Pause()
{
    if (!player_ || player_state_ != MIVO::Pexa::PLAYER_STARTED) return;
    int32_t ret = player_->Pause();
    if (ret != 0) {
        LOG(ERROR) << "Pause error::ret=" << ret;
    } else if (volume_ > 0 && client_) {
        // Told here because OnPlayerStateChanged sends no audio change for a pause, only for
        // started and complete.
        client_->OnAudioStateChanged(false);
    }
}

void MivoMediaPlayerBridge::SeekTo(base::TimeDelta time)
{
    // Before the player is prepared there is one slot for the target, so of several early seeks
    // the last one wins. On a prepared player GetMediaTime answers with this value while the seek
    // is in flight.
    seek_time_ = time;
    if (player_state_ == MIVO::Pexa::PLAYER_PLAYBACK_COMPLETE) {
        seek_deferred_ = true;
        return;
    }
    if (prepared_) {
        SeekInternal(time);
    } else {
        pending_seek_ = true;
    }
}

void MivoMediaPlayerBridge::SeekInternal(base::TimeDelta time)
{
    if (!player_) return;
    // The player takes 32-bit milliseconds; further positions saturate.
    int64_t ms = time.InMilliseconds();
    // 3,000,000,000 ms, about 35 days, becomes 2,147,483,647; a plain cast would have turned it
    // negative.
    ms = std::min<int64_t>(std::max<int64_t>(ms, std::numeric_limits<int32_t>::min()),
                           std::numeric_limits<int32_t>::max());
    int32_t ret = player_->Seek(static_cast<int32_t>(ms), MIVO::Pexa::PlayerSeekMode::SEEK_CLOSEST);
    if (ret != 0) {
        LOG(ERROR) << "Seek error::ret=" << ret;
        return;
    }
    // Only accepted seeks are counted, so GetMediaTime does not wait for the completion of a
    // refused one.
    ++seeks_in_flight_;
}

void MivoMediaPlayerBridge::SetVolume(bool muted, float volume)
{
    float effective = muted ? 0.0f : volume;
    muted_ = muted;
    // Both the mute flag and the volume are kept until the prepared report, which calls this
    // method again with them.
    if (!prepared_ || !player_) {
        pending_volume_ = volume;
        pending_volume_set_ = true;
        return;
    }
    int32_t ret = player_->SetVolume(effective, effective);
    if (ret != 0) {
        LOG(ERROR) << "SetVolume error::ret=" << ret;
        return;
    }
    // Only a step between zero and non-zero is reported: 0.2 to 0.8 sends nothing, 0.8 to 0 sends
    // false. volume_ is updated after this comparison, and not at all if the player refused the
    // change.
    if ((volume_ > 0) != (volume > 0) && player_state_ == MIVO::Pexa::PLAYER_STARTED && client_) {
        client_->OnAudioStateChanged(volume > 0);
    }
    volume_ = volume;
}

void MivoMediaPlayerBridge::SetPlaybackSpeed(int32_t mode)
{
    // The first positive rate sets the speed just before the Start that
    // makes the player; dropping it would play that rate at 1x for good.
    if (!player_) {
        // The latest mode wins. A negative value means nothing is parked, so a negative mode set
        // here would not be replayed.
        pending_speed_mode_ = mode;
        return;
    }
    int32_t ret = player_->SetPlaybackSpeed(static_cast<MIVO::Pexa::PlaybackRateMode>(mode));
    if (ret != 0) LOG(ERROR) << "SetPlaybackSpeed error::ret=" << ret;
}

base::TimeDelta MivoMediaPlayerBridge::GetMediaTime()
{
    // While a seek is outstanding the player's own clock is not consulted, so the reported time
    // does not jump back to the old position.
    if (!player_ || !prepared_ || seek_deferred_ || seeks_in_flight_ > 0) return seek_time_;
    // If the player leaves this untouched, the answer is -1 ms.
    int32_t ms = -1;
    player_->GetCurrentTime(ms);
    return base::TimeDelta::FromMilliseconds(ms);
}

void MivoMediaPlayerBridge::OnSeekDone()
{
    // Two seeks in flight need two reports before the player's clock is read again. The test keeps
    // surplus reports from driving the count below zero.
    if (seeks_in_flight_ > 0) --seeks_in_flight_;
}

void MivoMediaPlayerBridge::OnPlaybackCompleted()
{
    if (client_) client_->OnPlaybackComplete();
}

void MivoMediaPlayerBridge::OnPlayerInterrupt(int32_t value)
{
    if (client_) client_->OnPlayerInterruptEvent(value);
}

void MivoMediaPlayerBridge::OnPlayerError(int32_t error)
{
    if (client_) client_->OnError(error);
}

void MivoMediaPlayerBridge::OnVideoSizeChanged(int32_t width, int32_t height)
{
    if (client_) client_->OnVideoSizeChanged(width, height);
}

void MivoMediaPlayerBridge::OnPlayerStateChanged(int32_t state)
{
    if (!player_) return;
    constexpr int32_t kStarted = MIVO::Pexa::PLAYER_STARTED;
    constexpr int32_t kComplete = MIVO::Pexa::PLAYER_PLAYBACK_COMPLETE;
    if (state != kComplete && player_state_ == kComplete) seek_deferred_ = false;
    if (state == kStarted) {
        // The old state is compared before it is overwritten, so a repeated started report does
        // not announce audio twice.
        if (player_state_ != kStarted && volume_ > 0 && client_) client_->OnAudioStateChanged(true);
        player_state_ = state;
        return;
    }
    if (state == kComplete) {
        if (player_state_ == kStarted && volume_ > 0 && client_) client_->OnAudioStateChanged(false);
        player_state_ = state;
        return;
    }
    player_state_ = state;
    if (state == MIVO::Pexa::PLAYER_PREPARED) {
        // Has to be set before the replay below: SetVolume would otherwise park the volume again
        // instead of applying it.
        prepared_ = true;
        int32_t duration = -1;
        player_->GetDuration(duration);
        if (client_) client_->OnMediaDurationChanged(base::TimeDelta::FromMilliseconds(duration));
        // Before the seek, so that the seek is not undone by the rate change.
        if (pending_speed_mode_ >= 0) {
            SetPlaybackSpeed(pending_speed_mode_);
            pending_speed_mode_ = -1;
        }
        if (pending_seek_) {
            SeekInternal(seek_time_);
            pending_seek_ = false;
            seek_time_ = base::TimeDelta();
        }
        if (pending_volume_set_) {
            pending_volume_set_ = false;
            SetVolume(muted_, pending_volume_);
        }
        if (pending_play_) {
            player_->Play();
            pending_play_ = false;
        }
    } else if (state >= 0 && state <= 3) {
        // Takes the player back to unprepared, so later plays, seeks and volumes are parked until
        // the next prepared report. A negative state or one above 3 leaves the flag alone.
        prepared_ = false;
    }
}

void MivoMediaPlayerBridge::CodedSize(bool is_hls, int32_t width, int32_t height, int32_t stride, int32_t format,
                                      int32_t* coded_width, int32_t* coded_height)
{
    // Other than for HLS, coded and visible size are the same. For HLS the width comes from the
    // stride: an RGBA stride of 7680 bytes at 4 bytes a pixel gives 1920. Other formats take the
    // stride itself and round the height up to a multiple of 32, so 1080 becomes 1111 / 32 = 34
    // rows of 32, or 1088. The 64-bit sum keeps the added 31 from overflowing.
    if (!is_hls) {
        *coded_width = width;
        *coded_height = height;
    } else if (format == static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888)) {
        *coded_width = stride / 4;
        *coded_height = height;
    } else {
        *coded_width = stride;
        *coded_height = static_cast<int32_t>((static_cast<int64_t>(height) + 31) / 32 * 32);
    }
}

void MivoMediaPlayerBridge::OnBufferAvailable(std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter> buffer)
{
    if (!task_runner_ || !task_runner_->RunsTasksInCurrentSequence()) {
        if (!task_runner_) return;
        // A lambda capturing a unique_ptr could not be copied; the shared holder allows that, and
        // the buffer is destroyed with the task if the bridge has gone.
        auto held = std::make_shared<std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter>>(std::move(buffer));
        std::weak_ptr<Alive> weak = alive_;
        task_runner_->PostTask([weak, held] {
            auto alive = weak.lock();
            if (alive && alive->bridge) alive->bridge->OnBufferAvailable(std::move(*held));
        });
        return;
    }
    if (!buffer) return;
    int32_t fd = buffer->GetFileDescriptor();
    // The client is not told of such a buffer, so no FinishPaint would follow for it; it goes
    // straight back to the surface instead of into the queue.
    if (fd <= 0) {
        LOG(ERROR) << "surface buffer fd error fd:" << fd;
        if (consumer_surface_) {
            int32_t ret = consumer_surface_->ReleaseBuffer(std::move(buffer), -1);
            if (ret != GSErrorCode::GSERROR_OK) LOG(ERROR) << "release buffer fail, ret=" << ret;
        }
        return;
    }
    int32_t coded_width = 0;
    int32_t coded_height = 0;
    CodedSize(is_hls_, buffer->GetWidth(), buffer->GetHeight(), buffer->GetStride(), buffer->GetFormat(),
              &coded_width, &coded_height);
    if (client_) {
        client_->OnFrameAvailable(fd, buffer->GetSize(), coded_width, coded_height, buffer->GetWidth(),
                                  buffer->GetHeight(), buffer->GetFormat());
    }
    // Arrival order decides the order of return; the descriptor is not used as a key.
    cached_buffers_.push_back(std::move(buffer));
}

void MivoMediaPlayerBridge::FinishPaint(int32_t fd)
{
    if (!task_runner_ || !task_runner_->RunsTasksInCurrentSequence()) {
        if (!task_runner_) return;
        std::weak_ptr<Alive> weak = alive_;
        task_runner_->PostTask([weak, fd] {
            auto alive = weak.lock();
            if (alive && alive->bridge) alive->bridge->FinishPaint(fd);
        });
        return;
    }
    // A paint report with nothing held is ignored.
    if (cached_buffers_.empty()) return;
    std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter> oldest = std::move(cached_buffers_.front());
    cached_buffers_.pop_front();
    if (!oldest) {
        LOG(ERROR) << "cached_buffers_.front() is nullptr";
        return;
    }
    int32_t browser_fd = oldest->GetFileDescriptor();
    // A mismatch is only logged and the front buffer still goes back: with 40 and 41 held, a call
    // for 41 releases 40.
    if (browser_fd != fd) LOG(ERROR) << "match fd error render fd=" << fd << "  browser fd=" << browser_fd;
    if (!consumer_surface_) return;
    int32_t ret = consumer_surface_->ReleaseBuffer(std::move(oldest), -1);
    if (ret != GSErrorCode::GSERROR_OK) LOG(ERROR) << "release buffer fail, ret=" << ret;
}

}  // namespace media

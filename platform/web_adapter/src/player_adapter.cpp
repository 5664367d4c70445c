// The player over GStreamer's playbin: video into an appsink whose frames
// are copied into the memfd buffers of the consumer surface's queue, audio
// into a clock-synchronised sink of the player's own. Bus messages become
// callbacks on the player's bus thread. A descriptor source at an offset
// is read through an appsrc that serves that byte range; audio focus
// events reach the bus thread as application messages.
#include "media_player_adapter.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio_focus.h"
#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "player_surface.h"
#include "window_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

// The initialiser of the static runs once, even with several threads calling. A failure is
// remembered as well, so later calls do not try again.
bool GstReady()
{
    static bool ready = [] {
        GError* error = nullptr;
        bool ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "media framework init failed: %{public}s",
                                   error != nullptr ? error->message : "?");
            g_clear_error(&error);
        }
        return ok;
    }();
    return ready;
}

// A mode outside the list gives 0.0, which SetPlaybackSpeed treats as a refusal.
double RateOf(PlaybackRateMode mode)
{
    switch (mode) {
        case PlaybackRateMode::SPEED_FORWARD_0_75_X: return 0.75;
        case PlaybackRateMode::SPEED_FORWARD_1_00_X: return 1.0;
        case PlaybackRateMode::SPEED_FORWARD_1_25_X: return 1.25;
        case PlaybackRateMode::SPEED_FORWARD_1_75_X: return 1.75;
        case PlaybackRateMode::SPEED_FORWARD_2_00_X: return 2.0;
    }
    return 0.0;
}

// Caller methods check state_, set the intent flags and ask the pipeline for a change; the result
// arrives later as a bus message, and the bus thread moves state_ on and calls the callback. The
// comparisons with PLAYER_PREPARING and PLAYER_PREPARED rely on the numeric order of the state
// constants.
class PlayerAdapterImpl : public PlayerAdapter {
public:
    static std::unique_ptr<PlayerAdapter> Create()
    {
        if (!GstReady()) {
            return nullptr;
        }
        GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
        GstElement* videoSink = gst_element_factory_make("appsink", nullptr);
        // A fakesink discards the audio; with sync set in the constructor it does so at the pace
        // of the clock.
        GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
        if (pipeline == nullptr || videoSink == nullptr || audioSink == nullptr) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "media player elements missing");
            for (GstElement* element : {pipeline, videoSink, audioSink}) {
                if (element != nullptr) {
                    // New elements carry a floating reference. Sinking it first makes it an
                    // ordinary one, which the unref then releases.
                    gst_object_unref(gst_object_ref_sink(element));
                }
            }
            return nullptr;
        }
        return std::unique_ptr<PlayerAdapter>(new PlayerAdapterImpl(pipeline, videoSink, audioSink));
    }

    ~PlayerAdapterImpl() override
    {
        // No focus event may post to a bus that is going.
        AudioFocus::Unregister(focusId_);
        // Streaming threads stop first; the bus thread then drains.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        // BusLoop sees the flag within one 20 ms wait, or after the message in hand. It uses
        // pipeline_, so the join comes before the unref. The player must not be destroyed from its
        // own callbacks, as they run on the thread joined here.
        quit_ = true;
        bus_.join();
        gst_object_unref(pipeline_);
        std::lock_guard<std::mutex> lock(rangeMutex_);
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    int32_t SetPlayerCallback(std::unique_ptr<MivoMediaPlayerCallback> callback) override
    {
        if (callback == nullptr) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = std::move(callback);
        return 0;
    }

    int32_t SetSource(const std::string& url) override
    {
        // The source can be set again until Prepare is called; after that it is refused.
        if (url.empty() || state_ >= PLAYER_PREPARING) {
            return -1;
        }
        std::string uri = url;
        if (url[0] == '/') {
            gchar* converted = gst_filename_to_uri(url.c_str(), nullptr);
            if (converted == nullptr) {
                return -1;
            }
            uri = converted;
            g_free(converted);
        } else if (!gst_uri_is_valid(url.c_str())) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "media source is not a URL");
            return -1;
        }
        g_object_set(pipeline_, "uri", uri.c_str(), nullptr);
        state_ = PLAYER_INITIALIZED;
        return 0;
    }

    // Plays a regular file, or a byte range of it. Size 0 means the whole file and is accepted
    // only with offset 0.
    int32_t SetSource(int32_t fd, int64_t offset, int64_t size) override
    {
        struct stat status;
        // offset is tested against the file size first, so the subtraction cannot go negative, and
        // the form avoids the overflow that offset + size could have. In a file of 1000 bytes,
        // offset 200 with size 900 is refused because 900 > 800.
        if (fd < 0 || offset < 0 || size < 0 || state_ >= PLAYER_PREPARING || fstat(fd, &status) != 0 ||
            !S_ISREG(status.st_mode) || (offset > 0 && size == 0) || offset > status.st_size ||
            size > status.st_size - offset) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "media descriptor source refused");
            return -1;
        }
        // The player keeps a duplicate of its own, so the caller may close its descriptor at once.
        int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(rangeMutex_);
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = own;
        std::string uri;
        if (offset == 0 && (size == 0 || size == status.st_size)) {
            // A path of our own descriptor: the file source reopens the
            // same file and can seek in it.
            uri = "file:///proc/self/fd/" + std::to_string(own);
        } else {
            // Positions count from the start of the range: with offset 200, position 0 is byte 200
            // of the file. The appsrc URI makes playbin create the source that OnSourceSetup then
            // configures.
            rangeOffset_ = offset;
            rangeSize_ = size;
            rangePosition_ = 0;
            uri = "appsrc://";
        }
        g_object_set(pipeline_, "uri", uri.c_str(), nullptr);
        state_ = PLAYER_INITIALIZED;
        return 0;
    }

    int32_t SetVideoSurface(ConsumerSurfaceAdapter* surface) override
    {
        // The cast yields null both for a null surface and for one of another class, so a single
        // test covers both.
        auto* queue = dynamic_cast<PlayerSurface*>(surface);
        if (queue == nullptr || state_ >= PLAYER_PREPARING) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        producer_ = queue->Producer();
        // The format is read once, here, and fixes the caps that Prepare sets: RGBA if the surface
        // names that format, otherwise NV12. Changing the user data afterwards has no effect.
        rgba_ = queue->GetUserData("SURFACE_FORMAT") ==
                std::to_string(static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888));
        return 0;
    }

    int32_t SetVolume(float leftVolume, float rightVolume) override
    {
        // The pipeline has one volume, so the channels are averaged: 1.0 and 0.5 give 0.75.
        float volume = (leftVolume + rightVolume) / 2;
        // Written as a negated range test so that NaN is refused too: every comparison with NaN is
        // false.
        if (!(leftVolume >= 0 && leftVolume <= 1 && rightVolume >= 0 && rightVolume <= 1)) {
            return -1;
        }
        g_object_set(pipeline_, "volume", static_cast<double>(volume), nullptr);
        return 0;
    }

    // Returns once the seek is sent; the bus thread reports INFO_TYPE_SEEKDONE later. The sync
    // modes land on key frames near the target, SEEK_CLOSEST on the exact time at the cost of
    // extra decoding.
    int32_t Seek(int32_t mseconds, PlayerSeekMode mode) override
    {
        if (state_ < PLAYER_PREPARED || mseconds < 0) {
            return -1;
        }
        int flags = GST_SEEK_FLAG_FLUSH;
        switch (mode) {
            case PlayerSeekMode::SEEK_NEXT_SYNC: flags |= GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_AFTER; break;
            case PlayerSeekMode::SEEK_PREVIOUS_SYNC: flags |= GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE; break;
            case PlayerSeekMode::SEEK_CLOSEST_SYNC: flags |= GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_NEAREST; break;
            case PlayerSeekMode::SEEK_CLOSEST: flags |= GST_SEEK_FLAG_ACCURATE; break;
            default: return -1;
        }
        // Set before the seek is sent, because the bus thread may handle its async-done before the
        // call returns.
        seeking_ = true;
        if (!gst_element_seek(pipeline_, rate_, GST_FORMAT_TIME, static_cast<GstSeekFlags>(flags), GST_SEEK_TYPE_SET,
                              static_cast<gint64>(mseconds) * GST_MSECOND, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)) {
            seeking_ = false;
            return -1;
        }
        return 0;
    }

    int32_t Play() override
    {
        int32_t state = state_;
        if (state != PLAYER_PREPARED && state != PLAYER_PAUSED && state != PLAYER_PLAYBACK_COMPLETE &&
            state != PLAYER_STARTED) {
            return -1;
        }
        // At the end of the stream the pipeline has nothing left to play, so playback starts over
        // from 0. This seek is also reported as done.
        if (state == PLAYER_PLAYBACK_COMPLETE && Seek(0, PlayerSeekMode::SEEK_PREVIOUS_SYNC) != 0) {
            return -1;
        }
        // The intent is stored before the state change, since the bus thread reports
        // PLAYER_STARTED only if it finds wantPlaying_ set. An explicit Play also cancels a
        // pending resume hint.
        wantPlaying_ = true;
        interrupted_ = false;
        return gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? -1 : 0;
    }

    int32_t Pause() override
    {
        if (state_ != PLAYER_STARTED) {
            return -1;
        }
        // Must precede the state change: the bus thread takes a move from playing to paused for a
        // real pause only when wantPlaying_ is false.
        wantPlaying_ = false;
        return gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? -1 : 0;
    }

    int32_t Prepare() override
    {
        int32_t expected = PLAYER_INITIALIZED;
        // The exchange lets just one of several concurrent calls through, and only with a source
        // set. Success means that preparing has begun; PLAYER_PREPARED is reported from the bus
        // thread.
        if (!state_.compare_exchange_strong(expected, PLAYER_PREPARING)) {
            return -1;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Fixing the caps makes playbin convert decoded video to the format the surface
            // expects. The sink keeps its own reference.
            GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, rgba_ ? "RGBA" : "NV12", nullptr);
            gst_app_sink_set_caps(GST_APP_SINK(videoSink_), caps);
            gst_caps_unref(caps);
        }
        if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            // The bus thread reports the error that made it fail.
            return -1;
        }
        return 0;
    }

    // Positions are converted from nanoseconds to milliseconds, and on failure the output keeps
    // its value.
    int32_t GetCurrentTime(int32_t& currentTime) override
    {
        gint64 position = 0;
        if (state_ < PLAYER_PREPARED || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) {
            return -1;
        }
        currentTime = static_cast<int32_t>(position / GST_MSECOND);
        return 0;
    }

    int32_t GetDuration(int32_t& duration) override
    {
        gint64 length = 0;
        if (state_ < PLAYER_PREPARED || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length)) {
            return -1;
        }
        duration = static_cast<int32_t>(length / GST_MSECOND);
        return 0;
    }

    int32_t SetPlaybackSpeed(PlaybackRateMode mode) override
    {
        double rate = RateOf(mode);
        if (rate <= 0) {
            return -1;
        }
        rate_ = rate;
        if (state_ < PLAYER_PREPARED) {
            return 0;  // applied once prepared
        }
        return ApplyRate() ? 0 : -1;
    }

private:
    // Takes over the floating reference of the pipeline; playbin in turn keeps the two sinks
    // alive.
    PlayerAdapterImpl(GstElement* pipeline, GstElement* videoSink, GstElement* audioSink)
        : pipeline_(GST_ELEMENT(gst_object_ref_sink(pipeline))), videoSink_(videoSink)
    {
        g_object_set(audioSink, "sync", TRUE, nullptr);
        // Limits how many decoded frames can wait in the sink, as each one may be several
        // megabytes.
        g_object_set(videoSink, "sync", TRUE, "max-buffers", 2, nullptr);
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = &PlayerAdapterImpl::OnSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, this, nullptr);
        g_object_set(pipeline_, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
        // No subtitles: playbin's default flags minus text.
        gint flags = 0;
        g_object_get(pipeline_, "flags", &flags, nullptr);
        g_object_set(pipeline_, "flags", flags & ~0x4, nullptr);
        g_signal_connect(pipeline_, "source-setup", G_CALLBACK(&PlayerAdapterImpl::OnSourceSetup), this);
        state_ = PLAYER_IDLE;
        // Started only after the pipeline is configured and state_ is set, as the loop uses both
        // at once.
        bus_ = std::thread([this] { BusLoop(); });
        // Comes last because an event may arrive during registration, and the pipeline must be
        // ready to take its message.
        focusId_ = AudioFocus::Register([this](const std::string& event) { return OnFocusEvent(event); });
    }

    // Any thread, under the focus arbiter's lock: only posts.
    bool OnFocusEvent(const std::string& event)
    {
        bool interrupt = event == "interrupt";
        // An interrupt concerns a player that is playing and means to go on; a resume concerns one
        // that an interrupt paused. Any other event returns false without posting.
        if (interrupt ? !(state_ == PLAYER_STARTED && wantPlaying_) : !(event == "resume" && interrupted_)) {
            return false;
        }
        GstStructure* structure = gst_structure_new("mivo-focus", "interrupt", G_TYPE_BOOLEAN, interrupt, nullptr);
        // The message passes to the bus, which frees it. Posting keeps pipeline changes and
        // callbacks out of the arbiter's lock.
        return gst_element_post_message(pipeline_, gst_message_new_application(GST_OBJECT(pipeline_), structure));
    }

    // Bus thread.
    void OnFocusMessage(GstMessage* message)
    {
        const GstStructure* structure = gst_message_get_structure(message);
        gboolean interrupt = FALSE;
        if (structure == nullptr || !gst_structure_has_name(structure, "mivo-focus") ||
            !gst_structure_get_boolean(structure, "interrupt", &interrupt)) {
            return;
        }
        if (interrupt) {
            // The conditions are tested again because the caller may have acted between the post
            // and this moment.
            if (state_ != PLAYER_STARTED || !wantPlaying_) {
                return;  // paused or stopped by its caller meanwhile
            }
            interrupted_ = true;
            wantPlaying_ = false;
            gst_element_set_state(pipeline_, GST_STATE_PAUSED);
            // The hint reaches the callback before PLAYER_PAUSED, since this thread must finish
            // here before it can take the state-changed message.
            Report(INFO_TYPE_INTERRUPT_EVENT, 0, INTERRUPT_HINT_PAUSE);
        } else if (interrupted_.exchange(false)) {
            // Only a hint: playback does not restart until the callback's owner calls Play. A Play
            // in between has cleared interrupted_, and then nothing is reported.
            Report(INFO_TYPE_INTERRUPT_EVENT, 0, INTERRUPT_HINT_RESUME);
        }
    }

    // The appsrc of a descriptor range: random access over its bytes.
    static void OnSourceSetup(GstElement*, GstElement* source, gpointer data)
    {
        auto* self = static_cast<PlayerAdapterImpl*>(data);
        // URL and whole-file sources arrive here as other element types and are left alone.
        if (!GST_IS_APP_SRC(source)) {
            return;
        }
        std::lock_guard<std::mutex> lock(self->rangeMutex_);
        GstAppSrc* appsrc = GST_APP_SRC(source);
        gst_app_src_set_stream_type(appsrc, GST_APP_STREAM_TYPE_RANDOM_ACCESS);
        // The size tells the demuxer where the range ends, which it needs to find an index at the
        // tail. The byte format makes OnSeekData receive byte offsets rather than times.
        gst_app_src_set_size(appsrc, self->rangeSize_);
        g_object_set(source, "format", GST_FORMAT_BYTES, nullptr);
        GstAppSrcCallbacks callbacks {};
        callbacks.need_data = &PlayerAdapterImpl::OnNeedData;
        callbacks.seek_data = &PlayerAdapterImpl::OnSeekData;
        gst_app_src_set_callbacks(appsrc, &callbacks, self, nullptr);
    }

    // Feeds the next piece of the range, with length as the wish of the source and 64 KiB if it is
    // 0. In a range of 100000 bytes at position 65536, a wish of 65536 is cut to the 34464 left.
    static void OnNeedData(GstAppSrc* source, guint length, gpointer data)
    {
        constexpr guint CHUNK = 64 * 1024;
        auto* self = static_cast<PlayerAdapterImpl*>(data);
        std::unique_lock<std::mutex> lock(self->rangeMutex_);
        int64_t left = self->rangeSize_ - self->rangePosition_;
        if (left <= 0 || self->fd_ < 0) {
            // rangeMutex_ is released before this call and before the push below, so a callback
            // that appsrc makes from inside them cannot block on a mutex this thread holds.
            lock.unlock();
            gst_app_src_end_of_stream(source);
            return;
        }
        gsize want = static_cast<gsize>(std::min<int64_t>(length > 0 ? length : CHUNK, left));
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, want, nullptr);
        GstMapInfo map;
        ssize_t got = -1;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            // pread leaves the file position alone, which matters because a duplicated descriptor
            // shares it with the caller's.
            got = pread(self->fd_, map.data, want, self->rangeOffset_ + self->rangePosition_);
            gst_buffer_unmap(buffer, &map);
        }
        // A read error, or a file that has become shorter, ends the stream as if the range were
        // finished.
        if (got <= 0) {
            lock.unlock();
            if (buffer != nullptr) {
                gst_buffer_unref(buffer);
            }
            gst_app_src_end_of_stream(source);
            return;
        }
        // A short read is passed on at its real length; the position moves by the same amount, so
        // the next request continues there.
        gst_buffer_set_size(buffer, got);
        GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(self->rangePosition_);
        self->rangePosition_ += got;
        lock.unlock();
        // Takes ownership of the buffer, so there is no unref on this path.
        gst_app_src_push_buffer(source, buffer);
    }

    static gboolean OnSeekData(GstAppSrc*, guint64 offset, gpointer data)
    {
        auto* self = static_cast<PlayerAdapterImpl*>(data);
        std::lock_guard<std::mutex> lock(self->rangeMutex_);
        // An offset equal to the size is allowed: the next OnNeedData finds nothing left and ends
        // the stream.
        if (offset > static_cast<guint64>(self->rangeSize_)) {
            return FALSE;
        }
        self->rangePosition_ = static_cast<int64_t>(offset);
        return TRUE;
    }

    // GStreamer changes speed through a seek, so this one goes to the present position, or to 0 if
    // that is unknown. seeking_ stays unset, so no seek is reported to the callback.
    bool ApplyRate()
    {
        gint64 position = 0;
        if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position)) {
            position = 0;
        }
        return gst_element_seek(pipeline_, rate_, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                                position, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    }

    // Streaming thread: one decoded frame into a free buffer of the queue,
    // dropped when the consumer holds them all.
    static GstFlowReturn OnSample(GstAppSink* sink, gpointer data)
    {
        auto* self = static_cast<PlayerAdapterImpl*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample == nullptr) {
            return GST_FLOW_EOS;
        }
        self->Deliver(sample);
        gst_sample_unref(sample);
        // Also returned when Deliver dropped the frame: an error here would stop the whole stream.
        return GST_FLOW_OK;
    }

    void Deliver(GstSample* sample)
    {
        sptr<MIVO::Surface> producer;
        {
            // Only the pointer is fetched under the lock. The copy below can take long and must
            // not hold up callers or the bus thread.
            std::lock_guard<std::mutex> lock(mutex_);
            producer = producer_;
        }
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        // Without a surface the frames are simply consumed, so playback and its clock go on.
        if (producer == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
            return;
        }
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            return;
        }
        bool nv12 = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_NV12;
        int32_t width = GST_VIDEO_INFO_WIDTH(&info);
        int32_t height = GST_VIDEO_INFO_HEIGHT(&info);
        MIVO::BufferRequestConfig config;
        config.width = width;
        config.height = height;
        config.format = nv12 ? MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP : MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888;
        config.strideAlignment = 16;
        sptr<MIVO::SurfaceBuffer> target;
        int32_t releaseFence = -1;
        if (producer->RequestBuffer(target, releaseFence, config) == MIVO::GSERROR_OK && target != nullptr) {
            // The fence signals that the previous user of the buffer is done with it; writing
            // earlier could alter a picture still being shown.
            if (releaseFence >= 0) {
                sptr<MIVO::SyncFence> fence = new MIVO::SyncFence(releaseFence);
                fence->Wait(1000);
            }
            auto* out = static_cast<uint8_t*>(target->GetVirAddr());
            int32_t stride = target->GetStride();
            int32_t rowBytes = nv12 ? width : width * 4;
            // Rows are copied one at a time because source and target may pad them differently.
            auto copyPlane = [&](int plane, uint8_t* to, int32_t rows) {
                const auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
                int32_t fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
                for (int32_t row = 0; row < rows; ++row) {
                    std::memcpy(to + static_cast<size_t>(row) * stride, from + static_cast<size_t>(row) * fromStride,
                                static_cast<size_t>(rowBytes));
                }
            };
            copyPlane(0, out, height);
            if (nv12) {
                // The interleaved chroma plane follows the luma plane directly. With stride 1280
                // and height 720 it starts at byte 921600 and has 360 rows; an odd height rounds
                // up.
                copyPlane(1, out + static_cast<size_t>(stride) * height, (height + 1) / 2);
            }
            MIVO::BufferFlushConfig flush;
            flush.damage = {0, 0, width, height};
            flush.timestamp = GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : 0;
            // The CPU copy is complete at this point, so no fence goes with the buffer.
            producer->FlushBuffer(target, -1, flush);
        }
        gst_video_frame_unmap(&frame);
    }

    // Hands out a shared copy so the callback runs without mutex_ held and may itself call
    // SetPlayerCallback.
    std::shared_ptr<MivoMediaPlayerCallback> Callback()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return callback_;
    }

    void Report(int32_t type, int32_t extra, int32_t value)
    {
        Hooks::Record("player.info " + std::to_string(type) + " " + std::to_string(extra) + " " + std::to_string(value));
        if (auto callback = Callback()) {
            callback->OnInfo(type, extra, value);
        }
    }

    void ReportError(int32_t errorType)
    {
        Hooks::Record("player.error " + std::to_string(errorType));
        if (auto callback = Callback()) {
            callback->OnError(errorType);
        }
    }

    // The exchange filters repeats, so the callback hears about a state only when it differs from
    // the one before.
    void ChangeState(int32_t state)
    {
        if (state_.exchange(state) != state) {
            Report(INFO_TYPE_STATE_CHANGE, state, 0);
        }
    }

    // Takes messages one at a time, so callbacks never overlap. The timed wait bounds how long the
    // destructor waits for an idle loop.
    void BusLoop()
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        while (!quit_) {
            GstMessage* message = gst_bus_timed_pop(bus, 20 * GST_MSECOND);
            if (message != nullptr) {
                Handle(message);
                gst_message_unref(message);
            }
        }
        gst_object_unref(bus);
    }

    void Handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ASYNC_DONE:
                if (state_ == PLAYER_PREPARING) {
                    if (rate_ != 1.0) {
                        ApplyRate();  // its own async-done follows
                        rateOnPrepare_ = true;
                        break;
                    }
                    ChangeState(PLAYER_PREPARED);
                } else if (rateOnPrepare_) {
                    rateOnPrepare_ = false;
                    ChangeState(PLAYER_PREPARED);
                } else if (seeking_.exchange(false)) {
                    gint64 position = 0;
                    gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position);
                    Report(INFO_TYPE_SEEKDONE, 0, static_cast<int32_t>(position / GST_MSECOND));
                }
                // A flushing seek while playing (a speed change) takes the
                // pipeline to paused until it prerolls again; a pause sent
                // meanwhile finds it there, and no playing-to-paused change
                // follows to report.
                if (state_ == PLAYER_STARTED && !wantPlaying_) {
                    ChangeState(PLAYER_PAUSED);
                }
                break;
            case GST_MESSAGE_STATE_CHANGED: {
                // Every element inside playbin posts its own state changes; only those of the
                // pipeline as a whole count.
                if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline_)) {
                    break;
                }
                GstState previous;
                GstState current;
                gst_message_parse_state_changed(message, &previous, &current, nullptr);
                int32_t state = state_;
                // wantPlaying_ screens out a late message: if Pause came right after Play,
                // reaching PLAYING is no longer news.
                if (current == GST_STATE_PLAYING && wantPlaying_ && state >= PLAYER_PREPARED) {
                    ChangeState(PLAYER_STARTED);
                } else if (current == GST_STATE_PAUSED && previous == GST_STATE_PLAYING && !wantPlaying_ &&
                           state == PLAYER_STARTED) {
                    ChangeState(PLAYER_PAUSED);
                }
                break;
            }
            case GST_MESSAGE_APPLICATION:
                OnFocusMessage(message);
                break;
            case GST_MESSAGE_EOS:
                wantPlaying_ = false;
                gst_element_set_state(pipeline_, GST_STATE_PAUSED);
                // Leaves PLAYER_STARTED before the bus delivers the move to paused requested
                // above, so the end of the stream is not also reported as a pause.
                ChangeState(PLAYER_PLAYBACK_COMPLETE);
                Report(INFO_TYPE_EOS, 0, 0);
                break;
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                int32_t type = PLAYER_ERROR_UNKNOWN;
                if (error != nullptr && (error->domain == GST_STREAM_ERROR || error->domain == GST_CORE_ERROR)) {
                    type = PLAYER_ERROR_UNSUPPORTED;
                } else if (error != nullptr && error->domain == GST_RESOURCE_ERROR) {
                    type = PLAYER_ERROR_IO;
                }
                VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "media player error: %{public}s",
                                       error != nullptr ? error->message : "?");
                g_clear_error(&error);
                // One failure often makes several elements post errors; the first is reported and
                // the rest are only logged.
                if (state_ != PLAYER_STATE_ERROR) {
                    wantPlaying_ = false;
                    ChangeState(PLAYER_STATE_ERROR);
                    ReportError(type);
                }
                break;
            }
            default:
                break;
        }
    }

    GstElement* pipeline_;
    // Borrowed: playbin owns the sink, so it is valid as long as pipeline_ is and is not released
    // separately.
    GstElement* videoSink_;
    std::mutex mutex_;  // callback_, producer_, rgba_
    // Shared with a callback running on the bus thread when it is replaced.
    std::shared_ptr<MivoMediaPlayerCallback> callback_;
    sptr<MIVO::Surface> producer_;
    bool rgba_ = false;
    std::atomic<int32_t> state_ {PLAYER_IDLE};
    std::atomic<bool> seeking_ {false};
    // What the caller last asked for, while state_ is what the pipeline has reached. Comparing the
    // two tells a real pause from one that a flush causes.
    std::atomic<bool> wantPlaying_ {false};
    std::atomic<double> rate_ {1.0};
    bool rateOnPrepare_ = false;  // bus thread only
    std::atomic<bool> quit_ {false};
    std::atomic<bool> interrupted_ {false};  // paused by a focus interrupt
    std::mutex rangeMutex_;  // fd_ and the range, read by the appsrc's thread
    int fd_ = -1;
    int64_t rangeOffset_ = 0;
    int64_t rangeSize_ = 0;
    int64_t rangePosition_ = 0;
    std::thread bus_;
    int focusId_ = 0;
};

}  // namespace

// Gives nullptr if GStreamer cannot start or one of the needed elements is not installed.
std::unique_ptr<PlayerAdapter> MakePlayerAdapter()
{
    return PlayerAdapterImpl::Create();
}

}  // namespace Pexa
}  // namespace MIVO

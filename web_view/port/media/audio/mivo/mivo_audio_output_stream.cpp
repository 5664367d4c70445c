/*
 * Feeds a page's sound to the platform renderer at the pace of a clock and ties the renderer's
 * interruptions to the page's media session. Open prepares the renderer and two buffers, Start
 * launches it and runs the first pump, and each pump that succeeds arms the timer for the next.
 * Work on the session and its set of active streams is posted to the UI runner, or done in place
 * when there is none. The two threads meet in Entry, whose lock guards a stream pointer that the
 * destructor clears.
 */
#include "port/media/audio/mivo/mivo_audio_output_stream.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <new>

#include "base/logging.h"
#include "base/synchronization.h"
#include "mivo_adapter_helper.h"

namespace media {
namespace {

std::mutex g_maker_lock;
MIVOAudioOutputStream::RendererMaker g_renderer_maker;

std::unique_ptr<MIVO::Pexa::AudioRendererAdapter> MakeRenderer()
{
    {
        // The maker runs with this lock held, and std::mutex is not recursive, so a maker must not
        // call SetRendererMakerForTesting itself. The adapter helper is reached after the lock is
        // released.
        std::lock_guard<std::mutex> hold(g_maker_lock);
        if (g_renderer_maker) return g_renderer_maker();
    }
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateAudioRendererAdapter();
}

int64_t MonotonicMicros()
{
    return base::TimeTicks::Now().ToInternalValue();
}

int64_t WallSeconds()
{
    return static_cast<int64_t>(time(nullptr));
}

// Runs task on runner and waits for it; at once when runner is the
// calling sequence's.
void RunOn(const std::shared_ptr<base::TaskRunner>& runner, const std::function<void()>& task)
{
    // Posting to the calling sequence and then waiting would block the very thread that has to run
    // the task.
    if (!runner || runner->RunsTasksInCurrentSequence()) {
        task();
        return;
    }
    // The posted closure shares ownership of the event, so the event outlives the Signal call even
    // when the waiter wakes and returns first.
    auto done = std::make_shared<base::WaitableEvent>();
    if (!runner->PostTask([task, done] {
            task();
            done->Signal();
        })) {
        // A refused post means the task never runs and there is nothing to wait for; whatever the
        // task was to fill in keeps its initial value.
        return;
    }
    done->Wait();
}

// Gives an empty weak pointer when the frame has no contents or the contents have no session. The
// caller sees that as an expired session.
std::weak_ptr<content::MediaSession> FindSession(const AudioParameters& params)
{
    std::shared_ptr<content::WebContents> contents =
        content::WebContents::FromRenderFrame(params.render_process_id(), params.render_frame_id());
    if (!contents) {
        LOG(ERROR) << "AudioOutputStream get webContent failed.";
        return {};
    }
    std::shared_ptr<content::MediaSession> session = contents->GetOrCreateMediaSession();
    if (!session) {
        LOG(ERROR) << "AudioOutputStream get mediaSession failed.";
        return {};
    }
    return session;
}

}  // namespace

AudioRendererCallback::AudioRendererCallback(std::weak_ptr<content::MediaSession> session,
                                             std::shared_ptr<base::TaskRunner> ui_runner,
                                             std::function<int64_t()> wall_seconds)
    : session_(std::move(session)), ui_runner_(std::move(ui_runner)), wall_seconds_(std::move(wall_seconds))
{
}

// Stamps the moment of the interruption for OnResume to measure from. The stamp is taken only when
// the session has a positive resume interval, since OnResume ignores it otherwise.
void AudioRendererCallback::OnSuspend()
{
    LOG(DEBUG) << "AudioRendererCallback::OnSuspend";
    std::shared_ptr<content::MediaSession> session = session_.lock();
    if (!session) {
        LOG(ERROR) << "AudioRendererCallback::OnSuspend media_session_ is null.";
        return;
    }
    if (session->audio_resume_interval() > 0) suspend_time_ = wall_seconds_();
}

// Resumes the session only if the interruption was short enough. With an interval of 30 and a
// suspension at second 1000, a resume at 1020 gives 20 and goes ahead, while one at 1031 gives 31
// and leaves the session suspended. An interval of zero or less turns automatic resuming off.
void AudioRendererCallback::OnResume()
{
    int64_t elapsed = wall_seconds_() - suspend_time_;
    LOG(DEBUG) << "AudioRendererCallback::OnResume audioResumeInterval is: " << elapsed;
    std::shared_ptr<content::MediaSession> session = session_.lock();
    if (!session) {
        LOG(ERROR) << "AudioRendererCallback::OnResume media_session_ is null.";
        return;
    }
    int32_t interval = session->audio_resume_interval();
    if (interval <= 0 || elapsed > interval) return;
    std::weak_ptr<content::MediaSession> weak = session_;
    auto resume = [weak] {
        std::shared_ptr<content::MediaSession> s = weak.lock();
        // Checked again when the task runs, because the session may have gone or changed state
        // while the task was queued.
        if (s && s->state() == content::MediaSession::State::kSuspended) {
            s->Resume(content::MediaSession::SuspendType::kSystem);
        }
    };
    if (ui_runner_) {
        ui_runner_->PostTask(resume);
    } else {
        resume();
    }
}

// WriteBuffer raises the flag when the platform holds the renderer, Start lowers it, and Stop
// reads it to decide whether the renderer may be stopped.
void AudioRendererCallback::SetSuspendFlag(bool flag)
{
    LOG(INFO) << "AudioRendererCallback::SetSuspendFlag " << flag;
    suspend_flag_ = flag;
}

bool AudioRendererCallback::GetSuspendFlag()
{
    bool flag = suspend_flag_;
    LOG(INFO) << "AudioRendererCallback::GetSuspendFlag " << flag;
    return flag;
}

void MIVOAudioOutputStream::SetRendererMakerForTesting(RendererMaker maker)
{
    std::lock_guard<std::mutex> hold(g_maker_lock);
    g_renderer_maker = std::move(maker);
}

// A failed session lookup or renderer creation does not stop construction; InitRender checks for
// both and reports them by returning false.
MIVOAudioOutputStream::MIVOAudioOutputStream(const AudioParameters& params, bool communication,
                                             std::shared_ptr<base::TaskRunner> ui_runner, ReleaseStream release)
    : params_(params),
      bus_(AudioBus::Create(params)),
      communication_(communication),
      ui_runner_(std::move(ui_runner)),
      release_(std::move(release)),
      entry_(std::make_shared<Entry>()),
      monotonic_us_(MonotonicMicros),
      wall_seconds_(WallSeconds)
{
    entry_->stream = this;
    std::weak_ptr<content::MediaSession> session;
    // Capturing locals by reference works here because RunOn does not return while the task is
    // still to run.
    RunOn(ui_runner_, [&session, &params] { session = FindSession(params); });
    session_ = session;
    if (session_.expired()) LOG(ERROR) << "MIVOAudioOutputStream::MIVOAudioOutputStream weakMediaSession get failed";
    renderer_ = MakeRenderer();
    // Two bytes per sample, matching the S16LE format InitRender asks for. Stereo gives 4 bytes a
    // frame, so a buffer of 480 frames takes 1920 bytes.
    bytes_per_frame_ = params_.channels() * 2;
    bytes_per_buffer_ = static_cast<size_t>(params_.frames_per_buffer()) * static_cast<size_t>(bytes_per_frame_);
}

MIVOAudioOutputStream::~MIVOAudioOutputStream()
{
    LOG(INFO) << "MIVOAudioOutputStream::~MIVOAudioOutputStream";
    {
        // Taking the lock waits for a UI task that is using this stream under it, and later tasks
        // find null. This has to come before the renderer is released, since those tasks call
        // SetInterruptMode and Refresh on it.
        std::lock_guard<std::mutex> hold(entry_->lock);
        entry_->stream = nullptr;
    }
    // The timer's closure holds a raw this, so it must not fire once destruction has begun.
    timer_.Stop();
    if (renderer_) renderer_->Release();
    renderer_.reset();
}

// Call this before Open to affect interruptions as well: InitRender hands the callback its own
// copy of the wall clock, which a later call does not replace.
void MIVOAudioOutputStream::SetClocksForTesting(std::function<int64_t()> monotonic_us,
                                                std::function<int64_t()> wall_seconds)
{
    monotonic_us_ = std::move(monotonic_us);
    wall_seconds_ = std::move(wall_seconds);
}

// Has to succeed before Start. The callback object is made only after the renderer and session
// checks, and Start refuses to run without it.
bool MIVOAudioOutputStream::InitRender()
{
    if (!renderer_ || !bus_) {
        LOG(ERROR) << "mivo audio render create failed.";
        return false;
    }
    MIVO::Pexa::AudioAdapterRendererOptions options;
    options.samplingRate = params_.sample_rate();
    options.encoding = MIVO::Pexa::ENCODING_PCM;
    options.format = MIVO::Pexa::SAMPLE_S16LE;
    options.channels = params_.channels();
    options.contentType = communication_ ? 1 : 2;
    options.streamUsage = communication_ ? 2 : 1;
    options.rendererFlags = 0;
    if (renderer_->Create(options, std::string()) != 0) {
        if (!renderer_->Release()) LOG(ERROR) << "mivo audio render release failed.";
        return false;
    }
    if (session_.expired()) {
        LOG(ERROR) << "MIVOAudioOutputStream::InitRender Get mediaSession failed.";
        return false;
    }
    renderer_callback_ = std::make_shared<AudioRendererCallback>(session_, ui_runner_, wall_seconds_);
    try {
        buffers_[0].assign(bytes_per_buffer_, 0);
        buffers_[1].assign(bytes_per_buffer_, 0);
    } catch (const std::bad_alloc&) {
        LOG(ERROR) << "audio stream buffer setup failed";
        return false;
    }
    buffer_index_ = 0;
    return true;
}

void MIVOAudioOutputStream::Start(AudioSourceCallback* callback)
{
    LOG(INFO) << "MIVOAudioOutputStream::Start";
    if (!renderer_callback_) {
        LOG(ERROR) << "MIVOAudioOutputStream::Start rendererCallback_ is null.";
        return;
    }
    renderer_callback_->SetSuspendFlag(false);
    // The callback is registered before the renderer starts, so an interruption right after the
    // start already has somewhere to go.
    if (renderer_->SetAudioRendererCallback(renderer_callback_) != 0) {
        LOG(ERROR) << "MIVOAudioOutputStream::Start Set audio renderer callback failed.";
        renderer_callback_.reset();
        return;
    }
    // The stream belongs to the sequence that calls Start. The copy in the entry lets another
    // stream's erase task post a Stop back to that sequence.
    audio_runner_ = base::GetCurrentTaskRunner();
    {
        std::lock_guard<std::mutex> hold(entry_->lock);
        entry_->audio_runner = audio_runner_;
    }
    PostPrepare();
    if (!renderer_->Start()) {
        LOG(ERROR) << "mivo audio render start failed";
        if (!renderer_->Release()) LOG(ERROR) << "mivo audio render release failed";
        ErrorPath();
        return;
    }
    renderer_started_ = true;
    // The source is set only once the renderer runs. The first pump then happens inside this call,
    // so the source is asked for data before Start returns.
    source_ = callback;
    PumpSamples();
}

// Being up to half a buffer late counts as on time. With next 1000000, half 5000 and a rate of
// 48000, waking at 1004000 gives 0, while waking at 1030000 is 25000 microseconds too late, or
// 1200 frames.
int64_t MIVOAudioOutputStream::LateFrames(int64_t now_us, int64_t next_us, int64_t half_us, int sample_rate)
{
    if (now_us <= next_us + half_us) return 0;
    double late_s = static_cast<double>(now_us - next_us - half_us) / 1e6;
    return static_cast<int64_t>(std::llround(late_s * sample_rate));
}

// Returns false when the stream should go down its error path, and true both for a full write and
// for a buffer dropped because of an interruption. Zero bytes writes nothing and returns true.
bool MIVOAudioOutputStream::WriteBuffer(uint8_t* data, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        // The renderer may take part of the data. If it takes 1000 of 1920 bytes, the next round
        // offers the remaining 920 from offset 1000.
        int32_t taken = renderer_->Write(data + done, bytes - done);
        if (taken > 0) {
            done += static_cast<size_t>(taken);
            continue;
        }
        LOG(DEBUG) << "Audio renderer write audio data failed.";
        // A refusal from a renderer that still reports running is a real failure. One that is no
        // longer running is treated as interrupted, unless Refresh is restarting it or there is no
        // callback to carry the suspend flag.
        if (renderer_->IsRendererStateRunning() || refreshing_ || !renderer_callback_) {
            LOG(ERROR) << "Audio renderer write audio data failed, try to shut down audio stream.";
            return false;
        }
        // The platform holds the renderer: the page's session is suspended
        // and the rest of this buffer is dropped.
        renderer_callback_->SetSuspendFlag(true);
        if (session_.expired()) {
            LOG(ERROR) << "Try to suspend audio but get mediaSession failed.";
            return false;
        }
        std::weak_ptr<content::MediaSession> weak = session_;
        auto suspend = [weak] {
            std::shared_ptr<content::MediaSession> session = weak.lock();
            // The pump keeps running during an interruption, so further refused writes post this
            // task again; the state check makes those repeats do nothing.
            if (!session || session->state() != content::MediaSession::State::kActive) return;
            LOG(INFO) << "MediaSession is suspending the audio.";
            session->Suspend(content::MediaSession::SuspendType::kSystem);
            session->set_suspended_by_stream(true);
        };
        if (ui_runner_) {
            ui_runner_->PostTask(suspend);
        } else {
            suspend();
        }
        return true;
    }
    return true;
}

// Keeps a timeline of start time plus frames_written_ over the sample rate, and sleeps until the
// next buffer is due. Basing each due time on the start, not on the previous wake, keeps small
// timer errors from adding up.
void MIVOAudioOutputStream::PumpSamples()
{
    const int rate = params_.sample_rate();
    int64_t now = monotonic_us_();
    int64_t delay_us = 0;
    if (start_time_us_ != 0) {
        int64_t next = start_time_us_ + frames_written_ * 1000000 / rate;
        // Half a buffer's duration in microseconds: 480 frames at 48000 last 10000, so half is
        // 5000.
        int64_t half = static_cast<int64_t>(static_cast<float>(params_.frames_per_buffer() * 1000000LL) /
                                            static_cast<float>(rate)) / 2;
        // Lost time is skipped, not caught up with a burst of writes. frames_written_ therefore
        // counts positions on the timeline, including skipped frames, and not just the frames
        // delivered.
        frames_written_ += LateFrames(now, next, half, rate);
        uint64_t latency = 0;
        renderer_->GetLatency(latency);
        // The latency is unsigned 64-bit and the source takes a signed delay, so a value above the
        // signed maximum is capped instead of turning negative.
        delay_us = latency > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                       ? std::numeric_limits<int64_t>::max()
                       : static_cast<int64_t>(latency);
    } else {
        // A zero start time marks a new timeline, as after Stop or ErrorPath, so frames of the
        // earlier run must not count.
        frames_written_ = 0;
    }
    if (!source_) {
        ErrorPath();
        return;
    }
    int frames = source_->OnMoreData(delay_us, bus_.get());
    // The source's answer is held between zero and the size of the bus, so a negative or oversized
    // count cannot reach the conversion below.
    frames = std::max(0, std::min(frames, bus_->frames()));
    uint8_t* buffer = buffers_[buffer_index_].data();
    bus_->ToInterleaved(frames, reinterpret_cast<int16_t*>(buffer));
    if (!WriteBuffer(buffer, static_cast<size_t>(frames) * bytes_per_frame_)) {
        ErrorPath();
        return;
    }
    buffer_index_ ^= 1;
    // The timeline starts at the time read before the source was asked, so the time spent
    // producing and writing the first buffer counts towards its duration.
    if (start_time_us_ == 0) start_time_us_ = now;
    frames_written_ += frames;
    int64_t due = start_time_us_ + frames_written_ * 1000000 / rate;
    // The clock is read again to subtract the time this pump used. If 480 frames at 48000 took
    // 3000 microseconds to fetch and write, the timer waits 7000 of the 10000; an overdue buffer
    // waits 0.
    int64_t wait = std::max<int64_t>(0, due - monotonic_us_());
    // "SchedulePumpSamples"
    timer_.Start(base::TimeDelta::FromMicroseconds(wait), [this] { PumpSamples(); });
}

// Ends the pumping without stopping the renderer. source_ stays set and is told of the error, and
// the zero start time makes any later pump begin a fresh timeline.
void MIVOAudioOutputStream::ErrorPath()
{
    LOG(ERROR) << "mivo audio render error happened";
    start_time_us_ = 0;
    timer_.Stop();
    if (source_) source_->OnError();
}

void MIVOAudioOutputStream::Stop()
{
    LOG(INFO) << "MIVOAudioOutputStream::Stop";
    PostErase();
    // Cleared before the renderer is stopped, so a failing stop below goes through ErrorPath
    // without calling OnError on a source that is already finished.
    source_ = nullptr;
    start_time_us_ = 0;
    timer_.Stop();
    // The platform holds an interrupted renderer, so it is not asked to stop; the stream merely
    // counts as not started.
    if (renderer_callback_ && renderer_callback_->GetSuspendFlag()) {
        LOG(DEBUG) << "MIVOAudioOutputStream::Stop cannot continue.";
        renderer_started_ = false;
        return;
    }
    // The kit stops a stream and then closes it, and Close stops it again:
    // the platform refuses to stop a renderer that is not running, which
    // would log a render error at the end of every stream.
    if (!renderer_started_) return;
    renderer_started_ = false;
    if (renderer_ && !renderer_->Stop()) ErrorPath();
}

void MIVOAudioOutputStream::SetVolume(double volume)
{
    if (renderer_) renderer_->SetVolume(static_cast<float>(volume));
}

void MIVOAudioOutputStream::GetVolume(double* volume)
{
    if (volume) *volume = renderer_ ? static_cast<double>(renderer_->GetVolume()) : 0.0;
}

// Stop comes first so that no pump can touch the buffers freed here. After release_ or delete the
// stream may be gone, so no member may be used past that point.
void MIVOAudioOutputStream::Close()
{
    LOG(INFO) << "MIVOAudioOutputStream::Close";
    Stop();
    buffers_[0] = std::vector<uint8_t>();
    buffers_[1] = std::vector<uint8_t>();
    if (release_) {
        release_(this);
    } else {
        delete this;
    }
}

void MIVOAudioOutputStream::SetInterruptMode(bool exclusive)
{
    LOG(INFO) << "MIVOAudioOutputStream::SetInterruptMode audioExclusive: " << exclusive;
    if (!renderer_) {
        LOG(ERROR) << "MIVOAudioOutputStream::SetInterruptMode audio_renderer_ is null.";
        return;
    }
    renderer_->SetInterruptMode(exclusive);
    interrupt_mode_ = exclusive;
}

void MIVOAudioOutputStream::Refresh()
{
    LOG(INFO) << "MIVOAudioOutputStream::Refresh";
    if (!renderer_) {
        LOG(ERROR) << "MIVOAudioOutputStream::Refresh audio_renderer_ is null.";
        return;
    }
    // While the renderer is down between Stop and Start, a refused write on the audio thread must
    // not be mistaken for an interruption. The flag tells WriteBuffer so.
    refreshing_ = true;
    renderer_->Stop();
    renderer_->Start();
    refreshing_ = false;
}

// Enters the stream in the session's active set and settles who may interrupt. In an exclusive
// session the first stream, A, gets exclusive mode. When B starts, A is switched to shared mode
// and refreshed, and B starts shared as well.
void MIVOAudioOutputStream::PostPrepare()
{
    // The task holds weak references only, so a queued task neither keeps the session or stream
    // alive nor depends on them still existing.
    std::weak_ptr<content::MediaSession> weak_session = session_;
    std::weak_ptr<Entry> weak_self = entry_;
    auto prepare = [weak_session, weak_self] {
        LOG(INFO) << "MIVOAudioOutputStream::Prepare";
        std::shared_ptr<content::MediaSession> session = weak_session.lock();
        if (!session) {
            LOG(ERROR) << "MIVOAudioOutputStream::Prepare mediaSession is null";
            return;
        }
        std::shared_ptr<Entry> self = weak_self.lock();
        if (!self) return;
        auto& active = session->active_streams();
        bool mode = session->audio_exclusive();
        if (!active.empty()) {
            for (auto it = active.begin(); it != active.end();) {
                LOG(INFO) << "MIVOAudioOutputStream::Prepare maybe refresh other active streams";
                std::shared_ptr<content::MediaSessionStream> other = it->lock();
                // The cast requires each member of the set to be an Entry. A null result means the
                // owning stream has been destroyed.
                auto* entry = static_cast<Entry*>(other.get());
                if (entry) {
                    std::lock_guard<std::mutex> hold(entry->lock);
                    if (!entry->stream) entry = nullptr;
                }
                if (!entry) {
                    LOG(ERROR) << "MIVOAudioOutputStream::Prepare the active stream is null";
                    it = active.erase(it);
                    continue;
                }
                if (entry != self.get()) {
                    std::lock_guard<std::mutex> hold(entry->lock);
                    if (entry->stream->interrupt_mode()) {
                        LOG(INFO) << "MIVOAudioOutputStream::Prepare should refresh other active streams";
                        entry->stream->SetInterruptMode(false);
                        entry->stream->Refresh();
                    }
                }
                ++it;
            }
            LOG(ERROR) << "MIVOAudioOutputStream::Prepare setInterruptMode";
            mode = false;
        }
        {
            std::lock_guard<std::mutex> hold(self->lock);
            if (self->stream) self->stream->SetInterruptMode(mode);
        }
        // A stream that is started again may still be in the set; a second entry would make it be
        // visited twice.
        bool present = false;
        for (const auto& weak : active) present = present || weak.lock().get() == self.get();
        if (!present) active.push_back(self);
        // A newly started stream ends the suspended-by-stream condition, so a later erase does not
        // stop the remaining streams because of it.
        session->set_suspended_by_stream(false);
    };
    if (ui_runner_) {
        ui_runner_->PostTask(prepare);
    } else {
        prepare();
    }
}

// Takes the stream out of the active set, drops dead entries and, when a stream's refused write
// had suspended the session, passes the stop on to the streams still there.
void MIVOAudioOutputStream::PostErase()
{
    std::weak_ptr<content::MediaSession> weak_session = session_;
    std::weak_ptr<Entry> weak_self = entry_;
    auto erase = [weak_session, weak_self] {
        LOG(INFO) << "MIVOAudioOutputStream::Erase";
        std::shared_ptr<content::MediaSession> session = weak_session.lock();
        if (!session) {
            LOG(ERROR) << "MIVOAudioOutputStream::Erase mediaSession is null";
            return;
        }
        auto& active = session->active_streams();
        if (active.empty()) return;
        // Its own entry, found by identity even when the stream closed
        // right after this was posted.
        std::weak_ptr<content::MediaSessionStream> own = weak_self;
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&own](const std::weak_ptr<content::MediaSessionStream>& weak) {
                                        // Two weak pointers share an owner when neither orders
                                        // before the other, which holds for expired ones too.
                                        // Comparing lock() results would give null for each closed
                                        // stream and confuse them with one another.
                                        return !weak.owner_before(own) && !own.owner_before(weak);
                                    }),
                     active.end());
        for (auto it = active.begin(); it != active.end();) {
            std::shared_ptr<content::MediaSessionStream> other = it->lock();
            auto* entry = static_cast<Entry*>(other.get());
            std::shared_ptr<base::TaskRunner> runner;
            if (entry) {
                std::lock_guard<std::mutex> hold(entry->lock);
                if (entry->stream) runner = entry->audio_runner;
                else entry = nullptr;
            }
            if (!entry) {
                LOG(ERROR) << "MIVOAudioOutputStream::Erase the active stream is null";
                it = active.erase(it);
                continue;
            }
            // If A's refused write suspended the session and A then stops, B gets a Stop on its
            // own audio thread. That Stop posts an erase in turn, with one entry fewer in the set
            // each time, so the chain ends.
            if (session->suspended_by_stream() && runner) {
                LOG(INFO) << "MIVOAudioOutputStream::Erase has suspended stream";
                std::weak_ptr<content::MediaSessionStream> weak_other = *it;
                runner->PostTask([weak_other] {
                    std::shared_ptr<content::MediaSessionStream> locked = weak_other.lock();
                    auto* e = static_cast<Entry*>(locked.get());
                    if (!e) return;
                    MIVOAudioOutputStream* stream = nullptr;
                    {
                        std::lock_guard<std::mutex> hold(e->lock);
                        stream = e->stream;
                    }
                    // Runs on that stream's audio thread, where it is destroyed too.
                    if (stream) stream->Stop();
                });
            }
            ++it;
        }
    };
    if (ui_runner_) {
        ui_runner_->PostTask(erase);
    } else {
        erase();
    }
}

}  // namespace media

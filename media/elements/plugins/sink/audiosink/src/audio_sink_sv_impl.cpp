/*
 * Drives one platform audio renderer for the GStreamer sink, and offers a second client that
 * accepts PCM and drops it. SetRendererInfo fills the options, Prepare creates the renderer from
 * them, and later calls work on audioRenderer_ and fail or just log while it is null. Calls into
 * the renderer are widely wrapped in watchdog timers that last as long as the scope around them.
 * The mute flag decides what SetVolume applies, and the dump switch decides whether Write also
 * copies its data to a file. The factory chooses between the two clients by a system parameter.
 */
#include "audio_sink_sv_impl.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "audio_stream_manager.h"
#include "media_dfx.h"
#include "media_errors.h"
#include "media_log.h"
#include "parameters.h"
#include "watchdog.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AudioSinkSvImpl");
constexpr uint32_t kTimerSeconds = 10;
constexpr uint32_t kCreateTimerSeconds = 15;
constexpr float kMaxVolume = 1.0f;
constexpr float kMinVolume = 0.0f;

// A watchdog timer of the media service around one renderer call.
class RendererTimer {
public:
    // Uses the ten-second limit; the other constructor takes its own limit and a recovery flag.
    explicit RendererTimer(const char* name)
        : id_(MIVO::Media::PlayerGavrik::GetInstance().SetTimerByLog(name, kTimerSeconds))
    {
    }
    RendererTimer(const char* name, bool recovery, uint32_t seconds)
        : id_(MIVO::Media::PlayerGavrik::GetInstance().SetTimer(name, recovery, seconds))
    {
    }
    // Cancelling in the destructor covers early returns too. Callers open an inner block around a
    // renderer call so that the checks after it are not timed.
    ~RendererTimer() { MIVO::Media::PlayerGavrik::GetInstance().CancelTimer(id_); }
    // A copy would cancel the same timer id a second time.
    RendererTimer(const RendererTimer&) = delete;
    RendererTimer& operator=(const RendererTimer&) = delete;

private:
    int32_t id_;
};

// Gives CHECK_RET a readable name for its log line. A code without a case of its own is printed as
// MSERR_AUD_RENDER_FAILED.
const char* CodeName(int32_t code)
{
    switch (code) {
        case MIVO::Media::MSERR_OK:
            return "MSERR_OK";
        case MIVO::Media::MSERR_INVALID_OPERATION:
            return "MSERR_INVALID_OPERATION";
        case MIVO::Media::MSERR_UNSUPPORT_AUD_SAMPLE_RATE:
            return "MSERR_UNSUPPORT_AUD_SAMPLE_RATE";
        case MIVO::Media::MSERR_UNSUPPORT_AUD_CHANNEL_NUM:
            return "MSERR_UNSUPPORT_AUD_CHANNEL_NUM";
        default:
            return "MSERR_AUD_RENDER_FAILED";
    }
}

// The directory of media dumps, ending in '/'.
std::string MediaDumpDir()
{
    const char* dir = std::getenv("MIVO_MEDIA_DUMP_DIR");
    // An unset and an empty variable both give the default directory. Since empty ends here,
    // path.back() below has a character to look at; a value of /tmp/x becomes /tmp/x/.
    if (dir == nullptr || dir[0] == '\0') {
        return "/data/media/";
    }
    std::string path(dir);
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}
}  // namespace

// Logs the failed condition as text and returns from the calling function. On failure ret is
// evaluated twice, so pass a plain value. The do-while makes the macro a single statement that
// also fits an if without braces.
#define CHECK_RET(cond, ret)                                                                         \
    do {                                                                                             \
        if (!(cond)) {                                                                               \
            MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", #cond, CodeName(ret));          \
            return ret;                                                                              \
        }                                                                                            \
    } while (0)

namespace MIVO {
namespace Media {

using namespace AudioStandard;

namespace {
// Keeps bits 4 to 23 of the address as a short tag: 0x7f12345678 gives 0x345670. Log lines print
// it in hex, while the dump file name carries it in decimal, here 3430000.
unsigned long InstanceTag(const void* object)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object) & 0xFFFFF0u);
}
}  // namespace

AudioSinkSvImpl::AudioSinkSvImpl(GstBaseSink* sink) : audioSink_(sink)
{
    MEDIA_LOG_INSTANCE_CREATE();
    audioRendererMediaCallback_ = std::make_shared<AudioRendererMediaCallback>(sink);
    audioServiceDiedCallback_ = std::make_shared<AudioServiceDiedCallback>(sink);
    std::string dump;
    int32_t res = system::GetStringParameter("sys.media.dump.audiowrite.enable", dump, "");
    if (res != 0 || dump.empty()) {
        MEDIA_LOGI("0x%{public}06lX sys.media.dump.audiowrite.enable is not set, dump audio is not required",
                   InstanceTag(this));
    } else {
        MEDIA_LOGI("sys.media.dump.audiowrite.enable=%s", dump.c_str());
        // The switch is read once, at construction. The text must be exactly true in lower case,
        // whereas the mute and effect parameters expect upper case.
        dumpEnabled_ = dump == "true";
    }
}

AudioSinkSvImpl::~AudioSinkSvImpl()
{
    // The renderer goes before the callback objects that were registered with it. The timer is
    // still alive when the pointer is cleared, so dropping the reference is timed together with
    // Release.
    if (audioRenderer_ != nullptr) {
        RendererTimer timer("AudioRenderer::Release");
        (void)audioRenderer_->Release();
        audioRenderer_ = nullptr;
    }
    if (dumpFile_ != nullptr) {
        (void)fclose(dumpFile_);
        dumpFile_ = nullptr;
    }
    audioRendererMediaCallback_ = nullptr;
    audioServiceDiedCallback_ = nullptr;
    errorCb_ = nullptr;
    MEDIA_LOG_INSTANCE_DESTROY();
}

// Builds the caps from the renderer's static lists, so it works before Prepare. The caller owns
// the result. With supported rates 44100 and 48000 the rate field becomes the list { 44100, 48000
// }.
GstCaps* AudioSinkSvImpl::GetCaps()
{
    GstCaps* caps = gst_caps_from_string("audio/x-raw, format = (string) S16LE, layout = (string) interleaved");
    if (caps == nullptr) {
        MEDIA_LOGE("caps is null");
        return nullptr;
    }
    GValue list = G_VALUE_INIT;
    GValue value = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    for (AudioChannel channels : AudioRenderer::GetSupportedChannels()) {
        g_value_init(&value, G_TYPE_INT);
        g_value_set_int(&value, static_cast<gint>(channels));
        gst_value_list_append_value(&list, &value);
        // The list holds its own copy, so value can be unset; a GValue has to be unset before it
        // is initialised again.
        g_value_unset(&value);
    }
    gst_caps_set_value(caps, "channels", &list);
    // The caps hold a copy as well, which frees the variable for the list of rates.
    g_value_unset(&list);
    g_value_init(&list, GST_TYPE_LIST);
    for (AudioSamplingRate rate : AudioRenderer::GetSupportedSamplingRates()) {
        g_value_init(&value, G_TYPE_INT);
        g_value_set_int(&value, static_cast<gint>(rate));
        gst_value_list_append_value(&list, &value);
        g_value_unset(&value);
    }
    gst_caps_set_value(caps, "rate", &list);
    g_value_unset(&list);
    return caps;
}

int32_t AudioSinkSvImpl::SetVolume(float volume)
{
    MediaTrace trace("AudioSink::SetVolume");
    if (audioRenderer_ == nullptr) {
        MEDIA_LOGE("audioRenderer_ is nullptr");
        return MSERR_AUD_RENDER_FAILED;
    }
    // While muted the renderer gets 0 whatever was asked for, and the call still reports success:
    // a request for 0.8 returns MSERR_OK with 0 applied.
    float applied = isMuted_ ? 0.0f : volume;
    int32_t ret;
    {
        RendererTimer timer("AudioRenderer::SetVolume");
        ret = audioRenderer_->SetVolume(applied);
    }
    if (ret != SUCCESS) {
        MEDIA_LOGE("audio server setvolume failed!");
        return MSERR_AUD_RENDER_FAILED;
    }
    return MSERR_OK;
}

// Reports the renderer's value, not the one last requested; the two can differ while muted. On
// failure volume is left as it was.
int32_t AudioSinkSvImpl::GetVolume(float& volume)
{
    if (audioRenderer_ == nullptr) {
        MEDIA_LOGE("audioRenderer_ is nullptr");
        return MSERR_AUD_RENDER_FAILED;
    }
    RendererTimer timer("AudioRenderer::GetVolume");
    volume = audioRenderer_->GetVolume();
    return MSERR_OK;
}

// A fixed bound that needs no renderer. The sink refuses volumes outside this limit and the one
// from GetMinVolume.
int32_t AudioSinkSvImpl::GetMaxVolume(float& volume)
{
    volume = kMaxVolume;
    return MSERR_OK;
}

int32_t AudioSinkSvImpl::GetMinVolume(float& volume)
{
    volume = kMinVolume;
    return MSERR_OK;
}

// The exact text TRUE mutes and FALSE unmutes. Any other text, or a failed read, leaves the flag
// and the volume alone.
void AudioSinkSvImpl::SetMuteVolumeBySysParam()
{
    std::string mute;
    if (system::GetStringParameter("sys.media.set.mute", mute, "") != 0) {
        return;
    }
    if (mute == "TRUE") {
        isMuted_ = true;
        (void)SetVolume(0.0f);
        MEDIA_LOGD("SetVolume as 0");
    } else if (mute == "FALSE") {
        // Cleared before the call, because SetVolume would turn 1.0 into 0 while the flag is still
        // set.
        isMuted_ = false;
        (void)SetVolume(1.0f);
        MEDIA_LOGD("SetVolume as 1");
    }
}

// A parameter that cannot be read counts as not disabled, so Prepare then selects EFFECT_DEFAULT.
bool AudioSinkSvImpl::DisableAudioEffectBySysParam() const
{
    std::string disable;
    int32_t res = system::GetStringParameter("sys.media.audio.effect.disable", disable, "");
    return res == 0 && disable == "TRUE";
}

// Creates the renderer with a provisional 8 kHz mono format; SetParameters puts in the real one
// once the caps are known. SetRendererInfo has to come earlier, since Create reads rendererInfo
// from the same options. Mute and effect mode follow creation because both act on the renderer.
int32_t AudioSinkSvImpl::Prepare(int32_t appUid, int32_t appPid, uint32_t appTokenId)
{
    MediaTrace trace("AudioSink::Prepare");
    rendererOptions_.streamInfo = AudioStreamInfo{};
    rendererOptions_.streamInfo.samplingRate = SAMPLE_RATE_8000;
    rendererOptions_.streamInfo.encoding = ENCODING_PCM;
    rendererOptions_.streamInfo.format = SAMPLE_S16LE;
    rendererOptions_.streamInfo.channels = MONO;
    AppInfo appInfo;
    appInfo.appUid = appUid;
    appInfo.appTokenId = appTokenId;
    appInfo.appPid = appPid;
    appInfo.appFullTokenId = 0;
    {
        // Creation gets 15 seconds where the other calls get 10, and its timer is set with
        // recovery off.
        RendererTimer timer("AudioRenderer::Create", false, kCreateTimerSeconds);
        audioRenderer_ = AudioRenderer::Create(rendererOptions_, appInfo);
    }
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    SetMuteVolumeBySysParam();
    AudioEffectMode mode = DisableAudioEffectBySysParam() ? EFFECT_NONE : EFFECT_DEFAULT;
    (void)audioRenderer_->SetAudioEffectMode(mode);
    MEDIA_LOGI("0x%{public}06lX audioRenderer Prepare Out", InstanceTag(this));
    return MSERR_OK;
}

// CMD_FROM_CLIENT marks the state change as the client's own, which OnStateChange filters out. A
// refused start returns MSERR_INVALID_OPERATION, while a missing renderer gives
// MSERR_AUD_RENDER_FAILED, so the two can be told apart.
int32_t AudioSinkSvImpl::Start()
{
    MediaTrace trace("AudioSink::Start");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    bool ret;
    {
        RendererTimer timer("AudioRenderer::Start");
        ret = audioRenderer_->Start(CMD_FROM_CLIENT);
    }
    CHECK_RET(ret == true, MSERR_INVALID_OPERATION);
    return MSERR_OK;
}

// The renderer's answer is ignored, so a missing renderer is the one failure reported, and the
// sink's stop can go on to Release.
int32_t AudioSinkSvImpl::Stop()
{
    MediaTrace trace("AudioSink::Stop");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    RendererTimer timer("AudioRenderer::Stop");
    (void)audioRenderer_->Stop();
    return MSERR_OK;
}

int32_t AudioSinkSvImpl::Pause()
{
    MediaTrace trace("AudioSink::Pause");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    // Pausing a renderer that is not running does nothing and counts as success. The sink relies
    // on this when it pauses after caps without having started the renderer.
    if (audioRenderer_->GetStatus() == RENDERER_RUNNING) {
        bool ret;
        {
            RendererTimer timer("AudioRenderer::Pause");
            ret = audioRenderer_->Pause(CMD_FROM_CLIENT);
        }
        if (!ret) {
            MEDIA_LOGE("audio Renderer Pause failed!");
            return MSERR_AUD_RENDER_FAILED;
        }
    }
    return MSERR_OK;
}

// Follows the same state rule as Pause. The sink uses this one for flush and end of stream, and
// Pause after caps and when leaving PLAYING.
int32_t AudioSinkSvImpl::PauseTransitent()
{
    MediaTrace trace("AudioSink::PauseTransitent");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    if (audioRenderer_->GetStatus() == RENDERER_RUNNING) {
        bool ret;
        {
            RendererTimer timer("AudioRenderer::PauseTransitent");
            ret = audioRenderer_->PauseTransitent(CMD_FROM_CLIENT);
        }
        if (!ret) {
            MEDIA_LOGE("audio Renderer PauseTransitent failed!");
            return MSERR_AUD_RENDER_FAILED;
        }
    }
    return MSERR_OK;
}

int32_t AudioSinkSvImpl::Drain()
{
    MediaTrace trace("AudioSink::Drain");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    bool ret;
    {
        RendererTimer timer("AudioRenderer::Drain");
        ret = audioRenderer_->Drain();
    }
    CHECK_RET(ret == true, MSERR_AUD_RENDER_FAILED);
    return MSERR_OK;
}

int32_t AudioSinkSvImpl::Flush()
{
    MediaTrace trace("AudioSink::Flush");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    RendererState state = audioRenderer_->GetStatus();
    // In any other state, such as a renderer that was prepared but not started, the call does
    // nothing and still returns MSERR_OK.
    if (state == RENDERER_RUNNING || state == RENDERER_STOPPED || state == RENDERER_PAUSED) {
        bool ret;
        {
            RendererTimer timer("AudioRenderer::Flush");
            ret = audioRenderer_->Flush();
        }
        CHECK_RET(ret == true, MSERR_AUD_RENDER_FAILED);
    }
    return MSERR_OK;
}

// audioRenderer_ stays set after this; the destructor drops the reference.
int32_t AudioSinkSvImpl::Release()
{
    MediaTrace trace("AudioSink::Release");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    RendererTimer timer("AudioRenderer::Release");
    (void)audioRenderer_->Release();
    return MSERR_OK;
}

// Picks a supported format and applies it. bitsPerSample is unused because the sample format is
// fixed to S16LE. The rate is rounded up to a listed one, while the channel count has to match
// exactly.
int32_t AudioSinkSvImpl::SetParameters(uint32_t bitsPerSample, uint32_t channels, uint32_t sampleRate)
{
    (void)bitsPerSample;
    MediaTrace trace("AudioSink::SetParameters");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    std::vector<AudioSamplingRate> rates = AudioRenderer::GetSupportedSamplingRates();
    CHECK_RET(rates.size() > 0, MSERR_AUD_RENDER_FAILED);
    bool rateFound = false;
    uint32_t chosenRate = 0;
    for (AudioSamplingRate rate : rates) {
        // Checked before the cast below: a value of -1 would become 4294967295 and pass for a high
        // enough rate.
        CHECK_RET(static_cast<int32_t>(rate) >= 1, MSERR_AUD_RENDER_FAILED);
        // The first match wins, so an ascending list yields the nearest rate that is not lower.
        // Given 8000, 16000 and 48000, a request for 11025 picks 16000, while 96000 matches
        // nothing and ends in MSERR_UNSUPPORT_AUD_SAMPLE_RATE.
        if (static_cast<uint32_t>(rate) >= sampleRate) {
            chosenRate = static_cast<uint32_t>(rate);
            rateFound = true;
            break;
        }
    }
    CHECK_RET(rateFound, MSERR_UNSUPPORT_AUD_SAMPLE_RATE);
    std::vector<AudioChannel> counts = AudioRenderer::GetSupportedChannels();
    CHECK_RET(counts.size() > 0, MSERR_AUD_RENDER_FAILED);
    bool channelFound = false;
    for (AudioChannel count : counts) {
        CHECK_RET(static_cast<int32_t>(count) != 0, MSERR_AUD_RENDER_FAILED);
        // There is no rounding here: 5 channels against a list of 1, 2 and 6 leaves channelFound
        // false.
        if (static_cast<uint32_t>(count) == channels) {
            channelFound = true;
            break;
        }
    }
    CHECK_RET(channelFound, MSERR_UNSUPPORT_AUD_CHANNEL_NUM);
    MEDIA_LOGD("SetParameters out, channels:%{public}d, sampleRate:%{public}d", static_cast<int32_t>(channels),
               static_cast<int32_t>(chosenRate));
    AudioRendererParams params;
    params.sampleFormat = SAMPLE_S16LE;
    params.sampleRate = static_cast<AudioSamplingRate>(chosenRate);
    params.channelCount = static_cast<AudioChannel>(channels);
    params.encodingType = ENCODING_PCM;
    params.channelLayout = CH_LAYOUT_UNKNOWN;
    int32_t ret;
    {
        RendererTimer timer("AudioRenderer::SetParams");
        ret = audioRenderer_->SetParams(params);
    }
    CHECK_RET(ret == AudioStandard::SUCCESS, MSERR_AUD_RENDER_FAILED);
    return MSERR_OK;
}

// Reads back what the renderer uses, which may be a higher rate than the one requested.
// bitsPerSample is not written, so the caller keeps its own value; the other two are written only
// on success.
int32_t AudioSinkSvImpl::GetParameters(uint32_t& bitsPerSample, uint32_t& channels, uint32_t& sampleRate)
{
    (void)bitsPerSample;
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    AudioRendererParams params;
    params.sampleFormat = SAMPLE_S16LE;
    params.sampleRate = SAMPLE_RATE_8000;
    params.channelCount = MONO;
    int32_t ret;
    {
        RendererTimer timer("AudioRenderer::GetParams");
        ret = audioRenderer_->GetParams(params);
    }
    CHECK_RET(ret == AudioStandard::SUCCESS, MSERR_AUD_RENDER_FAILED);
    channels = params.channelCount;
    sampleRate = static_cast<uint32_t>(params.sampleRate);
    return MSERR_OK;
}

int32_t AudioSinkSvImpl::GetMinimumBufferSize(uint32_t& bufferSize)
{
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    size_t size = 0;
    int32_t ret;
    {
        RendererTimer timer("AudioRenderer::GetBufferSize");
        ret = audioRenderer_->GetBufferSize(size);
    }
    CHECK_RET(ret == AudioStandard::SUCCESS, MSERR_AUD_RENDER_FAILED);
    // A size of zero counts as a failure, and bufferSize is written only after both checks have
    // passed.
    CHECK_RET(size > 0, MSERR_AUD_RENDER_FAILED);
    bufferSize = static_cast<uint32_t>(size);
    return MSERR_OK;
}

int32_t AudioSinkSvImpl::GetMinimumFrameCount(uint32_t& frameCount)
{
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    uint32_t count = 0;
    int32_t ret;
    {
        RendererTimer timer("AudioRenderer::GetFrameCount");
        ret = audioRenderer_->GetFrameCount(count);
    }
    CHECK_RET(ret == AudioStandard::SUCCESS, MSERR_AUD_RENDER_FAILED);
    CHECK_RET(count > 0, MSERR_AUD_RENDER_FAILED);
    frameCount = count;
    return MSERR_OK;
}

std::string AudioSinkSvImpl::DumpPath() const
{
    return MediaDumpDir() + "audio-write-" + std::to_string(InstanceTag(this)) + ".pcm";
}

// Appends to a file opened on first use. A failed open leaves dumpFile_ null, so the next buffer
// tries again. Flushing after each write keeps the file current should the process end abruptly.
// Errors here do not reach playback.
void AudioSinkSvImpl::DumpAudioBuffer(const uint8_t* buffer, size_t size)
{
    if (!dumpEnabled_) {
        return;
    }
    if (dumpFile_ == nullptr) {
        // This mode empties an older file of the same name.
        dumpFile_ = fopen(DumpPath().c_str(), "wb+");
    }
    if (dumpFile_ == nullptr) {
        MEDIA_LOGE("%{public}s, check failed!", "dumpFile_ != nullptr");
        return;
    }
    (void)fwrite(buffer, 1, size, dumpFile_);
    (void)fflush(dumpFile_);
}

// Offers the rest again until the renderer has taken everything: if it takes 3000 of 4096 bytes,
// the next round offers 1096. An error is returned just for a missing renderer, a null buffer or a
// size of zero. One timer spans the entire loop, not each round.
int32_t AudioSinkSvImpl::Write(uint8_t* buffer, size_t size)
{
    CHECK_RET(audioRenderer_ != nullptr && buffer != nullptr && size > 0, MSERR_AUD_RENDER_FAILED);
    RendererTimer timer("AudioRenderer::Write");
    size_t written = 0;
    while (written < size) {
        MediaTrace trace("AudioSink::Write:" + std::to_string(size - written));
        int32_t n = audioRenderer_->Write(buffer + written, size - written);
        if (n <= 0) {
            // One bad write does not stop playback: the rest is dropped.
            MEDIA_LOGE("[AudioSinkSvImpl] audioRenderer write failed, drop an audio packet!");
            return MSERR_OK;
        }
        size_t taken = static_cast<size_t>(n);
        if (taken > size - written) {
            taken = size - written;  // never trust a count past what was offered
        }
        // The dump gets what the renderer took, so bytes that are dropped are missing from the
        // file too.
        DumpAudioBuffer(buffer + written, taken);
        written += taken;
    }
    return MSERR_OK;
}

// Gives monotonic time in nanoseconds: 2 s and 500000000 ns become 2500000000. On failure time is
// left untouched.
int32_t AudioSinkSvImpl::GetAudioTime(uint64_t& time)
{
    MediaTrace trace("AudioSink::GetAudioTime");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    Timestamp timestamp;
    bool ret;
    {
        RendererTimer timer("AudioRenderer::GetAudioTime");
        ret = audioRenderer_->GetAudioTime(timestamp, Timestamp::MONOTONIC);
    }
    CHECK_RET(ret == true, MSERR_AUD_RENDER_FAILED);
    // The whole time: a bare nanoseconds field would wrap every second.
    time = static_cast<uint64_t>(timestamp.time.tv_sec) * 1000000000ULL +
           static_cast<uint64_t>(timestamp.time.tv_nsec);
    return MSERR_OK;
}

int32_t AudioSinkSvImpl::GetLatency(uint64_t& latency) const
{
    MediaTrace trace("AudioSink::GetLatency");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    int32_t ret;
    {
        RendererTimer timer("AudioRenderer::GetLatency");
        ret = audioRenderer_->GetLatency(latency);
    }
    CHECK_RET(ret == AudioStandard::SUCCESS, MSERR_AUD_RENDER_FAILED);
    return MSERR_OK;
}

// Splits desc into the content type, in the low 16 bits, and the stream usage, in the high 16:
// 0x00010002 gives content type 2 and usage 1. This only fills the options, so it takes effect at
// the next Prepare.
int32_t AudioSinkSvImpl::SetRendererInfo(int32_t desc, int32_t rendererFlags)
{
    // Unsigned, so that the shift below brings in zeros and not copies of a sign bit.
    uint32_t bits = static_cast<uint32_t>(desc);
    rendererOptions_.rendererInfo.contentType = static_cast<ContentType>(bits & 0xFFFF);
    rendererOptions_.rendererInfo.streamUsage = static_cast<StreamUsage>(bits >> 16);
    rendererOptions_.rendererInfo.rendererFlags = rendererFlags;
    return MSERR_OK;
}

void AudioSinkSvImpl::SetAudioInterruptMode(int32_t interruptMode)
{
    MediaTrace trace("AudioSink::SetInterruptMode");
    if (audioRenderer_ == nullptr) {
        MEDIA_LOGE("%{public}s, check failed!", "audioRenderer_ != nullptr");
        return;
    }
    RendererTimer timer("AudioRenderer::SetInterruptMode");
    audioRenderer_->SetInterruptMode(static_cast<InterruptMode>(interruptMode));
}

// The sink asks this to decide between writing a buffer and holding it back. A paused, stopped or
// missing renderer gives false.
bool AudioSinkSvImpl::Writeable() const
{
    if (audioRenderer_ == nullptr) {
        return false;
    }
    RendererTimer timer("AudioRenderer::GetStatus");
    return audioRenderer_->GetStatus() == RENDERER_RUNNING;
}

// Saves the first five functions, then registers the callback objects, so an event that arrives at
// once finds its function. Prepare must have run: without a renderer nothing is registered. A null
// pointer is stored as an empty function, which is tested before each call.
void AudioSinkSvImpl::SetAudioSinkCb(InterruptCbFunc interruptCb, StateCbFunc stateCb, FirstFrameCbFunc firstFrameCb,
                                     DeviceChangeCbFunc deviceChangeCb, ErrorCbFunc errorCb,
                                     ServiceDiedCbFunc serviceDiedCb)
{
    if (audioRendererMediaCallback_ == nullptr) {
        MEDIA_LOGE("%{public}s, check failed!", "audioRendererMediaCallback_ != nullptr");
        return;
    }
    errorCb_ = errorCb == nullptr ? std::function<void(GstBaseSink*, const std::string&)>() : errorCb;
    using Cb = AudioRendererMediaCallback;
    audioRendererMediaCallback_->SaveInterruptCallback(interruptCb == nullptr ? Cb::InterruptCbFunc()
                                                                              : Cb::InterruptCbFunc(interruptCb));
    audioRendererMediaCallback_->SaveStateCallback(stateCb == nullptr ? Cb::StateCbFunc() : Cb::StateCbFunc(stateCb));
    audioRendererMediaCallback_->SaveFirstFrameCallback(firstFrameCb == nullptr ? Cb::FirstFrameCbFunc()
                                                                                : Cb::FirstFrameCbFunc(firstFrameCb));
    audioRendererMediaCallback_->SaveDeviceChangeCallback(
        deviceChangeCb == nullptr ? Cb::DeviceChangeCbFunc() : Cb::DeviceChangeCbFunc(deviceChangeCb));
    RendererTimer timer("AudioRenderer::SetRendererCallback");
    if (audioRenderer_ == nullptr) {
        MEDIA_LOGE("%{public}s, check failed!", "audioRenderer_ != nullptr");
        return;
    }
    (void)audioRenderer_->SetRendererCallback(audioRendererMediaCallback_);
    (void)audioRenderer_->SetRendererFirstFrameWritingCallback(audioRendererMediaCallback_);
    (void)audioRenderer_->RegisterOutputDeviceChangeCallback(audioRendererMediaCallback_);
    audioServiceDiedCallback_->SaveAudioPolicyServiceDiedCb(
        serviceDiedCb == nullptr ? AudioServiceDiedCallback::ServiceDiedCbFunc()
                                 : AudioServiceDiedCallback::ServiceDiedCbFunc(serviceDiedCb));
    (void)audioRenderer_->RegisterAudioPolicyServerDiedCb(getpid(), audioServiceDiedCallback_);
}

int32_t AudioSinkSvImpl::SetAudioEffectMode(int32_t effectMode)
{
    MediaTrace trace("AudioSink::SetAudioEffectMode");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    int32_t ret;
    {
        RendererTimer timer("AudioRenderer::SetAudioEffectMode");
        ret = audioRenderer_->SetAudioEffectMode(static_cast<AudioEffectMode>(effectMode));
    }
    if (ret != MSERR_OK) {
        MEDIA_LOGE("failed to SetAudioEffectMode!");
    }
    // The renderer's own return value is handed back as it came.
    return ret;
}

int32_t AudioSinkSvImpl::GetAudioEffectMode(int32_t& effectMode)
{
    MediaTrace trace("AudioSink::GetAudioEffectMode");
    CHECK_RET(audioRenderer_ != nullptr, MSERR_AUD_RENDER_FAILED);
    RendererTimer timer("AudioRenderer::GetAudioEffectMode");
    effectMode = static_cast<int32_t>(audioRenderer_->GetAudioEffectMode());
    return MSERR_OK;
}

// Asks the stream manager about the music stream type, not about this renderer, so it does not
// depend on Prepare.
bool AudioSinkSvImpl::IsMediaAudioActive()
{
    RendererTimer timer("AudioStreamManager::IsStreamActive");
    return AudioStreamManager::GetInstance()->IsStreamActive(STREAM_MUSIC);
}

// Runs the sink's function on the calling thread, with no queue in between. Without a saved
// function the message is dropped.
void AudioSinkSvImpl::OnError(const std::string& errMsg)
{
    if (errorCb_) {
        errorCb_(audioSink_, errMsg);
    }
}

// A client that creates no renderer: data is accepted and dropped, and the getters return fixed
// values that agree with each other, so the pipeline can run without audio output.
AudioSinkBypass::AudioSinkBypass(GstBaseSink* sink) : AudioSinkSvImpl(sink) {}

int32_t AudioSinkBypass::SetVolume(float) { return MSERR_OK; }

int32_t AudioSinkBypass::GetVolume(float& volume)
{
    volume = 1.0f;
    return MSERR_OK;
}

int32_t AudioSinkBypass::GetMaxVolume(float& volume)
{
    volume = 1.0f;
    return MSERR_OK;
}

int32_t AudioSinkBypass::GetMinVolume(float& volume)
{
    volume = 0.0f;
    return MSERR_OK;
}

int32_t AudioSinkBypass::Prepare(int32_t, int32_t, uint32_t) { return MSERR_OK; }
int32_t AudioSinkBypass::Start() { return MSERR_OK; }
int32_t AudioSinkBypass::Stop() { return MSERR_OK; }
int32_t AudioSinkBypass::Pause() { return MSERR_OK; }
int32_t AudioSinkBypass::Drain() { return MSERR_OK; }
int32_t AudioSinkBypass::Flush() { return MSERR_OK; }
int32_t AudioSinkBypass::Release() { return MSERR_OK; }
int32_t AudioSinkBypass::SetParameters(uint32_t, uint32_t, uint32_t) { return MSERR_OK; }

// The sink reads these back into its own fields after caps, whatever rate and channel count were
// negotiated.
int32_t AudioSinkBypass::GetParameters(uint32_t& bitsPerSample, uint32_t& channels, uint32_t& sampleRate)
{
    bitsPerSample = 16;
    channels = 2;
    sampleRate = 44100;
    return MSERR_OK;
}

int32_t AudioSinkBypass::GetMinimumBufferSize(uint32_t& bufferSize)
{
    // This is 20 ms of the format above: 882 frames of 2 channels with 2 bytes each are 3528
    // bytes, and 882 / 44100 is 0.02 s.
    bufferSize = 3528;
    return MSERR_OK;
}

int32_t AudioSinkBypass::GetMinimumFrameCount(uint32_t& frameCount)
{
    frameCount = 882;
    return MSERR_OK;
}

int32_t AudioSinkBypass::Write(uint8_t*, size_t) { return MSERR_OK; }
// Reports success but leaves time as the caller set it.
int32_t AudioSinkBypass::GetAudioTime(uint64_t&) { return MSERR_OK; }

int32_t AudioSinkBypass::GetLatency(uint64_t& latency) const
{
    latency = 0;
    return MSERR_OK;
}

int32_t AudioSinkBypass::SetRendererInfo(int32_t, int32_t) { return MSERR_OK; }
void AudioSinkBypass::SetAudioInterruptMode(int32_t) {}
// Being writeable from the start, it makes render write at once and hold no buffer back.
bool AudioSinkBypass::Writeable() const { return true; }
void AudioSinkBypass::SetAudioSinkCb(InterruptCbFunc, StateCbFunc, FirstFrameCbFunc, DeviceChangeCbFunc, ErrorCbFunc,
                                     ServiceDiedCbFunc)
{
}
bool AudioSinkBypass::IsMediaAudioActive() { return false; }

// The parameter is read on each call, so a change counts for the next client created. Only the
// exact lower-case text true selects the bypass; a failed read gives the real renderer.
std::unique_ptr<AudioSink> AudioSinkFactory::CreateAudioSink(GstBaseSink* sink)
{
    std::string disable;
    int32_t res = system::GetStringParameter("sys.media.audiosink.disenable", disable, "");
    if (res == 0 && disable == "true") {
        return std::make_unique<AudioSinkBypass>(sink);
    }
    return std::make_unique<AudioSinkSvImpl>(sink);
}

}  // namespace Media
}  // namespace MIVO

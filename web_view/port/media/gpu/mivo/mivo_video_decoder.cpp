/*
 * Drives a platform codec from queued decode requests to finished frames. The first Decode starts
 * a chain that sets up the frame factory, wraps the texture owner in a surface bundle and asks the
 * allocator for a codec; after that PumpCodec moves input and output until neither advances. Reset
 * raises a generation number so that frames and end-of-stream answers from before it are dropped,
 * and leaves the codec flush until new input needs it. Failures meet in EnterTerminalState, which
 * the decoder does not leave. Two tokens guard late closures: one for the decoder's own callbacks,
 * one for a codec still being created.
 */
#include "port/media/gpu/mivo/mivo_video_decoder.h"

#include <utility>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"

namespace media {

namespace {

// std::function needs copyable captures; move-only values travel in one.
template <class T>
struct Holder {
    T value;
};

// Without a current runner, or when the runner refuses the task, the task is dropped and only the
// log tells of it.
void PostToCurrentSequence(base::OnceClosure task)
{
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!runner || !runner->PostTask(std::move(task))) {
        LOG(ERROR) << "MivoVideoDecoder: no sequence to post to";
    }
}

int64_t Area(const gfx::Size& size)
{
    // One side is widened before the multiplication, so the product is formed in 64 bits:
    // 65536x65536 would not fit an int.
    return int64_t{size.width()} * size.height();
}

}  // namespace

// The decoder the kit holds: its destruction starts the decoder's own,
// which ends on a later task once the codec's buffers were discarded.
class MivoVideoDecoderDestructionWrapper : public VideoDecoder {
public:
    explicit MivoVideoDecoderDestructionWrapper(std::unique_ptr<MivoVideoDecoder> decoder)
        : decoder_(std::move(decoder))
    {
    }
    ~MivoVideoDecoderDestructionWrapper() override { MivoVideoDecoder::DestroyAsync(std::move(decoder_)); }

    bool IsPlatformDecoder() const override { return decoder_->IsPlatformDecoder(); }
    bool SupportsDecryption() const override { return decoder_->SupportsDecryption(); }
    void Initialize(const VideoDecoderConfig& config, bool low_delay, InitCB init_cb, OutputCB output_cb,
                    WaitingCB waiting_cb) override
    {
        decoder_->Initialize(config, low_delay, std::move(init_cb), std::move(output_cb), std::move(waiting_cb));
    }
    void Decode(std::shared_ptr<DecoderBuffer> buffer, DecodeCB decode_cb) override
    {
        decoder_->Decode(std::move(buffer), std::move(decode_cb));
    }
    void Reset(base::OnceClosure closure) override { decoder_->Reset(std::move(closure)); }
    bool NeedsBitstreamConversion() const override { return decoder_->NeedsBitstreamConversion(); }
    bool CanReadWithoutStalling() const override { return decoder_->CanReadWithoutStalling(); }
    int GetMaxDecodeRequests() const override { return decoder_->GetMaxDecodeRequests(); }
    bool FramesHoldExternalResources() const override { return decoder_->FramesHoldExternalResources(); }
    VideoDecoderType GetDecoderType() const override { return decoder_->GetDecoderType(); }

private:
    std::unique_ptr<MivoVideoDecoder> decoder_;
};

std::unique_ptr<VideoDecoder> MivoVideoDecoder::Create(CodecAllocator* codec_allocator,
                                                       std::unique_ptr<VideoFrameFactory> video_frame_factory,
                                                       std::shared_ptr<base::RefCountedLock> drdc_lock)
{
    std::unique_ptr<MivoVideoDecoder> decoder(
        new MivoVideoDecoder(codec_allocator, std::move(video_frame_factory), std::move(drdc_lock)));
    return std::make_unique<MivoVideoDecoderDestructionWrapper>(std::move(decoder));
}

// H.264 has two entries because a single maximum covering both 3840x2160 and 2160x3840 would have
// to admit 3840x3840 as well.
const SupportedVideoDecoderConfigs& MivoVideoDecoder::GetSupportedConfigs()
{
    // Dolby Vision, Theora and AV1 (profiles 20..28) are left out: the
    // codec bridge makes only H.264 and HEVC codecs, so advertising them
    // would pick this decoder for streams whose first decode must fail.
    static const SupportedVideoDecoderConfigs configs = {
        {H264PROFILE_MIN, H264PROFILE_MAX, gfx::Size(0, 0), gfx::Size(3840, 2160), true, false},
        {H264PROFILE_MIN, H264PROFILE_MAX, gfx::Size(0, 0), gfx::Size(2160, 3840), true, false},
        {HEVCPROFILE_MIN, HEVCPROFILE_MAX, gfx::Size(0, 0), gfx::Size(3840, 2160), true, false},
    };
    return configs;
}

MivoVideoDecoder::MivoVideoDecoder(CodecAllocator* codec_allocator,
                                   std::unique_ptr<VideoFrameFactory> video_frame_factory,
                                   std::shared_ptr<base::RefCountedLock> drdc_lock)
    : drdc_lock_(std::move(drdc_lock)), codec_allocator_(codec_allocator),
      video_frame_factory_(std::move(video_frame_factory))
{
}

MivoVideoDecoder::~MivoVideoDecoder()
{
    TRACE_EVENT0("media", "MivoVideoDecoder::~MivoVideoDecoder");
    ReleaseCodec();
}

// Takes the decoder out of its unique_ptr, because from here on it owns itself until the task
// posted by OnCodecDrained deletes it. The callbacks still held are answered before that, on the
// caller's stack.
void MivoVideoDecoder::DestroyAsync(std::unique_ptr<MivoVideoDecoder> decoder)
{
    TRACE_EVENT0("media", "MivoVideoDecoder::DestroyAsync");
    MivoVideoDecoder* self = decoder.release();
    // Replacing the token drops its only strong reference, so every closure bound to the old one
    // finds it expired. This comes first so that none of them acts on a decoder that is ending.
    self->weak_token_ = std::make_shared<char>();
    if (self->reset_cb_) {
        base::OnceClosure reset_cb = std::move(self->reset_cb_);
        self->reset_cb_ = nullptr;
        reset_cb();
    }
    // A codec whose creation is still under way now goes straight back to the allocator when it
    // arrives.
    self->codec_allocator_token_ = std::make_shared<char>();
    self->CancelPendingDecodes(kDecoderAborted);
    // Ends with the decoder's deletion posted to this sequence.
    self->StartDrainingCodec(kForDestroy);
}

// Checks and stores the configuration; no codec is made here. A later call may change the
// configuration but not the codec type: HEVC after H.264 gives kDecoderCannotChangeCodec and
// leaves the old configuration and output callback in place. The status is posted, so init_cb does
// not run inside this call.
void MivoVideoDecoder::Initialize(const VideoDecoderConfig& config, bool /*low_delay*/, InitCB init_cb,
                                  OutputCB output_cb, WaitingCB /*waiting_cb*/)
{
    LOG(INFO) << "MivoVideoDecoder::Initialize";
    LOG(DEBUG) << (has_config_ ? "Reinitializing" : "Initializing") << " config: " << config.AsHumanReadableString();
    int32_t status = kDecoderOk;
    if (!config.IsValidConfig()) {
        status = kDecoderUnsupportedConfig;
    } else if (has_config_ && config.codec() != decoder_config_.codec()) {
        status = kDecoderCannotChangeCodec;
    } else {
        decoder_config_ = config;
        has_config_ = true;
        output_cb_ = std::move(output_cb);
    }
    // "Initialize"
    PostToCurrentSequence([init_cb = std::move(init_cb), status] {
        if (init_cb) init_cb(status);
    });
}

// What happens to the buffer depends on the state. After an error it is refused at once, and while
// running it is queued and pumped. Before that it is queued, and the first one also starts the
// lazy setup; those that follow wait until OnCodecConfigured pumps them.
void MivoVideoDecoder::Decode(std::shared_ptr<DecoderBuffer> buffer, DecodeCB decode_cb)
{
    LOG(DEBUG) << "MivoVideoDecoder::Decode: " << (buffer ? AsHumanReadableString(*buffer) : std::string("null"));
    if (!buffer) {
        LOG(ERROR) << "MivoVideoDecoder::Decode buffer is null";
        decode_cb(kDecoderFailed);  // "Decode"
        return;
    }
    if (state_ == kError) {
        decode_cb(kDecoderFailed);
        return;
    }
    pending_decodes_.push_back({std::move(buffer), std::move(decode_cb)});
    if (state_ == kRunning) {
        PumpCodec();
    } else if (lazy_init_pending_) {
        StartLazyInit();
    }
}

void MivoVideoDecoder::StartLazyInit()
{
    LOG(INFO) << "MivoVideoDecoder::StartLazyInit";
    TRACE_EVENT0("media", "MivoVideoDecoder::StartLazyInit");
    // Cleared before the factory is asked, so further Decode calls during the setup do not start
    // it again.
    lazy_init_pending_ = false;
    std::weak_ptr<char> token = weak_token_;
    video_frame_factory_->Initialize([this, token](std::shared_ptr<gpu::TextureOwner> texture_owner) {
        if (!token.expired()) OnVideoFrameFactoryInitialized(std::move(texture_owner));
    });
}

void MivoVideoDecoder::OnVideoFrameFactoryInitialized(std::shared_ptr<gpu::TextureOwner> texture_owner)
{
    TRACE_EVENT0("media", "MivoVideoDecoder::OnVideoFrameFactoryInitialized");
    if (!texture_owner) {
        EnterTerminalState();
        return;
    }
    texture_owner_bundle_ = CodecSurfaceBundle::Create(std::move(texture_owner), drdc_lock_);
    TRACE_EVENT0("media", "MivoVideoDecoder::OnSurfaceChosen");
    target_surface_bundle_ = texture_owner_bundle_;
    // Only the first setup may move on to running; a decoder already in kError stays there. The
    // state becomes kRunning before a codec exists, and QueueInput covers that gap by returning
    // false while codec_ is null.
    if (state_ == kInitializing) {
        state_ = kRunning;
        CreateCodec();
    }
}

void MivoVideoDecoder::CreateCodec()
{
    LOG(INFO) << "MivoVideoDecoder::CreateCodec";
    auto config = std::make_unique<CodecCreationConfig>();
    config->codec = decoder_config_.codec();
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    std::weak_ptr<char> token = weak_token_;
    // "CreateCodec"
    config->on_buffers_available = [this, runner, token] {
        runner->PostTask([this, token] {
            if (!token.expired()) PumpCodec();
        });
    };
    // The factory learns of the bundle before the codec is requested, so it knows the surface by
    // the time the first output buffer reaches it.
    video_frame_factory_->SetSurfaceBundle(target_surface_bundle_);
    std::weak_ptr<char> allocator_token = codec_allocator_token_;
    CodecAllocator* allocator = codec_allocator_;
    std::shared_ptr<CodecSurfaceBundle> bundle = target_surface_bundle_;
    // The callback carries the allocator and the bundle itself, because it may have to return a
    // codec when the decoder no longer exists. The decoder pointer in it may be used only after
    // the token check.
    codec_allocator_->CreateMediaCodecAsync(
        [allocator_token, self = this, allocator, bundle](std::unique_ptr<MediaCodecDecoderBridgeImpl> codec) {
            OnCodecConfiguredInternal(allocator_token, self, allocator, bundle, std::move(codec));
        },
        std::move(config));
}

void MivoVideoDecoder::OnCodecConfiguredInternal(std::weak_ptr<char> token, MivoVideoDecoder* decoder,
                                                 CodecAllocator* codec_allocator,
                                                 std::shared_ptr<CodecSurfaceBundle> surface_bundle,
                                                 std::unique_ptr<MediaCodecDecoderBridgeImpl> codec)
{
    LOG(INFO) << "MivoVideoDecoder::OnCodecConfiguredInternal";
    if (token.expired()) {
        // The decoder is gone (or failed): a late codec still goes back
        // through the allocator, and its bundle outlives it.
        if (codec) {
            std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
            auto bundle = std::make_shared<Holder<std::shared_ptr<CodecSurfaceBundle>>>();
            bundle->value = std::move(surface_bundle);
            // The holder keeps the bundle alive through the release; its reference is then dropped
            // by a task on this sequence, wherever the allocator runs the closure.
            codec_allocator->ReleaseMediaCodec(std::move(codec), [runner, bundle] {
                // "OnCodecConfiguredInternal"
                runner->PostTask([bundle] { bundle->value.reset(); });
            });
        }
        return;
    }
    decoder->OnCodecConfigured(std::move(surface_bundle), std::move(codec));
}

// Starts the new codec and hands it, together with its bundle, to the wrapper. A null codec means
// that creation failed, which ends the decoder and fails the queued decodes. The last step pumps,
// since decodes have been collecting since the first one.
void MivoVideoDecoder::OnCodecConfigured(std::shared_ptr<CodecSurfaceBundle> surface_bundle,
                                         std::unique_ptr<MediaCodecDecoderBridgeImpl> codec)
{
    LOG(INFO) << "MivoVideoDecoder::OnCodecConfigured";
    if (!codec) {
        LOG(ERROR) << "MivoVideoDecoder::OnCodecConfigured codec is null";
        EnterTerminalState();
        return;
    }
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    // Their answers are not looked at: a codec that did not start fails
    // at its first queue or dequeue.
    MIVO::Pexa::CodecFormat format;
    // The size comes from the current configuration, so a configuration accepted while the codec
    // was being created is the one used.
    format.width = decoder_config_.coded_size().width();
    format.height = decoder_config_.coded_size().height();
    codec->ConfigureBridgeDecoder(format, runner);
    codec->SetBridgeOutputSurface(surface_bundle ? surface_bundle->GetOutputWindow() : nullptr);
    codec->PrepareBridgeDecoder();
    codec->StartBridgeDecoder();
    CodecSurfacePair pair;
    pair.codec = std::move(codec);
    pair.surface_bundle = std::move(surface_bundle);
    codec_ = std::make_unique<CodecWrapper>(std::move(pair), runner);
    PumpCodec();
}

// Alternates input and output until a round does neither. If one buffer is queued and no output is
// ready, the first round counts as work, the second finds nothing and the loop ends. The next
// Decode call or buffers-available signal starts it again.
void MivoVideoDecoder::PumpCodec()
{
    bool did_work;
    do {
        bool queued = QueueInput();
        // A failure on the way released the codec; asking it again would
        // only log the missing codec.
        if (state_ == kError) break;
        bool dequeued = DequeueOutput();
        did_work = queued || dequeued;
    } while (did_work && state_ != kError);
}

// Returns true when something moved and another round is worthwhile. That includes a flush without
// any input queued: the next round then offers the front buffer to the flushed codec.
bool MivoVideoDecoder::QueueInput()
{
    if (!codec_) {
        LOG(ERROR) << "MivoVideoDecoder::QueueInput codec_ is null";
        return false;
    }
    if (codec_->IsDrained() || deferred_flush_pending_) {
        // New input needs a flushed codec, and a flush takes back every
        // buffer still out, so it waits until the frames were given back.
        if (!codec_->HasUnreleasedBuffers() && !pending_decodes_.empty()) {
            FlushCodec();
            return true;
        }
        return false;
    }
    if (pending_decodes_.empty()) {
        return false;
    }
    PendingDecode& front = pending_decodes_.front();
    // The request stays at the front until the codec accepts it, so kBridgeTryAgainLater loses
    // nothing and keeps the order.
    int32_t result = codec_->QueueInputBuffer(*front.buffer);
    if (result == kBridgeTryAgainLater) {
        return false;
    }
    if (result == kBridgeError) {
        EnterTerminalState();
        return false;
    }
    // Moved out and popped before its callback runs, because the callback may call Decode and
    // change the queue that front refers to.
    PendingDecode done = std::move(front);
    pending_decodes_.pop_front();
    // The end-of-stream request is not answered on input. Its callback waits until the codec
    // reports the end on its output side and the pending frames are through.
    if (done.buffer->end_of_stream()) {
        LOG(INFO) << "MivoVideoDecoder::QueueInput EOS";
        eos_decode_cb_ = std::move(done.decode_cb);
    } else {
        done.decode_cb(kDecoderOk);  // "QueueInput"
    }
    return true;
}

// Takes at most one buffer from the codec and passes it to the frame factory. True means that a
// buffer was taken, even if it was then discarded; end of stream and an empty codec both give
// false.
bool MivoVideoDecoder::DequeueOutput()
{
    if (!codec_ || codec_->IsDrained()) {
        LOG(ERROR) << "MivoVideoDecoder::DequeueOutput failed";
        return false;
    }
    int64_t presentation_time_us = 0;
    bool end_of_stream = false;
    std::unique_ptr<CodecOutputBuffer> output_buffer;
    int32_t result = codec_->DequeueOutputBuffer(&presentation_time_us, &end_of_stream, &output_buffer);
    if (result == kBridgeTryAgainLater) {
        return false;
    }
    if (result == kBridgeError) {
        EnterTerminalState();
        return false;
    }
    if (end_of_stream) {
        LOG(DEBUG) << "DequeueOutputBuffer(): pts=EOS";
        if (eos_decode_cb_) {
            // The callback stays held here, so a reset before the closure
            // runs still aborts it.
            std::weak_ptr<char> token = weak_token_;
            int32_t generation = reset_generation_;
            // Going through the factory puts the end-of-stream answer behind the frames still
            // being made.
            video_frame_factory_->RunAfterPendingVideoFrames([this, token, generation] {
                if (!token.expired()) RunEosDecodeCb(generation);
            });
        }
        if (drain_type_) {
            OnCodecDrained();
        }
        LOG(ERROR) << "MivoVideoDecoder::DequeueOutput is drained";
        return false;
    }
    LOG(DEBUG) << "DequeueOutputBuffer(): pts=" << presentation_time_us / 1000;
    // Output that arrives while a flush is owed belongs to the time before the reset. Returning
    // true keeps the pump going, so the remaining stale buffers are taken out as well.
    if (drain_type_ || deferred_flush_pending_) {
        output_buffer.reset();  // back unrendered
        return true;
    }
    gfx::Size buffer_size(output_buffer->width(), output_buffer->height());
    // The stored size only grows, and by area. With 1920x1080 (2073600) configured, a 1920x1088
    // buffer (2088960) replaces it and a 1280x720 one (921600) does not.
    if (Area(buffer_size) > Area(decoder_config_.coded_size())) {
        decoder_config_.set_coded_size(buffer_size);
    }
    TRACE_EVENT_ASYNC_BEGIN0("media", "MivoVideoDecoder::CreateVideoFrame", presentation_time_us);
    gfx::Size natural_size = decoder_config_.AspectRatioApplied(buffer_size);
    std::weak_ptr<char> token = weak_token_;
    // Captured now and compared when the frame is ready. A frame made under generation 3 is
    // dropped by ForwardVideoFrame if a Reset has made it 4 in the meantime.
    int32_t generation = reset_generation_;
    video_frame_factory_->CreateVideoFrame(
        std::move(output_buffer), base::TimeDelta::FromMicroseconds(presentation_time_us), natural_size,
        [this, token, generation, presentation_time_us](std::shared_ptr<VideoFrame> frame) {
            TRACE_EVENT_ASYNC_END0("media", "MivoVideoDecoder::CreateVideoFrame", presentation_time_us);
            if (!token.expired()) ForwardVideoFrame(generation, std::move(frame));
        });
    return true;
}

void MivoVideoDecoder::ForwardVideoFrame(int32_t reset_generation, std::shared_ptr<VideoFrame> frame)
{
    // Checked before the generation, so a failed frame ends the decoder even if a reset came in
    // between.
    if (!frame) {
        EnterTerminalState();
        return;
    }
    if (reset_generation != reset_generation_) {
        return;
    }
    frame->metadata().power_efficient = true;
    if (output_cb_) {
        output_cb_(std::move(frame));
    }
}

void MivoVideoDecoder::RunEosDecodeCb(int32_t reset_generation)
{
    if (reset_generation == reset_generation_ && eos_decode_cb_) {
        DecodeCB eos_decode_cb = std::move(eos_decode_cb_);
        // A moved-from std::function has an unspecified value, so it is cleared explicitly. Doing
        // this before the call keeps the callback from being run a second time by code it calls.
        eos_decode_cb_ = nullptr;
        eos_decode_cb(kDecoderOk);  // "RunEosDecodeCb"
    }
}

// Raises the generation first, so frames already being made are stale before any abort callback
// runs. The closure runs inside this call, through StartDrainingCodec and OnCodecDrained, and does
// not wait for frames still held outside.
void MivoVideoDecoder::Reset(base::OnceClosure closure)
{
    LOG(INFO) << "MivoVideoDecoder::Reset";
    ++reset_generation_;
    reset_cb_ = std::move(closure);
    CancelPendingDecodes(kDecoderAborted);  // "Reset"
    StartDrainingCodec(kForReset);
}

void MivoVideoDecoder::CancelPendingDecodes(int32_t status)
{
    LOG(INFO) << "MivoVideoDecoder::CancelPendingDecodes";
    // The queue is taken over whole before any callback runs. A callback that calls Decode adds to
    // the emptied member and not to the list being walked, so its new request is not cancelled
    // here.
    std::deque<PendingDecode> pending = std::move(pending_decodes_);
    pending_decodes_.clear();
    for (PendingDecode& decode : pending) {
        decode.decode_cb(status);
    }
    if (eos_decode_cb_) {
        DecodeCB eos_decode_cb = std::move(eos_decode_cb_);
        eos_decode_cb_ = nullptr;
        eos_decode_cb(status);
    }
}

// Does not wait for the codec to play out: buffers not yet rendered are discarded and the drain
// counts as finished at once. What remains is the flush, noted in a flag.
void MivoVideoDecoder::StartDrainingCodec(DrainType drain_type)
{
    LOG(INFO) << "MivoVideoDecoder::StartDrainingCodec";
    TRACE_EVENT0("media", "MivoVideoDecoder::StartDrainingCodec");
    drain_type_ = drain_type;
    if (codec_) {
        codec_->DiscardAllOutputBuffers();
    }
    // A flush is owed only if the codec has taken input since its last flush and has not reached
    // its end. A drained codec needs no flag, because QueueInput checks IsDrained itself.
    deferred_flush_pending_ = codec_ && !codec_->IsDrained() && !codec_->IsFlushed();
    OnCodecDrained();
}

void MivoVideoDecoder::OnCodecDrained()
{
    LOG(INFO) << "MivoVideoDecoder::OnCodecDrained";
    TRACE_EVENT0("media", "MivoVideoDecoder::OnCodecDrained");
    if (!drain_type_) {
        return;
    }
    // Copied and cleared before anything else runs, so a reset callback that starts another drain
    // does not have its new type wiped out.
    DrainType drain_type = *drain_type_;
    drain_type_.reset();
    if (drain_type == kForDestroy) {
        // "OnCodecDrained"
        PostToCurrentSequence([this] { delete this; });
        return;
    }
    if (reset_cb_) {
        base::OnceClosure reset_cb = std::move(reset_cb_);
        reset_cb_ = nullptr;
        reset_cb();
    }
    if (codec_ && !codec_->IsFlushed() && !codec_->IsDrained() && !deferred_flush_pending_) {
        FlushCodec();
    }
}

void MivoVideoDecoder::FlushCodec()
{
    LOG(DEBUG) << "MivoVideoDecoder::FlushCodec";
    // Cleared even when there is nothing to flush; left set, it would make QueueInput hold back
    // input and DequeueOutput discard frames.
    deferred_flush_pending_ = false;
    if (!codec_ || codec_->IsFlushed()) {
        return;
    }
    if (!codec_->Flush()) {
        EnterTerminalState();
    }
}

// Can be called repeatedly: codec_ is null after the first time and later calls return early. The
// destructor relies on this when an error has already released the codec.
void MivoVideoDecoder::ReleaseCodec()
{
    LOG(INFO) << "MivoVideoDecoder::ReleaseCodec";
    if (!codec_) {
        return;
    }
    CodecSurfacePair pair = codec_->TakeCodecAndBundle();
    codec_.reset();
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    auto bundle = std::make_shared<Holder<std::shared_ptr<CodecSurfaceBundle>>>();
    bundle->value = std::move(pair.surface_bundle);
    codec_allocator_->ReleaseMediaCodec(std::move(pair.codec), [runner, bundle] {
        // "ReleaseCodec": the bundle outlives its codec.
        runner->PostTask([bundle] { bundle->value.reset(); });
    });
}

// The order matters. The state is set first, so a Decode made from one of the failure callbacks is
// refused instead of queued. The allocator token is replaced so that a codec still on its way is
// returned, and the codec is released before the decoder's references to the bundles go. The
// callbacks run after that, when the decoder holds no codec any more.
void MivoVideoDecoder::EnterTerminalState()
{
    LOG(INFO) << "MivoVideoDecoder::EnterTerminalState";
    state_ = kError;
    codec_allocator_token_ = std::make_shared<char>();
    ReleaseCodec();
    target_surface_bundle_.reset();
    texture_owner_bundle_.reset();
    CancelPendingDecodes(kDecoderFailed);  // "EnterTerminalState"
    if (drain_type_) {
        OnCodecDrained();
    }
}

}  // namespace media

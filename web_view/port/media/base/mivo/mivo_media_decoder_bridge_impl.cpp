/*
 * Turns the platform codec's asynchronous notifications into queues that a decoder polls.
 * CodecBridgeCallback receives the notifications, moves them to the decoder's task runner, stores
 * them in a shared DecoderQueueState and wakes the decoder through a closure.
 * MediaCodecDecoderBridgeImpl owns the codec and takes slots from that state to feed input and
 * hand out pictures. The queues have no lock, so the bridge's queue calls belong on the same
 * runner. ConfigureBridgeDecoder must supply that runner before buffers can arrive, since
 * notifications without one are dropped.
 */
#include "port/media/base/mivo/mivo_media_decoder_bridge_impl.h"

#include <cstring>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "mivo_adapter_helper.h"

namespace media {

using MIVO::Pexa::CodecFormat;

// The state is shared with the bridge, so a posted task that still holds the callback can use it
// after the bridge is destroyed.
CodecBridgeCallback::CodecBridgeCallback(std::shared_ptr<DecoderQueueState> state) : state_(std::move(state)) {}

// The flag is raised before the wake-up, so the decoder's next queue or dequeue call returns
// kBridgeError. Without a runner only the flag is set, and the decoder finds it at its next call.
void CodecBridgeCallback::OnError(MIVO::Pexa::ErrorType, int32_t code)
{
    LOG(ERROR) << "CodecBridgeCallback::OnError Error errorCode=" << code;
    state_->error = true;
    // A codec in error announces nothing more: without this the decoder
    // would wait for outputs (an end of stream) that never come.
    std::shared_ptr<base::TaskRunner> runner = std::atomic_load(&task_runner_);
    if (runner) {
        runner->PostTask([self = shared_from_this()] {
            if (self->buffers_available_) self->buffers_available_();
        });
    }
}

void CodecBridgeCallback::OnStreamChanged(const CodecFormat& format)
{
    // The size is read again for every output buffer; outputs announced
    // before this one keep the format they came with.
    LOG(INFO) << "CodecBridgeCallback::OnStreamChanged Output Format Changed.";
    {
        // The format is written on the codec's thread and also by ConfigureBridgeDecoder, so it
        // has its own mutex, unlike the queues.
        std::lock_guard<std::mutex> lock(state_->format_mutex);
        state_->announced = format;
    }
    // The count tells formats apart by age: an output stamped with a lower count was announced
    // before this change.
    state_->announcements.fetch_add(1);
}

void CodecBridgeCallback::OnNeedInputData(uint32_t index, MIVO::Pexa::CodecBufferAdapter buffer)
{
    LOG(DEBUG) << "CodecBridgeCallback::OnNeedInputData";
    std::shared_ptr<base::TaskRunner> runner = std::atomic_load(&task_runner_);
    if (!runner) {
        return;
    }
    if (!runner->RunsTasksInCurrentSequence()) {
        // Posts this same method to the runner, where the sequence check passes and the queue can
        // be touched. The shared pointer keeps the callback alive until then.
        runner->PostTask([self = shared_from_this(), index, buffer] { self->OnNeedInputData(index, buffer); });
        return;
    }
    TRACE_EVENT0("media", "CodecBridgeCallback::OnNeedInputData");
    LOG(DEBUG) << "CodecBridgeCallback::OnNeedInputData Input Buffer Available, index = " << index;
    // Tested on the runner and not on the codec's thread, so a notification posted before a flush
    // is judged when it is handled and dropped. Its index would refer to a buffer the flush has
    // taken back.
    if (state_->flushing) {
        LOG(DEBUG) << "CodecBridgeCallback::OnNeedInputData Decoder is flushing.";
        return;
    }
    state_->input_queue.push_back(InputSlot{index, buffer.addr, buffer.bufferSize});
    if (buffers_available_) {
        buffers_available_();
    }
}

// Works in two halves: the slot is stamped with the current format on the calling thread, then
// queued on the runner. Stamping after the hop could give an old picture a format announced in the
// meantime.
void CodecBridgeCallback::OnNeedOutputData(uint32_t index, MIVO::Pexa::BufferInfo info, int32_t flags)
{
    std::shared_ptr<base::TaskRunner> runner = std::atomic_load(&task_runner_);
    if (!runner) {
        return;
    }
    OutputSlot slot{index, flags, info.presentationTimeUs, info.size, info.offset, {}, 0};
    {
        // Stamped on the codec's thread, in order with its announcements.
        std::lock_guard<std::mutex> lock(state_->format_mutex);
        slot.format = state_->announced;
        slot.announcements = state_->announcements.load();
    }
    if (!runner->RunsTasksInCurrentSequence()) {
        runner->PostTask([self = shared_from_this(), slot] { self->QueueOutput(slot); });
        return;
    }
    QueueOutput(slot);
}

void CodecBridgeCallback::QueueOutput(const OutputSlot& slot)
{
    const MIVO::Pexa::BufferInfo info{slot.presentation_time_us, slot.size, slot.offset};
    const uint32_t index = slot.index;
    TRACE_EVENT0("media", "CodecBridgeCallback::OnNeedOutputData");
    LOG(DEBUG) << "CodecBridgeCallback::OnNeedOutputData Output Buffer Available, index =" << index
               << ", timestamp = " << info.presentationTimeUs;
    if (state_->flushing) {
        LOG(DEBUG) << "CodecBridgeCallback::OnNeedOutputData Decoder is flushing.";
        return;
    }
    state_->output_queue.push_back(slot);
    if (buffers_available_) {
        buffers_available_();
    }
}

// Gives null on the emulator and for codecs other than H264 and HEVC. In other cases a bridge
// comes back, even when its codec could not be made.
std::unique_ptr<MediaCodecDecoderBridgeImpl> MediaCodecDecoderBridgeImpl::CreateVideoDecoder(
    const CodecCreationConfig& config)
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::CreateVideoDecoder.";
    MIVO::Pexa::MivoAdapterHelper* helper = MIVO::Pexa::MivoAdapterHelper::GetInstance();
    MIVO::Pexa::SystemPropertiesAdapter* properties = helper->GetSystemPropertiesInstance();
    if (properties && properties->QueryDeviceModel() == "emulator") {
        return nullptr;
    }
    if (config.codec != kCodecH264 && config.codec != kCodecHEVC) {
        LOG(ERROR) << "MivoVideoDecoder::CreateCodec not supported type.";
        return nullptr;
    }
    // No closure means no codec is made; do not take an adapter for it.
    return CreateWithAdapter(config, config.on_buffers_available ? helper->CreateMediaCodecDecoderAdapter() : nullptr);
}

// A non-null result does not mean a working codec: without a closure, or when a creation step
// fails, the bridge is returned with created_ not set. Only an unsupported codec gives null.
std::unique_ptr<MediaCodecDecoderBridgeImpl> MediaCodecDecoderBridgeImpl::CreateWithAdapter(
    const CodecCreationConfig& config, std::unique_ptr<MIVO::Pexa::MediaCodecDecoderAdapter> adapter)
{
    const char* mime = nullptr;
    if (config.codec == kCodecHEVC) {
        mime = "video/hevc";
    } else if (config.codec == kCodecH264) {
        mime = "video/avc";
    } else {
        LOG(ERROR) << "MivoVideoDecoder::CreateCodec not supported type.";
        return nullptr;
    }
    LOG(INFO) << "MivoVideoDecoder::CreateCodec " << mime;
    auto bridge = std::make_unique<MediaCodecDecoderBridgeImpl>();
    if (!config.on_buffers_available) {
        // This bridge has no codec and no queue state, so its queue calls return kBridgeError.
        return bridge;
    }
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::CreateVideoBridgeDecoderByMime.";
    bridge->codec_ = std::move(adapter);
    if (!bridge->codec_) {
        LOG(ERROR) << "decoder is NULL.";
    } else if (bridge->codec_->CodecCreateForMime(mime) == kBridgeError) {
        LOG(ERROR) << "create decoder failed.";
    } else {
        bridge->created_ = true;
        bridge->queue_state_ = std::make_shared<DecoderQueueState>();
        bridge->callback_ = std::make_shared<CodecBridgeCallback>(bridge->queue_state_);
        // Set before registration, so that the first notification already finds the closure that
        // wakes the decoder.
        bridge->callback_->set_buffers_available(config.on_buffers_available);
        if (bridge->codec_->CodecRegisterCallback(bridge->callback_) != kBridgeError) {
            return bridge;
        }
        // The codec, callback and state stay in place after a failed registration; the destructor
        // still releases the codec.
        bridge->created_ = false;
    }
    LOG(ERROR) << "create decoder failed.";
    return bridge;
}

MediaCodecDecoderBridgeImpl::MediaCodecDecoderBridgeImpl()
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::MediaCodecDecoderBridgeImpl.";
}

MediaCodecDecoderBridgeImpl::~MediaCodecDecoderBridgeImpl()
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::~MediaCodecDecoderBridgeImpl.";
    // A bridge the allocator released must not release its codec again.
    if (codec_ && !released_) {
        ReleaseBridgeDecoder();
    }
    // These drop the bridge's own references, after the codec has been released. Tasks already
    // posted keep theirs until they have run.
    callback_.reset();
    queue_state_.reset();
    codec_.reset();
}

int32_t MediaCodecDecoderBridgeImpl::ConfigureBridgeDecoder(const CodecFormat& format,
                                                            std::shared_ptr<base::TaskRunner> runner)
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::ConfigureBridgeDecoder configure decoder.";
    width_ = format.width;
    height_ = format.height;
    if (queue_state_) {
        std::lock_guard<std::mutex> lock(queue_state_->format_mutex);
        // Seeds the format, so that outputs arriving before the first stream change carry the
        // configured size instead of an empty one.
        queue_state_->announced = format;
    }
    task_runner_ = runner;
    if (callback_) {
        // Handed over before the codec is given its format, since the callback discards buffer
        // notifications as long as it has no runner.
        callback_->set_task_runner(runner);
    }
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::ConfigureBridgeDecoder decoder is NULL.";
        return kBridgeError;
    }
    return codec_->CodecApplyFormat(format);
}

int32_t MediaCodecDecoderBridgeImpl::SetBridgeOutputSurface(void* window)
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::SetBridgeOutputSurface set decoder outputsurface.";
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::SetBridgeOutputSurface decoder is NULL.";
        return kBridgeError;
    }
    return codec_->CodecSetOutputWindow(window);
}

int32_t MediaCodecDecoderBridgeImpl::PrepareBridgeDecoder()
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::PrepareBridgeDecoder prepare decoder.";
    if (!codec_) {
        LOG(ERROR) << " MediaCodecDecoderBridgeImpl::PrepareBridgeDecoder decoder is NULL.";
        return kBridgeError;
    }
    return codec_->CodecPrepare();
}

// started_ opens the gate for QueueInputBufferEOS. It is also set again here after a flush, so a
// decoder that sought back from the end can signal the end once more.
int32_t MediaCodecDecoderBridgeImpl::StartBridgeDecoder()
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::StartBridgeDecoder start decoder.";
    started_ = true;
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::StartBridgeDecoder decoder is NULL.";
        return kBridgeError;
    }
    return codec_->CodecStart();
}

int32_t MediaCodecDecoderBridgeImpl::FlushBridgeDecoder()
{
    LOG(INFO) << " MediaCodecDecoderBridgeImpl::FlushBridgeDecoder flush decoder.";
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::FlushBridgeDecoder decoder is NULL.";
        return kBridgeError;
    }
    if (queue_state_) {
        // Raised before the codec is flushed, so notifications handled from now on are dropped and
        // the queue calls answer kBridgeTryAgainLater.
        queue_state_->flushing = true;
    }
    int32_t ret = codec_->CodecFlush();
    if (ret != 0) {
        LOG(ERROR) << " MediaCodecDecoderBridgeImpl::FlushBridgeDecoder flush decoder failed.";
        return ret;
    }
    if (queue_state_) {
        // The slots collected so far name buffers from before the flush and must not be used
        // again.
        queue_state_->input_queue.clear();
        queue_state_->output_queue.clear();
        // Behind every notification already posted, so those from before
        // the flush are still dropped.
        if (task_runner_) {
            // The closure owns the state and not the bridge, so it can run after the bridge is
            // gone. Until it has run, the decoder is told to try again later.
            task_runner_->PostTask([state = queue_state_] { state->flushing = false; });
        } else {
            queue_state_->flushing = false;
        }
    }
    // The codec is started after the reset was posted, so buffer notifications that the restarted
    // codec posts line up behind it and are kept.
    return StartBridgeDecoder();
}

// May be called repeatedly: once released_ is set, further calls return kBridgeOk without touching
// the codec. The flag is set before the release, so a failed release is not tried again.
int32_t MediaCodecDecoderBridgeImpl::ReleaseBridgeDecoder()
{
    LOG(INFO) << "MediaCodecDecoderBridgeImpl::ReleaseBridgeDecoder release decoder.";
    started_ = false;
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::ReleaseBridgeDecoder decoder is NULL.";
        return kBridgeError;
    }
    if (released_) {
        return kBridgeOk;
    }
    released_ = true;
    return codec_->CodecRelease();
}

// Copies one access unit into the oldest free input buffer. kBridgeTryAgainLater means no buffer
// is free or a flush is in progress, and the caller keeps its data; the closure signals when a
// buffer arrives.
int32_t MediaCodecDecoderBridgeImpl::QueueInputBuffer(const uint8_t* data, uint64_t size,
                                                      int64_t presentation_time_us)
{
    if (!queue_state_ || queue_state_->error) {
        return kBridgeError;
    }
    if (queue_state_->flushing || queue_state_->input_queue.empty()) {
        return kBridgeTryAgainLater;
    }
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::QueueInputBuffer decoder is NULL.";
        return kBridgeError;
    }
    const InputSlot& slot = queue_state_->input_queue.front();
    // A cut access unit would decode into corrupt pictures; fail visibly.
    if (size > slot.capacity) {
        // Nothing has been consumed at this point: the slot stays at the front of the queue. A
        // slot of 1000 bytes takes 1000 and refuses 1001.
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::QueueInputBuffer input larger than buffer";
        return kBridgeError;
    }
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (size > 0) {
        std::memcpy(slot.address, data, size);
    }
    uint32_t flags = MIVO::Pexa::CODEC_BUFFER_FLAG_NONE;
    // The first buffer that gets this far is marked as codec data, and the mark is used up even if
    // the codec then refuses the buffer.
    if (first_input_) {
        flags = MIVO::Pexa::CODEC_BUFFER_FLAG_CODEC_DATA;
        first_input_ = false;
    }
    LOG(DEBUG) << "PushInbufferDec index:" << slot.index << ", buffersize:" << size;
    int32_t ret = codec_->CodecQueueInput(slot.index, presentation_time_us, static_cast<uint32_t>(size), flags);
    // The slot is given up whatever the codec answered, so the same index is not offered twice.
    // The reference to it is dead from here on.
    queue_state_->input_queue.pop_front();
    LOG(DEBUG) << "MediaCodecDecoderBridgeImpl::PopInqueueDec";
    return ret;
}

// The end of stream uses up a free input slot like any other input, with no data and time 0.
int32_t MediaCodecDecoderBridgeImpl::QueueInputBufferEOS()
{
    if (!queue_state_ || queue_state_->error) {
        return kBridgeError;
    }
    if (queue_state_->flushing || queue_state_->input_queue.empty() || !started_) {
        return kBridgeTryAgainLater;
    }
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::QueueInputBufferEOS decoder is NULL.";
        return kBridgeError;
    }
    uint32_t index = queue_state_->input_queue.front().index;
    int32_t ret = codec_->CodecQueueInput(index, 0, 0, MIVO::Pexa::CODEC_BUFFER_FLAG_EOS);
    queue_state_->input_queue.pop_front();
    // Makes a repeated end of stream answer kBridgeTryAgainLater until the decoder is started or
    // flushed again.
    started_ = false;
    return ret;
}

// The three output arguments are written only when the result is kBridgeOk. An empty queue and a
// flush in progress both give kBridgeTryAgainLater.
int32_t MediaCodecDecoderBridgeImpl::DequeueOutputBuffer(int64_t& presentation_time_us, int32_t& index,
                                                         bool& end_of_stream)
{
    if (!queue_state_ || queue_state_->error) {
        return kBridgeError;
    }
    if (!queue_state_->flushing && !queue_state_->output_queue.empty()) {
        if (!codec_) {
            LOG(ERROR) << "MediaCodecDecoderBridgeImpl::DequeueOutputBuffer decoder is NULL.";
            return kBridgeError;
        }
        const OutputSlot& slot = queue_state_->output_queue.front();
        index = static_cast<int32_t>(slot.index);
        end_of_stream = slot.flags == MIVO::Pexa::CODEC_BUFFER_FLAG_EOS;
        presentation_time_us = slot.presentation_time_us;
        dequeued_ = true;
        // Kept after the slot leaves the queue, because GetOutputFormatBridgeDecoder needs the
        // format and count this output was stamped with. The copy has to precede the pop, which
        // ends the reference.
        last_output_ = slot;
        queue_state_->output_queue.pop_front();
        LOG(DEBUG) << "MediaCodecDecoderBridgeImpl::PopOutqueueDec.";
        return kBridgeOk;
    }
    LOG(DEBUG) << "CodecBridgeCallback::OnNeedOutputData Decoder is flushing.";
    return kBridgeTryAgainLater;
}

// Hands a buffer obtained from DequeueOutputBuffer back to the codec. It looks at neither the
// error nor the flushing flag, so buffers can be returned in those states too.
int32_t MediaCodecDecoderBridgeImpl::ReleaseOutputBuffer(uint32_t index, bool render)
{
    LOG(DEBUG) << "MediaCodecDecoderBridgeImpl::ReleaseOutputBuffer.";
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::ReleaseOutputBuffer decoder is NULL.";
        return kBridgeError;
    }
    return codec_->CodecReturnOutput(index, render);
}

int32_t MediaCodecDecoderBridgeImpl::GetOutputFormatBridgeDecoder(CodecFormat& format)
{
    LOG(DEBUG) << "MediaCodecDecoderBridgeImpl::GetOutputFormatBridgeDecoder get decoder outputformat.";
    if (!codec_) {
        LOG(ERROR) << "MediaCodecDecoderBridgeImpl::GetOutputFormatBridgeDecoder decoder is NULL.";
        return kBridgeError;
    }
    int32_t result = codec_->CodecReadOutputFormat(format);
    // The codec reads back the format announced last; when that came after
    // the output dequeued last, that output keeps the one it came with.
    if (result == kBridgeOk && dequeued_ && last_output_.format.width > 0 &&
        queue_state_->announcements.load() != last_output_.announcements) {
        // Say an output stamped at count 1 with 1280x720 was dequeued, and a change to 1920x1080
        // has since raised the count to 2. The codec reports 1920x1080, the counts differ, and the
        // caller gets 1280x720. A stamped format without a width is not used.
        format = last_output_.format;
    }
    return result;
}

}  // namespace media

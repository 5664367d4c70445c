// The video decoder over libavcodec: a worker thread decodes the queued
// input slots in order into a small pool of output slots and calls the
// callbacks itself, between units, so that an offer or an output costs no
// hand-off to another thread. A flush bumps the generation and empties the
// queue of undelivered calls, so that offers and outputs announced before it
// are never delivered after it.
#include "media_codec_decoder_adapter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <GLES2/gl2.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "native_image_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";
constexpr uint32_t kInputSlots = 4;
constexpr uint32_t kOutputSlots = 4;
// An access unit rarely exceeds the raw frame; the slack covers the
// parameter sets in front of a key frame.
constexpr uint32_t kInputSlack = 64 << 10;

// FNV-1a over the Y plane in 8-byte words (the tail bytewise), for the test
// face.
uint64_t LumaChecksum(const uint8_t* plane, int stride, int width, int height)
{
    uint64_t hash = 14695981039346656037ull;
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = plane + static_cast<ptrdiff_t>(row) * stride;
        int at = 0;
        for (; at + 8 <= width; at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, line + at, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; at < width; ++at) {
            hash = (hash ^ line[at]) * 1099511628211ull;
        }
    }
    return hash;
}

enum class Phase { NONE, CREATED, CONFIGURED, PREPARED, RUNNING, STOPPED, RELEASED };

// A fixed-size first-in-first-out queue: nothing is allocated per frame.
template <typename T, size_t N>
class Ring {
public:
    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }
    bool Push(const T& value)
    {
        if (count_ == N) {
            return false;
        }
        items_[(head_ + count_++) % N] = value;
        return true;
    }
    T Pop()
    {
        T value = items_[head_];
        head_ = (head_ + 1) % N;
        --count_;
        return value;
    }
    void Clear() { head_ = count_ = 0; }

private:
    std::array<T, N> items_ {};
    size_t head_ = 0;
    size_t count_ = 0;
};

class CodecDecoderAdapterImpl : public MediaCodecDecoderAdapter {
public:
    ~CodecDecoderAdapterImpl() override
    {
        CodecRelease();
        for (Input& input : inputs_) {
            av_buffer_unref(&input.buffer);
        }
    }

    int32_t CodecCreateForMime(const std::string& mime) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ != Phase::NONE) {
            return DECODER_ERROR;
        }
        AVCodecID id = mime == "video/avc" ? AV_CODEC_ID_H264 : mime == "video/hevc" ? AV_CODEC_ID_HEVC : AV_CODEC_ID_NONE;
        const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
        if (codec == nullptr) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "codec: no decoder for %{public}s", mime.c_str());
            return DECODER_ERROR;
        }
        context_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        decoded_ = av_frame_alloc();
        if (context_ == nullptr || packet_ == nullptr || decoded_ == nullptr) {
            FreeCodec();
            return DECODER_ERROR;
        }
        // One thread: outputs come in decode order as soon as each input is in.
        context_->thread_count = 1;
        if (avcodec_open2(context_, codec, nullptr) < 0) {
            FreeCodec();
            return DECODER_ERROR;
        }
        phase_ = Phase::CREATED;
        worker_ = std::thread([this] { Work(); });
        workerId_ = worker_.get_id();
        return DECODER_OK;
    }

    int32_t CodecRegisterCallback(std::shared_ptr<CodecAdapterCallback> callback) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (callback == nullptr || phase_ == Phase::NONE || phase_ == Phase::RELEASED) {
            return DECODER_ERROR;
        }
        callback_ = std::move(callback);
        return DECODER_OK;
    }

    int32_t CodecApplyFormat(const CodecFormat& format) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ != Phase::CREATED && phase_ != Phase::CONFIGURED) {
            return DECODER_ERROR;
        }
        if (format.width <= 0 || format.height <= 0 || format.width > 8192 || format.height > 8192) {
            return DECODER_ERROR;
        }
        format_ = format;
        announced_ = format;
        phase_ = Phase::CONFIGURED;
        return DECODER_OK;
    }

    int32_t CodecSetOutputWindow(void* window) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (window == nullptr || phase_ == Phase::NONE || phase_ == Phase::RELEASED) {
            return DECODER_ERROR;
        }
        window_ = static_cast<NativeImageProducer*>(window);
        return DECODER_OK;
    }

    int32_t CodecPrepare() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ != Phase::CONFIGURED) {
            return DECODER_ERROR;
        }
        uint32_t capacity = static_cast<uint32_t>(format_.width) * format_.height * 3 / 2 + kInputSlack;
        for (uint32_t slot = 0; slot < kInputSlots; ++slot) {
            // Left unfilled: only the pages an access unit touches are ever
            // faulted in. The padding libavcodec reads past a unit is beyond
            // what the caller is offered.
            AVBufferRef* buffer = av_buffer_alloc(capacity + AV_INPUT_BUFFER_PADDING_SIZE);
            if (buffer == nullptr) {
                return DECODER_ERROR;
            }
            inputs_[slot].buffer = buffer;
            inputs_[slot].capacity = capacity;
        }
        for (Output& output : outputs_) {
            output.frame = av_frame_alloc();
            if (output.frame == nullptr) {
                return DECODER_ERROR;
            }
        }
        phase_ = Phase::PREPARED;
        return DECODER_OK;
    }

    int32_t CodecStart() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ != Phase::PREPARED && phase_ != Phase::STOPPED && phase_ != Phase::RUNNING) {
                return DECODER_ERROR;
            }
            if (phase_ == Phase::RUNNING) {
                return DECODER_OK;
            }
            phase_ = Phase::RUNNING;
            for (uint32_t index = 0; index < kInputSlots; ++index) {
                OfferInput(index);
            }
        }
        wake_.notify_one();
        return DECODER_OK;
    }

    int32_t CodecFlush() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (phase_ != Phase::RUNNING && phase_ != Phase::STOPPED) {
            return DECODER_ERROR;
        }
        Drop(lock);
        phase_ = Phase::STOPPED;
        return DECODER_OK;
    }

    int32_t CodecStop() override { return CodecFlush(); }

    int32_t CodecRelease() override
    {
        bool onWorker = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (phase_ == Phase::NONE) {
                return DECODER_ERROR;
            }
            onWorker = OnWorker();
            if (phase_ != Phase::RELEASED) {
                Drop(lock);
                phase_ = Phase::RELEASED;
                callback_.reset();
            }
        }
        wake_.notify_one();
        // From a callback the worker leaves once it returns; a later release
        // or the destructor joins it.
        if (!onWorker) {
            if (worker_.joinable()) {
                worker_.join();
            }
            FreeCodec();
        }
        std::lock_guard<std::mutex> lock(renderMutex_);
        if (scaler_ != nullptr) {
            sws_freeContext(scaler_);
            scaler_ = nullptr;
        }
        return DECODER_OK;
    }

    int32_t CodecQueueInput(uint32_t index, int64_t presentationTimeUs, uint32_t size, uint32_t flags) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ != Phase::RUNNING || error_ || index >= kInputSlots || size > inputs_[index].capacity ||
                inputs_[index].holder != Holder::CALLER) {
                return DECODER_ERROR;
            }
            inputs_[index].holder = Holder::QUEUED;
            pending_.Push({index, presentationTimeUs, size, flags});
        }
        // Outside the lock: a woken worker need not wait for it. A busy
        // worker is not waiting, and the call costs nothing.
        wake_.notify_one();
        return DECODER_OK;
    }

    int32_t CodecReadOutputFormat(CodecFormat& format) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ == Phase::NONE || phase_ == Phase::RELEASED || announced_.width <= 0) {
            return DECODER_ERROR;
        }
        format = announced_;
        return DECODER_OK;
    }

    int32_t CodecReturnOutput(uint32_t index, bool render) override
    {
        NativeImageProducer* window = nullptr;
        AVFrame* frame = nullptr;
        int codedWidth = 0;
        int codedHeight = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ == Phase::NONE || phase_ == Phase::RELEASED || index >= kOutputSlots ||
                outputs_[index].state != OutputState::HELD) {
                return DECODER_ERROR;
            }
            frame = outputs_[index].frame;
            codedWidth = outputs_[index].codedWidth;
            codedHeight = outputs_[index].codedHeight;
            // The worker lets go of the frame when it reuses the slot: its
            // buffers go back to the pool on the thread that took them.
            if (!render || frame->data[0] == nullptr) {
                outputs_[index].state = OutputState::FREE;
                frame = nullptr;
            } else {
                // Read outside the lock; the slot stays out of the worker's reach.
                outputs_[index].state = OutputState::RENDERING;
                window = window_;
            }
        }
        if (frame == nullptr) {
            wake_.notify_one();
            return DECODER_OK;
        }
        bool rendered = window != nullptr && Render(window, frame, codedWidth, codedHeight);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            outputs_[index].state = OutputState::FREE;
        }
        wake_.notify_one();
        idle_.notify_all();
        return rendered ? DECODER_OK : DECODER_ERROR;
    }

private:
    // Who has an input slot: nobody (taken back by a flush, until start),
    // the caller once offered, the queue, or libavcodec.
    enum class Holder : uint8_t { NOBODY, CALLER, QUEUED, CODEC };
    enum class OutputState : uint8_t { FREE, HELD, RENDERING };
    struct Input {
        AVBufferRef* buffer = nullptr;
        uint32_t capacity = 0;
        Holder holder = Holder::NOBODY;
    };
    struct Pending {
        uint32_t index;
        int64_t pts;
        uint32_t size;
        uint32_t flags;
    };
    struct Output {
        AVFrame* frame = nullptr;  // no data for the end-of-stream output
        OutputState state = OutputState::FREE;
        int codedWidth = 0;
        int codedHeight = 0;
    };
    // A call owed to the callback. At most one offer per input slot, one
    // output and one format change per output slot, and one error are owed
    // at a time.
    static constexpr size_t kCalls = kInputSlots + 2 * kOutputSlots + 1;
    struct Call {
        enum Kind : uint8_t { INPUT, OUTPUT, FORMAT, ERROR } kind;
        uint32_t index;
        CodecBufferAdapter buffer;
        BufferInfo info;
        int32_t value;  // output flags or the error code
        CodecFormat format;
    };

    // Worker, locked: waits for a free output slot, giving the callback what
    // it is owed meanwhile. False once a flush or release came in between.
    bool WaitForOutputSlot(std::unique_lock<std::mutex>& lock, uint64_t generation, uint32_t& slot)
    {
        while (generation == generation_ && phase_ != Phase::RELEASED) {
            for (slot = 0; slot < kOutputSlots && outputs_[slot].state != OutputState::FREE; ++slot) {
            }
            if (slot < kOutputSlots) {
                return true;
            }
            if (!calls_.Empty()) {
                Deliver(lock);
            } else {
                wake_.wait(lock);
            }
        }
        return false;
    }

    void OfferInput(uint32_t index)
    {
        inputs_[index].holder = Holder::CALLER;
        Owe({Call::INPUT, index, {inputs_[index].buffer->data, inputs_[index].capacity}, {}, 0, {}});
    }

    void Owe(const Call& call)
    {
        if (!calls_.Push(call)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "codec: callback queue full");
        }
    }

    // Forgets queued input, pending outputs and undelivered calls; the worker
    // drops what it decodes of the old generation. From another thread it
    // waits until the worker holds no input and runs no callback.
    void Drop(std::unique_lock<std::mutex>& lock)
    {
        ++generation_;
        pending_.Clear();
        calls_.Clear();
        for (Input& input : inputs_) {
            input.holder = Holder::NOBODY;
        }
        if (!OnWorker()) {
            wake_.notify_one();  // a worker waiting for an output slot gives up
            idle_.wait(lock, [this] { return !decoding_ && !calling_; });
        }
        for (Output& output : outputs_) {
            // A slot being rendered is freed by its renderer.
            if (output.state == OutputState::HELD) {
                av_frame_unref(output.frame);
                output.state = OutputState::FREE;
            }
        }
        resetDecoder_ = true;
        wake_.notify_one();
    }

    // Worker, locked: every owed call, made unlocked in one go, so that a
    // caller woken by the first finds the rest, and the callback may call any
    // operation, flush, stop and release included. A flush or release made
    // meanwhile cancels the rest.
    void Deliver(std::unique_lock<std::mutex>& lock)
    {
        std::array<Call, kCalls> batch;
        size_t count = 0;
        while (!calls_.Empty()) {
            batch[count++] = calls_.Pop();
        }
        std::shared_ptr<CodecAdapterCallback> callback = callback_;
        if (callback == nullptr) {
            return;
        }
        uint64_t generation = generation_;
        calling_ = true;
        lock.unlock();
        for (size_t at = 0; at < count && generation_.load(std::memory_order_acquire) == generation; ++at) {
            const Call& call = batch[at];
            switch (call.kind) {
                case Call::INPUT:
                    callback->OnNeedInputData(call.index, call.buffer);
                    break;
                case Call::OUTPUT:
                    callback->OnNeedOutputData(call.index, call.info, call.value);
                    break;
                case Call::FORMAT: {
                    // Read back only once announced: outputs owed before the
                    // change may still be on their way to the caller.
                    callback->OnStreamChanged(call.format);
                    std::lock_guard<std::mutex> announce(mutex_);
                    announced_ = call.format;
                    break;
                }
                case Call::ERROR:
                    callback->OnError(ErrorType::CODEC_ERROR_DECODE, call.value);
                    break;
            }
        }
        callback.reset();
        lock.lock();
        calling_ = false;
        idle_.notify_all();
    }

    // Worker, locked: input waits, and the caller still has enough of it
    // queued and output slots to spare. Owed calls then wait for a few more
    // units, so that a decoder that is behind wakes its caller once per few
    // frames instead of once per frame; one that keeps up delivers at once,
    // as it runs out of input.
    bool MayDefer() const
    {
        size_t free = 0;
        for (const Output& output : outputs_) {
            free += output.state == OutputState::FREE;
        }
        return pending_.Size() > 1 && free > 1;
    }

    // Worker: owed calls, one queued input at a time.
    void Work()
    {
        pthread_setname_np(pthread_self(), "web_codec");
        std::unique_lock<std::mutex> lock(mutex_);
        while (phase_ != Phase::RELEASED) {
            if (resetDecoder_) {
                avcodec_flush_buffers(context_);
                resetDecoder_ = false;
            }
            bool decodable = phase_ == Phase::RUNNING && !pending_.Empty() && !error_;
            if (!calls_.Empty() && !(decodable && MayDefer())) {
                Deliver(lock);
            } else if (decodable) {
                Decode(lock);
            } else {
                wake_.wait(lock);
            }
        }
        // Once joined, no render on another thread still reads a frame.
        idle_.wait(lock, [this] {
            for (const Output& output : outputs_) {
                if (output.state == OutputState::RENDERING) {
                    return false;
                }
            }
            return true;
        });
    }

    // After the worker ended. Freed by the releasing thread, not the worker,
    // whose heap goes back to the system when it exits: the next decoder's
    // worker would fault every page of it in again.
    void FreeCodec()
    {
        for (Output& output : outputs_) {
            av_frame_free(&output.frame);
        }
        avcodec_free_context(&context_);
        av_frame_free(&decoded_);
        av_packet_free(&packet_);
    }

    // Worker, locked on entry and exit: one queued input through libavcodec,
    // its frames into free output slots.
    void Decode(std::unique_lock<std::mutex>& lock)
    {
        Pending input = pending_.Pop();
        uint64_t generation = generation_;
        bool eos = (input.flags & CODEC_BUFFER_FLAG_EOS) != 0;
        AVBufferRef* buffer = inputs_[input.index].buffer;
        if (!eos && input.size == 0) {
            OfferInput(input.index);  // nothing to decode
            return;
        }
        inputs_[input.index].holder = Holder::CODEC;
        decoding_ = true;
        lock.unlock();
        auto send = [&] {
            if (eos) {
                return avcodec_send_packet(context_, nullptr);
            }
            // The slot's own buffer, lent: libavcodec takes a reference
            // instead of a copy, and the slot goes back once it dropped it.
            std::memset(buffer->data + input.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            packet_->buf = buffer;
            packet_->data = buffer->data;
            packet_->size = static_cast<int>(input.size);
            packet_->pts = input.pts;
            int result = avcodec_send_packet(context_, packet_);
            packet_->buf = nullptr;
            packet_->data = nullptr;
            packet_->size = 0;
            return result;
        };
        int sent = send();
        // Refused until its frames are taken: sent again once they are.
        bool again = sent == AVERROR(EAGAIN);
        bool failed = sent < 0 && !again && sent != AVERROR_EOF;
        bool current = true;
        while (!failed && current) {
            int received = avcodec_receive_frame(context_, decoded_);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                if (!again) {
                    break;
                }
                again = false;
                sent = send();
                failed = sent < 0 && sent != AVERROR_EOF;
                continue;
            }
            if (received < 0) {
                sent = received;
                failed = true;
                break;
            }
            current = Emit(lock, decoded_, generation);
        }
        if (eos && !failed && current) {
            current = Emit(lock, nullptr, generation);
            avcodec_flush_buffers(context_);
        }
        lock.lock();
        decoding_ = false;
        idle_.notify_all();
        if (generation != generation_ || phase_ != Phase::RUNNING) {
            return;  // the flush took every slot back
        }
        if (failed) {
            error_ = true;
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "codec: decode failed %{public}d", sent);
            Owe({Call::ERROR, 0, {}, {}, sent, {}});
            return;
        }
        // Normally just this unit's slot; a unit libavcodec kept a while
        // gives its slot back here later.
        for (uint32_t index = 0; index < kInputSlots; ++index) {
            if (inputs_[index].holder == Holder::CODEC && av_buffer_get_ref_count(inputs_[index].buffer) == 1) {
                OfferInput(index);
            }
        }
    }

    // Worker, unlocked on entry and exit: the frame (none: end of stream)
    // into a free output slot of this generation. False once a flush or
    // release came in between.
    bool Emit(std::unique_lock<std::mutex>& lock, AVFrame* decoded, uint64_t generation)
    {
        BufferInfo info;
        int32_t flags = CODEC_BUFFER_FLAG_EOS;
        if (decoded != nullptr) {
            flags = CODEC_BUFFER_FLAG_NONE;
            info.presentationTimeUs = decoded->pts == AV_NOPTS_VALUE ? decoded->best_effort_timestamp : decoded->pts;
            info.size = decoded->width * decoded->height * 3 / 2;
            if (Hooks::FrameRecording()) {
                Hooks::Record("codec.output pts=" + std::to_string(info.presentationTimeUs) +
                              " y=" + std::to_string(LumaChecksum(decoded->data[0], decoded->linesize[0],
                                                                  decoded->width, decoded->height)));
            }
        }
        lock.lock();
        uint32_t slot = 0;
        bool current = WaitForOutputSlot(lock, generation, slot);
        if (current) {
            Output& output = outputs_[slot];
            output.state = OutputState::HELD;
            av_frame_unref(output.frame);
            if (decoded != nullptr) {
                // The picture's buffer is the codec's coded size (whole
                // macroblocks); the picture is its top-left part.
                output.codedWidth = std::max(context_->coded_width, decoded->width);
                output.codedHeight = std::max(context_->coded_height, decoded->height);
                av_frame_move_ref(output.frame, decoded);
                if (output.frame->width != format_.width || output.frame->height != format_.height) {
                    format_ = {output.frame->width, output.frame->height};
                    Owe({Call::FORMAT, 0, {}, {}, 0, format_});
                }
            }
            Owe({Call::OUTPUT, slot, {}, info, flags, {}});
        }
        lock.unlock();
        return current;
    }

    // On the caller's thread: the frame as RGBA into the producer's texture.
    bool Render(NativeImageProducer* window, AVFrame* frame, int codedWidth, int codedHeight)
    {
        std::lock_guard<std::mutex> lock(renderMutex_);
        scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) {
            return false;
        }
        rgba_.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        uint8_t* planes[4] = {rgba_.data(), nullptr, nullptr, nullptr};
        int strides[4] = {frame->width * 4, 0, 0, 0};
        sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides);
        codedWidth = std::max(codedWidth, frame->width);
        codedHeight = std::max(codedHeight, frame->height);
        if (!window->BeginFrame(codedWidth, codedHeight)) {
            return false;
        }
        window->SetCrop(0, 0, frame->width, frame->height);
        GLint texture = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame->width, frame->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
        return window->EndFrame();
    }

    bool OnWorker() const { return std::this_thread::get_id() == workerId_; }

    std::mutex mutex_;
    std::condition_variable wake_;  // the worker: input, a free output, a phase change
    std::condition_variable idle_;  // the worker holds no input and calls nothing; a render ended
    Phase phase_ = Phase::NONE;
    // Written locked; the worker reads it unlocked between calls.
    std::atomic<uint64_t> generation_ {0};
    bool decoding_ = false;
    bool calling_ = false;
    bool resetDecoder_ = false;
    bool error_ = false;
    CodecFormat format_;     // of the last picture decoded
    CodecFormat announced_;  // the last one the callback was told of
    NativeImageProducer* window_ = nullptr;
    std::shared_ptr<CodecAdapterCallback> callback_;
    std::array<Input, kInputSlots> inputs_;
    std::array<Output, kOutputSlots> outputs_;
    Ring<Pending, kInputSlots> pending_;
    Ring<Call, kCalls> calls_;
    // The worker's alone between create and its end.
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    std::thread worker_;
    std::thread::id workerId_;
    std::mutex renderMutex_;
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<MediaCodecDecoderAdapter> MakeMediaCodecDecoderAdapter()
{
    return std::make_unique<CodecDecoderAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO

// The video decoder over libavcodec: a worker thread decodes the queued
// input slots in order into a small pool of output slots; the callbacks run
// on a task thread of their own. A flush bumps the generation, so that
// offers and outputs announced before it are never delivered after it.
#include "media_codec_decoder_adapter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <GLES2/gl2.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "native_image_adapter.h"
#include "worker.h"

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

class CodecDecoderAdapterImpl : public MediaCodecDecoderAdapter {
public:
    ~CodecDecoderAdapterImpl() override { CodecRelease(); }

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
        if (context_ == nullptr) {
            return DECODER_ERROR;
        }
        // One thread: outputs come in decode order as soon as each input is in.
        context_->thread_count = 1;
        if (avcodec_open2(context_, codec, nullptr) < 0) {
            avcodec_free_context(&context_);
            return DECODER_ERROR;
        }
        phase_ = Phase::CREATED;
        callbacks_ = std::make_unique<TaskThread>("codec_callback");
        worker_ = std::thread([this] { Work(); });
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
        // Left unfilled: only the pages an access unit touches are ever faulted in.
        inputs_.clear();
        for (uint32_t slot = 0; slot < kInputSlots; ++slot) {
            inputs_.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[capacity]), capacity});
        }
        outputs_.assign(kOutputSlots, Output {});
        phase_ = Phase::PREPARED;
        return DECODER_OK;
    }

    int32_t CodecStart() override
    {
        std::vector<uint32_t> offers;
        uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ != Phase::PREPARED && phase_ != Phase::STOPPED && phase_ != Phase::RUNNING) {
                return DECODER_ERROR;
            }
            if (phase_ == Phase::RUNNING) {
                return DECODER_OK;
            }
            phase_ = Phase::RUNNING;
            generation = generation_;
            for (uint32_t index = 0; index < kInputSlots; ++index) {
                offers.push_back(index);
            }
        }
        for (uint32_t index : offers) {
            OfferInput(index, generation);
        }
        wake_.notify_all();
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
        std::unique_ptr<TaskThread> callbacks;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (phase_ == Phase::NONE || phase_ == Phase::RELEASED) {
                return phase_ == Phase::RELEASED ? DECODER_OK : DECODER_ERROR;
            }
            Drop(lock);
            phase_ = Phase::RELEASED;
            callbacks = std::move(callbacks_);
        }
        wake_.notify_all();
        worker_.join();
        // Queued callbacks see the new generation and do nothing.
        callbacks.reset();
        for (Output& output : outputs_) {
            av_frame_free(&output.frame);
        }
        avcodec_free_context(&context_);
        if (scaler_ != nullptr) {
            sws_freeContext(scaler_);
            scaler_ = nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        callback_.reset();
        return DECODER_OK;
    }

    int32_t CodecQueueInput(uint32_t index, int64_t presentationTimeUs, uint32_t size, uint32_t flags) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ != Phase::RUNNING || error_ || index >= inputs_.size() || size > inputs_[index].size ||
                IsPending(index)) {
                return DECODER_ERROR;
            }
            pending_.push_back({index, presentationTimeUs, size, flags});
        }
        // Outside the lock: a woken worker need not wait for it.
        wake_.notify_all();
        return DECODER_OK;
    }

    int32_t CodecReadOutputFormat(CodecFormat& format) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ == Phase::NONE || phase_ == Phase::RELEASED || format_.width <= 0) {
            return DECODER_ERROR;
        }
        format = format_;
        return DECODER_OK;
    }

    int32_t CodecReturnOutput(uint32_t index, bool render) override
    {
        AVFrame* frame = nullptr;
        NativeImageProducer* window = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ == Phase::NONE || phase_ == Phase::RELEASED || index >= outputs_.size() || !outputs_[index].busy) {
                return DECODER_ERROR;
            }
            frame = outputs_[index].frame;
            outputs_[index].frame = nullptr;
            outputs_[index].busy = false;
            window = window_;
        }
        wake_.notify_all();
        int32_t result = DECODER_OK;
        if (render && frame != nullptr) {
            result = window != nullptr && Render(window, frame) ? DECODER_OK : DECODER_ERROR;
        }
        av_frame_free(&frame);
        return result;
    }

private:
    struct Pending {
        uint32_t index;
        int64_t pts;
        uint32_t size;
        uint32_t flags;
    };
    struct Output {
        AVFrame* frame = nullptr;
        bool busy = false;
    };

    bool IsPending(uint32_t index) const
    {
        for (const Pending& pending : pending_) {
            if (pending.index == index) {
                return true;
            }
        }
        return false;
    }

    // Forgets queued input and pending outputs; the worker drops what it
    // decodes of the old generation. Waits until it holds no input.
    void Drop(std::unique_lock<std::mutex>& lock)
    {
        ++generation_;
        pending_.clear();
        wake_.notify_all();  // a worker waiting for an output slot gives up
        idle_.wait(lock, [this] { return !decoding_; });
        for (Output& output : outputs_) {
            av_frame_free(&output.frame);
            output.busy = false;
        }
        resetDecoder_ = true;
        wake_.notify_all();
    }

    void Post(uint64_t generation, std::function<void(CodecAdapterCallback&)> call)
    {
        callbacks_->Post([this, generation, call = std::move(call)] {
            std::shared_ptr<CodecAdapterCallback> callback;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (generation != generation_ || phase_ == Phase::RELEASED) {
                    return;
                }
                callback = callback_;
            }
            if (callback != nullptr) {
                call(*callback);
            }
        });
    }

    void OfferInput(uint32_t index, uint64_t generation)
    {
        CodecBufferAdapter buffer {inputs_[index].data.get(), inputs_[index].size};
        Post(generation, [index, buffer](CodecAdapterCallback& callback) { callback.OnNeedInputData(index, buffer); });
    }

    // Worker: one queued input at a time, its frames into free output slots.
    void Work()
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::unique_lock<std::mutex> lock(mutex_);
        while (phase_ != Phase::RELEASED) {
            if (resetDecoder_) {
                avcodec_flush_buffers(context_);
                resetDecoder_ = false;
            }
            if (phase_ != Phase::RUNNING || pending_.empty() || error_) {
                wake_.wait(lock);
                continue;
            }
            Pending input = pending_.front();
            pending_.pop_front();
            uint64_t generation = generation_;
            decoding_ = true;
            bool eos = (input.flags & CODEC_BUFFER_FLAG_EOS) != 0;
            int sent = 0;
            if (!eos) {
                av_packet_unref(packet);
                sent = av_new_packet(packet, static_cast<int>(input.size));
                if (sent == 0) {
                    std::memcpy(packet->data, inputs_[input.index].data.get(), input.size);
                    packet->pts = input.pts;
                }
            }
            // The bytes are the packet's now: the slot goes back to the
            // caller while the unit decodes, so that the next one is ready.
            if (sent == 0 && generation == generation_ && phase_ == Phase::RUNNING) {
                OfferInput(input.index, generation);
            }
            lock.unlock();
            if (sent == 0) {
                sent = avcodec_send_packet(context_, eos ? nullptr : packet);
            }
            bool failed = sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF;
            while (!failed) {
                int received = avcodec_receive_frame(context_, frame);
                if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                    break;
                }
                if (received < 0) {
                    sent = received;
                    failed = true;
                    break;
                }
                Emit(frame, generation, 0);
                av_frame_unref(frame);
            }
            if (eos && !failed) {
                Emit(nullptr, generation, CODEC_BUFFER_FLAG_EOS);
                avcodec_flush_buffers(context_);
            }
            lock.lock();
            decoding_ = false;
            idle_.notify_all();
            if (failed) {
                error_ = true;
                VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "codec: decode failed %{public}d", sent);
                Post(generation, [sent](CodecAdapterCallback& callback) { callback.OnError(ErrorType::CODEC_ERROR_DECODE, sent); });
            }
        }
        lock.unlock();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Worker, unlocked: waits for a free output slot of this generation.
    void Emit(AVFrame* decoded, uint64_t generation, int32_t flags)
    {
        AVFrame* copy = nullptr;
        BufferInfo info;
        if (decoded != nullptr) {
            copy = av_frame_clone(decoded);
            info.presentationTimeUs = decoded->pts == AV_NOPTS_VALUE ? decoded->best_effort_timestamp : decoded->pts;
            info.size = av_image_size(decoded);
            if (Hooks::FrameRecording()) {
                Hooks::Record("codec.output pts=" + std::to_string(info.presentationTimeUs) +
                              " y=" + std::to_string(LumaChecksum(decoded->data[0], decoded->linesize[0],
                                                                  decoded->width, decoded->height)));
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        uint32_t slot = kOutputSlots;
        wake_.wait(lock, [&] {
            if (generation != generation_ || phase_ == Phase::RELEASED) {
                return true;
            }
            for (slot = 0; slot < kOutputSlots && outputs_[slot].busy; ++slot) {
            }
            return slot < kOutputSlots;
        });
        if (generation != generation_ || phase_ == Phase::RELEASED) {
            av_frame_free(&copy);
            return;
        }
        outputs_[slot].busy = true;
        outputs_[slot].frame = copy;
        if (decoded != nullptr && (decoded->width != format_.width || decoded->height != format_.height)) {
            format_ = {decoded->width, decoded->height};
            CodecFormat format = format_;
            Post(generation, [format](CodecAdapterCallback& callback) { callback.OnStreamChanged(format); });
        }
        Post(generation, [slot, info, flags](CodecAdapterCallback& callback) { callback.OnNeedOutputData(slot, info, flags); });
    }

    static int32_t av_image_size(const AVFrame* frame) { return frame->width * frame->height * 3 / 2; }

    // On the caller's thread: the frame as RGBA into the producer's texture.
    bool Render(NativeImageProducer* window, AVFrame* frame)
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
        if (!window->BeginFrame(frame->width, frame->height)) {
            return false;
        }
        GLint texture = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame->width, frame->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
        return window->EndFrame();
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // worker: input, a free output, a phase change
    std::condition_variable idle_;  // the worker holds no input
    Phase phase_ = Phase::NONE;
    uint64_t generation_ = 0;
    bool decoding_ = false;
    bool resetDecoder_ = false;
    bool error_ = false;
    CodecFormat format_;
    NativeImageProducer* window_ = nullptr;
    std::shared_ptr<CodecAdapterCallback> callback_;
    struct Input {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size;
    };
    std::vector<Input> inputs_;
    std::deque<Pending> pending_;
    std::vector<Output> outputs_;
    AVCodecContext* context_ = nullptr;  // worker only, between create and release
    std::unique_ptr<TaskThread> callbacks_;
    std::thread worker_;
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

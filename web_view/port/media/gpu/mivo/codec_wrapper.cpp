#include "port/media/gpu/mivo/codec_wrapper.h"

#include <algorithm>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"

namespace media {

CodecOutputBuffer::CodecOutputBuffer(std::shared_ptr<CodecWrapperImpl> codec, int64_t id, int32_t width,
                                     int32_t height, const gfx::ColorSpace& color_space)
    : codec_(std::move(codec)), id_(id), width_(width), height_(height), color_space_(color_space)
{
}

CodecOutputBuffer::~CodecOutputBuffer()
{
    if (!was_rendered_) {
        codec_->ReleaseCodecOutputBuffer(id_, false);
    }
}

bool CodecOutputBuffer::ReleaseToSurface()
{
    was_rendered_ = true;
    return codec_->ReleaseCodecOutputBuffer(id_, true);
}

CodecWrapperImpl::CodecWrapperImpl(CodecSurfacePair pair, std::shared_ptr<base::TaskRunner> release_task_runner)
    : surface_bundle_(std::move(pair.surface_bundle)), codec_(std::move(pair.codec)),
      release_task_runner_(std::move(release_task_runner))
{
}

CodecWrapperImpl::~CodecWrapperImpl() = default;

CodecWrapperImpl::State CodecWrapperImpl::state()
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

CodecSurfacePair CodecWrapperImpl::TakeCodecAndBundle()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!codec_) {
        return {};
    }
    DiscardAllOutputBuffersLocked();
    CodecSurfacePair pair;
    pair.codec = std::move(codec_);
    pair.surface_bundle = std::move(surface_bundle_);
    return pair;
}

bool CodecWrapperImpl::HasUnreleasedBuffers()
{
    std::lock_guard<std::mutex> guard(lock_);
    return !buffer_ids_.empty();
}

void CodecWrapperImpl::DiscardAllOutputBuffers()
{
    std::lock_guard<std::mutex> guard(lock_);
    DiscardAllOutputBuffersLocked();
}

void CodecWrapperImpl::DiscardAllOutputBuffersLocked()
{
    if (codec_) {
        for (const auto& [id, index] : buffer_ids_) {
            codec_->ReleaseOutputBuffer(static_cast<uint32_t>(index), false);
        }
    }
    buffer_ids_.clear();
}

bool CodecWrapperImpl::IsFlushed()
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_ == State::kFlushed;
}

bool CodecWrapperImpl::IsDraining()
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_ == State::kDraining;
}

bool CodecWrapperImpl::IsDrained()
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_ == State::kDrained;
}

bool CodecWrapperImpl::Flush()
{
    std::lock_guard<std::mutex> guard(lock_);
    // The codec's flush reclaims the buffers handed out; their handles
    // then find no id and return nothing.
    buffer_ids_.clear();
    if (!codec_ || codec_->FlushBridgeDecoder() == kBridgeError) {
        state_ = State::kError;
        return false;
    }
    elided_eos_ = false;
    state_ = State::kFlushed;
    return true;
}

int32_t CodecWrapperImpl::QueueInputBuffer(const DecoderBuffer& buffer)
{
    TRACE_EVENT0("media", "CodecWrapperImpl::QueueInputBuffer");
    LOG(DEBUG) << "CodecWrapperImpl::QueueInputBuffer";
    LOG(DEBUG) << "QueueInputBuffer timedelta = " << 0;
    std::lock_guard<std::mutex> guard(lock_);
    if (!codec_) {
        state_ = State::kError;
        return kBridgeError;
    }
    if (buffer.end_of_stream()) {
        LOG(DEBUG) << "CodecWrapperImpl::QueueInputBuffe EOS";
        if (state_ == State::kDrained || state_ == State::kFlushed) {
            // Nothing is in the codec to drain; the next dequeue ends it.
            elided_eos_ = true;
            state_ = State::kDraining;
            return kBridgeOk;
        }
        int32_t ret = codec_->QueueInputBufferEOS();
        if (ret == kBridgeTryAgainLater) {
            return kBridgeTryAgainLater;
        }
        state_ = State::kDraining;
        return kBridgeOk;
    }
    int32_t ret = codec_->QueueInputBuffer(buffer.data(), buffer.size(), buffer.timestamp().InMicroseconds());
    switch (ret) {
        case kBridgeTryAgainLater:
            return kBridgeTryAgainLater;
        case kBridgeError:
            state_ = State::kError;
            return kBridgeError;
        case kBridgeOk:
            state_ = State::kRunning;
            return kBridgeOk;
        default:
            NOTREACHED() << "QueueInputBuffer answer " << ret;
            return kBridgeError;
    }
}

int32_t CodecWrapperImpl::DequeueOutputBuffer(int64_t* presentation_time_us, bool* end_of_stream,
                                              std::unique_ptr<CodecOutputBuffer>* codec_buffer)
{
    TRACE_EVENT0("media", "CodecWrapperImpl::DequeueOutputBuffer");
    LOG(DEBUG) << "CodecWrapperImpl::DequeueOutputBuffer";
    std::unique_ptr<CodecOutputBuffer> handed_out;
    int32_t result = kBridgeError;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (elided_eos_) {
            elided_eos_ = false;
            state_ = State::kDrained;
            *end_of_stream = true;
            return kBridgeOk;
        }
        if (!codec_) {
            state_ = State::kError;
            return kBridgeError;
        }
        int32_t index = -1;
        bool found = false;
        for (int attempt = 0; attempt < 3 && !found; ++attempt) {
            int64_t pts = 0;
            bool eos = false;
            int32_t ret = codec_->DequeueOutputBuffer(pts, index, eos);
            if (ret == kBridgeTryAgainLater) {
                return kBridgeTryAgainLater;
            }
            if (ret == kBridgeError) {
                state_ = State::kError;
                return kBridgeError;
            }
            if (ret == kBridgeOk) {
                if (eos) {
                    // An end-of-stream buffer carries no picture.
                    state_ = State::kDrained;
                    codec_->ReleaseOutputBuffer(static_cast<uint32_t>(index), false);
                    *end_of_stream = true;
                    return kBridgeOk;
                }
                *presentation_time_us = pts;
                *end_of_stream = false;
                found = true;
            }
        }
        if (!found) {
            state_ = State::kError;
            return kBridgeError;
        }
        int64_t id = next_buffer_id_++;
        buffer_ids_[id] = index;

        MIVO::Pexa::CodecFormat format;
        if (codec_->GetOutputFormatBridgeDecoder(format) != kBridgeOk) {
            LOG(ERROR) << "CodecWrapperImpl::GetOutputFormatBridgeDecoder failed.";
            format.width = codec_->width();
            format.height = codec_->height();
        }
        LOG(DEBUG) << "CodecWrapperImpl::DequeueOutputBuffer des width: " << format.width
                   << ", height: " << format.height;
        LOG(DEBUG) << "CodecWrapperImpl::DequeueOutputBuffer src width: " << codec_->width()
                   << ", height: " << codec_->height();
        handed_out = std::make_unique<CodecOutputBuffer>(shared_from_this(), id, std::max(format.width, 0),
                                                         std::max(format.height, 0), color_space_);
        result = kBridgeOk;
    }
    // Outside the lock: a buffer the caller left in the slot returns itself.
    *codec_buffer = std::move(handed_out);
    return result;
}

bool CodecWrapperImpl::ReleaseCodecOutputBuffer(int64_t id, bool render)
{
    LOG(DEBUG) << "CodecWrapperImpl::ReleaseCodecOutputBuffer " << render;
    if (!render && release_task_runner_ && !release_task_runner_->RunsTasksInCurrentSequence()) {
        // "ReleaseCodecOutputBuffer"
        release_task_runner_->PostTask([self = shared_from_this(), id] { self->ReleaseCodecOutputBuffer(id, false); });
        return true;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (!codec_ || state_ == State::kError) {
        return false;
    }
    auto it = buffer_ids_.find(id);
    bool valid = it != buffer_ids_.end();
    LOG(DEBUG) << "ReleaseCodecOutputBuffer" << " id=" << id << " render=" << render << " valid=" << valid;
    if (!valid) {
        return false;
    }
    codec_->ReleaseOutputBuffer(static_cast<uint32_t>(it->second), render);
    buffer_ids_.erase(it);
    return true;
}

CodecWrapper::CodecWrapper(CodecSurfacePair pair, std::shared_ptr<base::TaskRunner> release_task_runner)
    : impl_(std::make_shared<CodecWrapperImpl>(std::move(pair), std::move(release_task_runner)))
{
}

CodecWrapper::~CodecWrapper() = default;

}  // namespace media

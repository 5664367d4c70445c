/*
 * Moves codec creation and release through up to three sequences: the caller's, the allocator's
 * (task_runner_) and the codec thread's. A call from another sequence first wraps its callback to
 * return to the caller, then reposts itself to the allocator sequence. There the codec thread is
 * made on first use and given the blocking work, and the reply comes back to the allocator
 * sequence before the wrapped callback posts it on to the caller.
 */
#include "port/media/gpu/mivo/codec_allocator.h"

#include "base/logging.h"
#include "base/threading/scoped_blocking_call.h"
#include "base/time.h"
#include "base/trace_event/trace_event.h"

namespace media {

namespace {

using BridgePtr = std::unique_ptr<MediaCodecDecoderBridgeImpl>;

// std::function needs copyable captures; the bridge travels in a holder.
struct BridgeHolder {
    BridgePtr bridge;
};

// A callback that runs on the sequence current now (or where it is called,
// when there is none).
CodecAllocator::CodecCreatedCB BindToCurrentSequence(CodecAllocator::CodecCreatedCB callback)
{
    // Read when the callback is bound, not when it runs, so this must be called on the sequence
    // that is to receive the result.
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!runner) {
        return callback;
    }
    return [runner, callback = std::move(callback)](BridgePtr bridge) {
        auto holder = std::make_shared<BridgeHolder>();
        holder->bridge = std::move(bridge);
        runner->PostTask([callback, holder] { callback(std::move(holder->bridge)); });
    };
}

base::OnceClosure BindToCurrentSequence(base::OnceClosure closure)
{
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!runner) {
        return closure;
    }
    return [runner, closure = std::move(closure)] { runner->PostTask(closure); };
}

}  // namespace

CodecAllocator* CodecAllocator::GetInstance(std::shared_ptr<base::TaskRunner> task_runner)
{
    static CodecAllocator* allocator =
        new CodecAllocator(&MediaCodecDecoderBridgeImpl::CreateVideoDecoder, std::move(task_runner));
    return allocator;
}

CodecAllocator::CodecAllocator(CodecFactoryCB factory, std::shared_ptr<base::TaskRunner> task_runner)
    : task_runner_(std::move(task_runner)), factory_(std::move(factory))
{
}

CodecAllocator::~CodecAllocator()
{
    // The thread exists only if a creation or release got as far as GetCodecTaskRunner.
    if (codec_thread_) {
        codec_thread_->Stop();
    }
}

std::shared_ptr<base::TaskRunner> CodecAllocator::GetCodecTaskRunner()
{
    // No lock guards this lazy start, because both callers reach it only after checking that they
    // are on the allocator sequence.
    if (!codec_thread_) {
        codec_thread_ = std::make_unique<base::Thread>("CodecAllocator");
        codec_thread_->Start();
    }
    return codec_thread_->task_runner();
}

void CodecAllocator::CreateMediaCodecAsync(CodecCreatedCB codec_created, std::unique_ptr<CodecCreationConfig> config)
{
    std::shared_ptr<CodecCreationConfig> shared_config(std::move(config));
    // The capture below is evaluated before the post, while still on the caller's sequence, so the
    // callback is bound there. The second pass finds itself on the allocator sequence and goes on
    // past this block.
    if (!task_runner_->RunsTasksInCurrentSequence()) {
        // "CreateMediaCodecAsync"
        task_runner_->PostTask([this, callback = BindToCurrentSequence(std::move(codec_created)), shared_config] {
            CreateMediaCodecAsync(callback, std::make_unique<CodecCreationConfig>(*shared_config));
        });
        return;
    }
    std::shared_ptr<base::TaskRunner> codec_runner = GetCodecTaskRunner();
    (void)base::TimeTicks::Now();  // the clock is read; its value goes nowhere
    // Written by the codec task and read by the reply, which runs only after that task has
    // finished, so the holder needs no lock.
    auto result = std::make_shared<BridgeHolder>();
    // "CreateMediaCodecAsync"
    codec_runner->PostTaskAndReply(
        [factory = factory_, shared_config, result] {
            TRACE_EVENT0("media", "CodecAllocator::CreateMediaCodecInternal");
            base::ScopedBlockingCall blocking("CreateMediaCodecInternal", base::BlockingType::WILL_BLOCK);
            result->bridge = shared_config ? factory(*shared_config) : nullptr;
            // A bridge that reports no created codec is destroyed here on the codec thread, and
            // the requester gets null.
            if (result->bridge && !result->bridge->created()) {
                result->bridge.reset();
            }
        },
        [codec_created, result] {
            if (codec_created) {
                codec_created(std::move(result->bridge));
            }
        });
}

void CodecAllocator::ReleaseMediaCodec(std::unique_ptr<MediaCodecDecoderBridgeImpl> codec, base::OnceClosure done)
{
    // The holder lets the bridge pass through copyable tasks while keeping a single owner. A null
    // codec also takes the whole path, so done still runs in its turn.
    auto holder = std::make_shared<BridgeHolder>();
    holder->bridge = std::move(codec);
    if (!task_runner_->RunsTasksInCurrentSequence()) {
        // "ReleaseMediaCodec"
        task_runner_->PostTask([this, holder, closure = BindToCurrentSequence(std::move(done))] {
            ReleaseMediaCodec(std::move(holder->bridge), closure);
        });
        return;
    }
    std::shared_ptr<base::TaskRunner> codec_runner = GetCodecTaskRunner();
    (void)base::TimeTicks::Now();
    // "ReleaseMediaCodec"
    codec_runner->PostTaskAndReply(
        [holder] {
            TRACE_EVENT0("media", "CodecAllocator::ReleaseMediaCodecInternal");
            base::ScopedBlockingCall blocking("ReleaseMediaCodecInternal", base::BlockingType::WILL_BLOCK);
            if (holder->bridge) {
                holder->bridge->ReleaseBridgeDecoder();
            }
            // Destroys the bridge on the codec thread; otherwise it would live until the last copy
            // of the holder went, possibly on another sequence.
            holder->bridge.reset();
        },
        [done] {
            if (done) {
                done();
            }
        });
}

}  // namespace media

// The GPU decode path against the bare platform codec, interleaved in one
// run on the 1080p clip made at build time: frames per second through the
// decoder, codec wrapper, buffer renderer and frame factory (each frame
// latched through its shared image as the compositor does) against the
// same codec adapter driven by a loop that queues, dequeues, renders into
// the same kind of native image and latches; and the latency each adds
// from the codec's decode-done notice (decode done -> output callback,
// against the loop's notice -> latched). Run under tools/with-xvfb.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include "mivo_bench/interleaved.h"
#include "base/logging.h"
#include "base/task.h"
#include "mivo_adapter_helper.h"
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/media/base/mivo/mivo_media_decoder_bridge_impl.h"
#include "port/media/gpu/mivo/codec_allocator.h"
#include "port/media/gpu/mivo/direct_shared_image_video_provider.h"
#include "port/media/gpu/mivo/frame_info_helper.h"
#include "port/media/gpu/mivo/mivo_video_decoder.h"
#include "port/media/gpu/mivo/video_frame_factory_impl.h"
#include "tools/kit_driver/decode_clip.h"
#include "support/gl_display.h"
#include "support/gpu_decode_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using MIVO::Pexa::BufferInfo;
using MIVO::Pexa::CodecAdapterCallback;
using MIVO::Pexa::CodecBufferAdapter;
using MIVO::Pexa::MediaCodecDecoderAdapter;
using web_view_test::RunOn;

// Decode-done times by presentation time, from the codec's own thread.
struct DoneTimes {
    std::mutex mutex;
    // Not emptied between passes. Each pass plays the same clip, so its marks replace those of the
    // pass before.
    std::map<int64_t, Clock::time_point> at;
    void Mark(int64_t pts)
    {
        std::lock_guard<std::mutex> lock(mutex);
        at[pts] = Clock::now();
    }
    Clock::time_point Get(int64_t pts)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Expects an earlier Mark for this time; for an unknown one the map would insert a default
        // time point. TimedCallback ensures the order by marking before it forwards.
        return at[pts];
    }
};

// Passes every notice on, marking when each output was announced.
class TimedCallback : public CodecAdapterCallback {
public:
    // done is borrowed and must outlive each callback. In this program it is a member of Rig.
    TimedCallback(std::shared_ptr<CodecAdapterCallback> inner, DoneTimes* done) : inner_(std::move(inner)), done_(done)
    {
    }
    void OnError(MIVO::Pexa::ErrorType type, int32_t code) override { inner_->OnError(type, code); }
    void OnStreamChanged(const MIVO::Pexa::CodecFormat& format) override { inner_->OnStreamChanged(format); }
    void OnNeedInputData(uint32_t index, CodecBufferAdapter buffer) override { inner_->OnNeedInputData(index, buffer); }
    void OnNeedOutputData(uint32_t index, BufferInfo info, int32_t flags) override
    {
        // Marked before the notice is passed on. Otherwise the frame might reach the output
        // callback before its time was stored, and the inner callback's own work would be missing
        // from the latency.
        done_->Mark(info.presentationTimeUs);
        inner_->OnNeedOutputData(index, info, flags);
    }

private:
    std::shared_ptr<CodecAdapterCallback> inner_;
    DoneTimes* done_;
};

// Stands in for the real adapter under the decoder path. Calls go straight through, except that
// registering a callback slips a TimedCallback in between, so the code above needs no change to be
// timed.
class TimedAdapter : public MediaCodecDecoderAdapter {
public:
    TimedAdapter(std::unique_ptr<MediaCodecDecoderAdapter> inner, DoneTimes* done) : inner_(std::move(inner)), done_(done)
    {
    }
    int32_t CodecCreateForMime(const std::string& mime) override { return inner_->CodecCreateForMime(mime); }
    int32_t CodecRegisterCallback(std::shared_ptr<CodecAdapterCallback> callback) override
    {
        return inner_->CodecRegisterCallback(std::make_shared<TimedCallback>(std::move(callback), done_));
    }
    int32_t CodecApplyFormat(const MIVO::Pexa::CodecFormat& format) override { return inner_->CodecApplyFormat(format); }
    int32_t CodecSetOutputWindow(void* window) override { return inner_->CodecSetOutputWindow(window); }
    int32_t CodecPrepare() override { return inner_->CodecPrepare(); }
    int32_t CodecStart() override { return inner_->CodecStart(); }
    int32_t CodecFlush() override { return inner_->CodecFlush(); }
    int32_t CodecStop() override { return inner_->CodecStop(); }
    int32_t CodecRelease() override { return inner_->CodecRelease(); }
    int32_t CodecQueueInput(uint32_t index, int64_t pts, uint32_t size, uint32_t flags) override
    {
        return inner_->CodecQueueInput(index, pts, size, flags);
    }
    int32_t CodecReadOutputFormat(MIVO::Pexa::CodecFormat& format) override
    {
        return inner_->CodecReadOutputFormat(format);
    }
    int32_t CodecReturnOutput(uint32_t index, bool render) override { return inner_->CodecReturnOutput(index, render); }

private:
    std::unique_ptr<MediaCodecDecoderAdapter> inner_;
    DoneTimes* done_;
};

// Result of playing the clip once: frames / seconds gives the rate, with one latency value per
// frame.
struct Pass {
    double seconds = 0;
    size_t frames = 0;
    std::vector<double> latencies_us;
};

// Holds what both sides share: the clip, the EGL display and the GPU thread with its context.
// Start must succeed before Subject or Peer is called, and the passes run one after the other.
class Rig {
public:
    bool Start()
    {
        clip_ = kit_driver::ReadClip(std::string(GPU_DECODE_CLIPS) + "/avc_1920x1080.mp4");
        // An empty clip ends the start before any GL set-up is tried.
        if (clip_.units.empty() || !web_view_test::InitializeGlDisplay(&display_, &config_)) return false;
        gpu_.Start();
        decoder_thread_.Start();
        bool ok = false;
        // A GL context is current per thread, so the context, manager and stub are created on the
        // GPU thread. The lambda writes to a local that is read right afterwards, which relies on
        // RunOn waiting for it to finish.
        RunOn(gpu_, [&] {
            auto context = gpu::SharedContextState::Create(display_, config_);
            if (!context || !context->MakeCurrent()) return;
            manager_ = std::make_unique<gpu::GpuChannelManager>(std::move(context));
            stub_ = std::make_unique<gpu::CommandBufferStub>(manager_.get());
            ok = true;
        });
        // The factory wraps each codec this allocator creates in a TimedAdapter that reports to
        // done_. Peer does not go through the allocator and stamps its own times.
        allocator_ = std::make_unique<media::CodecAllocator>(
            [this](const media::CodecCreationConfig& config) {
                auto adapter = std::make_unique<TimedAdapter>(
                    MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter(), &done_);
                return media::MediaCodecDecoderBridgeImpl::CreateWithAdapter(config, std::move(adapter));
            },
            gpu_.task_runner());
        return ok;
    }
    ~Rig()
    {
        // Teardown runs against the order of creation. The allocator goes first, then the decoder
        // thread, while the GPU thread still takes tasks.
        allocator_.reset();
        decoder_thread_.Stop();
        RunOn(gpu_, [&] {
            // The stub was built with a raw pointer to the manager, so it goes first. Both are
            // destroyed on the thread that created them, which is why gpu_ stops last.
            stub_.reset();
            manager_.reset();
        });
        gpu_.Stop();
    }

    // The decoder the GPU media client builds, over this rig's allocator.
    Pass Subject()
    {
        Pass pass;
        // Fulfilled by the end-of-stream callback; the calling thread sleeps on its future in the
        // meantime.
        std::promise<void> ended;
        std::mutex mutex;
        std::unique_ptr<media::VideoDecoder> decoder;
        // Started before the decoder exists, so set-up counts in the time, as codec creation does
        // in Peer.
        Clock::time_point begin = Clock::now();
        RunOn(decoder_thread_, [&] {
            // One lock object is shared by the image provider, the frame info helper, the factory
            // and the decoder.
            auto lock = std::make_shared<base::RefCountedLock>();
            // Reads stub_ when called and not now, so the stub is looked up at the time of use.
            auto get_stub = [this] { return stub_.get(); };
            auto factory = std::make_unique<media::VideoFrameFactoryImpl>(
                gpu_.task_runner(),
                std::make_unique<media::DirectSharedImageVideoProvider>(gpu_.task_runner(), get_stub, lock),
                std::make_unique<media::FrameInfoHelper>(gpu_.task_runner(), get_stub, lock), lock);
            decoder = media::MivoVideoDecoder::Create(allocator_.get(), std::move(factory), lock);
            gfx::Size size(1920, 1080);
            decoder->Initialize(
                media::VideoDecoderConfig(media::kCodecH264Video, media::H264PROFILE_HIGH, size, gfx::Rect(size), size),
                false, [](int32_t) {},
                [&](std::shared_ptr<media::VideoFrame> frame) {
                    // Taken before the mutex, so waiting for the lock does not count. The lookup
                    // works because feed stamps each buffer with the unit's time in microseconds,
                    // the same key the codec's notice carries.
                    double latency = std::chrono::duration<double, std::micro>(
                                         Clock::now() - done_.Get(frame->timestamp().InMicroseconds()))
                                         .count();
                    {
                        std::lock_guard<std::mutex> guard(mutex);
                        pass.latencies_us.push_back(latency);
                        ++pass.frames;
                    }
                    // The compositor stand-in latches it through its image.
                    gpu_.task_runner()->PostTask([this, frame]() mutable {
                        // The lambda is mutable so that it can drop its frame reference on the GPU
                        // thread right after the latch, not whenever the task object is destroyed.
                        gpu::SharedImageBacking backing;
                        if (manager_->shared_image_manager()->Find(frame->mailbox_holders()[0].mailbox, &backing) &&
                            backing.begin_read) {
                            benchmark::DoNotOptimize(backing.begin_read());
                        }
                        frame.reset();
                    });
                },
                nullptr);
        });
        // These counters are shared by feed and the decode callbacks. They are plain values
        // without a lock, so they rely on both running on the decoder thread.
        auto next = std::make_shared<size_t>(0);
        auto in_flight = std::make_shared<int>(0);
        // The function captures the pointer to itself so that callbacks can call it again. That is
        // a reference cycle, which is broken at the end of the pass by emptying the function.
        auto feed = std::make_shared<std::function<void()>>();
        *feed = [&, next, in_flight, feed] {
            // At most two buffers are outstanding. The <= leaves room for one step past the units:
            // with 100 units, indices 0 to 99 are data, 100 is the end of stream, and next stops
            // at 101.
            while (*in_flight < 2 && *next <= clip_.units.size()) {
                size_t index = (*next)++;
                ++*in_flight;
                if (index == clip_.units.size()) {
                    // Sent once per pass, because next moves beyond the size here. A promise can
                    // be fulfilled only once.
                    decoder->Decode(media::DecoderBuffer::CreateEOSBuffer(), [&](int32_t) { ended.set_value(); });
                    continue;
                }
                const kit_driver::AccessUnit& unit = clip_.units[index];
                auto buffer = media::DecoderBuffer::CopyFrom(unit.data.data(), unit.data.size());
                buffer->set_timestamp(base::TimeDelta::FromMicroseconds(unit.pts_us));
                decoder->Decode(buffer, [this, in_flight, feed](int32_t) {
                    --*in_flight;
                    // Posted instead of called directly: if Decode ran its callback at once, a
                    // direct call would re-enter the loop and nest deeper with each buffer.
                    decoder_thread_.task_runner()->PostTask([feed] {
                        // The function may already be empty when a late task arrives, since the
                        // end of the pass clears it.
                        if (*feed) (*feed)();
                    });
                });
            }
        };
        decoder_thread_.task_runner()->PostTask([feed] { (*feed)(); });
        ended.get_future().wait();
        // The pass ends once the compositor stand-in latched the last frame.
        RunOn(gpu_, [] {});
        // Measured before the decoder is destroyed, so teardown is left out, as it is in Peer.
        pass.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        // Runs on the decoder thread, where feed and the decoder are used, so neither disappears
        // in the middle of a task.
        RunOn(decoder_thread_, [&] {
            *feed = nullptr;
            decoder.reset();
        });
        // Teardown can post from one thread to the other and back. Three empty round trips let
        // such tasks run before the locals they refer to go out of scope and before the next pass
        // starts.
        for (int i = 0; i < 3; ++i) {
            RunOn(gpu_, [] {});
            RunOn(decoder_thread_, [] {});
        }
        return pass;
    }

    // The same adapter by hand on the GPU thread.
    Pass Peer()
    {
        Pass pass;
        RunOn(gpu_, [&] {
            // The loop runs on the GPU thread itself because latching needs the context current
            // there.
            manager_->GetSharedContextState()->MakeCurrent();
            auto owner = gpu::NativeImageTextureGLOwner::Create(gpu_.task_runner());
            // Hands the codec's notices to the loop. The callbacks only store an entry and signal;
            // the codec calls are made by the loop.
            struct Queues : CodecAdapterCallback {
                std::mutex mutex;
                std::condition_variable changed;
                std::deque<std::pair<uint32_t, CodecBufferAdapter>> inputs;
                std::deque<std::tuple<uint32_t, int64_t, int32_t, Clock::time_point>> outputs;
                void OnError(MIVO::Pexa::ErrorType, int32_t) override {}
                void OnStreamChanged(const MIVO::Pexa::CodecFormat&) override {}
                void OnNeedInputData(uint32_t index, CodecBufferAdapter buffer) override
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    inputs.emplace_back(index, buffer);
                    changed.notify_one();
                }
                void OnNeedOutputData(uint32_t index, BufferInfo info, int32_t flags) override
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // The time travels with the output, so the latency also includes any wait in
                    // this queue.
                    outputs.emplace_back(index, info.presentationTimeUs, flags, Clock::now());
                    changed.notify_one();
                }
            };
            auto queues = std::make_shared<Queues>();
            auto codec = MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
            Clock::time_point begin = Clock::now();
            codec->CodecCreateForMime("video/avc");
            // Registered before CodecStart, so the first input notices find the queues.
            codec->CodecRegisterCallback(queues);
            codec->CodecApplyFormat({1920, 1080});
            codec->CodecSetOutputWindow(owner->CreateOutputWindow());
            codec->CodecPrepare();
            codec->CodecStart();
            size_t next = 0;
            bool eos_queued = false, ended = false;
            while (!ended) {
                std::unique_lock<std::mutex> lock(queues->mutex);
                // Inputs stop counting once the end of stream is queued. Otherwise a spare input
                // slot would wake the loop and it would go on to take an output from an empty
                // queue.
                queues->changed.wait(lock, [&] {
                    return !queues->outputs.empty() || (!queues->inputs.empty() && !eos_queued);
                });
                // Inputs are served before outputs, which keeps the codec supplied.
                if (!queues->inputs.empty() && !eos_queued) {
                    auto [index, slot] = queues->inputs.front();
                    queues->inputs.pop_front();
                    // Released before calling the codec, so its thread can deliver further notices
                    // while the copy and the queueing go on.
                    lock.unlock();
                    if (next < clip_.units.size()) {
                        const kit_driver::AccessUnit& unit = clip_.units[next++];
                        std::memcpy(slot.addr, unit.data.data(), std::min<size_t>(unit.data.size(), slot.bufferSize));
                        // next was already raised above, so next == 1 means the first unit, the
                        // one that gets the codec-data flag.
                        codec->CodecQueueInput(index, unit.pts_us, static_cast<uint32_t>(unit.data.size()),
                                               next == 1 ? MIVO::Pexa::CODEC_BUFFER_FLAG_CODEC_DATA : 0);
                    } else {
                        codec->CodecQueueInput(index, 0, 0, MIVO::Pexa::CODEC_BUFFER_FLAG_EOS);
                        eos_queued = true;
                    }
                    continue;
                }
                // Not empty here: the wait ended, and it was not for an input.
                auto [index, pts, flags, done] = queues->outputs.front();
                queues->outputs.pop_front();
                lock.unlock();
                // The end-of-stream output is returned without rendering and is not counted, so
                // frames can equal the number of units.
                if (flags & MIVO::Pexa::CODEC_BUFFER_FLAG_EOS) {
                    codec->CodecReturnOutput(index, false);
                    ended = true;
                    continue;
                }
                // Returning with render set sends the picture to the window, and UpdateTexImage
                // then latches it. The time is taken after both.
                codec->CodecReturnOutput(index, true);
                owner->UpdateTexImage();
                pass.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - done).count());
                ++pass.frames;
            }
            pass.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            // The codec renders into a window made by owner, so it is stopped, released and
            // destroyed before owner goes.
            codec->CodecStop();
            codec->CodecRelease();
            codec.reset();
            owner.reset();
        });
        return pass;
    }

    // The expected frame count of a pass, one frame per access unit.
    size_t frames() const { return clip_.units.size(); }

private:
    kit_driver::Clip clip_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    base::Thread gpu_{"gpu_main"};
    base::Thread decoder_thread_{"decoder"};
    std::unique_ptr<gpu::GpuChannelManager> manager_;
    std::unique_ptr<gpu::CommandBufferStub> stub_;
    std::unique_ptr<media::CodecAllocator> allocator_;
    // Adapters keep a pointer to this, so it stays in place for the rig's whole life and serves
    // each Subject pass.
    DoneTimes done_;
};

// Benchmark functions take only the state, so the rig, a local of main, reaches them through this
// pointer.
Rig* g_rig = nullptr;
// The highest rate over all iterations, since other load on the machine can only slow a pass down.
double g_best_subject_fps = 0, g_best_peer_fps = 0;
// The latencies of all iterations are pooled, and main takes the median over the whole set.
std::vector<double> g_subject_latency, g_peer_latency;

// One pass of each per iteration, peer first, then subject.
void BM_DecodePassPairs(benchmark::State& state)
{
    for (auto _ : state) {
        Pass peer = g_rig->Peer();
        Pass subject = g_rig->Subject();
        // Tested before anything is recorded, so a pass with missing frames adds neither a rate
        // nor latencies.
        if (peer.frames != g_rig->frames() || subject.frames != g_rig->frames()) {
            state.SkipWithError("a pass lost frames");
            return;
        }
        // For example, 300 frames in 1.5 seconds count as 200 frames per second.
        g_best_peer_fps = std::max(g_best_peer_fps, peer.frames / peer.seconds);
        g_best_subject_fps = std::max(g_best_subject_fps, subject.frames / subject.seconds);
        g_subject_latency.insert(g_subject_latency.end(), subject.latencies_us.begin(), subject.latencies_us.end());
        g_peer_latency.insert(g_peer_latency.end(), peer.latencies_us.begin(), peer.latencies_us.end());
    }
    state.counters["subject_fps"] = g_best_subject_fps;
    state.counters["peer_fps"] = g_best_peer_fps;
}
// Wall-clock time is needed because the decoding runs on other threads; the CPU time of the
// calling thread would show little of it.
BENCHMARK(BM_DecodePassPairs)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    logging::SetMinLogLevel(logging::LOGGING_ERROR);
    benchmark::Initialize(&argc, argv);
    Rig rig;
    if (!rig.Start()) {
        std::printf("gpu_decode_bench: no clip or no EGL display\n");
        return 1;
    }
    // Set only after Start succeeded, and before the run that uses it.
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    // Stays 0 when no pair completed, which avoids a division by zero and prints UNDER. With rates
    // of 180 and 200 the ratio is 0.9 and passes.
    double fps_ratio = g_best_peer_fps > 0 ? g_best_subject_fps / g_best_peer_fps : 0;
    std::printf("frames per second, 1080p H.264: decoder path %.1f / bare codec loop %.1f = %.3f (at least 0.85) %s\n",
                g_best_subject_fps, g_best_peer_fps, fps_ratio, fps_ratio >= 0.85 ? "ok" : "UNDER");
    // The median keeps a few slow frames, such as the first ones after start-up, from deciding the
    // result.
    double subject_p50 = MIVO::bench::MedianOf(g_subject_latency), peer_p50 = MIVO::bench::MedianOf(g_peer_latency);
    double latency_ratio = peer_p50 > 0 ? subject_p50 / peer_p50 : 0;
    std::printf("latency p50: decode done -> output callback %.0f us / loop decode done -> latched %.0f us = %.3f "
                "(at most 2) %s\n",
                subject_p50, peer_p50, latency_ratio, latency_ratio <= 2 ? "ok" : "OVER");
    // Cleared before rig is destroyed on return, so the pointer does not outlive it.
    g_rig = nullptr;
    return 0;
}

// The hardware video decoder over a scripted platform codec: lazy start,
// codec creation off the decoder's sequence, resets and their generations,
// end of stream, failures, and the supported list.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "base/synchronization.h"
#include "base/task.h"
#include "base/threading/scoped_blocking_call.h"
#include "media/base/video_decoder.h"
#include "port/media/gpu/mivo/codec_allocator.h"
#include "port/media/gpu/mivo/mivo_video_decoder.h"
#include "port/media/gpu/mivo/video_frame_factory.h"
#include "support/gpu_decode_support.h"
#include "support/kit_log.h"
#include "support/scripted_codec.h"
#include "support/test_root.h"

namespace {

// Binding this reference calls Root() during static initialisation, so it has run before any
// fixture or test in this file.
const std::string& g_root = web_view_test::Root();

using media::MediaCodecDecoderBridgeImpl;
using web_view_test::CodecJournal;
using web_view_test::FakeTextureOwner;
using web_view_test::RunOn;

// Keeps every request until the test answers it, in order, as the real
// factory does; frames are native-texture frames of the buffer's size.
class HeldFrameFactory : public media::VideoFrameFactory {
public:
    // One queue entry of either kind. A frame request fills every member except closure, and a
    // RunAfterPendingVideoFrames request fills closure alone. AnswerAll tells the two apart by
    // whether closure is set, so a single deque keeps frames and closures in the order in which
    // they were asked for.
    struct Request {
        std::unique_ptr<media::CodecOutputBuffer> buffer;
        base::TimeDelta timestamp;
        gfx::Size natural_size;
        OnceOutputCB output_cb;
        base::OnceClosure closure;
    };
    explicit HeldFrameFactory(bool gives_owner) : gives_owner_(gives_owner) {}
    // The answer goes through a posted task and never comes from inside the call, so the decoder
    // gets its texture owner only after Initialize has returned. With gives_owner_ false the owner
    // passed on is null. The caller must be on a thread with a current task runner, and the owner
    // is given that same runner.
    void Initialize(InitCB init_cb) override
    {
        std::shared_ptr<gpu::TextureOwner> owner;
        if (gives_owner_) owner = std::make_shared<FakeTextureOwner>(true, base::GetCurrentTaskRunner());
        base::GetCurrentTaskRunner()->PostTask([init_cb, owner] { init_cb(owner); });
    }
    // Tests poll bundle_ on the decoder's thread: once it is non-null the decoder has its texture
    // owner, which can happen while codec creation is still held at the gate.
    void SetSurfaceBundle(std::shared_ptr<media::CodecSurfaceBundle> bundle) override { bundle_ = std::move(bundle); }
    void CreateVideoFrame(std::unique_ptr<media::CodecOutputBuffer> buffer, base::TimeDelta timestamp,
                          const gfx::Size& natural_size, OnceOutputCB output_cb) override
    {
        Request request;
        request.buffer = std::move(buffer);
        request.timestamp = timestamp;
        request.natural_size = natural_size;
        request.output_cb = std::move(output_cb);
        requests.push_back(std::move(request));
    }
    // Queued with the frames instead of run at once: a closure asked for after two frames runs
    // third, after both output callbacks.
    void RunAfterPendingVideoFrames(base::OnceClosure closure) override
    {
        Request request;
        request.closure = std::move(closure);
        requests.push_back(std::move(request));
    }
    // Answers every request held now (frames, or null with fail).
    void AnswerAll(bool fail = false)
    {
        // The queue is moved out before the loop because a callback may enter the decoder again
        // and add a request. Such a request lands in the emptied deque and waits for the next
        // AnswerAll instead of disturbing this iteration.
        std::deque<Request> answering = std::move(requests);
        requests.clear();
        for (Request& request : answering) {
            if (request.closure) {
                request.closure();
                continue;
            }
            std::shared_ptr<media::VideoFrame> frame;
            if (!fail) {
                frame = media::VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {7}, request.buffer->width(),
                                                              request.buffer->height(), request.timestamp);
            }
            // The codec buffer is let go before the callback runs, so whoever receives the frame,
            // or the null that stands for a failure, runs when this request no longer holds the
            // codec's output.
            request.buffer.reset();
            request.output_cb(frame);
        }
    }

    std::deque<Request> requests;
    std::shared_ptr<media::CodecSurfaceBundle> bundle_;

private:
    bool gives_owner_;
};

// The decoder is called on decoder_thread_ through RunOn, while the codec factory runs on the
// allocator's thread and notes under mutex_ what it saw there. The same mutex guards the event
// list, in which decode statuses, frames and finished resets appear as text in the order they
// came. Most checks compare that list or count calls in the scripted codec's journal.
class VideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gpu_.Start();
        decoder_thread_.Start();
        allocator_ = std::make_unique<media::CodecAllocator>(
            [this](const media::CodecCreationConfig& config) -> std::unique_ptr<MediaCodecDecoderBridgeImpl> {
                // Waits before taking mutex_. A held creation then blocks just the allocator's
                // thread, while Event and Journal, which need the mutex, still work for the
                // others.
                gate_.wait();
                std::lock_guard<std::mutex> lock(mutex_);
                factory_thread_ = std::this_thread::get_id();
                // A non-null location means that a ScopedBlockingCall is open on this thread, so
                // the flag records whether the creation was marked as blocking work.
                blocking_ = base::ScopedBlockingCall::CurrentLocation() != nullptr;
                // With real_factory_ set the product's own creation path runs, no scripted codec
                // is made, and journal_ stays as it was.
                if (real_factory_) return MediaCodecDecoderBridgeImpl::CreateVideoDecoder(config);
                // A new journal for each codec, so the counts start again at zero when a test
                // makes a second decoder.
                journal_ = std::make_shared<CodecJournal>();
                journal_->SetFormat(640, 360);
                if (refuse_) journal_->SetAnswer("create", 1);
                return MediaCodecDecoderBridgeImpl::CreateWithAdapter(config, web_view_test::MakeScriptedCodec(journal_));
            },
            gpu_.task_runner());
        // Opens the default gate for good. gate_ is a shared future, so each wait on it returns at
        // once until HoldCreation puts an unanswered one in its place.
        open_gate_.set_value();
    }
    void TearDown() override
    {
        if (decoder_) Destroy();
        // Releases hop through the GPU thread to the allocator's, whose
        // replies come back to the decoder's: the allocator goes last.
        decoder_thread_.Stop();
        gpu_.Stop();
        allocator_.reset();
    }
    // Holds codec creation until ReleaseCreation.
    void HoldCreation()
    {
        // Call this before anything can ask for a codec: the factory waits on whichever future
        // gate_ holds when it gets there, and the swap takes no lock.
        std::promise<void> held;
        gate_ = held.get_future().share();
        held_gate_ = std::move(held);
    }
    // One release for each hold, since setting a promise that already has its value throws
    // std::future_error.
    void ReleaseCreation() { held_gate_.set_value(); }

    // The raw factory pointer is taken before ownership passes to the decoder, so factory_ is good
    // only while that decoder lives. A second call replaces both, and the assignment lets the
    // previous decoder go on its own thread.
    void Make(bool gives_owner = true)
    {
        RunOn(decoder_thread_, [&] {
            auto factory = std::make_unique<HeldFrameFactory>(gives_owner);
            factory_ = factory.get();
            decoder_ = media::MivoVideoDecoder::Create(allocator_.get(), std::move(factory),
                                                       std::make_shared<base::RefCountedLock>());
        });
    }
    // Blocks the test until the status callback has run. That happens in a later decoder task,
    // after RunOn has returned, so the promise is a local of this method and get() keeps it alive
    // until then. A status callback that ran twice would throw in set_value.
    int32_t Initialize(const media::VideoDecoderConfig& config)
    {
        std::promise<int32_t> status;
        RunOn(decoder_thread_, [&] {
            decoder_->Initialize(
                config, false, [&](int32_t s) { status.set_value(s); },
                [this](std::shared_ptr<media::VideoFrame> frame) {
                    EXPECT_TRUE(frame->metadata().power_efficient);
                    Event("frame " + std::to_string(frame->timestamp().InMicroseconds()));
                },
                nullptr);
        });
        return status.get_future().get();
    }
    // The callback's status becomes the event "name status": "d0 0" for a buffer taken, "d1 1" for
    // a failed decode and "d2 2" for an aborted one.
    void Decode(std::shared_ptr<media::DecoderBuffer> buffer, const std::string& name)
    {
        RunOn(decoder_thread_, [&] {
            decoder_->Decode(buffer, [this, name](int32_t status) { Event(name + " " + std::to_string(status)); });
        });
    }
    void Decode(int64_t pts_us, const std::string& name)
    {
        // Six bytes, which is the size=6 that the journal shows for a queued buffer.
        static const uint8_t kBytes[] = {0, 0, 0, 1, 0x65, 0x88};
        auto buffer = media::DecoderBuffer::CopyFrom(kBytes, sizeof(kBytes));
        buffer->set_timestamp(base::TimeDelta::FromMicroseconds(pts_us));
        Decode(buffer, name);
    }
    void Reset()
    {
        RunOn(decoder_thread_, [&] { decoder_->Reset([this] { Event("reset done"); }); });
    }
    // Returns when the decoder is really gone: letting go of the pointer posts the deletion, and
    // the empty task queued behind it cannot finish first.
    void Destroy()
    {
        RunOn(decoder_thread_, [&] { decoder_.reset(); });
        RunOn(decoder_thread_, [] {});  // the posted deletion
    }
    // Decoder-thread state, polled until it holds (5 s at most).
    template <class F>
    bool WaitFor(F condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition runs as a task on the decoder's thread, so it may read factory_ without a
        // lock. The pause between tries leaves that thread free for the decoder's own tasks.
        while (!RunOn(decoder_thread_, [&] { return condition(); })) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::shared_ptr<CodecJournal> Journal()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return journal_;
    }
    bool CodecStarted()
    {
        return WaitFor([&] {
            auto journal = Journal();
            return journal && journal->Count("start") > 0;
        });
    }
    // A notification from the codec's thread, then the decoder's pump.
    void Offer(uint32_t index)
    {
        ASSERT_TRUE(Journal()->OfferInput(index));
        // Two round trips leave room for two chained tasks: the one that brings the notification
        // to the decoder, and one that it posts in turn. When Offer returns, the pump has run.
        RunOn(decoder_thread_, [] {});
        RunOn(decoder_thread_, [] {});
    }
    void Output(uint32_t index, int64_t pts_us, int32_t flags = 0)
    {
        ASSERT_TRUE(Journal()->Output(index, pts_us, flags));
        RunOn(decoder_thread_, [] {});
        RunOn(decoder_thread_, [] {});
    }
    void Answer(bool fail = false)
    {
        RunOn(decoder_thread_, [&] { factory_->AnswerAll(fail); });
    }
    void Event(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> TakeEvents()
    {
        // The empty task lets callbacks already posted to the decoder's thread run first. Moving
        // the vector out then empties the list, so each call returns just the events since the one
        // before.
        RunOn(decoder_thread_, [] {});
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(events_);
    }
    static media::VideoDecoderConfig Config(media::VideoCodec codec = media::kCodecH264Video)
    {
        return media::VideoDecoderConfig(codec, media::H264PROFILE_BASELINE, gfx::Size(640, 360),
                                         gfx::Rect(0, 0, 640, 360), gfx::Size(640, 360));
    }
    // A running decoder whose codec was created and started.
    void Run()
    {
        // Afterwards the event list is empty and slot 0 has been used up by d0, so the tests go on
        // with slot 1. Output for slot 0 has not been announced yet.
        Make();
        ASSERT_EQ(Initialize(Config()), media::kDecoderOk);
        Decode(0, "d0");
        ASSERT_TRUE(CodecStarted());
        Offer(0);
        EXPECT_EQ(TakeEvents(), std::vector<std::string>{"d0 0"});
    }

    base::Thread gpu_{"gpu_main"};
    base::Thread decoder_thread_{"decoder"};
    std::unique_ptr<media::CodecAllocator> allocator_;
    // Must stay declared above gate_, whose initialiser takes the future of this promise: members
    // are initialised in declaration order.
    std::promise<void> open_gate_;
    std::shared_future<void> gate_ = open_gate_.get_future().share();
    std::promise<void> held_gate_;
    std::mutex mutex_;
    std::thread::id factory_thread_;
    bool blocking_ = false;
    std::shared_ptr<CodecJournal> journal_;
    bool refuse_ = false;
    bool real_factory_ = false;
    std::vector<std::string> events_;
    std::unique_ptr<media::VideoDecoder> decoder_;
    HeldFrameFactory* factory_ = nullptr;  // the decoder's; decoder thread only
};

// The order of the cases matters. Both bad configs come before any codec is accepted, and HEVC is
// refused because H.264 was accepted before it. The second config is off by one pixel: a visible
// rectangle 641 wide in a coded size of 640.
TEST_F(VideoDecoderTest, InitializeAnswersOnLaterTaskAndKeepsTheFirstCodec)
{
    Make();
    struct Case {
        media::VideoDecoderConfig config;
        int32_t status;
    } cases[] = {
        {media::VideoDecoderConfig(), media::kDecoderUnsupportedConfig},
        {media::VideoDecoderConfig(media::kCodecH264Video, media::H264PROFILE_BASELINE, gfx::Size(640, 360),
                                   gfx::Rect(0, 0, 641, 360), gfx::Size(640, 360)),
         media::kDecoderUnsupportedConfig},
        {Config(), media::kDecoderOk},
        {Config(), media::kDecoderOk},  // reinitialising with the same codec
        {Config(media::kCodecHEVCVideo), media::kDecoderCannotChangeCodec},
    };
    for (const Case& c : cases) EXPECT_EQ(Initialize(c.config), c.status) << c.config.AsHumanReadableString();
    RunOn(decoder_thread_, [&] {
        EXPECT_EQ(decoder_->GetDecoderType(), media::VideoDecoderType::kMediaCodec);
        EXPECT_EQ(static_cast<int>(decoder_->GetDecoderType()), 9);
    });
    // The refused HEVC config left the H.264 codec in place.
    Decode(0, "d0");
    ASSERT_TRUE(CodecStarted());
    EXPECT_EQ(Journal()->Calls().front(), "create video/avc");
}

TEST_F(VideoDecoderTest, DecodesWaitForTheCodecMadeOnTheAllocatorThread)
{
    web_view_test::KitLog log;
    HoldCreation();
    Make();
    ASSERT_EQ(Initialize(Config()), media::kDecoderOk);
    // Nothing is made before the first decode.
    EXPECT_EQ(Journal(), nullptr);
    Decode(0, "d0");
    // The texture owner came (state running) but the codec is still being
    // made: the pump finds no codec and the buffer stays pending.
    ASSERT_TRUE(WaitFor([&] { return factory_->bundle_ != nullptr; }));
    Decode(40000, "d1");
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "MivoVideoDecoder::QueueInput codec_ is null"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "MivoVideoDecoder::DequeueOutput failed"));
    // Neither decode has been answered, because a buffer's callback comes when the codec takes it,
    // and there is no codec yet.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    ReleaseCreation();
    ASSERT_TRUE(CodecStarted());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_NE(factory_thread_, RunOn(decoder_thread_, [] { return std::this_thread::get_id(); }));
        EXPECT_NE(factory_thread_, RunOn(gpu_, [] { return std::this_thread::get_id(); }));
        EXPECT_TRUE(blocking_);
    }
    EXPECT_EQ(Journal()->Count("window"), 1);
    EXPECT_EQ(Journal()->Count("format 640x360"), 1);
    // No further Decode call is needed: each free slot takes the oldest pending buffer, so slot 0
    // carries pts 0 and slot 1 carries pts 40000.
    Offer(0);
    Offer(1);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"d0 0", "d1 0"}));
    EXPECT_EQ(Journal()->Count("queue 0 pts=0"), 1);
    EXPECT_EQ(Journal()->Count("queue 1 pts=40000"), 1);

    Output(0, 0);
    Output(1, 40000);
    Answer();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"frame 0", "frame 40000"}));
}

TEST_F(VideoDecoderTest, ResetDropsTheOldGenerationAndTheNextDecodeFlushesFirst)
{
    Run();
    Output(0, 0);  // held in the frame factory
    Decode(40000, "d1");
    Decode(media::DecoderBuffer::CreateEOSBuffer(), "eos");
    Offer(1);  // d1 goes in; the end of stream waits for a slot
    Offer(2);  // now it goes in too; its callback waits for the codec's end
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"d1 0"});
    Decode(80000, "d2");
    Reset();
    // d2, which never got a slot, is aborted before the end of stream that was already inside the
    // codec, and the reset's own callback comes last.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"d2 2", "eos 2", "reset done"}));
    // The flush waits for the next decode.
    EXPECT_EQ(Journal()->Count("flush"), 0);
    // The old generation's frame and end of stream never reach the client.
    Answer();
    Output(1, 40000);
    Output(2, 0, MIVO::Pexa::CODEC_BUFFER_FLAG_EOS);
    Answer();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    EXPECT_EQ(Journal()->Count("flush"), 0);

    // The flush happens inside this Decode, before slot 3 is offered, so d3 goes into a slot
    // announced after it. The final count shows that it is not repeated.
    Decode(120000, "d3");
    EXPECT_EQ(Journal()->Count("flush"), 1);
    Offer(3);
    EXPECT_EQ(Journal()->Count("queue 3 pts=120000 size=6 flags=0"), 1);
    Output(3, 120000);
    Answer();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"d3 0", "frame 120000"}));
    EXPECT_EQ(Journal()->Count("flush"), 1);
}

TEST_F(VideoDecoderTest, EndOfStreamWaitingBehindFramesIsAbortedByAReset)
{
    Run();
    Output(0, 0);
    Decode(media::DecoderBuffer::CreateEOSBuffer(), "eos");
    Offer(1);
    Output(1, 0, MIVO::Pexa::CODEC_BUFFER_FLAG_EOS);
    // The two requests are the frame for pts 0 and, behind it, the closure that carries the end of
    // stream, which is why the client has heard nothing yet.
    RunOn(decoder_thread_, [&] { EXPECT_EQ(factory_->requests.size(), 2u); });
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    Reset();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"eos 2", "reset done"}));
    // The next stream's end of stream follows its own frame, not the old
    // stream's place in the frame factory.
    Decode(40000, "d1");
    Offer(2);
    Output(2, 40000);
    Decode(media::DecoderBuffer::CreateEOSBuffer(), "eos");
    Offer(3);
    Output(3, 0, MIVO::Pexa::CODEC_BUFFER_FLAG_EOS);
    // Four requests are answered here: the frame and closure from before the reset, which cause no
    // event, then the frame for 40000 and the new closure, which do.
    Answer();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"d1 0", "frame 40000", "eos 0"}));
}

TEST_F(VideoDecoderTest, EndOfStreamRightAfterAResetEndsAtOnceAfterThePendingFrames)
{
    Run();
    Reset();
    Decode(40000, "d1");
    Offer(1);
    Output(1, 40000);  // held in the frame factory
    EXPECT_EQ(Journal()->Count("flush"), 1);
    Reset();
    Decode(media::DecoderBuffer::CreateEOSBuffer(), "eos");
    // The flushed codec never sees the end of stream, and no codec
    // notification is needed for it to end; its callback is behind the
    // frame factory's pending requests.
    EXPECT_EQ(Journal()->Count("queue") - Journal()->Count("queue 0") - Journal()->Count("queue 1"), 0);
    // The end of stream is missing from this list because its closure sits behind the held frame
    // for 40000.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"reset done", "d1 0", "reset done"}));
    Decode(80000, "d2");  // after the drained codec: flushed again, held until a slot comes
    RunOn(decoder_thread_, [&] { EXPECT_EQ(factory_->requests.size(), 2u); });
    // The frame for 40000 belongs to the time before the second reset and is dropped, so the
    // closure's "eos 0" is the one event left.
    Answer();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"eos 0"});
}

TEST_F(VideoDecoderTest, FirstDecodeFailsWithoutACodecAndLaterOnesAtOnce)
{
    struct Case {
        const char* name;
        bool gives_owner;
        bool refuse;
        bool emulator;
    } cases[] = {
        {"no texture owner", false, false, false},
        {"codec refused", true, true, false},
        {"emulator", true, false, true},
    };
    for (const Case& c : cases) {
        web_view_test::KitLog log;
        refuse_ = c.refuse;
        real_factory_ = c.emulator;
        if (c.emulator) web_view_test::SetParam("const.product.model", "emulator");
        Make(c.gives_owner);
        ASSERT_EQ(Initialize(Config()), media::kDecoderOk);
        Decode(0, "d0");
        Decode(40000, "d1");
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return events_.size() == 2;
        })) << c.name;
        EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"d0 1", "d1 1"})) << c.name;
        // No polling is needed here: once the decoder has failed, a decode is answered by the time
        // the round trip in TakeEvents is over.
        Decode(80000, "d2");
        EXPECT_EQ(TakeEvents(), std::vector<std::string>{"d2 1"}) << c.name;
        // Without a texture owner the failure comes before a codec could be configured, so the
        // message is expected exactly where gives_owner is true.
        EXPECT_EQ(log.Has(logging::LOGGING_ERROR, "MivoVideoDecoder::OnCodecConfigured codec is null"), c.gives_owner)
            << c.name;
        Destroy();
        if (c.emulator) web_view_test::ClearParam("const.product.model");
    }
}

TEST_F(VideoDecoderTest, CodecErrorsAndFailedFramesEndInTheErrorState)
{
    Run();
    Output(0, 0);
    Answer(/*fail=*/true);
    Decode(40000, "d1");
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"d1 1"});
    // The codec went back through the allocator.
    ASSERT_TRUE(WaitFor([&] { return Journal()->Count("release") == 1; }));

    // Dropping the old journal makes CodecStarted wait for the second codec; otherwise the first
    // one's "start" would satisfy it at once.
    journal_.reset();
    Run();
    Journal()->SetAnswer("queue", 1);
    Decode(40000, "d1");
    Decode(80000, "d2");
    // One slot is enough to fail both: queueing d1 is refused, and d2 fails with it without having
    // a slot of its own.
    Offer(1);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"d1 1", "d2 1"}));

    // A codec error after the end of stream went in: the codec announces
    // nothing more, and the end of stream fails instead of waiting.
    journal_.reset();
    Run();
    Decode(media::DecoderBuffer::CreateEOSBuffer(), "eos");
    Offer(1);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    ASSERT_TRUE(Journal()->Error(-1));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return !events_.empty();
    }));
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"eos 1"});
}

TEST_F(VideoDecoderTest, DestructionWhileTheCodecIsMadeReleasesTheLateCodec)
{
    HoldCreation();
    Make();
    ASSERT_EQ(Initialize(Config()), media::kDecoderOk);
    Decode(0, "d0");
    ASSERT_TRUE(WaitFor([&] { return factory_->bundle_ != nullptr; }));
    Destroy();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"d0 2"});
    // The factory gets to build its codec only now, when no decoder is left to take it. The codec
    // has to be released and destroyed without ever having been started.
    ReleaseCreation();
    ASSERT_TRUE(WaitFor([&] {
        auto journal = Journal();
        return journal && journal->Count("destroyed") == 1;
    }));
    EXPECT_EQ(Journal()->Count("release"), 1);
    // Through the allocator, on the thread that made it.
    EXPECT_EQ(Journal()->ThreadOf("release"), factory_thread_);
    EXPECT_EQ(Journal()->Count("start"), 0);
}

TEST_F(VideoDecoderTest, DestructionReleasesTheRunningCodecOnceAndAbortsPendingDecodes)
{
    Run();
    Decode(40000, "d1");
    Decode(media::DecoderBuffer::CreateEOSBuffer(), "eos");
    // This frame is never answered: it is still waiting when the decoder goes, so just the two
    // aborted decodes show up as events.
    Output(0, 0);
    Destroy();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"d1 2", "eos 2"}));
    ASSERT_TRUE(WaitFor([&] { return Journal()->Count("destroyed") == 1; }));
    EXPECT_EQ(Journal()->Count("release"), 1);
    EXPECT_EQ(Journal()->ThreadOf("release"), factory_thread_);
}

// Each limit is tried from both sides: 3840x2160 matches for H.264, while one pixel more, 3841,
// does not. HEVC matches at 3840x2160 but not turned to 2160x3840.
TEST(SupportedConfigsTest, H264BothWaysHevcLandscapeOnlyNothingElse)
{
    struct Case {
        media::VideoCodecProfile profile;
        int width, height;
        bool supported;
    } cases[] = {
        {media::H264PROFILE_BASELINE, 3840, 2160, true},
        {media::H264PROFILE_MAX, 2160, 3840, true},
        {media::H264PROFILE_HIGH, 3841, 2160, false},
        {media::HEVCPROFILE_MAIN, 3840, 2160, true},
        {media::HEVCPROFILE_MAX, 1920, 1080, true},
        {media::HEVCPROFILE_MAIN, 2160, 3840, false},
        // Profiles the codec bridge cannot make are not advertised.
        {media::DOLBYVISION_PROFILE4, 1920, 1080, false},
        {media::AV1PROFILE_PROFILE_MAIN, 1920, 1080, false},
        {media::DOLBYVISION_PROFILE9, 2160, 3840, false},
        {static_cast<media::VideoCodecProfile>(12), 640, 360, false},
    };
    const media::SupportedVideoDecoderConfigs& configs = media::MivoVideoDecoder::GetSupportedConfigs();
    EXPECT_EQ(&configs, &media::MivoVideoDecoder::GetSupportedConfigs());
    for (const Case& c : cases) {
        for (bool encrypted : {false, true}) {
            // The codec stays H.264 even for the HEVC profiles, so the outcome rests on profile
            // and size. Each case runs clear and encrypted and expects the same answer for both.
            media::VideoDecoderConfig config(media::kCodecH264Video, c.profile, gfx::Size(c.width, c.height),
                                             gfx::Rect(0, 0, c.width, c.height), gfx::Size(c.width, c.height),
                                             encrypted);
            bool matched = false;
            for (const auto& supported : configs) matched = matched || supported.Matches(config);
            EXPECT_EQ(matched, c.supported) << c.profile << " " << c.width << "x" << c.height;
        }
    }
}

}  // namespace

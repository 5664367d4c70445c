// The GPU service's decode path below the decoder: the codec bridge over a
// scripted platform codec, the codec wrapper and its output buffers, the
// latching of buffers into a texture owner, and the codec allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "base/feature_list.h"
#include "base/synchronization.h"
#include "base/task.h"
#include "base/threading/scoped_blocking_call.h"
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"
#include "port/media/base/mivo/mivo_media_decoder_bridge_impl.h"
#include "port/media/gpu/mivo/codec_allocator.h"
#include "port/media/gpu/mivo/codec_buffer_wait_coordinator.h"
#include "port/media/gpu/mivo/codec_image.h"
#include "port/media/gpu/mivo/codec_output_buffer_renderer.h"
#include "port/media/gpu/mivo/codec_surface_bundle.h"
#include "port/media/gpu/mivo/codec_wrapper.h"
#include "support/gpu_decode_support.h"
#include "support/kit_log.h"
#include "support/scripted_codec.h"
#include "support/test_root.h"

namespace {

// Checks each layer of the decode path by scripting the layer below it and comparing what comes
// out. Codec tests put slots, outputs and errors into a CodecJournal, let the notifications reach
// the decoder thread, then compare the calls the codec got, in order, with an exact list.
// BridgeTest drives the bridge directly, and WrapperTest moves that same bridge into a
// CodecWrapper. LatchTest adds a GPU thread and a fake texture owner that counts latches, and
// AllocatorTest checks on which thread codecs are made and released. The matrix tests at the end
// are plain calculations without threads.
const std::string& g_root = web_view_test::Root();

using media::CodecWrapper;
using media::MediaCodecDecoderBridgeImpl;
using web_view_test::CodecJournal;

using web_view_test::FakeTextureOwner;
using web_view_test::RunOn;

// A bridge over a scripted codec, configured and started on the decoder
// thread, with slots offered from the test's (foreign) thread.
class BridgeTest : public ::testing::Test {
protected:
    // The journal is cleared last, so the lists in the tests start after creation, configuration
    // and start. The 16 given to it is the size of an input slot in bytes.
    void SetUp() override
    {
        decoder_.Start();
        journal_ = std::make_shared<CodecJournal>(16);
        bridge_ = MakeBridge(journal_);
        ASSERT_TRUE(bridge_ && bridge_->created());
        RunOn(decoder_, [&] {
            bridge_->ConfigureBridgeDecoder({640, 360}, base::GetCurrentTaskRunner());
            bridge_->StartBridgeDecoder();
        });
        journal_->ClearCalls();
    }
    void TearDown() override
    {
        // The bridge is null here when a test released it or a wrapper took it over. Otherwise it
        // is destroyed on the thread it was configured on, while that thread still runs.
        if (bridge_) RunOn(decoder_, [&] { bridge_.reset(); });
        decoder_.Stop();
    }
    // The counter is atomic because the test thread reads it while notifications may raise it from
    // another thread. Codec 1 is created as video/avc, 8 as video/hevc.
    std::unique_ptr<MediaCodecDecoderBridgeImpl> MakeBridge(std::shared_ptr<CodecJournal> journal, int codec = 1)
    {
        media::CodecCreationConfig config;
        config.codec = codec;
        config.on_buffers_available = [this] { ++buffers_available_; };
        return MediaCodecDecoderBridgeImpl::CreateWithAdapter(config, web_view_test::MakeScriptedCodec(journal));
    }
    // Notifications hop to the decoder thread; this waits for them.
    void Settle() { RunOn(decoder_, [] {}); }
    // Queues on the decoder thread and hands back the bridge's answer: 0 for queued, 1 for an
    // error or an input too large, 2 for no slot at the moment.
    int32_t Queue(const std::vector<uint8_t>& data, int64_t pts)
    {
        return RunOn(decoder_, [&] { return bridge_->QueueInputBuffer(data.data(), data.size(), pts); });
    }

    base::Thread decoder_{"decoder"};
    std::shared_ptr<CodecJournal> journal_;
    std::unique_ptr<MediaCodecDecoderBridgeImpl> bridge_;
    std::atomic<int> buffers_available_{0};
};

// The first input carries flag 8 and later ones 0, even the first one after a flush. The flush
// also starts the codec again, which is why "start" follows "flush" in the list.
TEST_F(BridgeTest, FirstInputCarriesCodecDataFlagOnlyOnceAlsoAcrossFlush)
{
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(journal_->OfferInput(i));
    Settle();
    EXPECT_EQ(buffers_available_, 3);
    EXPECT_EQ(Queue({1, 2, 3}, 100), 0);
    EXPECT_EQ(journal_->SlotBytes(0, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Queue({4}, 200), 0);
    RunOn(decoder_, [&] { EXPECT_EQ(bridge_->FlushBridgeDecoder(), 0); });
    // Slot 2 was offered before the flush and never filled. The flush forgets it, so the next
    // input must land in the newly offered slot 3.
    journal_->OfferInput(3);
    Settle();
    EXPECT_EQ(Queue({5, 6}, 300), 0);
    EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"queue 0 pts=100 size=3 flags=8", "queue 1 pts=200 size=1 flags=0",
                                                           "flush", "start", "queue 3 pts=300 size=2 flags=0"}));
}

TEST_F(BridgeTest, InputLargerThanTheSlotIsRefusedNotCut)
{
    web_view_test::KitLog log;
    journal_->OfferInput(0);
    Settle();
    // 17 bytes for a slot of 16: one byte too many is enough for a refusal.
    std::vector<uint8_t> large(journal_->slot_capacity() + 1, 9);
    EXPECT_EQ(Queue(large, 0), 1);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "MediaCodecDecoderBridgeImpl::QueueInputBuffer input larger than buffer"));
    EXPECT_EQ(journal_->Count("queue"), 0);
    // The slot is still free: an input that fits goes into it whole.
    std::vector<uint8_t> fits(journal_->slot_capacity(), 7);
    EXPECT_EQ(Queue(fits, 0), 0);
    // Flag 8 is still there, so the refused input did not use up the mark of the first input.
    EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"queue 0 pts=0 size=16 flags=8"}));
}

TEST_F(BridgeTest, EndOfStreamNeedsAStartedCodecAndAFreeSlot)
{
    RunOn(decoder_, [&] { EXPECT_EQ(bridge_->QueueInputBufferEOS(), 2); });  // no free slot
    journal_->OfferInput(2);
    Settle();
    RunOn(decoder_, [&] {
        EXPECT_EQ(bridge_->QueueInputBufferEOS(), 0);
        journal_->OfferInput(1);  // on the decoder thread: queued at once
        // Slot 1 is free at this point, so the answer 2 can't come from a lack of slots.
        EXPECT_EQ(bridge_->QueueInputBufferEOS(), 2);  // the end of stream stopped it
    });
    EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"queue 2 pts=0 size=0 flags=1"}));
}

// A foreign thread's notifications are posted to the decoder thread, so some can still be queued
// when a flush runs. They speak of buffers from before the flush and must not be used after it.
TEST_F(BridgeTest, NotificationsPostedBeforeAFlushAreDroppedLaterOnesKept)
{
    RunOn(decoder_, [&] {
        // Posted to this thread, so they run behind the flush below.
        std::thread([&] { journal_->Output(0, 10); journal_->OfferInput(0); }).join();
        EXPECT_EQ(bridge_->FlushBridgeDecoder(), 0);
    });
    // Announced after the flush, so it survives. The dequeues below get index 1 and then 2 for
    // nothing more, which shows that output 0 was not kept.
    journal_->Output(1, 20);
    Settle();
    RunOn(decoder_, [&] {
        int64_t pts = -1;
        int32_t index = -1;
        bool eos = true;
        EXPECT_EQ(bridge_->DequeueOutputBuffer(pts, index, eos), 0);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(pts, 20);
        EXPECT_FALSE(eos);
        EXPECT_EQ(bridge_->DequeueOutputBuffer(pts, index, eos), 2);
        EXPECT_EQ(bridge_->QueueInputBuffer(nullptr, 0, 0), 2);  // the early slot was dropped
    });
}

// The codec's own answer to the flush, 3, goes through to the caller. After that, dequeuing gives
// 2 although output 0 had been announced before the flush.
TEST_F(BridgeTest, FailedFlushKeepsAnsweringTryAgainAndAnErrorAnswersOne)
{
    journal_->SetAnswer("flush", 3);
    journal_->Output(0, 10);
    Settle();
    RunOn(decoder_, [&] {
        EXPECT_EQ(bridge_->FlushBridgeDecoder(), 3);
        int64_t pts;
        int32_t index;
        bool eos;
        EXPECT_EQ(bridge_->DequeueOutputBuffer(pts, index, eos), 2);
    });
    // No Settle is needed: the error is posted first, so the block below runs behind it. From then
    // on the error's 1 replaces the try-again answer for input, end of stream and output alike.
    journal_->Error(-5);
    RunOn(decoder_, [&] {
        int64_t pts;
        int32_t index;
        bool eos;
        EXPECT_EQ(bridge_->DequeueOutputBuffer(pts, index, eos), 1);
        EXPECT_EQ(bridge_->QueueInputBuffer(nullptr, 0, 0), 1);
        EXPECT_EQ(bridge_->QueueInputBufferEOS(), 1);
    });
}

// An explicit release followed by destruction must reach the codec as one release, and the adapter
// must be destroyed once.
TEST_F(BridgeTest, ReleasedBridgeReleasesItsCodecOnceAtDestruction)
{
    RunOn(decoder_, [&] {
        bridge_->ReleaseBridgeDecoder();
        bridge_.reset();
    });
    EXPECT_EQ(journal_->Count("release"), 1);
    EXPECT_EQ(journal_->Count("destroyed"), 1);

    // An unreleased bridge releases at destruction.
    auto journal = std::make_shared<CodecJournal>();
    MakeBridge(journal).reset();
    EXPECT_EQ(journal->Count("release"), 1);
}

// There are two kinds of failure. A codec number without a known type, such as 7, gives no bridge
// at all; the other failures give a bridge whose created() is false, so callers have to check
// both.
TEST(BridgeCreationTest, EveryFailedStepLeavesABridgeWithoutCodec)
{
    struct Case {
        const char* name;
        int codec;
        bool closure;
        bool adapter;
        const char* failing;  // scripted answer 1
        bool bridge;
        bool created;
        const char* mime;
    } cases[] = {
        {"h264", 1, true, true, nullptr, true, true, "create video/avc"},
        {"hevc", 8, true, true, nullptr, true, true, "create video/hevc"},
        {"vp9", 7, true, true, nullptr, false, false, nullptr},
        {"no closure", 1, false, true, nullptr, true, false, nullptr},
        {"no adapter", 1, true, false, nullptr, true, false, nullptr},
        {"create refused", 1, true, true, "create", true, false, "create video/avc"},
        {"register refused", 8, true, true, "register", true, false, "create video/hevc"},
    };
    for (const Case& c : cases) {
        auto journal = std::make_shared<CodecJournal>();
        if (c.failing) journal->SetAnswer(c.failing, 1);
        media::CodecCreationConfig config;
        config.codec = c.codec;
        if (c.closure) config.on_buffers_available = [] {};
        auto bridge = MediaCodecDecoderBridgeImpl::CreateWithAdapter(
            config, c.adapter ? web_view_test::MakeScriptedCodec(journal) : nullptr);
        EXPECT_EQ(bridge != nullptr, c.bridge) << c.name;
        if (bridge) EXPECT_EQ(bridge->created(), c.created) << c.name;
        // A refused creation still counts as a call, and a refused registration comes after a
        // creation that worked. Without a closure or an adapter, or with an unknown type, the
        // codec is never asked.
        EXPECT_EQ(journal->Count("create"), c.mime ? 1 : 0) << c.name;
        if (c.mime) EXPECT_EQ(journal->Calls().front(), c.mime) << c.name;
    }
}

TEST(BridgeCreationTest, OnlyTheExactEmulatorModelGetsNoBridge)
{
    media::CodecCreationConfig config;
    config.codec = 1;
    config.on_buffers_available = [] {};
    web_view_test::SetParam("const.product.model", "emulator");
    EXPECT_EQ(MediaCodecDecoderBridgeImpl::CreateVideoDecoder(config), nullptr);
    // This value merely begins with the refused one, so a comparison by prefix would fail here.
    web_view_test::SetParam("const.product.model", "emulator2");
    auto bridge = MediaCodecDecoderBridgeImpl::CreateVideoDecoder(config);
    EXPECT_NE(bridge, nullptr);
    // Cleared so that later tests don't see the model set here.
    web_view_test::ClearParam("const.product.model");
}

// A wrapper over a started bridge; the decoder thread is the release
// sequence.
class WrapperTest : public BridgeTest {
protected:
    // The bridge moves into the wrapper, so bridge_ is null from here on and the base class leaves
    // it alone at the end.
    void SetUp() override
    {
        BridgeTest::SetUp();
        media::CodecSurfacePair pair;
        pair.codec = std::move(bridge_);
        wrapper_ = std::make_unique<CodecWrapper>(std::move(pair), decoder_.task_runner());
    }
    void TearDown() override
    {
        // The wrapper has to go before the base TearDown, which stops the thread this runs on.
        RunOn(decoder_, [&] { wrapper_.reset(); });
        BridgeTest::TearDown();
    }
    // Dequeues on the decoder thread.
    int32_t Dequeue(int64_t* pts, bool* eos, std::unique_ptr<media::CodecOutputBuffer>* buffer)
    {
        return RunOn(decoder_, [&] { return wrapper_->DequeueOutputBuffer(pts, eos, buffer); });
    }
    // Announces one output and dequeues it. Time and end flag start with wrong values, so the
    // checks fail if the wrapper leaves them unwritten.
    std::unique_ptr<media::CodecOutputBuffer> Frame(uint32_t index, int64_t pts)
    {
        journal_->Output(index, pts);
        Settle();
        int64_t got_pts = -1;
        bool eos = true;
        std::unique_ptr<media::CodecOutputBuffer> buffer;
        EXPECT_EQ(Dequeue(&got_pts, &eos, &buffer), 0);
        EXPECT_EQ(got_pts, pts);
        EXPECT_FALSE(eos);
        return buffer;
    }
    std::unique_ptr<CodecWrapper> wrapper_;
};

// Ids don't restart after a flush: 0 and 1 before it, 2 after it. A handle from before the flush
// can therefore never be mistaken for a newer buffer, even if the codec uses the same index again.
TEST_F(WrapperTest, IdsCountUpAcrossFlushesAndFlushedBuffersReturnNothing)
{
    auto first = Frame(0, 10);
    auto second = Frame(1, 20);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id(), 0);
    EXPECT_EQ(second->id(), 1);
    EXPECT_EQ(first->width(), 640);
    EXPECT_EQ(first->color_space(), gfx::ColorSpace::CreateSRGB());
    RunOn(decoder_, [&] { EXPECT_TRUE(wrapper_->Flush()); EXPECT_TRUE(wrapper_->IsFlushed()); });
    auto third = Frame(2, 30);
    EXPECT_EQ(third->id(), 2);
    journal_->ClearCalls();
    RunOn(decoder_, [&] {
        EXPECT_FALSE(first->ReleaseToSurface());  // the flush took it back
        second.reset();
        third.reset();
    });
    // Three handles went away but one buffer went back: the two from before the flush had nothing
    // left to return.
    EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"return 2 render=0"}));
}

// The first round starts with a wrapper that was never fed, the second with the drained one that
// the first round left. No input slot is ever offered, so the bridge would answer 2; the 0 shows
// that the wrapper ends the stream by itself.
TEST_F(WrapperTest, EndOfStreamAfterAFlushOrDrainNeverReachesTheCodec)
{
    auto eos = media::DecoderBuffer::CreateEOSBuffer();
    for (int round = 0; round < 2; ++round) {  // flushed, then drained
        RunOn(decoder_, [&] {
            EXPECT_EQ(wrapper_->QueueInputBuffer(*eos), 0);
            EXPECT_TRUE(wrapper_->IsDraining());
        });
        int64_t pts = 0;
        bool end = false;
        std::unique_ptr<media::CodecOutputBuffer> buffer;
        EXPECT_EQ(Dequeue(&pts, &end, &buffer), 0);
        EXPECT_TRUE(end);
        EXPECT_EQ(buffer, nullptr);
        RunOn(decoder_, [&] { EXPECT_TRUE(wrapper_->IsDrained()); });
    }
    EXPECT_EQ(journal_->Count("queue"), 0);
}

TEST_F(WrapperTest, EndOfStreamOutputIsGivenBackNotHandedOut)
{
    journal_->OfferInput(0);
    journal_->OfferInput(1);
    Settle();
    auto data = media::DecoderBuffer::CopyFrom(reinterpret_cast<const uint8_t*>("ab"), 2);
    data->set_timestamp(base::TimeDelta::FromMicroseconds(33));
    RunOn(decoder_, [&] {
        // Real data takes the wrapper out of its flushed state. The end of stream behind it must
        // therefore go to the codec, which then answers with an output of its own.
        EXPECT_EQ(wrapper_->QueueInputBuffer(*data), 0);
        EXPECT_EQ(wrapper_->QueueInputBuffer(*media::DecoderBuffer::CreateEOSBuffer()), 0);
        EXPECT_TRUE(wrapper_->IsDraining());
    });
    // The output that marks the end still occupies buffer 3. The wrapper returns it unrendered and
    // the caller gets the end flag with a null buffer.
    journal_->Output(3, 0, MIVO::Pexa::CODEC_BUFFER_FLAG_EOS);
    Settle();
    int64_t pts = 0;
    bool end = false;
    std::unique_ptr<media::CodecOutputBuffer> buffer;
    EXPECT_EQ(Dequeue(&pts, &end, &buffer), 0);
    EXPECT_TRUE(end);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"queue 0 pts=33 size=2 flags=8", "queue 1 pts=0 size=0 flags=1",
                                                           "return 3 render=0"}));
}

// Buffers go back to the codec on the release sequence, here the decoder thread. A handle
// destroyed on that thread returns its buffer directly, and one destroyed elsewhere has to post
// the return.
TEST_F(WrapperTest, ForeignThreadDestructionPostsOneReleaseSequenceDestructionReturnsAtOnce)
{
    auto foreign = Frame(0, 10);
    auto local = Frame(1, 20);
    journal_->ClearCalls();
    RunOn(decoder_, [&] {
        // Destroyed elsewhere while this thread is busy: nothing returned yet.
        std::thread([&] { foreign.reset(); }).join();
        // The join shows that the destructor has finished, so a count of 0 means the return is
        // waiting behind this block and not that it has yet to be asked for.
        EXPECT_EQ(journal_->Count("return"), 0);
        local.reset();
        EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"return 1 render=0"}));
    });
    Settle();
    // The handle destroyed first returns last, because its posted task had to wait for the thread.
    EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"return 1 render=0", "return 0 render=0"}));
}

// A good answer is used with negative sides raised to 0, so -4x720 becomes 0x720. A failed read
// ignores the codec's numbers: 1280x720 with answer 1 gives the configured 640x360 and an error
// line.
TEST_F(WrapperTest, SizeComesFromTheOutputFormatOrTheConfiguredSize)
{
    struct Case {
        int32_t answer, width, height;
        int32_t want_width, want_height;
    } cases[] = {{0, 640, 368, 640, 368}, {0, -4, 720, 0, 720}, {1, 1280, 720, 640, 360}};
    uint32_t index = 0;
    for (const Case& c : cases) {
        journal_->SetAnswer("read_format", c.answer);
        journal_->SetFormat(c.width, c.height);
        web_view_test::KitLog log;
        auto buffer = Frame(index++, 1);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), c.want_width);
        EXPECT_EQ(buffer->height(), c.want_height);
        EXPECT_EQ(log.Has(logging::LOGGING_ERROR, "CodecWrapperImpl::GetOutputFormatBridgeDecoder failed."), c.answer != 0);
        RunOn(decoder_, [&] { buffer.reset(); });
    }
}

// A size change holds from its place among the outputs, not from the moment the codec reports it.
// Taking the codec's current format at dequeue would give output 0 a size of 1280x720.
TEST_F(WrapperTest, BuffersAnnouncedBeforeAFormatChangeKeepTheirSize)
{
    // The codec reads back the new size while an output announced before
    // the change still waits to be dequeued: that one keeps the old size.
    ASSERT_TRUE(journal_->Output(0, 10));
    ASSERT_TRUE(journal_->StreamChanged(1280, 720));
    ASSERT_TRUE(journal_->Output(1, 20));
    Settle();
    // Outputs come in the order announced: the one with time 10 was ahead of the change, the one
    // with time 20 behind it.
    for (auto want : {gfx::Size(640, 360), gfx::Size(1280, 720)}) {
        int64_t pts = -1;
        bool eos = true;
        std::unique_ptr<media::CodecOutputBuffer> buffer;
        ASSERT_EQ(Dequeue(&pts, &eos, &buffer), 0);
        EXPECT_EQ(gfx::Size(buffer->width(), buffer->height()), want) << "pts " << pts;
        RunOn(decoder_, [&] { buffer.reset(); });
    }
    // With no change pending, the codec's own answer holds.
    journal_->SetFormat(1280, 736);
    auto later = Frame(2, 30);
    ASSERT_TRUE(later);
    EXPECT_EQ(gfx::Size(later->width(), later->height()), gfx::Size(1280, 736));
    RunOn(decoder_, [&] { later.reset(); });
}

// Each buffer may go back to the codec once. Rendering already gives one back, so a second render,
// a discard or the end of the handle must not return it again.
TEST_F(WrapperTest, RenderedBufferIsNotGivenBackAgainEvenWhenItsIdIsGone)
{
    auto rendered = Frame(0, 10);
    auto stale = Frame(1, 20);
    journal_->ClearCalls();
    RunOn(decoder_, [&] {
        EXPECT_TRUE(rendered->ReleaseToSurface());
        EXPECT_FALSE(rendered->ReleaseToSurface());
        wrapper_->DiscardAllOutputBuffers();
        EXPECT_FALSE(wrapper_->HasUnreleasedBuffers());
        EXPECT_FALSE(stale->ReleaseToSurface());
        rendered.reset();
        stale.reset();
    });
    // Two entries for two buffers: 0 rendered once, 1 back unrendered. The refused calls and the
    // ends of both handles added nothing.
    EXPECT_EQ(journal_->Calls(), (std::vector<std::string>{"return 0 render=1", "return 1 render=0"}));
}

// Once the codec is taken out, the wrapper's old handles have no claim on it, since its new holder
// decides what happens to the buffers. They refuse to render and return nothing when destroyed.
TEST_F(WrapperTest, TakenCodecLeavesOldBuffersNothingToReturn)
{
    auto held = Frame(0, 10);
    auto kept = Frame(1, 20);
    RunOn(decoder_, [&] {
        media::CodecSurfacePair pair = wrapper_->TakeCodecAndBundle();
        ASSERT_NE(pair.codec, nullptr);
        // The codec can be taken once; a second call gives an empty pair.
        EXPECT_EQ(wrapper_->TakeCodecAndBundle().codec, nullptr);
        journal_->ClearCalls();
        EXPECT_FALSE(held->ReleaseToSurface());
        kept.reset();
        EXPECT_EQ(journal_->Count("return"), 0);
        // The taken codec now ends with its bridge, which is where the one release below comes
        // from.
        pair.codec.reset();
    });
    EXPECT_EQ(journal_->Count("release"), 1);
}

// An error from the codec shows up at the next queue call, which gives 1 and puts the wrapper in
// its error state. Handles already given out can't render from then on.
TEST_F(WrapperTest, QueueErrorMovesToTheErrorState)
{
    auto buffer = Frame(0, 10);
    journal_->Error(1);
    Settle();
    auto data = media::DecoderBuffer::CopyFrom(reinterpret_cast<const uint8_t*>("x"), 1);
    RunOn(decoder_, [&] {
        EXPECT_EQ(wrapper_->QueueInputBuffer(*data), 1);
        EXPECT_FALSE(wrapper_->IsFlushed());
        journal_->ClearCalls();
        EXPECT_FALSE(buffer->ReleaseToSurface());  // refused in the error state
    });
    EXPECT_EQ(journal_->Count("return"), 0);
}

// Latching: a coordinator over a fake texture owner on the GPU thread.
class LatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gpu_.Start();
        // With true, the fake owner binds its texture on each update; one of the tests below also
        // needs an owner that does not.
        owner_ = std::make_shared<FakeTextureOwner>(true, gpu_.task_runner());
    }
    void TearDown() override
    {
        // The feature list is shared by the whole process, so a trial value set here would
        // otherwise reach later tests.
        base::FeatureList::InitFromCommandLine("", "");
        gpu_.Stop();
    }
    // The coordinator is made on the GPU thread. It shares lock_ with the renderers and images of
    // these tests, so that all of them work under the same lock.
    std::shared_ptr<media::CodecBufferWaitCoordinator> MakeCoordinator(std::shared_ptr<FakeTextureOwner> owner)
    {
        return RunOn(gpu_, [&] { return std::make_shared<media::CodecBufferWaitCoordinator>(owner, lock_); });
    }

    base::Thread gpu_{"gpu_main"};
    std::shared_ptr<FakeTextureOwner> owner_;
    std::shared_ptr<base::RefCountedLock> lock_ = std::make_shared<base::RefCountedLock>();
};

// The trial value is a number of milliseconds held between 0 and 20: 12 stays 12, 50 becomes 20
// and -1 becomes 0. Without a value, or with one that is no number, the wait is 5.
TEST_F(LatchTest, MaximumWaitComesFromTheFieldTrialClamped)
{
    struct Case {
        const char* features;
        int64_t ms;
    } cases[] = {{"", 5}, {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/12", 12},
                 {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/50", 20},
                 {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/-1", 0},
                 {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/ten", 5}};
    for (const Case& c : cases) {
        base::FeatureList::InitFromCommandLine(c.features, "");
        EXPECT_EQ(MakeCoordinator(owner_)->max_wait().InMilliseconds(), c.ms) << c.features;
    }
}

// The lower limits lie just under the wait itself, 4 for 5 ms and 19 for 20 ms, to allow for
// rounding; the upper ones leave room for a busy machine. With a wait of 0 the time-out is logged
// in its "Deferred" form.
TEST_F(LatchTest, WaitIsBoundedAndASignalEndsItEarly)
{
    struct Case {
        const char* features;
        int signal_after_ms;  // < 0: never
        int min_ms, max_ms;
        const char* line_start;  // null: no time-out line
    } cases[] = {
        {"", -1, 4, 200, "WaitForFrameAvailable() timed out, elapsed: "},
        {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/50", -1, 19, 300,
         "WaitForFrameAvailable() timed out, elapsed: "},
        {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/-1", -1, 0, 100,
         "Deferred WaitForFrameAvailable() timed out, elapsed: "},
        {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/20", 1, 0, 15, nullptr},
    };
    for (const Case& c : cases) {
        base::FeatureList::InitFromCommandLine(c.features, "");
        auto coordinator = MakeCoordinator(owner_);
        web_view_test::KitLog log;
        // Marks a frame as released to the owner and not yet arrived, which is what the wait needs
        // to have something to wait for.
        coordinator->MarkReleaseTime();
        EXPECT_TRUE(coordinator->IsExpectingFrame());
        std::thread producer;
        if (c.signal_after_ms >= 0) {
            producer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.signal_after_ms));
                owner_->frame_available();
            });
        }
        auto start = std::chrono::steady_clock::now();
        coordinator->WaitForFrameAvailable();
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (producer.joinable()) producer.join();
        // The expectation ends on a time-out as well as on a signal; otherwise a single lost
        // signal would hold up all later frames.
        EXPECT_FALSE(coordinator->IsExpectingFrame());
        EXPECT_GE(took.count(), c.min_ms) << c.features;
        EXPECT_LE(took.count(), c.max_ms) << c.features;
        bool timed_out = false;
        for (const auto& line : log.Lines()) {
            // Matches the start of the line only. The plain form also occurs inside the "Deferred"
            // one, so a search anywhere in the text would take one for the other.
            if (line.severity == logging::LOGGING_ERROR && c.line_start && line.text.rfind(c.line_start, 0) == 0) {
                timed_out = true;
            }
        }
        EXPECT_EQ(timed_out, c.line_start != nullptr) << c.features;
    }
}

// The owner can hold one frame that is released but not latched. A further back-buffer release is
// refused until then, while a front-buffer request first latches the waiting frame to make room
// for its own.
TEST_F(LatchTest, OneReleasedFrameAtATimeAndFrontBufferLatchesTheEarlierFirst)
{
    auto journal = std::make_shared<CodecJournal>();
    base::Thread decoder("decoder");
    decoder.Start();
    media::CodecCreationConfig config;
    config.codec = 1;
    config.on_buffers_available = [] {};
    auto bridge = MediaCodecDecoderBridgeImpl::CreateWithAdapter(config, web_view_test::MakeScriptedCodec(journal));
    RunOn(decoder, [&] { bridge->ConfigureBridgeDecoder({640, 360}, base::GetCurrentTaskRunner()); });
    media::CodecSurfacePair pair;
    pair.codec = std::move(bridge);
    auto wrapper = std::make_unique<CodecWrapper>(std::move(pair), decoder.task_runner());
    // The output is announced before the block is posted, so it has reached the bridge by the time
    // the dequeue runs on the decoder thread.
    auto take = [&](uint32_t index) {
        journal->Output(index, index);
        return RunOn(decoder, [&] {
            int64_t pts;
            bool eos;
            std::unique_ptr<media::CodecOutputBuffer> buffer;
            wrapper->DequeueOutputBuffer(&pts, &eos, &buffer);
            return buffer;
        });
    };
    auto coordinator = MakeCoordinator(owner_);
    media::CodecOutputBufferRenderer first(take(0), coordinator, lock_);
    media::CodecOutputBufferRenderer second(take(1), coordinator, lock_);
    media::CodecOutputBufferRenderer third(take(2), coordinator, lock_);
    journal->ClearCalls();
    RunOn(gpu_, [&] {
        EXPECT_TRUE(first.RenderToTextureOwnerBackBuffer());
        EXPECT_TRUE(first.RenderToTextureOwnerBackBuffer());  // once in the back buffer, no new release
        EXPECT_FALSE(second.RenderToTextureOwnerBackBuffer());  // the first is not latched yet
        // A refusal for lack of room is not final: the buffer stays in the codec and the same call
        // succeeds after the first frame is latched.
        EXPECT_EQ(second.phase(), media::CodecOutputBufferRenderer::Phase::kInCodec);
        owner_->frame_available();
        // In the back buffer: no release, one latch.
        EXPECT_TRUE(first.RenderToTextureOwnerFrontBuffer(0, 0));
        // The count stays at 1 through the repeated call below, so asking again for a picture
        // already in front is harmless.
        EXPECT_EQ(owner_->updates, 1);
        EXPECT_TRUE(first.RenderToTextureOwnerFrontBuffer(0, 0));  // final: nothing more
        EXPECT_EQ(owner_->updates, 1);
        EXPECT_TRUE(second.RenderToTextureOwnerBackBuffer());
        owner_->frame_available();
        owner_->frame_available();
        // Latches the second frame, releases and latches its own.
        EXPECT_TRUE(third.RenderToTextureOwnerFrontBuffer(1, 0));
        EXPECT_EQ(third.phase(), media::CodecOutputBufferRenderer::Phase::kInFrontBuffer);
        // From 1 to 3 in a single call: one update to latch the second frame, one for the third.
        EXPECT_EQ(owner_->updates, 3);
        EXPECT_TRUE(third.texture_image_bound());  // this owner binds on update
        // The second picture was replaced by a later one: it cannot be
        // shown, and latching again would show the third.
        EXPECT_FALSE(second.RenderToTextureOwnerFrontBuffer(0, 0));
        EXPECT_EQ(second.phase(), media::CodecOutputBufferRenderer::Phase::kInvalidated);
        EXPECT_EQ(owner_->updates, 3);
    });
    // Each buffer was released to the owner once, in order. The second was too, although its
    // picture was replaced before it could be shown.
    EXPECT_EQ(journal->Calls(),
              (std::vector<std::string>{"return 0 render=1", "return 1 render=1", "return 2 render=1"}));

    // A buffer the codec took back invalidates its renderer for good; an
    // owner that does not bind on update leaves a non-zero mode unbound.
    auto plain_owner = std::make_shared<FakeTextureOwner>(false, gpu_.task_runner());
    auto plain = MakeCoordinator(plain_owner);
    media::CodecOutputBufferRenderer unbound(take(2), plain, lock_);
    media::CodecOutputBufferRenderer flushed(take(3), plain, lock_);
    // Both renderers above hold buffers from before this flush, so the codec has them back and
    // neither can render any more.
    RunOn(decoder, [&] { wrapper->Flush(); });
    RunOn(gpu_, [&] {
        EXPECT_FALSE(flushed.RenderToTextureOwnerFrontBuffer(1, 0));
        EXPECT_EQ(flushed.phase(), media::CodecOutputBufferRenderer::Phase::kInvalidated);
        // The other way of rendering fails as well, so an invalidated renderer does not recover.
        EXPECT_FALSE(flushed.RenderToTextureOwnerBackBuffer());
    });
    media::CodecOutputBufferRenderer fresh(take(0), plain, lock_);
    RunOn(gpu_, [&] {
        EXPECT_TRUE(fresh.RenderToTextureOwnerFrontBuffer(1, 0));
        EXPECT_FALSE(fresh.texture_image_bound());
        // The picture is already in front, so this second call with mode 0 only adds the binding
        // that mode 1 left out.
        EXPECT_TRUE(fresh.RenderToTextureOwnerFrontBuffer(0, 0));
        EXPECT_TRUE(fresh.texture_image_bound());
    });
    RunOn(decoder, [&] { wrapper.reset(); });
    (void)unbound;
    decoder.Stop();
}

// An image returns its codec buffer in one of two ways: rendered when it is drawn, or unrendered
// when it goes away undrawn. An undrawn image that kept its buffer would leave the codec one
// short.
TEST_F(LatchTest, CodecImageLatchesWhenDrawnAndGivesAnUndrawnBufferBack)
{
    auto journal = std::make_shared<CodecJournal>();
    base::Thread decoder("decoder");
    decoder.Start();
    media::CodecCreationConfig config;
    config.codec = 1;
    config.on_buffers_available = [] {};
    auto bridge = MediaCodecDecoderBridgeImpl::CreateWithAdapter(config, web_view_test::MakeScriptedCodec(journal));
    RunOn(decoder, [&] { bridge->ConfigureBridgeDecoder({640, 360}, base::GetCurrentTaskRunner()); });
    media::CodecSurfacePair pair;
    pair.codec = std::move(bridge);
    auto wrapper = std::make_unique<CodecWrapper>(std::move(pair), decoder.task_runner());
    auto take = [&](uint32_t index) {
        journal->Output(index, index);
        return RunOn(decoder, [&] {
            int64_t pts;
            bool eos;
            std::unique_ptr<media::CodecOutputBuffer> buffer;
            wrapper->DequeueOutputBuffer(&pts, &eos, &buffer);
            return buffer;
        });
    };
    auto coordinator = MakeCoordinator(owner_);
    std::vector<std::string> order;

    auto drawn = std::make_shared<media::CodecImage>(gfx::Size(640, 360), lock_);
    drawn->Initialize(std::make_unique<media::CodecOutputBufferRenderer>(take(0), coordinator, lock_), true);
    auto undrawn = std::make_shared<media::CodecImage>(gfx::Size(640, 360), lock_);
    undrawn->Initialize(std::make_unique<media::CodecOutputBufferRenderer>(take(1), coordinator, lock_), true);
    std::thread::id gpu_thread = RunOn(gpu_, [] { return std::this_thread::get_id(); });
    // Notes whether the image still has its renderer and which thread the callback runs on. The
    // expected text says that the renderer is already gone and that this is the GPU thread.
    undrawn->AddReleaseCallback([&](media::CodecImage* image) {
        order.push_back("callback renderer=" + std::to_string(image->renderer() != nullptr) +
                        " on_gpu=" + std::to_string(std::this_thread::get_id() == gpu_thread));
    });
    journal->ClearCalls();
    RunOn(gpu_, [&] {
        EXPECT_TRUE(drawn->HasTextureOwner());
        // 7 is the texture name of the fake owner, and the draw call below passes the same name.
        EXPECT_EQ(drawn->GetTextureBase(), 7u);
        // The picture is still in the codec; the image counts as using GPU memory once the draw
        // below has latched it.
        EXPECT_FALSE(drawn->IsUsingGpuMemory());
        owner_->frame_available();
        drawn->UpdateAndBindTexImage(7);
        EXPECT_TRUE(drawn->IsUsingGpuMemory());
        EXPECT_EQ(owner_->updates, 1);
    });
    // The image that was never drawn goes away on another thread; its
    // keeper lets it go on the GPU thread, its buffer back unrendered.
    auto keeper = RunOn(gpu_, [&] { return media::CodecImageKeeper::Create(base::GetCurrentTaskRunner(), undrawn); });
    // The keeper still holds the image after this, so the next reset drops the last reference.
    undrawn.reset();
    keeper.reset();
    RunOn(gpu_, [] {});
    // The GPU thread is waited for first, because dropping the image there posts the buffer's
    // return to the decoder thread. The other way round, the list could be read too early.
    RunOn(decoder, [] {});
    EXPECT_EQ(order, (std::vector<std::string>{"callback renderer=0 on_gpu=1"}));
    EXPECT_EQ(journal->Calls(), (std::vector<std::string>{"return 0 render=1", "return 1 render=0"}));

    RunOn(gpu_, [&] {
        drawn->ReleaseResources();
        EXPECT_FALSE(drawn->HasTextureOwner());
        drawn->UpdateAndBindTexImage(7);  // nothing left to draw
        drawn.reset();
    });
    // Still the one update from before the release: drawing an image without resources latches
    // nothing.
    EXPECT_EQ(owner_->updates, 1);
    EXPECT_EQ(journal->Count("return"), 2);
    RunOn(decoder, [&] { wrapper.reset(); });
    decoder.Stop();
}

TEST_F(LatchTest, BundleIsDestroyedOnItsSequenceAndFreesBackBuffersOnTheOwners)
{
    base::Thread decoder("decoder");
    decoder.Start();
    // Created on the decoder thread, which becomes the sequence the bundle is destroyed on.
    auto bundle = RunOn(decoder, [&] { return media::CodecSurfaceBundle::Create(owner_, lock_); });
    ASSERT_NE(bundle->GetOutputWindow(), nullptr);
    ASSERT_NE(bundle->codec_buffer_wait_coordinator(), nullptr);
    std::thread::id gpu_thread = RunOn(gpu_, [] { return std::this_thread::get_id(); });
    bundle.reset();  // here, neither sequence: destruction posted to the decoder
    // Waits in the order of the hops: the bundle ends on the decoder thread and from there asks
    // the owner's thread to free the back buffers.
    RunOn(decoder, [] {});
    RunOn(gpu_, [] {});
    EXPECT_EQ(owner_->back_buffer_releases, 1);
    EXPECT_EQ(owner_->release_thread, gpu_thread);
    decoder.Stop();
}

// The allocator on a GPU main thread of its own; requests come from the
// decoder thread.
class AllocatorTest : public ::testing::Test {
protected:
    // The factory notes its thread and the blocking scope it runs in, and keeps a journal for each
    // codec. It runs on the allocator's own thread, so these notes are guarded by the mutex.
    void SetUp() override
    {
        gpu_.Start();
        decoder_.Start();
        gpu_thread_ = RunOn(gpu_, [] { return std::this_thread::get_id(); });
        decoder_thread_ = RunOn(decoder_, [] { return std::this_thread::get_id(); });
        allocator_ = std::make_unique<media::CodecAllocator>(
            [this](const media::CodecCreationConfig& config) {
                std::lock_guard<std::mutex> lock(mutex_);
                factory_thread_ = std::this_thread::get_id();
                factory_blocking_ = base::ScopedBlockingCall::CurrentLocation() ?
                                        base::ScopedBlockingCall::CurrentLocation() : "";
                auto journal = std::make_shared<CodecJournal>();
                // The refusal gives a bridge that exists but has no codec, not a null one, so that
                // the allocator itself has to make it null.
                if (refuse_) journal->SetAnswer("create", 1);
                journals_.push_back(journal);
                return MediaCodecDecoderBridgeImpl::CreateWithAdapter(config, web_view_test::MakeScriptedCodec(journal));
            },
            gpu_.task_runner());
    }
    void TearDown() override
    {
        // The allocator goes first, while the two threads it may still post to are running.
        allocator_.reset();
        decoder_.Stop();
        gpu_.Stop();
    }
    // Blocks until the callback has run, which is what lets the tasks capture locals by reference.
    // The given thread must be running and must not be the caller's own, or the wait would never
    // end.
    std::unique_ptr<MediaCodecDecoderBridgeImpl> Create(base::Thread& from)
    {
        std::promise<std::unique_ptr<MediaCodecDecoderBridgeImpl>> created;
        from.task_runner()->PostTask([&] {
            auto config = std::make_unique<media::CodecCreationConfig>();
            config->codec = 8;
            config->on_buffers_available = [] {};
            std::thread::id requester = std::this_thread::get_id();
            allocator_->CreateMediaCodecAsync(
                [&, requester](std::unique_ptr<MediaCodecDecoderBridgeImpl> bridge) {
                    EXPECT_EQ(std::this_thread::get_id(), requester);
                    created.set_value(std::move(bridge));
                },
                std::move(config));
        });
        return created.get_future().get();
    }

    base::Thread gpu_{"gpu_main"};
    base::Thread decoder_{"decoder"};
    std::thread::id gpu_thread_, decoder_thread_;
    std::unique_ptr<media::CodecAllocator> allocator_;
    std::mutex mutex_;
    std::thread::id factory_thread_;
    std::string factory_blocking_;
    bool refuse_ = false;
    std::vector<std::shared_ptr<CodecJournal>> journals_;
};

// Creating a codec may block, so it must happen on neither the requester's thread nor the GPU main
// thread. The second round asks from the GPU thread itself, where doing the work in place would be
// the easy mistake.
TEST_F(AllocatorTest, CreationRunsBlockingOnTheCodecThreadFromAnySequence)
{
    for (base::Thread* from : {&decoder_, &gpu_}) {
        auto bridge = Create(*from);
        ASSERT_NE(bridge, nullptr);
        EXPECT_TRUE(bridge->created());
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_NE(factory_thread_, gpu_thread_);
        EXPECT_NE(factory_thread_, decoder_thread_);
        EXPECT_EQ(factory_blocking_, "CreateMediaCodecInternal");
        // Ends the bridge on the thread that asked for it, before the next round.
        RunOn(*from, [&] { bridge.reset(); });
    }
}

// Callers have one failure to check for: a null bridge. The half-made bridge is already destroyed,
// with its adapter, when they get that answer.
TEST_F(AllocatorTest, BridgeWithoutCodecBecomesNullAndIsDestroyedThere)
{
    refuse_ = true;
    EXPECT_EQ(Create(decoder_), nullptr);
    ASSERT_EQ(journals_.size(), 1u);
    EXPECT_EQ(journals_[0]->Count("destroyed"), 1);
}

// The done callback returns to the thread that asked, and comes after the bridge and its adapter
// are gone. Whoever waits for it can count on the old codec being out of the way.
TEST_F(AllocatorTest, ReleaseRunsOnceOnTheCodecThreadAndDoneFollowsTheBridgesEnd)
{
    auto bridge = Create(decoder_);
    ASSERT_NE(bridge, nullptr);
    auto journal = journals_.back();
    std::promise<void> done;
    decoder_.task_runner()->PostTask([&] {
        std::thread::id requester = std::this_thread::get_id();
        allocator_->ReleaseMediaCodec(std::move(bridge), [&, requester] {
            EXPECT_EQ(std::this_thread::get_id(), requester);
            EXPECT_EQ(journal->Count("destroyed"), 1);
            done.set_value();
        });
    });
    done.get_future().get();
    // The allocator's release and the end of the bridge together make one release on the codec.
    EXPECT_EQ(journal->Count("release"), 1);
}

}  // namespace

namespace {

// The matrix maps the picture into a larger buffer and pulls its edges in by an inset. With
// 358/368 and one texel a side, (360 - 2) / (358/368) = 368 is the coded height and 1/368 x 368 -
// 1 = 0 the top.
TEST(TextureMatrixTest, CodedSizeAndVisibleRectFromTheProducersCrop)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // m0 and m5 scale x and y, m1 and m4 take their place for a quarter turn, and m12 and m13 are
    // the offsets. With fallback set, the given size is expected back with a rectangle covering
    // all of it.
    struct Case {
        const char* name;
        float m0, m1, m4, m5, m12, m13;
        gfx::Size rotated;
        gfx::Size coded;
        gfx::Rect visible;
        bool fallback;
    } cases[] = {
        {"small side ignores the matrix", nan, nan, nan, nan, nan, nan, {3, 100}, {3, 100}, {0, 0, 3, 100}, false},
        {"identity", 1, 0, 0, 1, 0, 0, {640, 360}, {640, 360}, {0, 0, 640, 360}, false},
        {"640x360 in 640x368, one-texel inset", 1, 0, 0, 358.f / 368, 0, 1.f / 368, {640, 360}, {640, 368},
         {0, 0, 640, 360}, false},
        {"half-texel inset found on the second try", 1, 0, 0, 359.f / 368, 0, 0.5f / 368, {640, 360}, {640, 368},
         {0, 0, 640, 360}, false},
        {"crop inside both sides", 638.f / 704, 0, 0, 358.f / 368, 17.f / 704, 5.f / 368, {640, 360}, {704, 368},
         {16, 4, 640, 360}, false},
        {"quarter turn transposes", 0, 1, 1, 0, 0, 0, {640, 360}, {360, 640}, {0, 0, 360, 640}, false},
        {"no scale", 0, 0, 0, 0, 0, 0, {640, 360}, {640, 360}, {0, 0, 640, 360}, true},
        {"every inset left of the buffer", 0.5f, 0, 0, 1, -0.5f, 0, {640, 360}, {640, 360}, {0, 0, 640, 360}, true},
        {"coded side above the bound", 0.01f, 0, 0, 1, 0, 0, {640, 360}, {640, 360}, {0, 0, 640, 360}, true},
        {"not finite", 1, 0, 0, 1, nan, 0, {640, 360}, {640, 360}, {0, 0, 640, 360}, true},
    };
    // In the half-texel case an inset of 1 gives a top of about -0.5 and is rejected. The next try
    // fits: (360 - 1) / (359/368) = 368, and 0.5 - 0.5 = 0. In the crop case, 17 - 1 = 16 and 5 -
    // 1 = 4 give the origin.
    for (const Case& c : cases) {
        float m[16] = {};
        // The matrix is stored column by column, so the offsets sit at 12 and 13. The two ones at
        // 10 and 15 leave depth and w unchanged.
        m[0] = c.m0, m[1] = c.m1, m[4] = c.m4, m[5] = c.m5, m[12] = c.m12, m[13] = c.m13, m[10] = 1, m[15] = 1;
        web_view_test::KitLog log;
        gfx::Size coded;
        gfx::Rect visible;
        gpu::CodedSizeAndVisibleRectFromMatrix(m, c.rotated, &coded, &visible);
        EXPECT_EQ(coded, c.coded) << c.name;
        EXPECT_EQ(visible, c.visible) << c.name;
        bool logged = false;
        for (const auto& line : log.Lines()) {
            // Only the fixed start of the line is compared, since the numbers behind it differ
            // from case to case.
            logged |= line.text.rfind("Wrong matrix decomposition: coded: ", 0) == 0;
        }
        EXPECT_EQ(logged, c.fallback) << c.name;
    }
}

// The decomposition itself reports success here and leaves the negative origin to its caller. The
// table above has the same matrix as "every inset left of the buffer", where
// CodedSizeAndVisibleRectFromMatrix turns it down and falls back.
TEST(TextureMatrixTest, AllInsetsNegativeLeaveTheLastTry)
{
    float m[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 0, 0, 1};
    gfx::Size coded;
    gfx::Rect visible;
    ASSERT_TRUE(gpu::DecomposeTransformMatrix(m, {640, 360}, &coded, &visible));
    EXPECT_EQ(coded, gfx::Size(1280, 360));  // shrink 0: 640 / 0.5
    EXPECT_EQ(visible.x(), -640);  // (-0.5 + 0) x 1280
}

}  // namespace

/*
 * Checks how a begin-frame source hands frames to its observers and tells its client whether
 * frames are needed. Times are fixed values instead of clock readings, so the results do not
 * depend on timing.
 */
#include <gtest/gtest.h>

#include "viz/begin_frame_source.h"

namespace {

using base::TimeDelta;
using base::TimeTicks;

struct Client : viz::ExternalBeginFrameSourceClient {
    void OnNeedsBeginFrames(bool needs) override { calls.push_back(needs); }
    std::vector<bool> calls;
};

struct Observer : viz::BeginFrameObserver {
    void OnBeginFrame(const viz::BeginFrameArgs& args) override
    {
        frames.push_back(args);
        // Runs after the frame is stored, so the hook may change the observer list in
        // mid-delivery.
        if (on_frame) on_frame();
    }
    std::vector<viz::BeginFrameArgs> frames;
    std::function<void()> on_frame;
};

TEST(BeginFrameSourceTest, ObserversDriveTheClientAndGetEveryFrame)
{
    Client client;
    viz::ExternalBeginFrameSource source(&client, 3);
    // The id passed to the constructor sits in the upper 32 bits.
    EXPECT_EQ(source.source_id() >> 32, 3u);
    viz::BeginFrameArgsGenerator generator;
    Observer a, b;
    source.AddObserver(&a);
    source.AddObserver(&b);
    source.AddObserver(&a);  // twice: refused
    EXPECT_EQ(source.observer_count(), 2u);
    // a removes b during a frame: b, still due after a, gets nothing of it.
    a.on_frame = [&] { source.RemoveObserver(&b); };
    TimeTicks t = TimeTicks::FromInternalValue(1000000);
    TimeDelta interval = TimeDelta::FromMicroseconds(16667);
    source.OnBeginFrame(generator.GenerateBeginFrameArgs(source.source_id(), t, t + interval, interval));
    EXPECT_EQ(a.frames.size(), 1u);
    EXPECT_TRUE(b.frames.empty());
    a.on_frame = nullptr;
    // b receives the first frame here, inside AddObserver, with the same sequence number as a's
    // but typed MISSED.
    source.AddObserver(&b);  // a late observer gets the last frame as missed
    source.OnBeginFrame(generator.GenerateBeginFrameArgs(source.source_id(), t + interval, t + interval + interval,
                                                         interval));
    // Both observers still have two frames each afterwards.
    source.OnBeginFrame(viz::BeginFrameArgs());  // invalid: dropped
    ASSERT_EQ(b.frames.size(), 2u);
    EXPECT_EQ(b.frames[0].type, viz::BeginFrameArgs::MISSED);
    EXPECT_EQ(b.frames[0].sequence_number, a.frames[0].sequence_number);
    EXPECT_EQ(b.frames[1].type, viz::BeginFrameArgs::NORMAL);
    EXPECT_LT(b.frames[0].sequence_number, b.frames[1].sequence_number);
    EXPECT_EQ(b.frames[1].deadline - b.frames[1].frame_time, interval);
    EXPECT_FALSE(b.frames[1].is_internal_begin_frame);
    EXPECT_EQ(a.frames.size(), 2u);
    source.RemoveObserver(&a);
    source.RemoveObserver(&b);
    source.RemoveObserver(&b);  // not there: nothing
    // The client hears only of changes between no observers and some: true at the first add, false
    // at the last removal. Adding or removing b while a is there makes no call.
    EXPECT_EQ(client.calls, (std::vector<bool>{true, false}));
}

}  // namespace

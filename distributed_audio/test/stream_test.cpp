// The render and capture tables: the shared groups over both, and each
// stream's own slots.
#include <cstring>
#include <vector>

#include "audio_capture_internal.h"
#include "audio_render_internal.h"
#include "hal_fixture.h"

namespace fake {
namespace {

// Holds both ends of one render and one capture: the C tables a caller uses and the fake remote
// objects behind them. A test calls a slot on one end and checks what arrived at, or was answered
// by, the other.
class StreamTest : public HalFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because Load and manager_ belong to it.
        HalFixture::SetUp();
        adapter_ = Load("daudio_0");
        ASSERT_NE(adapter_, nullptr);
        remoteAdapter_ = manager_->loaded["daudio_0"];
        ::AudioDeviceDescriptor desc = {1, 2, "speaker"};
        ::AudioSampleAttributes attrs = NumberedAttributes();
        ASSERT_EQ(adapter_->CreateRender(adapter_, &desc, &attrs, &render_), 0);
        ASSERT_EQ(adapter_->CreateCapture(adapter_, &desc, &attrs, &capture_), 0);
        remoteRender_ = remoteAdapter_->renders[0];
        remoteCapture_ = remoteAdapter_->captures[0];
        // Drops the lines of loading and creating, so a test sees only what its own calls log.
        ForgetLogs();
    }

    ::AudioAdapter* adapter_ = nullptr;
    ::AudioRender* render_ = nullptr;
    ::AudioCapture* capture_ = nullptr;
    // Strong references: the fakes stay readable even after a test destroys the stream through the
    // table.
    sptr<FakeAdapter> remoteAdapter_;
    sptr<FakeRender> remoteRender_;
    sptr<FakeCapture> remoteCapture_;
};

TEST_F(StreamTest, GroupsReachTheStreamsOwnProxy)
{
    // These slots are left null in both groups and in the render itself, so a caller must check
    // them before calling.
    EXPECT_EQ(render_->control.IsSupportsPauseAndResume, nullptr);
    EXPECT_EQ(render_->attr.AddAudioEffect, nullptr);
    EXPECT_EQ(render_->IsSupportsDrain, nullptr);
    EXPECT_EQ(render_->control.Start(render_), 0);
    EXPECT_EQ(capture_->control.Stop(capture_), 0);
    EXPECT_EQ(remoteRender_->Calls("Start"), 1);
    // Only the render was started. A count of 1 here would mean that the shared control group had
    // reached the wrong stream.
    EXPECT_EQ(remoteCapture_->Calls("Start"), 0);
    EXPECT_EQ(remoteCapture_->Calls("Stop"), 1);
    float volume = 0;
    EXPECT_EQ(render_->volume.GetVolume(render_, &volume), 0);
    // The two fakes answer with different volumes, 0.25 and 0.75, so a call that reached the other
    // stream would show in the value.
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_EQ(capture_->volume.GetVolume(capture_, &volume), 0);
    EXPECT_FLOAT_EQ(volume, 0.75f);
    float min = 0;
    float max = 0;
    EXPECT_EQ(capture_->volume.GetGainThreshold(capture_, &min, &max), 0);
    EXPECT_FLOAT_EQ(max, 2.5f);
    uint64_t count = 0;
    EXPECT_EQ(render_->attr.GetFrameCount(render_, &count), 0);
    EXPECT_EQ(count, 77u);
    // A code set for the remote call comes back through the group slot unchanged.
    remoteRender_->results["Pause"] = -12;
    EXPECT_EQ(render_->control.Pause(render_), -12);
    EXPECT_EQ(render_->control.AudioDevDump(render_, 1, 2), 0);

    ::AudioSceneDescriptor scene = {};
    scene.scene.id = 3;
    scene.desc = {4, 5, nullptr};
    bool supported = false;
    EXPECT_EQ(capture_->scene.CheckSceneCapability(capture_, &scene, &supported), 0);
    EXPECT_TRUE(supported);
    EXPECT_EQ(remoteCapture_->lastScene.scene, 3u);
    // The null description in the scene crosses as an empty string.
    EXPECT_EQ(remoteCapture_->lastScene.desc.desc, "");

    // A missing output is refused with the same code as a missing table, and the log line names
    // the group and the slot.
    EXPECT_EQ(render_->volume.GetMute(render_, nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_TRUE(Logged("[AudioVolumeInternal][GetMute]:The parameter is empty.", LEVEL_ERROR));
    EXPECT_EQ(render_->control.Start(nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_TRUE(Logged("[AudioControlInternal][Start]:The parameter is empty.", LEVEL_ERROR));
}

// A plain TEST without the fixture: the contexts are built directly and never get a remote stream,
// a state that the adapter's create calls do not produce here.
TEST(StreamWithoutProxyTest, GroupsReportTheMissingProxy)
{
    MIVO::testing::LogCapture logs;
    MIVO::DistributedHardware::AudioRenderContext render;
    MIVO::DistributedHardware::AudioCaptureContext capture;
    // Clears whatever was logged so far, so that the empty check below covers just the two calls
    // before it.
    logs.Take();
    EXPECT_EQ(render.instance_.control.Start(&render.instance_), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(capture.instance_.volume.SetGain(&capture.instance_, 1.0f), DAUDIO_HDF_ERR_INVALID_PARAM);
    // The control and volume slots report the missing proxy by their return code alone, whereas
    // GetMmapPosition logs two lines for the same state.
    EXPECT_TRUE(logs.Take().empty());
    uint64_t frames = 0;
    ::AudioTimeStamp time = {};
    EXPECT_EQ(render.instance_.attr.GetMmapPosition(&render.instance_, &frames, &time), DAUDIO_HDF_ERR_INVALID_PARAM);
    auto records = logs.Take();
    // Fatal, because the next lines index both records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "[AudioAttributeInternal][GetMmapPosition]:Get mmap position.");
    EXPECT_EQ(records[1].message, "[AudioAttributeInternal][GetMmapPosition]:The context is empty.");
    // The stream's own slots report it as a missing proxy.
    uint32_t ms = 0;
    EXPECT_EQ(render.instance_.GetLatency(&render.instance_, &ms), DAUDIO_HDF_ERR_MALLOC_FAIL);
    std::vector<uint8_t> buffer(4);
    uint64_t reply = 0;
    // Buffer, length and reply are all valid, so only the missing proxy can cause the error.
    EXPECT_EQ(capture.instance_.CaptureFrame(&capture.instance_, buffer.data(), 4, &reply), DAUDIO_HDF_ERR_MALLOC_FAIL);
}

TEST_F(StreamTest, SampleAttributesCrossInPart)
{
    ::AudioSampleAttributes attrs = NumberedAttributes();
    ASSERT_EQ(render_->attr.SetSampleAttributes(render_, &attrs), 0);
    const HAL::AudioSampleAttributes& sent = remoteRender_->lastAttrs;
    EXPECT_EQ(sent.format, static_cast<uint32_t>(AUDIO_FORMAT_PCM_16_BIT));
    EXPECT_EQ(sent.sampleRate, 48000u);
    EXPECT_EQ(sent.channelCount, 2u);
    // From here on the remote side sees defaults: only format, rate and channel count are copied.
    // NumberedAttributes sets period to 6, for example, and 0 arrives.
    EXPECT_EQ(sent.type, 0);
    EXPECT_FALSE(sent.interleaved);
    EXPECT_EQ(sent.period, 0u);
    EXPECT_EQ(sent.streamId, 0);
    EXPECT_TRUE(Logged("[AudioAttributeInternal][SetSampleAttributes]:AttrsHal.format = 2", LEVEL_DEBUG));

    HAL::AudioSampleAttributes answer;
    answer.type = 1;
    answer.interleaved = true;
    answer.format = 3;
    answer.sampleRate = 44100;
    answer.channelCount = 1;
    // Period and silence threshold differ from the caller's 6 and 12, so copying them back by
    // mistake would be noticed below.
    answer.period = 600;
    answer.isBigEndian = false;
    answer.silenceThreshold = 900;
    answer.streamId = 42;
    remoteCapture_->answerAttrs = answer;
    ::AudioSampleAttributes got = NumberedAttributes();
    // Type and interleaved start out different from the answer, so the checks prove that they were
    // written.
    got.type = AUDIO_IN_MEDIA;
    got.interleaved = false;
    ASSERT_EQ(capture_->attr.GetSampleAttributes(capture_, &got), 0);
    EXPECT_EQ(got.type, AUDIO_IN_COMMUNICATION);
    EXPECT_TRUE(got.interleaved);
    EXPECT_EQ(got.format, AUDIO_FORMAT_PCM_24_BIT);
    EXPECT_EQ(got.sampleRate, 44100u);
    EXPECT_EQ(got.channelCount, 1u);
    EXPECT_EQ(got.streamId, 42);
    // Fields 6 to 12 keep the caller's values.
    EXPECT_EQ(got.period, 6u);
    EXPECT_EQ(got.frameSize, 7u);
    EXPECT_TRUE(got.isBigEndian);
    EXPECT_EQ(got.silenceThreshold, 12u);

    remoteCapture_->results["GetSampleAttributes"] = -3;
    ::AudioSampleAttributes untouched = NumberedAttributes();
    EXPECT_EQ(capture_->attr.GetSampleAttributes(capture_, &untouched), -3);
    // On failure nothing is copied: the rate stays 48000 although the fake still holds an answer
    // with 44100.
    EXPECT_EQ(untouched.sampleRate, 48000u);
}

TEST_F(StreamTest, ExtraParamsAreCutToTheBuffer)
{
    // A length counts the terminator. With length 8 the 20-character answer is cut to 7, an answer
    // of exactly 7 fits whole, and length 1 leaves room for the terminator only. Lengths 0 and -1
    // are refused and the buffer keeps its "q".
    struct Case {
        std::string answer;
        int32_t length;
        int32_t result;
        std::string expected;
    } cases[] = {{"abcdefghijklmnopqrst", 8, 0, "abcdefg"},
                 {"abcdefg", 8, 0, "abcdefg"},
                 {"", 1, 0, ""},
                 {"abc", 0, DAUDIO_HDF_ERR_INVALID_PARAM, "q"},
                 {"abc", -1, DAUDIO_HDF_ERR_INVALID_PARAM, "q"}};
    for (const Case& c : cases) {
        remoteRender_->answerText = c.answer;
        // Larger than any length passed, and filled with a query that also reveals whether a
        // refused call wrote to it.
        char buffer[32] = "q";
        // The fake's counter runs on through all cases, so each one compares the difference: 1 for
        // a valid length, 0 for one that is refused before the remote call.
        int before = remoteRender_->Calls("GetExtraParams");
        EXPECT_EQ(render_->attr.GetExtraParams(render_, buffer, c.length), c.result) << c.answer << "/" << c.length;
        EXPECT_STREQ(buffer, c.expected.c_str());
        EXPECT_EQ(remoteRender_->Calls("GetExtraParams") - before, c.result == 0 ? 1 : 0);
    }
    EXPECT_TRUE(Logged("[AudioAttributeInternal][GetExtraParams]:The parameter is invalid.", LEVEL_ERROR));
    // The text in the buffer on entry is sent as the query, and the answer then replaces it in the
    // same buffer.
    char query[16] = "key=1";
    remoteRender_->answerText = "x";
    ASSERT_EQ(render_->attr.GetExtraParams(render_, query, sizeof(query)), 0);
    EXPECT_EQ(remoteRender_->lastText, "key=1");
}

TEST_F(StreamTest, MmapSlotsWriteOnlyTheirFields)
{
    ::AudioMmapBufferDescriptor desc = {};
    // Only the address matters; it gives memoryAddress a value that can be recognised after the
    // call.
    int marker = 0;
    desc.memoryAddress = &marker;
    desc.offset = 5;
    ASSERT_EQ(render_->attr.ReqMmapBuffer(render_, 1024, &desc), 0);
    // The file descriptor, the two sizes and the shareable flag come from the remote side. The
    // address and the offset stay as the caller set them.
    EXPECT_EQ(desc.memoryFd, 11);
    EXPECT_EQ(desc.totalBufferFrames, 12);
    EXPECT_EQ(desc.transferFrameSize, 13);
    EXPECT_EQ(desc.isShareable, 1);
    EXPECT_EQ(desc.memoryAddress, &marker);
    EXPECT_EQ(desc.offset, 5u);
    remoteRender_->results["ReqMmapBuffer"] = -4;
    EXPECT_EQ(render_->attr.ReqMmapBuffer(render_, 1024, &desc), -4);
    EXPECT_TRUE(Logged("[AudioAttributeInternal][ReqMmapBuffer]:Failed to request the mmap buffer.", LEVEL_ERROR));

    uint64_t frames = 0;
    ::AudioTimeStamp time = {};
    ASSERT_EQ(capture_->attr.GetMmapPosition(capture_, &frames, &time), 0);
    EXPECT_EQ(frames, 480u);
    EXPECT_EQ(time.tvNSec, 8);
}

TEST_F(StreamTest, RenderFrameCopiesTheRequestOnly)
{
    std::vector<uint8_t> frame(1920);
    for (size_t i = 0; i < frame.size(); ++i) {
        // Multiplying by 7 runs through all 256 byte values before repeating, so shifted or
        // missing bytes show in the comparison.
        frame[i] = static_cast<uint8_t>(i * 7);
    }
    uint64_t reply = 0;
    ASSERT_EQ(render_->RenderFrame(render_, frame.data(), frame.size(), &reply), 0);
    EXPECT_EQ(reply, 1920u);
    ASSERT_EQ(remoteRender_->lastFrame.size(), 1920u);
    EXPECT_EQ(std::memcmp(remoteRender_->lastFrame.data(), frame.data(), frame.size()), 0);

    // Sizes the copy refuses fail before anything is allocated or sent.
    for (uint64_t request : {uint64_t(0), uint64_t(0x80000000), uint64_t(1) << 62}) {
        ForgetLogs();
        // The frame holds 1920 bytes, while two of these requests are far larger: 0x80000000 is
        // 2147483648, one above the largest int32_t. The refusal has to come before the frame is
        // read, or the copy would run past its end.
        EXPECT_EQ(render_->RenderFrame(render_, frame.data(), request, &reply), DAUDIO_HDF_FAILURE) << request;
        EXPECT_TRUE(Logged("[DAudioRenderInternal][RenderFrameInternal]:Render frame.", LEVEL_INFO));
        bool copyLine = false;
        // Matches only the start of the line, because the test does not fix the error code that
        // follows.
        for (const auto& record : seen_) {
            copyLine = copyLine || record.message.rfind(
                                       "[DAudioRenderInternal][RenderFrameInternal]:Copy render frame failed, error code ",
                                       0) == 0;
        }
        EXPECT_TRUE(copyLine) << request;
    }
    // Still 1: just the first, valid frame was sent, and none of the three refused ones.
    EXPECT_EQ(remoteRender_->Calls("RenderFrame"), 1);
    ForgetLogs();
    EXPECT_EQ(render_->RenderFrame(render_, nullptr, 4, &reply), DAUDIO_HDF_ERR_INVALID_PARAM);
    // This line is logged before the arguments are checked, so it appears for a null frame too.
    EXPECT_TRUE(Logged("[DAudioRenderInternal][RenderFrameInternal]:Render frame.", LEVEL_INFO));
}

TEST_F(StreamTest, RenderOwnSlots)
{
    uint64_t frames = 0;
    ::AudioTimeStamp time = {9, 9};
    // The time starts at 9/9, unlike the answer of 3/4, so both parts must have been written.
    ASSERT_EQ(render_->GetRenderPosition(render_, &frames, &time), 0);
    EXPECT_EQ(frames, 144000u);
    EXPECT_EQ(time.tvSec, 3);
    EXPECT_EQ(time.tvNSec, 4);
    remoteRender_->results["GetRenderPosition"] = -2;
    ::AudioTimeStamp kept = {9, 9};
    EXPECT_EQ(render_->GetRenderPosition(render_, &frames, &kept), -2);
    // When the remote call fails, the caller's time is left alone.
    EXPECT_EQ(kept.tvSec, 9);
    ::AudioChannelMode mode = AUDIO_CHANNEL_NORMAL;
    EXPECT_EQ(render_->GetChannelMode(render_, &mode), 0);
    // The variable began as another mode, so this value comes from the remote side. The drain type
    // below is checked the same way.
    EXPECT_EQ(mode, AUDIO_CHANNEL_BOTH_RIGHT);
    ::AudioDrainNotifyType drain = AUDIO_DRAIN_NORMAL_MODE;
    EXPECT_EQ(render_->DrainBuffer(render_, &drain), 0);
    EXPECT_EQ(drain, AUDIO_DRAIN_EARLY_MODE);
    uint32_t latency = 0;
    EXPECT_EQ(render_->GetLatency(render_, &latency), 0);
    EXPECT_EQ(latency, 20u);
    EXPECT_EQ(render_->GetLatency(render_, nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
}

// Records what the C callback last received and how often it ran.
struct RenderEvent {
    int calls = 0;
    AudioCallbackType type = AUDIO_NONBLOCK_WRITE_COMPLETED;
    void* cookie = nullptr;
};
// A global, because the callback is a plain function and its cookie is itself under test. A test
// resets it before triggering a callback.
RenderEvent g_renderEvent;

int32_t OnRenderEvent(AudioCallbackType type, void*, void* cookie)
{
    ++g_renderEvent.calls;
    g_renderEvent.type = type;
    g_renderEvent.cookie = cookie;
    // A result other than 0, so the test can tell whether it is passed on to the remote side.
    return -1;
}

TEST_F(StreamTest, RenderCallbackKeepsTheFirstCookie)
{
    int firstCookie = 0;
    int secondCookie = 0;
    // A cookie is required: null is refused before anything is sent, which the count of 1 below
    // confirms.
    EXPECT_EQ(render_->RegCallback(render_, OnRenderEvent, nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
    ASSERT_EQ(render_->RegCallback(render_, OnRenderEvent, &firstCookie), 0);
    // A second registration succeeds but has no effect. It makes no remote call, and events go on
    // arriving with firstCookie.
    ASSERT_EQ(render_->RegCallback(render_, OnRenderEvent, &secondCookie), 0);
    EXPECT_EQ(remoteRender_->Calls("RegCallback"), 1);
    // The caller's pointer never crosses to the remote side, which gets 0. The real cookie is kept
    // in this process and supplied when the event arrives.
    EXPECT_EQ(remoteRender_->lastCookie, 0);
    // This reference plays the part of the remote side, which holds on to the callback after the
    // stream is gone.
    sptr<HAL::IAudioCallback> callback = remoteRender_->lastCallback;
    ASSERT_NE(callback, nullptr);
    int8_t reserved = 0;
    int8_t cookie = 0;
    g_renderEvent = {};
    // The C function's -1 is not reported to the remote side.
    EXPECT_EQ(callback->RenderCallback(AUDIO_DRAIN_COMPLETED, reserved, cookie), 0);
    EXPECT_EQ(g_renderEvent.calls, 1);
    EXPECT_EQ(g_renderEvent.type, AUDIO_DRAIN_COMPLETED);
    EXPECT_EQ(g_renderEvent.cookie, &firstCookie);
    // Parameter events are answered with 0 but not forwarded, so the call count stays at 1.
    EXPECT_EQ(callback->ParamCallback(AUDIO_EXT_PARAM_KEY_VOLUME, "a", "b", reserved, cookie), 0);
    EXPECT_EQ(g_renderEvent.calls, 1);

    // The registration's object outlives the stream while the remote side holds it.
    ASSERT_EQ(adapter_->DestroyRender(adapter_, render_), 0);
    // The event still reaches the C function after DestroyRender. The function and its cookie
    // therefore have to live as long as the callback object, not just as long as the stream.
    EXPECT_EQ(callback->RenderCallback(AUDIO_RENDER_FULL, reserved, cookie), 0);
    EXPECT_EQ(g_renderEvent.calls, 2);
}

TEST_F(StreamTest, CaptureFrameRepliesWithTheRequest)
{
    std::vector<int8_t> remoteFrame(1920);
    for (size_t i = 0; i < remoteFrame.size(); ++i) {
        remoteFrame[i] = static_cast<int8_t>(i);
    }
    remoteCapture_->nextFrame = remoteFrame;
    // The remote side claims 5 bytes, yet the caller is told 1920: on success the reply is the
    // requested size and not the remote's number.
    remoteCapture_->replyOverride = 5;
    std::vector<int8_t> buffer(1920, 0);
    uint64_t reply = 0;
    ASSERT_EQ(capture_->CaptureFrame(capture_, buffer.data(), buffer.size(), &reply), 0);
    EXPECT_EQ(reply, 1920u);
    EXPECT_EQ(buffer, remoteFrame);

    // One byte too few, no data at all, and a request for 0 bytes while a full frame arrives. Each
    // is refused as a whole, with no partial copy.
    struct Case {
        size_t received;
        uint64_t request;
    } failures[] = {{1919, 1920}, {0, 1920}, {1920, 0}};
    for (const Case& c : failures) {
        // The remote frame is filled with 3 and the caller's buffer with 9, so even a single
        // copied byte would show.
        remoteCapture_->nextFrame.assign(c.received, 3);
        std::vector<int8_t> untouched(1920, 9);
        ForgetLogs();
        EXPECT_EQ(capture_->CaptureFrame(capture_, untouched.data(), c.request, &reply), DAUDIO_HDF_FAILURE)
            << c.received << "/" << c.request;
        EXPECT_EQ(untouched, std::vector<int8_t>(1920, 9));
        bool copyLine = false;
        for (const auto& record : logs_.Take()) {
            copyLine = copyLine || record.message.rfind(
                                       "[DAudioCaptureInternal][CaptureFrameInternal]:Copy capture frame failed, error code ",
                                       0) == 0;
        }
        EXPECT_TRUE(copyLine);
    }
    // One good call and three failed ones. Unlike RenderFrame, the size check comes after the
    // remote call, since the received size is known only then.
    EXPECT_EQ(remoteCapture_->Calls("CaptureFrame"), 4);

    remoteCapture_->results["CaptureFrame"] = -21;
    // A remote failure keeps its own code, whereas a refused copy gives DAUDIO_HDF_FAILURE.
    EXPECT_EQ(capture_->CaptureFrame(capture_, buffer.data(), buffer.size(), &reply), -21);
    EXPECT_TRUE(Logged("[DAudioCaptureInternal][CaptureFrameInternal]:Failed to capture frames.", LEVEL_ERROR));
}

TEST_F(StreamTest, CapturePosition)
{
    uint64_t frames = 0;
    ::AudioTimeStamp time = {};
    ASSERT_EQ(capture_->GetCapturePosition(capture_, &frames, &time), 0);
    EXPECT_EQ(frames, 96000u);
    EXPECT_EQ(time.tvSec, 5);
    remoteCapture_->results["GetCapturePosition"] = -31;
    ::AudioTimeStamp kept = {1, 1};
    EXPECT_EQ(capture_->GetCapturePosition(capture_, &frames, &kept), -31);
    // As with the render position, a failed call leaves the caller's time as it was.
    EXPECT_EQ(kept.tvSec, 1);
    EXPECT_TRUE(Logged("[DAudioCaptureInternal][GetCapturePositionInternal]:Failed to getr the capture position.",
                       LEVEL_ERROR));
}

}  // namespace
}  // namespace fake
